// Non-contract returns (module 300135): goods a customer without an order brings back into a
// stock location, priced like the sale they came from.  Its numbering record makes the stock
// computation count it as a receipt.  The price may come from the item's last approved
// non-contract sale; submitting is refused for ten million or more, and each step of the
// workflow warns about an item never sold that way, about more returned in the period than was
// sold, and about a return price above the last sale price.  Its list shows the last sale price
// beside each row.
#include "forms/ModuleKit.h"
#include "forms/PricedDocForms.h"

namespace kv {
namespace {

constexpr int kReturns = 300135;

const FreeReturn kReturn{u"Sal_NRet"_s, u"Sal_NDn"_s, u"并没有非合约销售记录"_s, u",大于已销售量"_s, u"，大于上次销售价格"_s,
                         u"此单金额超过一千万元，请先查正.."_s, {12, 24, 57}};

class TfrmSal_NRet : public TFreePartnerList {
public:
    TfrmSal_NRet(Session& s, int code) : TFreePartnerList(s, code, customerKind(), u"Sal_NRet"_s, u"退货日期"_s)
    {
        addLastPriceView(*this, customerKind(), kReturn, u"无合约销售退货分析"_s, u"错误，查看原价需要获得其它权限.."_s);
    }
};
KV_MODULE(kReturns, TfrmSal_NRet);

class TfrmSal_NRetE : public TFreeReturnEditForm {
public:
    TfrmSal_NRetE(Session& s, int code) : TFreeReturnEditForm(s, code, customerKind(), kReturn, u"输入物品编码后自动从最后一次销售记录中调入价格"_s) {}
};
KV_MODULE(kReturns, TfrmSal_NRetE);

} // namespace
} // namespace kv
