-- The item classes and the item master: their registry rows, the administrators' rights, their
-- numbering records, and the catalogue texts of the class trees, material types and plan types.
-- Both stand on the status workflow without approval: a saved class or item is in use at once.

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, DocType, ModType, IsSet, TblName, KeyFldName, KeyFldCDesc, CheckKey,
                        DocFldName, UseExtendButton, docStatus)
values (200230, '物料类别', '2', 23, 'IC', false, true, 'MF_ItemClass', 'SerCode', '类别编码', true, 'SerCode', true, 7);

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, DocType, ModType, IsSet, TblName, ItemTblName, ItemTblDesc, KeyFldName,
                        KeyFldCDesc, CheckKey, ItemKeyFldName, ItemKeyFldCDesc, CheckItemKey, DocFldName, UseExtendButton, docStatus)
values (200240, '物料资料', '2', 24, 'IT', false, true, 'MF_ItemMast', 'Mf_ItemMould', '模具信息', 'SerCode', '物料编码', true,
        'mfSerID', '注塑件', true, 'SerCode', true, 7);

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
values ('Admins', 200230, true, true, true, true, true, true, true, true, true, true),
       ('Admins', 200240, true, true, true, true, true, true, true, true, true, true);

insert into sys_docNum(ModCode, CDesc, DocNumStr, startSn, nextSn, snLen, CycleType, needApp, DocInFlowCanModify, DocInFlowCanDelete, docStatus)
values (200230, '物料类别', 'IC:SN', 1, 1, 4, 0, false, true, true, 7),
       (200240, '物料', 'IT:SN', 1, 1, 6, 0, false, true, true, 7);

insert into sys_Msg(Class, Code, msgText) values
 ('mfClassType', 0, '通用品'), ('mfClassType', 1, '专用品'),
 ('matType', 0, '成品'), ('matType', 1, '半成品'), ('matType', 2, '原料'), ('matType', 3, '服务'),
 ('planType', 0, 'MRP'), ('planType', 1, '安全库存');

-- A class is not deleted while items are filed or reported under it, or subclasses hang below it.
insert into sys_ModRelation(Mid, Sn, MainFldName, RefModSid, RefFldName, msgText)
select I.Sid, R.Sn, R.MainFld, C.Sid, 'SerCode', R.msg
from sys_ModList I, sys_ModList C,
     (values (200240, 1, 'UpCode', '所属类别'), (200240, 2, 'mfClass', '物料类别'), (200230, 1, 'UpCode', '上级类别')) as R(ModCode, Sn, MainFld, msg)
where I.ModCode = R.ModCode and C.ModCode = 200230;
