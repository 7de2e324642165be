#pragma once
// The edit window of a priced document whose rows carry Qty and Up (customer orders,
// non-contract sales and their returns): the row amount Amt = Qty × Up with its footer sum,
// the row check, the grid's hint, and the tick that fills a row's price from elsewhere when its
// item is chosen.  The tick shows while the document is edited, is cleared on every show and
// when the currency changes (prices taken so far were in the other currency), and hides after a
// save.
#include "framework/EditBaseForm.h"
#include "framework/QryBaseForm.h"

class QCheckBox;

namespace kv {

class TPricedEditForm : public TEditBaseForm {
public:
    // `autoPriceCaption` is the tick's text; it takes the header row `tickRow` across the page.
    // The item columns are declared here: every priced document shows the same.
    TPricedEditForm(Session& s, int code, const QString& autoPriceCaption, int tickRow);

    QCheckBox* AutoPrice = nullptr;

protected:
    // Subclasses register their own lookups first, then call this.
    void FormShow() override;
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

// Sales without an order to a customer written down as free text (the non-contract sale and
// its return, tables `stem` + "Main"/"Item"): the list of them with their amounts in their
// currency and the home currency, by location and date; and the edit window's header, the
// person who brought the goods or took them in (`personField`) below the customer.
class TFreeCustomerList : public TqryBaseForm {
public:
    TFreeCustomerList(Session& s, int code, const QString& stem, const QString& dateTitle);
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
