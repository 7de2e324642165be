// Stock locations (module 200140): warehouses, workshops and other places, each owned by a
// department.  Every user gets a right row (all flags off) on a new location, for the
// administrator to grant.  A location that a document names, as its location or as the other
// location of a transfer, is not deleted, nor while another user edits location rights.
#include "engine/DeleteGuard.h"
#include "engine/Locks.h"
#include "forms/CodeTableForms.h"
#include "security/Rights.h"

namespace kv {
namespace {

constexpr int kLocations = 200140;

class TfrmMf_Loc : public TqryBaseForm {
public:
    TfrmMf_Loc(Session& s, int code) : TqryBaseForm(s, code)
    {
        from(u"Mf_Loc A left join zlDept D on A.DeptCode=D.Code"_s);
        columns()
            .column(u"A.LocCode"_s, u"地点代码"_s, 80)
            .column(u"A.CDesc"_s, u"地点名称"_s, 150)
            .column(u"(case A.Type when 0 then '仓库' when 1 then '车间' when 2 then '其他' end) as TypeName"_s, u"类型"_s, 50)
            .column(u"A.DeptCode"_s, u"所属部门"_s, 70)
            .column(u"D.Name as DeptName"_s, u"部门名称"_s, 100)
            .column(u"A.IsFrozen"_s, u"冻结仓"_s, 50)
            .column(u"A.Remark"_s, u"备注"_s, 160)
            .hidden(u"A.Type"_s);
        documentColumns();
        useCodeBox(u"部门："_s, u"select Code, Name from zlDept order by Code"_s);
        useRadioGroup({u"仓库"_s, u"车间"_s, u"其他"_s, u"全部"_s}, {u"A.Type=0"_s, u"A.Type=1"_s, u"A.Type=2"_s, QString()}, 3);
        // The location list is the administrator's: every location shows, also those the user
        // has no right on yet (a new one has none).
        noRightsFilter();
        sortBy(u"LocCode"_s);
    }

protected:
    void BuildConditions(bool requery) override
    {
        // The department and those below it (their codes begin with its code).
        if (!SelectedCode.isEmpty())
            BaseQryConditions << u"A.DeptCode like "_s + sql::quoted(QString(SelectedCode).replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"\\%"_s)
                                                                             .replace(u"_"_s, u"\\_"_s)
                                                                         + u"%"_s);
        TqryBaseForm::BuildConditions(requery);
    }

    void DeleteCheck() override
    {
        TqryBaseForm::DeleteCheck();
        // Not while another user edits location rights (the lock is not taken).
        CheckModLock(session(), 0, QString(), 6, true, false, true);
    }

    QString DeleteGuard() override
    {
        if (auto hit = findDocumentByRegistryColumn(session(), Tag(), {u"LocFldName"_s, u"xLocFldName"_s}, BaseFormDataSet.value(u"LocCode"_s).toString()))
            return u"错误,此地点已经在文件"_s + hit->relation.docTypeName + u"("_s + hit->docValue + u")中引用,不可删除.."_s;
        return TqryBaseForm::DeleteGuard();
    }
};
KV_MODULE(kLocations, TfrmMf_Loc);

CodeTableDecl locationTable()
{
    CodeTableDecl d{u"Mf_Loc"_s, u"LocCode"_s, u"CDesc"_s, 20, u"的地点，不可以重复.."_s};
    d.defaults = [](Session&, DataSet& r) {
        r[u"Type"_s] = 0;
        r[u"IsFrozen"_s] = false;
    };
    d.beforeName = [](RecordCheck& c) {
        const QString dept = c.text(u"DeptCode"_s);
        if (dept.isEmpty())
            c.fail(u"请选择所属部门.."_s);
        else if (c.missing(u"zlDept"_s, u"Code"_s, dept))
            c.fail(c.importing() ? u"部门"_s + sql::quoted(dept) + u"不存在.."_s : u"错误，在你编辑此文件的时候，部门"_s + dept + u"已经被删除.."_s);
        const int type = c.isNull(u"Type"_s) ? -1 : int(c.number(u"Type"_s));
        if (type < 0 || type > 2 || c.number(u"Type"_s) != type)
            c.fail(u"请选择地点类型.."_s);
    };
    // After the first save every user has a right row on the new location, all flags off.
    d.afterInsert = [](Session& s, DataSet& r) { AutoNewLocAuth(s, r.value(u"LocCode"_s).toString().trimmed(), QString()); };
    return d;
}
KV_CODE_TABLE_IMPORT(200140, locationTable);

class TfrmMf_LocE : public TCodeTableE {
public:
    TfrmMf_LocE(Session& s, int code) : TCodeTableE(s, code, locationTable())
    {
        header()
            .field(u"LocCode"_s, u"地点代码："_s).at(0, 0).tag(kTagNewOnly)
            .field(u"CDesc"_s, u"地点名称："_s).at(0, 1)
            .field(u"Type"_s, u"类型："_s, Ctl::Radio).items({u"仓库"_s, u"车间"_s, u"其他"_s}).at(1, 0).span(2)
            .field(u"DeptCode"_s, u"所属部门："_s, Lookup::query(u"select Code, Name from zlDept order by Code"_s)).at(2, 0)
            .field(u"IsFrozen"_s, u"冻结仓"_s, Ctl::Check).at(2, 1)
            .field(u"Remark"_s, u"备注："_s, Ctl::Memo).at(3, 0).span(2);
    }

};
KV_MODULE(kLocations, TfrmMf_LocE);

} // namespace
} // namespace kv
