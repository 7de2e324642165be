#pragma once
// What documents that follow a source (a job order after a customer order, a requisition or a
// purchase after a job order) share: the rule of the source's number, the actions at which
// their quantities are compared with the source's and the question whose No stops one; and
// for purchase documents of a job, the job's materials to buy (the rows of its requirement run
// typed as purchased), the item search restricted to them, the refusal of an item the job does
// not buy, and the comparison of what the job's documents and its customer-supplied plans
// bring with what the job requires; and the per-item comparison of what documents count with
// what is allowed them, which purchase orders also make against requisitions.
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace kv {

class Session;

// A document of the kind that follows a source needs the source's number (`missingText`
// otherwise); one of the other kind may not have one (`forbiddenText`).
void checkSourceNumber(Session& s, bool forSource, const QString& number, const QString& missingText, const QString& forbiddenText);
// The actions from submission to approval, and their returns, at which a document's quantities
// are compared with its source's: 12, 24, 32, 45, 57 and 65.
bool comparesWithSource(int actCode);
// Asks `question`; anything but Yes stops the action without a further word.
void continueOnYes(Session& s, const QString& question);

// The item search of a purchase document: for a job, its materials to buy with the required
// quantity; without a job, every item.  Columns Sid, mfSerID, Code, Name, Model, Spec, Qty.
QString jobPurchaseItemsSql(const QString& job);

// The first item (by row) of the document's rows in `itemTable` that the job does not buy:
// "name(code)", empty when the job buys every one.
QString itemNotBoughtForJob(Session& s, const QString& itemTable, int docSid, const QString& job);

// An item of a document of which more is counted than is allowed.
struct ItemExcess {
    QString item;         // "name(code)"
    double allowed = 0;   // what may be had, in stock units
    double counted = 0;   // what is had, this document included
    QString unit;         // the item's stock unit
};
// Rows of item (mfSerID) and stock quantity (Qty) to be summed per item: a query and its
// parameters.
struct ItemQuantities {
    QString sql;
    QVariantList params;
};
// The first item (by row) of the document's rows in `itemTable` of which `counted` sums to
// more than `allowed` (nothing allowed where it has no rows).  False when none.
bool firstItemBeyond(Session& s, const QString& itemTable, int docSid, const ItemQuantities& counted, const ItemQuantities& allowed,
                     ItemExcess* excess);
// The rows of the job's documents of `mainTable` and `itemTable` that are not void, and of the
// document `docSid` whatever its status.
ItemQuantities jobDocQuantities(const QString& mainTable, const QString& itemTable, int docSid, const QString& job);
// The first item (by row) of the document of which the job's documents of `mainTable` and
// `itemTable` that are not void (this one included), in stock units (Qty), and the job's
// customer-supplied plans that are not void exceed the job's requirement to buy.  False when
// none.  Databases without customer-supplied plans count none.
bool beyondJobRequirement(Session& s, const QString& mainTable, const QString& itemTable, int docSid, const QString& job,
                          ItemExcess* excess);

} // namespace kv
