// Stock adjustments (module 700130): signed quantities of items at one location, counted by the
// stock computation as receipts (a negative row takes stock out).  Approving one is refused
// when it would take an item's stock at the location below zero (the workflow's stock check).
#include "forms/InvDocForms.h"
#include "forms/ModuleKit.h"

namespace kv {
namespace {

constexpr int kAdjustments = 700130;

class TfrmInv_Adj : public TInvDocListForm {
public:
    TfrmInv_Adj(Session& s, int code)
        : TInvDocListForm(s, code, u"Inv_AdjMain"_s, u"日期"_s, {{u"locCode"_s, u"库存地点"_s, u"LocName"_s, u"地点名称"_s}})
    {
        filterByLocation(u"库存地点："_s, u"locCode"_s);
    }
};
KV_MODULE(kAdjustments, TfrmInv_Adj);

class TfrmInv_AdjE : public TInvDocEditForm {
public:
    TfrmInv_AdjE(Session& s, int code) : TInvDocEditForm(s, code, u"调整数量"_s)
    {
        header()
            .field(u"FDate"_s, u"日期："_s).at(0, 0)
            .field(u"locCode"_s, u"库存地点："_s, Lookup::changeableLocations()).at(0, 1)
            .field(u"Remark"_s, u"备注："_s).at(1, 0).span(2);
    }
};
KV_MODULE(kAdjustments, TfrmInv_AdjE);

} // namespace
} // namespace kv
