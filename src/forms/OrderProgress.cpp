/*
 * Builds the order-progress query over one derived table, with one row per approved order and
 * item. That table joins the ordered quantities with the approved and pending quantities of the
 * moving documents and of their returns, and returns are subtracted. The window then adds its
 * columns, a partner box and a check box keeping open rows. A popup view lists the documents
 * behind a row. Every name taken from the PartnerKind is passed through sql::identifier before it
 * enters the SQL text.
 */
#include "forms/OrderProgress.h"

#include "core/Session.h"
#include "core/SqlText.h"
#include "forms/ViewBaseForm.h"


namespace kv {

using namespace Qt::StringLiterals;

namespace {

// Each table and field name built from PartnerKind strings is quoted here as an identifier before
// it is spliced into a query.
QString id(const QString& name) { return sql::identifier(name); }

// Quantities of the documents (or returns) of each order and item: approved, and not yet
// approved.
QString movedLines(const PartnerKind& p, const QString& stem)
{
    // Groups the documents of `stem` by order number and item, leaving out status 9 and above.
    // Statuses 7 and 8 sum into appQty and those below 7 into unAppQty. Example: rows at status 7
    // qty 5, 8 qty 3, 2 qty 4 and 9 qty 10 give appQty 8 and unAppQty 4. A sum whose filter
    // matches no row is null, so callers coalesce it to 0.
    return u"(select A."_s + id(p.orderField) + u" as OrderNum, B.mfSerID, sum(B."_s + id(p.qtyField) + u") filter (where A.docStatus in (7, 8)) as appQty, "
           "sum(B."_s + id(p.qtyField) + u") filter (where A.docStatus < 7) as unAppQty from "_s + id(stem + u"Main"_s) + u" A join "_s
           + id(stem + u"Item"_s) + u" B on B.Mid = A.Sid where A.docStatus < 9 group by A."_s + id(p.orderField) + u", B.mfSerID)"_s;
}

// The documents and returns behind one row: every one that is not void, approved and pending
// quantities apart, returns negative.
class TOrderProgressDetail : public TViewBaseForm {
public:
    TOrderProgressDetail(Session& s, int code, const PartnerKind& p, const QString& order, int item) : TViewBaseForm(s, code)
    {
        setWindowTitle(u"查看"_s + p.moveName + u"明细"_s);
        // One half of the union: %1 is the document-type label, %2 the sign put before the
        // quantity, %3 the table stem, %4 the quantity field and %5 the order field. Each half
        // keeps the placeholders order and item.
        const QString part = u"select A.FDate, %1 as DocType, A.docNum, case when A.docStatus in (7, 8) then %2B.%4 end as appQty, "
                             "case when A.docStatus < 7 then %2B.%4 end as unAppQty from %3Main A join %3Item B on B.Mid = A.Sid "
                             "where A.%5 = ? and B.mfSerID = ? and A.docStatus < 9"_s;
        // Moves take an empty sign and returns take "-", so returns show as negative quantities.
        // The four parameters repeat order and item once for each half. "order by 1, 3" sorts by
        // date, then by document number.
        setQuery(part.arg(sql::quoted(p.docPrefix + p.moveName + u"单"_s), QString(), id(p.moveStem), id(p.qtyField), id(p.orderField))
                     + u" union all "_s + part.arg(sql::quoted(p.docPrefix + u"退货单"_s), u"-"_s, id(p.backStem), id(p.qtyField), id(p.orderField)) + u" order by 1, 3"_s,
                 {order, item, order, item});
        columns()
            .column(u"FDate"_s, u"日期"_s, 80).column(u"DocType"_s, u"单据"_s, 70).column(u"docNum"_s, u"文件编号"_s, 100)
            .column(u"appQty"_s, u"已审批数量"_s, 80).column(u"unAppQty"_s, u"未审批数量"_s, 80);
    }
};

} // namespace

TOrderProgressQuery::TOrderProgressQuery(Session& s, int code, const PartnerKind& p, bool onlyOpen) : TqryBaseForm(s, code), k_(p)
{
    // Quoted names of the quantity field and the order header table, used repeatedly in the
    // derived table below.
    const QString qtyOf = id(p.qtyField), orderMain = id(p.orderStem + u"Main"_s);
    // Column names of the moved and pending quantities, built from the kind's short move word, so
    // each kind gets its own names.
    const QString movedQty = p.moveShort + u"Qty"_s, pendingQty = u"unApp"_s + p.moveShort + u"Qty"_s;
    // 送货 gives 未送数量 and 只显示未送完的.
    const QString move = p.moveName, first = move.left(1);
    // O sums the lines of orders at status 7, D the moves and R the returns. These are
    // full-joined, and R matches on coalesce(O, D), so a return still finds its row when the order
    // line is missing. Moved quantity is D.app − R.app, and difQty is ordQty − D.app + R.app.
    // Example: ordered 10, approved moves 7, approved returns 2 gives moved 5 and difQty 5. The
    // outer filter keeps only numbers of approved orders, and row_number supplies the Sid key in
    // order-then-item order.
    const QString lines =
        u"(select row_number() over (order by X.OrderNum, X.mfSerID) as Sid, X.* from ("
        "select coalesce(O.OrderNum, D.OrderNum, R.OrderNum) as OrderNum, coalesce(O.mfSerID, D.mfSerID, R.mfSerID) as mfSerID, "
        "coalesce(O.ordQty, 0) as ordQty, coalesce(D.appQty, 0) - coalesce(R.appQty, 0) as "_s
        + movedQty + u", coalesce(D.unAppQty, 0) - coalesce(R.unAppQty, 0) as "_s + pendingQty
        + u", coalesce(O.ordQty, 0) - coalesce(D.appQty, 0) + coalesce(R.appQty, 0) as difQty "
          "from (select A.docNum as OrderNum, B.mfSerID, sum(B."_s
        + qtyOf + u") as ordQty from "_s + orderMain + u" A join "_s + id(p.orderStem + u"Item"_s)
        + u" B on B.Mid = A.Sid where A.docStatus = 7 group by A.docNum, B.mfSerID) O full join "_s + movedLines(p, p.moveStem)
        + u" D on D.OrderNum = O.OrderNum and D.mfSerID = O.mfSerID full join "_s + movedLines(p, p.backStem)
        + u" R on R.OrderNum = coalesce(O.OrderNum, D.OrderNum) and R.mfSerID = coalesce(O.mfSerID, D.mfSerID)) X "
          "where X.OrderNum in (select docNum from "_s
        + orderMain + u" where docStatus = 7))"_s;
    // The order header is joined again at status 7 for its delivery date and partner code. Partner
    // and item names come through left joins, so a row whose master record is absent still shows.
    from(lines + u" A join "_s + orderMain + u" OM on OM.docNum = A.OrderNum and OM.docStatus = 7 left join Mf_Unit G on G.UnitCode = OM."_s
         + id(p.codeField) + u" left join Mf_ItemMast M on M.Sid = A.mfSerID"_s);
    columns()
        .column(u"OM.FDate"_s, u"交货日期"_s, 80)
        .column(u"A.OrderNum as "_s + p.orderField, p.orderCaption, 100)
        .column(u"G.CDesc as "_s + p.prefix + u"Name"_s, p.caption + u"名称"_s, 120)
        .column(u"M.SerCode"_s, u"物料编码"_s, 90)
        .column(u"M.CDesc as ItemName"_s, u"物料名称"_s, 120);
    // Only kinds counting in purchase units show the item's purchase unit.
    if (p.purchaseUnits())
        columns().column(u"M.PrUom"_s, u"采购单位"_s, 60);
    // mfSerID is hidden but present, because the detail action reads it from the current row.
    columns()
        .column(u"A.ordQty"_s, u"订单数量"_s, 80)
        .column(u"A."_s + movedQty, u"已"_s + move + u"数量"_s, 80)
        .column(u"A."_s + pendingQty, u"未审批"_s + move + u"数量"_s, 90)
        .column(u"A.difQty"_s, u"未"_s + first + u"数量"_s, 80)
        .hidden(u"A.mfSerID"_s);
    // The box offers the units whose `flag` column holds and filters the rows on G.unitCode.
    useCodeBox(p.caption + u"："_s,
               u"select UnitCode as Code, CDesc as Name from Mf_Unit where "_s + id(p.flag) + u" order by CDesc"_s, u"G.unitCode"_s);
    // `onlyOpen` sets the box's first state; checked, it keeps rows with difQty > 0.
    useCheckBox(u"只显示未"_s + first + u"完的"_s, onlyOpen, u"A.difQty > 0"_s);
    sortBy(p.orderField + u", SerCode"_s);
    // The lambda runs later, so it uses the member copy k_, not `p`. It reads the current row's
    // order, aliased to orderField above, and its item.
    DetailAction = addDetailView(*this, u"查看"_s + move + u"明细"_s, [this] {
        return std::make_unique<TOrderProgressDetail>(session(), Tag(), k_, BaseFormDataSet.value(k_.orderField).toString(),
                                                      BaseFormDataSet.value(u"mfSerID"_s).toInt());
    });
}

} // namespace kv
