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
#include "framework/ModuleKit.h"
#include "framework/OrderDocForms.h"
#include "framework/Workflow.h"

namespace kv {
namespace {

constexpr int kDeliveries = 300120;

const OrderFlow& deliveryFlow()
{
    static const OrderFlow f{u"Sal_CusOrdMain"_s, u"Sal_CusOrdItem"_s, u"Sal_DnMain"_s, u"Sal_DnItem"_s, u"Sal_RetMain"_s, u"Sal_RetItem"_s};
    return f;
}

class TfrmSal_Dn : public TOrderDocList {
public:
    TfrmSal_Dn(Session& s, int code) : TOrderDocList(s, code, u"Sal_DnMain"_s, u"送货日期"_s, u"A.ShipAddr"_s, u"送货地址"_s, 160) {}
};
KV_MODULE(kDeliveries, TfrmSal_Dn);

class TfrmSal_DnE : public TOrderDocEditForm {
public:
    TfrmSal_DnE(Session& s, int code) : TOrderDocEditForm(s, code, deliveryFlow(), u"指定销售合约的送货物品"_s)
    {
        header()
            .field(u"CusOrd"_s, u"销售合约："_s, orderLookup()).at(0, 0)
            .field(u"FDate"_s, u"送货日期："_s).at(0, 1)
            .field(u"LocCode"_s, u"库存地点："_s, Lookup::changeableLocations()).at(0, 2)
            .field(u"qryCusName"_s, u"客户："_s).at(1, 0).readOnly()
            .field(u"qryCusPO"_s, u"客户订单号："_s).at(1, 1).readOnly()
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

    void DocActionInTransaction(const DocActionContext& c) override
    {
        Session& s = session();
        const QString order = orderNum();
        if (c.actCode == 71 || c.actCode == 89) {
            // Returns are approved against the approved notes: the note leaves them only when
            // what the order's other approved notes delivered still covers what came back.
            lockOrder(s, flow(), order);
            QString item;
            double delivered = 0, returned = 0;
            if (withdrawalLeavesBackBeyond(s, flow(), c.docSid, order, &item, &delivered, &returned))
                refuse(u"错误，销售合约"_s + order + u"中物品"_s + item + u"已审批退货"_s + formatNumber(returned) + u"，"_s + u"\n"_s
                       + u"除本送货单外已审批送货只有"_s + formatNumber(delivered) + u"，请先处理退货单.."_s);
            return;
        }
        if (c.actCode != 12 && c.actCode != 57)
            return;
        lockOrder(s, flow(), order);
        if (c.actCode == 12)
            if (const QString item = itemNotOnOrder(s, flow(), c.docSid, order); !item.isEmpty())
                refuse(u"错误，销售合约"_s + order + u"中不需要"_s + item);
        if (s.settings.dnExcess)
            return;
        QString name;
        double excess = 0;
        if (excessOnOrder(s, flow(), c.docSid, order, c.actCode == 57, &name, &excess))
            refuse(u"超量送货错误！"_s + u"\n"_s + u"销售合约"_s + order + u"中"_s + name + u"包括本送货单将多送货："_s + formatNumber(excess));
    }

private:
    // Approved orders with their customer, and whether something is left to deliver
    // (needSend); unless delivering more than ordered is allowed, only those, and the order of
    // the note shown.
    QString ordersSql() const override
    {
        Session& s = session();
        const QString left = u"(select 1 from (select mfSerID, sum(Qty) as Qty from Sal_CusOrdItem where Mid = A.Sid group by mfSerID) I "
                             "where I.Qty > coalesce((select sum(DI.Qty) from Sal_DnItem DI join Sal_DnMain D on D.Sid = DI.Mid "
                             "where D.CusOrd = A.docNum and D.docStatus < 9 and D.Sid <> %1 and DI.mfSerID = I.mfSerID), 0) "
                             "- coalesce((select sum(RI.Qty) from Sal_RetItem RI join Sal_RetMain R on R.Sid = RI.Mid "
                             "where R.CusOrd = A.docNum and R.docStatus in (7, 8) and RI.mfSerID = I.mfSerID), 0))"_s.arg(BaseDocSid);
        QString q = u"select A.docNum as Code, G.CDesc as Name, A.CusPO, "_s + partnerAddressSql(u"G"_s) + u" as Addr, case when exists "_s + left
                    + u" then 1 else 0 end as needSend from Sal_CusOrdMain A left join Mf_Unit G on G.UnitCode = A.CusCode "
                      "where A.docStatus in (7, 8)"_s;
        if (!s.settings.dnExcess)
            q = u"select * from ("_s + q + u") X where X.needSend = 1 or X.Code in (select CusOrd from Sal_DnMain where Sid = %1)"_s.arg(BaseDocSid);
        return q + u" order by Code"_s;
    }

};
KV_MODULE(kDeliveries, TfrmSal_DnE);

} // namespace
} // namespace kv
