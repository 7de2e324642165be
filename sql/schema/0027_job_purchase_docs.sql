-- The purchase orders and requisitions raised for a job, as the purchase plan of the jobs reads
-- them: one row per job, item and document row in stock units, approved and pending apart;
-- void documents do not count.  Customer-supplied plans join when they are kept.
create or replace view Pln_v_JobPurDocs as
select 'Pur'::varchar(3) as Kind, A.PlnJob, B.mfSerID, A.docNum::varchar(50) as docNum, A.FDate, A.docStatus,
       A.VenCode as PartnerCode, null::citext as LocCode,
       case when A.docStatus in (7, 8) then B.Qty end::numeric(18,6) as appQty,
       case when A.docStatus < 7 then B.Qty end::numeric(18,6) as unAppQty
from Pur_PoMain A join Pur_PoItem B on B.Mid = A.Sid
where A.docStatus < 9 and A.PlnJob is not null
union all
select 'Req'::varchar(3), A.PlnJob, B.mfSerID, A.docNum::varchar(50), A.FDate, A.docStatus,
       null::citext, A.locCode,
       case when A.docStatus in (7, 8) then B.Qty end::numeric(18,6),
       case when A.docStatus < 7 then B.Qty end::numeric(18,6)
from Pur_ReqMain A join Pur_ReqItem B on B.Mid = A.Sid
where A.docStatus < 9 and A.PlnJob is not null;
