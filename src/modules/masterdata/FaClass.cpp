// Accounting subjects (module 100126).  A subject that a numbering rule names as the default
// subject of its documents (sys_docNum.FaClass) is not deleted, nor one that a
// document names through the registry's relations.
#include "forms/CodeTableForms.h"

namespace kv {
namespace {

class TfrmFa_Class : public TCodeTableList {
public:
    TfrmFa_Class(Session& s, int code) : TCodeTableList(s, code, u"Fa_Class A"_s, u"FaCode"_s)
    {
        columns()
            .column(u"A.FaCode"_s, u"科目代码"_s, 90)
            .column(u"A.CDesc"_s, u"科目名称"_s, 150)
            .column(u"A.Remark"_s, u"备注"_s, 200);
        documentColumns();
    }

protected:
    QString DeleteGuard() override
    {
        Result rule = session().db.run(u"select CDesc, ModCode from sys_docNum where btrim(FaClass)::citext=?::citext order by ModCode limit 1"_s,
                                       {BaseFormDataSet.value(u"FaCode"_s).toString().trimmed()});
        if (rule.rows() > 0)
            return u"错误,此会计科目已被文件编号设置.."_s + rule.text(0, 0).trimmed() + u"("_s + rule.text(0, 1) + u")..在默认会计科目中引用,不可删除.."_s;
        return TCodeTableList::DeleteGuard();
    }
};
KV_MODULE(100126, TfrmFa_Class);

CodeTableDecl faClassTable()
{
    CodeTableDecl d{u"Fa_Class"_s, u"FaCode"_s, u"CDesc"_s, 30, u"的会计科目，不可以重复.."_s};
    return d;
}
KV_CODE_TABLE_IMPORT(100126, faClassTable);

class TfrmFa_ClassE : public TCodeTableE {
public:
    TfrmFa_ClassE(Session& s, int code) : TCodeTableE(s, code, faClassTable())
    {
        header()
            .field(u"FaCode"_s, u"科目代码："_s).at(0, 0).tag(kTagNewOnly)
            .field(u"CDesc"_s, u"科目名称："_s).at(0, 1)
            .field(u"Remark"_s, u"备注："_s, Ctl::Memo).at(1, 0).span(2);
    }
};
KV_MODULE(100126, TfrmFa_ClassE);

} // namespace
} // namespace kv
