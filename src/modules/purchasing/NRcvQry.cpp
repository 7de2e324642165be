// The purchases-without-order query (module 500425): the rows of purchases without an order
// ("收货单") and of their returns ("退货单") that are not void, listed together in purchase
// units; the list is the one of forms/FreeDocLines on the suppliers' side.
#include "forms/FreeDocLines.h"
#include "forms/ModuleKit.h"
#include "engine/TradeDocs.h"

namespace kv {
namespace {

class TfrmPur_NRcvQry : public TFreeDocLinesQuery {
public:
    TfrmPur_NRcvQry(Session& s, int code) : TFreeDocLinesQuery(s, code, {supplierKind(), u"Pur_NRcv"_s, u"收货单"_s, u"Pur_NRet"_s, u"退货单"_s}) {}
};
KV_MODULE(500425, TfrmPur_NRcvQry);

} // namespace
} // namespace kv
