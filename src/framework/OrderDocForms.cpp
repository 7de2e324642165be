/*
 * The list and the edit window of documents that move items against an order, both built from a
 * PartnerKind and whether the document takes items back. The kind's order flow supplies the
 * document and order tables and the order number field. The edit window offers orders through
 * ordersSql, as orders to return or orders still to move. On the first show the order data set is
 * opened and the partner name and order reference are hung on it as lookups. On actions 12 and 57
 * the order is locked and the rows are checked against it inside the action's transaction.
 */
#include "framework/OrderDocForms.h"

#include "core/Services.h"
#include "core/Session.h"
#include "core/Settings.h"
#include "core/SqlText.h"
#include "framework/Workflow.h"

namespace kv {

using namespace Qt::StringLiterals;

TOrderDocList::TOrderDocList(Session& s, int code, const PartnerKind& kind, bool takesBack, const QString& dateTitle, const QString& expr,
                             const QString& title, int width)
    : TqryBaseForm(s, code)
{
    const OrderFlow f = kind.orderFlow(takesBack);
    // The partner is reached through the order and not the document, since the document holds only
    // the order number.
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
    Lookup orders;
    // The lookup takes its SQL from ordersSql rather than from text fixed here.
    orders.sql = [this](Session&) { return ordersSql(); };
    header()
        .field(kind_.orderField, kind_.orderCaption + u"："_s, orders).at(0, 0)
        .field(u"FDate"_s, dateLabel).at(0, 1)
        .field(u"LocCode"_s, u"库存地点："_s, Lookup::changeableLocations()).at(0, 2)
        .field(u"qry"_s + kind_.prefix + u"Name"_s, kind_.caption + u"："_s).at(1, 0).readOnly();
    // Only kinds with an order reference show the partner's own order number.
    if (!kind_.orderRef.isEmpty())
        header().field(u"qry"_s + kind_.orderRef, kind_.caption + u"订单号："_s).at(1, 1).readOnly();
    items()
        .column(u"Sn"_s, u"序号"_s, 40).readOnly()
        .column(u"mfSerID"_s, u"物料"_s, Lookup::items(), 120);
    // With purchase units the stock quantity is read-only, because BaseEditItemDataSetBeforePost
    // derives it from the purchase quantity.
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
    // A subclass adds columns through moreOrderColumns; an empty result adds nothing.
    if (const QString more = moreOrderColumns(); !more.isEmpty())
        extra << more;
    const QString columns = extra.join(u", "_s);
    if (takesBack_)
        return ordersToReturnSql(flow_, kind_.codeField, columns, BaseDocSid);
    // excessAllowed is a member pointer into the settings; a kind without one never allows excess.
    const bool excess = kind_.excessAllowed && session().settings.*kind_.excessAllowed;
    return ordersToMoveSql(flow_, kind_.codeField, columns, u"needMove"_s, BaseDocSid, excess);
}

void TOrderDocEditForm::FormShow()
{
    // This block runs once per window. Orders must be open before the lookup fields refer to it,
    // and all of it happens before the base show.
    if (!isSetUp()) {
        Orders.open(session().db, ordersSql());
        DataSet& h = EditBaseDataSet;
        const QString order = kind_.orderField;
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

void TOrderDocEditForm::EditBaseDataSetNewRecord() { EditBaseDataSet[u"FDate"_s] = GetServerDate(session()); }

void TOrderDocEditForm::BaseCalcMfCodeIndexSQLStr()
{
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
    if (orderNum().isEmpty())
        refuse(u"请输入"_s + kind_.orderCaption + u"号.."_s);
    TEditBaseForm::EditSaveClick();
}

void TOrderDocEditForm::DocActionInTransaction(const DocActionContext& c)
{
    // Only action codes 12 and 57 are checked; 57 is treated as approving.
    if (c.actCode != 12 && c.actCode != 57)
        return;
    Session& s = session();
    const QString order = orderNum();
    // The order is locked before its quantities are read in the action's transaction.
    lockOrder(s, flow_, order);
    const bool approving = c.actCode == 57;
    QString name;
    if (takesBack_) {
        double given = 0, returned = 0;
        // A document that takes items back only checks that returns stay within what was
        // delivered; given and returned feed the message.
        if (returnBeyondDelivered(s, flow_, c.docSid, order, approving, &given, &returned, &name))
            refuse(returnExcessText(order, name, given, returned));
        return;
    }
    // Items missing from the order are checked only when not approving.
    if (!approving)
        if (const QString item = itemNotOnOrder(s, flow_, c.docSid, order); !item.isEmpty())
            refuse(notOnOrderText(order, item));
    // When the setting allows excess, moving more than was ordered is not checked.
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

} // namespace kv
