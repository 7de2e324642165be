-- What a bill costs, and what each job still has to buy and to make.
--
-- The material cost of a bill is read from the leaves of its stored hierarchy (components
-- without a bill of their own: a sub-assembly's cost is its components' and its processes'),
-- each at its unit cost in the home currency.  The unit costs are those entered per item
-- (Cst_v_MatCost) until a purchase price list exists to take them from.

create view Cst_v_BomItem as
select S.Sid, S.Mid, B.docNum, B.docStatus, B.mfSerID, P.SerCode as MfCode, B.CusSid, S.Sn, S.BomLevel,
       S.ItemMfSerID, S.ItemCode, S.qryItemName as ItemName, S.qryItemEngUom as EngUom,
       (S.sumQty * (1 + S.sumWastage) * coalesce(M.EngUomRate, 1))::numeric(18,6) as Qty,
       C.totalUp as Up,
       (S.sumQty * (1 + S.sumWastage) * coalesce(M.EngUomRate, 1) * C.totalUp)::numeric(18,6) as Amount
from MF_BomItemSnap S
join Mf_BomMain B on B.Sid = S.Mid
left join Mf_ItemMast P on P.Sid = B.mfSerID
left join Mf_ItemMast M on M.Sid = S.ItemMfSerID
left join Cst_v_MatCost C on C.mfSerID = S.ItemMfSerID
where not S.hasSubBom;

-- Per bill with a stored hierarchy: the material cost (null while a leaf has no unit cost), the
-- process cost and their total, all in the home currency.
create view Cst_v_BomCost as
select B.Sid as Mid,
       case when bool_and(I.Amount is not null) is false then null else coalesce(sum(I.Amount), 0) end::numeric(18,6) as MatAmt,
       coalesce((select sum(P.Amount) from Cst_v_BomProc P where P.Mid = B.Sid), 0)::numeric(18,6) as ProcAmt
from Mf_BomMain B
left join Cst_v_BomItem I on I.Mid = B.Sid
where exists (select 1 from MF_BomMainSnap S where S.BomSid = B.Sid and S.DocSid = B.Sid)
group by B.Sid;

-- The documents a job's requirements are netted against, one row per job, item and document
-- row, approved and pending quantities apart, with the partner (vendor, the customer of a
-- customer-supplied plan, the subcontractor) or the location it names.  Kind names the document:
--   purchase side: 'Pur' purchase orders, 'Cpm' customer-supplied plans, 'Req' purchase requests;
--   make side:     'Sbc' subcontract orders, 'Sch' production schedules.
-- The views start empty; each kind of document, as it is kept, adds its rows here with a
-- "union all" and the queries count it without a change.
create view Pln_v_Sch as
select null::varchar(30) as docNum, null::varchar(30) as PlnJob, null::integer as mfSerID, null::numeric(18,6) as Qty,
       null::date as FDate, null::smallint as docStatus, null::citext as LocCode
where false;

create view Pln_v_JobPurDocs as
select null::varchar(3) as Kind, null::varchar(30) as PlnJob, null::integer as mfSerID, null::varchar(50) as docNum,
       null::date as FDate, null::smallint as docStatus, null::citext as PartnerCode, null::citext as LocCode,
       null::numeric(18,6) as appQty, null::numeric(18,6) as unAppQty
where false;

create view Pln_v_JobMakeDocs as
select 'Sch'::varchar(3) as Kind, PlnJob, mfSerID, docNum, FDate, docStatus, null::citext as PartnerCode, LocCode,
       case when docStatus in (7, 8) then Qty end as appQty, case when docStatus < 7 then Qty end as unAppQty
from Pln_v_Sch
where docStatus < 9;

-- The requirements of a job, per item and type, summed over its run rows.
create view Pln_v_JobNeeds as
select V.PlnJob, V.mfSerID, V.RequireType, sum(V.Qty)::numeric(18,6) as PlnQty
from Pln_v_JobItemSnap V
group by V.PlnJob, V.mfSerID, V.RequireType;
