/*
 * Manages inventory periods stored in Inv_Session, whose status is 1 while active, 2 once frozen
 * and 3 once closed. The first period is created only on an empty table; freezing and unfreezing
 * move a period between 1 and 2; closing a frozen period computes stock up to its end date,
 * snapshots it and opens the next period; and only the first or last period can be deleted. Each
 * change runs in one transaction under an exclusive advisory lock keyed on the hash of
 * "Inv_Session". holdInvPeriodsShared takes the shared form of that same lock, so a shared holder
 * and a period change wait for each other. Documents that invMonthEndInvalidDocs lists stop both
 * creation and closing.
 */
#include "framework/InvPeriods.h"

#include "core/Db.h"
#include "core/Errors.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlText.h"
#include "framework/Numbering.h"
#include "framework/Locks.h"
#include "framework/Stock.h"
#include "security/Rights.h"

namespace kv {

namespace {

// This module code is used to draw period numbers, to check rights and to log events.
constexpr int kInvSessions = 700110;
const QString kPeriodsLock = QStringLiteral("Inv_Session");

// PostgreSQL holds this lock until the current transaction ends, which is why every caller opens
// its Transaction first; period changes from different clients therefore run one at a time.
void lockPeriods(Session& s) { s.db.run(QStringLiteral("select pg_advisory_xact_lock(hashtextextended(?, 0))"), {kPeriodsLock}); }

void note(QStringList* log, const QString& line)
{
    // With a null log, progress lines are dropped.
    if (log)
        *log << line;
}

// Opens the period beginning on `open`: numbered within its year, active.
void openPeriod(Session& s, const QDate& open, QStringList* log)
{
    note(log, QStringLiteral("正在创建新的交易期.."));
    const int yr = open.year();
    // Sn counts within the year of the opening date. If that year already has periods 1 and 2, the
    // new period is 3 and is named year第3期; the first period opening in a year gets 1.
    const int sn = s.db.scalar(QStringLiteral("select coalesce(max(Sn), 0) + 1 from Inv_Session where Yr = ?"), {yr}).toInt();
    const QString name = QString::number(yr) + QStringLiteral("第") + QString::number(sn) + QStringLiteral("期");
    const QString number = GenerateDocNum(s, kInvSessions, QStringLiteral("KeyCodeNotSet"));
    // The period starts active (status 1) with no close date, stamped with the current user; the
    // returned Sid goes to the event log.
    const int sid = s.db.scalar(QStringLiteral("insert into Inv_Session(Yr, Sn, CDesc, OpenDate, CloseDate, InvStatus, docNum, docStatus, CrBy, CrDate) "
                                               "values (?, ?, ?, ?, null, 1, ?, 1, ?, korvane_now()) returning Sid"),
                                {yr, sn, name, open, number, s.SysLogUserCode})
                        .toInt();
    WriteEventLog(s, kInvSessions, QStringLiteral("ins"), sid, name, number);
    note(log, QStringLiteral("新交易期创建成功.."));
}

} // namespace

void holdInvPeriodsShared(Session& s)
{
    // Shared holders don't block each other, but they wait for, and hold off, a period change
    // taking the exclusive form; the lock ends with the caller's transaction.
    s.db.run(QStringLiteral("select pg_advisory_xact_lock_shared(hashtextextended(?, 0))"), {kPeriodsLock});
}

QStringList invMonthEndInvalidDocs(Session& s, const QDate& start, const QDate& end, bool first)
{
    // Every stock module with approval, whatever the user may open: a document the user cannot
    // see would otherwise be left out of the closing stock for good.
    Result mods = s.db.run(QStringLiteral("select A.ModCode, A.CDesc, A.TblName, A.DateFldName, B.CDesc from sys_ModList A join sys_docNum B "
                                          "on A.ModCode = B.ModCode where B.needApp and (B.IOType > 0 or B.VenIOType > 0) "
                                          "and coalesce(A.TblName, '') <> '' and coalesce(A.DateFldName, '') <> '' order by A.ModCode"));
    QStringList out;
    const QString kind = first ? QStringLiteral("日期") : QStringLiteral("状态");
    for (int i = 0; i < mods.rows(); ++i) {
        const QString date = sql::identifier(mods.text(i, 3).trimmed());
        QString q = QStringLiteral("select docNum from ") + sql::identifier(mods.text(i, 2).trimmed()) + QStringLiteral(" where ");
        QVariantList params;
        // For the first period, any document dated before the start is invalid. Otherwise, a
        // document is invalid if it is dated from the start through the whole end day (below
        // end+1) and its docStatus is neither 7 nor 9. Each hit becomes one line naming the
        // number, the module and the document type.
        if (first) {
            q += date + QStringLiteral(" < ?");
            params << start;
        } else {
            q += date + QStringLiteral(" >= ? and ") + date + QStringLiteral(" < ? and docStatus not in (7, 9)");
            params << start << end.addDays(1);
        }
        Result docs = s.db.run(q + QStringLiteral(" order by docNum"), params);
        for (int r = 0; r < docs.rows(); ++r)
            out << QStringLiteral("文件") + kind + QStringLiteral("无效:") + docs.text(r, 0) + QStringLiteral(" 模组:") + mods.text(i, 1).trimmed()
                       + QStringLiteral(",文件类型:") + mods.text(i, 4).trimmed();
    }
    return out;
}

void closeInvPeriod(Session& s, int sid, const QDate& end, QStringList* log)
{
    if (!end.isValid())
        refuse(s, QStringLiteral("请输入有效的终结日期.."));
    Transaction tx(s.db);
    // No status action on a stock document runs while the period closes.
    lockPeriods(s);
    // The row is locked for update after the advisory lock, so the status checked is the one
    // updated below.
    Result p = s.db.run(QStringLiteral("select InvStatus, OpenDate, CDesc from Inv_Session where Sid = ? for update"), {sid});
    if (p.rows() != 1)
        refuse(s, QStringLiteral("错误，文件已经不存在(可能是被其他用户删除)，请刷新列表窗口.."));
    const QDate start = p.value(0, 1).toDate();
    const QString name = p.text(0, 2).trimmed();
    if (end < start)
        refuse(s, QStringLiteral("终结日期不可早于开始日期.."));
    // Only a frozen period (status 2) can be closed.
    if (p.value(0, 0).toInt() != 2)
        refuse(s, QStringLiteral("错误，月结之前需要先冻结交易期.."));
    CheckExclusiveUse(s, sid, true, 0, false);
    // Checked again under the lock: what the pre-check saw may have changed since.
    const QStringList invalid = invMonthEndInvalidDocs(s, start, end, false);
    if (!invalid.isEmpty()) {
        for (const QString& line : invalid)
            note(log, line);
        note(log, QStringLiteral("月结被中止.."));
        refuse(s, QStringLiteral("请先确保所有库存文件状态有效.."));
    }
    note(log, QStringLiteral("正在计算物料库存量.."));
    // Material and vendor stock are recomputed as of the end date before the snapshots read
    // Inv_CurStock and Inv_VenStock.
    CalcInvCurStock(s, {}, StockNormal, {}, 0, end);
    note(log, QStringLiteral("正在计算加工商库存量.."));
    CalcInvVenStock(s, {}, StockNormal, {}, 0, end);
    note(log, QStringLiteral("正在完结交易期.."));
    // Snapshot rows already under this period are removed first, so each period keeps one set.
    s.db.exec(QStringLiteral("delete from Inv_SessionSnap where Mid = ?"), {sid});
    s.db.exec(QStringLiteral("delete from Inv_SessionVenSnap where Mid = ?"), {sid});
    // The approved quantities only: what waits for approval is not stock.
    s.db.exec(QStringLiteral("insert into Inv_SessionSnap(Mid, Locus, mfSerID, Qty) select ?, Locus, mfSerID, sum(Qty) from Inv_CurStock "
                             "where Qty is not null group by Locus, mfSerID"),
              {sid});
    s.db.exec(QStringLiteral("insert into Inv_SessionVenSnap(Mid, Vendor, mfSerID, Qty) select ?, Vendor, mfSerID, sum(Qty) from Inv_VenStock "
                             "where Qty is not null group by Vendor, mfSerID"),
              {sid});
    s.db.exec(QStringLiteral("update Inv_Session set InvStatus = 3, CloseDate = ?, CrBy = ?, CrDate = korvane_now() where Sid = ?"),
              {end, s.SysLogUserCode, sid});
    WriteEventLog(s, kInvSessions, QStringLiteral("月结"), sid, QStringLiteral("月结") + name);
    note(log, QStringLiteral("月结完成.."));
    // The next period opens on the day after the end date and is committed together with the
    // close.
    openPeriod(s, end.addDays(1), log);
    tx.commit();
}

void createFirstInvPeriod(Session& s, const QDate& start, QStringList* log)
{
    if (!start.isValid())
        refuse(s, QStringLiteral("请输入有效的开始日期.."));
    Transaction tx(s.db);
    lockPeriods(s);
    // Any existing row means another user created the first period; only an empty table is
    // accepted.
    if (s.db.run(QStringLiteral("select 1 from Inv_Session limit 1")).rows() > 0)
        refuse(s, QStringLiteral("其他用户已经创建了初始交易期，请重新启动系统.."));
    // In first mode, only documents dated before the start are checked; the end argument is
    // unused.
    const QStringList invalid = invMonthEndInvalidDocs(s, start, start, true);
    if (!invalid.isEmpty()) {
        for (const QString& line : invalid)
            note(log, line);
        note(log, QStringLiteral("月结被中止.."));
        refuse(s, QStringLiteral("请先确保所有库存文件日期有效.."));
    }
    openPeriod(s, start, log);
    tx.commit();
}

void setInvPeriodFrozen(Session& s, int sid, bool freeze, const QDateTime& loadedCrDate, int loadedDocStatus)
{
    CheckAuthority(s, s.SysLogUserCode, QStringLiteral("chg"), kInvSessions);
    const QString name = s.db.scalar(QStringLiteral("select CDesc from Inv_Session where Sid = ?"), {sid}).toString().trimmed();
    const QString word = freeze ? QStringLiteral("冻结") : QStringLiteral("启用");
    // The user confirms before the transaction begins; any answer other than Yes throws Abort
    // before anything is changed.
    if (s.prompter.question(QStringLiteral("确实要") + word + QStringLiteral("交易期") + name + QStringLiteral("吗？")) != Answer::Yes)
        throw Abort{};
    Transaction tx(s.db);
    lockPeriods(s);
    // Changed by another client since it was loaded: refused with the record check's message.
    CheckDocLock(s, kInvSessions, sid, QStringLiteral("chg"), true, false, true, loadedCrDate, loadedDocStatus, QStringLiteral("Inv_Session"));
    Result p = s.db.run(QStringLiteral("select InvStatus from Inv_Session where Sid = ? for update"), {sid});
    // Freezing needs status 1 and unfreezing needs status 2; any other status, or a missing row,
    // is refused as changed by another user.
    if (p.rows() != 1 || p.value(0, 0).toInt() != (freeze ? 1 : 2))
        refuse(s, QStringLiteral("错误，文件已经被其他用户修改了，请重新打开文件.."));
    // A period can be made active again only when every period with a lower Sid is closed.
    if (!freeze && s.db.run(QStringLiteral("select 1 from Inv_Session where Sid < ? and InvStatus <> 3 limit 1"), {sid}).rows() > 0)
        refuse(s, QStringLiteral("请先完结上一交易期.."));
    s.db.exec(QStringLiteral("update Inv_Session set InvStatus = ?, CrBy = ?, CrDate = korvane_now() where Sid = ?"),
              {freeze ? 2 : 1, s.SysLogUserCode, sid});
    WriteEventLog(s, kInvSessions, word, sid, word + name);
    tx.commit();
}

void deleteInvPeriod(Session& s, int sid)
{
    Transaction tx(s.db);
    lockPeriods(s);
    Result p = s.db.run(QStringLiteral("select InvStatus, CloseDate, CDesc, docNum from Inv_Session where Sid = ? for update"), {sid});
    if (p.rows() != 1)
        refuse(s, QStringLiteral("错误，文件已经不存在(可能是被其他用户删除)，请刷新列表窗口.."));
    // A closed period is refused when the day after its close date opens a period that is not yet
    // closed, since its snapshot is that period's opening stock.
    if (p.value(0, 0).toInt() == 3
        && s.db.run(QStringLiteral("select 1 from Inv_Session where OpenDate = ?::date + 1 and InvStatus <> 3"), {p.value(0, 1)}).rows() > 0)
        refuse(s, QStringLiteral("错误，此交易期月结数需要作为下一非完结交易期的期初数，不可删除.."));
    const bool before = s.db.run(QStringLiteral("select 1 from Inv_Session where Sid < ? limit 1"), {sid}).rows() > 0;
    const bool after = s.db.run(QStringLiteral("select 1 from Inv_Session where Sid > ? limit 1"), {sid}).rows() > 0;
    // Only the period with the lowest or highest Sid can be deleted.
    if (before && after)
        refuse(s, QStringLiteral("错误,不能删除中间的交易期.."));
    CheckExclusiveUse(s, sid, true, 0, false);
    s.db.exec(QStringLiteral("delete from Inv_Session where Sid = ?"), {sid});
    // Only the newest period's deletion gives the period before it back: deleting the oldest
    // leaves the current one as it is (frozen stays frozen).
    if (!after) {
        // Suppose A is closed and B, active, opens the day after A closes. Deleting B reopens A:
        // its snapshots are dropped, its status returns to 1 and its close date to null. Deleting
        // A instead is refused above.
        const QVariant last = s.db.scalar(QStringLiteral("select max(Sid) from Inv_Session"));
        if (!last.isNull()) {
            s.db.exec(QStringLiteral("delete from Inv_SessionSnap where Mid = ?"), {last});
            s.db.exec(QStringLiteral("delete from Inv_SessionVenSnap where Mid = ?"), {last});
            s.db.exec(QStringLiteral("update Inv_Session set InvStatus = 1, CloseDate = null, CrBy = ?, CrDate = korvane_now() where Sid = ?"),
                      {s.SysLogUserCode, last});
        }
    }
    WriteEventLog(s, kInvSessions, QStringLiteral("del"), sid, p.text(0, 2).trimmed(), p.text(0, 3));
    tx.commit();
}

} // namespace kv
