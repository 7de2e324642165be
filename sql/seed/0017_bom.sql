-- Bills of materials: the registry row, the administrators' rights, the numbering record (the
-- product's code is the key code), the texts of the components' source types and the
-- relations that keep the items a bill names from deletion.

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, DocType, ModType, IsSet, TblName, ItemTblName, ItemTblDesc,
                        KeyFldName, KeyFldCDesc, ItemKeyFldName, ItemKeyFldCDesc, CheckItemKey, DocFldName, DateFldName,
                        ItemMaxCount, UseExtendButton, docStatus)
values (200250, 'BOM资料', '2', 25, 'BM', false, true, 'Mf_BomMain', 'MF_BomItem', '料件耗用明细', 'docNum', '文件编号',
        'mfSerID', '物料', true, 'docNum', 'ExeDate', 999, true, 7);

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
values ('Admins', 200250, true, true, true, true, true, true, true, true, true, true);

insert into sys_docNum(ModCode, CDesc, DocNumStr, startSn, nextSn, snLen, CycleType, needApp, NoCheckNeed, canResetStatus,
                       DocInFlowCanModify, DocInFlowCanDelete, IOType, docStatus)
values (200250, 'BOM', 'BM:KEYCODE:SN', 1, 1, 3, 0, true, false, true, false, false, 0, 7);

insert into sys_Msg(Class, Code, msgText) values ('mfRequireType', 0, '外购'), ('mfRequireType', 1, '自制');

insert into sys_ModRelation(Mid, Sn, MainFldName, ItemFldName, RefModSid, RefFldName, msgText)
select R.Sid, V.Sn, V.MainFld, V.ItemFld, D.Sid, V.RefFld, V.msgText
from (values (200250, 1, 'mfSerID', null, 200240, 'Sid', '产品'),
             (200250, 2, 'ByProdMfSerID', null, 200240, 'Sid', '副产品'),
             (200250, 3, null, 'mfSerID', 200240, 'Sid', '物料')) as V(Referring, Sn, MainFld, ItemFld, Referred, RefFld, msgText)
join sys_ModList R on R.ModCode = V.Referring
join sys_ModList D on D.ModCode = V.Referred;

-- The read-only queries of the bills; the process query's prices and costs are hidden from
-- users without the price right.
insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, ModType, IsSet, TblName, PrcFldNameA, AmtFldNameA, docStatus)
values (200270, 'BOM工序查询', '2', 27, true, true, 'Cst_v_BomProc', 'ProcRate', 'Amount', 7),
       (200271, 'BOM物料查询', '2', 28, true, true, 'MF_BomItemSnap', null, null, 7);

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
values ('Admins', 200270, true, true, true, true, true, true, true, true, true, true),
       ('Admins', 200271, true, true, true, true, true, true, true, true, true, true);
