#pragma once
// What the lists of computed stock share (the stock position and the stock movements, at own
// locations or at subcontractors): the stock computation runs before every query of the list,
// with the list's location (or subcontractor) and item pushed into each of its statements, and
// its rows are kept under the list's own table name for the list and its detail view.  The
// item is typed as a code, not chosen from a drop-down: a company has too many items for one.
#include "forms/QryBaseForm.h"
#include "forms/ViewBaseForm.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace kv {

class TStockQueryForm : public TqryBaseForm {
    Q_OBJECT
public:
    // `vendor`: the stock held by subcontractors; `mode`: the computation's (engine/Stock.h);
    // `resultTable`: where the rows are kept.
    TStockQueryForm(Session& s, int code, bool vendor, int mode, const QString& resultTable);

    // The location (or subcontractor) box: its choice restricts the computation and, through
    // `column` when given, the list.
    void useHolderBox(const QString& label, const QString& sql, const QString& column = {});
    // The item box ("物料编号："): the list column holding the item's Sid.
    void useItemBox(const QString& column);
    // The date the stock is computed to, unticked for now ("截至日期：").
    void useStockDate();

    const QString& resultTable() const { return result_; }
    bool vendor() const { return vendor_; }
    int itemSid() const { return itemSid_; }
    QString holder() const { return holderBox_ ? SelectedCode : QString(); }
    // Invalid: now, the current period without an end.
    QDate stockDate() const;
    // Sets the date (invalid: now) and, once shown, lists the stock on it.
    void setStockDate(const QDate& date);
    // Types an item code into the item box and lists it (empty: every item).
    void setItemCode(const QString& code);

    QLineEdit* ItemCodeEdit = nullptr;
    QCheckBox* StockDateCheck = nullptr;
    QDateEdit* StockDatePicker = nullptr;

protected:
    void FormShow() override;
    void BeforeQuery() override;
    // Every change of a filter computes again: the computation's restrictions are not part
    // of the list's query text.
    void BuildConditions(bool requery) override;

private:
    void itemChosen();
    bool vendor_;
    int mode_;
    QString result_;
    bool holderBox_ = false;
    QString itemColumn_;
    int itemSid_ = 0;
};

// The contributing rows of one item kept by a stock list: date, holder, document type, number,
// approved and pending quantity, at one location (or subcontractor) or all.
class TStockDetailView : public TViewBaseForm {
    Q_OBJECT
public:
    TStockDetailView(Session& s, int code, TStockQueryForm& list, int itemSid, const QString& holder);
    QLabel* ItemLabel = nullptr;
};

} // namespace kv
