-- The demo company's purchasing: an approved price list of its plastics supplier, purchase
-- orders in several states (none for a job order) and receipts against them: one order
-- received in part, one receipt still being written.

insert into Pur_CatMain(FDate, Cur, Remark, docNum, docStatus, docHis, CrBy, CrDate, AppBy, AppDate) values
 (korvane_now()::date - 30, 'RMB', '塑源塑胶原料报价（每包25KG）', 'PP-DEMO-1', 7, 'sys 新增', 'sys', korvane_now() - interval '30 days', 'sys',
  korvane_now() - interval '29 days');
insert into Pur_CatItem(Mid, Sn, mfSerID, Up, Moq)
select L.Sid, row_number() over (order by M.SerCode), M.Sid, 300 + (row_number() over (order by M.SerCode)) * 25, 10
from Pur_CatMain L cross join Mf_ItemMast M
where L.docNum = 'PP-DEMO-1' and M.SerCode between '0101-0001' and '0101-0005';

insert into Pur_PoMain(docNum, docStatus, VenCode, PoType, FDate, Cur, PayTerm, Remark, docHis, CrBy, CrDate, ChkBy, ChkDate, AppBy, AppDate)
values
 ('PO-DEMO-1', 7, 'V001', 0, korvane_now()::date + 5, 'RMB', 'N30', '分两批送货', 'sys 新增', 'sys',
  korvane_now() - interval '12 days', 'sys', korvane_now() - interval '11 days', 'sys', korvane_now() - interval '11 days'),
 ('PO-DEMO-2', 7, 'V003', 0, korvane_now()::date + 3, 'RMB', 'N30', null, 'sys 新增', 'sys',
  korvane_now() - interval '6 days', 'sys', korvane_now() - interval '5 days', 'sys', korvane_now() - interval '5 days'),
 ('PO-DEMO-3', 2, 'V004', 0, korvane_now()::date + 15, 'RMB', 'N30', '彩盒按样板印刷', 'sys 新增', 'sys',
  korvane_now() - interval '2 days', null, null, null, null);
insert into Pur_PoItem(Mid, Sn, mfSerID, PurQty, Qty, Up)
select O.Sid, V.Sn, M.Sid, V.PurQty, V.PurQty * coalesce(M.PrUomRate, 1), V.Up
from (values ('PO-DEMO-1', 1, '0101-0001', 40, 325), ('PO-DEMO-1', 2, '0101-0002', 20, 350),
             ('PO-DEMO-2', 1, '0102-0001', 10, 38), ('PO-DEMO-2', 2, '0102-0002', 5, 42),
             ('PO-DEMO-3', 1, '0104-0001', 2000, 1.6)) as V(Num, Sn, Item, PurQty, Up)
join Pur_PoMain O on O.docNum = V.Num
join Mf_ItemMast M on M.SerCode = V.Item;

-- The first batch of PO-DEMO-1 is in the raw material store; the screws of PO-DEMO-2 are
-- being counted.
insert into Pur_RcvMain(docNum, docStatus, PurPO, LocCode, FDate, RecBy, VenDN, docHis, CrBy, CrDate, AppBy, AppDate) values
 ('RC-DEMO-1', 7, 'PO-DEMO-1', 'W01', korvane_now()::date - 4, '仓管员', 'SY-DN-0871', 'sys 新增', 'sys', korvane_now() - interval '4 days', 'sys',
  korvane_now() - interval '4 days'),
 ('RC-DEMO-2', 1, 'PO-DEMO-2', 'W04', korvane_now()::date, '仓管员', 'HT-0332', 'sys 新增', 'sys', korvane_now(), null, null);
insert into Pur_RcvItem(Mid, Sn, mfSerID, PurQty, Qty)
select R.Sid, V.Sn, M.Sid, V.PurQty, V.PurQty * coalesce(M.PrUomRate, 1)
from (values ('RC-DEMO-1', 1, '0101-0001', 25), ('RC-DEMO-1', 2, '0101-0002', 20), ('RC-DEMO-2', 1, '0102-0001', 10)) as V(Num, Sn, Item, PurQty)
join Pur_RcvMain R on R.docNum = V.Num
join Mf_ItemMast M on M.SerCode = V.Item;

-- Two bags of PO-DEMO-1's second resin went back to the supplier (damp); the order still
-- waits for the rest of its first resin.
insert into Pur_RetMain(docNum, docStatus, PurPO, LocCode, FDate, RetBy, Remark, docHis, CrBy, CrDate, AppBy, AppDate) values
 ('PR-DEMO-1', 7, 'PO-DEMO-1', 'W01', korvane_now()::date - 2, '仓管员', '受潮退回', 'sys 新增', 'sys', korvane_now() - interval '2 days', 'sys',
  korvane_now() - interval '2 days');
insert into Pur_RetItem(Mid, Sn, mfSerID, PurQty, Qty)
select R.Sid, 1, M.Sid, 2, 2 * coalesce(M.PrUomRate, 1)
from Pur_RetMain R join Mf_ItemMast M on M.SerCode = '0101-0002'
where R.docNum = 'PR-DEMO-1';

-- Labels bought at the stationer's round the corner, without an order.
insert into Pur_NRcvMain(docNum, docStatus, FDate, Cur, LocCode, VenName, VenTel, RecBy, docHis, CrBy, CrDate, AppBy, AppDate) values
 ('NP-DEMO-1', 7, korvane_now()::date - 3, 'RMB', 'W04', '街口文具店', '0769-8888', '仓管员', 'sys 新增', 'sys', korvane_now() - interval '3 days', 'sys',
  korvane_now() - interval '3 days');
insert into Pur_NRcvItem(Mid, Sn, mfSerID, Up, PurQty, Qty)
select R.Sid, 1, M.Sid, 1.5, 200, 200 * coalesce(M.PrUomRate, 1)
from Pur_NRcvMain R join Mf_ItemMast M on M.SerCode = '0104-0001'
where R.docNum = 'NP-DEMO-1';
