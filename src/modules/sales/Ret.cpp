// Returns (module 300130): what a customer sends back into a stock location against an order
// that has approved deliveries.  Its numbering record makes the stock computation count it as a
// receipt, so sending an approved return back or voiding it is refused when the goods have left
// the location since.  A return is refused on submission when the order's returns would take
// back more of an item than its approved notes delivered, and again on approval, under the
// order's lock, counting the approved returns: two returns approved at once cannot together
// take back more than was delivered.
#include "core/Format.h"
#include "forms/ModuleKit.h"
#include "forms/OrderDocForms.h"

#include <cmath>

namespace kv {
namespace {

constexpr int kReturns = 300130;

// A return takes back what the order's delivery notes gave out.
class TfrmSal_Ret : public TOrderDocList {
public:
    TfrmSal_Ret(Session& s, int code) : TOrderDocList(s, code, customerKind(), true, u"退货日期"_s, u"A.RetBy"_s, u"退货人"_s, 80) {}
};
KV_MODULE(kReturns, TfrmSal_Ret);

class TfrmSal_RetE : public TOrderDocEditForm {
public:
    TfrmSal_RetE(Session& s, int code) : TOrderDocEditForm(s, code, customerKind(), true, u"指定销售合约的退货物品"_s, u"退货日期："_s)
    {
        header()
            .field(u"RetBy"_s, u"退货人："_s).at(1, 2)
            .field(u"Remark"_s, u"备注："_s).at(2, 0).span(3);
    }

protected:
    QString returnExcessText(const QString& order, const QString&, double delivered, double returned) const override
    {
        return u"超量退货错误！"_s + u"\n"_s + u"销售合约"_s + order + u"总共累计送货"_s + QString::number(qint64(std::trunc(delivered)))
               + u",而包括本退货单总共退货"_s + formatNumber(returned);
    }
};
KV_MODULE(kReturns, TfrmSal_RetE);

} // namespace
} // namespace kv
