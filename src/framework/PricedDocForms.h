#pragma once
// The windows that priced documents with a customer share (customer orders and quotations):
// the list with the document's amount in its currency and at home, the cost view of a
// document's rows, and the edit window with the customer's terms, the automatic price from the
// newest approved price list, the row and save checks and the checks on submission and
// approval.
#include "framework/EditBaseForm.h"
#include "framework/QryBaseForm.h"
#include "framework/ViewBaseForm.h"

class QCheckBox;

namespace kv {

// What one kind of priced document names: its header and item tables, the cost view's
// caption, and the messages of the amount cap and of an empty document.
struct PricedDoc {
    QString mainTable, itemTable;
    QString costTitle;
    QString capText = QStringLiteral("此订单金额超过一千万元，请先查正..");
    QString emptyText = QStringLiteral("此订单空白，确实需要继续");
};

// The cost of a document's rows in the home currency, for those with the "Other" right.
class TPricedDocCostView : public TViewBaseForm {
public:
    TPricedDocCostView(Session& s, int code, const PricedDoc& doc, int docSid);
};

// The list: delivery date, customer and its name, then what the module adds with
// `columnsAfterCustomer` (the customer's order number), currency, amount, home-currency amount
// and the home currency, and the document columns; filtered by customer and delivery date.  A
// command opens the cost view.  `amountExtra` is added to the amount source's select list
// (the quotation's freight).
class TPricedDocList : public TqryBaseForm {
public:
    TPricedDocList(Session& s, int code, const PricedDoc& doc);

    QAction* CostViewAction = nullptr;
    void CostView();

protected:
    // The columns up to the customer's name; the module adds its own, then calls amountColumns.
    void customerColumns();
    void amountColumns();
    // The filters and the sort, after the columns.
    void finish();

private:
    PricedDoc doc_;
};

// The edit window.  The module declares the header with CusCode, Cur, PayTerm, FDate and the
// read-only qryCusAddr, qryContact, qryTelNo and qryPayDays, and the rows with mfSerID, Qty, Up
// and the read-only Amt; the tick of the automatic price takes the header's row `autoPriceRow`.
class TPricedDocEdit : public TEditBaseForm {
public:
    TPricedDocEdit(Session& s, int code, const PricedDoc& doc, int autoPriceRow);
    ~TPricedDocEdit() override;

    QCheckBox* AutoPrice = nullptr;

protected:
    void FormShow() override;
    void EditBaseDataSetNewRecord() override;
    void EditModifyClick() override;
    void EditCancelClick() override;
    void BaseEditItemDataSetBeforePost() override;
    // Customer, currency, payment term and delivery date, then CheckSaveMore, then the save.
    void EditSaveClick() override;
    void DocActionGridDblClick() override;

    // The module's own save checks after the common ones.
    virtual void CheckSaveMore() {}
    // The module's own setting up, once, after the framework's (its own controls on the header).
    virtual void SetUpMore() {}
    // After any header field changed while editing.
    virtual void HeaderChanged(const QString& field) { Q_UNUSED(field); }
    // After the rows changed: a row posted or deleted.
    virtual void RowsChanged() {}

    // Σ Qty × Up of the rows in the window (empty prices count nothing).
    double rowsAmount();

private:
    void headerChanged(const QString& field);
    void itemChosen();

    PricedDoc doc_;
    int autoPriceRow_;
    DataSet Customers, Terms;
};

} // namespace kv
