-- The demo job's materials to buy, requisitioned from its requirement run: the resin and the
-- screws, approved, for the raw-material and hardware stores.
insert into Pur_ReqMain(FDate, locCode, ReqType, PlnJob, Remark, docNum, docStatus, docHis, CrBy, CrDate, ChkBy, ChkDate, AppBy, AppDate) values
 (korvane_now()::date + 5, 'W01', 1, 'JO-DEMO-1', '制令单JO-DEMO-1原料请购', 'PR-DEMO-3', 7, 'sys 新增', 'sys', korvane_now() - interval '1 day',
  'sys', korvane_now() - interval '1 day', 'sys', korvane_now() - interval '1 day'),
 (korvane_now()::date + 5, 'W04', 1, 'JO-DEMO-1', '制令单JO-DEMO-1螺丝请购', 'PR-DEMO-4', 1, 'sys 新增', 'sys', korvane_now(),
  null, null, null, null);
insert into Pur_ReqItem(Mid, Sn, mfSerID, Qty)
select R.Sid, V.Sn, M.Sid, N.PlnQty
from (values ('PR-DEMO-3', 1, '0101-0001'), ('PR-DEMO-3', 2, '0101-0002'), ('PR-DEMO-4', 1, '0103-0001'),
             ('PR-DEMO-4', 2, '0103-0002')) as V(Num, Sn, Item)
join Pur_ReqMain R on R.docNum = V.Num
join Mf_ItemMast M on M.SerCode = V.Item
join Pln_v_JobNeeds N on N.PlnJob = 'JO-DEMO-1' and N.mfSerID = M.Sid and N.RequireType = 0;
