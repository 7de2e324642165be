#pragma once
// How far approved orders have been moved: per order and item the quantity ordered, moved on
// approved documents less approved returns, what documents and returns not yet approved would
// add, and what is left to move; with the documents behind a row.  Customer orders are followed
// by their delivery notes, purchase orders by their receipts.  Order lines, moved lines and
// returned lines are joined in full, so a document of an item is shown even where the order's
// line is missing.
#include "framework/QryBaseForm.h"
#include "framework/TradeDocs.h"

class QAction;

namespace kv {

struct OrderProgress {
    QString orderMain, orderItem;
    QString moveStem, backStem; // the documents moving items and those taking them back (stem + Main/Item)
    QString orderField;         // the order's number on them, also the column of the order
    QString qtyField;           // the quantity counted
    PartnerKind partner;
    QString orderCaption;       // 销售合约, 采购PO
    QString moved;              // the short name of a move in column names: Dn (DnQty, unAppDnQty), Rcv
    QString movedTitle, pendingTitle, leftTitle; // 已送货数量, 未审批送货数量, 未送数量
    QString onlyOpenText;       // the check box of rows with something left
    bool onlyOpenByDefault;
    QString detailTitle;        // 查看送货明细
    QString moveText, backText; // the documents' names in the detail: 送货单, 退货单
};

class TOrderProgressQuery : public TqryBaseForm {
public:
    TOrderProgressQuery(Session& s, int code, const OrderProgress& p);

    QAction* DetailAction = nullptr;
    // The documents behind the current row.
    void Detail();

private:
    OrderProgress p_;
};

} // namespace kv
