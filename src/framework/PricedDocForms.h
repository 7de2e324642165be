#pragma once
// The edit window of a priced document whose rows carry Qty and Up (customer orders,
// non-contract sales and their returns): the row amount Amt = Qty × Up with its footer sum,
// the row check, the grid's hint, and the tick that fills a row's price from elsewhere when its
// item is chosen.  The tick shows while the document is edited, is cleared on every show and
// when the currency changes (prices taken so far were in the other currency), and hides after a
// save.
//
// On it, the documents priced for a customer of the price list's kind (customer orders and
// quotations): their list with the document's amount in its currency and at home, the cost view
// of a document's rows, and the edit window with the customer's terms and the checks on saving,
// submission and approval.  Sales without an order to a customer written down as free text
// (non-contract sales and their returns) have a list and header of their own.
#include "framework/EditBaseForm.h"
#include "framework/QryBaseForm.h"
#include "framework/ViewBaseForm.h"

class QCheckBox;

namespace kv {

class TPricedEditForm : public TEditBaseForm {
public:
    // `autoPriceCaption` is the tick's text; it takes the header row `tickRow` across the page.
    // The item columns are declared here: every priced document shows the same.
    TPricedEditForm(Session& s, int code, const QString& autoPriceCaption, int tickRow);
    ~TPricedEditForm() override;

    QCheckBox* AutoPrice = nullptr;

protected:
    // Subclasses register their own lookups first, then call this.
    void FormShow() override;
    // The module's own setting up, once, after the framework's (its own controls on the header).
    virtual void SetUpMore() {}
    // After the rows changed: a row posted or deleted, the document shown or edits cancelled.
    virtual void RowsChanged() {}
    // Σ Qty × Up of the rows in the window (empty prices count nothing).
    double rowsAmount();
    void EditModifyClick() override;
    void EditCancelClick() override;
    void EditSaveClick() override;
    void BaseEditItemDataSetBeforePost() override;

    // The refusal of the tick while the header lacks what a price needs (empty: it may be
    // ticked); by default a currency.
    virtual QString autoPriceRefusal();
    // The price of `item` for this document; null when none is found (the row keeps its own).
    // By default the newest approved price-list price in the document's currency.
    virtual QVariant autoPriceOf(int item);
    // A header field changed while editing; overrides call the base.
    virtual void headerChanged(const QString& field);

    // The text of the action about to run (the action grid's current row).
    QString actionText() const;
    // The checks of a sale's action: the amount cap (`capMessage`) on submission, the margin
    // check on submission, checking and approval.
    void checkSaleAction(int actCode, const QString& capMessage);

private:
    void itemChosen();

    QString autoPriceCaption_;
    int tickRow_ = 0;
};

// What one kind of priced document names: its header and item tables, the cost view's
// caption (none: the list has no cost view), and the messages of the amount cap and of an
// empty document.
struct PricedDoc {
    QString mainTable, itemTable;
    QString costTitle;
    QString capText = QStringLiteral("此订单金额超过一千万元，请先查正..");
};

// The cost of a document's rows in the home currency, for those with the "Other" right.
class TPricedDocCostView : public TViewBaseForm {
public:
    TPricedDocCostView(Session& s, int code, const PricedDoc& doc, int docSid);
};

// Adds the cost view's command to a list of such documents.
QAction* addCostView(TqryBaseForm& list, const PricedDoc& doc);

// The list of documents priced for a customer: delivery date, customer and its name, then what
// the module adds (the customer's order number), currency, amount, home-currency amount and the
// home currency, and the document columns; filtered by customer and delivery date.
class TPricedDocList : public TqryBaseForm {
public:
    TPricedDocList(Session& s, int code, const PricedDoc& doc);

    QAction* CostViewAction = nullptr;

protected:
    // The columns up to the customer's name; the module adds its own, then calls amountColumns.
    void customerColumns();
    void amountColumns();
    // The filters and the sort, after the columns.
    void finish();
};

// The edit window of a document priced for a customer.  The module declares the header with
// CusCode, Cur, PayTerm, FDate and the read-only qryCusAddr, qryContact, qryTelNo and
// qryPayDays; the tick of the automatic price takes the header's row `autoPriceRow`.
class TPricedDocEdit : public TPricedEditForm {
public:
    TPricedDocEdit(Session& s, int code, const PricedDoc& doc, int autoPriceRow);

protected:
    void FormShow() override;
    void EditBaseDataSetNewRecord() override;
    // Customer, currency, payment term and delivery date, then CheckSaveMore, then the save.
    void EditSaveClick() override;
    void DocActionCheck(int actCode) override;
    // The customer's currency and payment term replace what the document had.
    void headerChanged(const QString& field) override;

    // The module's own save checks after the common ones.
    virtual void CheckSaveMore() {}

private:
    PricedDoc doc_;
    DataSet Customers, Terms;
};

// Sales without an order to a customer written down as free text (the non-contract sale and
// its return, tables `stem` + "Main"/"Item"): the list of them with their amounts in their
// currency and the home currency, by location and date, with the cost view when `costTitle` is
// given; and the edit window's header, the person who brought the goods or took them in
// (`personField`) below the customer.
class TFreeCustomerList : public TqryBaseForm {
public:
    TFreeCustomerList(Session& s, int code, const QString& stem, const QString& dateTitle, const QString& costTitle = QString());

    QAction* CostViewAction = nullptr;
};

class TFreeCustomerEditForm : public TPricedEditForm {
public:
    TFreeCustomerEditForm(Session& s, int code, const QString& autoPriceCaption, const QString& dateLabel, const QString& personField,
                          const QString& personLabel);

protected:
    // The home currency and the server's date.
    void EditBaseDataSetNewRecord() override;
    // A currency and a date (`dateMissing` when there is none), then the base's save.
    void saveChecked(const QString& dateMissing);
};

} // namespace kv
