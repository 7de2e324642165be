/*
 * Implements the shared price-list and goods-setting windows, each driven by a side description of
 * table names, column stem and words. The price list query shows approved lists only. The edit
 * form checks, inside the submit transaction, that no other list of the same day prices the same
 * item. The price query rebuilds its FROM subquery from the date panel on each condition build,
 * picking per item the newest approved row on or before that date. The goods settings forms filter
 * by the item class tree, partner and item. Their edit form copies the partner's currency and
 * checks values and duplicates before saving.
 */
#include "forms/TradeSetupForms.h"

#include "core/Db.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlText.h"
#include "forms/Helpers.h"
#include "forms/ItemClassTree.h"
#include "engine/TradeDocs.h"
#include "engine/Workflow.h"

#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>

namespace kv {

using namespace Qt::StringLiterals;

namespace {

// Table and column names taken from a side are quoted through sql::identifier before they are
// spliced into SQL text.
QString id(const QString& name) { return sql::identifier(name); }

} // namespace

// ---------------------------------------------------------------- price lists

TradePriceListForm::TradePriceListForm(Session& s, int code, const PriceListSide& side) : TqryBaseForm(s, code)
{
    from(id(side.mainTable) + u" A left join Mf_Cur C on A.Cur=C.CurCode"_s);
    columns()
        .column(u"A.FDate"_s, u"价格日期"_s, 80)
        .column(u"A.Cur"_s, u"币种"_s, 50)
        .column(u"C.CDesc as CurName"_s, u"币种名称"_s, 80)
        .column(u"A.Remark"_s, u"备注"_s, 200);
    documentColumns();
    useDatePanel(u"A.FDate"_s, -365);
    sortBy(u"FDate"_s);
}

void TradePriceListForm::BuildConditions(bool requery)
{
    // Only approved lists are prices.
    if (BaseDocStatusList.isEmpty())
        BaseQryConditions << u"A.docStatus in (7, 8)"_s;
    TqryBaseForm::BuildConditions(requery);
}

TradePriceListEditForm::TradePriceListEditForm(Session& s, int code, const PriceListSide& side) : TEditBaseForm(s, code), side_(side)
{
    header()
        .field(u"FDate"_s, u"价格日期："_s).at(0, 0)
        .field(u"Cur"_s, u"币种："_s, tradeCurrencies()).at(0, 1)
        .field(u"Remark"_s, u"备注："_s).at(1, 0).span(2);
    items()
        .column(u"Sn"_s, u"序号"_s, 40).readOnly()
        .column(u"mfSerID"_s, u"物料"_s, Lookup::items(), 120)
        .column(u"Up"_s, u"单价"_s, 90);
    if (side.withMoq)
        items().column(u"Moq"_s, u"MOQ"_s, 80);
    items().column(u"Remark"_s, u"备注"_s, 160);
}

void TradePriceListEditForm::EditBaseDataSetNewRecord()
{
    // A new list defaults to the server's date and to the session's fixed currency.
    EditBaseDataSet[u"FDate"_s] = GetServerDate(session());
    EditBaseDataSet[u"Cur"_s] = session().settings.FixedCur;
}

void TradePriceListEditForm::BaseEditItemDataSetBeforePost()
{
    TEditBaseForm::BaseEditItemDataSetBeforePost();
    // The base handling runs first. A row is then refused when its price is zero or negative.
    if (BaseEditItemDataSet[u"Up"_s].asFloat() <= 0)
        refuse(u"请输入有效单价或者删除空行.."_s);
}

void TradePriceListEditForm::DocActionInTransaction(const DocActionContext& c)
{
    // Only action code 12 is checked here; every other action passes through unchanged.
    if (c.actCode != 12)
        return;
    const QString main = id(side_.mainTable), item = id(side_.itemTable);
    // Two lists of one date submitted at the same moment: one after the other.
    session().db.run(u"select pg_advisory_xact_lock(hashtextextended('"_s + side_.mainTable.toLower()
                         + u"/' || coalesce(FDate::text, ''), 0)) from "_s + main + u" where Sid = ?"_s,
                     {c.docSid});
    // Each item of this list is joined to the same item on any other list with the same date and
    // docStatus below 9. The first hit by row Sn, then list number, names the item and the
    // conflicting list in the refusal.
    Result r = session().db.run(u"select M.CDesc, O.docNum from "_s + item + u" B join "_s + main + u" A on A.Sid = B.Mid join "_s + item
                                    + u" OB on OB.mfSerID = B.mfSerID join "_s + main
                                    + u" O on O.Sid = OB.Mid left join Mf_ItemMast M on M.Sid = B.mfSerID "
                                      "where A.Sid = ? and O.Sid <> A.Sid and O.FDate = A.FDate and O.docStatus < 9 order by B.Sn, O.docNum limit 1"_s,
                                {c.docSid});
    if (r.rows())
        refuse(side_.sameDayLead + r.text(0, 0) + u"已经存在于价目表"_s + r.text(0, 1) + u"中,"_s + u"\n"_s
               + u"同一物品一天内不应该有两个价格，请先查正.."_s);
}

TradePriceQueryForm::TradePriceQueryForm(Session& s, int code, const PriceListSide& side) : TqryBaseForm(s, code), side_(side)
{
    // The initial FROM uses the server's date. BuildConditions replaces it with the panel's last
    // day on every build.
    from(prices(GetServerDate(s)));
    columns()
        .column(u"M.SerCode"_s, u"物料编码"_s, 90)
        .column(u"M.CDesc as ItemName"_s, u"物料名称"_s, 140)
        .column(u"A.FDate"_s, u"价格日期"_s, 80)
        .column(u"A.docNum"_s, u"价目表"_s, 100)
        .column(u"A.Up"_s, u"单价"_s, 80);
    if (side.withMoq)
        columns()
            .column(u"A.Moq"_s, u"MOQ"_s, 70)
            .column(u"coalesce(PU.CDesc, M.PrUom::text) as PrUomName"_s, u"采购单位"_s, 60)
            .column(u"M.PrUomRate"_s, u"采购单位比率"_s, 80)
            .column(u"coalesce(BU.CDesc, M.BasUom::text) as BasUomName"_s, u"库存单位"_s, 60);
    columns()
        .column(u"A.Cur"_s, u"币种"_s, 50)
        .column(u"C.CurRate"_s, u"汇率"_s, 60)
        .column(u"A.Up*C.CurRate as HomeUp"_s, u"本币单价"_s, 80);
    // The date panel's last day is the date of the prices; it restricts no column itself.
    useDatePanel(QString(), 0);
    sortBy(u"SerCode"_s);
}

void TradePriceQueryForm::BuildConditions(bool requery)
{
    BaseQryFrom = prices(dateTo());
    TqryBaseForm::BuildConditions(requery);
}

QString TradePriceQueryForm::prices(const QDate& date) const
{
    // With withMoq, the subquery also carries B.Moq, and the outer join adds the purchase and base
    // unit names.
    const QString moq = side_.withMoq ? u", B.Moq"_s : QString();
    const QString units = side_.withMoq ? u" left join Mf_Uom PU on PU.UomCode = M.PrUom left join Mf_Uom BU on BU.UomCode = M.BasUom"_s : QString();
    // DISTINCT ON (B.mfSerID) keeps the first row of each item in the order of latest FDate, then
    // highest row Sid. For example, two approved lists of one day with rows Sid 10 and 12 give 12,
    // even when an older list exists. Rows with a null price never compete.
    return u"(select distinct on (B.mfSerID) B.Sid, B.mfSerID, B.Up"_s + moq + u", A.FDate, A.Cur, A.docNum from "_s + id(side_.itemTable)
           + u" B join "_s + id(side_.mainTable) + u" A on A.Sid = B.Mid where A.docStatus in (7, 8) and B.Up is not null and A.FDate <= "_s
           + QuotedDateStr(date)
           + u" order by B.mfSerID, A.FDate desc, B.Sid desc) A "
             "left join Mf_ItemMast M on M.Sid = A.mfSerID left join Mf_Cur C on C.CurCode = A.Cur"_s
           + units;
}

// ---------------------------------------------------------------- goods settings

TradeGoodsSettingsForm::TradeGoodsSettingsForm(Session& s, int code, const GoodsSettingSide& side) : TqryBaseForm(s, code)
{
    // Every partner column name is the stem plus a suffix, for example stem "Cus" gives A.CusCode
    // and A.CusPrc.
    const QString stem = u"A."_s + side.stem;
    from(id(side.table) + u" A left join Mf_ItemMast B on A.mfSerID=B.Sid left join Mf_Unit G on "_s + stem + u"Code=G.UnitCode"_s);
    columns()
        .column(u"B.SerCode as mfSerCode"_s, u"物料编码"_s, 90)
        .column(u"B.CDesc as mfName"_s, u"物料名称"_s, 120)
        .column(stem + u"Code"_s, side.partnerWord, 70)
        .column(u"G.CDesc as PartnerName"_s, side.partnerWord + u"名称"_s, 120)
        .column(stem + u"MfCode"_s, side.partnerWord + u"货号"_s, 90)
        .column(stem + u"MfName"_s, side.partnerWord + u"品名"_s, 120)
        .column(stem + u"Prc"_s, u"单价"_s, 80)
        .column(u"A.Cur"_s, u"币种"_s, 50)
        .column(stem + u"PlanDay"_s, side.planDayWord, 70)
        .column(stem + u"Moq"_s, u"MOQ"_s, 70)
        .column(u"A.Remark"_s, u"备注"_s, 150);
    documentColumns();
    // The partner box offers only Mf_Unit rows whose kindFlag column is true, and filters on the
    // stem's Code column.
    useCodeBox(side.partnerWord + u"："_s,
               u"select UnitCode as Code, CDesc as Name from Mf_Unit where "_s + id(side.kindFlag) + u" order by CDesc"_s, stem + u"Code"_s);
    useSidBox(u"物料："_s, u"select Sid, SerCode as Code, CDesc as Name from Mf_ItemMast order by SerCode"_s, u"A.mfSerID"_s);
    // Refreshing the item class tree rebuilds the conditions and queries again.
    addItemClassTreeRefresh(s, BaseTreeView, [this] { runConditions(true); });
    sortBy(u"mfSerCode"_s);
}

void TradeGoodsSettingsForm::FormShow()
{
    // The tree is loaded on the first show only, which keeps the user's selection on later shows.
    if (!shownOnce())
        loadItemClassTree(session(), BaseTreeView);
    TqryBaseForm::FormShow();
    // The tree is made visible after the base show has run.
    BaseTreeView->setVisible(true);
}

void TradeGoodsSettingsForm::BuildConditions(bool requery)
{
    // The selected class node becomes a condition on the item's SerType and upCode.
    BaseQryConditions << itemClassNodeSql(session(), itemClassNode(BaseTreeView->currentItem()), u"B.SerType"_s, u"B.upCode"_s);
    TqryBaseForm::BuildConditions(requery);
}

TradeGoodsSettingEditForm::TradeGoodsSettingEditForm(Session& s, int code, const GoodsSettingSide& side) : TEditBaseForm(s, code), side_(side)
{
    const QString& w = side.partnerWord;
    header()
        .field(u"mfSerID"_s, u"物料："_s, Lookup::items()).at(0, 0)
        .field(field("Code"), w + u"："_s, partnerDetails(side.kindFlag, side.partnerOrder)).at(0, 1)
        .field(field("MfCode"), w + u"货号："_s).at(1, 0)
        .field(field("MfName"), w + u"品名："_s).at(1, 1)
        .field(field("PlanDay"), side.planDayWord + u"："_s).at(2, 0)
        .field(field("Moq"), u"MOQ："_s).at(2, 1)
        .field(u"Remark"_s, u"备注："_s).at(3, 0).span(2)
        .field(field("Prc"), u"单价："_s).page(u"价格"_s).at(0, 0)
        .field(u"Cur"_s, u"币种："_s, tradeCurrencies()).page(u"价格"_s).at(0, 1);
}

void TradeGoodsSettingEditForm::FormShow()
{
    // The partner data set and field hook are installed once per form, guarded by isSetUp().
    if (!isSetUp()) {
        Partners.open(session().db, partnerDetailsSql(side_.kindFlag, side_.partnerOrder));
        // Leaving the partner box takes the partner's currency.
        EditBaseDataSet.onFieldChange = [this](DataSet& d, const Field& f) {
            const QString code = field("Code");
            // The currency is copied only while editing, only for the partner code field (compared
            // case-insensitively), and only when that code is found in Partners.
            if (IsEditing && f.name.compare(code, Qt::CaseInsensitive) == 0 && Partners.locate(u"Code"_s, d[code].asString()))
                d[u"Cur"_s] = Partners.value(u"Cur"_s);
        };
        setUp();
    }
    TEditBaseForm::FormShow();
    // The agreed price is for those who may see prices.
    if (auto* tabs = qobject_cast<QTabWidget*>(EditBaseDataPanel))
        tabs->setTabVisible(tabs->indexOf(headerPage(u"价格"_s)), module().rights.Prc);
}

void TradeGoodsSettingEditForm::EditSaveClick()
{
    DataSet& d = EditBaseDataSet;
    const QString partner = d[field("Code")].asString().trimmed();
    // The checks run in order, and each one refuses on the first failure.
    if (d[u"mfSerID"_s].isNull())
        refuse(u"请输入物料.."_s);
    if (partner.isEmpty())
        refuse(u"请选择"_s + side_.partnerWord + u".."_s);
    if (d[u"Cur"_s].asString().trimmed().isEmpty())
        refuse(u"请选择币种.."_s);
    if (d[field("PlanDay")].asFloat() < 0)
        refuse(side_.planDayWord + u"不可小于零.."_s);
    if (d[field("Prc")].asFloat() < 0)
        refuse(u"单价不可小于零.."_s);
    if (d[field("Moq")].asFloat() < 0)
        refuse(u"MOQ不可小于零.."_s);
    // The duplicate check skips the record being edited (BaseDocSid) and rows with docStatus 9 or
    // above. A concurrent save that gets past it is caught by the unique index and reported
    // through UniqueViolationText.
    if (session()
            .db.scalar(u"select exists(select 1 from "_s + id(side_.table) + u" where "_s + id(field("Code"))
                           + u" = ? and mfSerID = ? and docStatus < 9 and Sid <> ?)"_s,
                       {partner, d[u"mfSerID"_s].asInt(), BaseDocSid})
            .toBool())
        refuse(takenText());
    TEditBaseForm::EditSaveClick();
}

// Another client saved the same partner and item first.
QString TradeGoodsSettingEditForm::UniqueViolationText(const QString& constraint, const QStringList& columns)
{
    // Only the side's own unique index maps to the duplicate text; any other constraint goes to
    // the base wording.
    if (constraint.compare(side_.uniqueIndex, Qt::CaseInsensitive) == 0)
        return takenText();
    return TEditBaseForm::UniqueViolationText(constraint, columns);
}

QString TradeGoodsSettingEditForm::takenText() const { return u"错误，此"_s + side_.partnerWord + u"已经有该物料的货物设定，不可重复.."_s; }

} // namespace kv
