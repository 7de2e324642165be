#pragma once
// The edit window of a document that moves items against an approved order (delivery notes,
// returns): the order box with the order's customer and the customer's order number shown, the
// order to be chosen before any row and required on saving, the item search offering the
// order's items, the rows (item, quantity, remark) and today's date on a new document.
#include "framework/EditBaseForm.h"
#include "framework/QryBaseForm.h"
#include "framework/TradeDocs.h"

#include <functional>
#include <memory>
#include <vector>

namespace kv {

class TViewBaseForm;

// Their list: the date (`dateTitle`), the order with its customer, the location and one column
// of the document's own (`expr`, `title`, `width`), filtered by location and date.
class TOrderDocList : public TqryBaseForm {
public:
    TOrderDocList(Session& s, int code, const QString& mainTable, const QString& dateTitle, const QString& expr, const QString& title, int width);
};

class TOrderDocEditForm : public TEditBaseForm {
public:
    // `searchTitle` ends the item search's caption.
    TOrderDocEditForm(Session& s, int code, const OrderFlow& flow, const QString& searchTitle);

protected:
    // The orders the box offers: Code, Name (the customer), CusPO and what the window needs.
    virtual QString ordersSql() const = 0;
    // The order box's lookup, for the header's declaration.
    Lookup orderLookup();
    // Subclasses register their own handlers first, then call this.
    void FormShow() override;
    void EditBaseDataSetNewRecord() override;
    void BaseCalcMfCodeIndexSQLStr() override;
    void EditSaveClick() override;

    const OrderFlow& flow() const { return flow_; }
    QString orderNum() { return EditBaseDataSet[QStringLiteral("CusOrd")].asString().trimmed(); }

    DataSet Orders;

private:
    OrderFlow flow_;
    QString searchTitle_;
    DataSet OrderItems;
};

// Quantities per order and item of the documents `stem` + "Main"/"Item" against an order (by
// CusOrd) that are not void: CusOrd, mfSerID, the approved (appQty) and those not yet approved
// (unAppQty); a derived table.
QString orderDocQuantities(const QString& stem);

// A query of the items of customer orders, one row per order and item (the delivery progress,
// the order plan): the window's quantities after the order's delivery date, number, customer and
// item; by customer, with a check box keeping the rows still open, and a popup entry showing
// what lies behind the current row.
struct OrderItemQuery {
    // The rows, as alias A: a key Sid, CusOrd, mfSerID and the quantities.
    QString lines;
    // The order statuses listed ("= 7", "in (7, 8)").
    QString orderStatus;
    struct Quantity {
        QString item, title;
        int width;
    };
    std::vector<Quantity> quantities;
    QString openText, openPredicate;
    QString detailCaption;
    std::function<std::unique_ptr<TViewBaseForm>(Session&, int code, const QString& order, int item)> detail;
};

class TOrderItemQuery : public TqryBaseForm {
public:
    TOrderItemQuery(Session& s, int code, const OrderItemQuery& q);
};

} // namespace kv
