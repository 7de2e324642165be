/*
 * Builds the forms of priced trading documents: a shared edit base with a priced item grid and an
 * auto-price box, a per-document cost view, a document list, an edit form for documents tied to a
 * partner record, forms for documents that carry the partner's details themselves, and a return
 * form that warns against its sources and shows the last source prices. TPricedEditForm declares
 * its item columns in the constructor, wires its data set handlers on the first FormShow only, and
 * clears them again in its destructor. Subclasses change behaviour through autoPriceRefusal,
 * autoPriceOf, headerChanged and DocActionCheck. The list and view helpers hand factories to
 * addDetailView, which create a view from the list's current row when the action fires.
 */
#include "forms/PricedDocForms.h"

#include "engine/Periods.h"

#include "core/Db.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/Settings.h"
#include "core/SqlText.h"
#include "engine/TradeDocs.h"
#include "engine/Workflow.h"
#include "forms/DBGrid.h"
#include "forms/FieldControls.h"
#include "engine/Module.h"
#include "security/Rights.h"

#include <QtWidgets/QCheckBox>

namespace kv {

using namespace Qt::StringLiterals;

// Column order depends on kind_.purchaseUnits(). With purchase units, PurQty is the typed quantity
// and Qty follows the amount as the read-only stock quantity. Otherwise Qty itself is typed.
// tickRow_ is kept only to place the auto-price box in FormShow.
TPricedEditForm::TPricedEditForm(Session& s, int code, const PartnerKind& kind, const QString& autoPriceCaption, int tickRow)
    : TEditBaseForm(s, code), kind_(kind), autoPriceCaption_(autoPriceCaption), tickRow_(tickRow)
{
    items()
        .column(QStringLiteral("Sn"), QStringLiteral("序号"), 40).readOnly()
        .column(QStringLiteral("mfSerID"), QStringLiteral("物料"), Lookup::items(), 120);
    if (kind_.purchaseUnits())
        items()
            .column(QStringLiteral("qryPrUom"), QStringLiteral("采购单位"), 60).readOnly()
            .column(QStringLiteral("qryPrUomRate"), QStringLiteral("单位比率"), 60).readOnly()
            .column(QStringLiteral("PurQty"), QStringLiteral("采购数量"), 80);
    else
        items().column(QStringLiteral("Qty"), QStringLiteral("数量"), 80);
    items()
        .column(QStringLiteral("Up"), QStringLiteral("单价"), 80)
        .column(QStringLiteral("Amt"), QStringLiteral("金额"), 90).readOnly();
    if (kind_.purchaseUnits())
        items().column(QStringLiteral("Qty"), QStringLiteral("库存数量"), 80).readOnly();
    items().column(QStringLiteral("Remark"), QStringLiteral("备注"), 160);
}

// The data sets outlive this part of the window: their handlers must not call into it while
// the base closes them.
TPricedEditForm::~TPricedEditForm()
{
    BaseEditItemDataSet.afterPost = nullptr;
    BaseEditItemDataSet.afterDelete = nullptr;
    BaseEditItemDataSet.onFieldChange = nullptr;
    // The header handler also reaches into this object, through headerChanged and AutoPrice, so it
    // is cleared with the item handlers.
    EditBaseDataSet.onFieldChange = nullptr;
}

double TPricedEditForm::rowsAmount()
{
    DataSet& it = BaseEditItemDataSet;
    // The field indexes are resolved once, outside the loop.
    const int qty = it.findField(kind_.qtyField), up = it.findField(u"Up"_s);
    double sum = 0;
    for (int r = 0; r < it.recordCount(); ++r)
        sum += it.rowValue(r, qty).toDouble() * it.rowValue(r, up).toDouble();
    return sum;
}

// The handlers, the calculated field and the auto-price box are created only on the first show,
// guarded by isSetUp. Every later show only resets the box, runs the base show, shows the box
// while editing and reruns RowsChanged.
void TPricedEditForm::FormShow()
{
    if (!isSetUp()) {
        // Header changes reach headerChanged only while editing. Loading a record therefore
        // neither unchecks auto price nor copies partner defaults.
        EditBaseDataSet.onFieldChange = [this](DataSet&, const Field& f) {
            if (IsEditing)
                headerChanged(f.name);
        };
        DataSet& it = BaseEditItemDataSet;
        // Amt is a calculated field with no stored column. Its grid footer sum is set only after
        // setUp().
        it.addCalcField(QStringLiteral("Amt"), 1);
        if (kind_.purchaseUnits())
            addPurchaseUnitFields(session(), it, Units);
        // No price, no amount: an empty price is not a price of 0.
        it.onCalcFields = [qty = kind_.qtyField](DataSet& d) {
            // For example, quantity 3 and price 2.5 give Amt 7.5, while a null price leaves Amt
            // null.
            d[QStringLiteral("Amt")] = d[QStringLiteral("Up")].isNull() ? QVariant()
                                                                         : QVariant(d[qty].asFloat() * d[QStringLiteral("Up")].asFloat());
        };
        // Only a change of the item column, matched case-insensitively, triggers the automatic
        // price.
        it.onFieldChange = [this](DataSet&, const Field& f) {
            if (f.name.compare(QStringLiteral("mfSerID"), Qt::CaseInsensitive) == 0)
                itemChosen();
        };
        it.afterPost = [this](DataSet&) { RowsChanged(); };
        it.afterDelete = [this](DataSet&) { RowsChanged(); };
        setUp();
        BaseEditItemGrid->setColumnFooter(QStringLiteral("Amt"), GridColumn::Sum);
        BaseEditItemGrid->setToolTip(QStringLiteral("总金额超过千万无效..."));
        // The box takes the place of a labelled field at row tickRow_, column 0, spanning 3
        // columns. Its geometry is the union of the label and control rectangles of that cell.
        QWidget* page = headerPage(QString());
        FieldDecl at;
        at.row = tickRow_;
        at.col = 0;
        at.span = 3;
        AutoPrice = new QCheckBox(autoPriceCaption_, page);
        AutoPrice->setObjectName(QStringLiteral("AutoPrice"));
        AutoPrice->setGeometry(binder()->grid().labelRect(at).united(binder()->grid().controlRect(at)));
        // Only checking the box is vetted. When autoPriceRefusal returns text, the box is
        // unchecked before refuse is called. The toggled(false) this emits stops at the early
        // return.
        connect(AutoPrice, &QCheckBox::toggled, this, [this](bool on) {
            if (!on)
                return;
            runCommand(session(), [&] {
                const QString refusal = autoPriceRefusal();
                if (!refusal.isEmpty()) {
                    AutoPrice->setChecked(false);
                    refuse(refusal);
                }
            });
        });
        // SetUpMore runs once, after the box and all handlers exist.
        SetUpMore();
    }
    // Each show starts with auto price off, whatever it was in the last session of the window.
    AutoPrice->setChecked(false);
    TEditBaseForm::FormShow();
    AutoPrice->setVisible(IsEditing);
    RowsChanged();
}

void TPricedEditForm::EditModifyClick()
{
    TEditBaseForm::EditModifyClick();
    // The box is offered only while the record is being edited.
    AutoPrice->setVisible(IsEditing);
}

void TPricedEditForm::EditCancelClick()
{
    TEditBaseForm::EditCancelClick();
    // Only when the cancel really ended editing is the box reset and hidden, and RowsChanged rerun
    // on the restored rows.
    if (!IsEditing) {
        AutoPrice->setChecked(false);
        AutoPrice->hide();
        RowsChanged();
    }
}

void TPricedEditForm::EditSaveClick()
{
    TEditBaseForm::EditSaveClick();
    // A failed save leaves the box as it was, so the user can go on editing with it.
    if (SavedOk) {
        AutoPrice->setChecked(false);
        AutoPrice->hide();
    }
}

void TPricedEditForm::BaseEditItemDataSetBeforePost()
{
    // The stock quantity first: the row checks of a stock document look at it.
    if (kind_.purchaseUnits())
        setStockQtyFromPurchase(session(), BaseEditItemDataSet);
    TEditBaseForm::BaseEditItemDataSetBeforePost();
    // A price or quantity of zero or below is refused. The price is checked first, so a row
    // lacking both reports the price.
    if (BaseEditItemDataSet[QStringLiteral("Up")].asFloat() <= 0)
        refuse(QStringLiteral("请输入有效单价或者删除空行.."));
    if (BaseEditItemDataSet[kind_.qtyField].asFloat() <= 0)
        refuse(QStringLiteral("请输入有效数量或者删除空行.."));
}

// The default rule is that a settlement currency must be chosen, judged after trimming. An empty
// result allows auto price.
QString TPricedEditForm::autoPriceRefusal()
{
    return EditBaseDataSet[QStringLiteral("Cur")].asString().trimmed().isEmpty() ? QStringLiteral("请先选择结算币种..") : QString();
}

void TPricedEditForm::headerChanged(const QString& field)
{
    // Looked-up prices depend on the header currency, so changing Cur drops auto price. AutoPrice
    // is null until the first FormShow.
    if (field.compare(QStringLiteral("Cur"), Qt::CaseInsensitive) == 0 && AutoPrice)
        AutoPrice->setChecked(false);
}

QString TPricedEditForm::actionText() const
{
    // Gives the trimmed msgText of the current action row, or empty when the action set is closed
    // or has no rows. It is used in the margin check and the return confirmation.
    return DocActionDataSet.active() && !DocActionDataSet.isEmpty() ? DocActionDataSet.value(QStringLiteral("msgText")).toString().trimmed()
                                                                      : QString();
}

QVariant TPricedEditForm::autoPriceOf(int item)
{
    // Gives the newest price in kind_.prices for the item in the header's currency. A null result
    // tells itemChosen to leave the price as typed.
    return newestPrice(session(), kind_.prices, item, EditBaseDataSet[QStringLiteral("Cur")].asString());
}

void TPricedEditForm::checkSaleAction(int actCode, const QString& capMessage)
{
    // The amount cap applies to action code 12 only. The profit margin check applies only to kinds
    // with marginChecked, and only for codes 12, 24 and 57.
    if (actCode == 12)
        checkAmountCap(session(), module().ItemTblName, BaseDocSid, capMessage, kind_.qtyField);
    if (kind_.marginChecked && (actCode == 12 || actCode == 24 || actCode == 57))
        checkProfitMargin(session(), module().TblName, module().ItemTblName, BaseDocSid, actionText(), QStringLiteral("此订单空白，确实需要继续"));
}

void TPricedEditForm::itemChosen()
{
    // Nothing happens unless editing with the box checked and an item chosen. A null lookup keeps
    // the price already in the row.
    if (!IsEditing || !AutoPrice || !AutoPrice->isChecked() || BaseEditItemDataSet[QStringLiteral("mfSerID")].isNull())
        return;
    const QVariant up = autoPriceOf(BaseEditItemDataSet[QStringLiteral("mfSerID")].asInt());
    if (!up.isNull())
        BaseEditItemDataSet[QStringLiteral("Up")] = up;
}

TPricedDocCostView::TPricedDocCostView(Session& s, int code, const PricedDoc& doc, int docSid) : TViewBaseForm(s, code)
{
    // For example, quantity 10, price 5, rate 1 and totalUp 4 give HomeAmt 50, CstAmt 40, DifAmt
    // 10 and ProfitRate 0.25.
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

QAction* addDocumentView(TqryBaseForm& list, const QString& title, const QString& refusal, const QString& objectName,
                         const std::function<std::unique_ptr<TViewBaseForm>(int docSid)>& make)
{
    // The factory reads the list's current sid when the action fires and yields nullptr when no
    // row is chosen (sid 0 or below). The list is captured by reference, so it has to outlive the
    // action. make is copied into the lambda.
    return addDetailView(
        list, title,
        [&list, make]() -> std::unique_ptr<TViewBaseForm> {
            const int sid = list.currentSid();
            return sid > 0 ? make(sid) : nullptr;
        },
        objectName, refusal);
}

QAction* addCostView(TqryBaseForm& list, const PricedDoc& doc)
{
    // The cost view uses a fixed refusal and object name. doc is captured by value, so the factory
    // keeps its own copy of the tables and title.
    return addDocumentView(list, doc.costTitle, u"错误，查看成本需要获得其它权限.."_s, u"CostViewAction"_s,
                           [&list, doc](int sid) { return std::make_unique<TPricedDocCostView>(list.session(), list.Tag(), doc, sid); });
}

TPricedDocList::TPricedDocList(Session& s, int code, const PricedDoc& doc, const QString& joins)
    : TqryBaseForm(s, code), partner_(doc.partner)
{
    // Each document is joined to its partner in Mf_Unit by the kind's code field, and to its
    // currency. Its amount comes from a per-document sum of quantity times price over its item
    // rows, grouped by Mid. The extra joins are appended as given.
    from(sql::identifier(doc.mainTable) + u" A left join Mf_Unit G on A."_s + sql::identifier(partner_.codeField)
         + u"=G.UnitCode left join Mf_Cur C on A.Cur=C.CurCode left join (select Mid, sum("_s + sql::identifier(partner_.qtyField)
         + u"*Up) as Amt from "_s + sql::identifier(doc.itemTable) + u" group by Mid) B on B.Mid=A.Sid "_s + joins);
    // The cost action exists only for documents with a cost title.
    if (!doc.costTitle.isEmpty())
        CostViewAction = addCostView(*this, doc);
}

void TPricedDocList::customerColumns()
{
    // The partner name column is aliased from the kind's prefix, so it reads as prefix plus
    // "Name".
    columns()
        .column(u"A.FDate"_s, u"交货日期"_s, 80)
        .column(u"A."_s + partner_.codeField, partner_.caption, 70)
        .column(u"G.CDesc as "_s + partner_.prefix + u"Name"_s, partner_.caption + u"名称"_s, 120);
}

void TPricedDocList::amountColumns(bool withRate)
{
    columns()
        .column(u"A.Cur"_s, u"币种"_s, 50)
        .column(u"B.Amt"_s, u"金额"_s, 90);
    // The rate column is optional, but HomeAmt is always Amt times the currency rate. HomeCur is
    // the description of the first currency flagged IsFixedCur.
    if (withRate)
        columns().column(u"C.CurRate"_s, u"汇率"_s, 60);
    columns()
        .column(u"B.Amt*C.CurRate as HomeAmt"_s, u"本币金额"_s, 90)
        .column(u"(select CDesc from Mf_Cur where IsFixedCur limit 1) as HomeCur"_s, u"本币"_s, 50);
}

void TPricedDocList::finish()
{
    // Subclass columns come before documentColumns, so finish is called after them. The code box
    // filters on G.unitCode and lists Mf_Unit rows whose partner flag column holds.
    documentColumns();
    useCodeBox(partner_.caption + u"："_s,
               u"select UnitCode as Code, CDesc as Name from Mf_Unit where "_s + sql::identifier(partner_.flag) + u" order by CDesc"_s, u"G.unitCode"_s);
    // Delivery dates lie ahead: the documents still to deliver are listed with the recent ones.
    const QDate today = GetServerDate(session());
    // For example, with a server date of 1 May the panel spans 1 April to 30 July.
    useDatePanel(today.addDays(-30), today.addDays(90), true, u"A.FDate"_s);
    sortBy(u"FDate"_s);
}

TPricedDocEdit::TPricedDocEdit(Session& s, int code, const PricedDoc& doc, int autoPriceRow)
    : TPricedEditForm(s, code, doc.partner, doc.partner.listPriceCaption, autoPriceRow), doc_(doc)
{
    const PartnerKind& k = doc.partner;
    // The read-only qry fields have no stored column: FormShow fills them through lookups on the
    // partner code and the payment term.
    header()
        .field(k.codeField, k.caption + u"："_s, partnerDetails(k.flag)).at(0, 0)
        .field(u"FDate"_s, u"交货日期："_s).at(0, 2)
        .field(u"qry"_s + k.prefix + u"Addr"_s, u"地址："_s).at(1, 0).span(2).readOnly()
        .field(u"qryContact"_s, u"联系人："_s).at(1, 2).readOnly()
        .field(u"qryTelNo"_s, u"电话："_s).at(2, 0).readOnly()
        .field(u"Cur"_s, u"结算币种："_s, tradeCurrencies()).at(2, 1)
        .field(u"PayTerm"_s, u"结算方式："_s, paymentTerms()).at(2, 2)
        .field(u"qryPayDays"_s, u"天数："_s).at(3, 0).readOnly();
}

void TPricedDocEdit::FormShow()
{
    // The lookup sets are opened, and the lookup fields added, only once, before the base show.
    // Address, contact and telephone are keyed by the partner Code, and the pay days by PTCode.
    if (!isSetUp()) {
        Session& s = session();
        Partners.open(s.db, partnerDetailsSql(doc_.partner.flag));
        Terms.open(s.db, u"select PTCode, PayDays from Mf_PayTerm"_s);
        DataSet& h = EditBaseDataSet;
        const QString code = doc_.partner.codeField;
        h.addLookupField(u"qry"_s + doc_.partner.prefix + u"Addr"_s, Partners, {code}, {u"Code"_s}, u"Addr"_s);
        h.addLookupField(u"qryContact"_s, Partners, {code}, {u"Code"_s}, u"Contact"_s);
        h.addLookupField(u"qryTelNo"_s, Partners, {code}, {u"Code"_s}, u"TelNo"_s);
        h.addLookupField(u"qryPayDays"_s, Terms, {u"PayTerm"_s}, {u"PTCode"_s}, u"PayDays"_s);
    }
    TPricedEditForm::FormShow();
}

// A new document starts in the session's fixed currency.
void TPricedDocEdit::EditBaseDataSetNewRecord() { EditBaseDataSet[u"Cur"_s] = session().settings.FixedCur; }

void TPricedDocEdit::EditSaveClick()
{
    auto blank = [this](const QString& f) { return EditBaseDataSet[f].asString().trimmed().isEmpty(); };
    // Partner, currency, payment term and delivery date are checked in that order, and the first
    // one missing is refused. CheckSaveMore runs only after all four pass.
    if (blank(doc_.partner.codeField))
        refuse(u"请选择"_s + doc_.partner.caption + u".."_s);
    if (blank(u"Cur"_s))
        refuse(u"请选择结算币种.."_s);
    if (blank(u"PayTerm"_s))
        refuse(doc_.payTermMissing);
    if (EditBaseDataSet[u"FDate"_s].isNull())
        refuse(u"请输入交货日期.."_s);
    CheckSaveMore();
    TPricedEditForm::EditSaveClick();
}

void TPricedDocEdit::DocActionCheck(int actCode) { checkSaleAction(actCode, doc_.capText); }

void TPricedDocEdit::DocActionInTransaction(const DocActionContext& c)
{
    // An order approved documents stand on keeps its approval: sending it back or voiding it
    // would drop them out of every progress and excess count.  Under the order's lock, so that
    // none is approved meanwhile.
    const PartnerKind& k = doc_.partner;
    // This applies only to action codes 71 and 89, and only when the document's main table is the
    // kind's order table, orderStem plus "Main", compared case-insensitively.
    if ((c.actCode != 71 && c.actCode != 89) || doc_.mainTable.compare(k.orderStem + u"Main"_s, Qt::CaseInsensitive) != 0)
        return;
    // The lock is taken before the dependent check, so the check and the action see the same
    // approvals.
    lockOrder(c.s, k.orderFlow(false), c.docNum);
    if (const QString dependent = approvedDependentOfOrder(c.s, k, c.docNum); !dependent.isEmpty())
        refuse(u"错误，"_s + k.orderCaption + c.docNum + u"已有已审批的"_s + dependent + u"，请先处理.."_s);
}

void TPricedDocEdit::headerChanged(const QString& field)
{
    TPricedEditForm::headerChanged(field);
    const QString code = doc_.partner.codeField;
    // When the partner changes and is found in Partners, its currency and payment term overwrite
    // the header's. When it is not found, both are left as they are.
    if (field.compare(code, Qt::CaseInsensitive) == 0 && Partners.locate(u"Code"_s, EditBaseDataSet[code].asString())) {
        EditBaseDataSet[u"Cur"_s] = Partners.value(u"Cur"_s);
        EditBaseDataSet[u"PayTerm"_s] = Partners.value(u"PayTerm"_s);
    }
}

TFreePartnerList::TFreePartnerList(Session& s, int code, const PartnerKind& kind, const QString& stem, const QString& dateTitle)
    : TqryBaseForm(s, code), stem_(stem), kind_(kind)
{
    // These documents hold the partner's details in their own columns, so the list joins a
    // location instead of a partner table. The stem is used unquoted in the table names.
    from(stem + u"Main A left join Mf_Cur C on A.Cur=C.CurCode left join Mf_Loc L on L.LocCode=A.LocCode "
                "left join (select Mid, sum("_s
         + sql::identifier(kind.qtyField) + u"*Up) as Amt from "_s + stem + u"Item group by Mid) B on B.Mid=A.Sid"_s);
    columns()
        .column(u"A.FDate"_s, dateTitle, 80)
        .column(u"A."_s + kind.prefix + u"Name"_s, kind.caption, 120)
        .column(u"A.LocCode"_s, u"库存地点"_s, 70)
        .column(u"L.CDesc as LocName"_s, u"地点名称"_s, 90)
        .column(u"A.Cur"_s, u"币种"_s, 50)
        .column(u"B.Amt"_s, u"金额"_s, 90);
    // The rate column appears only for kinds with purchase units.
    if (kind.purchaseUnits())
        columns().column(u"C.CurRate"_s, u"汇率"_s, 60);
    columns()
        .column(u"B.Amt*C.CurRate as HomeAmt"_s, u"本币金额"_s, 90)
        .column(u"(select CDesc from Mf_Cur where IsFixedCur limit 1) as HomeCur"_s, u"本币"_s, 50);
    documentColumns();
    useCodeBox(u"库存地点："_s, u"select LocCode as Code, CDesc as Name from Mf_Loc order by LocCode"_s, u"A.locCode"_s);
    useDatePanel(u"A.FDate"_s, -30);
    sortBy(u"FDate"_s);
}

void TFreePartnerList::addCostView(const QString& costTitle)
{
    // The cost view is built from the stem's Main and Item tables, with the partner set to this
    // list's kind.
    PricedDoc doc{stem_ + u"Main"_s, stem_ + u"Item"_s, costTitle};
    doc.partner = kind_;
    CostViewAction = kv::addCostView(*this, doc);
}

TFreePartnerEditForm::TFreePartnerEditForm(Session& s, int code, const PartnerKind& kind, const FreeDoc& doc)
    : TPricedEditForm(s, code, kind, doc.autoPriceCaption, 4), doc_(doc)
{
    const QString p = kind.prefix;
    // The header uses rows 0 to 3, and the auto-price box goes below them, at the row 4 passed to
    // the base.
    header()
        .field(u"FDate"_s, doc.dateLabel).at(0, 0)
        .field(u"LocCode"_s, u"库存地点："_s, Lookup::changeableLocations()).at(0, 1)
        .field(u"Cur"_s, u"结算币种："_s, tradeCurrencies()).at(0, 2)
        .field(p + u"Name"_s, kind.caption + u"："_s).at(1, 0)
        .field(p + u"Contact"_s, u"联系人："_s).at(1, 1)
        .field(p + u"Tel"_s, u"电话："_s).at(1, 2)
        .field(p + u"Address"_s, u"地址："_s).at(2, 0).span(2)
        .field(doc.personField, doc.personLabel).at(2, 2)
        .field(u"FaClass"_s, u"会计科目："_s, accountingSubjects()).at(3, 0)
        .field(u"Remark"_s, u"备注："_s).at(3, 1).span(2);
}

void TFreePartnerEditForm::EditBaseDataSetNewRecord()
{
    EditBaseDataSet[u"Cur"_s] = session().settings.FixedCur;
    // A new document starts in the fixed currency and on the server's date.
    EditBaseDataSet[u"FDate"_s] = GetServerDate(session());
}

void TFreePartnerEditForm::EditSaveClick()
{
    // Only the currency and the date are required here; the partner text fields may stay blank.
    if (EditBaseDataSet[u"Cur"_s].asString().trimmed().isEmpty())
        refuse(u"请选择结算币种.."_s);
    if (EditBaseDataSet[u"FDate"_s].isNull())
        refuse(doc_.dateMissing);
    TPricedEditForm::EditSaveClick();
}

void TFreePartnerEditForm::DocActionCheck(int act) { checkSaleAction(act, doc_.capText); }

TFreeReturnEditForm::TFreeReturnEditForm(Session& s, int code, const PartnerKind& kind, const FreeReturn& ret, const QString& autoPriceCaption)
    : TFreePartnerEditForm(s, code, kind, FreeDoc{autoPriceCaption, u"退货日期："_s, u"RetBy"_s, u"退货人："_s, u"请输入退货日期.."_s, ret.capText}),
      ret_(ret)
{
}

QString TFreeReturnEditForm::autoPriceRefusal()
{
    // The lookup is bounded by the return date, so auto price needs the date as well as the
    // currency.
    return EditBaseDataSet[u"Cur"_s].asString().trimmed().isEmpty() || EditBaseDataSet[u"FDate"_s].isNull() ? u"请先选择结算币种并输入日期.."_s : QString();
}

namespace {

// Approved source documents of a return, newest by date and then by row.
PriceSource lastTaken(const FreeReturn& r, bool newestRowFirst)
{
    PriceSource p{r.sourceStem + u"Main"_s, r.sourceStem + u"Item"_s};
    // The flag chooses which row wins among source documents of the same date.
    p.newestKeyFirst = newestRowFirst;
    return p;
}

} // namespace

// The last source document on or before the return date; of one date, the first row.
QVariant TFreeReturnEditForm::autoPriceOf(int item)
{
    // This passes false, so among same-date sources the first row wins. warn and the price view
    // take the latest row.
    return newestPrice(session(), lastTaken(ret_, false), item, EditBaseDataSet[u"Cur"_s].asString(), EditBaseDataSet[u"FDate"_s].value().toDate());
}

void TFreeReturnEditForm::DocActionCheck(int act)
{
    // The cap applies to action 12. The source warnings run only for the actions listed in
    // ret_.warnActions.
    if (act == 12)
        checkAmountCap(session(), module().ItemTblName, BaseDocSid, ret_.capText, kind().qtyField);
    if (ret_.warnActions.contains(act))
        warn();
}

void TFreeReturnEditForm::confirm(const QString& what)
{
    // Only a Yes answer lets the action go on. Any other answer throws Abort.
    if (session().prompter.question(u"警告!"_s + ret_.lineBreak + what + ret_.lineBreak + u"确实需要继续"_s + actionText() + u"该文件吗？"_s)
        != Answer::Yes)
        throw Abort{};
}

void TFreeReturnEditForm::warn()
{
    // Three checks run in order. The first item never taken from an approved source asks and then
    // stops. A quantity above what sources supplied asks and goes on. The first price above the
    // last source price asks and stops.
    Session& s = session();
    const QString retMain = sql::identifier(ret_.stem + u"Main"_s), retItem = sql::identifier(ret_.stem + u"Item"_s);
    const QString srcMain = sql::identifier(ret_.sourceStem + u"Main"_s), srcItem = sql::identifier(ret_.sourceStem + u"Item"_s);
    const QString qty = sql::identifier(kind().qtyField);
    // The first item, by Sn, that no approved source document has ever carried.
    Result never = s.db.run(u"select M.SerCode::text, M.CDesc from "_s + retItem + u" B join Mf_ItemMast M on M.Sid = B.mfSerID "
                            "where B.Mid = ? and not exists (select 1 from "_s + srcItem + u" SI join "_s + srcMain
                                + u" S on S.Sid = SI.Mid where S.docStatus in (7, 8) and SI.mfSerID = B.mfSerID) order by B.Sn limit 1"_s,
                            {BaseDocSid});
    if (never.rows()) {
        confirm(u"物品"_s + never.text(0, 0) + u"("_s + never.text(0, 1) + u")"_s + ret_.neverText);
        return;
    }
    // Within the period (all of time without one): what the returns that are not void take
    // back against what approved source documents took in.
    const QDate from = currentStockOpenDate(s, false);
    // Each item is counted once, at its first Sn. R sums every non-void return from the start
    // date, this one included, and S sums approved sources from that date. With 5 returned before,
    // 4 now and 8 supplied, 9 exceeds 8 and the user is asked.
    Result over = s.db.run(u"with mine as (select mfSerID, min(Sn) as Sn from "_s + retItem + u" where Mid = ? group by mfSerID) "
                           "select M.SerCode::text, M.CDesc, R.Qty::float8, coalesce(S.Qty, 0)::float8 from mine I "
                           "join Mf_ItemMast M on M.Sid = I.mfSerID "
                           "join lateral (select sum(RI."_s + qty + u") as Qty from "_s + retItem + u" RI join "_s + retMain
                               + u" RA on RA.Sid = RI.Mid where RI.mfSerID = I.mfSerID and RA.docStatus < 9 and RA.FDate >= ?) R on true "
                                 "left join lateral (select sum(SI."_s + qty + u") as Qty from "_s + srcItem + u" SI join "_s + srcMain
                               + u" SA on SA.Sid = SI.Mid where SI.mfSerID = I.mfSerID and SA.docStatus in (7, 8) and SA.FDate >= ?) S on true "
                                 "where R.Qty > coalesce(S.Qty, 0) order by I.Sn limit 1"_s,
                           {BaseDocSid, from, from});
    if (over.rows())
        confirm(u"在本核算期内,物品"_s + over.text(0, 0) + u"("_s + over.text(0, 1) + u")包括本单总共将退货数"_s + formatNumber(over.value(0, 2).toDouble())
                + ret_.beyondText + formatNumber(over.value(0, 3).toDouble()));
    // Each row's price against the item's last source price up to the return date, both in the
    // home currency; the last is the latest date, then the latest row.
    const QString home = s.settings.FixedCur;
    // The price is converted to the home currency: a price of 10 at rate 7 with a home rate of 1
    // gives 70. A missing or zero rate makes it null, and that row is skipped.
    Result rows = s.db.run(u"select M.SerCode::text, M.CDesc, B.mfSerID, round(B.Up * nullif(RC.CurRate, 0) / nullif(HC.CurRate, 0), 6)::float8, A.FDate "
                           "from "_s + retItem + u" B join "_s + retMain + u" A on A.Sid = B.Mid join Mf_ItemMast M on M.Sid = B.mfSerID "
                           "left join Mf_Cur RC on RC.CurCode = A.Cur left join Mf_Cur HC on HC.CurCode = ? where B.Mid = ? order by B.Sn"_s,
                           {home, BaseDocSid});
    for (int i = 0; i < rows.rows(); ++i) {
        if (rows.isNull(i, 3))
            continue;
        const QVariant last = newestPrice(s, lastTaken(ret_, true), rows.value(i, 2).toInt(), home, rows.value(i, 4).toDate());
        const double price = rows.value(i, 3).toDouble();
        // The small margin keeps prices equal after rounding from asking. Only a return price
        // above the last source price asks.
        if (!last.isNull() && price > last.toDouble() + 0.0000001) {
            confirm(u"按本币计算，此单物品"_s + rows.text(i, 0) + u"("_s + rows.text(i, 1) + u")退货价为"_s + formatNumber(price) + ret_.lastPriceText
                    + formatNumber(last.toDouble()));
            return;
        }
    }
}

TFreeReturnPriceView::TFreeReturnPriceView(Session& s, int code, const PartnerKind& kind, const FreeReturn& ret, int docSid, const QString& title)
    : TViewBaseForm(s, code)
{
    setWindowTitle(title);
    // The lateral join picks the latest approved source row with a price on or before the return
    // date, by date and then by Sid. DifUp is the last price minus the return price: a last price
    // of 12, a return price of 10 and quantity 3 give DifUp 2 and DifAmt 6.
    const QString qty = u"B."_s + sql::identifier(kind.qtyField);
    // Prices in the home currency; the last price is the latest date, then the latest row.
    const QString retUp = u"round(B.Up * nullif(RC.CurRate, 0) / nullif(HC.CurRate, 0), 6)"_s;
    setQuery(u"select B.Sn, M.SerCode, M.CDesc, "_s + qty + u" as Qty, "_s + retUp + u" as RetUp, P.Up as LastUp, P.FDate as LastDate, "
             "P.Up - "_s + retUp + u" as DifUp, "_s + qty + u" * (P.Up - "_s + retUp + u") as DifAmt from "_s
                 + sql::identifier(ret.stem + u"Item"_s) + u" B join "_s + sql::identifier(ret.stem + u"Main"_s)
                 + u" A on A.Sid = B.Mid left join Mf_ItemMast M on M.Sid = B.mfSerID left join Mf_Cur RC on RC.CurCode = A.Cur "
                   "left join Mf_Cur HC on HC.CurCode = ? left join lateral (select SA.FDate, "
                   "round(SI.Up * nullif(SC.CurRate, 0) / nullif(HC.CurRate, 0), 6) as Up from "_s
                 + sql::identifier(ret.sourceStem + u"Item"_s) + u" SI join "_s + sql::identifier(ret.sourceStem + u"Main"_s)
                 + u" SA on SA.Sid = SI.Mid left join Mf_Cur SC on SC.CurCode = SA.Cur where SI.mfSerID = B.mfSerID and SA.docStatus in (7, 8) "
                   "and SI.Up is not null and SA.FDate <= A.FDate order by SA.FDate desc, SI.Sid desc limit 1) P on true "
                   "where B.Mid = ? order by B.Sn"_s,
             {s.settings.FixedCur, docSid});
    columns()
        .column(u"SerCode"_s, u"物料编码"_s, 90).column(u"CDesc"_s, u"物料名称"_s, 120).column(u"Qty"_s, u"数量"_s, 70)
        .column(u"RetUp"_s, u"本币退货价"_s, 80).column(u"LastUp"_s, u"上次价格"_s, 80).column(u"LastDate"_s, u"上次日期"_s, 80)
        .column(u"DifUp"_s, u"单价差额"_s, 80).column(u"DifAmt"_s, u"差额"_s, 90);
}

QAction* addLastPriceView(TqryBaseForm& list, const PartnerKind& kind, const FreeReturn& ret, const QString& title, const QString& refusal)
{
    // Like the cost view, the factory copies kind, ret and title and makes a view of the list's
    // current document.
    return addDocumentView(list, title, refusal, u"LastPriceAction"_s, [&list, kind, ret, title](int sid) {
        return std::make_unique<TFreeReturnPriceView>(list.session(), list.Tag(), kind, ret, sid, title);
    });
}

} // namespace kv
