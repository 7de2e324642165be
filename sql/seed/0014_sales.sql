-- Sales: the registry rows of the price list and its query, the customer order, the delivery
-- note and the delivery progress, the administrators' rights, the numbering records (a delivery note takes
-- stock out of its location, so the stock computation counts it as an issue) and the relations
-- that keep what they name from deletion.

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, DocType, ModType, IsSet, TblName, ItemTblName, ItemTblDesc,
                        KeyFldName, KeyFldCDesc, ItemKeyFldName, ItemKeyFldCDesc, CheckItemKey, DocFldName, DateFldName,
                        locFldName, ItemPrcFldNameA, ItemAmtFldNameA, UseExtendButton, docStatus) values
 (300010, '销售价目表', '3', 10, 'PL', false, true, 'Sal_CatMain', 'Sal_CatItem', '价目物料', 'docNum', '文件编号',
  'mfSerID', '物料', true, 'docNum', 'FDate', null, 'Up', null, true, 7),
 (300110, '销售合约', '3', 110, 'SC', false, true, 'Sal_CusOrdMain', 'Sal_CusOrdItem', '合约物料', 'docNum', '文件编号',
  'mfSerID', '物料', true, 'docNum', 'FDate', null, 'Up', 'Amt', true, 7),
 (300120, '送货单', '3', 120, 'DN', false, true, 'Sal_DnMain', 'Sal_DnItem', '送货物料', 'docNum', '文件编号',
  'mfSerID', '物料', true, 'docNum', 'FDate', 'LocCode', null, null, true, 7);

-- The price list query and the delivery progress list; they have no documents of their own.
insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, ModType, IsSet, TblName, docStatus)
values (300015, '价目表查询', '3', 15, true, true, 'Sal_CatItem', 7),
       (300410, '查看送货明细', '3', 410, true, true, 'Sal_DnMain', 7);

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
values ('Admins', 300015, true, true, true, true, true, true, true, true, true, true),
       ('Admins', 300410, true, true, true, true, true, true, true, true, true, true),
       ('Admins', 300010, true, true, true, true, true, true, true, true, true, true),
       ('Admins', 300110, true, true, true, true, true, true, true, true, true, true),
       ('Admins', 300120, true, true, true, true, true, true, true, true, true, true)
on conflict (UserGrp, ModCode) do update set Acs = true, Ins = true, Chg = true, Del = true, Prn = true, App = true, Chk = true,
                                             Prc = true, Other = true, Ful = true;
-- The other groups see nothing of them until an administrator grants it.
insert into sys_Authorize(UserGrp, ModCode)
select G.GrpCode, M.ModCode from sys_UserGrp G cross join (values (300010), (300015), (300110), (300120), (300410)) as M(ModCode)
on conflict do nothing;

insert into sys_docNum(ModCode, CDesc, DocNumStr, startSn, nextSn, snLen, CycleType, needApp, NoCheckNeed, canResetStatus,
                       DocInFlowCanModify, DocInFlowCanDelete, IOType, docStatus) values
 (300010, '销售价目表', 'PL:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 0, 7),
 (300110, '销售合约', 'SC:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 0, 7),
 (300120, '送货单', 'DN:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 1, 7);

insert into sys_ModRelation(Mid, Sn, MainFldName, ItemFldName, RefModSid, RefFldName, msgText)
select R.Sid, V.Sn, V.MainFld, V.ItemFld, D.Sid, V.RefFld, V.msgText
from (values (300010, 1, 'Cur', null, 100125, 'CurCode', '币种'),
             (300010, 2, null, 'mfSerID', 200240, 'Sid', '物料'),
             (300110, 1, 'CusCode', null, 200190, 'UnitCode', '客户'),
             (300110, 2, 'Cur', null, 100125, 'CurCode', '结算币种'),
             (300110, 3, 'PayTerm', null, 200180, 'PTCode', '结算方式'),
             (300110, 4, 'FaClass', null, 100126, 'FaCode', '会计科目'),
             (300110, 5, null, 'mfSerID', 200240, 'Sid', '物料'),
             (300120, 1, 'CusOrd', null, 300110, 'docNum', '销售合约'),
             (300120, 2, 'LocCode', null, 200140, 'LocCode', '库存地点'),
             (300120, 3, null, 'mfSerID', 200240, 'Sid', '物料')) as V(Referring, Sn, MainFld, ItemFld, Referred, RefFld, msgText)
join sys_ModList R on R.ModCode = V.Referring
join sys_ModList D on D.ModCode = V.Referred;
