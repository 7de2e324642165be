// Materials (module 200160): what items are made of.
// A code and a name, both required, the name unique; the rules are those of every code table
// (forms/CodeTableForms.h).  Rows that other modules name are not deleted: the
// registry's relations say which (engine/DeleteGuard.h).
#include "forms/CodeTableForms.h"

namespace kv {
namespace {

class TfrmMf_Material : public TCodeTableList {
public:
    TfrmMf_Material(Session& s, int code) : TCodeTableList(s, code, u"Mf_Material A"_s, u"MatCode"_s)
    {
        columns()
            .column(u"A.MatCode"_s, u"材质代码"_s, 80)
            .column(u"A.CDesc"_s, u"材质名称"_s, 150)
            .column(u"A.Remark"_s, u"备注"_s, 200);
        documentColumns();
    }
};
KV_MODULE(200160, TfrmMf_Material);

CodeTableDecl materialTable()
{
    CodeTableDecl d{u"Mf_Material"_s, u"MatCode"_s, u"CDesc"_s, 10, u"的材质，不可以重复.."_s};
    return d;
}
KV_CODE_TABLE_IMPORT(200160, materialTable);

class TfrmMf_MaterialE : public TCodeTableE {
public:
    TfrmMf_MaterialE(Session& s, int code) : TCodeTableE(s, code, materialTable())
    {
        header()
            .field(u"MatCode"_s, u"材质代码："_s).at(0, 0).tag(kTagNewOnly)
            .field(u"CDesc"_s, u"材质名称："_s).at(0, 1)
            .field(u"Remark"_s, u"备注："_s, Ctl::Memo).at(1, 0).span(2);
    }
};
KV_MODULE(200160, TfrmMf_MaterialE);

} // namespace
} // namespace kv
