#include "framework/OrderDocForms.h"

#include "core/Services.h"
#include "core/Session.h"
#include "core/Settings.h"
#include "core/SqlText.h"
#include "framework/Workflow.h"

namespace kv {

using namespace Qt::StringLiterals;

TOrderDocList::TOrderDocList(Session& s, int code, const OrderDoc& doc, const QString& dateTitle, const QString& expr, const QString& title,
                             int width)
    : TqryBaseForm(s, code)
{
    const OrderFlow& f = doc.flow;
    from(sql::identifier(f.docMain) + u" A left join "_s + sql::identifier(f.orderMain) + u" O on O.docNum=A."_s + sql::identifier(f.orderField)
         + u" left join Mf_Unit G on G.UnitCode=O."_s + sql::identifier(doc.partner.codeField) + u" left join Mf_Loc L on L.LocCode=A.LocCode"_s);
    columns()
        .column(u"A.FDate"_s, dateTitle, 80)
        .column(u"A."_s + f.orderField, doc.orderCaption, 100)
        .column(u"G.CDesc as "_s + doc.partner.prefix + u"Name"_s, doc.partner.caption + u"名称"_s, 120)
        .column(u"A.LocCode"_s, u"库存地点"_s, 70)
        .column(u"L.CDesc as LocName"_s, u"地点名称"_s, 90)
        .column(expr, title, width);
    documentColumns();
    useCodeBox(u"库存地点："_s, u"select LocCode as Code, CDesc as Name from Mf_Loc order by LocCode"_s, u"A.locCode"_s);
    useDatePanel(u"A.FDate"_s, -30);
    sortBy(u"FDate"_s);
}

TOrderDocEditForm::TOrderDocEditForm(Session& s, int code, const OrderDoc& doc) : TEditBaseForm(s, code), doc_(doc)
{
    items()
        .column(u"Sn"_s, u"序号"_s, 40).readOnly()
        .column(u"mfSerID"_s, u"物料"_s, Lookup::items(), 120);
    if (doc_.partner.purchaseUnits())
        items()
            .column(u"qryPrUom"_s, u"采购单位"_s, 60).readOnly()
            .column(u"PurQty"_s, u"采购数量"_s, 80)
            .column(u"Qty"_s, u"库存数量"_s, 80).readOnly();
    else
        items().column(u"Qty"_s, u"数量"_s, 80);
    items().column(u"Remark"_s, u"备注"_s, 160);
}

Lookup TOrderDocEditForm::orderLookup()
{
    Lookup l;
    l.sql = [this](Session&) { return ordersSql(); };
    return l;
}

QString TOrderDocEditForm::ordersSql() const
{
    QStringList extra;
    if (!doc_.orderRef.isEmpty())
        extra << u"A."_s + sql::identifier(doc_.orderRef);
    if (const QString more = moreOrderColumns(); !more.isEmpty())
        extra << more;
    const QString columns = extra.join(u", "_s);
    if (doc_.takesBack)
        return ordersToReturnSql(doc_.flow, doc_.partner.codeField, columns, BaseDocSid);
    const bool excess = doc_.excessAllowed && session().settings.*doc_.excessAllowed;
    return ordersToMoveSql(doc_.flow, doc_.partner.codeField, columns, doc_.flagName, BaseDocSid, excess);
}

void TOrderDocEditForm::FormShow()
{
    if (!isSetUp()) {
        Orders.open(session().db, ordersSql());
        DataSet& h = EditBaseDataSet;
        const QString order = doc_.flow.orderField;
        h.addLookupField(u"qry"_s + doc_.partner.prefix + u"Name"_s, Orders, {order}, {u"Code"_s}, u"Name"_s);
        if (!doc_.orderRef.isEmpty())
            h.addLookupField(u"qry"_s + doc_.orderRef, Orders, {order}, {u"Code"_s}, doc_.orderRef);
        if (doc_.partner.purchaseUnits())
            addPurchaseUnitFields(session(), BaseEditItemDataSet, Units);
        BaseAddBeforeItemsControl(order, doc_.orderCaption);
        BaseAddItemSearch(doc_.searchTitle, OrderItems);
    }
    TEditBaseForm::FormShow();
}

void TOrderDocEditForm::EditBaseDataSetNewRecord() { EditBaseDataSet[u"FDate"_s] = GetServerDate(session()); }

void TOrderDocEditForm::BaseCalcMfCodeIndexSQLStr()
{
    BaseMfCodeIndexSQLStr = orderItemsSearchSql(doc_.flow, orderNum());
    TEditBaseForm::BaseCalcMfCodeIndexSQLStr();
}

void TOrderDocEditForm::BaseEditItemDataSetBeforePost()
{
    // The stock quantity first: the row checks of a stock document look at it.
    if (doc_.partner.purchaseUnits())
        setStockQtyFromPurchase(session(), BaseEditItemDataSet);
    TEditBaseForm::BaseEditItemDataSetBeforePost();
}

void TOrderDocEditForm::EditSaveClick()
{
    if (orderNum().isEmpty())
        refuse(doc_.orderMissing);
    TEditBaseForm::EditSaveClick();
}

void TOrderDocEditForm::DocActionInTransaction(const DocActionContext& c)
{
    if (c.actCode != 12 && c.actCode != 57)
        return;
    Session& s = session();
    const QString order = orderNum();
    lockOrder(s, doc_.flow, order);
    const bool approving = c.actCode == 57;
    QString name;
    if (doc_.takesBack) {
        double given = 0, returned = 0;
        if (returnBeyondDelivered(s, doc_.flow, c.docSid, order, approving, &given, &returned, &name))
            refuse(returnExcessText(order, name, given, returned));
        return;
    }
    if (!approving)
        if (const QString item = itemNotOnOrder(s, doc_.flow, c.docSid, order); !item.isEmpty())
            refuse(notOnOrderText(order, item));
    if (doc_.excessAllowed && s.settings.*doc_.excessAllowed)
        return;
    double excess = 0;
    if (excessOnOrder(s, doc_.flow, c.docSid, order, approving, &name, &excess))
        refuse(excessText(order, name, excess));
}

QString TOrderDocEditForm::notOnOrderText(const QString& order, const QString& item) const
{
    return u"错误，"_s + doc_.orderCaption + order + u"中不需要"_s + item;
}

QString TOrderDocEditForm::excessText(const QString&, const QString&, double) const { return {}; }

QString TOrderDocEditForm::returnExcessText(const QString&, const QString&, double, double) const { return {}; }

} // namespace kv
