/*
 * Keeps the queue of approved job items waiting for MRP and runs the MRP over it. Every call that
 * changes data first goes through takeJobMrpLock, which needs the change right and the module
 * lock. jobOpenQuantitiesSql gives each job item's quantity not yet computed or queued, and
 * queueJobItem queues that amount under the product's current bill. RunJobMrp copies the queue,
 * checks its bills and quantities against approved jobs, explodes the bills through
 * CreateDosageFromBom in one or more batches, and then stores the results and clears the rows it
 * ran in one transaction. Finally it warns when a required material comes from two sources.
 */
#include "engine/JobMrp.h"

#include "core/Db.h"
#include "core/Format.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlText.h"
#include "engine/Bom.h"
#include "engine/Locks.h"
#include "engine/Module.h"

using namespace Qt::StringLiterals;

namespace kv {

namespace {

// The cap applies to the whole queue table, across all jobs and users.
constexpr int kQueueMax = 999;

// The product's current approved bill: in force now, the latest start first.
const QString kCurrentBom = u"coalesce((select B.docNum from Mf_BomMain B where B.mfSerID = %1 and B.docStatus in (7, 8) "
                            "and coalesce(B.ExpiryDate, '9999-12-31') > localtimestamp "
                            "order by B.ExeDate desc, B.MainVersion desc, B.Version desc limit 1), '')"_s;

QString itemText(Session& s, int item)
{
    Result r = s.db.run(u"select CDesc, SerCode::text from Mf_ItemMast where Sid = ?"_s, {item});
    // An item missing from the master is shown only by its Sid in brackets.
    if (!r.rows())
        return u"("_s + QString::number(item) + u")"_s;
    return r.text(0, 0) + u"("_s + r.text(0, 1) + u")"_s;
}

} // namespace

void takeJobMrpLock(Session& s)
{
    const std::optional<ModuleRecord> m = readModule(s, kJobMrpModule);
    // The right is checked before the lock is taken, so a user without it never holds the lock.
    if (!m || !m->rights.Chg)
        refuse(s, u"错误，你无此模块的修改权限"_s);
    CheckModLock(s, kJobMrpModule, QString(), 9, true, false, false);
}

void releaseJobMrpLock(Session& s) { ReleaseModLock(s, kJobMrpModule, QString(), 9, false, false); }

QString jobOpenQuantitiesSql(const QString& job)
{
    // OpenQty = JobQty - MrpQty - QueuedQty. For example, 100 ordered, 30 computed and 20 queued
    // leaves 50. The outer where drops rows with nothing open, and an empty job matches every
    // approved job.
    return u"select X.*, X.JobQty - X.MrpQty - X.QueuedQty as OpenQty, "_s + kCurrentBom.arg(u"X.mfSerID"_s)
           + u" as CurBom from (select J.docNum as PlnJob, J.FDate, I.mfSerID, M.SerCode, M.CDesc, M.Spec, sum(I.Qty) as JobQty, "
             "coalesce((select sum(P.Qty) from Pln_JobMrp P where P.PlnJob = J.docNum and P.mfSerID = I.mfSerID), 0) as MrpQty, "
             "coalesce((select sum(Q.Qty) from Pln_JobToBeMrp Q where Q.PlnJob = J.docNum and Q.mfSerID = I.mfSerID), 0) as QueuedQty "
             "from Pln_JobMain J join Pln_JobItem I on I.Mid = J.Sid left join Mf_ItemMast M on M.Sid = I.mfSerID "
             "where J.docStatus = 7 and ("_s
           + sql::quoted(job) + u" = '' or J.docNum = "_s + sql::quoted(job)
           + u") group by J.docNum, J.FDate, I.mfSerID, M.SerCode, M.CDesc, M.Spec) X "
             "where X.JobQty > X.MrpQty + X.QueuedQty order by X.PlnJob desc, X.SerCode"_s;
}

bool queueJobItem(Session& s, const QString& job, int item)
{
    takeJobMrpLock(s);
    Result r = s.db.run(u"select OpenQty, CurBom from ("_s + jobOpenQuantitiesSql(job) + u") O where O.mfSerID = ?"_s, {item});
    // No row means the item is fully computed or queued, or its job is not approved.
    if (!r.rows())
        return false;
    // The count is taken before the insert, so the queue never grows past kQueueMax rows.
    if (s.db.scalar(u"select count(*) from Pln_JobToBeMrp"_s).toInt() >= kQueueMax)
        refuse(s, u"错误,"_s + u"待处理的项目"_s + u"最多不可超过"_s + QString::number(kQueueMax) + u"行"_s);
    // The whole open quantity is queued. The bill is empty when the product has no current
    // approved bill.
    s.db.exec(u"insert into Pln_JobToBeMrp(PlnJob, mfSerID, mfBom, Qty) values (?, ?, ?, ?::numeric)"_s,
              {job, item, r.text(0, 1), r.value(0, 0)});
    return true;
}

void changeQueueRow(Session& s, int sid, const QVariant& qty, const QString& bom)
{
    takeJobMrpLock(s);
    bool ok = false;
    const double q = qty.toDouble(&ok);
    // A null, non-numeric, zero, negative or larger-than-15-digit quantity is refused before
    // anything is written.
    if (qty.isNull() || !ok || q <= 0 || q > 123456789012345.0)
        refuse(s, u"请输入有效待运算数量"_s);
    s.db.exec(u"update Pln_JobToBeMrp set Qty = ?::numeric, mfBom = ? where Sid = ?"_s, {qty, bom.trimmed(), sid});
}

void deleteQueueRow(Session& s, int sid)
{
    takeJobMrpLock(s);
    s.db.exec(u"delete from Pln_JobToBeMrp where Sid = ?"_s, {sid});
}

void undoJobMrpRow(Session& s, int sid)
{
    takeJobMrpLock(s);
    s.db.exec(u"delete from Pln_JobMrp where Sid = ?"_s, {sid});
}

bool RunJobMrp(Session& s, const std::function<void(const QString&)>& stage, int* offendingSid)
{
    auto tell = [&](const QString& t) {
        if (stage)
            stage(t);
    };
    // Reset first, so 0 after a refusal means no single queue row is at fault.
    if (offendingSid)
        *offendingSid = 0;
    takeJobMrpLock(s);
    // The question comes after the lock, so a No returns false with nothing computed.
    if (s.prompter.question(u"确实要进行MRP运算吗？"_s) != Answer::Yes)
        return false;
    // What is run is the queue as it stands now; rows queued later wait for the next run.
    s.db.exec(u"drop table if exists pg_temp.Pln_JobMrpQueue"_s);
    s.db.exec(u"create temp table Pln_JobMrpQueue as select * from Pln_JobToBeMrp"_s);
    if (s.db.scalar(u"select count(*) from Pln_JobMrpQueue"_s).toInt() == 0)
        refuse(s, u"没有待处理的项目.."_s);

    tell(u"检查待处理的项目"_s);
    // Records the queue row at fault, so the caller can point at it, before refusing.
    auto stop = [&](int sid, const QString& text) {
        if (offendingSid)
            *offendingSid = sid;
        refuse(s, text);
    };
    // A product that has an approved bill must have one chosen; only products without one may run
    // with an empty bill.
    Result r = s.db.run(u"select Q.Sid, Q.mfSerID from Pln_JobMrpQueue Q where Q.mfBom = '' and exists (select 1 from Mf_BomMain B "
                        "where B.mfSerID = Q.mfSerID and B.docStatus in (7, 8)) order by Q.Sid limit 1"_s);
    if (r.rows())
        stop(r.value(0, 0).toInt(), itemText(s, r.value(0, 1).toInt()) + u"是有BOM的物品，请选择版本"_s);
    r = s.db.run(u"select Q.Sid, Q.mfSerID from Pln_JobMrpQueue Q where Q.mfBom <> '' and not exists (select 1 from Mf_BomMain B "
                 "where B.mfSerID = Q.mfSerID and B.docNum = Q.mfBom and B.docStatus in (7, 8)) order by Q.Sid limit 1"_s);
    if (r.rows())
        stop(r.value(0, 0).toInt(), itemText(s, r.value(0, 1).toInt()) + u"的选择的BOM不正确或已经不存在.."_s);
    // Only approved jobs count: a job made void after it was queued has nothing left to compute.
    r = s.db.run(u"select X.Sid, X.mfSerID, X.Queued::float8, X.Computed::float8, X.JobQty::float8 from ("
                 "select min(Q.Sid) as Sid, Q.PlnJob, Q.mfSerID, sum(Q.Qty) as Queued, "
                 "coalesce((select sum(P.Qty) from Pln_JobMrp P where P.PlnJob = Q.PlnJob and P.mfSerID = Q.mfSerID), 0) as Computed, "
                 "coalesce((select sum(I.Qty) from Pln_JobItem I join Pln_JobMain J on J.Sid = I.Mid "
                 "where J.docNum = Q.PlnJob and J.docStatus = 7 and I.mfSerID = Q.mfSerID), 0) as JobQty "
                 "from Pln_JobMrpQueue Q group by Q.PlnJob, Q.mfSerID) X where X.Queued + X.Computed > X.JobQty order by X.Sid limit 1"_s);
    if (r.rows())
        stop(r.value(0, 0).toInt(), u"错误！"_s + itemText(s, r.value(0, 1).toInt()) + u"待运算数("_s + formatNumber(r.value(0, 2).toDouble())
                                        + u")加已运算数("_s + formatNumber(r.value(0, 3).toDouble()) + u")大于制令数("_s
                                        + formatNumber(r.value(0, 4).toDouble()) + u")"_s);

    tell(u"计算物料用量"_s);
    s.db.exec(u"drop table if exists pg_temp.Pln_JobMrpWork"_s);
    // One work row per job, item and bill: Mid is the group's largest queue Sid, Sn numbers the
    // rows across the run, and every row shares the server time.
    s.db.exec(u"create temp table Pln_JobMrpWork as select max(Sid) as Mid, row_number() over (order by PlnJob, mfSerID, mfBom)::integer as Sn, "
              "PlnJob, mfSerID, mfBom, sum(Qty)::numeric(18,6) as Qty, ?::timestamp(3) as MrpDateTime "
              "from Pln_JobMrpQueue group by PlnJob, mfSerID, mfBom"_s,
              {GetServerTime(s)});
    // The dosage routine wants one bill per product in a call; a product queued under two
    // bills is exploded in as many calls, each row under the bill it names.
    // A run whose products each come under one bill, the common case, is one call, whose rows
    // are stored as they are; only further calls collect theirs.
    s.db.exec(u"drop table if exists pg_temp.Pln_JobMrpDosage"_s);
    s.db.exec(u"create temp table Pln_JobMrpDosage (like Tpl_BomDosage)"_s);
    // The batch count is the most distinct bills any one product has. For example, A under B1 and
    // B2 and C under B3 gives 2 batches: A/B1 with C/B3, then A/B2.
    const int batches = s.db.scalar(u"select max(n) from (select dense_rank() over (partition by mfSerID order by mfBom) as n "
                                     "from Pln_JobMrpWork) X"_s)
                            .toInt();
    for (int b = 1; b <= batches; ++b) {
        s.db.exec(u"drop table if exists pg_temp.Pln_JobMrpBatch"_s);
        if (batches == 1)
            s.db.exec(u"create temp table Pln_JobMrpBatch as select Mid, Sn, mfSerID, Qty, mfBom from Pln_JobMrpWork"_s);
        else
            s.db.exec(u"create temp table Pln_JobMrpBatch as select Mid, Sn, mfSerID, Qty, mfBom from (select W.*, dense_rank() over "
                      "(partition by mfSerID order by mfBom) as n from Pln_JobMrpWork W) X where X.n = ?"_s,
                      {b});
        QString error;
        // A failure stops the run with the routine's message; nothing has been stored yet, since
        // the saving transaction comes later.
        if (!CreateDosageFromBom(s, kJobMrpModule, 0, true, u"mfBom"_s, u"Pln_JobMrpBatch"_s, 1, QDate(), &error))
            refuse(s, u"物料需求计算因以下原因被中止："_s + u"\n"_s + error);
        // Each batch's Bom_Dosage is copied out right after its call, before the next batch runs.
        if (batches > 1)
            s.db.exec(u"insert into Pln_JobMrpDosage select * from Bom_Dosage"_s);
    }
    const QString dosage = batches > 1 ? u"Pln_JobMrpDosage"_s : u"Bom_Dosage"_s;

    tell(u"保存运算结果"_s);
    {
        Transaction tx(s.db);
        // Sn is padded to three digits, so 7 is stored as "007".
        s.db.exec(u"insert into Pln_JobMrp(Sid, Sn, PlnJob, mfSerID, mfBom, Qty, MrpDateTime) "
                  "select Mid, lpad(Sn::text, 3, '0'), PlnJob, mfSerID, mfBom, Qty, MrpDateTime from Pln_JobMrpWork"_s);
        // An item with a bill of its own is made, everything else bought; a product counts as
        // made when its bill gave it components.
        s.db.exec(u"insert into Pln_JobMrpResult(Mid, Sn, ItemMfSerID, Qty, RequireType, ParentSn, BomLevel) "
                  "select Mid, Sn, ItemMfSerID, Qty, case when hasSubBom then 1 else 0 end, ParentSn, BomLevel from "_s
                  + dosage);
        // Only the rows copied at the start are deleted; rows queued during the run stay for the
        // next one.
        s.db.exec(u"delete from Pln_JobToBeMrp where Sid in (select Sid from Pln_JobMrpQueue)"_s);
        tx.commit();
    }

    // This looks at all results of the jobs just run, earlier runs included. An item required both
    // as made and as bought only raises a warning; the results stay stored.
    r = s.db.run(u"select P.PlnJob, M.SerCode::text, M.CDesc from Pln_JobMrpResult R join Pln_JobMrp P on P.Sid = R.Mid "
                 "left join Mf_ItemMast M on M.Sid = R.ItemMfSerID where P.PlnJob in (select PlnJob from Pln_JobMrpWork) "
                 "group by P.PlnJob, R.ItemMfSerID, M.SerCode, M.CDesc having count(distinct R.RequireType) > 1 "
                 "order by P.PlnJob, M.SerCode limit 1"_s);
    if (r.rows())
        s.prompter.message(u"请注意，在刚刚运算的制令单"_s + r.text(0, 0) + u"上，所需物料"_s + r.text(0, 1) + u"("_s + r.text(0, 2)
                               + u")有两种不同的来源"_s + u"\n"_s + u"请检查制令物品所引用的BOM版本是否正确"_s,
                           MsgKind::Warning);
    s.prompter.message(u"MRP运算完成"_s);
    return true;
}

} // namespace kv
