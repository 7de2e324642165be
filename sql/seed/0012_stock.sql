-- Stock: the registry rows of the periods, stock adjustments and stock counts, their numbering
-- records with the in/out type through which the stock computation counts their rows, the
-- administrators' rights and the relations that keep named items and locations from deletion.

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, DocType, ModType, IsSet, TblName, KeyFldName, KeyFldCDesc,
                        DocFldName, DateFldName, docStatus)
values (700110, '库存交易期', '7', 10, 'IS', false, true, 'Inv_Session', 'docNum', '交易期编号', 'CDesc', 'OpenDate', 7);

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, DocType, ModType, IsSet, TblName, ItemTblName, ItemTblDesc,
                        KeyFldName, KeyFldCDesc, ItemKeyFldName, ItemKeyFldCDesc, CheckItemKey, DocFldName, DateFldName,
                        locFldName, docStatus) values
 (700130, '库存调整', '7', 30, 'AJ', false, true, 'Inv_AdjMain', 'Inv_AdjItem', '调整物料', 'docNum', '文件编号',
  'mfSerID', '物料', true, 'docNum', 'FDate', 'locCode', 7),
 (700160, '库存盘点', '7', 60, 'ST', false, true, 'Inv_SttMain', 'Inv_SttItem', '盘点物料', 'docNum', '文件编号',
  'mfSerID', '物料', true, 'docNum', 'FDate', 'locCode', 7);

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
values ('Admins', 700110, true, true, true, true, true, true, true, true, true, true),
       ('Admins', 700130, true, true, true, true, true, true, true, true, true, true),
       ('Admins', 700160, true, true, true, true, true, true, true, true, true, true);

-- Adjustments carry signed quantities, so they count as receipts: a negative row takes stock
-- out.  Counts are the base from which the stock is recomputed.
insert into sys_docNum(ModCode, CDesc, DocNumStr, startSn, nextSn, snLen, CycleType, needApp, NoCheckNeed, canResetStatus,
                       DocInFlowCanModify, DocInFlowCanDelete, IOType, docStatus) values
 (700110, '库存交易期', 'IS:YY:SN', 1, 1, 3, 1, false, false, false, false, false, 0, 7),
 (700130, '库存调整单', 'AJ:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 2, 7),
 (700160, '盘点表', 'ST:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 3, 7);

insert into sys_ModRelation(Mid, Sn, MainFldName, ItemFldName, RefModSid, RefFldName, msgText)
select R.Sid, V.Sn, V.MainFld, V.ItemFld, D.Sid, V.RefFld, V.msgText
from (values (700130, 1, 'locCode', null, 200140, 'LocCode', '库存地点'),
             (700130, 2, null, 'mfSerID', 200240, 'Sid', '物料'),
             (700160, 1, 'locCode', null, 200140, 'LocCode', '库存地点'),
             (700160, 2, null, 'mfSerID', 200240, 'Sid', '物料')) as V(Referring, Sn, MainFld, ItemFld, Referred, RefFld, msgText)
join sys_ModList R on R.ModCode = V.Referring
join sys_ModList D on D.ModCode = V.Referred;
