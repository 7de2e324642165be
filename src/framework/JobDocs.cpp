/*
 * Checks and queries that tie a stock document to a production job: whether a source number must
 * or must not be given, which action codes compare with a source, a yes-or-no gate, and SQL on
 * what the job needs to buy. kToBuy is the shared derived table of the job's items to buy, with
 * one placeholder for the job. Where a query text is handed back, the job is quoted into that
 * placeholder; where the query runs here, the job is bound as a parameter in text order.
 */
#include "framework/JobDocs.h"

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
    // A number made only of blanks counts as not given.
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
    // Any answer other than Yes, including a closed dialog, throws Abort and ends the command.
    if (s.prompter.question(question) != Answer::Yes)
        throw Abort{};
}

QString jobPurchaseItemsSql(const QString& job)
{
    const QString j = job.trimmed();
    // Without a job, every item is offered with an empty quantity.
    if (j.isEmpty())
        return u"select M.Sid, M.Sid as mfSerID, M.SerCode as Code, M.CDesc as Name, M.Model, M.Spec, null::numeric as Qty "
               "from Mf_ItemMast M order by M.SerCode"_s;
    // The job is quoted into the text because the caller receives plain SQL with no parameters;
    // only items the job needs to buy are listed, with the summed quantity.
    return u"select M.Sid, M.Sid as mfSerID, M.SerCode as Code, M.CDesc as Name, M.Model, M.Spec, R.Qty from "_s
           + QString(kToBuy).replace(u"?"_s, sql::quoted(j)) + u" R join Mf_ItemMast M on M.Sid = R.mfSerID order by M.SerCode"_s;
}

QString itemNotBoughtForJob(Session& s, const QString& itemTable, int docSid, const QString& job)
{
    // Gives "name(code)" for the document's first row by Sn whose item the job does not need to
    // buy, or an empty string when every row's item is needed. Parameters follow text order: the
    // document for B.Mid first, then the job inside kToBuy.
    Result r = s.db.run(u"select coalesce(M.CDesc, '') || '(' || coalesce(M.SerCode::text, '') || ')' from "_s + sql::identifier(itemTable)
                            + u" B left join Mf_ItemMast M on M.Sid = B.mfSerID where B.Mid = ? and B.mfSerID not in (select mfSerID from "_s
                            + kToBuy + u" R) order by B.Sn limit 1"_s,
                        {docSid, job.trimmed()});
    return r.rows() ? r.text(0, 0) : QString();
}

bool beyondJobRequirement(Session& s, const QString& mainTable, const QString& itemTable, int docSid, const QString& job,
                          JobExcess* excess)
{
    const QString j = job.trimmed();
    // Customer-supplied plans come with the production documents; until then nothing is supplied.
    const bool supplied = !s.db.scalar(u"select to_regclass('pln_cpmitem')"_s).isNull();
    // Without the table, this subquery yields no row for any given job but still takes one
    // parameter, so the parameter list below is the same either way.
    const QString cpm = supplied ? u"(select B.mfSerID, sum(B.Qty) as Qty from Pln_CpmItem B join Pln_CpmMain A on A.Sid = B.Mid "
                                   "where A.PlnJob = ? and A.docStatus < 9 group by B.mfSerID)"_s
                                 : u"(select null::integer as mfSerID, 0::numeric as Qty where ?::text is null)"_s;
    // Parameters in text order are mine's Mid, got's job and own Sid, kToBuy's job, and the
    // supplied table's job. The document itself counts whatever its status. An item is in excess
    // when the job's documents give more than required less supplied: required 10, supplied 3,
    // given 8 gives 8 > 7, reported as counted 11. An item outside the requirement has a required
    // quantity of 0.
    Result r = s.db.run(u"with mine as (select mfSerID, min(Sn) as Sn from "_s + sql::identifier(itemTable)
                            + u" where Mid = ? group by mfSerID), got as (select B.mfSerID, sum(B.Qty) as Qty from "_s
                            + sql::identifier(itemTable) + u" B join "_s + sql::identifier(mainTable)
                            + u" A on A.Sid = B.Mid where A.PlnJob = ? and (A.docStatus < 9 or A.Sid = ?) group by B.mfSerID) "
                              "select coalesce(M.CDesc, '') || '(' || coalesce(M.SerCode::text, '') || ')', coalesce(R.Qty, 0)::float8, "
                              "(coalesce(G.Qty, 0) + coalesce(C.Qty, 0))::float8 from mine I left join "_s
                            + kToBuy + u" R on R.mfSerID = I.mfSerID left join got G on G.mfSerID = I.mfSerID left join "_s + cpm
                            + u" C on C.mfSerID = I.mfSerID left join Mf_ItemMast M on M.Sid = I.mfSerID "
                              "where coalesce(G.Qty, 0) > coalesce(R.Qty, 0) - coalesce(C.Qty, 0) order by I.Sn limit 1"_s,
                        {docSid, j, docSid, j, j});
    // No row means no item of the document goes beyond the job; excess is then left untouched.
    if (!r.rows())
        return false;
    if (excess) {
        excess->item = r.text(0, 0);
        excess->required = r.value(0, 1).toDouble();
        excess->counted = r.value(0, 2).toDouble();
    }
    return true;
}

} // namespace kv
