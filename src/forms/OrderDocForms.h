#pragma once
// The windows of a document that moves items against an approved order named by its number:
// delivery notes and returns against a customer order, receipts and returns against a purchase
// order.  The list shows the order and its partner beside the location.  The edit window offers
// the orders with something left to move (any approved order when the settings allow moving
// more; for returns, the orders with something given out left to take back), shows the order's
// partner, requires the order before any row and on saving, searches the order's items, puts
// today's date on a new document, and checks the document against the order inside the
// action's transaction.  Purchases count rows in the purchase unit and keep the stock unit's
// quantity beside it.
#include "forms/EditBaseForm.h"
#include "forms/QryBaseForm.h"
#include "engine/TradeDocs.h"

#include <functional>
#include <memory>
#include <vector>

namespace kv {

class TViewBaseForm;

// Their list: the date (`dateTitle`), the order with its partner, the location and one column
// of the document's own (`expr`, `title`, `width`), filtered by location and date.  The
// documents are those of the partner kind moving items against its order, or (`takesBack`) its
// returns.
class TOrderDocList : public TqryBaseForm {
public:
    TOrderDocList(Session& s, int code, const PartnerKind& kind, bool takesBack, const QString& dateTitle, const QString& expr, const QString& title,
                  int width);
};

class TOrderDocEditForm : public TEditBaseForm {
public:
    // The header begins with the order box (row 0, column 0), the date (`dateLabel`, 0, 1), the
    // location (0, 2), the order's partner (1, 0) and the partner's reference on the order
    // (1, 1) where the kind has one; the module's own fields follow.  `searchTitle` ends the
    // item search's caption.
    TOrderDocEditForm(Session& s, int code, const PartnerKind& kind, bool takesBack, const QString& searchTitle, const QString& dateLabel);

protected:
    // Subclasses register their own handlers first, then call this.
    void FormShow() override;
    void EditBaseDataSetNewRecord() override;
    void BaseCalcMfCodeIndexSQLStr() override;
    void BaseEditItemDataSetBeforePost() override;
    void EditSaveClick() override;
    // On submission (12) and approval (57), under the order's lock: a document moving items
    // refuses an item the order does not hold (on submission) and, unless allowed, moving more
    // than the order holds plus what was taken back; a return refuses taking back more than was
    // given out.  On approval only approved documents are counted beside this one, so that two
    // approved at once cannot together pass the order.
    void DocActionInTransaction(const DocActionContext& c) override;

    // The order's columns the box offers beyond Code, Name and the reference (of the order A and
    // its partner G).
    virtual QString moreOrderColumns() const { return {}; }
    // The refusals of the checks against the order; the module gives those of its own kind.
    virtual QString notOnOrderText(const QString& order, const QString& item) const;
    virtual QString excessText(const QString& order, const QString& item, double excess) const;
    virtual QString returnExcessText(const QString& order, const QString& item, double given, double returned) const;

    QString orderNum() { return EditBaseDataSet[kind_.orderField].asString().trimmed(); }

    DataSet Orders;

private:
    QString ordersSql() const;

    PartnerKind kind_;
    bool takesBack_;
    OrderFlow flow_;
    QString searchTitle_;
    DataSet OrderItems, Units;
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
