-- The demo company's returns and sales without an order: a customer sends back part of a
-- delivery of the first order, a walk-in customer buys and returns finished goods, and the
-- shop counter sells a few (approved, and one still open).

insert into Sal_RetMain(docNum, docStatus, FDate, CusOrd, LocCode, RetBy, Remark, docHis, CrBy, CrDate, AppBy, AppDate)
values ('SR-DEMO-1', 7, korvane_now()::date - 3, 'SC-DEMO-1', 'W02', '林国栋', '外壳划伤，退回返工', 'sys 新增', 'sys',
        korvane_now() - interval '3 days', 'sys', korvane_now() - interval '3 days');
insert into Sal_RetItem(Mid, Sn, mfSerID, Qty, Remark)
select R.Sid, 1, M.Sid, 5, '外壳划伤'
from Sal_RetMain R cross join Mf_ItemMast M
where R.docNum = 'SR-DEMO-1' and M.SerCode = '0301-0001';

insert into Sal_NDnMain(docNum, docStatus, FDate, Cur, LocCode, CusName, CusTel, CusContact, CusAddress, SentBy, docHis, CrBy, CrDate,
                        AppBy, AppDate)
values ('NS-DEMO-1', 7, korvane_now()::date - 6, 'RMB', 'W02', '东莞市万达五金店', '0769-8528 1166', '周老板', '东莞市长安镇长青路8号', '李明',
        'sys 新增', 'sys', korvane_now() - interval '6 days', 'sys', korvane_now() - interval '6 days');
insert into Sal_NDnItem(Mid, Sn, mfSerID, Qty, Up)
select S.Sid, V.Sn, M.Sid, V.Qty, V.Up
from (values (1, '0301-0003', 20, 9.5), (2, '0301-0004', 10, 10.5)) as V(Sn, Item, Qty, Up)
cross join Sal_NDnMain S
join Mf_ItemMast M on M.SerCode = V.Item
where S.docNum = 'NS-DEMO-1';

insert into Sal_NRetMain(docNum, docStatus, FDate, Cur, LocCode, CusName, CusTel, CusContact, RetBy, Remark, docHis, CrBy, CrDate)
values ('NR-DEMO-1', 1, korvane_now()::date - 1, 'RMB', 'W02', '东莞市万达五金店', '0769-8528 1166', '周老板', '周老板', '型号拿错，退回',
        'sys 新增', 'sys', korvane_now() - interval '1 day');
insert into Sal_NRetItem(Mid, Sn, mfSerID, Qty, Up)
select R.Sid, 1, M.Sid, 2, 10.5
from Sal_NRetMain R cross join Mf_ItemMast M
where R.docNum = 'NR-DEMO-1' and M.SerCode = '0301-0004';

insert into Sal_PosMain(docNum, docStatus, FDate, SalesBy, locCode, Cur, IsMember, Amt, sdJE, ssJE, zhJE, docHis, CrBy, CrDate, AppBy, AppDate)
values
 ('PS-DEMO-1', 7, korvane_now() - interval '2 days 3 hours', 'sys', 'W02', 'RMB', false, 99.00, 100.00, 99.00, 1.00, 'sys 新增', 'sys',
  korvane_now() - interval '2 days 3 hours', 'sys', korvane_now() - interval '2 days'),
 ('PS-DEMO-2', 7, korvane_now() - interval '2 days 1 hour', 'sys', 'W02', 'RMB', true, 86.40, 90.00, 86.40, 3.60, 'sys 新增', 'sys',
  korvane_now() - interval '2 days 1 hour', 'sys', korvane_now() - interval '2 days'),
 ('PS-DEMO-3', 1, korvane_now() - interval '1 hour', 'sys', 'W02', 'RMB', false, 54.00, 54.00, 54.00, 0, 'sys 新增', 'sys',
  korvane_now() - interval '1 hour', null, null);
insert into Sal_PosItem(Mid, Sn, mfSerID, Qty, up, disCount, vipDisCount, amt, vipAmt)
select P.Sid, V.Sn, M.Sid, V.Qty, V.Up, V.Dis, V.Vip, round(V.Qty * V.Up * coalesce(V.Dis, 1), 2), round(V.Qty * V.Up * coalesce(V.Vip, V.Dis, 1), 2)
from (values ('PS-DEMO-1', 1, '0301-0001', 2, 49.5, null::numeric, 0.9),
             ('PS-DEMO-2', 1, '0301-0002', 2, 54, null, 0.8),
             ('PS-DEMO-3', 1, '0301-0002', 1, 54, null, 0.8)) as V(Num, Sn, Item, Qty, Up, Dis, Vip)
join Sal_PosMain P on P.docNum = V.Num
join Mf_ItemMast M on M.SerCode = V.Item;
