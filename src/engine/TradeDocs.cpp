/*
 * Helpers shared by the sales and purchase documents: lookups for partners, currencies, terms and
 * subjects, checks run before a document moves on (amount cap, profit margin, quantities against
 * an order), the newest approved list price, and SQL for the orders a document may still draw on.
 * Each order check compares per-item sums from three document families: the order, the documents
 * that move goods against it and those that take goods back. Those table names come from an
 * OrderFlow, built by PartnerKind::orderFlow from the fixed customer or supplier description.
 * lockOrder needs an open transaction and holds its lock until that transaction ends, so two
 * actions on the same order run one after the other.
 */
#include "engine/TradeDocs.h"

#include "core/Db.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/Settings.h"
#include "core/SqlText.h"
#include "core/DataSet.h"

#include <cmath>

namespace kv {

namespace {

// The largest number users may enter; a converted price beyond it could not be typed either.
constexpr double kMaxInput = 123456789012345.0;

// Every table and column name from a caller passes through sql::identifier before it goes into a
// statement; values go in as parameters.
QString id(const QString& name) { return sql::identifier(name); }

} // namespace

// Builds PostgreSQL concat() over the six address columns, which skips null parts. For alias "P"
// it gives concat(P.State, P.Prov, P.City, P.Town, P.Street, P.CAddr), with no separators between
// the parts.
QString partnerAddressSql(const QString& alias)
{
    QStringList parts;
    for (const char* c : {"State", "Prov", "City", "Town", "Street", "CAddr"})
        parts << alias + QStringLiteral(".") + QLatin1String(c);
    return QStringLiteral("concat(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
}

// `kindFlag` is used on its own as the where condition, so it must be a boolean column of Mf_Unit
// such as IsCus. `order` is inserted as written, so it may be any order-by expression.
QString partnerDetailsSql(const QString& kindFlag, const QString& order)
{
    return QStringLiteral("select P.UnitCode as Code, P.CDesc as Name, ") + partnerAddressSql(QStringLiteral("P"))
           + QStringLiteral(" as Addr, P.Contact, P.TelNo, P.Cur, P.PayTerm from Mf_Unit P where P.") + id(kindFlag)
           + QStringLiteral(" order by ") + order;
}

Lookup partnerDetails(const QString& kindFlag, const QString& order) { return Lookup::query(partnerDetailsSql(kindFlag, order)); }

// Fixed-rate currencies sort by IsFixedCur before the others. The coalesce keeps a currency
// without a description listed, for example as "USD()" instead of a null name.
Lookup tradeCurrencies()
{
    return Lookup::query(QStringLiteral("select CurCode as Code, CurCode || '(' || coalesce(CDesc, '') || ')' as Name, CurRate from Mf_Cur "
                                        "order by IsFixedCur, CurCode"));
}

Lookup paymentTerms() { return Lookup::query(QStringLiteral("select PTCode as Code, CDesc as Name, PayDays from Mf_PayTerm order by PTCode")); }

Lookup accountingSubjects() { return Lookup::query(QStringLiteral("select FaCode as Code, CDesc as Name from Fa_Class order by FaCode")); }

// Sums quantity times unit price over the document's rows. It returns 0 when the document has no
// rows or every product is null.
double documentAmount(Session& s, const QString& itemTable, int docSid, const QString& qtyField)
{
    return s.db.scalar(QStringLiteral("select coalesce(sum(") + id(qtyField) + QStringLiteral(" * Up), 0)::float8 from ") + id(itemTable)
                           + QStringLiteral(" where Mid = ?"),
                       {docSid})
        .toDouble();
}

// The sum is truncated before the comparison, so 10000000.0 is refused while lower amounts pass. A
// document with no rows sums to 0 and passes.
void checkAmountCap(Session& s, const QString& itemTable, int docSid, const QString& message, const QString& qtyField)
{
    // Compared in the database's decimals: 9999999.999999 is still under the cap.
    if (s.db.scalar(QStringLiteral("select coalesce(trunc(sum(") + id(qtyField) + QStringLiteral(" * Up)), 0) > 9999999 from ") + id(itemTable)
                        + QStringLiteral(" where Mid = ?"),
                    {docSid})
            .toBool())
        refuse(s, message);
}

// Asks the user before the action when the document's home-currency amount earns less than the
// minimum margin over material cost. Any answer but Yes throws Abort. Items without a cost are
// listed first.
void checkProfitMargin(Session& s, const QString& mainTable, const QString& itemTable, int docSid, const QString& actionText,
                       const QString& emptyText)
{
    // The setting is a fraction: 0.1 means 10%. Zero or below turns the whole check off.
    const double minRate = s.settings.MinProfitMargin;
    if (minRate <= 0)
        return;
    const QString tail = QStringLiteral("该文件吗？");
    // Only items with no non-null TotalUp in Cst_v_MatCost are listed, in row order. At most
    // sysMaxMsgStrListCount of them are listed, and never fewer than one.
    Result uncosted = s.db.run(QStringLiteral("select M.SerCode::text, M.CDesc from ") + id(itemTable)
                                   + QStringLiteral(" B join Mf_ItemMast M on M.Sid = B.mfSerID where B.Mid = ? and B.mfSerID not in "
                                                    "(select mfSerID from Cst_v_MatCost where TotalUp is not null) order by B.Sn limit ?"),
                               {docSid, qMax(1, s.settings.sysMaxMsgStrListCount)});
    if (uncosted.rows() > 0) {
        for (int i = 0; i < uncosted.rows(); ++i)
            s.sysMsgStringList << QStringLiteral("未能计算物品") + uncosted.text(i, 0) + QStringLiteral("(") + uncosted.text(i, 1)
                                      + QStringLiteral(")的成本，确实需要继续") + actionText + tail;
        ShowMsgForm(s, 0);
    }
    // Row count, sales amount converted with the header currency's rate, and cost. A missing rate
    // or missing Up makes that row's product null, so sum leaves it out. The cost is null when no
    // row has a cost.
    Result fig = s.db.run(QStringLiteral("select count(B.Sid), coalesce(sum(B.Qty * B.Up * C.CurRate), 0)::float8, sum(B.Qty * V.totalUp)::float8 from ")
                              + id(itemTable) + QStringLiteral(" B join ") + id(mainTable)
                              + QStringLiteral(" A on A.Sid = B.Mid left join Mf_Cur C on C.CurCode = A.Cur "
                                               "left join Cst_v_MatCost V on V.mfSerID = B.mfSerID where B.Mid = ?"),
                          {docSid});
    // A document with no rows has no figures to judge. The user only confirms the action, and the
    // margin question is not asked.
    if (fig.value(0, 0).toInt() == 0) {
        if (s.prompter.question(emptyText + actionText + tail) != Answer::Yes)
            throw Abort{};
        return;
    }
    const double salAmt = fig.value(0, 1).toDouble();
    const double cstAmt = fig.value(0, 2).toDouble(); // null: no item has a cost
    // The profit is rounded to cents for the message only; the rate is computed from the unrounded
    // figures.
    const double profit = std::round((salAmt - cstAmt) * 100.0) / 100.0;
    // Without a cost there is no rate to compare: the user decides on the figures alone.
    const bool noCost = cstAmt == 0;
    const double difRate = noCost ? 0 : (salAmt - cstAmt) / cstAmt * 100.0;
    // The margin passes when difRate is at least minRate×100, within 0.00001. With minRate 0.1,
    // sales 110 and cost 100 give 10%, which passes. Sales 109 give 9% and the question is asked.
    // With no cost the question is always asked, without a rate.
    if (!noCost && !(minRate * 100.0 > difRate + 0.00001))
        return;
    const QString rate = noCost ? QString() : QStringLiteral("(") + formatNumber(std::round(difRate * 100.0) / 100.0) + QStringLiteral("%)");
    const QString question = QStringLiteral("依照当前BOM和材料价，按本币计算，本单金额：") + formatNumber(salAmt) + QStringLiteral("，成本金额")
                             + formatNumber(cstAmt) + QStringLiteral("，利润为") + formatNumber(profit) + rate + QStringLiteral("\n")
                             + QStringLiteral("小于财务设定的最低利润率(") + formatNumber(minRate * 100.0) + QStringLiteral("%)，确实需要继续") + actionText
                             + tail;
    if (s.prompter.question(question) != Answer::Yes)
        throw Abort{};
}

// The newest unit price of `item` on an approved (status 7 or 8) list dated up to `until`
// inclusive, converted from the list's currency into `cur`. For example, Up 10 at rate 7 into a
// currency at rate 1 gives 70.
QVariant newestPrice(Session& s, const PriceSource& src, int item, const QString& cur, const QDate& until)
{
    // Newest by date, then by row: the date and the row's key are compared one after the
    // other, never folded into one number.
    const QString order = src.newestKeyFirst ? QStringLiteral(" desc") : QStringLiteral(" asc");
    const QString date = QStringLiteral("A.") + id(src.dateField);
    // The parameters follow the placeholders in the text: `cur` appears first because of the OC
    // join, then the item, then the optional date.
    QVariantList params{cur, item};
    QString q = QStringLiteral("select round(B.Up * nullif(LC.CurRate, 0) / nullif(OC.CurRate, 0), 6)::float8 from ") + id(src.itemTable)
                + QStringLiteral(" B join ") + id(src.mainTable)
                + QStringLiteral(" A on A.Sid = B.Mid left join Mf_Cur LC on LC.CurCode = A.Cur left join Mf_Cur OC on OC.CurCode = ? "
                                 "where B.mfSerID = ? and A.docStatus in (7, 8) and B.Up is not null and ")
                + date + QStringLiteral(" is not null");
    if (until.isValid()) {
        q += QStringLiteral(" and ") + date + QStringLiteral(" <= ?");
        params << until;
    }
    // Rows of the same date are ordered by Sid, ascending or descending as the source says, so
    // only that tie-break changes with newestKeyFirst.
    q += QStringLiteral(" order by ") + date + QStringLiteral(" desc, B.Sid") + order + QStringLiteral(" limit 1");
    const QVariant v = s.db.scalar(q, params);
    // A zero or missing rate on the newest row makes its converted price null. No price is
    // returned then, and older rows are not tried.
    if (v.isNull() || std::fabs(v.toDouble()) > kMaxInput)
        return {};
    return v;
}

// pg_advisory_xact_lock is released only when the transaction ends. The key is "order/<order table
// lowercased>/<trimmed number>", so callers locking the same order wait for each other. Different
// keys whose hashes collide also wait.
void lockOrder(Session& s, const OrderFlow& f, const QString& orderNum)
{
    if (!s.db.inTransaction())
        RaiseSysError(s, 0, QStringLiteral("lockOrder调用无效，文件操作的事务尚未开始.."), 1);
    s.db.run(QStringLiteral("select pg_advisory_xact_lock(hashtextextended(?, 0))"),
             {QString(QStringLiteral("order/") + f.orderMain.toLower() + QStringLiteral("/") + orderNum.trimmed())});
}

// Finds the first document row, by Sn, whose item is on no row of a non-voided (status below 9)
// order with that number. It returns "name(code)", with empty parts for an unknown item. It
// returns an empty string when every item is on the order.
QString itemNotOnOrder(Session& s, const OrderFlow& f, int docSid, const QString& orderNum)
{
    Result r = s.db.run(QStringLiteral("select coalesce(M.CDesc, '') || '(' || coalesce(M.SerCode::text, '') || ')' from ") + id(f.docItem)
                            + QStringLiteral(" B left join Mf_ItemMast M on M.Sid = B.mfSerID where B.Mid = ? and not exists (select 1 from ")
                            + id(f.orderItem) + QStringLiteral(" OI join ") + id(f.orderMain)
                            + QStringLiteral(" OA on OA.Sid = OI.Mid where OA.docNum = ? and OA.docStatus < 9 and OI.mfSerID = B.mfSerID) "
                                             "order by B.Sn limit 1"),
                        {docSid, orderNum.trimmed()});
    return r.rows() ? r.text(0, 0) : QString();
}

namespace {
// Over the items of the rows of `rowsTable` under `rowsSid`, the first that the order's moving
// documents `moved` (a condition on their header A, with a Sid parameter when `movedBySid`)
// carry beyond the approved order plus the back documents `back` (the same); false when none.
bool firstMovedBeyondOrder(Session& s, const OrderFlow& f, const QString& moveMain, const QString& moveItem, const QString& backMain,
                           const QString& backItem, const QString& rowsTable, int rowsSid, const QString& orderNum, const QString& moved,
                           const QString& back, QString* itemName, double* excess)
{
    const QString on = QStringLiteral("A.") + id(f.orderField) + QStringLiteral(" = ?");
    const QString num = orderNum.trimmed();
    const QString sum = QStringLiteral("select B.mfSerID, sum(B.") + id(f.qtyField) + QStringLiteral(") as Qty from ");
    // The parameters follow the placeholders: rowsSid for mine, the number for ordered, then the
    // number and optionally rowsSid for moved, then the same for back. A '?' in a condition is
    // taken to be its single Sid placeholder.
    QVariantList params{rowsSid, num, num};
    if (moved.contains(QLatin1Char('?')))
        params << rowsSid;
    params << num;
    if (back.contains(QLatin1Char('?')))
        params << rowsSid;
    // Only items on the checked rows are compared, each at its first Sn. For example, ordered 100,
    // moved 140 and back 30 give 140 > 130, so the result is an excess of 10. Moved 120 would
    // pass. The order side counts only approved orders.
    Result r = s.db.run(
        QStringLiteral("with mine as (select mfSerID, min(Sn) as Sn from ") + id(rowsTable) + QStringLiteral(" where Mid = ? group by mfSerID), ordered as (")
            + sum + id(f.orderItem) + QStringLiteral(" B join ") + id(f.orderMain)
            + QStringLiteral(" A on A.Sid = B.Mid where A.docNum = ? and A.docStatus in (7, 8) group by B.mfSerID), moved as (") + sum + id(moveItem)
            + QStringLiteral(" B join ") + id(moveMain) + QStringLiteral(" A on A.Sid = B.Mid where ") + on + QStringLiteral(" and ") + moved
            + QStringLiteral(" group by B.mfSerID), back as (") + sum + id(backItem) + QStringLiteral(" B join ") + id(backMain)
            + QStringLiteral(" A on A.Sid = B.Mid where ") + on + QStringLiteral(" and ") + back
            + QStringLiteral(" group by B.mfSerID) "
                             "select coalesce(M.CDesc, M.SerCode::text), (coalesce(V.Qty, 0) - coalesce(O.Qty, 0) - coalesce(K.Qty, 0))::float8 "
                             "from mine I left join ordered O on O.mfSerID = I.mfSerID left join moved V on V.mfSerID = I.mfSerID "
                             "left join back K on K.mfSerID = I.mfSerID left join Mf_ItemMast M on M.Sid = I.mfSerID "
                             "where coalesce(V.Qty, 0) > coalesce(O.Qty, 0) + coalesce(K.Qty, 0) order by I.Sn limit 1"),
        params);
    if (r.rows() == 0)
        return false;
    if (itemName)
        *itemName = r.text(0, 0);
    if (excess)
        *excess = r.value(0, 1).toDouble();
    return true;
}
} // namespace

// The checked document is counted whatever its status, but only while its order column holds this
// number. The other moving documents count when approved, or, without `approvedOnly`, when not
// voided. Only approved back documents are counted.
bool excessOnOrder(Session& s, const OrderFlow& f, int docSid, const QString& orderNum, bool approvedOnly, QString* itemName,
                   double* excess)
{
    const QString counted = approvedOnly ? QStringLiteral("(A.Sid = ? or A.docStatus in (7, 8))") : QStringLiteral("(A.Sid = ? or A.docStatus < 9)");
    return firstMovedBeyondOrder(s, f, f.docMain, f.docItem, f.backMain, f.backItem, f.docItem, docSid, orderNum, counted,
                                 QStringLiteral("A.docStatus in (7, 8)"), itemName, excess);
}

// Tells whether, without this return, the approved moving documents would exceed the approved
// order plus the remaining approved returns. The checked rows are the return's own.
bool withdrawnReturnLeavesExcess(Session& s, const OrderFlow& f, int returnSid, const QString& orderNum, QString* itemName, double* excess)
{
    // The return's flow names the returns as its documents and the moving ones as its back ones.
    return firstMovedBeyondOrder(s, f, f.backMain, f.backItem, f.docMain, f.docItem, f.docItem, returnSid, orderNum,
                                 QStringLiteral("A.docStatus in (7, 8)"), QStringLiteral("A.Sid <> ? and A.docStatus in (7, 8)"), itemName,
                                 excess);
}

// Lists one row per row of every approved order with this number, so an item on two rows appears
// twice. The number is quoted into the text because the result is a plain statement.
QString orderItemsSearchSql(const OrderFlow& f, const QString& orderNum)
{
    return QStringLiteral("select M.Sid, M.Sid as mfSerID, M.SerCode as Code, M.CDesc as Name, M.Model, M.Spec, B.") + id(f.qtyField)
           + QStringLiteral(" from ") + id(f.orderItem)
           + QStringLiteral(" B join ") + id(f.orderMain)
           + QStringLiteral(" A on A.Sid = B.Mid join Mf_ItemMast M on M.Sid = B.mfSerID where A.docStatus in (7, 8) and A.docNum = ")
           + sql::quoted(orderNum.trimmed()) + QStringLiteral(" order by B.Sn");
}

namespace {

// The documents (`main`, `item`) against one order whose quantities are summed per item: those
// that `counted` picks, a condition on their header A that takes the checked document's Sid as
// its parameter when `bySid`.
struct Counted {
    QString main, item, counted;
    // When true, the condition's '?' takes the checked document's Sid, after the order number.
    bool bySid = false;
};

// Over the items of the rows of `rowsTable` under `rowsSid`, in row order, the first of which
// the documents `taken` take back more than the documents `given` gave out; false when none,
// else both quantities and the item's name (as "name(code)" when `withCode`).
bool firstTakenBeyondGiven(Session& s, const OrderFlow& f, const QString& rowsTable, int rowsSid, const QString& orderNum, const Counted& given,
                           const Counted& taken, double* givenQty, double* takenQty, QString* itemName, bool withCode)
{
    const QString on = QStringLiteral("A.") + id(f.orderField) + QStringLiteral(" = ?");
    const auto sums = [&](const Counted& c) -> QString {
        return QStringLiteral("(select B.mfSerID, sum(B.") + id(f.qtyField) + QStringLiteral(") as Qty from ") + id(c.item) + QStringLiteral(" B join ") + id(c.main)
               + QStringLiteral(" A on A.Sid = B.Mid where ") + on + QStringLiteral(" and ") + c.counted + QStringLiteral(" group by B.mfSerID)");
    };
    const QString num = orderNum.trimmed();
    // The parameter list mirrors the statement: rowsSid for mine, then for each of given and taken
    // the number followed by the Sid when bySid.
    QVariantList params{rowsSid};
    for (const Counted* c : {&given, &taken}) {
        params << num;
        if (c->bySid)
            params << rowsSid;
    }
    // Compares per item only, in the checked document's row order. For example, given 50 and taken
    // 60 match, and the result reports 50 and 60. Taken equal to given passes.
    Result r = s.db.run(QStringLiteral("with mine as (select mfSerID, min(Sn) as Sn from ") + id(rowsTable)
                            + QStringLiteral(" where Mid = ? group by mfSerID), given as ") + sums(given) + QStringLiteral(", taken as ") + sums(taken)
                            + QStringLiteral(" select coalesce(G.Qty, 0)::float8, coalesce(T.Qty, 0)::float8, "
                                             "coalesce(M.CDesc, '') || '(' || coalesce(M.SerCode::text, '') || ')', coalesce(M.CDesc, M.SerCode::text) from mine I "
                                             "left join given G on G.mfSerID = I.mfSerID left join taken T on T.mfSerID = I.mfSerID "
                                             "left join Mf_ItemMast M on M.Sid = I.mfSerID "
                                             "where coalesce(T.Qty, 0) > coalesce(G.Qty, 0) order by I.Sn limit 1"),
                        params);
    if (r.rows() == 0)
        return false;
    if (givenQty)
        *givenQty = r.value(0, 0).toDouble();
    if (takenQty)
        *takenQty = r.value(0, 1).toDouble();
    // Column 2 is "name(code)" with empty parts for missing values. Column 3 is the name, or the
    // code when there is no name.
    if (itemName)
        *itemName = r.text(0, withCode ? 2 : 3);
    return true;
}

} // namespace

// Here `f` is a return's flow, so the back documents are the deliveries. Returns include this one
// whatever its status, plus the approved ones or, without `approvedOnly`, all non-voided ones.
bool returnBeyondDelivered(Session& s, const OrderFlow& f, int docSid, const QString& orderNum, bool approvedOnly, double* delivered,
                           double* returned, QString* itemName)
{
    const Counted deliveries{f.backMain, f.backItem, QStringLiteral("A.docStatus in (7, 8)")};
    const Counted returns{f.docMain, f.docItem,
                          approvedOnly ? QStringLiteral("(A.Sid = ? or A.docStatus in (7, 8))") : QStringLiteral("(A.Sid = ? or A.docStatus < 9)"), true};
    return firstTakenBeyondGiven(s, f, f.docItem, docSid, orderNum, deliveries, returns, delivered, returned, itemName, false);
}

// Used when this moving document is withdrawn. For example, this document delivered 40, others 20,
// and approved returns are 30. Since 30 > 20, the result reports moved 20 and back 30.
bool withdrawalLeavesBackBeyond(Session& s, const OrderFlow& f, int docSid, const QString& orderNum, QString* itemName, double* moved,
                                double* back)
{
    // What the order's other approved documents moved, against what its approved back
    // documents took back.
    const Counted others{f.docMain, f.docItem, QStringLiteral("A.Sid <> ? and A.docStatus in (7, 8)"), true};
    const Counted backs{f.backMain, f.backItem, QStringLiteral("A.docStatus in (7, 8)")};
    return firstTakenBeyondGiven(s, f, f.docItem, docSid, orderNum, others, backs, moved, back, itemName, true);
}

const PartnerKind& customerKind()
{
    // The static is built once on the first call, and every call returns the same object.
    static const PartnerKind k = [] {
        PartnerKind c;
        c.codeField = QStringLiteral("CusCode");
        c.flag = QStringLiteral("IsCus");
        c.caption = QStringLiteral("客户");
        c.prefix = QStringLiteral("Cus");
        c.qtyField = QStringLiteral("Qty");
        c.prices = PriceSource{QStringLiteral("Sal_CatMain"), QStringLiteral("Sal_CatItem")};
        c.listPriceCaption = QStringLiteral("输入物品编码后从已审批的价目表中自动调入最新价格");
        c.marginChecked = true;
        c.orderStem = QStringLiteral("Sal_CusOrd");
        c.moveStem = QStringLiteral("Sal_Dn");
        c.backStem = QStringLiteral("Sal_Ret");
        c.orderField = QStringLiteral("CusOrd");
        c.orderCaption = QStringLiteral("销售合约");
        c.orderRef = QStringLiteral("CusPO");
        c.excessAllowed = &SysSettings::dnExcess;
        c.moveName = QStringLiteral("送货");
        // approvedDependentOfOrder tries these in this order, so a delivery note is named before a
        // job order.
        c.dependents = {{QStringLiteral("Sal_DnMain"), QStringLiteral("CusOrd"), QStringLiteral("送货单")},
                        {QStringLiteral("Pln_JobMain"), QStringLiteral("CusOrd"), QStringLiteral("制令单")}};
        c.moveShort = QStringLiteral("Dn");
        return c;
    }();
    return k;
}

const PartnerKind& supplierKind()
{
    // Unlike the customer kind, marginChecked and orderRef are not set here. docPrefix is set, and
    // PurQty is the quantity column in every table of the flow.
    static const PartnerKind k = [] {
        PartnerKind v;
        v.codeField = QStringLiteral("VenCode");
        v.flag = QStringLiteral("IsVen");
        v.caption = QStringLiteral("供应商");
        v.prefix = QStringLiteral("Ven");
        v.qtyField = QStringLiteral("PurQty");
        v.prices = PriceSource{QStringLiteral("Pur_CatMain"), QStringLiteral("Pur_CatItem")};
        v.listPriceCaption = QStringLiteral("输入物品编码后从已审批的采购价目表中自动调入最新价格");
        v.orderStem = QStringLiteral("Pur_Po");
        v.moveStem = QStringLiteral("Pur_Rcv");
        v.backStem = QStringLiteral("Pur_Ret");
        v.orderField = QStringLiteral("PurPO");
        v.orderCaption = QStringLiteral("采购PO");
        v.dependents = {{QStringLiteral("Pur_RcvMain"), QStringLiteral("PurPO"), QStringLiteral("收货单")}};
        v.excessAllowed = &SysSettings::purExcess;
        v.moveName = QStringLiteral("收货");
        v.moveShort = QStringLiteral("Rcv");
        v.docPrefix = QStringLiteral("采购");
        return v;
    }();
    return k;
}

// Checks the dependent tables in the order they are listed. It returns the caption of the first
// approved document that names the order, followed by its trimmed number, taking the lowest Sid.
// It returns an empty string when none does.
QString approvedDependentOfOrder(Session& s, const PartnerKind& k, const QString& orderNum)
{
    for (const PartnerKind::Dependent& d : k.dependents) {
        const QVariant num = s.db.scalar(QStringLiteral("select docNum from ") + id(d.table) + QStringLiteral(" where ") + id(d.orderColumn)
                                             + QStringLiteral(" = ? and docStatus in (7, 8) order by Sid limit 1"),
                                         {orderNum.trimmed()});
        if (!num.isNull())
            return d.caption + num.toString().trimmed();
    }
    return {};
}

// Swaps the moving and back stems for a document that takes goods back. For customers, false gives
// Sal_DnMain/Sal_DnItem as the documents and Sal_RetMain/Sal_RetItem as the backs, and true gives
// the reverse.
OrderFlow PartnerKind::orderFlow(bool takesBack) const
{
    const QString doc = takesBack ? backStem : moveStem, back = takesBack ? moveStem : backStem;
    return OrderFlow{orderStem + QStringLiteral("Main"), orderStem + QStringLiteral("Item"), doc + QStringLiteral("Main"), doc + QStringLiteral("Item"),
                     back + QStringLiteral("Main"), back + QStringLiteral("Item"), orderField, qtyField};
}

// Stock quantity = purchase quantity × PrUomRate; PurQty 3 with rate 12 gives Qty 36. A missing
// item, a null rate or a zero rate counts as rate 1.
void setStockQtyFromPurchase(Session& s, DataSet& row)
{
    const QVariant rate = row[QStringLiteral("mfSerID")].isNull()
                              ? QVariant()
                              : s.db.scalar(QStringLiteral("select PrUomRate::float8 from Mf_ItemMast where Sid = ?"), {row[QStringLiteral("mfSerID")].asInt()});
    row[QStringLiteral("Qty")] = row[QStringLiteral("PurQty")].asFloat() * (rate.isNull() || rate.toDouble() == 0 ? 1.0 : rate.toDouble());
}

// `units` holds every item's purchase unit and rate. The two lookup fields read it through mfSerID
// = Sid, so it must stay open while `rows` shows them.
void addPurchaseUnitFields(Session& s, DataSet& rows, DataSet& units)
{
    units.open(s.db, QStringLiteral("select Sid, PrUom, PrUomRate from Mf_ItemMast"));
    rows.addLookupField(QStringLiteral("qryPrUom"), units, {QStringLiteral("mfSerID")}, {QStringLiteral("Sid")}, QStringLiteral("PrUom"));
    rows.addLookupField(QStringLiteral("qryPrUomRate"), units, {QStringLiteral("mfSerID")}, {QStringLiteral("Sid")}, QStringLiteral("PrUomRate"));
}

namespace {

// Starts the select list with Code and Name and a trailing comma after the extra columns. The
// caller must append one more column and orderFrom.
QString orderPartnerSql(const QString& extraColumns)
{
    return QStringLiteral("select A.docNum as Code, G.CDesc as Name, ") + (extraColumns.isEmpty() ? QString() : extraColumns + QStringLiteral(", "));
}

// The left join keeps an order whose partner code matches no Mf_Unit row, with a null Name.
QString orderFrom(const OrderFlow& f, const QString& partnerField)
{
    return QStringLiteral(" from ") + id(f.orderMain) + QStringLiteral(" A left join Mf_Unit G on G.UnitCode = A.") + id(partnerField);
}

} // namespace

// Lists approved orders with `flagName` set to 1 while some item still has room to move. Moves by
// other documents count unless voided, and approved back documents give room again. `docSid`
// itself is left out.
QString ordersToMoveSql(const OrderFlow& f, const QString& partnerField, const QString& extraColumns, const QString& flagName, int docSid,
                        bool excessAllowed)
{
    const QString qty = id(f.qtyField);
    const QString sid = QString::number(docSid);
    // The order quantity is summed per item within this header. For example, ordered 100, moved by
    // others 80 and returned 10 leave 100 > 70, so the flag is 1.
    const QString left = QStringLiteral("(select 1 from (select mfSerID, sum(") + qty + QStringLiteral(") as Qty from ") + id(f.orderItem)
                         + QStringLiteral(" where Mid = A.Sid group by mfSerID) I where I.Qty > coalesce((select sum(DI.") + qty
                         + QStringLiteral(") from ") + id(f.docItem) + QStringLiteral(" DI join ") + id(f.docMain) + QStringLiteral(" D on D.Sid = DI.Mid where D.")
                         + id(f.orderField) + QStringLiteral(" = A.docNum and D.docStatus < 9 and D.Sid <> ") + sid
                         + QStringLiteral(" and DI.mfSerID = I.mfSerID), 0) - coalesce((select sum(RI.") + qty + QStringLiteral(") from ") + id(f.backItem)
                         + QStringLiteral(" RI join ") + id(f.backMain) + QStringLiteral(" R on R.Sid = RI.Mid where R.") + id(f.orderField)
                         + QStringLiteral(" = A.docNum and R.docStatus in (7, 8) and RI.mfSerID = I.mfSerID), 0))");
    QString q = orderPartnerSql(extraColumns) + QStringLiteral("case when exists ") + left + QStringLiteral(" then 1 else 0 end as ")
                + id(flagName) + orderFrom(f, partnerField) + QStringLiteral(" where A.docStatus in (7, 8)");
    // Without excess allowed, orders with nothing left drop out. The order already named on the
    // current document stays, so an open document still finds its own order.
    if (!excessAllowed)
        q = QStringLiteral("select * from (") + q + QStringLiteral(") X where X.") + id(flagName) + QStringLiteral(" = 1 or X.Code in (select ")
            + id(f.orderField) + QStringLiteral(" from ") + id(f.docMain) + QStringLiteral(" where Sid = ") + sid + QStringLiteral(")");
    return q + QStringLiteral(" order by Code");
}

// Here `f` is a return's flow: back documents are the deliveries and documents are the returns.
// CanRet is 1 while some item's approved deliveries exceed its non-voided returns other than
// `docSid`.
QString ordersToReturnSql(const OrderFlow& f, const QString& partnerField, const QString& extraColumns, int docSid)
{
    const QString qty = id(f.qtyField);
    const QString sid = QString::number(docSid);
    const QString given = QStringLiteral("(select 1 from (select DI.mfSerID, sum(DI.") + qty + QStringLiteral(") as Qty from ") + id(f.backItem)
                          + QStringLiteral(" DI join ") + id(f.backMain) + QStringLiteral(" D on D.Sid = DI.Mid where D.") + id(f.orderField)
                          + QStringLiteral(" = A.docNum and D.docStatus in (7, 8) group by DI.mfSerID) I where I.Qty > coalesce((select sum(RI.") + qty
                          + QStringLiteral(") from ") + id(f.docItem) + QStringLiteral(" RI join ") + id(f.docMain) + QStringLiteral(" R on R.Sid = RI.Mid where R.")
                          + id(f.orderField) + QStringLiteral(" = A.docNum and R.docStatus < 9 and R.Sid <> ") + sid
                          + QStringLiteral(" and RI.mfSerID = I.mfSerID), 0))");
    // Only orders with at least one approved delivery are listed, and no status filter is put on
    // the order itself. Orders with nothing left to return drop out unless the current document
    // names them.
    return QStringLiteral("select * from (") + orderPartnerSql(extraColumns) + QStringLiteral("case when exists ") + given
           + QStringLiteral(" then 1 else 0 end as CanRet") + orderFrom(f, partnerField) + QStringLiteral(" where exists (select 1 from ") + id(f.backMain)
           + QStringLiteral(" D where D.") + id(f.orderField) + QStringLiteral(" = A.docNum and D.docStatus in (7, 8))) X where X.CanRet = 1 or X.Code in (select ")
           + id(f.orderField) + QStringLiteral(" from ") + id(f.docMain) + QStringLiteral(" where Sid = ") + sid + QStringLiteral(") order by Code");
}

} // namespace kv
