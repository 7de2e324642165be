/*
 * Lists computed stock per item, at own locations or at subcontractors. Before each query it runs
 * the stock computation and keeps the rows in the list's result table. The holder box, the
 * optional item box and the optional stock date supply that computation's inputs. Changing the
 * item or the date rebuilds the conditions and queries again, but only after the first show.
 * FormShow seeds the date picker before the base class shows. TStockDetailView reads the kept rows
 * of one item from the same result table, so it depends on the list having computed first.
 */
#include "forms/StockLists.h"

#include "core/Errors.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlText.h"
#include "forms/Helpers.h"
#include "engine/Stock.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace kv {

// The result table name goes through sql::identifier because the detail view splices it into its
// query text.
TStockQueryForm::TStockQueryForm(Session& s, int code, bool vendor, int mode, const QString& resultTable)
    : TqryBaseForm(s, code), vendor_(vendor), mode_(mode), result_(sql::identifier(resultTable))
{
}

void TStockQueryForm::useHolderBox(const QString& label, const QString& sql, const QString& column)
{
    // The flag makes holder() return the box's SelectedCode. Without it the computation gets an
    // empty holder.
    holderBox_ = true;
    useCodeBox(label, sql, column);
}

void TStockQueryForm::useItemBox(const QString& column)
{
    // The column is the one BuildConditions compares with the looked-up item Sid, for example
    // "itemColumn_=57".
    itemColumn_ = column;
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("ItemCodePanel"));
    auto* l = new QHBoxLayout(panel);
    l->setContentsMargins(6, 0, 0, 0);
    l->addWidget(new QLabel(QStringLiteral("物料编号："), panel));
    ItemCodeEdit = new QLineEdit(panel);
    ItemCodeEdit->setObjectName(QStringLiteral("ItemCodeEdit"));
    ItemCodeEdit->setPlaceholderText(QStringLiteral("全部"));
    ItemCodeEdit->setClearButtonEnabled(true);
    ItemCodeEdit->setMinimumWidth(120);
    l->addWidget(ItemCodeEdit);
    addTopControl(panel);
    connect(ItemCodeEdit, &QLineEdit::editingFinished, this, [this] { itemChosen(); });
}

void TStockQueryForm::useStockDate()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("StockDatePanel"));
    auto* l = new QHBoxLayout(panel);
    l->setContentsMargins(6, 0, 0, 0);
    StockDateCheck = new QCheckBox(QStringLiteral("截至日期："), panel);
    StockDateCheck->setObjectName(QStringLiteral("StockDateCheck"));
    StockDatePicker = new QDateEdit(panel);
    StockDatePicker->setObjectName(QStringLiteral("StockDatePicker"));
    StockDatePicker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    StockDatePicker->setCalendarPopup(true);
    // The picker stays disabled until the check box is ticked, matching stockDate(), which reads
    // the picker only while the box is ticked.
    StockDatePicker->setEnabled(false);
    LimitDatePicker(StockDatePicker);
    l->addWidget(StockDateCheck);
    l->addWidget(StockDatePicker);
    addTopControl(panel);
    // Before the first show nothing is queried. FormShow runs the first query itself, so ticking
    // the box early only changes the inputs.
    auto requery = [this] {
        if (shownOnce())
            runCommand(session(), [&] { runConditions(true); });
    };
    connect(StockDateCheck, &QCheckBox::toggled, this, [this, requery](bool on) {
        StockDatePicker->setEnabled(on);
        requery();
    });
    connect(StockDatePicker, &QDateEdit::editingFinished, this, requery);
}

QDate TStockQueryForm::stockDate() const
{
    // An invalid QDate comes back when there is no date panel or the box is unticked. The
    // computation then takes it as now.
    return StockDateCheck && StockDateCheck->isChecked() ? StockDatePicker->date() : QDate();
}

void TStockQueryForm::setStockDate(const QDate& date)
{
    if (!StockDateCheck)
        return;
    // Signals are blocked so that setChecked and setDate do not each requery through the toggled
    // and editingFinished handlers. The single requery below does that instead. The previous
    // blocking states are restored as they were, not simply switched on again.
    const bool wasDate = StockDateCheck->blockSignals(true), wasPicker = StockDatePicker->blockSignals(true);
    if (date.isValid())
        StockDatePicker->setDate(date);
    StockDateCheck->setChecked(date.isValid());
    StockDatePicker->setEnabled(date.isValid());
    StockDateCheck->blockSignals(wasDate);
    StockDatePicker->blockSignals(wasPicker);
    if (shownOnce())
        runCommand(session(), [&] { runConditions(true); });
}

void TStockQueryForm::setItemCode(const QString& code)
{
    if (!ItemCodeEdit)
        return;
    ItemCodeEdit->setText(code);
    itemChosen();
}

void TStockQueryForm::itemChosen()
{
    if (shownOnce())
        runCommand(session(), [&] { runConditions(true); });
}

void TStockQueryForm::FormShow()
{
    // The picker starts at the server's date before the base show, so a later tick computes to
    // today.
    if (StockDatePicker)
        StockDatePicker->setDate(GetServerDate(session()));
    TqryBaseForm::FormShow();
}

void TStockQueryForm::BuildConditions(bool requery)
{
    if (ItemCodeEdit) {
        const QString code = ItemCodeEdit->text().trimmed();
        // The Sid is reset on every build, so a cleared box passes 0 to the computation, meaning
        // every item.
        itemSid_ = 0;
        if (!code.isEmpty()) {
            // The typed code is looked up by SerCode. For example, "A100" with Sid 57 adds the
            // condition itemColumn_=57.
            const QVariant sid = session().db.scalar(QStringLiteral("select Sid from Mf_ItemMast where SerCode = ?"), {code});
            if (sid.isNull()) {
                BaseQryConditions.clear();
                ItemCodeEdit->setFocus();
                refuse(QStringLiteral("请输入有效物料编号或保留空白.."));
            }
            itemSid_ = sid.toInt();
            BaseQryConditions << itemColumn_ + QStringLiteral("=") + QString::number(itemSid_);
        }
    }
    // The base gets false so it does not query. The query runs here afterwards, with currentSid(),
    // once the conditions are complete.
    TqryBaseForm::BuildConditions(false);
    if (requery)
        runQuery(false, currentSid());
}

void TStockQueryForm::BeforeQuery()
{
    Session& s = session();
    const QString h = holder();
    // Either computation takes the holder, mode, item Sid and stock date. keepStockRows then
    // stores the rows under result_, where both the list and TStockDetailView read them.
    if (vendor_)
        CalcInvVenStockOfItem(s, h, mode_, itemSid_, stockDate());
    else
        CalcInvCurStockOfItem(s, h, mode_, itemSid_, stockDate());
    keepStockRows(s, vendor_, result_);
}

TStockDetailView::TStockDetailView(Session& s, int code, TStockQueryForm& list, int itemSid, const QString& holder)
    : TViewBaseForm(s, code, &list)
{
    setWindowTitle(QStringLiteral("查看交易明细"));
    const bool vendor = list.vendor();
    const QString holderCol = vendor ? QStringLiteral("Vendor") : QStringLiteral("Locus");
    const QString names = vendor ? QStringLiteral("Mf_Unit N on N.UnitCode = A.Vendor") : QStringLiteral("Mf_Loc N on N.LocCode = A.Locus");
    // The parameters follow the order of the ? placeholders: the item Sid first, then the holder
    // when one is added.
    QVariantList params{itemSid};
    QString q = QStringLiteral("select A.FDate, A.") + holderCol + QStringLiteral("::text as Holder, N.CDesc as HolderName, A.DocType, A.DocNum, A.Qty, "
                                                                          "A.unAppQty from ")
                + list.resultTable() + QStringLiteral(" A left join ") + names + QStringLiteral(" where A.mfSerID = ?");
    // Both an empty holder and the "全部" placeholder mean every holder, so neither adds a
    // condition.
    if (!holder.isEmpty() && holder != QStringLiteral("全部")) {
        q += QStringLiteral(" and A.") + holderCol + QStringLiteral(" = ?");
        params << holder;
    }
    // The rows of the locations the list sums, no others.
    if (!vendor)
        q += QStringLiteral(" and A.Locus") + s.AuthLocFilter;
    setQuery(q + QStringLiteral(" order by A.FDate, Holder, A.DocNum"), params);
    const QString holderTitle = vendor ? QStringLiteral("加工商") : QStringLiteral("库存地点");
    columns()
        .column(QStringLiteral("FDate"), QStringLiteral("日期"), 80)
        .column(QStringLiteral("Holder"), holderTitle, 70)
        .column(QStringLiteral("HolderName"), vendor ? QStringLiteral("加工商名称") : QStringLiteral("地点名称"), 100)
        .column(QStringLiteral("DocType"), QStringLiteral("文件类型"), 100)
        .column(QStringLiteral("DocNum"), QStringLiteral("文件编号"), 110)
        .column(QStringLiteral("Qty"), QStringLiteral("数量"), 80)
        .column(QStringLiteral("unAppQty"), QStringLiteral("待审批数量"), 80);
    // The label's item part stays empty when no item row matches the Sid.
    Result item = s.db.run(QStringLiteral("select SerCode::text, CDesc from Mf_ItemMast where Sid = ?"), {itemSid});
    ItemLabel = new QLabel(this);
    ItemLabel->setObjectName(QStringLiteral("ItemLabel"));
    ItemLabel->setText(QStringLiteral("物料：") + (item.rows() ? item.text(0, 0) + QStringLiteral(" ") + item.text(0, 1) : QString()) + QStringLiteral("    ")
                       + holderTitle + QStringLiteral("：") + (holder.isEmpty() ? QStringLiteral("全部") : holder));
    // The label is put above the grid only when the base layout is a QVBoxLayout, which the
    // TViewBaseForm constructor creates.
    if (auto* box = qobject_cast<QVBoxLayout*>(layout()))
        box->insertWidget(0, ItemLabel);
}

} // namespace kv
