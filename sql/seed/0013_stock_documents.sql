-- Transfers and supplies issues and returns: registry rows naming the location stock leaves
-- (locFldName) and the one it reaches (xLocFldName), numbering records whose in/out type 1
-- makes the stock computation take their rows out at the first and put them in at the second,
-- the supplies query, the administrators' rights and the relations that keep named items and
-- locations from deletion.

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, DocType, ModType, IsSet, TblName, ItemTblName, ItemTblDesc,
                        KeyFldName, KeyFldCDesc, ItemKeyFldName, ItemKeyFldCDesc, CheckItemKey, DocFldName, DateFldName,
                        locFldName, xLocFldName, docStatus) values
 (700140, '库存调拨', '7', 40, 'MV', false, true, 'Inv_MovMain', 'Inv_MovItem', '调拨物料', 'docNum', '文件编号',
  'mfSerID', '物料', true, 'docNum', 'FDate', 'OutLocCode', 'InLocCode', 7),
 (700210, '行政领料', '7', 210, 'XP', false, true, 'Inv_XMpMain', 'Inv_XMpItem', '领用物品', 'docNum', '文件编号',
  'mfSerID', '物料', true, 'docNum', 'FDate', 'OutLocCode', 'InLocCode', 7),
 (700250, '行政退料', '7', 250, 'XR', false, true, 'Inv_XMrMain', 'Inv_XMrItem', '退回物品', 'docNum', '文件编号',
  'mfSerID', '物料', true, 'docNum', 'FDate', 'OutLocCode', 'InLocCode', 7);

-- The supplies query reads issues and returns together: it has no table of its own.
insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, ModType, IsSet, docStatus)
values (700420, '行政领退料查询', '7', 420, true, true, 7);

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
values ('Admins', 700140, true, true, true, true, true, true, true, true, true, true),
       ('Admins', 700210, true, true, true, true, true, true, true, true, true, true),
       ('Admins', 700250, true, true, true, true, true, true, true, true, true, true),
       ('Admins', 700420, true, true, true, true, true, true, true, true, true, true);

insert into sys_docNum(ModCode, CDesc, DocNumStr, startSn, nextSn, snLen, CycleType, needApp, NoCheckNeed, canResetStatus,
                       DocInFlowCanModify, DocInFlowCanDelete, IOType, docStatus) values
 (700140, '调拨单', 'MV:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 1, 7),
 (700210, '行政领料单', 'XP:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 1, 7),
 (700250, '行政退料单', 'XR:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 1, 7);

insert into sys_ModRelation(Mid, Sn, MainFldName, ItemFldName, RefModSid, RefFldName, msgText)
select R.Sid, V.Sn, V.MainFld, V.ItemFld, D.Sid, V.RefFld, V.msgText
from (values (700140, 1, 'OutLocCode', null, 200140, 'LocCode', '调拨地点'),
             (700140, 2, 'InLocCode', null, 200140, 'LocCode', '接收地点'),
             (700140, 3, null, 'mfSerID', 200240, 'Sid', '物料'),
             (700210, 1, 'OutLocCode', null, 200140, 'LocCode', '发料地点'),
             (700210, 2, 'InLocCode', null, 200140, 'LocCode', '领料地点'),
             (700210, 3, null, 'mfSerID', 200240, 'Sid', '物料'),
             (700250, 1, 'OutLocCode', null, 200140, 'LocCode', '退料地点'),
             (700250, 2, 'InLocCode', null, 200140, 'LocCode', '接收地点'),
             (700250, 3, null, 'mfSerID', 200240, 'Sid', '物料')) as V(Referring, Sn, MainFld, ItemFld, Referred, RefFld, msgText)
join sys_ModList R on R.ModCode = V.Referring
join sys_ModList D on D.ModCode = V.Referred;
