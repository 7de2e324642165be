#pragma once
// The edit window of a document that moves items against an approved order (delivery notes,
// returns): the order box with the order's customer and the customer's order number shown, the
// order to be chosen before any row and required on saving, the item search offering the
// order's items, the rows (item, quantity, remark) and today's date on a new document.
#include "framework/EditBaseForm.h"
#include "framework/QryBaseForm.h"
#include "framework/TradeDocs.h"

namespace kv {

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

} // namespace kv
