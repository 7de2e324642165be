// Supplies returns (module 700250): supplies a location gives back to the store.  The returning
// location is the registry's main location and the store the second.  A location rarely
// returns more than the store issued in the period: such a return is confirmed first.
#include "core/Db.h"
#include "core/Format.h"
#include "forms/InvDocForms.h"
#include "forms/ModuleKit.h"
#include "engine/Stock.h"

namespace kv {
namespace {

constexpr int kSuppliesReturns = 700250;

class TfrmInv_XMr : public TInvDocListForm {
public:
    TfrmInv_XMr(Session& s, int code)
        : TInvDocListForm(s, code, u"Inv_XMrMain"_s, u"退料日期"_s,
                          {{u"OutLocCode"_s, u"退料地点"_s, u"OutLocName"_s, u"退料地点名称"_s},
                           {u"InLocCode"_s, u"接收地点"_s, u"InLocName"_s, u"接收地点名称"_s}})
    {
        filterByDepartment();
    }
};
KV_MODULE(kSuppliesReturns, TfrmInv_XMr);

class TfrmInv_XMrE : public TInvDocEditForm {
public:
    TfrmInv_XMrE(Session& s, int code) : TInvDocEditForm(s, code, u"退料数量"_s)
    {
        header()
            .field(u"FDate"_s, u"退料日期："_s).at(0, 0)
            .field(u"OutLocCode"_s, u"退料地点："_s, Lookup::changeableLocations()).at(0, 1)
            .field(u"InLocCode"_s, u"接收地点："_s, Lookup::changeableLocations()).at(1, 1)
            .field(u"RetBy"_s, u"退料人："_s).at(1, 0)
            .field(u"Remark"_s, u"备注："_s).at(2, 0).span(2);
    }

protected:
    void DocActionCheck(int actCode) override
    {
        if (!isSuppliesCheckAction(actCode))
            return;
        Session& s = session();
        ConfirmSuppliesItemTypes(s, module().ItemTblName, BaseDocSid, u"，不应该在行政领退单中退回"_s);
        // Per item: what the store got back in the period, this return included, against what
        // it issued and saw approved in the period.
        Result r = s.db.run(
            u"select M.SerCode::text, M.CDesc, coalesce(I.Qty, 0), R.Qty from "
            "(select B.mfSerID, sum(B.Qty) as Qty from Inv_XMrMain A join Inv_XMrItem B on A.Sid = B.Mid "
            " where A.InLocCode = (select InLocCode from Inv_XMrMain where Sid = ?) and A.docStatus < 9 and (A.FDate >= ? or A.Sid = ?) "
            " and B.mfSerID in (select mfSerID from Inv_XMrItem where Mid = ?) group by B.mfSerID) R "
            "left join (select B.mfSerID, sum(B.Qty) as Qty from Inv_XMpMain A join Inv_XMpItem B on A.Sid = B.Mid "
            " where A.OutLocCode = (select InLocCode from Inv_XMrMain where Sid = ?) and A.docStatus in (7, 8) and A.FDate >= ? "
            " group by B.mfSerID) I on I.mfSerID = R.mfSerID "
            "join Mf_ItemMast M on M.Sid = R.mfSerID where R.Qty > coalesce(I.Qty, 0) order by M.SerCode"_s,
            {BaseDocSid, stockWindowStart(s, QDate()), BaseDocSid, BaseDocSid, BaseDocSid, stockWindowStart(s, QDate())});
        for (int i = 0; i < r.rows(); ++i)
            if (s.prompter.question(u"请注意，该地点物品"_s + r.text(i, 0) + u"("_s + r.text(i, 1) + u")在本交易期内累计领料"_s
                                    + formatNumber(r.value(i, 2).toDouble()) + u"，而包括本单将累计退料"_s + formatNumber(r.value(i, 3).toDouble())
                                    + u"\n确实需要继续吗？"_s)
                != Answer::Yes)
                throw Abort{};
    }
};
KV_MODULE(kSuppliesReturns, TfrmInv_XMrE);

} // namespace
} // namespace kv
