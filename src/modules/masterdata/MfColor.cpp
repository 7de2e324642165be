// Colours (module 200170): the colours items come in.
// A code and a name, both required, the name unique; the rules are those of every code table
// (forms/CodeTableForms.h).  Rows that other modules name are not deleted: the
// registry's relations say which (engine/DeleteGuard.h).
#include "forms/CodeTableForms.h"

namespace kv {
namespace {

class TfrmMf_Color : public TCodeTableList {
public:
    TfrmMf_Color(Session& s, int code) : TCodeTableList(s, code, u"Mf_Color A"_s, u"ColCode"_s)
    {
        columns()
            .column(u"A.ColCode"_s, u"颜色代码"_s, 80)
            .column(u"A.CDesc"_s, u"颜色名称"_s, 150)
            .column(u"A.Remark"_s, u"备注"_s, 200);
        documentColumns();
    }
};
KV_MODULE(200170, TfrmMf_Color);

CodeTableDecl colorTable()
{
    CodeTableDecl d{u"Mf_Color"_s, u"ColCode"_s, u"CDesc"_s, 10, u"的颜色，不可以重复.."_s};
    return d;
}
KV_CODE_TABLE_IMPORT(200170, colorTable);

class TfrmMf_ColorE : public TCodeTableE {
public:
    TfrmMf_ColorE(Session& s, int code) : TCodeTableE(s, code, colorTable())
    {
        header()
            .field(u"ColCode"_s, u"颜色代码："_s).at(0, 0).tag(kTagNewOnly)
            .field(u"CDesc"_s, u"颜色名称："_s).at(0, 1)
            .field(u"Remark"_s, u"备注："_s, Ctl::Memo).at(1, 0).span(2);
    }
};
KV_MODULE(200170, TfrmMf_ColorE);

} // namespace
} // namespace kv
