-- The demo company's purchasing beside the orders: last quarter's purchase prices and this
-- month's that replace them, what each supplier calls the goods it sells and at what price and
-- lead time (the default supplier of each item among them, kept with the item as well), and
-- two requisitions for stock, one approved and one waiting for approval.

insert into Pur_CatMain(FDate, Cur, Remark, docNum, docStatus, docHis, CrBy, CrDate, AppBy, AppDate) values
 (korvane_now()::date - 90, 'RMB', '上季度采购价', 'PP-DEMO-1', 7, 'sys 新增', 'sys', korvane_now() - interval '90 days', 'sys', korvane_now() - interval '89 days'),
 (korvane_now()::date - 10, 'RMB', '本月原料调价', 'PP-DEMO-2', 7, 'sys 新增', 'sys', korvane_now() - interval '10 days', 'sys', korvane_now() - interval '9 days');
insert into Pur_CatItem(Mid, Sn, mfSerID, Up, Moq)
select L.Sid, row_number() over (partition by L.Sid order by M.SerCode), M.Sid,
       round(case when M.SerCode like '0101-%' then 14.5 else 0.08 end * (1 + (row_number() over (partition by L.Sid order by M.SerCode)) * 0.05)
             * case when L.docNum = 'PP-DEMO-1' then 0.97 else 1 end, 4),
       case when M.SerCode like '0101-%' then 500 else 10000 end
from Pur_CatMain L cross join Mf_ItemMast M
where L.docNum in ('PP-DEMO-1', 'PP-DEMO-2') and (M.SerCode between '0101-0001' and '0101-0006' or M.SerCode between '0102-0001' and '0102-0004');

-- Plastics from two suppliers (the certified one by default), hardware from one.
insert into Pur_PrvMain(mfSerID, VenCode, VenMfCode, VenMfName, VenPrc, Cur, VenPlanDay, VenMoq, IsDefaultVen, Remark,
                        docNum, docStatus, docHis, CrBy, CrDate)
select M.Sid, V.VenCode, V.Prefix || right(M.SerCode, 4), M.CDesc, V.Prc, 'RMB', V.Days, V.Moq, V.IsDefault, null,
       'VG' || lpad((row_number() over (order by V.VenCode, M.SerCode))::text, 6, '0'), 7, 'sys 新增', 'sys', korvane_now() - interval '30 days'
from (values ('V001', 'SY-', '0101-0001', '0101-0004', 14.8, 7, 500, true),
             ('V002', 'JD-', '0101-0001', '0101-0002', 15.2, 12, 1000, false),
             ('V003', 'HT-', '0102-0001', '0102-0004', 0.085, 5, 10000, true)) as V(VenCode, Prefix, FromCode, ToCode, Prc, Days, Moq, IsDefault)
join Mf_ItemMast M on M.SerCode between V.FromCode and V.ToCode;
update sys_docNum set nextSn = (select count(*) + 1 from Pur_PrvMain) where ModCode = 500113;
update Mf_ItemMast as M set DefaultVenCode = P.VenCode, PlanDay = P.VenPlanDay
from Pur_PrvMain P where P.mfSerID = M.Sid and P.IsDefaultVen;

-- Requisitions for stock: raw materials for the store, approved; hardware, submitted.
insert into Pur_ReqMain(FDate, locCode, ReqType, PlnJob, Remark, docNum, docStatus, docHis, CrBy, CrDate, ChkBy, ChkDate, AppBy, AppDate) values
 (korvane_now()::date + 7, 'W01', 0, null, '下月注塑备料', 'PR-DEMO-1', 7, 'sys 新增', 'sys', korvane_now() - interval '3 days',
  'sys', korvane_now() - interval '2 days', 'sys', korvane_now() - interval '2 days'),
 (korvane_now()::date + 10, 'W04', 0, null, '装配线螺丝补货', 'PR-DEMO-2', 2, 'sys 新增', 'sys', korvane_now() - interval '1 day',
  null, null, null, null);
insert into Pur_ReqItem(Mid, Sn, mfSerID, Qty)
select R.Sid, V.Sn, M.Sid, V.Qty
from (values ('PR-DEMO-1', 1, '0101-0001', 2000), ('PR-DEMO-1', 2, '0101-0002', 1500), ('PR-DEMO-1', 3, '0101-0005', 500),
             ('PR-DEMO-2', 1, '0102-0001', 20000), ('PR-DEMO-2', 2, '0102-0003', 8000)) as V(Num, Sn, Item, Qty)
join Pur_ReqMain R on R.docNum = V.Num
join Mf_ItemMast M on M.SerCode = V.Item;
