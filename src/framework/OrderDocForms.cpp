#include "framework/OrderDocForms.h"

#include "core/Services.h"
#include "core/Session.h"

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

} // namespace kv
