// Units of measure (module 200120): the units item quantities are counted in.
// A code and a name, both required, the name unique; the rules are those of every code table
// (forms/CodeTableForms.h).  Rows that other modules name are not deleted: the
// registry's relations say which (engine/DeleteGuard.h).
#include "forms/CodeTableForms.h"

namespace kv {
namespace {

class TfrmMf_Uom : public TCodeTableList {
public:
    TfrmMf_Uom(Session& s, int code) : TCodeTableList(s, code, u"Mf_Uom A"_s, u"UomCode"_s)
    {
        columns()
            .column(u"A.UomCode"_s, u"单位代码"_s, 80)
            .column(u"A.CDesc"_s, u"单位名称"_s, 150)
            .column(u"A.Remark"_s, u"备注"_s, 200);
        documentColumns();
    }
};
KV_MODULE(200120, TfrmMf_Uom);

CodeTableDecl uomTable()
{
    CodeTableDecl d{u"Mf_Uom"_s, u"UomCode"_s, u"CDesc"_s, 30, u"的计量单位，不可以重复.."_s};
    return d;
}
KV_CODE_TABLE_IMPORT(200120, uomTable);

class TfrmMf_UomE : public TCodeTableE {
public:
    TfrmMf_UomE(Session& s, int code) : TCodeTableE(s, code, uomTable())
    {
        header()
            .field(u"UomCode"_s, u"单位代码："_s).at(0, 0).tag(kTagNewOnly)
            .field(u"CDesc"_s, u"单位名称："_s).at(0, 1)
            .field(u"Remark"_s, u"备注："_s, Ctl::Memo).at(1, 0).span(2);
    }
};
KV_MODULE(200120, TfrmMf_UomE);

} // namespace
} // namespace kv
