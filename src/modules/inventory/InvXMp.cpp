// Supplies issues (module 700210): office and consumable supplies issued from a store to the
// location that asked for them.  The store is the registry's main location and the requesting
// location the second, so the stock leaves the one and reaches the other.
#include "forms/InvDocForms.h"
#include "forms/ModuleKit.h"

namespace kv {
namespace {

constexpr int kSuppliesIssues = 700210;

class TfrmInv_XMp : public TInvDocListForm {
public:
    TfrmInv_XMp(Session& s, int code)
        : TInvDocListForm(s, code, u"Inv_XMpMain"_s, u"领料日期"_s,
                          {{u"OutLocCode"_s, u"发料地点"_s, u"OutLocName"_s, u"发料地点名称"_s},
                           {u"InLocCode"_s, u"领料地点"_s, u"InLocName"_s, u"领料地点名称"_s}})
    {
        filterByDepartment();
    }
};
KV_MODULE(kSuppliesIssues, TfrmInv_XMp);

class TfrmInv_XMpE : public TInvDocEditForm {
public:
    TfrmInv_XMpE(Session& s, int code) : TInvDocEditForm(s, code, u"领料数量"_s)
    {
        header()
            .field(u"FDate"_s, u"领料日期："_s).at(0, 0)
            .field(u"InLocCode"_s, u"领料地点："_s, Lookup::changeableLocations()).at(0, 1)
            .field(u"OutLocCode"_s, u"发料地点："_s, Lookup::changeableLocations()).at(1, 1)
            .field(u"RecBy"_s, u"领料人："_s).at(1, 0)
            .field(u"Remark"_s, u"备注："_s).at(2, 0).span(2);
    }

protected:
    void DocActionCheck(int actCode) override
    {
        if (isSuppliesCheckAction(actCode))
            ConfirmSuppliesItemTypes(session(), module().ItemTblName, BaseDocSid, u"，不应该在行政领料单中领用"_s);
    }
};
KV_MODULE(kSuppliesIssues, TfrmInv_XMpE);

} // namespace
} // namespace kv
