// Counter sales (module 300138): goods sold at a sales location, paid on the spot.  The cashier
// scans or picks the items; the amount due follows the rows (members pay the member amounts),
// and what the customer hands over gives the amount received and the change.  Its numbering
// record makes the stock computation count a sale out of its location, so approving one is
// refused when the location lacks the goods.
#include "core/Format.h"
#include "core/Services.h"
#include "forms/DBGrid.h"
#include "forms/FieldControls.h"
#include "forms/ModuleKit.h"
#include "engine/TradeDocs.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>

#include <cmath>

namespace kv {
namespace {

// Both the list and the edit form register under this code.
constexpr int kCounterSales = 300138;

class TfrmSal_Pos : public TqryBaseForm {
public:
    TfrmSal_Pos(Session& s, int code) : TqryBaseForm(s, code)
    {
        from(u"Sal_PosMain A left join Mf_Loc L on L.LocCode=A.locCode"_s);
        columns()
            .column(u"A.FDate"_s, u"销售时间"_s, 150)
            .column(u"A.locCode"_s, u"销售地点"_s, 70)
            .column(u"L.CDesc as LocName"_s, u"地点名称"_s, 90)
            .column(u"A.SalesBy"_s, u"收银员"_s, 70)
            .column(u"A.Cur"_s, u"币种"_s, 50)
            .column(u"A.IsMember"_s, u"会员"_s, 40)
            .column(u"A.Amt"_s, u"应收金额"_s, 90)
            .column(u"A.ssJE"_s, u"实收金额"_s, 90);
        documentColumns();
        useCodeBox(u"销售地点："_s, u"select LocCode as Code, CDesc as Name from Mf_Loc order by LocCode"_s, u"A.locCode"_s);
        useDatePanel(u"A.FDate"_s, -7);
        sortBy(u"FDate"_s);
    }
};
KV_MODULE(kCounterSales, TfrmSal_Pos);

// Rows set amounts through onFieldChange. Header totals follow each post or delete of a row. A
// quantity box and an Enter-key filter on the grid speed up the cashier's work.
class TfrmSal_PosE : public TEditBaseForm {
public:
    TfrmSal_PosE(Session& s, int code) : TEditBaseForm(s, code)
    {
        // Amt, ssJE and zhJE are read-only because recalc writes them; sdJE is the only amount the
        // cashier types.
        header()
            .field(u"FDate"_s, u"销售时间："_s, Ctl::DateTime).at(0, 0)
            .field(u"locCode"_s, u"销售地点："_s, Lookup::changeableLocations()).at(0, 1)
            .field(u"SalesBy"_s, u"收银员："_s).at(0, 2).readOnly()
            .field(u"Cur"_s, u"币种："_s, tradeCurrencies()).at(1, 0)
            .field(u"IsMember"_s, u"会员"_s, Ctl::Check).at(1, 1)
            .field(u"FaClass"_s, u"会计科目："_s, accountingSubjects()).at(1, 2)
            .field(u"Amt"_s, u"应收金额："_s).at(2, 0).readOnly()
            .field(u"sdJE"_s, u"收到："_s).at(2, 1)
            .field(u"ssJE"_s, u"实收金额："_s).at(2, 2).readOnly()
            .field(u"zhJE"_s, u"找回："_s).at(3, 0).readOnly();
        // amt and vipAmt are read-only because rowChanged derives them from the quantity, price
        // and discounts.
        items()
            .column(u"Sn"_s, u"序号"_s, 40).readOnly()
            .column(u"BarCode"_s, u"条码"_s, 110)
            .column(u"mfSerID"_s, u"物料"_s, Lookup::items(), 120)
            .column(u"Qty"_s, u"数量"_s, 70)
            .column(u"up"_s, u"单价"_s, 70)
            .column(u"disCount"_s, u"折扣"_s, 60)
            .column(u"vipDisCount"_s, u"会员折扣"_s, 60)
            .column(u"amt"_s, u"金额"_s, 80).readOnly()
            .column(u"vipAmt"_s, u"会员金额"_s, 80).readOnly()
            .column(u"Remark"_s, u"备注"_s, 160);
    }

    // Null until the first FormShow creates it, which is why showQty checks it.
    QLineEdit* QtyBox = nullptr;

protected:
    void FormShow() override
    {
        // Handlers, footers, the event filter and the quantity box are installed once; isSetUp
        // keeps a second show from adding them again.
        if (!isSetUp()) {
            DataSet& h = EditBaseDataSet;
            h.onFieldChange = [this](DataSet&, const Field& f) { headerChanged(f.name); };
            DataSet& it = BaseEditItemDataSet;
            it.onFieldChange = [this](DataSet&, const Field& f) { rowChanged(f.name); };
            // After a post, the totals change and the current row may differ, so both the header
            // and the quantity box are refreshed.
            it.afterPost = [this](DataSet&) {
                recalc();
                showQty();
            };
            it.afterDelete = [this](DataSet&) { recalc(); };
            it.afterScroll = [this](DataSet&) { showQty(); };
            setUp();
            // The discounts are stored as shares of the price, so they display as percentages.
            for (const char* f : {"disCount", "vipDisCount"})
                if (GridColumn* c = BaseEditItemGrid->column(QLatin1String(f)))
                    c->displayFormat = u"0%"_s;
            BaseEditItemGrid->setColumnFooter(u"amt"_s, GridColumn::Sum);
            BaseEditItemGrid->setColumnFooter(u"vipAmt"_s, GridColumn::Sum);
            BaseEditItemGrid->view()->installEventFilter(this);
            // The quantity box sits in row 3, column 1 of the header page, beside the change field
            // at (3, 0).
            QWidget* page = headerPage(QString());
            FieldDecl at;
            at.row = 3;
            at.col = 1;
            auto* label = new QLabel(u"修改数量:"_s, page);
            label->setGeometry(binder()->grid().labelRect(at));
            QtyBox = new QLineEdit(page);
            QtyBox->setObjectName(u"QtyBox"_s);
            QtyBox->setGeometry(binder()->grid().controlRect(at));
            // A refusal from qtyEntered runs inside runCommand, as in the other handlers fired by
            // signals and field changes.
            connect(QtyBox, &QLineEdit::editingFinished, this, [this] { runCommand(session(), [&] { qtyEntered(); }); });
        }
        TEditBaseForm::FormShow();
        // This runs after the base show so the grid exists; it then matches the columns to the
        // record's member flag.
        showMemberColumns();
        showQty();
        BaseEditItemGrid->setFocus();
    }

    void EditBaseDataSetNewRecord() override
    {
        Session& s = session();
        // The cashier is the logged-in user and cannot be edited.
        EditBaseDataSet[u"SalesBy"_s] = s.SysLogUserCode;
        EditBaseDataSet[u"FDate"_s] = GetServerTime(s);
        // Bar-code pricing looks up the price list in this currency.
        EditBaseDataSet[u"Cur"_s] = s.settings.FixedCur;
        EditBaseDataSet[u"IsMember"_s] = false;
    }

    void EditModifyClick() override
    {
        TEditBaseForm::EditModifyClick();
        if (IsEditing)
            BaseEditItemGrid->setFocus();
    }

    void EditSaveClick() override
    {
        // A non-positive amount received is refused first. recalc then sets the change, and a
        // shortfall under 0.1 is let through: due 25.30 with 25.25 received gives a change of
        // -0.05 and passes, while 25.00 gives -0.30 and is refused.
        checkTendered();
        recalc();
        if (EditBaseDataSet[u"zhJE"_s].asFloat() < -0.1)
            refuse(u"错误,收到的金额不足.."_s);
        TEditBaseForm::EditSaveClick();
    }

    // Enter twice on a cell of an empty new row (not the bar code, where a scanner ends with
    // Enter) ends the rows: the empty one goes and the cashier takes the money.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Any other key resets the count, so only two Enters in a row end the rows. Returning true
        // keeps the grid from acting on the Enter.
        if (BaseEditItemGrid && watched == BaseEditItemGrid->view() && e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && IsEditing && emptyNewRow()
                && BaseEditItemGrid->currentField().compare(u"BarCode"_s, Qt::CaseInsensitive) != 0) {
                if (++enters_ >= 2) {
                    enters_ = 0;
                    BaseEditItemDataSet.cancel();
                    if (QWidget* w = control(u"sdJE"_s))
                        w->setFocus();
                }
                return true;
            }
            enters_ = 0;
        }
        return TEditBaseForm::eventFilter(watched, e);
    }

private:
    // Only a row being inserted can count as empty. Derived fields (Sn, amt, vipAmt) are not
    // checked, so a row whose only content is computed is still empty.
    bool emptyNewRow() const
    {
        const DataSet& it = BaseEditItemDataSet;
        if (it.state() != DsState::Insert)
            return false;
        for (const char* f : {"BarCode", "mfSerID", "Qty", "up", "disCount", "vipDisCount", "Remark"})
            if (!it.value(QLatin1String(f)).isNull() && !it.value(QLatin1String(f)).toString().isEmpty())
                return false;
        return true;
    }

    void headerChanged(const QString& field)
    {
        if (!IsEditing)
            return;
        // The member flag changes both the visible columns and which amount column recalc sums.
        if (field.compare(u"IsMember"_s, Qt::CaseInsensitive) == 0) {
            showMemberColumns();
            recalc();
        } else if (field.compare(u"sdJE"_s, Qt::CaseInsensitive) == 0) {
            runCommand(session(), [&] { checkTendered(); });
            recalc();
        }
    }

    // A scanned bar code names the row's item; a new row sells one at the newest price-list
    // price.  A code no item carries is refused, and the row keeps nothing of it.
    void barCodeScanned()
    {
        DataSet& it = BaseEditItemDataSet;
        const QString code = it[u"BarCode"_s].asString().trimmed();
        if (code.isEmpty())
            return;
        Session& s = session();
        const QVariant item = s.db.scalar(u"select Sid from Mf_ItemMast where BarCode = ?"_s, {code});
        if (item.isNull()) {
            // Clearing the code fires rowChanged again; barCodeScanned then returns early on the
            // empty code.
            it[u"BarCode"_s] = QVariant();
            runCommand(s, [&] { refuse(u"没有条码为"_s + code + u"的物品.."_s); });
            return;
        }
        // Each assignment here fires rowChanged. The quantity and the price are set only when
        // empty, so rescanning a row keeps what was typed. The amounts are recomputed once both
        // are present.
        it[u"mfSerID"_s] = item;
        if (it[u"Qty"_s].isNull())
            it[u"Qty"_s] = 1;
        if (it[u"up"_s].isNull()) {
            const QVariant up = newestPrice(s, PriceSource{u"Sal_CatMain"_s, u"Sal_CatItem"_s}, item.toInt(), EditBaseDataSet[u"Cur"_s].asString());
            // If no list prices the item in the sale's currency, the price stays empty and so do
            // the row's amounts.
            if (!up.isNull())
                it[u"up"_s] = up;
        }
    }

    // A row's amounts: the price times the quantity at its discount (the share of the price
    // paid; none, the full price), for everyone and for members.
    void rowChanged(const QString& field)
    {
        // The fields are compared lower-cased, so these names must stay in lower case.
        static const QStringList inputs{u"qty"_s, u"up"_s, u"discount"_s, u"vipdiscount"_s};
        if (IsEditing && field.compare(u"BarCode"_s, Qt::CaseInsensitive) == 0)
            barCodeScanned();
        if (!IsEditing || !inputs.contains(field.toLower()))
            return;
        DataSet& it = BaseEditItemDataSet;
        auto amount = [&](const QVariant& rate) -> QVariant {
            if (it[u"up"_s].isNull() || it[u"Qty"_s].isNull())
                return {};
            // Rounded to cents. Example: quantity 3, price 12.50, discount 0.8 gives 30.00; with
            // no discount it gives 37.50.
            return std::round(it[u"Qty"_s].asFloat() * it[u"up"_s].asFloat() * (rate.isNull() ? 1.0 : rate.toDouble()) * 100.0) / 100.0;
        };
        const QVariant rate = it[u"disCount"_s].value();
        // An empty member discount falls back to the general one, so vipAmt then equals amt.
        const QVariant vipRate = it[u"vipDisCount"_s].isNull() ? rate : it[u"vipDisCount"_s].value();
        setIfChanged(it, u"amt"_s, amount(rate));
        setIfChanged(it, u"vipAmt"_s, amount(vipRate));
    }

    static void setIfChanged(DataSet& d, const QString& field, const QVariant& v)
    {
        const QVariant old = d[field].value();
        // Nulls count as differing only from non-nulls, and numbers only beyond 1e-6. An unchanged
        // total is then not written again and does not fire the field's change handler.
        if (old.isNull() != v.isNull() || (!v.isNull() && std::fabs(old.toDouble() - v.toDouble()) > 0.000001))
            d[field] = v;
    }

    void showMemberColumns()
    {
        const bool member = EditBaseDataSet[u"IsMember"_s].asBool();
        auto show = [this](const QString& f, bool on) {
            BaseEditItemGrid->setColumnVisible(f, on);
        };
        show(u"disCount"_s, !member);
        show(u"amt"_s, !member);
        show(u"vipDisCount"_s, member);
        show(u"vipAmt"_s, member);
    }

    // The amount due, the amount received and the change, each written only when it differs.
    void recalc()
    {
        if (!IsEditing)
            return;
        const DataSet& it = BaseEditItemDataSet;
        // A missing field leaves f at -1, and the loop adds nothing.
        const int f = it.findField(EditBaseDataSet[u"IsMember"_s].asBool() ? u"vipAmt"_s : u"amt"_s);
        double due = 0;
        for (int r = 0; f >= 0 && r < it.recordCount(); ++r)
            due += it.rowValue(r, f).toDouble();
        // Empty amounts add zero; the sum is rounded to cents before the change is derived.
        due = std::round(due * 100.0) / 100.0;
        const double given = EditBaseDataSet[u"sdJE"_s].asFloat();
        DataSet& h = EditBaseDataSet;
        setIfChanged(h, u"Amt"_s, due);
        setIfChanged(h, u"zhJE"_s, std::round((given - due) * 100.0) / 100.0);
        // The amount received is the smaller of what was handed over and what is due. With 47.60
        // due, 50 gives a change of 2.40 and 47.60 received; 40 gives -7.60 and 40 received.
        setIfChanged(h, u"ssJE"_s, given < due ? given : due);
    }

    void checkTendered()
    {
        // An empty amount is allowed, so a sale can be built before payment; zero or less is
        // refused.
        if (!EditBaseDataSet[u"sdJE"_s].isNull() && EditBaseDataSet[u"sdJE"_s].asFloat() <= 0)
            refuse(u"请输入有效收到金额.."_s);
    }

    void showQty()
    {
        if (!QtyBox)
            return;
        const DataSet& it = BaseEditItemDataSet;
        QtyBox->setText(it.active() && !it.isEmpty() && !it.value(u"Qty"_s).isNull() ? formatNumber(it.value(u"Qty"_s).toDouble()) : QString());
    }

    // A changed quantity in the box replaces the row's, and the row tells what it was.
    void qtyEntered()
    {
        DataSet& it = BaseEditItemDataSet;
        if (!IsEditing || !it.active() || it.isEmpty())
            return;
        bool ok = false;
        const double qty = QtyBox->text().trimmed().toDouble(&ok);
        // Before refusing, the box is reset to the row's quantity so it does not keep the rejected
        // text.
        if (!ok || qty <= 0 || !std::isfinite(qty)) {
            showQty();
            refuse(u"请输入有效修改数量.."_s);
        }
        const double old = it[u"Qty"_s].asFloat();
        // Leaving the box without a change must not overwrite the remark.
        if (std::fabs(qty - old) < 0.000001)
            return;
        it[u"Qty"_s] = qty;
        // The remark is replaced, not appended to, and cut to 50 characters.
        it[u"Remark"_s] = QString(u"数量由"_s + formatNumber(old) + u"改为"_s + formatNumber(qty)).left(50);
        // The post fires afterPost, which recalculates the totals and refreshes the box.
        it.post();
    }

    // Consecutive Enter presses on an empty new row; any other key sets it back to zero.
    int enters_ = 0;
};
KV_MODULE(kCounterSales, TfrmSal_PosE);

} // namespace
} // namespace kv
