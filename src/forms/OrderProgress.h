#pragma once
// How far approved orders have been moved: per order and item the quantity ordered, moved on
// approved documents less approved returns, what documents and returns not yet approved would
// add, and what is left to move; with the documents behind a row.  Customer orders are followed
// by their delivery notes, purchase orders by their receipts.  Order lines, moved lines and
// returned lines are joined in full, so a document of an item is shown even where the order's
// line is missing.
#include "forms/QryBaseForm.h"
#include "engine/TradeDocs.h"

class QAction;

namespace kv {

class TOrderProgressQuery : public TqryBaseForm {
public:
    // The orders to partners of `kind`; at first only the rows with something left when
    // `onlyOpen`.
    TOrderProgressQuery(Session& s, int code, const PartnerKind& kind, bool onlyOpen);

    // The documents behind the current row.
    QAction* DetailAction = nullptr;

private:
    PartnerKind k_;
};

} // namespace kv
