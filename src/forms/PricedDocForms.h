#pragma once
// The edit window of a priced document whose rows carry a quantity and Up (customer and
// purchase orders, sales and purchases without an order and their returns): the row amount
// Amt = quantity × Up with its footer sum (purchases price the quantity in the purchase unit,
// PurQty, and keep Qty in the stock unit beside it),
// the row check, the grid's hint, and the tick that fills a row's price from elsewhere when its
// item is chosen.  The tick shows while the document is edited, is cleared on every show and
// when the currency changes (prices taken so far were in the other currency), and hides after a
// save.
//
// On it, the documents priced for a partner of the price list's kind (customer orders,
// quotations, purchase orders): their list with the document's amount in its currency and at
// home, the cost view of a document's rows, and the edit window with the partner's terms and
// the checks on saving, submission and approval.  Sales and purchases without an order, the
// partner written down as free text, and their returns have a list and header of their own.
#include "forms/EditBaseForm.h"
#include "forms/QryBaseForm.h"
#include "engine/TradeDocs.h"
#include "forms/ViewBaseForm.h"

#include <functional>
#include <memory>

class QCheckBox;

namespace kv {

class TPricedEditForm : public TEditBaseForm {
public:
    // `autoPriceCaption` is the tick's text; it takes the header row `tickRow` across the page.
    // The item columns are declared here: every priced document of a partner kind shows the same.
    TPricedEditForm(Session& s, int code, const PartnerKind& kind, const QString& autoPriceCaption, int tickRow);
    ~TPricedEditForm() override;

    QCheckBox* AutoPrice = nullptr;

protected:
    // Subclasses register their own lookups first, then call this.
    void FormShow() override;
    // The module's own setting up, once, after the framework's (its own controls on the header).
    virtual void SetUpMore() {}
    // After the rows changed: a row posted or deleted, the document shown or edits cancelled.
    virtual void RowsChanged() {}
    // Σ quantity × Up of the rows in the window (empty prices count nothing).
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
    // The checks of a priced document's action: the amount cap (`capMessage`) on submission,
    // and for sales the margin check on submission, checking and approval.
    void checkSaleAction(int actCode, const QString& capMessage);

    const PartnerKind& kind() const { return kind_; }

private:
    void itemChosen();

    PartnerKind kind_;
    DataSet Units;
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
    PartnerKind partner = customerKind();
    QString payTermMissing = QStringLiteral("请选择结算方式..");
};

// The cost of a document's rows in the home currency, for those with the "Other" right.
class TPricedDocCostView : public TViewBaseForm {
public:
    TPricedDocCostView(Session& s, int code, const PricedDoc& doc, int docSid);
};

// Adds to a list the command `title` (object name `objectName`) opening the view make() gives for
// the current document, for those with the "Other" right; `refusal` for the others.
QAction* addDocumentView(TqryBaseForm& list, const QString& title, const QString& refusal, const QString& objectName,
                         const std::function<std::unique_ptr<TViewBaseForm>(int docSid)>& make);
// Adds the cost view's command to a list of such documents.
QAction* addCostView(TqryBaseForm& list, const PricedDoc& doc);

// The list of documents priced for a partner: delivery date, partner and its name, then what
// the module adds (the customer's order number), currency, amount, home-currency amount and the
// home currency, and the document columns; filtered by partner and delivery date.  `joins` adds
// to the document A, its partner G, its currency C and its amount B.Amt what the module's
// columns need.  Without a cost title there is no cost view.
class TPricedDocList : public TqryBaseForm {
public:
    TPricedDocList(Session& s, int code, const PricedDoc& doc, const QString& joins = {});

    QAction* CostViewAction = nullptr;

protected:
    // The columns up to the partner's name; the module adds its own, then calls amountColumns.
    void customerColumns();
    // The currency, the amount, (with `withRate`) the rate, the home-currency amount and the
    // home currency.
    void amountColumns(bool withRate = false);
    // The filters and the sort, after the columns.
    void finish();

private:
    PartnerKind partner_;
};

// The edit window of a document priced for a partner.  Its header holds the partner (row 0,
// column 0), the delivery date (0, 2), the partner's address qry<prefix>Addr (qryCusAddr,
// qryVenAddr; 1, 0, over two columns), contact (1, 2) and telephone (2, 0), the currency (2, 1),
// the payment term (2, 2) with its days (3, 0); the module adds its own fields (at 0, 1 and in
// row 3 and below), the tick of the automatic price takes the header's row `autoPriceRow`.
class TPricedDocEdit : public TPricedEditForm {
public:
    TPricedDocEdit(Session& s, int code, const PricedDoc& doc, int autoPriceRow);

protected:
    void FormShow() override;
    void EditBaseDataSetNewRecord() override;
    // Partner, currency, payment term and delivery date, then CheckSaveMore, then the save.
    void EditSaveClick() override;
    void DocActionCheck(int actCode) override;
    void DocActionInTransaction(const DocActionContext& c) override;
    // The partner's currency and payment term replace what the document had.
    void headerChanged(const QString& field) override;

    // The module's own save checks after the common ones.
    virtual void CheckSaveMore() {}

private:
    PricedDoc doc_;
    DataSet Partners, Terms;
};

// Sales and purchases without an order, the partner written down as free text (tables `stem` +
// "Main"/"Item", the partner's columns the kind's prefix + Name, Tel, Contact, Address): the list
// of them with their amounts in their currency and the home currency, by location and date; and
// the edit window's header, the person who brought the goods or took them in (`personField`)
// below the partner.
class TFreePartnerList : public TqryBaseForm {
public:
    TFreePartnerList(Session& s, int code, const PartnerKind& kind, const QString& stem, const QString& dateTitle);

    // Adds the cost view of a document's rows (sales).
    void addCostView(const QString& costTitle);
    QAction* CostViewAction = nullptr;

private:
    QString stem_;
    PartnerKind kind_;
};

// What one kind of such document names: the tick's text, the date's label, the person who
// brought the goods or took them in (column and label), the refusal of a missing date and the
// amount cap's message.
struct FreeDoc {
    QString autoPriceCaption;
    QString dateLabel, personField, personLabel;
    QString dateMissing;
    QString capText;
};

class TFreePartnerEditForm : public TPricedEditForm {
public:
    TFreePartnerEditForm(Session& s, int code, const PartnerKind& kind, const FreeDoc& doc);

protected:
    // The home currency and the server's date.
    void EditBaseDataSetNewRecord() override;
    // A currency and a date, then the base's save.
    void EditSaveClick() override;
    // The amount cap on submission, for sales the margin check.
    void DocActionCheck(int act) override;

    const FreeDoc& freeDoc() const { return doc_; }

private:
    FreeDoc doc_;
};

// What a return without an order (tables `stem` + "Main"/"Item") takes back and how it warns:
// the documents it takes back from (`sourceStem`: the sales or purchases without an order),
// the ends of its warnings, the amount cap's message and the actions that warn.
struct FreeReturn {
    QString stem, sourceStem;
    QString neverText;     // an item never taken in that way: "并没有非合约销售记录"
    QString beyondText;    // more returned than taken in: ",大于已销售量"
    QString lastPriceText; // above the last price: "，大于上次销售价格"
    QString capText;
    QList<int> warnActions;
    QString lineBreak = QStringLiteral("\n");
};

// The return without an order: the price of the item's last approved source document on or
// before the return date (of one date, the first row), in the return's currency; the amount cap
// on submission; and on the warning actions, each to be confirmed, an item never taken in that
// way (then nothing else), more returned within the period than taken in, and a return price
// above the last price in the home currency.
class TFreeReturnEditForm : public TFreePartnerEditForm {
public:
    TFreeReturnEditForm(Session& s, int code, const PartnerKind& kind, const FreeReturn& ret, const QString& autoPriceCaption);

protected:
    QString autoPriceRefusal() override;
    QVariant autoPriceOf(int item) override;
    void DocActionCheck(int act) override;

private:
    void confirm(const QString& what);
    void warn();

    FreeReturn ret_;
};

// The rows of a return without an order beside the last approved price of their item up to the
// return date (the return's source documents), in the home currency: the difference per unit
// and over the row's quantity.
class TFreeReturnPriceView : public TViewBaseForm {
public:
    TFreeReturnPriceView(Session& s, int code, const PartnerKind& kind, const FreeReturn& ret, int docSid, const QString& title);
};

// Adds to a list of returns without an order the command `title` opening the view above for
// those with the "Other" right (else `refusal`).
QAction* addLastPriceView(TqryBaseForm& list, const PartnerKind& kind, const FreeReturn& ret, const QString& title, const QString& refusal);

} // namespace kv
