// Delivery notes (module 300120): what leaves a stock location for a customer against an
// approved order.  Its numbering record makes the stock computation count it as an issue, so its
// approval is refused when the location lacks the stock.  Unless the settings allow delivering
// more than ordered, a note is refused on submission when the order's notes would deliver more
// than ordered and taken back, and again on approval, under a lock on the order, counting the
// approved notes: two notes approved at the same moment cannot together pass the order.  An
// approved note is not sent back or voided while the order's approved returns took back more
// of one of its items than the other approved notes delivered.
#include "core/Format.h"
#include "core/Services.h"
#include "forms/ModuleKit.h"
#include "forms/OrderDocForms.h"

namespace kv {
namespace {

constexpr int kDeliveries = 300120;

class TfrmSal_Dn : public TOrderDocList {
public:
    TfrmSal_Dn(Session& s, int code) : TOrderDocList(s, code, customerKind(), false, u"送货日期"_s, u"A.ShipAddr"_s, u"送货地址"_s, 160) {}
};
KV_MODULE(kDeliveries, TfrmSal_Dn);

class TfrmSal_DnE : public TOrderDocEditForm {
public:
    TfrmSal_DnE(Session& s, int code) : TOrderDocEditForm(s, code, customerKind(), false, u"指定销售合约的送货物品"_s, u"送货日期："_s)
    {
        header()
            .field(u"ShipAddr"_s, u"送货地址："_s).at(1, 2)
            .field(u"SentBy"_s, u"送货人："_s).at(2, 0)
            .field(u"RecBy"_s, u"收货人："_s).at(2, 1)
            .field(u"CardNo"_s, u"车牌号："_s).at(2, 2)
            .field(u"Driver"_s, u"司机："_s).at(3, 0)
            .field(u"Remark"_s, u"备注："_s).at(3, 1).span(2);
    }

protected:
    void FormShow() override
    {
        if (!isSetUp())
            EditBaseDataSet.onFieldChange = [this](DataSet&, const Field& f) {
                // The order's customer address is where the goods go, unless changed after.
                if (IsEditing && f.name.compare(u"CusOrd"_s, Qt::CaseInsensitive) == 0 && Orders.locate(u"Code"_s, orderNum()))
                    EditBaseDataSet[u"ShipAddr"_s] = Orders.value(u"Addr"_s).toString().left(50);
            };
        TOrderDocEditForm::FormShow();
    }

    QString moreOrderColumns() const override { return partnerAddressSql(u"G"_s) + u" as Addr"_s; }

    QString excessText(const QString& order, const QString& item, double excess) const override
    {
        return u"超量送货错误！"_s + u"\n"_s + u"销售合约"_s + order + u"中"_s + item + u"包括本送货单将多送货："_s + formatNumber(excess);
    }
};
KV_MODULE(kDeliveries, TfrmSal_DnE);

} // namespace
} // namespace kv
