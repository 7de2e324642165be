// Receipts (module 500130): what comes into a stock location from a supplier against an
// approved purchase order, counted in the purchase unit.  Its numbering record makes the stock
// computation count it as a receipt.  Unless the settings allow receiving more than ordered, a
// receipt is refused on submission when the order's receipts would take in more than ordered
// and returned, and again on approval, under a lock on the order, counting the approved
// receipts: two receipts approved at the same moment cannot together pass the order.
#include "core/Format.h"
#include "forms/ModuleKit.h"
#include "forms/OrderDocForms.h"

namespace kv {
namespace {

constexpr int kReceipts = 500130;

class TfrmPur_Rcv : public TOrderDocList {
public:
    TfrmPur_Rcv(Session& s, int code) : TOrderDocList(s, code, supplierKind(), false, u"收货日期"_s, u"A.VenDN"_s, u"供应商送货单号"_s, 100) {}
};
KV_MODULE(kReceipts, TfrmPur_Rcv);

class TfrmPur_RcvE : public TOrderDocEditForm {
public:
    TfrmPur_RcvE(Session& s, int code) : TOrderDocEditForm(s, code, supplierKind(), false, u"指定采购单上的物品"_s, u"收货日期："_s)
    {
        header()
            .field(u"VenDN"_s, u"供应商送货单号："_s).at(1, 1)
            .field(u"RecBy"_s, u"收货人："_s).at(1, 2)
            .field(u"Remark"_s, u"备注："_s).at(2, 0).span(3);
    }

protected:
    QString excessText(const QString& order, const QString& item, double excess) const override
    {
        return u"采购超量收货错误！\r\nPO(号码"_s + order + u")中"_s + item + u"包括本收货单将多收货："_s + formatNumber(excess);
    }
};
KV_MODULE(kReceipts, TfrmPur_RcvE);

} // namespace
} // namespace kv
