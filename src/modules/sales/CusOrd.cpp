// Customer orders (module 300110): what a customer ordered, at which prices in the order's
// currency, to be delivered by a date.  Delivery notes and returns refer to an approved order by
// its number.  Prices may come from the newest approved price list; submitting is refused for an
// amount of ten million or more, and a margin below the company's minimum is confirmed.  What
// the order shares with the quotation is in forms/PricedDocForms; the order adds the
// customer's own order number, required, and the accounting subject.
#include "forms/ModuleKit.h"
#include "forms/FieldControls.h"
#include "forms/PricedDocForms.h"
#include "engine/TradeDocs.h"

namespace kv {
namespace {

constexpr int kOrders = 300110;

const PricedDoc kOrder{u"Sal_CusOrdMain"_s, u"Sal_CusOrdItem"_s, u"销售合约成本查看"_s};

class TfrmSal_CusOrd : public TPricedDocList {
public:
    TfrmSal_CusOrd(Session& s, int code) : TPricedDocList(s, code, kOrder)
    {
        customerColumns();
        columns().column(u"A.CusPO"_s, u"客户订单号"_s, 100);
        amountColumns();
        finish();
    }
};
KV_MODULE(kOrders, TfrmSal_CusOrd);

class TfrmSal_CusOrdE : public TPricedDocEdit {
public:
    TfrmSal_CusOrdE(Session& s, int code) : TPricedDocEdit(s, code, kOrder, 4)
    {
        header()
            .field(u"CusPO"_s, u"客户订单号："_s).at(0, 1)
            .field(u"FaClass"_s, u"会计科目："_s, accountingSubjects()).at(3, 1)
            .field(u"Remark"_s, u"包装规格及送货说明："_s, Ctl::Memo).at(5, 0).span(3);
    }

protected:
    void CheckSaveMore() override
    {
        if (EditBaseDataSet[u"CusPO"_s].asString().trimmed().isEmpty())
            refuse(u"请输入客户订单号.."_s);
    }
};
KV_MODULE(kOrders, TfrmSal_CusOrdE);

} // namespace
} // namespace kv
