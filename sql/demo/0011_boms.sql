-- The demo company's bills of materials and its first requirement run: the kettle on a
-- three-level bill (control board, its moulded key from resin; moulded shells from resin;
-- screws and packing), the juicer on a two-level one; every bill approved with its hierarchy
-- stored as the snapshot builder stores it; unit costs of the bought parts; a job order for
-- the approved order SC-DEMO-1 and the requirement run of it.

-- The bills: product, rows (component, quantity, wastage, made in-house) and processes.
insert into Mf_BomMain(mfSerID, MainVersion, Version, ExeDate, Spec, ProcCurCode, docNum, docStatus, docHis, CrBy, CrDate, ChkBy, ChkDate,
                       AppBy, AppDate)
select M.Sid, 'A', 0, date_trunc('day', korvane_now()) - interval '60 days', V.Spec, 'RMB', V.Num, 7, 'sys 新增', 'sys',
       korvane_now() - interval '62 days', 'sys', korvane_now() - interval '61 days', 'sys', korvane_now() - interval '61 days'
from (values ('BM-DEMO-01', '0201-0001', '前壳注塑'), ('BM-DEMO-02', '0201-0002', '后壳注塑'), ('BM-DEMO-03', '0201-0003', '底座注塑'),
             ('BM-DEMO-04', '0201-0004', '按键注塑'), ('BM-DEMO-05', '0202-0001', '控制板贴片及插件'),
             ('BM-DEMO-06', '0301-0001', '电热水壶总装'), ('BM-DEMO-07', '0301-0002', '榨汁机总装')) as V(Num, Item, Spec)
join Mf_ItemMast M on M.SerCode = V.Item;

insert into MF_BomItem(Mid, Sn, mfSerID, Qty, Wastage, requireType, Vendor)
select B.Sid, V.Sn, M.Sid, V.Qty, V.Wastage, V.Made, case when V.Made = 0 then M.DefaultVenCode end
from (values ('BM-DEMO-01', 1, '0101-0001', 0.042, 0.03, 0), ('BM-DEMO-02', 1, '0101-0001', 0.055, 0.03, 0),
             ('BM-DEMO-03', 1, '0101-0002', 0.12, 0.02, 0), ('BM-DEMO-04', 1, '0101-0001', 0.006, 0.05, 0),
             ('BM-DEMO-05', 1, '0103-0001', 12, 0, 0), ('BM-DEMO-05', 2, '0103-0002', 8, 0, 0),
             ('BM-DEMO-05', 3, '0103-0006', 2, 0, 0), ('BM-DEMO-05', 4, '0103-0007', 1, 0, 0),
             ('BM-DEMO-05', 5, '0201-0004', 2, 0, 1),
             ('BM-DEMO-06', 1, '0201-0001', 1, 0, 1), ('BM-DEMO-06', 2, '0201-0002', 1, 0, 1),
             ('BM-DEMO-06', 3, '0202-0001', 1, 0, 1), ('BM-DEMO-06', 4, '0102-0002', 6, 0, 0),
             ('BM-DEMO-06', 5, '0104-0001', 1, 0, 0), ('BM-DEMO-06', 6, '0104-0006', 1, 0, 0),
             ('BM-DEMO-07', 1, '0201-0003', 1, 0, 1), ('BM-DEMO-07', 2, '0102-0001', 4, 0, 0),
             ('BM-DEMO-07', 3, '0104-0001', 1, 0, 0), ('BM-DEMO-07', 4, '0104-0002', 0.25, 0, 0)) as V(Num, Sn, Item, Qty, Wastage, Made)
join Mf_BomMain B on B.docNum = V.Num
join Mf_ItemMast M on M.SerCode = V.Item;

insert into Mf_BomProc(Mid, Sn, ProCode, CDesc, PTime, StdRate, Remark)
select B.Sid, V.Sn, V.Code, V.Name, V.Secs, V.Rate, null
from (values ('BM-DEMO-01', 1, 'INJ', '注塑', 38, 0.35), ('BM-DEMO-02', 1, 'INJ', '注塑', 42, 0.4), ('BM-DEMO-03', 1, 'INJ', '注塑', 55, 0.6),
             ('BM-DEMO-04', 1, 'INJ', '注塑', 18, 0.08), ('BM-DEMO-05', 1, 'SMT', '贴片', 90, 1.2), ('BM-DEMO-05', 2, 'DIP', '插件焊接', 120, 0.9),
             ('BM-DEMO-06', 1, 'ASM', '总装', 300, 3.5), ('BM-DEMO-06', 2, 'TST', '测试', 60, 0.8), ('BM-DEMO-06', 3, 'PKG', '包装', 45, 0.5),
             ('BM-DEMO-07', 1, 'ASM', '总装', 240, 2.8), ('BM-DEMO-07', 2, 'PKG', '包装', 40, 0.5)) as V(Num, Sn, Code, Name, Secs, Rate)
join Mf_BomMain B on B.docNum = V.Num;

update sys_docNum set nextSn = 8 where ModCode = 200250;

-- The stored hierarchy of every bill: its rows and, level by level, the rows of the bills of
-- its made components, with the cumulative quantities and names the snapshot builder writes.
insert into MF_BomItemSnap(Mid, Sn, ItemMfSerID, ItemCode, orgQty, orgWastage, sumQty, sumWastage, BomLevel, RequireType, Vendor, Remark,
                           curBomDocNum, curBomSid, ParentSn, hasSubBom, chgAfterApp, qryItemName, qryItemModel, qryItemSpec, qryItemColor,
                           qryItemEngUom, qryMFClassName, qryVendorName, qryRequireTypeName)
with recursive T as (
    select B.Sid as Mid, lpad(I.Sn::text, 3, '0') as Sn, I.mfSerID as Item, I.Qty as orgQty, coalesce(I.Wastage, 0) as orgWastage,
           I.Qty::numeric as sumQty, coalesce(I.Wastage, 0)::numeric as sumWastage, 0 as BomLevel, I.requireType, I.Vendor, I.Remark,
           B.docNum as curBomDocNum, B.Sid as curBomSid, '0'::text as ParentSn
    from MF_BomItem I join Mf_BomMain B on B.Sid = I.Mid
    where B.docNum like 'BM-DEMO-%'
    union all
    select T.Mid, T.Sn || '-' || lpad(I.Sn::text, 3, '0'), I.mfSerID, I.Qty, coalesce(I.Wastage, 0), T.sumQty * I.Qty,
           (T.sumWastage + 1) * (coalesce(I.Wastage, 0) + 1) - 1, T.BomLevel + 1, I.requireType, I.Vendor, I.Remark, V.docNum, V.Sid, T.Sn
    from T join Mf_v_BomForItem V on V.mfSerID = T.Item join MF_BomItem I on I.Mid = V.Sid
)
select T.Mid, T.Sn, T.Item, M.SerCode, T.orgQty, T.orgWastage, T.sumQty, T.sumWastage, T.BomLevel, T.requireType, T.Vendor, T.Remark,
       T.curBomDocNum, T.curBomSid, T.ParentSn, exists (select 1 from Mf_v_BomForItem V where V.mfSerID = T.Item), false,
       M.CDesc, M.Model, M.Spec, K.CDesc, coalesce(U.CDesc, M.EngUom::text), C.CDesc, N.CDesc, R.msgText
from T
left join Mf_ItemMast M on M.Sid = T.Item
left join Mf_Color K on K.ColCode = M.Color
left join Mf_Uom U on U.UomCode = M.EngUom
left join MF_ItemClass C on C.SerCode = M.mfClass
left join Mf_Unit N on N.UnitCode = T.Vendor
left join sys_Msg R on R.Class = 'mfRequireType' and R.Code = T.requireType
order by T.Mid, T.Sn;

-- Per bill, one row for every bill in its hierarchy, hung where its rows first hang.
insert into MF_BomMainSnap(BomSid, DocSid, SnapDateTime, DocNum, mfSerID, mfSerCode, MainVersion, Version, ExeDate, CrDate, AppDate, ChkDate,
                           ByProdMfSerID, ByProdMFCode, ByProdRate, chgAfterApp, FirstParentSn, CustomerName, qryMfName, qryMfModel,
                           qryMfSpec, qryMfClass, qryMfColor, qryMfBasUom, QryMFWt, qryCrBy, qryAppBy, qryChkBy, qryByProdName, qryByProUom)
select D.BomSid, B.Sid, korvane_now() - interval '62 days', B.docNum, B.mfSerID, M.SerCode, B.MainVersion, B.Version, B.ExeDate, B.CrDate,
       B.AppDate, B.ChkDate, B.ByProdMfSerID, P.SerCode, B.ByProdRate, false, D.FirstParentSn, CU.CDesc, M.CDesc, M.Model, M.Spec, C.CDesc,
       K.CDesc, coalesce(U.CDesc, M.BasUom::text), M.Wt, UC.CDesc, UA.CDesc, UK.CDesc, P.CDesc, coalesce(PU.CDesc, P.BasUom::text)
from (select Mid as BomSid, curBomSid as Sid, min(ParentSn) as FirstParentSn from MF_BomItemSnap
      where Mid in (select Sid from Mf_BomMain where docNum like 'BM-DEMO-%') group by Mid, curBomSid
      union select Sid, Sid, '0' from Mf_BomMain where docNum like 'BM-DEMO-%') D
join Mf_BomMain B on B.Sid = D.Sid
left join Mf_ItemMast M on M.Sid = B.mfSerID left join MF_ItemClass C on C.SerCode = M.mfClass
left join Mf_Color K on K.ColCode = M.Color left join Mf_Uom U on U.UomCode = M.BasUom
left join Mf_Unit CU on CU.Sid = B.CusSid left join sys_User UC on UC.UserCode = B.CrBy
left join sys_User UA on UA.UserCode = B.AppBy left join sys_User UK on UK.UserCode = B.ChkBy
left join Mf_ItemMast P on P.Sid = B.ByProdMfSerID left join Mf_Uom PU on PU.UomCode = P.BasUom
order by D.BomSid, D.FirstParentSn, B.Sid;

insert into MF_BomProcSnap(Mid, Sn, ProcMfSerID, ProcCode, ProcName, ProcTime, ProcRate, ProcCurCode, Remark)
select S.BomSid, P.Sn, B.mfSerID, P.ProCode, P.CDesc, P.PTime, P.StdRate, B.ProcCurCode, P.Remark
from MF_BomMainSnap S join Mf_BomProc P on P.Mid = S.DocSid join Mf_BomMain B on B.Sid = P.Mid
where S.BomSid in (select Sid from Mf_BomMain where docNum like 'BM-DEMO-%')
order by S.BomSid, B.Sid, P.Sn;

-- What the bought parts cost, per unit in the home currency.
insert into Cst_ItemCost(mfSerID, matUp, ProcUp)
select M.Sid, V.Up, null
from (values ('0101-0001', 16.5), ('0101-0002', 11.8), ('0103-0001', 0.02), ('0103-0002', 0.03), ('0103-0006', 0.45), ('0103-0007', 0.12),
             ('0102-0001', 0.04), ('0102-0002', 0.03), ('0104-0001', 2.6), ('0104-0002', 4.2), ('0104-0006', 0.35)) as V(Item, Up)
join Mf_ItemMast M on M.SerCode = V.Item
on conflict (mfSerID) do nothing;

-- The job order for the approved order SC-DEMO-1, approved, and the requirement run of all of
-- it under the bills in force.
insert into Pln_JobMain(docNum, docStatus, FDate, jobType, CusOrd, Remark, docHis, CrBy, CrDate, ChkBy, ChkDate, AppBy, AppDate)
values ('JO-DEMO-1', 7, korvane_now()::date - 13, 1, 'SC-DEMO-1', '按销售合约生产', 'sys 新增', 'sys', korvane_now() - interval '13 days',
        'sys', korvane_now() - interval '13 days', 'sys', korvane_now() - interval '13 days');
insert into Pln_JobItem(Mid, Sn, mfSerID, Qty)
select J.Sid, I.Sn, I.mfSerID, I.Qty
from Pln_JobMain J join Sal_CusOrdMain O on O.docNum = J.CusOrd join Sal_CusOrdItem I on I.Mid = O.Sid
where J.docNum = 'JO-DEMO-1';
update sys_docNum set nextSn = 2 where ModCode = 400150;

-- The run rows take their keys from the queue's numbers, as a run does.
insert into Pln_JobToBeMrp(PlnJob, mfSerID, mfBom, Qty)
select J.docNum, I.mfSerID, B.docNum, I.Qty
from Pln_JobMain J join Pln_JobItem I on I.Mid = J.Sid join Mf_BomMain B on B.mfSerID = I.mfSerID and B.docStatus = 7
where J.docNum = 'JO-DEMO-1'
order by I.Sn;
insert into Pln_JobMrp(Sid, Sn, PlnJob, mfSerID, mfBom, Qty, MrpDateTime)
select max(Sid), lpad((row_number() over (order by PlnJob, mfSerID, mfBom))::text, 3, '0'), PlnJob, mfSerID, mfBom, sum(Qty),
       date_trunc('second', korvane_now()) - interval '12 days'
from Pln_JobToBeMrp group by PlnJob, mfSerID, mfBom;
delete from Pln_JobToBeMrp;

-- Every component at every level: the run row's quantity times the cumulative quantity of the
-- stored hierarchy, whole units rounded up for items counted so (the demo's made components
-- come in whole numbers, so no rounding reaches the levels below them), typed to make where
-- the item has a bill; the products themselves at level 0.
insert into Pln_JobMrpResult(Mid, Sn, ItemMfSerID, Qty, RequireType, ParentSn, BomLevel)
select R.Sid, R.Sn || '-' || S.Sn, S.ItemMfSerID,
       case when M.BasUomMustInt then ceiling(R.Qty * S.sumQty * (1 + S.sumWastage) * coalesce(M.EngUomRate, 1))
            else R.Qty * S.sumQty * (1 + S.sumWastage) * coalesce(M.EngUomRate, 1) end,
       case when S.hasSubBom then 1 else 0 end, R.Sn || case when S.ParentSn = '0' then '' else '-' || S.ParentSn end, S.BomLevel + 1
from Pln_JobMrp R join Mf_BomMain B on B.docNum = R.mfBom join MF_BomItemSnap S on S.Mid = B.Sid
left join Mf_ItemMast M on M.Sid = S.ItemMfSerID
where R.PlnJob = 'JO-DEMO-1'
union all
select R.Sid, R.Sn, R.mfSerID, R.Qty, 1, '0', 0 from Pln_JobMrp R where R.PlnJob = 'JO-DEMO-1'
order by 1, 2;

-- An approved order for juicers that no job order plans yet.
insert into Sal_CusOrdMain(docNum, docStatus, CusCode, CusPO, FDate, Cur, PayTerm, Remark, docHis, CrBy, CrDate, ChkBy, ChkDate, AppBy, AppDate)
values ('SC-DEMO-6', 7, 'C002', 'HD-5601', korvane_now()::date + 35, 'RMB', 'N30', '待排制令', 'sys 新增', 'sys',
        korvane_now() - interval '2 days', 'sys', korvane_now() - interval '2 days', 'sys', korvane_now() - interval '2 days');
insert into Sal_CusOrdItem(Mid, Sn, mfSerID, Qty, Up)
select O.Sid, 1, M.Sid, 40, 58 from Sal_CusOrdMain O join Mf_ItemMast M on M.SerCode = '0301-0002' where O.docNum = 'SC-DEMO-6';
