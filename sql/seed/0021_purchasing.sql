-- Purchasing: the registry rows of the purchase order and the receipt, the order kinds, the
-- administrators' rights, the numbering records (a receipt puts stock into its location, so
-- the stock computation counts it as a receipt) and the relations that keep what they name
-- from deletion.

insert into sys_Msg(Class, Code, msgText) values ('PoType', 0, '非制令计划'), ('PoType', 1, '制令计划');

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, DocType, ModType, IsSet, TblName, ItemTblName, ItemTblDesc,
                        KeyFldName, KeyFldCDesc, ItemKeyFldName, ItemKeyFldCDesc, CheckItemKey, DocFldName, DateFldName,
                        locFldName, ItemPrcFldNameA, ItemAmtFldNameA, UseExtendButton, docStatus) values
 (500120, '采购PO', '5', 120, 'PO', false, true, 'Pur_PoMain', 'Pur_PoItem', '采购物料', 'docNum', '文件编号',
  'mfSerID', '物料', true, 'docNum', 'FDate', null, 'Up', 'Amt', true, 7),
 (500130, '采购收货单', '5', 130, 'RC', false, true, 'Pur_RcvMain', 'Pur_RcvItem', '收货物料', 'docNum', '文件编号',
  'mfSerID', '物料', true, 'docNum', 'FDate', 'LocCode', null, null, true, 7);

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
values ('Admins', 500120, true, true, true, true, true, true, true, true, true, true),
       ('Admins', 500130, true, true, true, true, true, true, true, true, true, true)
on conflict (UserGrp, ModCode) do update set Acs = true, Ins = true, Chg = true, Del = true, Prn = true, App = true, Chk = true,
                                             Prc = true, Other = true, Ful = true;
-- The other groups see nothing of them until an administrator grants it.
insert into sys_Authorize(UserGrp, ModCode)
select G.GrpCode, M.ModCode from sys_UserGrp G cross join (values (500120), (500130)) as M(ModCode)
on conflict do nothing;

insert into sys_docNum(ModCode, CDesc, DocNumStr, startSn, nextSn, snLen, CycleType, needApp, NoCheckNeed, canResetStatus,
                       DocInFlowCanModify, DocInFlowCanDelete, IOType, docStatus) values
 (500120, '采购PO', 'PO:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 0, 7),
 (500130, '采购收货单', 'RC:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 2, 7);

insert into sys_ModRelation(Mid, Sn, MainFldName, ItemFldName, RefModSid, RefFldName, msgText)
select R.Sid, V.Sn, V.MainFld, V.ItemFld, D.Sid, V.RefFld, V.msgText
from (values (500120, 1, 'VenCode', null, 200190, 'UnitCode', '供应商'),
             (500120, 2, 'Cur', null, 100125, 'CurCode', '结算币种'),
             (500120, 3, 'PayTerm', null, 200180, 'PTCode', '结算方式'),
             (500120, 4, 'FaClass', null, 100126, 'FaCode', '会计科目'),
             (500120, 5, null, 'mfSerID', 200240, 'Sid', '物料'),
             (500130, 1, 'PurPO', null, 500120, 'docNum', '采购PO'),
             (500130, 2, 'LocCode', null, 200140, 'LocCode', '库存地点'),
             (500130, 3, null, 'mfSerID', 200240, 'Sid', '物料')) as V(Referring, Sn, MainFld, ItemFld, Referred, RefFld, msgText)
join sys_ModList R on R.ModCode = V.Referring
join sys_ModList D on D.ModCode = V.Referred;
