// The delivery progress of approved customer orders (module 300410): per order and item the
// quantity ordered, delivered on approved notes less approved returns, what notes and returns
// not yet approved would add, and what is left to deliver; with the notes and returns behind a
// row.
#include "framework/ModuleKit.h"
#include "framework/OrderProgress.h"

namespace kv {
namespace {

class TfrmSal_qryDn : public TOrderProgressQuery {
public:
    TfrmSal_qryDn(Session& s, int code)
        : TOrderProgressQuery(s, code,
                              OrderProgress{u"Sal_CusOrdMain"_s, u"Sal_CusOrdItem"_s, u"Sal_Dn"_s, u"Sal_Ret"_s, u"CusOrd"_s, u"Qty"_s, customerKind(),
                                            u"销售合约"_s, u"Dn"_s, u"已送货数量"_s, u"未审批送货数量"_s, u"未送数量"_s, u"只显示未送完的"_s, false,
                                            u"查看送货明细"_s, u"送货单"_s, u"退货单"_s})
    {
    }
};
KV_MODULE(300410, TfrmSal_qryDn);

} // namespace
} // namespace kv
