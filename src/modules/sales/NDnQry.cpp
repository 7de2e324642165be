// The non-contract sales query (module 300245): the rows of non-contract sales ("销售单") and
// of their returns ("退货单") that are not void, listed together; the list is the one of
// forms/FreeDocLines on the customers' side.
#include "forms/FreeDocLines.h"
#include "forms/ModuleKit.h"
#include "engine/TradeDocs.h"

namespace kv {
namespace {

class TfrmSal_NDnQry : public TFreeDocLinesQuery {
public:
    TfrmSal_NDnQry(Session& s, int code) : TFreeDocLinesQuery(s, code, {customerKind(), u"Sal_NDn"_s, u"销售单"_s, u"Sal_NRet"_s, u"退货单"_s}) {}
};
KV_MODULE(300245, TfrmSal_NDnQry);

} // namespace
} // namespace kv
