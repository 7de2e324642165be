// Returns (module 300130): what a customer sends back into a stock location against an order
// that has approved deliveries.  Its numbering record makes the stock computation count it as a
// receipt, so sending an approved return back or voiding it is refused when the goods have left
// the location since.  A return is refused on submission when the order's returns would take
// back more of an item than its approved notes delivered, and again on approval, under the
// order's lock, counting the approved returns: two returns approved at once cannot together
// take back more than was delivered.
#include "core/Format.h"
#include "framework/ModuleKit.h"
#include "framework/OrderDocForms.h"
#include "framework/Workflow.h"

#include <cmath>

namespace kv {
namespace {

constexpr int kReturns = 300130;

// A return takes back what the order's delivery notes gave out.
const OrderFlow& returnFlow()
{
    static const OrderFlow f{u"Sal_CusOrdMain"_s, u"Sal_CusOrdItem"_s, u"Sal_RetMain"_s, u"Sal_RetItem"_s, u"Sal_DnMain"_s, u"Sal_DnItem"_s};
    return f;
}

class TfrmSal_Ret : public TOrderDocList {
public:
    TfrmSal_Ret(Session& s, int code) : TOrderDocList(s, code, u"Sal_RetMain"_s, u"退货日期"_s, u"A.RetBy"_s, u"退货人"_s, 80) {}
};
KV_MODULE(kReturns, TfrmSal_Ret);

class TfrmSal_RetE : public TOrderDocEditForm {
public:
    TfrmSal_RetE(Session& s, int code) : TOrderDocEditForm(s, code, returnFlow(), u"指定销售合约的退货物品"_s)
    {
        header()
            .field(u"CusOrd"_s, u"销售合约："_s, orderLookup()).at(0, 0)
            .field(u"FDate"_s, u"退货日期："_s).at(0, 1)
            .field(u"LocCode"_s, u"库存地点："_s, Lookup::changeableLocations()).at(0, 2)
            .field(u"qryCusName"_s, u"客户："_s).at(1, 0).readOnly()
            .field(u"qryCusPO"_s, u"客户订单号："_s).at(1, 1).readOnly()
            .field(u"RetBy"_s, u"退货人："_s).at(1, 2)
            .field(u"Remark"_s, u"备注："_s).at(2, 0).span(3);
    }

protected:
    void DocActionInTransaction(const DocActionContext& c) override
    {
        if (c.actCode != 12 && c.actCode != 57)
            return;
        Session& s = session();
        const QString order = orderNum();
        lockOrder(s, flow(), order);
        double delivered = 0, returned = 0;
        if (returnBeyondDelivered(s, flow(), c.docSid, order, c.actCode == 57, &delivered, &returned))
            refuse(u"超量退货错误！"_s + u"\n"_s + u"销售合约"_s + order + u"总共累计送货"_s + QString::number(qint64(std::trunc(delivered)))
                   + u",而包括本退货单总共退货"_s + formatNumber(returned));
    }

private:
    // Orders with approved deliveries, and whether some item was delivered beyond what the
    // order's other returns take back (canRet); only those, and the order of the return shown.
    QString ordersSql() const override
    {
        const QString open = u"exists (select 1 from (select DI.mfSerID, sum(DI.Qty) as Qty from Sal_DnItem DI join Sal_DnMain D on D.Sid = DI.Mid "
                             "where D.CusOrd = A.docNum and D.docStatus in (7, 8) group by DI.mfSerID) I "
                             "where I.Qty > coalesce((select sum(RI.Qty) from Sal_RetItem RI join Sal_RetMain R on R.Sid = RI.Mid "
                             "where R.CusOrd = A.docNum and R.docStatus < 9 and R.Sid <> %1 and RI.mfSerID = I.mfSerID), 0))"_s.arg(BaseDocSid);
        return u"select * from (select A.docNum as Code, G.CDesc as Name, A.CusPO, case when "_s + open
               + u" then 1 else 0 end as canRet from Sal_CusOrdMain A left join Mf_Unit G on G.UnitCode = A.CusCode "
                 "where exists (select 1 from Sal_DnMain D where D.CusOrd = A.docNum and D.docStatus in (7, 8))) X "
                 "where X.canRet = 1 or X.Code in (select CusOrd from Sal_RetMain where Sid = %1) order by Code"_s.arg(BaseDocSid);
    }
};
KV_MODULE(kReturns, TfrmSal_RetE);

} // namespace
} // namespace kv
