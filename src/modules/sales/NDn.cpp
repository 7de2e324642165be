// Non-contract sales (module 300125): goods sold out of a stock location without an order, to a
// customer written down as free text, priced like an order's rows.  Its numbering record makes
// the stock computation count it as an issue, so approving one is refused when the location
// lacks the goods.  Prices may come from the newest approved price list; submitting is refused
// for an amount of ten million or more, and a margin below the company's minimum is confirmed.
// Its list shows the cost of a sale's rows beside their amount.
#include "forms/ModuleKit.h"
#include "forms/PricedDocForms.h"

namespace kv {
namespace {

constexpr int kSales = 300125;

class TfrmSal_NDn : public TFreePartnerList {
public:
    TfrmSal_NDn(Session& s, int code) : TFreePartnerList(s, code, customerKind(), u"Sal_NDn"_s, u"销售日期"_s) { addCostView(u"无合约销售成本分析"_s); }
};
KV_MODULE(kSales, TfrmSal_NDn);

class TfrmSal_NDnE : public TFreePartnerEditForm {
public:
    TfrmSal_NDnE(Session& s, int code)
        : TFreePartnerEditForm(s, code, customerKind(),
                               FreeDoc{customerKind().listPriceCaption, u"销售日期："_s, u"SentBy"_s, u"送货人："_s, u"请输入销售日期.."_s,
                                       u"此单金额超过一千万元，请先查正.."_s})
    {
    }
};
KV_MODULE(kSales, TfrmSal_NDnE);

} // namespace
} // namespace kv
