/*
 * Runs the life of two kinds of period through one set of functions. The trading (stock) periods
 * live in Inv_Session and the accounting (finance) periods in Fa_Session. A PeriodKind names each
 * kind's table, columns, module and message words. Status 1 is active, 2 frozen, 3 closed and, for
 * finance, 4 prepared ahead; a period must be frozen before closePeriod closes it, and closing
 * opens or activates the next one. Every period change takes an exclusive transaction-scoped
 * advisory lock keyed on the table name, while document checks can hold the shared one, so a
 * document cannot pass its period check while a period changes.
 */
#include "engine/InvPeriods.h"

#include "core/Constants.h"
#include "core/Db.h"
#include "core/Errors.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlText.h"
#include "engine/Funds.h"
#include "engine/Locks.h"
#include "engine/Module.h"
#include "engine/Numbering.h"
#include "engine/Stock.h"
#include "security/Rights.h"
#include "shell/Logon.h"

namespace kv {

const PeriodKind& PeriodKind::inventory()
{
    // The positional fields are the module code, the table, its status, name, start and end
    // columns, the period word and the documents word used in messages, and the finance flag; the
    // function-local static is built once on first use.
    static const PeriodKind k{700110, QStringLiteral("Inv_Session"), QStringLiteral("InvStatus"), QStringLiteral("CDesc"),
                              QStringLiteral("OpenDate"), QStringLiteral("CloseDate"), QStringLiteral("交易期"), QStringLiteral("库存"), false};
    return k;
}

const PeriodKind& PeriodKind::finances()
{
    // The finance flag switches closing, deleting and the pre-check to the Fa_ tables and FaType
    // modules, and makes a period's end date come from its own row rather than from the caller.
    static const PeriodKind k{900100, QStringLiteral("Fa_Session"), QStringLiteral("FaStatus"), QStringLiteral("Memo"),
                              QStringLiteral("Date0"), QStringLiteral("Date1"), QStringLiteral("核算期"), QStringLiteral("财务"), true};
    return k;
}

namespace {

const QString kStatus = QStringLiteral("状态");
const QString kDate = QStringLiteral("日期");

void lockPeriods(Session& s, const PeriodKind& k)
{
    // Exclusive PostgreSQL advisory lock on the hash of the table name, held until the surrounding
    // transaction ends; it waits for every shared holder from holdPeriodsShared and blocks new
    // ones, so two changes of one kind, or a change and a held document check, never overlap.
    s.db.run(QStringLiteral("select pg_advisory_xact_lock(hashtextextended(?, 0))"), {k.table});
}

// A refusal inside the command's transaction: the transaction ends first, so no lock is held
// while the message waits for the user.
[[noreturn]] void refuseIn(Session& s, Transaction& tx, const QString& message)
{
    // Rolls back only when this Transaction began the database transaction; refuse must not
    // return, since this function is declared noreturn.
    if (tx.owns())
        s.db.rollback();
    refuse(s, message);
}

// The record check against the row as the window loaded it, inside the transaction; a refusal
// is shown after it ended.
void recordCheck(Session& s, Transaction& tx, const PeriodKind& k, const PeriodRow& loaded, const QString& kind)
{
    // Sid 0 means there is no loaded version to compare against, so nothing is checked.
    if (loaded.sid == 0)
        return;
    // The first call only tests the record against its loaded CrDate and docStatus. On failure the
    // transaction is rolled back, the call is repeated with its fourth and fifth flags swapped so
    // its message comes with no lock held, and Abort ends the command.
    if (CheckDocLock(s, k.modCode, loaded.sid, kind, false, true, true, loaded.crDate, loaded.docStatus, k.table))
        return;
    if (tx.owns())
        s.db.rollback();
    CheckDocLock(s, k.modCode, loaded.sid, kind, true, false, true, loaded.crDate, loaded.docStatus, k.table);
    throw Abort{};
}

// The kind argument is unused; every column name is quoted by sql::identifier before being joined
// into SQL text.
QString column(const PeriodKind&, const QString& name) { return sql::identifier(name); }

// The statuses of a period that is open for documents: active or frozen.
const QString kOpenStatuses = QStringLiteral("(1, 2)");

// Opens the trading period beginning on `open`: numbered within its year, active.
void openInvPeriod(Session& s, const QDate& open, const MonthEndProgress& p)
{
    const PeriodKind& k = PeriodKind::inventory();
    p.note(QStringLiteral("正在创建新的交易期.."));
    const int yr = open.year();
    // Numbered from one within its calendar year: if the year already has periods up to Sn 3, the
    // new one gets 4 and is named from the year and 4.
    const int sn = s.db.scalar(QStringLiteral("select coalesce(max(Sn), 0) + 1 from Inv_Session where Yr = ?"), {yr}).toInt();
    const QString name = QString::number(yr) + QStringLiteral("第") + QString::number(sn) + QStringLiteral("期");
    // The number is drawn in its own transaction, so if the caller's transaction is later rolled
    // back the number stays used up.
    const QString number = GenerateDocNum(s, k.modCode, QStringLiteral("KeyCodeNotSet"));
    // Created active (InvStatus 1) with no CloseDate; the returned Sid goes to the event log.
    const int sid = s.db.scalar(QStringLiteral("insert into Inv_Session(Yr, Sn, CDesc, OpenDate, CloseDate, InvStatus, docNum, docStatus, CrBy, CrDate) "
                                               "values (?, ?, ?, ?, null, 1, ?, 1, ?, korvane_now()) returning Sid"),
                                {yr, sn, name, open, number, s.SysLogUserCode})
                        .toInt();
    WriteEventLog(s, k.modCode, QStringLiteral("ins"), sid, name, number);
    p.note(QStringLiteral("新交易期创建成功.."));
}

// The pre-check's checks: a finance period with none before it is checked for documents dated
// before it and for documents of its own days that are not final; the first trading period,
// which opens with no days behind it, only for the former.
QStringList preCheckKinds(bool first, bool finance)
{
    // Example: any later period gets only the status check; the first finance period gets the date
    // check, then the status check; the first trading period gets the date check alone.
    if (!first)
        return {kStatus};
    return finance ? QStringList{kDate, kStatus} : QStringList{kDate};
}

// Runs the pre-check; the failing check's word ("状态"/"日期"), empty when every document is
// final.  The offending documents and the abort go to the log.
QString runPreCheck(Session& s, const PeriodKind& k, const QDate& start, const QDate& end, bool first, const MonthEndProgress& p)
{
    // Checks run in the order preCheckKinds gives and stop at the first that finds documents, so a
    // failed date check hides the status check.
    for (const QString& kind : preCheckKinds(first, k.finance)) {
        if (k.finance)
            p.note(QStringLiteral("正在检查实际财务文件") + kind + QStringLiteral("有效.."));
        // The date-check flag goes into monthEndInvalidDocs's `first` parameter, which selects its
        // before-start query.
        const QStringList invalid = monthEndInvalidDocs(s, k, start, end, kind == kDate, p);
        if (!invalid.isEmpty()) {
            for (const QString& line : invalid)
                p.note(line);
            p.note(QStringLiteral("月结被中止.."));
            return kind;
        }
    }
    return {};
}

QString preCheckRefusal(const PeriodKind& k, const QString& kind)
{
    return QStringLiteral("请先确保所有") + k.docsWord + QStringLiteral("文件") + kind + QStringLiteral("有效..");
}

// Only the log callback is set, appending to *log, which must outlive the returned value; with a
// null list nothing is recorded, and step and stage stay as MonthEndProgress leaves them.
MonthEndProgress toList(QStringList* log)
{
    MonthEndProgress p;
    if (log)
        p.log = [log](const QString& line) { *log << line; };
    return p;
}

} // namespace

PeriodRow readPeriod(Session& s, const PeriodKind& k, int sid)
{
    PeriodRow row;
    Result r = s.db.run(QStringLiteral("select Sid, ") + column(k, k.statusCol) + QStringLiteral(", ") + column(k, k.nameCol) + QStringLiteral(", ")
                            + column(k, k.startCol) + QStringLiteral(", ") + column(k, k.endCol) + QStringLiteral(", CrDate, docStatus from ")
                            + sql::identifier(k.table) + QStringLiteral(" where Sid = ?"),
                        {sid});
    // With no row, or more than one, the PeriodRow is returned as default-constructed.
    if (r.rows() != 1)
        return row;
    // Indexes follow the select list: Sid, status, name, start, end, CrDate, docStatus; only the
    // name is trimmed.
    row.sid = r.value(0, 0).toInt();
    row.status = r.value(0, 1).toInt();
    row.name = r.text(0, 2).trimmed();
    row.start = r.value(0, 3).toDate();
    row.end = r.value(0, 4).toDate();
    row.crDate = r.value(0, 5).toDateTime();
    row.docStatus = r.value(0, 6).toInt();
    return row;
}

QStringList monthEndInvalidDocs(Session& s, const PeriodKind& k, const QDate& start, const QDate& end, bool first, const MonthEndProgress& p)
{
    // Every module with approval, whatever the user may open: a document the user cannot see
    // would otherwise be left out of the closing position for good.
    const QString moves = k.finance ? QStringLiteral("B.FaType in (1, 2, 3)") : QStringLiteral("(B.IOType > 0 or B.VenIOType > 0)");
    // Only modules whose numbering record needs approval, that move stock (IOType or VenIOType
    // above zero) or money (FaType 1 to 3), and that name both a table and a date column; ordered
    // by ModCode.
    Result mods = s.db.run(QStringLiteral("select A.ModCode, A.CDesc, A.TblName, A.DateFldName, B.CDesc from sys_ModList A join sys_docNum B "
                                          "on A.ModCode = B.ModCode where B.needApp and ")
                           + moves + QStringLiteral(" and coalesce(A.TblName, '') <> '' and coalesce(A.DateFldName, '') <> '' order by A.ModCode"));
    QStringList out;
    // The check word written into each output line.
    const QString kind = first ? kDate : kStatus;
    for (int i = 0; i < mods.rows(); ++i) {
        const QString date = sql::identifier(mods.text(i, 3).trimmed());
        QString q = QStringLiteral("select docNum from ") + sql::identifier(mods.text(i, 2).trimmed()) + QStringLiteral(" where ");
        QVariantList params;
        // With first set, every document dated before start is listed whatever its status;
        // otherwise only non-final ones inside the period.
        if (first) {
            q += date + QStringLiteral(" < ?");
            params << start;
        } else {
            // Approved (7, 8) and void (9) documents are final.
            q += date + QStringLiteral(" >= ? and ") + date + QStringLiteral(" < ? and docStatus not in (7, 8, 9)");
            // The upper bound is exclusive and one day past end, so a date-time late on the end
            // day still falls inside: end day D becomes "< D+1".
            params << start << end.addDays(1);
        }
        Result docs = s.db.run(q + QStringLiteral(" order by docNum"), params);
        for (int r = 0; r < docs.rows(); ++r)
            out << QStringLiteral("文件") + kind + QStringLiteral("无效:") + docs.text(r, 0) + QStringLiteral(" 模组:") + mods.text(i, 1).trimmed()
                       + QStringLiteral(",文件类型:") + mods.text(i, 4).trimmed();
        // Progress is reported per module as modules done out of the total.
        if (p.step)
            p.step(i + 1, mods.rows());
    }
    return out;
}

void monthEndPreCheck(Session& s, const PeriodKind& k, const QDate& start, const QDate& end, bool first, const MonthEndProgress& p)
{
    // Runs with no transaction or lock, as a preview; closePeriod repeats the same checks under
    // its lock.
    const QString failed = runPreCheck(s, k, start, end, first, p);
    if (!failed.isEmpty())
        refuse(s, preCheckRefusal(k, failed));
}

void closePeriod(Session& s, const PeriodKind& k, int sid, const QDate& endIn, const MonthEndProgress& p, const PeriodRow& loaded)
{
    // Every step up to commit shares this transaction; each refusal goes through refuseIn so the
    // rollback comes before the message.
    Transaction tx(s.db);
    // No status action on a document of the kind runs while the period closes.
    lockPeriods(s, k);
    // The row is locked for update, so a concurrent delete or freeze of it waits.
    Result r = s.db.run(QStringLiteral("select ") + column(k, k.statusCol) + QStringLiteral(", ") + column(k, k.startCol) + QStringLiteral(", ")
                            + column(k, k.nameCol) + QStringLiteral(", ") + column(k, k.endCol) + QStringLiteral(" from ") + sql::identifier(k.table)
                            + QStringLiteral(" where Sid = ? for update"),
                        {sid});
    if (r.rows() != 1)
        refuseIn(s, tx, QStringLiteral("错误，文件已经不存在(可能是被其他用户删除)，请刷新列表窗口.."));
    const QDate start = r.value(0, 1).toDate();
    const QString name = r.text(0, 2).trimmed();
    // A finance period always ends on the last day of its month.
    const QDate end = k.finance ? r.value(0, 3).toDate() : endIn;
    if (!end.isValid())
        refuseIn(s, tx, QStringLiteral("请输入有效的终结日期.."));
    if (end < start)
        refuseIn(s, tx, QStringLiteral("终结日期不可早于开始日期.."));
    // Only a frozen period (status 2) can be closed.
    if (r.value(0, 0).toInt() != 2)
        refuseIn(s, tx, QStringLiteral("错误，月结之前需要先冻结") + k.word + QStringLiteral(".."));
    // The exclusive-use check gets the trading Sid or the finance Sid in its own argument slot,
    // with 0 in the other.
    const QString busy = exclusiveUseRefusal(s, k.finance ? 0 : sid, !k.finance, k.finance ? sid : 0, k.finance);
    if (!busy.isEmpty())
        refuseIn(s, tx, busy);
    // Compares against the version the window loaded; closeInvPeriod passes none, so the
    // declaration's default applies.
    recordCheck(s, tx, k, loaded, QStringLiteral("chg"));
    // Checked again under the lock: what the pre-check saw may have changed since.
    const bool first = k.finance && s.db.run(QStringLiteral("select 1 from Fa_Session where Sid < ? limit 1"), {sid}).rows() == 0;
    const QString failed = runPreCheck(s, k, start, end, first, p);
    if (!failed.isEmpty())
        refuseIn(s, tx, preCheckRefusal(k, failed));
    // Stage 3 is signalled only once every check has passed.
    if (p.stage)
        p.stage(3);
    if (k.finance) {
        p.note(QStringLiteral("正在计算资金量.."));
        // Fund balances are computed as of end before being copied into the snapshot.
        GetCurFunds(s, {}, FundsNormal, true, false, end);
        p.note(QStringLiteral("正在完结核算期.."));
        // Deleting first makes a repeated close replace the snapshot rather than double it;
        // amounts are summed per currency with nulls skipped.
        s.db.exec(QStringLiteral("delete from Fa_SessionSnap where Mid = ?"), {sid});
        s.db.exec(QStringLiteral("insert into Fa_SessionSnap(Mid, Cur, Amt) select ?, Cur, sum(Amt) from Fa_CurFunds where Amt is not null group by Cur"),
                  {sid});
        s.db.exec(QStringLiteral("update Fa_Session set FaStatus = 3, CrBy = ?, CrDate = korvane_now() where Sid = ?"), {s.SysLogUserCode, sid});
    } else {
        p.note(QStringLiteral("正在计算物料库存量.."));
        // Material stock and then vendor stock are computed as of end, before being snapshotted
        // per location and item and per vendor and item.
        CalcInvCurStock(s, {}, StockNormal, {}, 0, end);
        p.note(QStringLiteral("正在计算加工商库存量.."));
        CalcInvVenStock(s, {}, StockNormal, {}, 0, end);
        p.note(QStringLiteral("正在完结交易期.."));
        s.db.exec(QStringLiteral("delete from Inv_SessionSnap where Mid = ?"), {sid});
        s.db.exec(QStringLiteral("delete from Inv_SessionVenSnap where Mid = ?"), {sid});
        // The approved quantities only: what waits for approval is not stock.
        s.db.exec(QStringLiteral("insert into Inv_SessionSnap(Mid, Locus, mfSerID, Qty) select ?, Locus, mfSerID, sum(Qty) from Inv_CurStock "
                                 "where Qty is not null group by Locus, mfSerID"),
                  {sid});
        s.db.exec(QStringLiteral("insert into Inv_SessionVenSnap(Mid, Vendor, mfSerID, Qty) select ?, Vendor, mfSerID, sum(Qty) from Inv_VenStock "
                                 "where Qty is not null group by Vendor, mfSerID"),
                  {sid});
        // CloseDate records the end actually used, which for trading periods comes from the
        // caller.
        s.db.exec(QStringLiteral("update Inv_Session set InvStatus = 3, CloseDate = ?, CrBy = ?, CrDate = korvane_now() where Sid = ?"),
                  {end, s.SysLogUserCode, sid});
    }
    WriteEventLog(s, k.modCode, QStringLiteral("月结"), sid, QStringLiteral("月结") + name);
    p.note(QStringLiteral("月结完成.."));
    // Only the lowest Sid still in status 4 becomes active; if none was prepared, no finance
    // period is active after closing.
    if (k.finance)
        // The next month was prepared ahead: it becomes the active one.
        s.db.exec(QStringLiteral("update Fa_Session set FaStatus = 1, CrBy = ?, CrDate = korvane_now() "
                                 "where Sid = (select min(Sid) from Fa_Session where FaStatus = 4)"),
                  {s.SysLogUserCode});
    else
        openInvPeriod(s, end.addDays(1), p);
    tx.commit();
}

void setPeriodFrozen(Session& s, const PeriodKind& k, int sid, bool freeze, const PeriodRow& loaded)
{
    // Authority and confirmation come before the transaction, so no lock is held while the
    // question waits; the name read here serves only the prompt.
    CheckAuthority(s, s.SysLogUserCode, QStringLiteral("chg"), k.modCode);
    const QString name = s.db.scalar(QStringLiteral("select ") + column(k, k.nameCol) + QStringLiteral(" from ") + sql::identifier(k.table)
                                         + QStringLiteral(" where Sid = ?"),
                                     {sid})
                             .toString()
                             .trimmed();
    const QString word = freeze ? QStringLiteral("冻结") : QStringLiteral("启用");
    if (s.prompter.question(QStringLiteral("确实要") + word + k.word + name + QStringLiteral("吗？")) != Answer::Yes)
        throw Abort{};
    Transaction tx(s.db);
    lockPeriods(s, k);
    // Changed by another client since it was loaded: refused with the record check's message.
    recordCheck(s, tx, k, loaded, QStringLiteral("chg"));
    Result r = s.db.run(QStringLiteral("select ") + column(k, k.statusCol) + QStringLiteral(" from ") + sql::identifier(k.table)
                            + QStringLiteral(" where Sid = ? for update"),
                        {sid});
    // A missing row reads as status 0, which matches no expected status and gets the
    // modified-by-another-user refusal.
    const int status = r.rows() == 1 ? r.value(0, 0).toInt() : 0;
    // A finance period prepared ahead is enabled like a frozen one.
    const bool expected = freeze ? status == 1 : (status == 2 || (k.finance && status == 4));
    if (!expected)
        refuseIn(s, tx, QStringLiteral("错误，文件已经被其他用户修改了，请重新打开文件.."));
    // Enabling also requires every period with a lower Sid to be closed; freezing has no such
    // check.
    if (!freeze
        && s.db.run(QStringLiteral("select 1 from ") + sql::identifier(k.table) + QStringLiteral(" where Sid < ? and ") + column(k, k.statusCol)
                        + QStringLiteral(" <> 3 limit 1"),
                    {sid})
                   .rows()
               > 0)
        refuseIn(s, tx, QStringLiteral("请先完结上一交易期.."));
    // Freezing writes status 2, enabling writes 1.
    s.db.exec(QStringLiteral("update ") + sql::identifier(k.table) + QStringLiteral(" set ") + column(k, k.statusCol)
                  + QStringLiteral(" = ?, CrBy = ?, CrDate = korvane_now() where Sid = ?"),
              {freeze ? 2 : 1, s.SysLogUserCode, sid});
    WriteEventLog(s, k.modCode, word, sid, word + name);
    tx.commit();
}

void deletePeriod(Session& s, const PeriodKind& k, int sid, const PeriodRow& loaded)
{
    const QString T = sql::identifier(k.table);
    const QString status = column(k, k.statusCol);
    Transaction tx(s.db);
    lockPeriods(s, k);
    Result r = s.db.run(QStringLiteral("select ") + status + QStringLiteral(", ") + column(k, k.endCol) + QStringLiteral(", ") + column(k, k.nameCol)
                            + QStringLiteral(", docNum from ") + T + QStringLiteral(" where Sid = ? for update"),
                        {sid});
    if (r.rows() != 1)
        refuseIn(s, tx, QStringLiteral("错误，文件已经不存在(可能是被其他用户删除)，请刷新列表窗口.."));
    recordCheck(s, tx, k, loaded, QStringLiteral("del"));
    const int was = r.value(0, 0).toInt();
    // A closed period is kept while the period starting the day after its end is not closed;
    // PostgreSQL date plus integer gives that next day.
    if (was == 3
        && s.db.run(QStringLiteral("select 1 from ") + T + QStringLiteral(" where ") + column(k, k.startCol) + QStringLiteral(" = ?::date + 1 and ")
                        + status + QStringLiteral(" <> 3"),
                    {r.value(0, 1)})
                   .rows()
               > 0)
        refuseIn(s, tx, QStringLiteral("错误，此") + k.word + QStringLiteral("月结数需要作为下一非完结") + k.word + QStringLiteral("的期初数，不可删除.."));
    // Only the period with the lowest or the highest Sid can be deleted; one with neighbours on
    // both sides is refused.
    const bool before = s.db.run(QStringLiteral("select 1 from ") + T + QStringLiteral(" where Sid < ? limit 1"), {sid}).rows() > 0;
    const bool after = s.db.run(QStringLiteral("select 1 from ") + T + QStringLiteral(" where Sid > ? limit 1"), {sid}).rows() > 0;
    if (before && after)
        refuseIn(s, tx, QStringLiteral("错误,不能删除中间的") + k.word + QStringLiteral(".."));
    const QString busy = exclusiveUseRefusal(s, k.finance ? 0 : sid, !k.finance, k.finance ? sid : 0, k.finance);
    if (!busy.isEmpty())
        refuseIn(s, tx, busy);
    s.db.exec(QStringLiteral("delete from ") + T + QStringLiteral(" where Sid = ?"), {sid});
    // Deleting the newest period that had opened gives back the closed one before it, which
    // undoes the last month-end.  Deleting the oldest leaves the current one as it is, and a
    // finance period prepared ahead never opened: nothing to give back.
    if (!after && was != 4) {
        // Example: A closed and B active; deleting B leaves A newest and closed with no period in
        // status 1 or 2, so A's snapshots are removed and A is active again. If no period remains,
        // nothing is reopened.
        Result last = s.db.run(QStringLiteral("select Sid, ") + status + QStringLiteral(" from ") + T + QStringLiteral(" order by Sid desc limit 1"));
        const bool reopen = last.rows() == 1 && last.value(0, 1).toInt() == 3
                            && s.db.run(QStringLiteral("select 1 from ") + T + QStringLiteral(" where ") + status + QStringLiteral(" in ") + kOpenStatuses
                                            + QStringLiteral(" limit 1"))
                                       .rows()
                                   == 0;
        if (reopen) {
            const QVariant prev = last.value(0, 0);
            if (k.finance) {
                s.db.exec(QStringLiteral("delete from Fa_SessionSnap where Mid = ?"), {prev});
                s.db.exec(QStringLiteral("update Fa_Session set FaStatus = 1, CrBy = ?, CrDate = korvane_now() where Sid = ?"), {s.SysLogUserCode, prev});
            } else {
                s.db.exec(QStringLiteral("delete from Inv_SessionSnap where Mid = ?"), {prev});
                s.db.exec(QStringLiteral("delete from Inv_SessionVenSnap where Mid = ?"), {prev});
                s.db.exec(QStringLiteral("update Inv_Session set InvStatus = 1, CloseDate = null, CrBy = ?, CrDate = korvane_now() where Sid = ?"),
                          {s.SysLogUserCode, prev});
            }
        }
    }
    // Logged with the deleted period's name and its docNum.
    WriteEventLog(s, k.modCode, QStringLiteral("del"), sid, r.text(0, 2).trimmed(), r.text(0, 3));
    tx.commit();
}

bool periodChangedSinceLogon(Session& s, const PeriodKind& k)
{
    // The period Sid and status cached in the session are compared with the table as it is now.
    const int sid = k.finance ? s.FaSessionSid : s.InvSessionSid;
    const int status = k.finance ? s.FaSessionStatus : s.InvSessionStatus;
    // With no period at logon, any period created since then counts as a change.
    if (sid == 0)
        return s.db.run(QStringLiteral("select 1 from ") + sql::identifier(k.table) + QStringLiteral(" limit 1")).rows() > 0;
    const QVariant now = s.db.scalar(QStringLiteral("select ") + column(k, k.statusCol) + QStringLiteral(" from ") + sql::identifier(k.table)
                                         + QStringLiteral(" where Sid = ?"),
                                     {sid});
    // A deleted row (null) or a different status both count as changed.
    return now.isNull() || now.toInt() != status;
}

void holdPeriodsShared(Session& s, const PeriodKind& k)
{
    // Shared form of the lock in lockPeriods: many holders at once, released when the caller's
    // transaction ends; outside a transaction it is released after this statement.
    s.db.run(QStringLiteral("select pg_advisory_xact_lock_shared(hashtextextended(?, 0))"), {k.table});
}

QDate currentStockOpenDate(Session& s, bool hold)
{
    // The shared lock keeps the open date from changing until the caller's transaction ends.
    if (hold)
        holdPeriodsShared(s, PeriodKind::inventory());
    const CurrentPeriods p = readCurrentPeriods(s);
    // With no trading period the earliest input date is returned, so every date is open.
    return p.invSid != 0 ? p.invOpen : InputMinDate().date();
}

void checkDocumentPeriod(Session& s, const ModuleRecord& m, const QDate& docDate, PeriodUse use, bool hold, int actCode,
                         const QString& actionName)
{
    // A module counts as stock when either IOType is nonzero and as money when FaType is 1 to 3; a
    // module of neither kind skips every check.
    const bool stock = m.IOType != 0 || m.VenIOType != 0;
    const bool money = m.FaType >= 1 && m.FaType <= 3;
    if (!stock && !money)
        return;
    if (hold) {
        if (stock)
            holdPeriodsShared(s, PeriodKind::inventory());
        if (money)
            holdPeriodsShared(s, PeriodKind::finances());
    }
    const CurrentPeriods p = readCurrentPeriods(s);
    // Without a trading period every date is open; without an accounting period none is.
    const QDate invOpen = p.invSid != 0 ? p.invOpen : InputMinDate().date();
    const QDate faStart = p.faSid != 0 ? p.faStart : QDate(9999, 12, 31);
    // Day text used only in the Save messages.
    const QString day = docDate.toString(QStringLiteral("yyyy-MM-dd"));
    switch (use) {
    case PeriodUse::Modify:
        if (money) {
            // Modify needs an active period (status 1), so a frozen one is not enough, plus a date
            // on or after its start; an invalid date skips only the date tests.
            if (p.faStatus != 1)
                refuse(s, QStringLiteral("当前没有活跃核算期,不能修改实际财务文件.."));
            if (docDate.isValid() && docDate < faStart)
                refuse(s, QStringLiteral("该财务文件日期不活跃，无法修改.."));
        }
        if (stock) {
            if (p.invStatus != 1)
                refuse(s, QStringLiteral("当前没有活跃交易期,不能修改库存文件.."));
            if (docDate.isValid() && docDate < invOpen)
                refuse(s, QStringLiteral("该库存交易文件不在活跃交易期时间段内，无法修改.."));
        }
        break;
    case PeriodUse::Save:
        // Save tests only the date, not the status. Example: with the trading period opening on
        // day D, a stock document dated D-1 is refused and one dated D passes.
        if (money && docDate.isValid() && docDate < faStart)
            refuse(s, QStringLiteral("错误，实际财务文件的收支日期必须在活跃核算期之后,输入的日期") + day + QStringLiteral("无效.."));
        if (stock && docDate.isValid() && docDate < invOpen)
            refuse(s, QStringLiteral("错误，库存文件的交易日期必须在活跃交易日期之后,输入的日期") + day + QStringLiteral("无效.."));
        break;
    case PeriodUse::Action: {
        // No valid date, or action code 89 or 99, passes with no checks.
        if (!docDate.isValid() || actCode == 89 || actCode == 99)
            break;
        const bool inStockPeriod = stock && docDate >= invOpen;
        const bool inFaPeriod = money && docDate >= faStart;
        if (actCode == 78) {
            // Invalidating a document that still counts in the open period.
            const bool stockTaking = m.IOType == 3 || m.VenIOType == 3;
            if (stockTaking && inStockPeriod)
                refuse(s, QStringLiteral("盘点表是当时的实际数,必须在交易期完结后方可申请失效.."));
            if (stock && !stockTaking && inStockPeriod && !s.settings.AllowExpireInvDoc)
                refuse(s, QStringLiteral("系统管理员不允许申请失效交易期内的库存交易文件.."));
            if (m.FaType == 3 && inFaPeriod)
                refuse(s, QStringLiteral("资金盘点表是当时的实际数,必须在核算期完结后方可申请失效.."));
            if ((m.FaType == 1 || m.FaType == 2) && inFaPeriod && !s.settings.AllowExpireFaDoc)
                refuse(s, QStringLiteral("系统管理员不允许申请失效核算期内的实际财务文件.."));
            break;
        }
        // Every other action changes what a period counts: a closed period's figures stay.
        if (stock && !inStockPeriod)
            refuse(s, QStringLiteral("该库存交易文件不在活跃交易期时间段内，无法") + actionName + QStringLiteral(".."));
        if (money && !inFaPeriod)
            refuse(s, QStringLiteral("该财务文件日期不活跃，无法") + actionName + QStringLiteral(".."));
        break;
    }
    }
}

// ---------------------------------------------------------------- the inventory side

QStringList invMonthEndInvalidDocs(Session& s, const QDate& start, const QDate& end, bool first)
{
    // No progress callbacks are passed; only the list comes back.
    return monthEndInvalidDocs(s, PeriodKind::inventory(), start, end, first);
}

void closeInvPeriod(Session& s, int sid, const QDate& end, QStringList* log)
{
    // Goes through toList; the loaded row takes the declaration's default.
    closePeriod(s, PeriodKind::inventory(), sid, end, toList(log));
}

void createFirstInvPeriod(Session& s, const QDate& start, QStringList* log) { createFirstInvPeriod(s, start, toList(log)); }

void createFirstInvPeriod(Session& s, const QDate& start, const MonthEndProgress& p)
{
    const PeriodKind& k = PeriodKind::inventory();
    // Checked before any transaction starts.
    if (!start.isValid())
        refuse(s, QStringLiteral("请输入有效的开始日期.."));
    Transaction tx(s.db);
    lockPeriods(s, k);
    // Under the lock: any existing trading period means another client created the first one
    // meanwhile.
    if (s.db.run(QStringLiteral("select 1 from Inv_Session limit 1")).rows() > 0)
        refuseIn(s, tx, QStringLiteral("其他用户已经创建了初始交易期，请重新启动系统.."));
    // start serves as both bounds; with first set, a trading period runs the date check alone,
    // listing every approval-needing document dated before start.
    const QString failed = runPreCheck(s, k, start, start, true, p);
    if (!failed.isEmpty())
        refuseIn(s, tx, preCheckRefusal(k, failed));
    if (p.stage)
        p.stage(3);
    openInvPeriod(s, start, p);
    tx.commit();
}

void setInvPeriodFrozen(Session& s, int sid, bool freeze, const QDateTime& loadedCrDate, int loadedDocStatus)
{
    // Only sid, crDate and docStatus are filled, which is all recordCheck reads.
    PeriodRow loaded;
    loaded.sid = sid;
    loaded.crDate = loadedCrDate;
    loaded.docStatus = loadedDocStatus;
    setPeriodFrozen(s, PeriodKind::inventory(), sid, freeze, loaded);
}

// The loaded row takes the declaration's default.
void deleteInvPeriod(Session& s, int sid) { deletePeriod(s, PeriodKind::inventory(), sid); }

void holdInvPeriodsShared(Session& s) { holdPeriodsShared(s, PeriodKind::inventory()); }

} // namespace kv
