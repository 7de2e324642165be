#pragma once
// The query over the rows of the documents sold or bought without an order and of their
// returns, listed together: the same list for customers and suppliers, told apart by the side's
// partner kind.
#include "forms/QryBaseForm.h"

namespace kv {

struct PartnerKind;

// One side's documents without an order: the partner kind (the free-text partner's name
// column and the quantity the rows are priced per), the documents' and the returns' stems
// (stem + Main/Item) and what a row of each is called in the list.
struct FreeDocLines {
    const PartnerKind& kind;
    QString stem, name;
    QString backStem, backName;
};

// The rows of the side's documents and returns that are not void, with location, status,
// partner, item, quantity, price in the document's currency, the currency's rate and the price
// in the home currency; by item, date and approval.  Quantities stand as entered: the row's kind
// (DocType) tells a return.
class TFreeDocLinesQuery : public TqryBaseForm {
public:
    TFreeDocLinesQuery(Session& s, int code, const FreeDocLines& side);
};

} // namespace kv
