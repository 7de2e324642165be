-- The demo company's stock: last month's period closed with its closing stock, this month's
-- period open; last month's receipts into the stores and workshop locations, this month's
-- issues and receipts (most approved, some waiting), and stock counts of the raw-material and
-- packaging stores.  Issues never take a location's stock below zero: every item is received at
-- least twice last month (at least 200), and this month's issues of an item at a location come
-- to less than 40; counts find at least 150.  Dates follow the server's date, so the current
-- period is always this month.

-- Where each class of items is kept; small appliances also in the sample room.
create temp table demo_store(UpCode citext, LocCode citext, k integer) on commit drop;
insert into demo_store(UpCode, LocCode, k) values
 ('0101', 'W01', 1), ('0102', 'W04', 2), ('0103', 'W04', 3), ('0104', 'W03', 4),
 ('0201', 'S01', 5), ('0202', 'S02', 6), ('0301', 'W02', 7), ('0302', 'W02', 8), ('1101', 'W02', 9),
 ('0301', 'X02', 10);

create temp table demo_days on commit drop as
select date_trunc('month', korvane_now())::date as m0,
       (date_trunc('month', korvane_now()) - interval '1 month')::date as prev,
       korvane_now()::date - date_trunc('month', korvane_now())::date as span;

-- The periods.
insert into Inv_Session(Yr, Sn, CDesc, OpenDate, CloseDate, InvStatus, docNum, docStatus, CrBy, CrDate)
select extract(year from prev)::int, 1, extract(year from prev)::int || '第1期', prev, m0 - 1, 3,
       'IS' || to_char(prev, 'YY') || '001', 1, 'sys', m0 + time '08:30' from demo_days;
insert into Inv_Session(Yr, Sn, CDesc, OpenDate, CloseDate, InvStatus, docNum, docStatus, CrBy, CrDate)
select extract(year from m0)::int, S.Sn, extract(year from m0)::int || '第' || S.Sn || '期', m0, null, 1,
       'IS' || to_char(m0, 'YY') || lpad(S.Sn::text, 3, '0'), 1, 'sys', m0 + time '08:30'
from demo_days cross join lateral (select case when extract(year from m0) = extract(year from prev) then 2 else 1 end as Sn) S;
update sys_docNum set nextSn = (select max(Sn) + 1 from Inv_Session where Yr = extract(year from korvane_now())::int),
                      LastSnDate = korvane_now()::date
where ModCode = 700110;

-- Last month: 14 receipts per location, every other day, each of a fifth of its items.
create temp table demo_adj(n integer, FDate date, locCode citext, k integer, j integer, status smallint) on commit drop;
insert into demo_adj(n, FDate, locCode, k, j, status)
select row_number() over (order by j, k), prev + (j - 1) * 2, LocCode, k, j, 7
from demo_days, (select distinct on (LocCode) LocCode, k from demo_store order by LocCode, k) L, generate_series(1, 14) j;

insert into Inv_AdjMain(FDate, locCode, Remark, docNum, docStatus, docHis, CrBy, CrDate, ChkBy, ChkDate, AppBy, AppDate)
select FDate, locCode, '期初入库', 'AJ' || to_char(FDate, 'YYMM') || lpad(n::text, 4, '0'), status, 'sys 新增',
       'sys', FDate + time '09:00', 'sys', FDate + time '10:00', 'sys', FDate + time '11:00'
from demo_adj order by n;

insert into Inv_AdjItem(Mid, Sn, mfSerID, Qty, Remark)
select A.Sid, row_number() over (partition by A.Sid order by I.SerCode), I.Sid, 100 + (I.Sid * 37 + D.j * 11) % 400, null
from demo_adj D
join Inv_AdjMain A on A.docNum = 'AJ' || to_char(D.FDate, 'YYMM') || lpad(D.n::text, 4, '0')
join demo_store S on S.LocCode = D.locCode
join Mf_ItemMast I on I.UpCode = S.UpCode and (I.Sid + D.j) % 5 = 0;

-- Its closing stock, as the month-end stored it.
insert into Inv_SessionSnap(Mid, Locus, mfSerID, Qty)
select P.Sid, A.locCode, B.mfSerID, sum(B.Qty)
from Inv_Session P join Inv_AdjMain A on A.FDate between P.OpenDate and P.CloseDate and A.docStatus in (7, 8)
join Inv_AdjItem B on B.Mid = A.Sid
where P.InvStatus = 3 group by P.Sid, A.locCode, B.mfSerID;

-- This month: 25 adjustments per location up to today, issuing a seventh of the items and
-- receiving an eleventh; one in eight still waits (edited, submitted, or up for approval).
truncate demo_adj;
insert into demo_adj(n, FDate, locCode, k, j, status)
select row_number() over (order by m0 + j % (span + 1), j, k), m0 + j % (span + 1), LocCode, k, j,
       case when j % 8 <> 0 then 7 when k % 3 = 0 then 1 when k % 3 = 1 then 2 else 5 end
from demo_days, (select distinct on (LocCode) LocCode, k from demo_store order by LocCode, k) L, generate_series(1, 25) j;

insert into Inv_AdjMain(FDate, locCode, Remark, docNum, docStatus, docHis, CrBy, CrDate, ChkBy, ChkDate, AppBy, AppDate)
select FDate, locCode, case when j % 3 = 0 then '生产领用' when j % 3 = 1 then '补料' else '报废调整' end,
       'AJ' || to_char(FDate, 'YYMM') || lpad(n::text, 4, '0'), status, 'sys 新增',
       'sys', FDate + time '09:00', case when status >= 4 then 'sys' end, case when status >= 4 then FDate + time '10:00' end,
       case when status = 7 then 'sys' end, case when status = 7 then FDate + time '11:00' end
from demo_adj order by n;

insert into Inv_AdjItem(Mid, Sn, mfSerID, Qty, Remark)
select A.Sid, row_number() over (partition by A.Sid order by I.SerCode), I.Sid,
       case when (I.Sid + D.j) % 7 = 0 then -(1 + (I.Sid * 13 + D.j) % 9) else 50 end, null
from demo_adj D
join Inv_AdjMain A on A.docNum = 'AJ' || to_char(D.FDate, 'YYMM') || lpad(D.n::text, 4, '0')
join demo_store S on S.LocCode = D.locCode
join Mf_ItemMast I on I.UpCode = S.UpCode and ((I.Sid + D.j) % 7 = 0 or (I.Sid + D.j) % 11 = 0);
-- An adjustment without rows helps nobody.
delete from Inv_AdjMain A where not exists (select 1 from Inv_AdjItem B where B.Mid = A.Sid);

update sys_docNum set nextSn = (select count(*) + 1 from demo_adj), LastSnDate = korvane_now()::date where ModCode = 700130;

-- Counts of the raw-material and packaging stores: six approved counts each, every item on one
-- of them; and one more still being edited.
create temp table demo_count(n integer, FDate date, locCode citext, j integer, status smallint) on commit drop;
insert into demo_count(n, FDate, locCode, j, status)
select row_number() over (order by L, j), m0 + (j * 3) % (span + 1), L, j, case when j = 7 then 1 else 7 end
from demo_days, unnest(array['W01', 'W03']::citext[]) L, generate_series(1, 7) j;

insert into Inv_SttMain(FDate, locCode, Remark, docNum, docStatus, docHis, CrBy, CrDate, ChkBy, ChkDate, AppBy, AppDate)
select FDate, locCode, '月中盘点', 'ST' || to_char(FDate, 'YYMM') || lpad(n::text, 4, '0'), status, 'sys 新增',
       'sys', FDate + time '16:00', case when status = 7 then 'sys' end, case when status = 7 then FDate + time '17:00' end,
       case when status = 7 then 'sys' end, case when status = 7 then FDate + time '17:30' end
from demo_count order by n;

insert into Inv_SttItem(Mid, Sn, mfSerID, Qty)
select A.Sid, row_number() over (partition by A.Sid order by I.SerCode), I.Sid, 150 + (I.Sid * 7) % 100
from demo_count C
join Inv_SttMain A on A.docNum = 'ST' || to_char(C.FDate, 'YYMM') || lpad(C.n::text, 4, '0')
join demo_store S on S.LocCode = C.locCode
join Mf_ItemMast I on I.UpCode = S.UpCode and (I.Sid + C.j) % 6 = 0
where C.j < 7;
-- The count being edited holds no item that an approved count of its location and day holds.
insert into Inv_SttItem(Mid, Sn, mfSerID, Qty)
select A.Sid, row_number() over (partition by A.Sid order by I.SerCode), I.Sid, 150 + (I.Sid * 3) % 100
from demo_count C
join Inv_SttMain A on A.docNum = 'ST' || to_char(C.FDate, 'YYMM') || lpad(C.n::text, 4, '0')
join demo_store S on S.LocCode = C.locCode
join Mf_ItemMast I on I.UpCode = S.UpCode and I.Sid % 10 = 0
where C.j = 7 and not exists (select 1 from Inv_SttMain M join Inv_SttItem T on T.Mid = M.Sid
                              where M.locCode = C.locCode and M.FDate = C.FDate and M.docStatus < 9 and T.mfSerID = I.Sid);
delete from Inv_SttMain A where not exists (select 1 from Inv_SttItem B where B.Mid = A.Sid);

update sys_docNum set nextSn = (select count(*) + 1 from demo_count), LastSnDate = korvane_now()::date where ModCode = 700160;
