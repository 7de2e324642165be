-- Job orders and the requirement run: the registry rows, the administrators' rights, the
-- numbering record, the texts of the job types and requirement types, and the relations that
-- keep what a job names from deletion.

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, DocType, ModType, IsSet, TblName, ItemTblName, ItemTblDesc,
                        KeyFldName, KeyFldCDesc, ItemKeyFldName, ItemKeyFldCDesc, CheckItemKey, DocFldName, DateFldName,
                        UseExtendButton, docStatus)
values (400150, '制令单', '4', 150, 'JO', false, true, 'Pln_JobMain', 'Pln_JobItem', '制令物品', 'docNum', '文件编号',
        'mfSerID', '物料', true, 'docNum', 'FDate', true, 7);

-- The requirement run has no documents of its own.
insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, ModType, IsSet, TblName, docStatus)
values (400152, '物料需求计划管理', '4', 152, true, true, 'Pln_JobMrp', 7);

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
values ('Admins', 400150, true, true, true, true, true, true, true, true, true, true),
       ('Admins', 400152, true, true, true, true, true, true, true, true, true, true)
on conflict (UserGrp, ModCode) do update set Acs = true, Ins = true, Chg = true, Del = true, Prn = true, App = true, Chk = true,
                                             Prc = true, Other = true, Ful = true;
-- The other groups see nothing of them until an administrator grants it.
insert into sys_Authorize(UserGrp, ModCode)
select G.GrpCode, M.ModCode from sys_UserGrp G cross join (values (400150), (400152)) as M(ModCode)
on conflict do nothing;

insert into sys_docNum(ModCode, CDesc, DocNumStr, startSn, nextSn, snLen, CycleType, needApp, NoCheckNeed, canResetStatus,
                       DocInFlowCanModify, DocInFlowCanDelete, IOType, docStatus)
values (400150, '制令单', 'JO:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 0, 7);

insert into sys_Msg(Class, Code, msgText)
values ('jobType', 1, '销售计划'), ('jobType', 0, '非销售计划'), ('PlnRequireType', 0, '外购'), ('PlnRequireType', 1, '自制');

insert into sys_ModRelation(Mid, Sn, MainFldName, ItemFldName, RefModSid, RefFldName, msgText)
select R.Sid, V.Sn, V.MainFld, V.ItemFld, D.Sid, V.RefFld, V.msgText
from (values (400150, 1, 'CusOrd', null, 300110, 'docNum', '销售合约'),
             (400150, 2, null, 'mfSerID', 200240, 'Sid', '物料')) as V(Referring, Sn, MainFld, ItemFld, Referred, RefFld, msgText)
join sys_ModList R on R.ModCode = V.Referring
join sys_ModList D on D.ModCode = V.Referred;
