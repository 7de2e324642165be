// Returns without an order (module 500145): goods sent back out of a stock location to a
// supplier written down as free text, priced like the purchase they came from.  Its numbering
// record makes the stock computation count it as an issue, so its approval is refused when the
// location lacks the goods.  The price may come from the item's last approved purchase without
// order; submitting is refused for ten million or more, and each step of the workflow warns
// about an item never bought that way, about more returned in the period than was bought, and
// about a return price above the last purchase price.  Its list shows the last purchase price
// beside each row.
#include "forms/ModuleKit.h"
#include "forms/PricedDocForms.h"

namespace kv {
namespace {

constexpr int kReturns = 500145;

const FreeReturn kReturn{u"Pur_NRet"_s, u"Pur_NRcv"_s, u"并没有采购记录"_s, u",大于已采购数量"_s, u"，大于上次采购价格"_s,
                         u"此退货单金额超过一千万，请先查正.."_s, {12, 24, 32, 45, 57, 65}, u"\r\n"_s};

class TfrmPur_NRet : public TFreePartnerList {
public:
    TfrmPur_NRet(Session& s, int code) : TFreePartnerList(s, code, supplierKind(), u"Pur_NRet"_s, u"退货日期"_s)
    {
        PriceViewAction = addLastPriceView(*this, supplierKind(), kReturn, u"采购退货单原价查看"_s, u"错误，查看最后采购价需要获得其它权限.."_s);
    }

    QAction* PriceViewAction = nullptr;
};
KV_MODULE(kReturns, TfrmPur_NRet);

class TfrmPur_NRetE : public TFreeReturnEditForm {
public:
    TfrmPur_NRetE(Session& s, int code) : TFreeReturnEditForm(s, code, supplierKind(), kReturn, u"输入物品编码后自动从最后一次采购记录中调入价格"_s) {}
};
KV_MODULE(kReturns, TfrmPur_NRetE);

} // namespace
} // namespace kv
