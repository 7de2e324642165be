#include "framework/PricedDocForms.h"

#include "core/Errors.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/Settings.h"
#include "core/SqlText.h"
#include "framework/DBGrid.h"
#include "framework/Declare.h"
#include "framework/FieldControls.h"
#include "framework/Module.h"
#include "framework/TradeDocs.h"
#include "security/Rights.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMenu>

namespace kv {

using namespace Qt::StringLiterals;

TPricedDocCostView::TPricedDocCostView(Session& s, int code, const PricedDoc& doc, int docSid) : TViewBaseForm(s, code)
{
    setWindowTitle(doc.costTitle);
    // No cost, no rate: the difference is shown, the rate is left empty.
    setQuery(u"select B.Sn, M.SerCode, M.CDesc, B.Qty, B.Up, A.Cur, C.CurRate, B.Qty*B.Up*C.CurRate as HomeAmt, "
             "V.matUp*B.Qty as MatAmt, V.ProcUp*B.Qty as ProcAmt, V.totalUp*B.Qty as CstAmt, "
             "B.Qty*B.Up*C.CurRate - coalesce(V.totalUp, 0)*B.Qty as DifAmt, "
             "(B.Qty*B.Up*C.CurRate - V.totalUp*B.Qty) / nullif(V.totalUp*B.Qty, 0) as ProfitRate from "_s
                 + sql::identifier(doc.itemTable) + u" B join "_s + sql::identifier(doc.mainTable)
                 + u" A on A.Sid = B.Mid left join Mf_ItemMast M on M.Sid = B.mfSerID "
                   "left join Mf_Cur C on C.CurCode = A.Cur left join Cst_v_MatCost V on V.mfSerID = B.mfSerID where B.Mid = ? order by B.Sn"_s,
             {docSid});
    columns()
        .column(u"SerCode"_s, u"物料编码"_s, 90).column(u"CDesc"_s, u"物料名称"_s, 120).column(u"Qty"_s, u"数量"_s, 70)
        .column(u"Up"_s, u"单价"_s, 70).column(u"Cur"_s, u"币种"_s, 50).column(u"CurRate"_s, u"汇率"_s, 60)
        .column(u"HomeAmt"_s, u"本币金额"_s, 90).column(u"MatAmt"_s, u"材料成本"_s, 90).column(u"ProcAmt"_s, u"加工成本"_s, 90)
        .column(u"CstAmt"_s, u"总成本"_s, 90).column(u"DifAmt"_s, u"差额"_s, 90).column(u"ProfitRate"_s, u"利润率"_s, 70);
}

TPricedDocList::TPricedDocList(Session& s, int code, const PricedDoc& doc) : TqryBaseForm(s, code), doc_(doc)
{
    from(sql::identifier(doc.mainTable) + u" A left join Mf_Unit G on A.CusCode=G.UnitCode left join Mf_Cur C on A.Cur=C.CurCode "
                                          "left join (select Mid, sum(Qty*Up) as Amt from "_s
         + sql::identifier(doc.itemTable) + u" group by Mid) B on B.Mid=A.Sid"_s);
    CostViewAction = BaseFormPopupMenu->addAction(doc.costTitle, this, [this] { runCommand(session(), [&] { CostView(); }); });
    CostViewAction->setObjectName(u"CostViewAction"_s);
}

void TPricedDocList::customerColumns()
{
    columns()
        .column(u"A.FDate"_s, u"交货日期"_s, 80)
        .column(u"A.CusCode"_s, u"客户"_s, 70)
        .column(u"G.CDesc as CusName"_s, u"客户名称"_s, 120);
}

void TPricedDocList::amountColumns()
{
    columns()
        .column(u"A.Cur"_s, u"币种"_s, 50)
        .column(u"B.Amt"_s, u"金额"_s, 90)
        .column(u"B.Amt*C.CurRate as HomeAmt"_s, u"本币金额"_s, 90)
        .column(u"(select CDesc from Mf_Cur where IsFixedCur limit 1) as HomeCur"_s, u"本币"_s, 50);
}

void TPricedDocList::finish()
{
    documentColumns();
    useCodeBox(u"客户："_s, u"select UnitCode as Code, CDesc as Name from Mf_Unit where IsCus order by CDesc"_s, u"G.unitCode"_s);
    // Delivery dates lie ahead: the documents still to deliver are listed with the recent ones.
    const QDate today = GetServerDate(session());
    useDatePanel(today.addDays(-30), today.addDays(90), true, u"A.FDate"_s);
    sortBy(u"FDate"_s);
}

void TPricedDocList::CostView()
{
    if (!rights().Other)
        kv::refuse(session(), u"错误，查看成本需要获得其它权限.."_s);
    const int sid = currentSid();
    if (sid <= 0)
        return;
    TPricedDocCostView view(session(), Tag(), doc_, sid);
    session().prompter.execModal(&view);
}

TPricedDocEdit::TPricedDocEdit(Session& s, int code, const PricedDoc& doc, int autoPriceRow)
    : TEditBaseForm(s, code), doc_(doc), autoPriceRow_(autoPriceRow)
{
}

// The data sets outlive this part of the window: their handlers must not call into it while
// the base closes them.
TPricedDocEdit::~TPricedDocEdit()
{
    BaseEditItemDataSet.afterPost = nullptr;
    BaseEditItemDataSet.afterDelete = nullptr;
    BaseEditItemDataSet.onFieldChange = nullptr;
    EditBaseDataSet.onFieldChange = nullptr;
}

double TPricedDocEdit::rowsAmount()
{
    DataSet& it = BaseEditItemDataSet;
    const int qty = it.findField(u"Qty"_s), up = it.findField(u"Up"_s);
    double sum = 0;
    for (int r = 0; r < it.recordCount(); ++r)
        sum += it.rowValue(r, qty).toDouble() * it.rowValue(r, up).toDouble();
    return sum;
}

void TPricedDocEdit::FormShow()
{
    if (!isSetUp()) {
        Session& s = session();
        Customers.open(s.db, partnerDetailsSql(u"IsCus"_s));
        Terms.open(s.db, u"select PTCode, PayDays from Mf_PayTerm"_s);
        DataSet& h = EditBaseDataSet;
        h.addLookupField(u"qryCusAddr"_s, Customers, {u"CusCode"_s}, {u"Code"_s}, u"Addr"_s);
        h.addLookupField(u"qryContact"_s, Customers, {u"CusCode"_s}, {u"Code"_s}, u"Contact"_s);
        h.addLookupField(u"qryTelNo"_s, Customers, {u"CusCode"_s}, {u"Code"_s}, u"TelNo"_s);
        h.addLookupField(u"qryPayDays"_s, Terms, {u"PayTerm"_s}, {u"PTCode"_s}, u"PayDays"_s);
        h.onFieldChange = [this](DataSet&, const Field& f) { headerChanged(f.name); };
        DataSet& it = BaseEditItemDataSet;
        it.addCalcField(u"Amt"_s, 1);
        // No price, no amount: an empty price is not a price of 0.
        it.onCalcFields = [](DataSet& d) {
            d[u"Amt"_s] = d[u"Up"_s].isNull() ? QVariant() : QVariant(d[u"Qty"_s].asFloat() * d[u"Up"_s].asFloat());
        };
        it.onFieldChange = [this](DataSet&, const Field& f) {
            if (f.name.compare(u"mfSerID"_s, Qt::CaseInsensitive) == 0)
                itemChosen();
        };
        it.afterPost = [this](DataSet&) { RowsChanged(); };
        it.afterDelete = [this](DataSet&) { RowsChanged(); };
        setUp();
        BaseEditItemGrid->setColumnFooter(u"Amt"_s, GridColumn::Sum);
        BaseEditItemGrid->setToolTip(u"总金额超过千万无效..."_s);
        QWidget* page = headerPage(QString());
        FieldDecl at;
        at.row = autoPriceRow_;
        at.col = 0;
        at.span = 3;
        AutoPrice = new QCheckBox(u"输入物品编码后从已审批的价目表中自动调入最新价格"_s, page);
        AutoPrice->setObjectName(u"AutoPrice"_s);
        AutoPrice->setGeometry(binder()->grid().labelRect(at).united(binder()->grid().controlRect(at)));
        connect(AutoPrice, &QCheckBox::toggled, this, [this](bool on) {
            if (on && EditBaseDataSet[u"Cur"_s].asString().trimmed().isEmpty())
                runCommand(session(), [&] {
                    AutoPrice->setChecked(false);
                    refuse(u"请先选择结算币种.."_s);
                });
        });
        SetUpMore();
    }
    AutoPrice->setChecked(false);
    TEditBaseForm::FormShow();
    AutoPrice->setVisible(IsEditing);
    RowsChanged();
}

void TPricedDocEdit::EditBaseDataSetNewRecord() { EditBaseDataSet[u"Cur"_s] = session().settings.FixedCur; }

void TPricedDocEdit::EditModifyClick()
{
    TEditBaseForm::EditModifyClick();
    AutoPrice->setVisible(IsEditing);
}

void TPricedDocEdit::EditCancelClick()
{
    TEditBaseForm::EditCancelClick();
    if (!IsEditing) {
        AutoPrice->setChecked(false);
        AutoPrice->hide();
        RowsChanged();
    }
}

void TPricedDocEdit::BaseEditItemDataSetBeforePost()
{
    TEditBaseForm::BaseEditItemDataSetBeforePost();
    if (BaseEditItemDataSet[u"Up"_s].asFloat() <= 0)
        refuse(u"请输入有效单价或者删除空行.."_s);
    if (BaseEditItemDataSet[u"Qty"_s].asFloat() <= 0)
        refuse(u"请输入有效数量或者删除空行.."_s);
}

void TPricedDocEdit::EditSaveClick()
{
    auto blank = [this](const char* f) { return EditBaseDataSet[QLatin1String(f)].asString().trimmed().isEmpty(); };
    if (blank("CusCode"))
        refuse(u"请选择客户.."_s);
    if (blank("Cur"))
        refuse(u"请选择结算币种.."_s);
    if (blank("PayTerm"))
        refuse(u"请选择结算方式.."_s);
    if (EditBaseDataSet[u"FDate"_s].isNull())
        refuse(u"请输入交货日期.."_s);
    CheckSaveMore();
    TEditBaseForm::EditSaveClick();
    if (SavedOk) {
        AutoPrice->setChecked(false);
        AutoPrice->hide();
    }
}

void TPricedDocEdit::DocActionGridDblClick()
{
    const int act = ActionCode();
    if (module().MustApp() && !IsEditing && BaseDocSid != 0) {
        const QString action = DocActionDataSet.active() && !DocActionDataSet.isEmpty()
                                   ? DocActionDataSet.value(u"msgText"_s).toString().trimmed()
                                   : QString();
        if (act == 12)
            checkAmountCap(session(), doc_.itemTable, BaseDocSid, doc_.capText);
        if (act == 12 || act == 24 || act == 57)
            checkProfitMargin(session(), doc_.mainTable, doc_.itemTable, BaseDocSid, action, doc_.emptyText);
    }
    TEditBaseForm::DocActionGridDblClick();
}

void TPricedDocEdit::headerChanged(const QString& field)
{
    if (!IsEditing)
        return;
    if (field.compare(u"CusCode"_s, Qt::CaseInsensitive) == 0) {
        // The customer's currency and payment term replace what the document had.
        if (Customers.locate(u"Code"_s, EditBaseDataSet[u"CusCode"_s].asString())) {
            EditBaseDataSet[u"Cur"_s] = Customers.value(u"Cur"_s);
            EditBaseDataSet[u"PayTerm"_s] = Customers.value(u"PayTerm"_s);
        }
    } else if (field.compare(u"Cur"_s, Qt::CaseInsensitive) == 0 && AutoPrice) {
        // Prices taken so far were in the other currency.
        AutoPrice->setChecked(false);
    }
    HeaderChanged(field);
}

void TPricedDocEdit::itemChosen()
{
    if (!IsEditing || !AutoPrice || !AutoPrice->isChecked() || BaseEditItemDataSet[u"mfSerID"_s].isNull())
        return;
    const QVariant up = newestPrice(session(), PriceSource{u"Sal_CatMain"_s, u"Sal_CatItem"_s}, BaseEditItemDataSet[u"mfSerID"_s].asInt(),
                                    EditBaseDataSet[u"Cur"_s].asString());
    if (!up.isNull())
        BaseEditItemDataSet[u"Up"_s] = up;
}

} // namespace kv
