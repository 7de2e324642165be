// The receipt progress of approved purchase orders (module 500420): per order and item the
// quantity ordered in the purchase unit, received on approved receipts less approved returns,
// what receipts and returns not yet approved would add, and what is left to receive, at first
// only the rows with something left; with the receipts and returns behind a row.
#include "framework/ModuleKit.h"
#include "framework/OrderProgress.h"

namespace kv {
namespace {

class TfrmPur_qryRcv : public TOrderProgressQuery {
public:
    TfrmPur_qryRcv(Session& s, int code)
        : TOrderProgressQuery(s, code,
                              OrderProgress{u"Pur_PoMain"_s, u"Pur_PoItem"_s, u"Pur_Rcv"_s, u"Pur_Ret"_s, u"PurPO"_s, u"PurQty"_s, supplierKind(),
                                            u"采购PO"_s, u"Rcv"_s, u"已收货数量"_s, u"未审批收货数量"_s, u"未收数量"_s, u"只显示未收完的"_s, true,
                                            u"查看收货明细"_s, u"采购收货单"_s, u"采购退货单"_s})
    {
    }
};
KV_MODULE(500420, TfrmPur_qryRcv);

} // namespace
} // namespace kv
