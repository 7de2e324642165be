#include "framework/OrderDocForms.h"

#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlText.h"
#include "framework/ViewBaseForm.h"

namespace kv {

TOrderDocList::TOrderDocList(Session& s, int code, const QString& mainTable, const QString& dateTitle, const QString& expr,
                             const QString& title, int width)
    : TqryBaseForm(s, code)
{
    from(mainTable + QStringLiteral(" A left join Sal_CusOrdMain O on O.docNum=A.CusOrd left join Mf_Unit G on G.UnitCode=O.CusCode "
                                    "left join Mf_Loc L on L.LocCode=A.LocCode"));
    columns()
        .column(QStringLiteral("A.FDate"), dateTitle, 80)
        .column(QStringLiteral("A.CusOrd"), QStringLiteral("销售合约"), 100)
        .column(QStringLiteral("G.CDesc as CusName"), QStringLiteral("客户名称"), 120)
        .column(QStringLiteral("A.LocCode"), QStringLiteral("库存地点"), 70)
        .column(QStringLiteral("L.CDesc as LocName"), QStringLiteral("地点名称"), 90)
        .column(expr, title, width);
    documentColumns();
    useCodeBox(QStringLiteral("库存地点："), QStringLiteral("select LocCode as Code, CDesc as Name from Mf_Loc order by LocCode"), QStringLiteral("A.locCode"));
    useDatePanel(QStringLiteral("A.FDate"), -30);
    sortBy(QStringLiteral("FDate"));
}

TOrderDocEditForm::TOrderDocEditForm(Session& s, int code, const OrderFlow& flow, const QString& searchTitle)
    : TEditBaseForm(s, code), flow_(flow), searchTitle_(searchTitle)
{
    items()
        .column(QStringLiteral("Sn"), QStringLiteral("序号"), 40).readOnly()
        .column(QStringLiteral("mfSerID"), QStringLiteral("物料"), Lookup::items(), 120)
        .column(QStringLiteral("Qty"), QStringLiteral("数量"), 80)
        .column(QStringLiteral("Remark"), QStringLiteral("备注"), 160);
}

Lookup TOrderDocEditForm::orderLookup()
{
    Lookup l;
    l.sql = [this](Session&) { return ordersSql(); };
    return l;
}

void TOrderDocEditForm::FormShow()
{
    if (!isSetUp()) {
        Orders.open(session().db, ordersSql());
        DataSet& h = EditBaseDataSet;
        h.addLookupField(QStringLiteral("qryCusName"), Orders, {QStringLiteral("CusOrd")}, {QStringLiteral("Code")}, QStringLiteral("Name"));
        h.addLookupField(QStringLiteral("qryCusPO"), Orders, {QStringLiteral("CusOrd")}, {QStringLiteral("Code")}, QStringLiteral("CusPO"));
        BaseAddBeforeItemsControl(QStringLiteral("CusOrd"), QStringLiteral("销售合约"));
        BaseAddItemSearch(searchTitle_, OrderItems);
    }
    TEditBaseForm::FormShow();
}

void TOrderDocEditForm::EditBaseDataSetNewRecord() { EditBaseDataSet[QStringLiteral("FDate")] = GetServerDate(session()); }

void TOrderDocEditForm::BaseCalcMfCodeIndexSQLStr()
{
    BaseMfCodeIndexSQLStr = orderItemsSearchSql(flow_, orderNum());
    TEditBaseForm::BaseCalcMfCodeIndexSQLStr();
}

void TOrderDocEditForm::EditSaveClick()
{
    if (orderNum().isEmpty())
        refuse(QStringLiteral("请输入销售合约号.."));
    TEditBaseForm::EditSaveClick();
}

QString orderDocQuantities(const QString& stem)
{
    return QStringLiteral("(select A.CusOrd, B.mfSerID, sum(B.Qty) filter (where A.docStatus in (7, 8)) as appQty, "
                          "sum(B.Qty) filter (where A.docStatus < 7) as unAppQty from ")
           + sql::identifier(stem + QStringLiteral("Main")) + QStringLiteral(" A join ") + sql::identifier(stem + QStringLiteral("Item"))
           + QStringLiteral(" B on B.Mid = A.Sid where A.docStatus < 9 group by A.CusOrd, B.mfSerID)");
}

TOrderItemQuery::TOrderItemQuery(Session& s, int code, const OrderItemQuery& q) : TqryBaseForm(s, code)
{
    from(q.lines + QStringLiteral(" A join Sal_CusOrdMain OM on OM.docNum = A.CusOrd and OM.docStatus ") + q.orderStatus
         + QStringLiteral(" left join Mf_Unit G on G.UnitCode = OM.CusCode left join Mf_ItemMast M on M.Sid = A.mfSerID"));
    ColumnsDecl& cols = columns()
                            .column(QStringLiteral("OM.FDate"), QStringLiteral("交货日期"), 80)
                            .column(QStringLiteral("A.CusOrd"), QStringLiteral("销售合约"), 100)
                            .column(QStringLiteral("G.CDesc as CusName"), QStringLiteral("客户名称"), 120)
                            .column(QStringLiteral("M.SerCode"), QStringLiteral("物料编码"), 90)
                            .column(QStringLiteral("M.CDesc as ItemName"), QStringLiteral("物料名称"), 120);
    for (const OrderItemQuery::Quantity& c : q.quantities)
        cols.column(c.item, c.title, c.width);
    cols.hidden(QStringLiteral("A.mfSerID"));
    useCodeBox(QStringLiteral("客户："), QStringLiteral("select UnitCode as Code, CDesc as Name from Mf_Unit where IsCus order by CDesc"),
               QStringLiteral("G.unitCode"));
    useCheckBox(q.openText, false, q.openPredicate);
    sortBy(QStringLiteral("CusOrd, SerCode"));
    const auto detail = q.detail;
    addDetailView(*this, q.detailCaption, [this, detail] {
        return detail(session(), Tag(), BaseFormDataSet.value(QStringLiteral("CusOrd")).toString(),
                      BaseFormDataSet.value(QStringLiteral("mfSerID")).toInt());
    });
}

} // namespace kv
