#pragma once
// What priced documents with a partner (orders, quotations, sales, and their purchasing
// counterparts) and documents against an order (deliveries, returns, receipts) share: the
// partner and currency choices, the amount of a document, the newest price of an item, the
// amount cap and the margin check of priced documents, and the quantities a document may still
// move against its order.
#include "framework/Declare.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace kv {

class Session;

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

// Σ Qty × Up of a document's rows (0 without rows).
double documentAmount(Session& s, const QString& itemTable, int docSid);
// Refuses with `message` when the document's amount, taken as a whole number, is over
// 9999999 (an amount of ten million or more is a typing error).
void checkAmountCap(Session& s, const QString& itemTable, int docSid, const QString& message);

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

// A document moving items against an order: the order's tables, the document's tables and
// those of the documents that take back what it moved, all named by the order's number in
// `orderField`.
struct OrderFlow {
    QString orderMain, orderItem;
    QString docMain, docItem;
    QString backMain, backItem;
    QString orderField = QStringLiteral("CusOrd");
};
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
// Returns false when none; else fills the quantities delivered and returned of that item.
bool returnBeyondDelivered(Session& s, const OrderFlow& f, int docSid, const QString& orderNum, bool approvedOnly, double* delivered,
                           double* returned);

} // namespace kv
