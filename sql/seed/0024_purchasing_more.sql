-- Purchasing: the registry rows of the return against an order, the purchase and the return
-- without an order, the purchase order query and the receipt progress; the administrators'
-- rights, the numbering records (in/out type 1: the stock computation counts a return out of
-- its location; 2: a purchase into it) and the relations that keep what they name from
-- deletion.

insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, DocType, ModType, IsSet, TblName, ItemTblName, ItemTblDesc,
                        KeyFldName, KeyFldCDesc, ItemKeyFldName, ItemKeyFldCDesc, CheckItemKey, DocFldName, DateFldName,
                        locFldName, ItemPrcFldNameA, ItemAmtFldNameA, UseExtendButton, docStatus) values
 (500140, '采购退货单', '5', 140, 'PR', false, true, 'Pur_RetMain', 'Pur_RetItem', '退货物料', 'docNum', '文件编号',
  'mfSerID', '物料', true, 'docNum', 'FDate', 'LocCode', null, null, true, 7),
 (500135, '无PO采购收货', '5', 135, 'NP', false, true, 'Pur_NRcvMain', 'Pur_NRcvItem', '收货物料', 'docNum', '文件编号',
  'mfSerID', '物料', true, 'docNum', 'FDate', 'LocCode', 'Up', 'Amt', true, 7),
 (500145, '无PO采购退货', '5', 145, 'NT', false, true, 'Pur_NRetMain', 'Pur_NRetItem', '退货物料', 'docNum', '文件编号',
  'mfSerID', '物料', true, 'docNum', 'FDate', 'LocCode', 'Up', 'Amt', true, 7);

-- The order query and the receipt progress; they have no documents of their own.
insert into sys_ModList(ModCode, CDesc, GrpCode, uModSn, ModType, IsSet, TblName, docStatus)
values (500410, '采购PO查询', '5', 410, true, true, 'Pur_PoMain', 7),
       (500420, '查看收货明细', '5', 420, true, true, 'Pur_RcvMain', 7);

insert into sys_Authorize(UserGrp, ModCode, Acs, Ins, Chg, Del, Prn, App, Chk, Prc, Other, Ful)
select 'Admins', M.ModCode, true, true, true, true, true, true, true, true, true, true
from (values (500140), (500135), (500145), (500410), (500420)) as M(ModCode)
on conflict (UserGrp, ModCode) do update set Acs = true, Ins = true, Chg = true, Del = true, Prn = true, App = true, Chk = true,
                                             Prc = true, Other = true, Ful = true;
-- The other groups see nothing of them until an administrator grants it.
insert into sys_Authorize(UserGrp, ModCode)
select G.GrpCode, M.ModCode from sys_UserGrp G cross join (values (500140), (500135), (500145), (500410), (500420)) as M(ModCode)
on conflict do nothing;

insert into sys_docNum(ModCode, CDesc, DocNumStr, startSn, nextSn, snLen, CycleType, needApp, NoCheckNeed, canResetStatus,
                       DocInFlowCanModify, DocInFlowCanDelete, IOType, docStatus) values
 (500140, '采购退货单', 'PR:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 1, 7),
 (500135, '无PO采购收货单', 'NP:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 2, 7),
 (500145, '无PO采购退货单', 'NT:YY:MM:SN', 1, 1, 4, 2, true, false, false, false, false, 1, 7);

insert into sys_ModRelation(Mid, Sn, MainFldName, ItemFldName, RefModSid, RefFldName, msgText)
select R.Sid, V.Sn, V.MainFld, V.ItemFld, D.Sid, V.RefFld, V.msgText
from (values (500140, 1, 'PurPO', null, 500120, 'docNum', '采购PO'),
             (500140, 2, 'LocCode', null, 200140, 'LocCode', '库存地点'),
             (500140, 3, null, 'mfSerID', 200240, 'Sid', '物料'),
             (500135, 1, 'LocCode', null, 200140, 'LocCode', '库存地点'),
             (500135, 2, 'Cur', null, 100125, 'CurCode', '结算币种'),
             (500135, 3, 'FaClass', null, 100126, 'FaCode', '会计科目'),
             (500135, 4, null, 'mfSerID', 200240, 'Sid', '物料'),
             (500145, 1, 'LocCode', null, 200140, 'LocCode', '库存地点'),
             (500145, 2, 'Cur', null, 100125, 'CurCode', '结算币种'),
             (500145, 3, 'FaClass', null, 100126, 'FaCode', '会计科目'),
             (500145, 4, null, 'mfSerID', 200240, 'Sid', '物料')) as V(Referring, Sn, MainFld, ItemFld, Referred, RefFld, msgText)
join sys_ModList R on R.ModCode = V.Referring
join sys_ModList D on D.ModCode = V.Referred;
