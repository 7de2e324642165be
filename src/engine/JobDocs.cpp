/*
 * Checks and queries shared by documents that follow a source and by purchase documents tied to a
 * job. The source-number rule, the list of comparing actions and the Yes question are small guards
 * that either refuse or abort the action. The job part builds SQL around one requirement-to-buy
 * subquery, which the item search, the not-bought check and the excess check all reuse.
 * beyondJobRequirement gathers counted rows from jobDocQuantities and, where the table exists, the
 * customer-supplied plans. It then passes them with the requirement to firstItemBeyond, which
 * reports the offending item with the lowest row number.
 */
#include "engine/JobDocs.h"

#include "core/Db.h"
#include "core/Errors.h"
#include "core/Services.h"
#include "core/Prompter.h"
#include "core/Session.h"
#include "core/SqlText.h"

namespace kv {

using namespace Qt::StringLiterals;

namespace {

// The job's requirements to buy, per item.
const QString kToBuy = u"(select mfSerID, sum(Qty) as Qty from Pln_v_JobItemSnap where PlnJob = ? and RequireType = 0 group by mfSerID)"_s;

} // namespace

void checkSourceNumber(Session& s, bool forSource, const QString& number, const QString& missingText, const QString& forbiddenText)
{
    // A number made only of blanks counts as not given, so it trips the missing rule and passes
    // the forbidden one.
    const bool given = !number.trimmed().isEmpty();
    if (forSource && !given)
        refuse(s, missingText);
    if (!forSource && given)
        refuse(s, forbiddenText);
}

bool comparesWithSource(int actCode)
{
    for (int a : {12, 24, 32, 45, 57, 65})
        if (a == actCode)
            return true;
    return false;
}

void continueOnYes(Session& s, const QString& question)
{
    // Any answer other than Yes, cancel included, throws Abort, so nothing after this call in the
    // action runs.
    if (s.prompter.question(question) != Answer::Yes)
        throw Abort{};
}

QString jobPurchaseItemsSql(const QString& job)
{
    const QString j = job.trimmed();
    // Without a job, Qty is a typed null, so the column list and types match the job form and one
    // grid serves both.
    if (j.isEmpty())
        return u"select M.Sid, M.Sid as mfSerID, M.SerCode as Code, M.CDesc as Name, M.Model, M.Spec, null::numeric as Qty "
               "from Mf_ItemMast M order by M.SerCode"_s;
    // This returns bare SQL with no parameter list, so the single placeholder in kToBuy is
    // replaced by the quoted job text.
    return u"select M.Sid, M.Sid as mfSerID, M.SerCode as Code, M.CDesc as Name, M.Model, M.Spec, R.Qty from "_s
           + QString(kToBuy).replace(u"?"_s, sql::quoted(j)) + u" R join Mf_ItemMast M on M.Sid = R.mfSerID order by M.SerCode"_s;
}

QString itemNotBoughtForJob(Session& s, const QString& itemTable, int docSid, const QString& job)
{
    // The placeholders run B.Mid first and then kToBuy's PlnJob, matching {docSid, job}. An item
    // missing from the master still yields "()".
    Result r = s.db.run(u"select coalesce(M.CDesc, '') || '(' || coalesce(M.SerCode::text, '') || ')' from "_s + sql::identifier(itemTable)
                            + u" B left join Mf_ItemMast M on M.Sid = B.mfSerID where B.Mid = ? and B.mfSerID not in (select mfSerID from "_s
                            + kToBuy + u" R) order by B.Sn limit 1"_s,
                        {docSid, job.trimmed()});
    return r.rows() ? r.text(0, 0) : QString();
}

bool firstItemBeyond(Session& s, const QString& itemTable, int docSid, const ItemQuantities& counted, const ItemQuantities& allowed,
                     ItemExcess* excess)
{
    // The parameters follow the placeholder order of the query: docSid for mine, then counted's,
    // then allowed's.
    QVariantList params{docSid};
    params << counted.params << allowed.params;
    // mine keeps each item once, at its first Sn. An item with no allowed rows compares against 0,
    // so any positive count exceeds it. For example, allowed 10 and counted 12 reports that item
    // with 10 and 12.
    Result r = s.db.run(u"with mine as (select mfSerID, min(Sn) as Sn from "_s + sql::identifier(itemTable)
                            + u" where Mid = ? group by mfSerID), got as (select mfSerID, sum(Qty) as Qty from ("_s + counted.sql
                            + u") G group by mfSerID), may as (select mfSerID, sum(Qty) as Qty from ("_s + allowed.sql
                            + u") L group by mfSerID) "
                              "select coalesce(M.CDesc, '') || '(' || coalesce(M.SerCode::text, '') || ')', coalesce(L.Qty, 0)::float8, "
                              "coalesce(G.Qty, 0)::float8, coalesce(M.BasUom::text, '') from mine I left join got G on G.mfSerID = I.mfSerID "
                              "left join may L on L.mfSerID = I.mfSerID left join Mf_ItemMast M on M.Sid = I.mfSerID "
                              "where coalesce(G.Qty, 0) > coalesce(L.Qty, 0) order by I.Sn limit 1"_s,
                        params);
    if (!r.rows())
        return false;
    // A null excess lets a caller ask only whether some item exceeds.
    if (excess) {
        excess->item = r.text(0, 0);
        excess->allowed = r.value(0, 1).toDouble();
        excess->counted = r.value(0, 2).toDouble();
        excess->unit = r.text(0, 3);
    }
    return true;
}

ItemQuantities jobDocQuantities(const QString& mainTable, const QString& itemTable, int docSid, const QString& job)
{
    // A.Sid = ? keeps this document in even when its status is 9 or above, so its own rows always
    // count.
    return {u"select B.mfSerID, B.Qty from "_s + sql::identifier(itemTable) + u" B join "_s + sql::identifier(mainTable)
                + u" A on A.Sid = B.Mid where A.PlnJob = ? and (A.docStatus < 9 or A.Sid = ?)"_s,
            {job.trimmed(), docSid}};
}

bool beyondJobRequirement(Session& s, const QString& mainTable, const QString& itemTable, int docSid, const QString& job,
                          ItemExcess* excess)
{
    const QString j = job.trimmed();
    ItemQuantities counted = jobDocQuantities(mainTable, itemTable, docSid, j);
    // Customer-supplied plans come with the production documents; until then nothing is supplied.
    if (!s.db.scalar(u"select to_regclass('pln_cpmitem')"_s).isNull()) {
        counted.sql += u" union all select B.mfSerID, B.Qty from Pln_CpmItem B join Pln_CpmMain A on A.Sid = B.Mid "
                       "where A.PlnJob = ? and A.docStatus < 9"_s;
        // The union's placeholder comes after the two of jobDocQuantities, so the job is appended
        // last.
        counted.params << j;
    }
    return firstItemBeyond(s, itemTable, docSid, counted, {u"select mfSerID, Qty from "_s + kToBuy + u" R"_s, {j}}, excess);
}

} // namespace kv
