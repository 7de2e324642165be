#pragma once
// The windows the inventory documents share (adjustments, transfers, counts, supplies issues
// and returns): a list of documents at one or two locations, and an edit window of items with
// quantities in the stock unit.
#include "forms/EditBaseForm.h"
#include "forms/QryBaseForm.h"

#include <utility>
#include <vector>

namespace kv {

// A location column of the header with its caption, and the field and caption of its name.
struct InvDocLocation {
    QString column, title, nameField, nameTitle;
};

// The list: date, each location with its name, the department of the last location named
// (the receiving one), remark, then number, status and who did what and when, by name.  The
// registry's location columns restrict it to the user's locations.
class TInvDocListForm : public TqryBaseForm {
public:
    TInvDocListForm(Session& s, int code, const QString& table, const QString& dateTitle, const std::vector<InvDocLocation>& locations);

protected:
    // Filters: one location column (its box captioned `label`), or the department of the
    // listed location and those below it.
    void filterByLocation(const QString& label, const QString& column);
    void filterByDepartment();
};

// The edit window: a new document is dated by the server; the rows are items and quantities,
// with `qtyTitle` over the quantity.
class TInvDocEditForm : public TEditBaseForm {
public:
    TInvDocEditForm(Session& s, int code, const QString& qtyTitle);

protected:
    void EditBaseDataSetNewRecord() override;
};

// The actions on which a supplies document is checked: each step towards approval.
bool isSuppliesCheckAction(int actCode);
// Finished and semi-finished items have no place on a supplies document: each such item of
// the document is named with `where` ("，不应该在…") and the user asked to go on; No stops.
void ConfirmSuppliesItemTypes(Session& s, const QString& itemTable, int docSid, const QString& where);

} // namespace kv
