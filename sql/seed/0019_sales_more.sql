-- Sales: the registry rows of the quotation and the customer goods settings, the
-- administrators' rights, their numbering and the relations that keep what they name from
-- deletion.

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, DocType, ModType, IsSet, TblName, ItemTblName, ItemTblDesc,
                        KeyFldName, KeyFldCDesc, ItemKeyFldName, ItemKeyFldCDesc, CheckItemKey, DocFldName, DateFldName,
                        locFldName, ItemPrcFldNameA, ItemAmtFldNameA, UseExtendButton, docStatus) values
 (300100, '销售报价', '3', 100, 'QU', false, true, 'Sal_QuoMain', 'Sal_QuoItem', '报价物料', 'docNum', '文件编号',
  'mfSerID', '物料', true, 'docNum', 'FDate', null, 'Up', 'Amt', true, 7),
 (300013, '客户货物设定', '3', 13, 'CG', false, true, 'Sal_ClnMain', null, null, 'docNum', '文件编号',
  null, null, false, 'docNum', null, null, null, null, true, 7);

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
values ('Admins', 300100, true, true, true, true, true, true, true, true, true, true),
       ('Admins', 300013, true, true, true, true, true, true, true, true, true, true)
on conflict (UserGrp, ModCode) do update set Acs = true, Ins = true, Chg = true, Del = true, Prn = true, App = true, Chk = true,
                                             Prc = true, Other = true, Ful = true;
-- The other groups see nothing of them until an administrator grants it.
insert into sys_Authorize(UserGrp, ModCode)
select G.GrpCode, M.ModCode from sys_UserGrp G cross join (values (300100), (300013)) as M(ModCode)
on conflict do nothing;

insert into sys_docNum(ModCode, CDesc, DocNumStr, startSn, nextSn, snLen, CycleType, needApp, NoCheckNeed, canResetStatus,
                       DocInFlowCanModify, DocInFlowCanDelete, IOType, docStatus) values
 (300100, '销售报价', 'QU:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 0, 7),
 (300013, '客户货物设定', 'CG:SN', 1, 1, 6, 0, false, false, false, true, true, 0, 7);

insert into sys_ModRelation(Mid, Sn, MainFldName, ItemFldName, RefModSid, RefFldName, msgText)
select R.Sid, V.Sn, V.MainFld, V.ItemFld, D.Sid, V.RefFld, V.msgText
from (values (300100, 1, 'CusCode', null, 200190, 'UnitCode', '客户'),
             (300100, 2, 'Cur', null, 100125, 'CurCode', '结算币种'),
             (300100, 3, 'PayTerm', null, 200180, 'PTCode', '结算方式'),
             (300100, 4, null, 'mfSerID', 200240, 'Sid', '物料'),
             (300013, 1, 'CusCode', null, 200190, 'UnitCode', '客户'),
             (300013, 2, 'Cur', null, 100125, 'CurCode', '币种'),
             (300013, 3, 'mfSerID', null, 200240, 'Sid', '物料')) as V(Referring, Sn, MainFld, ItemFld, Referred, RefFld, msgText)
join sys_ModList R on R.ModCode = V.Referring
join sys_ModList D on D.ModCode = V.Referred;
update sys_ModList set PrcFldNameA = 'CusPrc' where ModCode = 300013;
