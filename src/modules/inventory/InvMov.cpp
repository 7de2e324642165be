// Stock transfers (module 700140): items sent from one location to another.  The registry
// names the sending location as the main location and the receiving one as the second, and
// the numbering record makes transfers out documents, so the stock computation takes them
// out at the first and puts them in at the second, and approval checks the sending stock.
#include "forms/InvDocForms.h"
#include "forms/ModuleKit.h"

namespace kv {
namespace {

constexpr int kTransfers = 700140;

class TfrmInv_Mov : public TInvDocListForm {
public:
    TfrmInv_Mov(Session& s, int code)
        : TInvDocListForm(s, code, u"Inv_MovMain"_s, u"调拨日期"_s,
                          {{u"OutLocCode"_s, u"调拨地点"_s, u"OutLocName"_s, u"调拨地点名称"_s},
                           {u"InLocCode"_s, u"接收地点"_s, u"InLocName"_s, u"接收地点名称"_s}})
    {
        filterByLocation(u"接收地点："_s, u"InLocCode"_s);
    }
};
KV_MODULE(kTransfers, TfrmInv_Mov);

class TfrmInv_MovE : public TInvDocEditForm {
public:
    TfrmInv_MovE(Session& s, int code) : TInvDocEditForm(s, code, u"调拨数量"_s)
    {
        // Stock may be sent to any location, but only from one where the user may change it.
        header()
            .field(u"FDate"_s, u"调拨日期："_s).at(0, 0)
            .field(u"OutLocCode"_s, u"调拨地点："_s, Lookup::changeableLocations()).at(0, 1)
            .field(u"InLocCode"_s, u"接收地点："_s, Lookup::allLocations()).at(1, 1)
            .field(u"Remark"_s, u"备注："_s).at(2, 0).span(2);
    }
};
KV_MODULE(kTransfers, TfrmInv_MovE);

} // namespace
} // namespace kv
