// Partner groups (module 200185): the groups trading partners are filed under.
// A code and a name, both required, the name unique; the rules are those of every code table
// (forms/CodeTableForms.h).  Rows that other modules name are not deleted: the
// registry's relations say which (engine/DeleteGuard.h).
#include "forms/CodeTableForms.h"

namespace kv {
namespace {

class TfrmMf_UnitGroup : public TCodeTableList {
public:
    TfrmMf_UnitGroup(Session& s, int code) : TCodeTableList(s, code, u"Mf_UnitGroup A"_s, u"UGCode"_s)
    {
        columns()
            .column(u"A.UGCode"_s, u"组别代码"_s, 80)
            .column(u"A.CDesc"_s, u"组别名称"_s, 150)
            .column(u"A.Remark"_s, u"备注"_s, 200);
        documentColumns();
    }
};
KV_MODULE(200185, TfrmMf_UnitGroup);

CodeTableDecl unitGroupTable()
{
    CodeTableDecl d{u"Mf_UnitGroup"_s, u"UGCode"_s, u"CDesc"_s, 10, u"的组别，不可以重复.."_s};
    return d;
}
KV_CODE_TABLE_IMPORT(200185, unitGroupTable);

class TfrmMf_UnitGroupE : public TCodeTableE {
public:
    TfrmMf_UnitGroupE(Session& s, int code) : TCodeTableE(s, code, unitGroupTable())
    {
        header()
            .field(u"UGCode"_s, u"组别代码："_s).at(0, 0).tag(kTagNewOnly)
            .field(u"CDesc"_s, u"组别名称："_s).at(0, 1)
            .field(u"Remark"_s, u"备注："_s, Ctl::Memo).at(1, 0).span(2);
    }
};
KV_MODULE(200185, TfrmMf_UnitGroupE);

} // namespace
} // namespace kv
