// Purchase returns (module 500140): what goes back to the supplier out of a stock location
// against a purchase order with approved receipts, counted in the purchase unit.  Its numbering
// record makes the stock computation count it as an issue, so its approval is refused when the
// location lacks the goods.  A return is refused on submission when the order's returns would
// send back more of an item than its approved receipts took in, and again on approval, under
// the order's lock, counting the approved returns.
#include "core/Format.h"
#include "forms/ModuleKit.h"
#include "forms/OrderDocForms.h"

namespace kv {
namespace {

constexpr int kReturns = 500140;

// A return sends back what the order's receipts took in.
class TfrmPur_Ret : public TOrderDocList {
public:
    TfrmPur_Ret(Session& s, int code) : TOrderDocList(s, code, supplierKind(), true, u"退货日期"_s, u"A.RetBy"_s, u"退货人"_s, 80) {}
};
KV_MODULE(kReturns, TfrmPur_Ret);

class TfrmPur_RetE : public TOrderDocEditForm {
public:
    TfrmPur_RetE(Session& s, int code) : TOrderDocEditForm(s, code, supplierKind(), true, u"指定采购单上的物品"_s, u"退货日期："_s)
    {
        header()
            .field(u"RetBy"_s, u"退货人："_s).at(1, 1)
            .field(u"Remark"_s, u"备注："_s).at(2, 0).span(3);
    }

protected:
    QString returnExcessText(const QString& order, const QString& item, double received, double returned) const override
    {
        return u"采购超量退货错误！\r\nPO(号码"_s + order + u")中"_s + item + u"累计收货"_s + formatNumber(received) + u",而包括本退货单累计退货"_s
               + formatNumber(returned);
    }
};
KV_MODULE(kReturns, TfrmPur_RetE);

} // namespace
} // namespace kv
