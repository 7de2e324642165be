/*
 * Documents priced per row. TPricedEditForm gives rows of quantity, price and computed amount, a
 * summed amount footer, and a check box that fills a chosen item's price from the newest approved
 * price list. It wires its data set handlers once, on the first show, and calls hooks such as
 * headerChanged, itemChosen, autoPriceRefusal, SetUpMore and RowsChanged that subclasses extend;
 * its destructor clears those handlers. A cost view compares each row's home-currency amount with
 * the item's cost, and addCostView puts it in a list's popup menu behind the Other right. The
 * customer document edit window and the forms for customers given only by name build on these
 * parts.
 */
#include "framework/PricedDocForms.h"

#include "core/Services.h"
#include "core/Session.h"
#include "core/Settings.h"
#include "core/SqlText.h"
#include "framework/TradeDocs.h"
#include "framework/DBGrid.h"
#include "framework/FieldControls.h"
#include "framework/Module.h"
#include "security/Rights.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMenu>

namespace kv {

using namespace Qt::StringLiterals;

TPricedEditForm::TPricedEditForm(Session& s, int code, const QString& autoPriceCaption, int tickRow)
    : TEditBaseForm(s, code), autoPriceCaption_(autoPriceCaption), tickRow_(tickRow)
{
    // Amt is read-only because it is calculated from Qty and Up.
    items()
        .column(QStringLiteral("Sn"), QStringLiteral("序号"), 40).readOnly()
        .column(QStringLiteral("mfSerID"), QStringLiteral("物料"), Lookup::items(), 120)
        .column(QStringLiteral("Qty"), QStringLiteral("数量"), 80)
        .column(QStringLiteral("Up"), QStringLiteral("单价"), 80)
        .column(QStringLiteral("Amt"), QStringLiteral("金额"), 90).readOnly()
        .column(QStringLiteral("Remark"), QStringLiteral("备注"), 160);
}

// The data sets outlive this part of the window: their handlers must not call into it while
// the base closes them.
TPricedEditForm::~TPricedEditForm()
{
    BaseEditItemDataSet.afterPost = nullptr;
    BaseEditItemDataSet.afterDelete = nullptr;
    BaseEditItemDataSet.onFieldChange = nullptr;
    EditBaseDataSet.onFieldChange = nullptr;
}

// Sums Qty times Up over every row by index. An empty value reads as 0, so rows 2 × 3.5 and 4 × 1
// give 11.
double TPricedEditForm::rowsAmount()
{
    DataSet& it = BaseEditItemDataSet;
    const int qty = it.findField(u"Qty"_s), up = it.findField(u"Up"_s);
    double sum = 0;
    for (int r = 0; r < it.recordCount(); ++r)
        sum += it.rowValue(r, qty).toDouble() * it.rowValue(r, up).toDouble();
    return sum;
}

void TPricedEditForm::FormShow()
{
    if (!isSetUp()) {
        // Header changes reach headerChanged only while editing, so loading a document does not
        // reset the check box.
        EditBaseDataSet.onFieldChange = [this](DataSet&, const Field& f) {
            if (IsEditing)
                headerChanged(f.name);
        };
        DataSet& it = BaseEditItemDataSet;
        // Amt is a calculated field, filled by onCalcFields below.
        it.addCalcField(QStringLiteral("Amt"), 1);
        // No price, no amount: an empty price is not a price of 0.
        it.onCalcFields = [](DataSet& d) {
            // For example, Qty 4 with Up 2.5 gives Amt 10, while an empty Up leaves Amt empty.
            d[QStringLiteral("Amt")] = d[QStringLiteral("Up")].isNull() ? QVariant()
                                                                         : QVariant(d[QStringLiteral("Qty")].asFloat() * d[QStringLiteral("Up")].asFloat());
        };
        it.onFieldChange = [this](DataSet&, const Field& f) {
            // The field name is compared case-insensitively.
            if (f.name.compare(QStringLiteral("mfSerID"), Qt::CaseInsensitive) == 0)
                itemChosen();
        };
        // Every post or delete of a row calls RowsChanged.
        it.afterPost = [this](DataSet&) { RowsChanged(); };
        it.afterDelete = [this](DataSet&) { RowsChanged(); };
        setUp();
        // The footer shows the sum of Amt over the rows.
        BaseEditItemGrid->setColumnFooter(QStringLiteral("Amt"), GridColumn::Sum);
        BaseEditItemGrid->setToolTip(QStringLiteral("总金额超过千万无效..."));
        QWidget* page = headerPage(QString());
        FieldDecl at;
        // The check box covers the label and control area of row tickRow_, from column 0 across
        // three columns.
        at.row = tickRow_;
        at.col = 0;
        at.span = 3;
        AutoPrice = new QCheckBox(autoPriceCaption_, page);
        AutoPrice->setObjectName(QStringLiteral("AutoPrice"));
        AutoPrice->setGeometry(binder()->grid().labelRect(at).united(binder()->grid().controlRect(at)));
        connect(AutoPrice, &QCheckBox::toggled, this, [this](bool on) {
            // Unticking needs no check.
            if (!on)
                return;
            runCommand(session(), [&] {
                const QString refusal = autoPriceRefusal();
                if (!refusal.isEmpty()) {
                    // The box is unticked before the refusal, so a refused tick does not stay on.
                    AutoPrice->setChecked(false);
                    refuse(refusal);
                }
            });
        });
        SetUpMore();
    }
    // On every show the box starts unticked and is visible only while editing; RowsChanged then
    // runs for the rows just loaded.
    AutoPrice->setChecked(false);
    TEditBaseForm::FormShow();
    AutoPrice->setVisible(IsEditing);
    RowsChanged();
}

void TPricedEditForm::EditModifyClick()
{
    TEditBaseForm::EditModifyClick();
    AutoPrice->setVisible(IsEditing);
}

void TPricedEditForm::EditCancelClick()
{
    TEditBaseForm::EditCancelClick();
    // Cancelling may leave the window still editing; the box is reset and hidden only once editing
    // has ended.
    if (!IsEditing) {
        AutoPrice->setChecked(false);
        AutoPrice->hide();
        RowsChanged();
    }
}

void TPricedEditForm::EditSaveClick()
{
    TEditBaseForm::EditSaveClick();
    // After a failed save the window keeps editing, with the box as it was.
    if (SavedOk) {
        AutoPrice->setChecked(false);
        AutoPrice->hide();
    }
}

void TPricedEditForm::BaseEditItemDataSetBeforePost()
{
    TEditBaseForm::BaseEditItemDataSetBeforePost();
    // The base checks run first. Then a price or quantity of 0 or below is refused, so no row is
    // posted without both.
    if (BaseEditItemDataSet[QStringLiteral("Up")].asFloat() <= 0)
        refuse(QStringLiteral("请输入有效单价或者删除空行.."));
    if (BaseEditItemDataSet[QStringLiteral("Qty")].asFloat() <= 0)
        refuse(QStringLiteral("请输入有效数量或者删除空行.."));
}

QString TPricedEditForm::autoPriceRefusal()
{
    // Auto prices are looked up in the document's currency, so a currency must be chosen first.
    return EditBaseDataSet[QStringLiteral("Cur")].asString().trimmed().isEmpty() ? QStringLiteral("请先选择结算币种..") : QString();
}

void TPricedEditForm::headerChanged(const QString& field)
{
    // A change of currency unticks the box, since auto prices are taken in the document's
    // currency. The box may not exist yet, because the header handler is set before it is created.
    if (field.compare(QStringLiteral("Cur"), Qt::CaseInsensitive) == 0 && AutoPrice)
        AutoPrice->setChecked(false);
}

QString TPricedEditForm::actionText() const
{
    // Gives the trimmed msgText of the current action row, or an empty string when the action data
    // set is closed or has no row.
    return DocActionDataSet.active() && !DocActionDataSet.isEmpty() ? DocActionDataSet.value(QStringLiteral("msgText")).toString().trimmed()
                                                                      : QString();
}

QVariant TPricedEditForm::autoPriceOf(int item)
{
    // Gives the item's newest price from the Sal_CatMain and Sal_CatItem price lists in the
    // header's currency; null means there is no price.
    return newestPrice(session(), PriceSource{QStringLiteral("Sal_CatMain"), QStringLiteral("Sal_CatItem")}, item,
                       EditBaseDataSet[QStringLiteral("Cur")].asString());
}

void TPricedEditForm::checkSaleAction(int actCode, const QString& capMessage)
{
    // The amount cap is checked only for action code 12. The profit margin is checked for 12, 24
    // and 57, with the action's message text and the question asked for an empty document.
    if (actCode == 12)
        checkAmountCap(session(), module().ItemTblName, BaseDocSid, capMessage);
    if (actCode == 12 || actCode == 24 || actCode == 57)
        checkProfitMargin(session(), module().TblName, module().ItemTblName, BaseDocSid, actionText(), QStringLiteral("此订单空白，确实需要继续"));
}

void TPricedEditForm::itemChosen()
{
    // Acts only while editing with the box ticked and an item chosen; a null price leaves Up as it
    // was.
    if (!IsEditing || !AutoPrice || !AutoPrice->isChecked() || BaseEditItemDataSet[QStringLiteral("mfSerID")].isNull())
        return;
    const QVariant up = autoPriceOf(BaseEditItemDataSet[QStringLiteral("mfSerID")].asInt());
    if (!up.isNull())
        BaseEditItemDataSet[QStringLiteral("Up")] = up;
}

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

QAction* addCostView(TqryBaseForm& list, const PricedDoc& doc)
{
    // The action keeps its own copy of doc and refers to the list whose menu it belongs to.
    QAction* a = list.BaseFormPopupMenu->addAction(doc.costTitle, &list, [&list, doc] {
        runCommand(list.session(), [&] {
            if (!list.rights().Other)
                kv::refuse(list.session(), u"错误，查看成本需要获得其它权限.."_s);
            const int sid = list.currentSid();
            // A sid of 0 or below opens nothing.
            if (sid <= 0)
                return;
            // The view lives on the stack for the length of the modal run.
            TPricedDocCostView view(list.session(), list.Tag(), doc, sid);
            list.session().prompter.execModal(&view);
        });
    });
    a->setObjectName(u"CostViewAction"_s);
    return a;
}

TPricedDocList::TPricedDocList(Session& s, int code, const PricedDoc& doc) : TqryBaseForm(s, code)
{
    // B sums Qty*Up per document, so a document without rows gets a null amount through the left
    // join.
    from(sql::identifier(doc.mainTable) + u" A left join Mf_Unit G on A.CusCode=G.UnitCode left join Mf_Cur C on A.Cur=C.CurCode "
                                          "left join (select Mid, sum(Qty*Up) as Amt from "_s
         + sql::identifier(doc.itemTable) + u" group by Mid) B on B.Mid=A.Sid"_s);
    CostViewAction = addCostView(*this, doc);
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
    // The range runs from 30 days before to 90 days after the server date.
    useDatePanel(today.addDays(-30), today.addDays(90), true, u"A.FDate"_s);
    sortBy(u"FDate"_s);
}

TPricedDocEdit::TPricedDocEdit(Session& s, int code, const PricedDoc& doc, int autoPriceRow)
    : TPricedEditForm(s, code, u"输入物品编码后从已审批的价目表中自动调入最新价格"_s, autoPriceRow), doc_(doc)
{
}

void TPricedDocEdit::FormShow()
{
    if (!isSetUp()) {
        Session& s = session();
        // This block runs once per window. Customer details and pay terms are opened so that
        // address, contact, phone and pay days follow the chosen codes.
        Customers.open(s.db, partnerDetailsSql(u"IsCus"_s));
        Terms.open(s.db, u"select PTCode, PayDays from Mf_PayTerm"_s);
        DataSet& h = EditBaseDataSet;
        h.addLookupField(u"qryCusAddr"_s, Customers, {u"CusCode"_s}, {u"Code"_s}, u"Addr"_s);
        h.addLookupField(u"qryContact"_s, Customers, {u"CusCode"_s}, {u"Code"_s}, u"Contact"_s);
        h.addLookupField(u"qryTelNo"_s, Customers, {u"CusCode"_s}, {u"Code"_s}, u"TelNo"_s);
        h.addLookupField(u"qryPayDays"_s, Terms, {u"PayTerm"_s}, {u"PTCode"_s}, u"PayDays"_s);
    }
    TPricedEditForm::FormShow();
}

// A new document starts in settings.FixedCur.
void TPricedDocEdit::EditBaseDataSetNewRecord() { EditBaseDataSet[u"Cur"_s] = session().settings.FixedCur; }

void TPricedDocEdit::EditSaveClick()
{
    // A field counts as blank when it is empty after trimming.
    auto blank = [this](const char* f) { return EditBaseDataSet[QLatin1String(f)].asString().trimmed().isEmpty(); };
    if (blank("CusCode"))
        refuse(u"请选择客户.."_s);
    if (blank("Cur"))
        refuse(u"请选择结算币种.."_s);
    if (blank("PayTerm"))
        refuse(u"请选择结算方式.."_s);
    if (EditBaseDataSet[u"FDate"_s].isNull())
        refuse(u"请输入交货日期.."_s);
    // Subclass checks run after the common ones and before the save.
    CheckSaveMore();
    TPricedEditForm::EditSaveClick();
}

void TPricedDocEdit::DocActionCheck(int actCode) { checkSaleAction(actCode, doc_.capText); }

void TPricedDocEdit::headerChanged(const QString& field)
{
    // The base runs first, so a currency change still unticks the auto-price box.
    TPricedEditForm::headerChanged(field);
    // A customer found in Customers brings its currency and pay term; a code not found there
    // changes neither.
    if (field.compare(u"CusCode"_s, Qt::CaseInsensitive) == 0 && Customers.locate(u"Code"_s, EditBaseDataSet[u"CusCode"_s].asString())) {
        EditBaseDataSet[u"Cur"_s] = Customers.value(u"Cur"_s);
        EditBaseDataSet[u"PayTerm"_s] = Customers.value(u"PayTerm"_s);
    }
}

TFreeCustomerList::TFreeCustomerList(Session& s, int code, const QString& stem, const QString& dateTitle, const QString& costTitle)
    : TqryBaseForm(s, code)
{
    // The stem is joined as given, as stem + "Main" and stem + "Item".
    from(stem + QStringLiteral("Main A left join Mf_Cur C on A.Cur=C.CurCode left join Mf_Loc L on L.LocCode=A.LocCode "
                               "left join (select Mid, sum(Qty*Up) as Amt from ")
         + stem + QStringLiteral("Item group by Mid) B on B.Mid=A.Sid"));
    columns()
        .column(QStringLiteral("A.FDate"), dateTitle, 80)
        .column(QStringLiteral("A.CusName"), QStringLiteral("客户"), 120)
        .column(QStringLiteral("A.LocCode"), QStringLiteral("库存地点"), 70)
        .column(QStringLiteral("L.CDesc as LocName"), QStringLiteral("地点名称"), 90)
        .column(QStringLiteral("A.Cur"), QStringLiteral("币种"), 50)
        .column(QStringLiteral("B.Amt"), QStringLiteral("金额"), 90)
        .column(QStringLiteral("B.Amt*C.CurRate as HomeAmt"), QStringLiteral("本币金额"), 90)
        .column(QStringLiteral("(select CDesc from Mf_Cur where IsFixedCur limit 1) as HomeCur"), QStringLiteral("本币"), 50);
    documentColumns();
    useCodeBox(QStringLiteral("库存地点："), QStringLiteral("select LocCode as Code, CDesc as Name from Mf_Loc order by LocCode"), QStringLiteral("A.locCode"));
    useDatePanel(QStringLiteral("A.FDate"), -30);
    sortBy(QStringLiteral("FDate"));
    // The cost view is added only when a cost title is given.
    if (!costTitle.isEmpty())
        CostViewAction = addCostView(*this, PricedDoc{stem + u"Main"_s, stem + u"Item"_s, costTitle});
}

TFreeCustomerEditForm::TFreeCustomerEditForm(Session& s, int code, const QString& autoPriceCaption, const QString& dateLabel,
                                             const QString& personField, const QString& personLabel)
    : TPricedEditForm(s, code, autoPriceCaption, 4)
{
    header()
        .field(QStringLiteral("FDate"), dateLabel).at(0, 0)
        .field(QStringLiteral("LocCode"), QStringLiteral("库存地点："), Lookup::changeableLocations()).at(0, 1)
        .field(QStringLiteral("Cur"), QStringLiteral("结算币种："), tradeCurrencies()).at(0, 2)
        .field(QStringLiteral("CusName"), QStringLiteral("客户：")).at(1, 0)
        .field(QStringLiteral("CusContact"), QStringLiteral("联系人：")).at(1, 1)
        .field(QStringLiteral("CusTel"), QStringLiteral("电话：")).at(1, 2)
        .field(QStringLiteral("CusAddress"), QStringLiteral("地址：")).at(2, 0).span(2)
        .field(personField, personLabel).at(2, 2)
        .field(QStringLiteral("FaClass"), QStringLiteral("会计科目："), accountingSubjects()).at(3, 0)
        .field(QStringLiteral("Remark"), QStringLiteral("备注：")).at(3, 1).span(2);
}

void TFreeCustomerEditForm::EditBaseDataSetNewRecord()
{
    EditBaseDataSet[QStringLiteral("Cur")] = session().settings.FixedCur;
    // A new document starts with settings.FixedCur as its currency and the server's date.
    EditBaseDataSet[QStringLiteral("FDate")] = GetServerDate(session());
}

void TFreeCustomerEditForm::saveChecked(const QString& dateMissing)
{
    // The currency and then the date are checked, each refused with its own text, before the base
    // save; the date text comes from the caller.
    if (EditBaseDataSet[QStringLiteral("Cur")].asString().trimmed().isEmpty())
        refuse(QStringLiteral("请选择结算币种.."));
    if (EditBaseDataSet[QStringLiteral("FDate")].isNull())
        refuse(dateMissing);
    TPricedEditForm::EditSaveClick();
}

} // namespace kv
