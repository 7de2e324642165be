// Payment terms (module 200180): a code, a name and the settlement days, which are required.
#include "forms/CodeTableForms.h"

namespace kv {
namespace {

class TfrmMf_PayTerm : public TCodeTableList {
public:
    TfrmMf_PayTerm(Session& s, int code) : TCodeTableList(s, code, u"Mf_PayTerm A"_s, u"PTCode"_s)
    {
        columns()
            .column(u"A.PTCode"_s, u"付款方式代码"_s, 90)
            .column(u"A.CDesc"_s, u"付款方式名称"_s, 150)
            .column(u"A.PayDays"_s, u"结算天数"_s, 60)
            .column(u"A.Remark"_s, u"备注"_s, 200);
        documentColumns();
    }
};
KV_MODULE(200180, TfrmMf_PayTerm);

CodeTableDecl payTermTable()
{
    CodeTableDecl d{u"Mf_PayTerm"_s, u"PTCode"_s, u"CDesc"_s, 10, u"的付款方式，不可以重复.."_s};
    d.beforeName = [](RecordCheck& c) {
        // Days after which the amount is settled: none, or fewer than none, is no term.
        if (c.isNull(u"PayDays"_s) || c.number(u"PayDays"_s) < 0)
            c.fail(u"请输入结算天数.."_s);
    };
    return d;
}
KV_CODE_TABLE_IMPORT(200180, payTermTable);

class TfrmMf_PayTermE : public TCodeTableE {
public:
    TfrmMf_PayTermE(Session& s, int code) : TCodeTableE(s, code, payTermTable())
    {
        header()
            .field(u"PTCode"_s, u"付款方式代码："_s).at(0, 0).tag(kTagNewOnly)
            .field(u"CDesc"_s, u"付款方式名称："_s).at(0, 1)
            .field(u"PayDays"_s, u"结算天数："_s, Ctl::Number).at(1, 0)
            .field(u"Remark"_s, u"备注："_s, Ctl::Memo).at(2, 0).span(2);
    }
};
KV_MODULE(200180, TfrmMf_PayTermE);

} // namespace
} // namespace kv
