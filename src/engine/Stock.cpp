#include "engine/Stock.h"

#include "engine/Periods.h"

#include "core/Db.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlText.h"
#include "engine/Module.h"
#include "engine/Workflow.h"

namespace kv {

namespace {

const QDate kFirstDay(1753, 1, 1);
const QDate kLastDay(9999, 12, 31);

// The rows of items a computation is restricted to: those on one document, or all.
struct Restriction {
    QString loc;
    QString itemTable;
    int docSid = 0;
    int itemSid = 0;

    bool byItems() const { return !itemTable.isEmpty() && docSid > 0; }
    // " and <column> = ?" for the location, its value appended to `params`.
    QString location(const QString& column, QVariantList& params) const
    {
        if (loc.isEmpty())
            return {};
        params << loc;
        return QStringLiteral(" and ") + column + QStringLiteral(" = ?");
    }
    QString items(const QString& column, QVariantList& params) const
    {
        QString out;
        if (itemSid > 0) {
            params << itemSid;
            out = QStringLiteral(" and ") + column + QStringLiteral(" = ?");
        }
        if (!byItems())
            return out;
        params << docSid;
        return out + QStringLiteral(" and ") + column + QStringLiteral(" in (select mfSerID from ") + sql::identifier(itemTable)
               + QStringLiteral(" where Mid = ?)");
    }
};

// A module whose documents move stock at the company's own locations.
struct StockModule {
    int modCode = 0;
    QString name, table, itemTable, dateFld, locFld, xLocFld, docType;
    int ioType = 0;
    bool needApp = false;
};

// What differs between the stock at the company's own locations and the stock held by
// subcontractors: the tables, the holder column and the in/out type read.
struct Ledger {
    QString routine, result, tpl, holder, dates, countMain, countItem, countHolder, snap, ioType, holderFld, errMain, errSecond;
    bool secondLocation;
};

const Ledger& ownLedger()
{
    static const Ledger l{QStringLiteral("CalcInvCurStock"), QStringLiteral("Inv_CurStock"), QStringLiteral("Tpl_InvCurStock"),
                          QStringLiteral("Locus"), QStringLiteral("Inv_SttDate"), QStringLiteral("Inv_SttMain"), QStringLiteral("Inv_SttItem"),
                          QStringLiteral("locCode"), QStringLiteral("Inv_SessionSnap"), QStringLiteral("IOType"), QStringLiteral("locFldName"),
                          QStringLiteral("计算主地点库存时发生错误,当前模块 "), QStringLiteral("计算从地点库存时发生错误,当前模块 "), true};
    return l;
}

const Ledger& vendorLedger()
{
    static const Ledger l{QStringLiteral("CalcInvVenStock"), QStringLiteral("Inv_VenStock"), QStringLiteral("Tpl_InvVenStock"),
                          QStringLiteral("Vendor"), QStringLiteral("Inv_SStDate"), QStringLiteral("Pm_SStMain"), QStringLiteral("Pm_SStItem"),
                          QStringLiteral("VenCode"), QStringLiteral("Inv_SessionVenSnap"), QStringLiteral("VenIOType"), QStringLiteral("UnitFldName"),
                          QStringLiteral("计算从加工商库存时发生错误,当前模块 "), QString(), false};
    return l;
}

QString stockModulesSql(const Ledger& l)
{
    // Every stock module counts, whatever the asking user may open: a stock figure does not
    // depend on who asks for it.
    return QStringLiteral("select A.ModCode, A.CDesc, A.TblName, A.ItemTblName, A.DateFldName, A.") + l.holderFld
           + QStringLiteral(", A.xLocFldName, B.CDesc, B.") + l.ioType + QStringLiteral(", B.needApp from sys_ModList A join sys_docNum B on A.ModCode = B.ModCode where B.")
           + l.ioType + QStringLiteral(" in (1, 2) and coalesce(A.TblName, '') <> '' order by A.ModCode");
}

std::vector<StockModule> stockModules(const Ledger& l, const Result& r)
{
    std::vector<StockModule> out;
    for (int i = 0; i < r.rows(); ++i) {
        StockModule m;
        m.modCode = r.value(i, 0).toInt();
        m.name = r.text(i, 1).trimmed();
        m.table = r.text(i, 2).trimmed();
        m.itemTable = r.text(i, 3).trimmed();
        m.dateFld = r.text(i, 4).trimmed();
        m.locFld = r.text(i, 5).trimmed();
        m.xLocFld = l.secondLocation ? r.text(i, 6).trimmed() : QString();
        m.docType = r.text(i, 7).trimmed();
        m.ioType = r.value(i, 8).toInt();
        m.needApp = r.value(i, 9).toBool();
        out.push_back(m);
    }
    return out;
}

// The statement of one module's rows at its main (or second) location.
Db::Statement moduleRows(const Ledger& l, const StockModule& m, bool second, const Restriction& rx, const QDate& from, const QDate& to)
{
    const QString A = QStringLiteral("A.");
    const QString date = A + sql::identifier(m.dateFld);
    const QString locCol = A + sql::identifier(second ? m.xLocFld : m.locFld);
    // Out documents lower their main location and raise their second; receipts the reverse.
    const bool minus = (m.ioType == 1) != second;
    const QString qty = minus ? QStringLiteral("-B.Qty") : QStringLiteral("B.Qty");
    const QString approved = m.needApp ? QStringLiteral("A.docStatus >= 7") : QStringLiteral("true");
    QVariantList params{m.docType};
    QString sqlText = QStringLiteral("insert into ") + l.result + QStringLiteral("(FDate, ") + l.holder
                      + QStringLiteral(", mfSerID, Qty, DocType, DocNum, unAppQty) select ")
                      + date + QStringLiteral("::date, ") + locCol + QStringLiteral(", B.mfSerID, case when ") + approved
                      + QStringLiteral(" then ") + qty + QStringLiteral(" end, ?, A.docNum, case when not (") + approved
                      + QStringLiteral(") then ") + qty + QStringLiteral(" end from ") + sql::identifier(m.table)
                      + QStringLiteral(" A join ") + sql::identifier(m.itemTable)
                      + QStringLiteral(" B on A.Sid = B.Mid left join ") + l.dates + QStringLiteral(" T on T.mfSerID = B.mfSerID and T.locCode = ") + locCol
                      + QStringLiteral(" where A.docStatus < 9 and ") + date + QStringLiteral(" >= ? and ") + date + QStringLiteral(" < ?");
    params << from << to;
    // The restrictions are appended one by one: their values must follow their placeholders.
    sqlText += rx.location(locCol, params);
    sqlText += rx.items(QStringLiteral("B.mfSerID"), params);
    // A count replaces the history of its item and location up to the end of its day.
    sqlText += QStringLiteral(" and (T.FDate is null or ") + date + QStringLiteral("::date > T.FDate)");
    return {sqlText, params};
}

} // namespace

QDate stockWindowStart(Session& s, const QDate& date)
{
    if (!date.isValid())
        return currentStockOpenDate(s, false);
    const QVariant open = s.db.scalar(QStringLiteral("select max(OpenDate) from Inv_Session where OpenDate <= ?"), {date});
    return open.isNull() ? kFirstDay : open.toDate();
}

namespace {

void calcStock(Session& s, const Ledger& l, const QString& loc, int mode, const QString& itemTable, int docSid, const QDate& date, int itemSid = 0)
{
    if (mode < StockNormal || mode > StockMovements)
        RaiseSysError(s, 0, l.routine + QStringLiteral("调用无效，计算模式") + QString::number(mode), 1);
    const Restriction rx{loc.trimmed(), itemTable.trimmed(), docSid, itemSid};
    // Writing the connection's tables is one unit: a failure leaves the previous result or
    // nothing, never half of one.  The statements go in two batches (what to compute, then
    // the computation), not one round trip each: an approval's check runs this twice.
    Transaction tx(s.db);

    // 1. what the connection has, the stock modules and the period the date lies in.
    std::vector<Db::Statement> ask{
        // Null when one of them is missing.
        {QStringLiteral("select pg_relation_size(to_regclass(?)) + pg_relation_size(to_regclass(?))"),
         {QString(QStringLiteral("pg_temp.") + l.result), QString(QStringLiteral("pg_temp.") + l.dates)}},
        {stockModulesSql(l), {}}};
    // The period: the one the date lies in, or the open one as the database has it now (another
    // client's month-end may have closed the one this session found at logon).
    if (date.isValid())
        ask.push_back({QStringLiteral("select max(OpenDate) from Inv_Session where OpenDate <= ?"), {date}});
    else
        ask.push_back({QStringLiteral("select OpenDate from Inv_Session order by InvStatus, Sid limit 1"), {}});
    const std::vector<Result> known = s.db.runBatch(ask);
    // The days counted: from the opening of the period the date lies in, to the end of the
    // date (or without an end).
    const QDate from = known[2].rows() && !known[2].isNull(0, 0) ? known[2].value(0, 0).toDate() : kFirstDay;
    const QDate to = date.isValid() ? date.addDays(1) : kLastDay;
    const std::vector<StockModule> modules = stockModules(l, known[1]);
    for (const StockModule& m : modules)
        if (m.itemTable.isEmpty() || m.dateFld.isEmpty() || m.locFld.isEmpty())
            RaiseSysError(s, m.modCode, l.routine + QStringLiteral(": 模块") + m.name + QStringLiteral("的从表、日期字段或地点字段未设置"), 1);

    // 2. the connection's tables, empty: tables it has already are emptied, since making them
    // anew costs more than many an approval's whole check; a few pages are deleted, which is
    // cheaper still than truncating them.
    std::vector<Db::Statement> work;
    if (!known[0].isNull(0, 0) && known[0].value(0, 0).toLongLong() <= 256 * 1024) {
        work.push_back({QStringLiteral("delete from ") + l.result, {}});
        work.push_back({QStringLiteral("delete from ") + l.dates, {}});
    } else if (!known[0].isNull(0, 0)) {
        work.push_back({QStringLiteral("truncate ") + l.result + QStringLiteral(", ") + l.dates, {}});
    } else {
        work.push_back({QStringLiteral("drop table if exists pg_temp.") + l.result, {}});
        work.push_back({QStringLiteral("create temp table ") + l.result + QStringLiteral(" (like ") + l.tpl + QStringLiteral(" including defaults)"), {}});
        work.push_back({QStringLiteral("drop table if exists pg_temp.") + l.dates, {}});
        work.push_back({QStringLiteral("create temp table ") + l.dates + QStringLiteral(" (like Tpl_InvSttDate including defaults)"), {}});
    }

    // 3. the latest approved count per item and location; the book stock for a count leaves
    // out counts of its own day, movements use none.
    if (mode != StockMovements) {
        QVariantList params{from, to};
        const QString holder = QStringLiteral("A.") + l.countHolder;
        QString q = QStringLiteral("insert into ") + l.dates + QStringLiteral("(mfSerID, locCode, FDate) select B.mfSerID, ") + holder
                    + QStringLiteral(", max(A.FDate) from ") + l.countMain + QStringLiteral(" A join ") + l.countItem
                    + QStringLiteral(" B on A.Sid = B.Mid where A.docStatus in (7, 8) and A.FDate >= ? and A.FDate < ?");
        if (mode == StockCountBase) {
            q += QStringLiteral(" and A.FDate <> ?");
            params << date;
        }
        q += rx.location(holder, params);
        q += rx.items(QStringLiteral("B.mfSerID"), params);
        q += QStringLiteral(" group by B.mfSerID, ") + holder;
        work.push_back({q, params});
        // Over every item the table is large, and a table the planner knows nothing of is
        // joined as if it were small: the counted rows then take many times as long.
        if (!rx.byItems() && rx.itemSid == 0)
            work.push_back({QStringLiteral("analyze ") + l.dates, {}});
        // 4. the counted quantities of those counts; the restrictions again, so that the
        // statement reads only the counts they leave.
        QVariantList countParams;
        QString rows = QStringLiteral("insert into ") + l.result + QStringLiteral("(FDate, ") + l.holder
                       + QStringLiteral(", mfSerID, Qty, DocType, DocNum, unAppQty) select A.FDate, ") + holder
                       + QStringLiteral(", B.mfSerID, B.Qty, '盘点表', A.docNum, null from ") + l.countMain + QStringLiteral(" A join ") + l.countItem
                       + QStringLiteral(" B on A.Sid = B.Mid join ") + l.dates + QStringLiteral(" T on T.mfSerID = B.mfSerID and T.locCode = ") + holder
                       + QStringLiteral(" and T.FDate = A.FDate where A.docStatus in (7, 8)");
        rows += rx.location(holder, countParams);
        rows += rx.items(QStringLiteral("B.mfSerID"), countParams);
        work.push_back({rows, countParams});
    }

    // 5. the closing stock of the latest period closed before the first day, for every item
    // and location without a count: a count at one location leaves the item's opening stock
    // at the others in place.
    {
        QVariantList params{from};
        const QString holder = QStringLiteral("S.") + l.holder;
        QString q = QStringLiteral("insert into ") + l.result + QStringLiteral("(FDate, ") + l.holder
                    + QStringLiteral(", mfSerID, Qty, DocType, DocNum, unAppQty) select ?::date, ") + holder
                    + QStringLiteral(", S.mfSerID, S.Qty, '期初数', null, null from ") + l.snap
                    + QStringLiteral(" S where S.Mid = (select Sid from Inv_Session where CloseDate < ? order by Sid desc limit 1) "
                                     "and not exists (select 1 from ")
                    + l.dates + QStringLiteral(" T where T.mfSerID = S.mfSerID and T.locCode = ") + holder + QStringLiteral(")");
        params << from;
        q += rx.location(holder, params);
        q += rx.items(QStringLiteral("S.mfSerID"), params);
        work.push_back({q, params});
    }

    // 6. every stock document, signed by its module's in/out type, at its main location and,
    // for two-location documents, the opposite at its second.  A module's failing statement
    // is told by the module's name.
    struct Named {
        size_t at;
        QString message;
    };
    std::vector<Named> named;
    for (const StockModule& m : modules) {
        named.push_back({work.size(), l.errMain + m.name});
        work.push_back(moduleRows(l, m, false, rx, from, to));
        if (!m.xLocFld.isEmpty()) {
            named.push_back({work.size(), l.errSecond + m.name});
            work.push_back(moduleRows(l, m, true, rx, from, to));
        }
    }
    try {
        s.db.runBatch(work);
    } catch (const DbError& e) {
        if (dynamic_cast<const ConnectionLost*>(&e))
            throw;
        for (const Named& n : named)
            if (work[n.at].sql == e.statement())
                refuse(s, n.message + QStringLiteral("\n服务器消息:") + e.message());
        throw;
    }
    tx.commit();
}

} // namespace

void CalcInvCurStock(Session& s, const QString& loc, int mode, const QString& itemTable, int docSid, const QDate& date)
{
    calcStock(s, ownLedger(), loc, mode, itemTable, docSid, date);
}

void CalcInvVenStock(Session& s, const QString& vendor, int mode, const QString& itemTable, int docSid, const QDate& date)
{
    calcStock(s, vendorLedger(), vendor, mode, itemTable, docSid, date);
}

void CalcInvCurStockOfItem(Session& s, const QString& loc, int mode, int itemSid, const QDate& date)
{
    calcStock(s, ownLedger(), loc, mode, {}, 0, date, itemSid);
}

void CalcInvVenStockOfItem(Session& s, const QString& vendor, int mode, int itemSid, const QDate& date)
{
    calcStock(s, vendorLedger(), vendor, mode, {}, 0, date, itemSid);
}

void keepStockRows(Session& s, bool vendor, const QString& name)
{
    const Ledger& l = vendor ? vendorLedger() : ownLedger();
    // A rename: the rows are not copied, however many there are.
    Transaction tx(s.db);
    s.db.exec(QStringLiteral("drop table if exists pg_temp.") + sql::identifier(name));
    s.db.exec(QStringLiteral("alter table pg_temp.") + l.result + QStringLiteral(" rename to ") + sql::identifier(name));
    tx.commit();
}

QString stockCheckColumn(const DocActionContext& c, bool* plus)
{
    Session& s = c.s;
    const ModuleRecord& m = c.module;
    if (plus)
        *plus = false;
    if (m.IOType != 1 && m.IOType != 2)
        return {};
    const bool twoLocations = !m.XLocFldName.trimmed().isEmpty();
    if (c.actCode == 57) {
        // Approving what takes stock out: an issue at its location, a receipt at the location
        // it moves stock from, an adjustment (signed rows) at its location.
        if (m.ModCode == 700130) {
            if (plus)
                *plus = true;
            return m.LocFldName.trimmed();
        }
        if (m.IOType == 1)
            return m.LocFldName.trimmed();
        return twoLocations ? m.XLocFldName.trimmed() : QString();
    }
    if (c.actCode == 71 || c.actCode == 89) {
        // Taking back what put stock in, while it still counts: without any period every
        // document counts.
        const bool counts = !c.docDate.isValid() || c.docDate >= currentStockOpenDate(s, false);
        if (!counts)
            return {};
        if (m.IOType == 2)
            return m.LocFldName.trimmed();
        return twoLocations ? m.XLocFldName.trimmed() : QString();
    }
    return {};
}

QString venStockCheckColumn(const DocActionContext& c, bool* plus)
{
    Session& s = c.s;
    const ModuleRecord& m = c.module;
    if (plus)
        *plus = false;
    if ((m.VenIOType != 1 && m.VenIOType != 2) || m.UnitFldName.trimmed().isEmpty())
        return {};
    if (c.actCode == 57) {
        // Approving what takes stock from a subcontractor; subcontract adjustments are signed.
        if (m.ModCode == 600190) {
            if (plus)
                *plus = true;
            return m.UnitFldName.trimmed();
        }
        return m.VenIOType == 1 ? m.UnitFldName.trimmed() : QString();
    }
    if ((c.actCode == 71 || c.actCode == 89) && m.VenIOType == 2) {
        const bool counts = !c.docDate.isValid() || c.docDate >= currentStockOpenDate(s, false);
        return counts ? m.UnitFldName.trimmed() : QString();
    }
    return {};
}

namespace {

// The check at one holder (a location, or a subcontractor) named by the document's column.
void checkHolder(const DocActionContext& c, const Ledger& l, const QString& locFld, bool plus)
{
    Session& s = c.s;
    const ModuleRecord& m = c.module;
    if (locFld.isEmpty())
        return;
    // The locks below end with the action's transaction; outside one they would end at once.
    if (!s.db.inTransaction())
        RaiseSysError(s, m.ModCode, QStringLiteral("CheckStockOnAction调用无效，文件操作的事务尚未开始.."), 1);
    const QString itemTable = sql::identifier(m.ItemTblName);
    Result head = s.db.run(QStringLiteral("select ") + sql::identifier(locFld) + QStringLiteral("::text, ")
                               + (m.DateFldName.trimmed().isEmpty() ? QStringLiteral("null::date") : sql::identifier(m.DateFldName) + QStringLiteral("::date"))
                               + QStringLiteral(" from ") + sql::identifier(m.TblName) + QStringLiteral(" where Sid = ?"),
                           {c.docSid});
    if (head.rows() != 1 || head.text(0, 0).trimmed().isEmpty())
        return;
    const QString loc = head.text(0, 0).trimmed();
    const QDate docDate = head.value(0, 1).toDate();

    // One action at a time per location and item: the keys are taken in one order, so two
    // actions wanting overlapping items wait for each other instead of deadlocking.
    // One statement takes them all, in the order its sorted rows come.
    s.db.run(QStringLiteral("select pg_advisory_xact_lock(K.k) from (select distinct hashtextextended(? || lower(?::text) || '/' || mfSerID::text, 0) as k from ")
                 + itemTable + QStringLiteral(" where Mid = ? order by k) K"),
             {QString(l.holder + QStringLiteral("/")), loc, c.docSid});

    // The stock on the document's date, and the stock at the end of the current period: a
    // document taken back (or approved back-dated) must not leave the later stock below zero
    // either.  An item counted at the location on or after the document's date is left out of
    // the second check: its later stock is the count, whatever the document says.
    const QString sign = plus ? QStringLiteral("") : QStringLiteral("-");
    auto shortItems = [&](const QDate& date, bool afterCounts) {
        calcStock(s, l, loc, StockNormal, m.ItemTblName, c.docSid, date);
        QVariantList params{c.docSid};
        QString q = QStringLiteral("select M.SerCode::text, M.CDesc, A.Qty, coalesce(B.curQty, 0) from (select mfSerID, sum(Qty) as Qty from ")
                    + itemTable
                    + QStringLiteral(" where Mid = ? group by mfSerID) A left join (select mfSerID, sum(Qty) as curQty from ") + l.result + QStringLiteral(" group by mfSerID) B "
                                     "on A.mfSerID = B.mfSerID left join Mf_ItemMast M on M.Sid = A.mfSerID where coalesce(B.curQty, 0) + (")
                    + sign + QStringLiteral("A.Qty) < 0");
        if (afterCounts && docDate.isValid()) {
            q += QStringLiteral(" and not exists (select 1 from ") + l.dates + QStringLiteral(" T where T.mfSerID = A.mfSerID and T.FDate >= ?)");
            params << docDate;
        }
        q += QStringLiteral(" order by M.SerCode limit ?");
        params << qMax(1, s.settings.sysMaxMsgStrListCount);
        return s.db.run(q, params);
    };
    Result shortRows;
    if (docDate.isValid())
        shortRows = shortItems(docDate, false);
    if (shortRows.rows() == 0)
        shortRows = shortItems(QDate(), true);
    if (shortRows.rows() == 0)
        return;
    const QVariant locName = l.secondLocation ? s.db.scalar(QStringLiteral("select CDesc from Mf_Loc where LocCode = ?"), {loc})
                                              : s.db.scalar(QStringLiteral("select CDesc from Mf_Unit where UnitCode = ?"), {loc});
    const QString where = locName.isNull() || locName.toString().trimmed().isEmpty() ? loc : locName.toString().trimmed();
    for (int i = 0; i < shortRows.rows(); ++i) {
        const double qty = shortRows.value(i, 2).toDouble();
        const double required = plus ? -qty : qty;
        s.sysMsgStringList << where + QStringLiteral("没有足够的物料") + shortRows.text(i, 0) + QStringLiteral("(") + shortRows.text(i, 1)
                                  + QStringLiteral(")") + QStringLiteral("完成此单交易..") + QStringLiteral("\r") + QStringLiteral("要求数：")
                                  + formatNumber(required) + QStringLiteral("，当前可用库存数：") + formatNumber(shortRows.value(i, 3).toDouble());
    }
    ShowMsgForm(s, 1);
    throw Abort{};
}

} // namespace

void CheckStockOnAction(const DocActionContext& c)
{
    bool plus = false;
    const QString column = stockCheckColumn(c, &plus);
    checkHolder(c, ownLedger(), column, plus);
}

void CheckVenStockOnAction(const DocActionContext& c)
{
    bool plus = false;
    const QString column = venStockCheckColumn(c, &plus);
    checkHolder(c, vendorLedger(), column, plus);
}

} // namespace kv
