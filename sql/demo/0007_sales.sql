-- The demo company's sales: unit costs of its finished goods, an approved price list with an
-- older one it replaces, customer orders in several states, finished goods on stock and
-- delivery notes against the approved orders (one fully delivered, one in part, one waiting).

insert into Cst_ItemCost(mfSerID, matUp, ProcUp)
select Sid, 20 + (row_number() over (order by SerCode)) * 3, 8
from Mf_ItemMast where SerCode like '0301-%' and SerCode <= '0301-0008';

-- Price lists: last quarter's, and this month's that replaces it.
insert into Sal_CatMain(FDate, Cur, Remark, docNum, docStatus, docHis, CrBy, CrDate, AppBy, AppDate) values
 (korvane_now()::date - 90, 'RMB', '上季度价目', 'PL-DEMO-1', 7, 'sys 新增', 'sys', korvane_now() - interval '90 days', 'sys', korvane_now() - interval '89 days'),
 (korvane_now()::date - 20, 'RMB', '本月起执行', 'PL-DEMO-2', 7, 'sys 新增', 'sys', korvane_now() - interval '20 days', 'sys', korvane_now() - interval '19 days');
insert into Sal_CatItem(Mid, Sn, mfSerID, Up)
select L.Sid, row_number() over (partition by L.Sid order by M.SerCode), M.Sid,
       round((45 + (row_number() over (partition by L.Sid order by M.SerCode)) * 4.5) * case when L.docNum = 'PL-DEMO-1' then 0.95 else 1 end, 2)
from Sal_CatMain L cross join Mf_ItemMast M
where L.docNum in ('PL-DEMO-1', 'PL-DEMO-2') and M.SerCode like '0301-%' and M.SerCode <= '0301-0008';

-- Orders: approved ones in the home currency and in US dollars, one submitted, one being
-- written, one voided.
insert into Sal_CusOrdMain(docNum, docStatus, CusCode, CusPO, FDate, Cur, PayTerm, Remark, docHis, CrBy, CrDate, ChkBy, ChkDate, AppBy, AppDate)
values
 ('SC-DEMO-1', 7, 'C001', 'HH-PO-2031', korvane_now()::date + 10, 'RMB', 'N60', '彩盒包装，每箱12台', 'sys 新增', 'sys',
  korvane_now() - interval '15 days', 'sys', korvane_now() - interval '14 days', 'sys', korvane_now() - interval '14 days'),
 ('SC-DEMO-2', 7, 'C005', 'YX-7781', korvane_now()::date + 25, 'USD', 'TT', '出口包装，唛头另附', 'sys 新增', 'sys',
  korvane_now() - interval '10 days', 'sys', korvane_now() - interval '9 days', 'sys', korvane_now() - interval '9 days'),
 ('SC-DEMO-3', 2, 'C003', 'MJ-0415', korvane_now()::date + 30, 'RMB', 'N60', null, 'sys 新增', 'sys',
  korvane_now() - interval '3 days', null, null, null, null),
 ('SC-DEMO-4', 1, 'C002', 'HD-5520', korvane_now()::date + 40, 'RMB', 'N30', '样品确认后生产', 'sys 新增', 'sys',
  korvane_now() - interval '1 day', null, null, null, null),
 ('SC-DEMO-5', 9, 'C004', 'JY-0099', korvane_now()::date + 5, 'RMB', 'N90', '客户取消', 'sys 新增', 'sys',
  korvane_now() - interval '20 days', 'sys', korvane_now() - interval '19 days', 'sys', korvane_now() - interval '19 days');
insert into Sal_CusOrdItem(Mid, Sn, mfSerID, Qty, Up)
select O.Sid, V.Sn, M.Sid, V.Qty, V.Up
from (values ('SC-DEMO-1', 1, '0301-0001', 120, 49.5), ('SC-DEMO-1', 2, '0301-0002', 60, 54),
             ('SC-DEMO-2', 1, '0301-0003', 500, 8.2), ('SC-DEMO-2', 2, '0301-0004', 300, 9.1),
             ('SC-DEMO-3', 1, '0301-0005', 80, 67.5), ('SC-DEMO-4', 1, '0301-0006', 40, 72),
             ('SC-DEMO-5', 1, '0301-0001', 200, 49.5)) as V(Num, Sn, Item, Qty, Up)
join Sal_CusOrdMain O on O.docNum = V.Num
join Mf_ItemMast M on M.SerCode = V.Item;

-- The finished goods the deliveries take.  Documents that move stock are dated within the open
-- period (this month): the closed period's closing stock was taken before they were written.
insert into Inv_AdjMain(FDate, locCode, Remark, docNum, docStatus, docHis, CrBy, CrDate, AppBy, AppDate)
values (date_trunc('month', korvane_now())::date, 'W02', '成品入库(演示)', 'AJ-DEMO-SAL', 7, 'sys 新增', 'sys', korvane_now() - interval '16 days', 'sys',
        korvane_now() - interval '16 days');
insert into Inv_AdjItem(Mid, Sn, mfSerID, Qty)
select A.Sid, row_number() over (order by M.SerCode), M.Sid, 1000
from Inv_AdjMain A cross join Mf_ItemMast M
where A.docNum = 'AJ-DEMO-SAL' and M.SerCode like '0301-%' and M.SerCode <= '0301-0006';

-- Deliveries: the first order in full over two notes, the second in part, and one note
-- still being written.
insert into Sal_DnMain(docNum, docStatus, FDate, CusOrd, LocCode, SentBy, RecBy, CardNo, Driver, ShipAddr, docHis, CrBy, CrDate, AppBy, AppDate)
values
 ('DN-DEMO-1', 7, greatest(korvane_now()::date - 12, date_trunc('month', korvane_now())::date), 'SC-DEMO-1', 'W02', '李明', '林国栋', '粤S·D1234', '张师傅', '广东省东莞市长安镇乌沙振安东路12号',
  'sys 新增', 'sys', korvane_now() - interval '12 days', 'sys', korvane_now() - interval '12 days'),
 ('DN-DEMO-2', 7, greatest(korvane_now()::date - 5, date_trunc('month', korvane_now())::date), 'SC-DEMO-1', 'W02', '李明', '林国栋', '粤S·D1234', '张师傅', '广东省东莞市长安镇乌沙振安东路12号',
  'sys 新增', 'sys', korvane_now() - interval '5 days', 'sys', korvane_now() - interval '5 days'),
 ('DN-DEMO-3', 7, greatest(korvane_now()::date - 4, date_trunc('month', korvane_now())::date), 'SC-DEMO-2', 'W02', '李明', '陈嘉欣', '粤B·H5678', '刘师傅', '香港九龙观塘开源道55号丰利中心18楼',
  'sys 新增', 'sys', korvane_now() - interval '4 days', 'sys', korvane_now() - interval '4 days'),
 ('DN-DEMO-4', 1, korvane_now()::date, 'SC-DEMO-2', 'W02', '李明', null, null, null, '香港九龙观塘开源道55号丰利中心18楼',
  'sys 新增', 'sys', korvane_now(), null, null);
insert into Sal_DnItem(Mid, Sn, mfSerID, Qty)
select D.Sid, V.Sn, M.Sid, V.Qty
from (values ('DN-DEMO-1', 1, '0301-0001', 70), ('DN-DEMO-1', 2, '0301-0002', 60), ('DN-DEMO-2', 1, '0301-0001', 50),
             ('DN-DEMO-3', 1, '0301-0003', 200), ('DN-DEMO-3', 2, '0301-0004', 300), ('DN-DEMO-4', 1, '0301-0003', 150))
     as V(Num, Sn, Item, Qty)
join Sal_DnMain D on D.docNum = V.Num
join Mf_ItemMast M on M.SerCode = V.Item;
