-- Returns against an order, non-contract sales and their returns, and counter sales: the
-- registry rows naming the location stock enters or leaves, the administrators' rights, the
-- numbering records (in/out type 2: the stock computation counts a return into its location;
-- 1: a sale out of it) and the relations that keep the order, the location, the currency, the
-- subject and the items from deletion.  A counter sale's prices and amounts
-- are hidden from users without the price right.

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, DocType, ModType, IsSet, TblName, ItemTblName, ItemTblDesc,
                        KeyFldName, KeyFldCDesc, ItemKeyFldName, ItemKeyFldCDesc, CheckItemKey, DocFldName, DateFldName,
                        locFldName, ItemPrcFldNameA, ItemAmtFldNameA, UseExtendButton, docStatus) values
 (300130, '退货单', '3', 130, 'SR', false, true, 'Sal_RetMain', 'Sal_RetItem', '退货物料', 'docNum', '文件编号',
  'mfSerID', '物料', true, 'docNum', 'FDate', 'LocCode', null, null, true, 7),
 (300138, '门市销售', '3', 138, 'PS', false, true, 'Sal_PosMain', 'Sal_PosItem', '销售物品', 'docNum', '文件编号',
  'mfSerID', '物料', true, 'docNum', 'FDate', 'locCode', 'up', 'amt', true, 7),
 (300125, '无合约销售', '3', 125, 'NS', false, true, 'Sal_NDnMain', 'Sal_NDnItem', '销售物料', 'docNum', '文件编号',
  'mfSerID', '物料', true, 'docNum', 'FDate', 'LocCode', 'Up', 'Amt', true, 7),
 (300135, '无合约退货', '3', 135, 'NR', false, true, 'Sal_NRetMain', 'Sal_NRetItem', '退货物料', 'docNum', '文件编号',
  'mfSerID', '物料', true, 'docNum', 'FDate', 'LocCode', 'Up', 'Amt', true, 7);
update sys_ModList set ItemAmtFldNameB = 'vipAmt' where ModCode = 300138;

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
values ('Admins', 300130, true, true, true, true, true, true, true, true, true, true),
       ('Admins', 300138, true, true, true, true, true, true, true, true, true, true),
       ('Admins', 300125, true, true, true, true, true, true, true, true, true, true),
       ('Admins', 300135, true, true, true, true, true, true, true, true, true, true)
on conflict (UserGrp, ModCode) do update set Acs = true, Ins = true, Chg = true, Del = true, Prn = true, App = true, Chk = true,
                                             Prc = true, Other = true, Ful = true;
-- The other groups see nothing of them until an administrator grants it.
insert into sys_Authorize(UserGrp, ModCode)
select G.GrpCode, M.ModCode from sys_UserGrp G cross join (values (300130), (300138), (300125), (300135)) as M(ModCode)
on conflict do nothing;

insert into sys_docNum(ModCode, CDesc, DocNumStr, startSn, nextSn, snLen, CycleType, needApp, NoCheckNeed, canResetStatus,
                       DocInFlowCanModify, DocInFlowCanDelete, IOType, docStatus) values
 (300130, '退货单', 'SR:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 2, 7),
 (300138, '门市销售单', 'PS:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 1, 7),
 (300125, '无合约销售单', 'NS:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 1, 7),
 (300135, '无合约退货单', 'NR:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 2, 7);

insert into sys_ModRelation(Mid, Sn, MainFldName, ItemFldName, RefModSid, RefFldName, msgText)
select R.Sid, V.Sn, V.MainFld, V.ItemFld, D.Sid, V.RefFld, V.msgText
from (values (300130, 1, 'CusOrd', null, 300110, 'docNum', '销售合约'),
             (300130, 2, 'LocCode', null, 200140, 'LocCode', '库存地点'),
             (300130, 3, null, 'mfSerID', 200240, 'Sid', '物料'),
             (300138, 1, 'locCode', null, 200140, 'LocCode', '销售地点'),
             (300138, 2, 'Cur', null, 100125, 'CurCode', '币种'),
             (300138, 3, 'FaClass', null, 100126, 'FaCode', '会计科目'),
             (300138, 4, null, 'mfSerID', 200240, 'Sid', '物料'),
             (300125, 1, 'LocCode', null, 200140, 'LocCode', '库存地点'),
             (300125, 2, 'Cur', null, 100125, 'CurCode', '结算币种'),
             (300125, 3, 'FaClass', null, 100126, 'FaCode', '会计科目'),
             (300125, 4, null, 'mfSerID', 200240, 'Sid', '物料'),
             (300135, 1, 'LocCode', null, 200140, 'LocCode', '库存地点'),
             (300135, 2, 'Cur', null, 100125, 'CurCode', '结算币种'),
             (300135, 3, 'FaClass', null, 100126, 'FaCode', '会计科目'),
             (300135, 4, null, 'mfSerID', 200240, 'Sid', '物料')) as V(Referring, Sn, MainFld, ItemFld, Referred, RefFld, msgText)
join sys_ModList R on R.ModCode = V.Referring
join sys_ModList D on D.ModCode = V.Referred;
