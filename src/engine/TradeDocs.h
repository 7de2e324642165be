#pragma once
// What priced documents with a partner (orders, quotations, sales, and their purchasing
// counterparts) and documents against an order (deliveries, returns, receipts) share: the
// partner and currency choices, the amount of a document, the newest price of an item, the
// amount cap and the margin check of priced documents, and the quantities a document may still
// move against its order.
#include "engine/Declare.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <vector>

namespace kv {

class Session;
class DataSet;
struct SysSettings;

// Partners of one kind ("IsCus", "IsVen", "IsSubCont") by name, with what a document copies
// or shows of them: Code, Name, Addr (the address parts joined, nulls as empty), Contact,
// TelNo, Cur and PayTerm.  `order` orders the rows over the partner table P.
QString partnerDetailsSql(const QString& kindFlag, const QString& order = QStringLiteral("P.CDesc"));
// The address of the partner row `alias` as one text.
QString partnerAddressSql(const QString& alias);
Lookup partnerDetails(const QString& kindFlag, const QString& order = QStringLiteral("P.CDesc"));
// Currencies shown as code + "(" + name + ")", by IsFixedCur then code.
Lookup tradeCurrencies();
// Payment terms with their PayDays.
Lookup paymentTerms();
// Accounting subjects.
Lookup accountingSubjects();

// Σ quantity × Up of a document's rows (0 without rows); purchase documents price their
// quantity in the purchase unit (PurQty), sales documents their Qty.
double documentAmount(Session& s, const QString& itemTable, int docSid, const QString& qtyField = QStringLiteral("Qty"));
// Refuses with `message` when the document's amount, taken as a whole number, is over
// 9999999 (an amount of ten million or more is a typing error).
void checkAmountCap(Session& s, const QString& itemTable, int docSid, const QString& message,
                    const QString& qtyField = QStringLiteral("Qty"));

// The margin check of a priced document before the action named `actionText`, when the
// settings ask for a minimum profit rate: the items without a cost are listed for the user to
// continue or stop, an empty document is confirmed, and a document whose home-currency amount
// lies below its cost by more than the rate allows is confirmed with its figures.  `emptyText`
// begins the question about an empty document ("此订单空白，确实需要继续").  A stop is a silent
// abort.  The header has Cur; the rows mfSerID, Qty and Up.
void checkProfitMargin(Session& s, const QString& mainTable, const QString& itemTable, int docSid, const QString& actionText,
                       const QString& emptyText);

// Where the newest price of an item is read from: approved documents of `mainTable` with a
// currency column Cur and a date column `dateField`, whose rows of `itemTable` carry mfSerID
// and Up.  The newest is the latest date, and among documents of one date the latest row
// (`newestKeyFirst`) or the earliest row.  `until`, when valid, is the last date considered.
struct PriceSource {
    QString mainTable, itemTable;
    QString dateField = QStringLiteral("FDate");
    bool newestKeyFirst = true;
};
// The price converted into the currency `cur` (× the source currency's rate ÷ `cur`'s rate),
// rounded to the 6 decimals prices are kept with; null when none is found, when either rate is
// missing or zero, or when the converted price lies outside the numbers users may enter.
QVariant newestPrice(Session& s, const PriceSource& src, int item, const QString& cur, const QDate& until = {});

// Before a purchase row is posted: its stock quantity Qty is PurQty × the item's PrUomRate (an
// item without a purchase rate is bought in its stock unit).
void setStockQtyFromPurchase(Session& s, DataSet& row);
// The item's purchase unit and its rate beside the rows of a purchase document, as qryPrUom and
// qryPrUomRate, looked up in `units` (opened here).
void addPurchaseUnitFields(Session& s, DataSet& rows, DataSet& units);

// A document moving items against an order: the order's tables, the document's tables and
// those of the documents that take back what it moved, all named by the order's number in
// `orderField`.
struct OrderFlow {
    QString orderMain, orderItem;
    QString docMain, docItem;
    QString backMain, backItem;
    QString orderField = QStringLiteral("CusOrd");
    // The quantity compared: purchase documents count in the purchase unit.
    QString qtyField = QStringLiteral("Qty");
};

// The partner a trade document names, and what follows from it: customers on sales documents,
// suppliers on purchasing ones.
struct PartnerKind {
    QString codeField;  // the header's partner code (CusCode, VenCode)
    QString flag;       // which partners (IsCus, IsVen)
    QString caption;    // what the partner is called (客户, 供应商)
    QString prefix;     // the free-text partner's columns (CusName, VenTel...) and the looked-up ones (qryCusAddr)
    QString qtyField;   // the quantity prices are per: Qty, or PurQty in the purchase unit
    PriceSource prices; // the price lists automatic prices come from
    QString listPriceCaption; // the tick that takes them
    bool marginChecked = false; // priced documents check the profit margin against the costs
    // The order to the partner and the documents against it (stem + Main/Item): those moving
    // what it holds and those taking it back, the order's number on them, what the order is
    // called, the partner's own reference on it (none: empty), the setting that allows moving
    // more than ordered.
    QString orderStem, moveStem, backStem, orderField, orderCaption, orderRef;
    bool SysSettings::*excessAllowed = nullptr;
    // What moving is called (送货, 收货), in short in column names (Dn, Rcv), and what begins
    // the documents' names (采购).
    QString moveName, moveShort, docPrefix;
    // Documents that stand on an approved order (those moving its goods, jobs made for it):
    // their header table, the column naming the order, what they are called.  An order they
    // name keeps its approval while one of them is approved.
    struct Dependent {
        QString table, orderColumn, caption;
    };
    std::vector<Dependent> dependents;
    // Rows priced per purchase unit carry Qty in the stock unit beside PurQty.
    bool purchaseUnits() const { return qtyField.compare(QStringLiteral("PurQty"), Qt::CaseInsensitive) == 0; }
    // The documents moving items against the order, or (`takesBack`) the returns.
    OrderFlow orderFlow(bool takesBack) const;
};
const PartnerKind& customerKind();
const PartnerKind& supplierKind();

// Taking an approved order out of the approved ones (sending it back, voiding it) drops what
// stands on it out of every progress and excess count: the first approved dependent of the
// order `orderNum`, as its caption and number; empty when none.
QString approvedDependentOfOrder(Session& s, const PartnerKind& k, const QString& orderNum);

// The approved orders a document may move items against, as Code, Name (the partner's name of
// the order's `partnerField`), the `extraColumns` (of the order A and the partner G) and the
// flag `flagName`: 1 while some item is ordered beyond what the order's other documents (not
// void, other than `docSid`) moved less what approved documents took back.  Unless
// `excessAllowed`, only flagged orders, and the order the document `docSid` already names.
QString ordersToMoveSql(const OrderFlow& f, const QString& partnerField, const QString& extraColumns, const QString& flagName, int docSid,
                        bool excessAllowed);
// The orders a return (the flow's document) may be made against: those with approved documents
// giving out (the flow's back documents), as Code, Name, the `extraColumns` and CanRet, 1 while
// some item was given out beyond what the order's other returns (not void, other than `docSid`)
// take back; only those, and the order the return `docSid` already names.
QString ordersToReturnSql(const OrderFlow& f, const QString& partnerField, const QString& extraColumns, int docSid);
// Keeps other actions on documents against the same order waiting until the caller's
// transaction ends.
void lockOrder(Session& s, const OrderFlow& f, const QString& orderNum);
// The first item (by row) of the document that the order does not hold: "name(code)", empty
// when every item is on the order.
QString itemNotOnOrder(Session& s, const OrderFlow& f, int docSid, const QString& orderNum);
// The first item of the document of which the order's documents would move more than the
// approved order holds plus what approved documents took back.  Counted are, with
// `approvedOnly`, the approved documents and this one, otherwise every document that is not
// void.  Returns false when none; else fills the item's name and the excess.
bool excessOnOrder(Session& s, const OrderFlow& f, int docSid, const QString& orderNum, bool approvedOnly, QString* itemName,
                   double* excess);
// The item search of a document against an order: the items of the approved order, in its
// row order, with code, name, model, 规格 and the ordered quantity.
QString orderItemsSearchSql(const OrderFlow& f, const QString& orderNum);
// The first item of a return (the flow's document) of which the order's returns would take back
// more than its approved deliveries (the flow's back documents) gave out.  Counted are, with
// `approvedOnly`, the approved returns and this one, otherwise every return that is not void.
// Returns false when none; else fills the quantities delivered and returned of that item, and
// its name.
bool returnBeyondDelivered(Session& s, const OrderFlow& f, int docSid, const QString& orderNum, bool approvedOnly, double* delivered,
                           double* returned, QString* itemName = nullptr);
// Taking the flow's approved return out of the approved ones (sending it back to editing,
// voiding it) gives back to the order what it took back: whether the order's approved documents
// that moved goods would then hold more of one of the return's items than the approved order
// plus the order's other approved returns.  Returns false when not; else fills the first such
// item, by row of the return, and the excess.
bool withdrawnReturnLeavesExcess(Session& s, const OrderFlow& returnFlow, int returnSid, const QString& orderNum, QString* itemName,
                                 double* excess);
// Whether taking the flow's approved document out of the approved ones (sending it back to
// editing, voiding it) would leave the order's approved back documents holding more of one of
// its items than the order's other approved documents moved: a return approved against a
// delivery must not outlive the delivery.  Returns false when not; else fills the first such
// item, by row, as "name(code)", what the others moved and what was taken back.
bool withdrawalLeavesBackBeyond(Session& s, const OrderFlow& f, int docSid, const QString& orderNum, QString* itemName, double* moved,
                                double* back);

} // namespace kv
