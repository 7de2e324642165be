/*
 * The list, edit window and quantity query of documents that move goods against an order, or take
 * goods back. PartnerKind::orderFlow supplies the document, order and order-field names for one
 * direction. The edit window builds its order lookup and item search from these. Within the
 * action's transaction it locks the order and refuses actions whose quantity checks fail.
 * orderDocQuantities and TOrderItemQuery give each order's item quantities, with approved and
 * pending kept apart.
 */
#include "forms/OrderDocForms.h"

#include "core/Format.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/Settings.h"
#include "core/SqlText.h"
#include "forms/ViewBaseForm.h"
#include "engine/Workflow.h"

namespace kv {

using namespace Qt::StringLiterals;

TOrderDocList::TOrderDocList(Session& s, int code, const PartnerKind& kind, bool takesBack, const QString& dateTitle, const QString& expr,
                             const QString& title, int width)
    : TqryBaseForm(s, code)
{
    const OrderFlow f = kind.orderFlow(takesBack);
    // The partner comes through the order, not the document: G joins on the order's partner code
    // field.
    from(sql::identifier(f.docMain) + u" A left join "_s + sql::identifier(f.orderMain) + u" O on O.docNum=A."_s + sql::identifier(f.orderField)
         + u" left join Mf_Unit G on G.UnitCode=O."_s + sql::identifier(kind.codeField) + u" left join Mf_Loc L on L.LocCode=A.LocCode"_s);
    columns()
        .column(u"A.FDate"_s, dateTitle, 80)
        .column(u"A."_s + f.orderField, kind.orderCaption, 100)
        .column(u"G.CDesc as "_s + kind.prefix + u"Name"_s, kind.caption + u"名称"_s, 120)
        .column(u"A.LocCode"_s, u"库存地点"_s, 70)
        .column(u"L.CDesc as LocName"_s, u"地点名称"_s, 90)
        .column(expr, title, width);
    documentColumns();
    useCodeBox(u"库存地点："_s, u"select LocCode as Code, CDesc as Name from Mf_Loc order by LocCode"_s, u"A.locCode"_s);
    useDatePanel(u"A.FDate"_s, -30);
    sortBy(u"FDate"_s);
}

TOrderDocEditForm::TOrderDocEditForm(Session& s, int code, const PartnerKind& kind, bool takesBack, const QString& searchTitle,
                                     const QString& dateLabel)
    : TEditBaseForm(s, code), kind_(kind), takesBack_(takesBack), flow_(kind.orderFlow(takesBack)), searchTitle_(searchTitle)
{
    // The order lookup's SQL comes from ordersSql through this form, so it depends on the current
    // document Sid and the settings rather than on text fixed here.
    Lookup orders;
    orders.sql = [this](Session&) { return ordersSql(); };
    header()
        .field(kind_.orderField, kind_.orderCaption + u"："_s, orders).at(0, 0)
        .field(u"FDate"_s, dateLabel).at(0, 1)
        .field(u"LocCode"_s, u"库存地点："_s, Lookup::changeableLocations()).at(0, 2)
        .field(u"qry"_s + kind_.prefix + u"Name"_s, kind_.caption + u"："_s).at(1, 0).readOnly();
    // The order reference field is shown only when the kind names one.
    if (!kind_.orderRef.isEmpty())
        header().field(u"qry"_s + kind_.orderRef, kind_.caption + u"订单号："_s).at(1, 1).readOnly();
    items()
        .column(u"Sn"_s, u"序号"_s, 40).readOnly()
        .column(u"mfSerID"_s, u"物料"_s, Lookup::items(), 120);
    // With purchase units the user enters PurQty, while Qty stays read-only and is set from it
    // before each item row is posted.
    if (kind_.purchaseUnits())
        items()
            .column(u"qryPrUom"_s, u"采购单位"_s, 60).readOnly()
            .column(u"PurQty"_s, u"采购数量"_s, 80)
            .column(u"Qty"_s, u"库存数量"_s, 80).readOnly();
    else
        items().column(u"Qty"_s, u"数量"_s, 80);
    items().column(u"Remark"_s, u"备注"_s, 160);
}

QString TOrderDocEditForm::ordersSql() const
{
    QStringList extra;
    if (!kind_.orderRef.isEmpty())
        extra << u"A."_s + sql::identifier(kind_.orderRef);
    if (const QString more = moreOrderColumns(); !more.isEmpty())
        extra << more;
    const QString columns = extra.join(u", "_s);
    // A return lists orders to take back from. A move lists orders to move against, with the
    // excess flag true only when the kind names a setting and that setting is on in the session.
    if (takesBack_)
        return ordersToReturnSql(flow_, kind_.codeField, columns, BaseDocSid);
    const bool excess = kind_.excessAllowed && session().settings.*kind_.excessAllowed;
    return ordersToMoveSql(flow_, kind_.codeField, columns, u"needMove"_s, BaseDocSid, excess);
}

void TOrderDocEditForm::FormShow()
{
    // The lookups and registrations are made once and before the base FormShow, because the item
    // grid ignores registrations after its first set-up.
    if (!isSetUp()) {
        // Orders is opened before the lookup fields that read from it are added.
        Orders.open(session().db, ordersSql());
        DataSet& h = EditBaseDataSet;
        const QString order = kind_.orderField;
        // The partner name is the Name of the Orders row whose Code equals the header's order
        // field.
        h.addLookupField(u"qry"_s + kind_.prefix + u"Name"_s, Orders, {order}, {u"Code"_s}, u"Name"_s);
        if (!kind_.orderRef.isEmpty())
            h.addLookupField(u"qry"_s + kind_.orderRef, Orders, {order}, {u"Code"_s}, kind_.orderRef);
        if (kind_.purchaseUnits())
            addPurchaseUnitFields(session(), BaseEditItemDataSet, Units);
        BaseAddBeforeItemsControl(order, kind_.orderCaption);
        BaseAddItemSearch(searchTitle_, OrderItems);
    }
    TEditBaseForm::FormShow();
}

// A new document starts on the server's date, not the local one.
void TOrderDocEditForm::EditBaseDataSetNewRecord() { EditBaseDataSet[u"FDate"_s] = GetServerDate(session()); }

void TOrderDocEditForm::BaseCalcMfCodeIndexSQLStr()
{
    // The item search is narrowed to the current order's items and set before the base call, which
    // then reads it.
    BaseMfCodeIndexSQLStr = orderItemsSearchSql(flow_, orderNum());
    TEditBaseForm::BaseCalcMfCodeIndexSQLStr();
}

void TOrderDocEditForm::BaseEditItemDataSetBeforePost()
{
    // The stock quantity first: the row checks of a stock document look at it.
    if (kind_.purchaseUnits())
        setStockQtyFromPurchase(session(), BaseEditItemDataSet);
    TEditBaseForm::BaseEditItemDataSetBeforePost();
}

void TOrderDocEditForm::EditSaveClick()
{
    // An empty order number is refused before the base save runs.
    if (orderNum().isEmpty())
        refuse(u"请输入"_s + kind_.orderCaption + u"号.."_s);
    TEditBaseForm::EditSaveClick();
}

void TOrderDocEditForm::DocActionInTransaction(const DocActionContext& c)
{
    Session& s = session();
    const QString order = orderNum();
    if (!takesBack_ && (c.actCode == 71 || c.actCode == 89)) {
        // Returns are approved against the approved documents that moved the goods: one of
        // them leaves those only when what the order's others moved still covers what came
        // back.
        lockOrder(s, flow_, order);
        QString item;
        double moved = 0, back = 0;
        // The helper also reports the item and both quantities, which the refusal message shows.
        if (withdrawalLeavesBackBeyond(s, flow_, c.docSid, order, &item, &moved, &back))
            refuse(u"错误，"_s + kind_.orderCaption + order + u"中物品"_s + item + u"已审批退货"_s + formatNumber(back) + u"，\n除本"_s
                   + kind_.moveName + u"单外已审批"_s + kind_.moveName + u"只有"_s + formatNumber(moved) + u"，请先处理退货单.."_s);
        return;
    }
    if (takesBack_ && (c.actCode == 71 || c.actCode == 89)) {
        // Taking a return back gives the order back what it took: the goods the order's approved
        // documents moved must still be covered, as when they were approved.
        lockOrder(s, flow_, order);
        // When excess over the order is allowed, only the lock is taken and nothing is checked.
        if (kind_.excessAllowed && s.settings.*kind_.excessAllowed)
            return;
        QString item;
        double excess = 0;
        if (withdrawnReturnLeavesExcess(s, flow_, c.docSid, order, &item, &excess))
            refuse(u"错误，"_s + kind_.orderCaption + order + u"中物品"_s + item + u"已审批"_s + kind_.moveName + u"的数量将超出"_s
                   + kind_.orderCaption + u"数量"_s + formatNumber(excess) + u"，请先处理"_s + kind_.moveName + u"单.."_s);
        return;
    }
    // Only codes 12 and 57 go on to the checks below, and 57 is passed on as approving.
    if (c.actCode != 12 && c.actCode != 57)
        return;
    // Each checking branch locks the order before reading its quantities.
    lockOrder(s, flow_, order);
    const bool approving = c.actCode == 57;
    QString name;
    if (takesBack_) {
        double given = 0, returned = 0;
        if (returnBeyondDelivered(s, flow_, c.docSid, order, approving, &given, &returned, &name))
            refuse(returnExcessText(order, name, given, returned));
        return;
    }
    // Items missing from the order are checked only when not approving (code 12). The excess check
    // runs for both codes.
    if (!approving)
        if (const QString item = itemNotOnOrder(s, flow_, c.docSid, order); !item.isEmpty())
            refuse(notOnOrderText(order, item));
    if (kind_.excessAllowed && s.settings.*kind_.excessAllowed)
        return;
    double excess = 0;
    if (excessOnOrder(s, flow_, c.docSid, order, approving, &name, &excess))
        refuse(excessText(order, name, excess));
}

QString TOrderDocEditForm::notOnOrderText(const QString& order, const QString& item) const
{
    return u"错误，"_s + kind_.orderCaption + order + u"中不需要"_s + item;
}

QString TOrderDocEditForm::excessText(const QString&, const QString&, double) const { return {}; }

QString TOrderDocEditForm::returnExcessText(const QString&, const QString&, double, double) const { return {}; }


// For a table stem X, sums XItem quantities per order and item over XMain rows joined on B.Mid =
// A.Sid. Status 7 or 8 counts as approved, below 7 as pending, and status 9 and above is left out.
QString orderDocQuantities(const QString& stem)
{
    return QStringLiteral("(select A.CusOrd, B.mfSerID, sum(B.Qty) filter (where A.docStatus in (7, 8)) as appQty, "
                          "sum(B.Qty) filter (where A.docStatus < 7) as unAppQty from ")
           + sql::identifier(stem + QStringLiteral("Main")) + QStringLiteral(" A join ") + sql::identifier(stem + QStringLiteral("Item"))
           + QStringLiteral(" B on B.Mid = A.Sid where A.docStatus < 9 group by A.CusOrd, B.mfSerID)");
}

TOrderItemQuery::TOrderItemQuery(Session& s, int code, const OrderItemQuery& q) : TqryBaseForm(s, code)
{
    // q.orderStatus follows "OM.docStatus " directly, so it must be a complete comparison such as
    // "in (7, 8)".
    from(q.lines + QStringLiteral(" A join Sal_CusOrdMain OM on OM.docNum = A.CusOrd and OM.docStatus ") + q.orderStatus
         + QStringLiteral(" left join Mf_Unit G on G.UnitCode = OM.CusCode left join Mf_ItemMast M on M.Sid = A.mfSerID"));
    ColumnsDecl& cols = columns()
                            .column(QStringLiteral("OM.FDate"), QStringLiteral("交货日期"), 80)
                            .column(QStringLiteral("A.CusOrd"), QStringLiteral("销售合约"), 100)
                            .column(QStringLiteral("G.CDesc as CusName"), QStringLiteral("客户名称"), 120)
                            .column(QStringLiteral("M.SerCode"), QStringLiteral("物料编码"), 90)
                            .column(QStringLiteral("M.CDesc as ItemName"), QStringLiteral("物料名称"), 120);
    // The query's own quantity columns come after the fixed ones and before the hidden mfSerID the
    // detail reads.
    for (const OrderItemQuery::Quantity& c : q.quantities)
        cols.column(c.item, c.title, c.width);
    cols.hidden(QStringLiteral("A.mfSerID"));
    useCodeBox(QStringLiteral("客户："), QStringLiteral("select UnitCode as Code, CDesc as Name from Mf_Unit where IsCus order by CDesc"),
               QStringLiteral("G.unitCode"));
    useCheckBox(q.openText, false, q.openPredicate);
    sortBy(QStringLiteral("CusOrd, SerCode"));
    // The detail callback is copied into the lambda, so the lambda does not depend on q once the
    // constructor has returned.
    const auto detail = q.detail;
    addDetailView(*this, q.detailCaption, [this, detail] {
        return detail(session(), Tag(), BaseFormDataSet.value(QStringLiteral("CusOrd")).toString(),
                      BaseFormDataSet.value(QStringLiteral("mfSerID")).toInt());
    });
}

} // namespace kv
