// Trading partners (module 200190): customers, vendors and subcontractors with their contact
// persons, and the contacts query (module 2001905).
//
// A new partner is a customer trading in the home currency; its code and name are required,
// the name is unique, a trading status is required, and only a vendor or subcontractor can be
// a certified vendor.  A partner that a document of any module names (the registry's partner
// column, then the relations) is not deleted.
#include "engine/DeleteGuard.h"
#include "forms/FieldControls.h"
#include "forms/CodeTableForms.h"

#include <QtWidgets/QComboBox>

namespace kv {
namespace {

// One module code for the list, the import declaration and the edit window, so all three register
// under the same module.
constexpr int kPartners = 200190;

class TfrmMF_Unit : public TqryBaseForm {
public:
    TfrmMF_Unit(Session& s, int code) : TqryBaseForm(s, code)
    {
        // Every join is a left join except none, so a partner with no group, status, payment term
        // or currency still lists; the status name is the catalogue text of class 'unitStatus'
        // whose code equals A.Status.
        from(u"MF_Unit A left join Mf_UnitGroup G on A.UnitGroup=G.UGCode left join sys_Msg S on S.Class='unitStatus' and S.Code=A.Status "
             "left join Mf_PayTerm P on A.PayTerm=P.PTCode left join Mf_Cur C on A.Cur=C.CurCode"_s);
        columns()
            .column(u"A.UnitCode"_s, u"单位代码"_s, 80)
            .column(u"A.SimpCode"_s, u"简码"_s, 60)
            .column(u"A.CDesc"_s, u"单位名称"_s, 180)
            .column(u"G.CDesc as UnitGroupName"_s, u"组别"_s, 80)
            .column(u"S.msgText as StatusName"_s, u"交易状态"_s, 70)
            .column(u"A.IsCus"_s, u"客户"_s, 40)
            .column(u"A.IsVen"_s, u"供应商"_s, 50)
            .column(u"A.IsSubCont"_s, u"外发厂"_s, 50)
            .column(u"A.IsCertVen"_s, u"合格供应商"_s, 70)
            .column(u"A.Contact"_s, u"联系人"_s, 70)
            .column(u"A.TelNo"_s, u"电话"_s, 100)
            .column(u"A.FaxNo"_s, u"传真"_s, 100)
            .column(u"A.EMail"_s, u"电子邮件"_s, 130)
            .column(u"P.CDesc as PayTermName"_s, u"付款方式"_s, 80)
            .column(u"C.CDesc as CurName"_s, u"交易币种"_s, 60)
            .column(u"A.CAddr"_s, u"地址"_s, 200)
            .column(u"A.MainBusiness"_s, u"主营业务"_s, 160);
        documentColumns();
        // Each label pairs with the condition at the same position; the fourth label pairs with an
        // empty condition.
        useRadioGroup({u"客户"_s, u"供应商"_s, u"外发厂"_s, u"全部"_s}, {u"A.IsCus=1"_s, u"A.IsVen=1"_s, u"A.IsSubCont=1"_s, QString()}, 3);
        sortBy(u"UnitCode"_s);
    }

protected:
    QString DeleteGuard() override
    {
        // Documents name partners by code in the column their registry row gives.
        if (auto hit = findDocumentByRegistryColumn(session(), Tag(), {u"UnitFldName"_s}, BaseFormDataSet.value(u"UnitCode"_s).toString()))
            return u"错误,此往来单位已经在文件"_s + hit->relation.docTypeName + u"("_s + hit->docValue + u")中引用,不可删除.."_s;
        // Reached only when no document names the code through its registry partner column; the
        // base guard then decides.
        return TqryBaseForm::DeleteGuard();
    }
};
KV_MODULE(kPartners, TfrmMF_Unit);

// A code the record names that its table does not hold.  The edit window offers only the
// rows there are (and its save holds them); a file may name anything.
void checkReference(RecordCheck& c, const QString& field, const QString& table, const QString& column, const QString& what)
{
    // An empty code passes, since the reference fields are optional.
    const QString v = c.text(field);
    // The lookup runs only on import; for example, an imported PayTerm that Mf_PayTerm lacks fails
    // with "付款方式", the quoted code and "不存在..".
    if (c.importing() && !v.isEmpty() && c.missing(table, column, v))
        c.fail(what + sql::quoted(v) + u"不存在.."_s);
}

CodeTableDecl partnerTable()
{
    // Besides the table, key and name columns, this declaration carries its own messages for an
    // empty code and an empty name.
    CodeTableDecl d{u"MF_Unit"_s, u"UnitCode"_s, u"CDesc"_s, 20, u"的单位，不可以重复.."_s, u"单位代码不可以为空"_s, u"单位名称不可以为空"_s};
    // Applied to a new record: status 0, customer only, and the currency set to the trimmed home
    // currency from the settings.
    d.defaults = [](Session& s, DataSet& r) {
        r[u"Status"_s] = 0;
        r[u"IsCus"_s] = true;
        r[u"IsVen"_s] = false;
        r[u"IsSubCont"_s] = false;
        r[u"IsCertVen"_s] = false;
        // A blank home-currency setting leaves Cur as it was rather than writing an empty code.
        if (!s.settings.FixedCur.trimmed().isEmpty())
            r[u"Cur"_s] = s.settings.FixedCur.trimmed();
    };
    // Checks run in this order: status, then the three references (import only), then the
    // certified-vendor mark is cleared, not refused, on a partner that is neither vendor nor
    // subcontractor.
    d.beforeName = [](RecordCheck& c) {
        if (c.isNull(u"Status"_s))
            c.fail(u"请选择交易状态"_s);
        // For example, a group code absent from Mf_UnitGroup fails only when importing, and an
        // empty group passes.
        checkReference(c, u"UnitGroup"_s, u"Mf_UnitGroup"_s, u"UGCode"_s, u"组别"_s);
        checkReference(c, u"PayTerm"_s, u"Mf_PayTerm"_s, u"PTCode"_s, u"付款方式"_s);
        checkReference(c, u"Cur"_s, u"Mf_Cur"_s, u"CurCode"_s, u"币种"_s);
        // Only vendors and subcontractors are certified.
        if (!c.data.value(u"IsVen"_s).toBool() && !c.data.value(u"IsSubCont"_s).toBool() && c.data.value(u"IsCertVen"_s).toBool())
            c.data.setValue(u"IsCertVen"_s, false);
    };
    return d;
}
// Registered under kPartners, the same code as the list and edit window, so file imports for this
// module use partnerTable.
KV_CODE_TABLE_IMPORT(kPartners, partnerTable);

class TfrmMF_UnitE : public TCodeTableE {
public:
    TfrmMF_UnitE(Session& s, int code)
        : TCodeTableE(s, code, partnerTable())
    {
        // Grid row 3 is left empty; the four role check boxes sit on it by absolute rectangles
        // instead of grid cells.
        header()
            .field(u"UnitCode"_s, u"单位代码："_s).at(0, 0).tag(kTagNewOnly)
            .field(u"SimpCode"_s, u"简码："_s).at(0, 1)
            .field(u"CDesc"_s, u"单位名称："_s).at(1, 0).span(2)
            .field(u"UnitGroup"_s, u"组别："_s, Lookup::query(u"select UGCode as Code, CDesc as Name from Mf_UnitGroup order by UGCode"_s)).at(2, 0)
            .field(u"Status"_s, u"交易状态："_s, Lookup::catalogue(u"unitStatus"_s)).at(2, 1)
            .field(u"IsCus"_s, u"客户"_s, Ctl::Check).rect(102, 100, 70, 24)
            .field(u"IsVen"_s, u"供应商"_s, Ctl::Check).rect(180, 100, 80, 24)
            .field(u"IsSubCont"_s, u"外发厂"_s, Ctl::Check).rect(282, 100, 80, 24)
            .field(u"IsCertVen"_s, u"合格供应商"_s, Ctl::Check).rect(372, 100, 110, 24)
            .field(u"PayTerm"_s, u"付款方式："_s, Lookup::query(u"select PTCode as Code, CDesc as Name from Mf_PayTerm order by PTCode"_s)).at(4, 0)
            .field(u"Cur"_s, u"交易币种："_s, Lookup::currencies()).at(4, 1)
            .field(u"Contact"_s, u"联系人："_s).at(5, 0)
            .field(u"Solute"_s, u"称谓："_s, Lookup::catalogue(u"contactSolute"_s)).at(5, 1)
            .field(u"TelNo"_s, u"电话："_s).at(6, 0)
            .field(u"FaxNo"_s, u"传真："_s).at(6, 1)
            .field(u"EMail"_s, u"电子邮件："_s).at(7, 0).span(2)
            .field(u"State"_s, u"国家/地区："_s).at(8, 0)
            .field(u"Prov"_s, u"省份："_s).at(8, 1)
            .field(u"City"_s, u"城市："_s).at(9, 0)
            .field(u"Town"_s, u"镇区："_s).at(9, 1)
            .field(u"Street"_s, u"街道："_s).at(10, 0).span(2)
            .field(u"CAddr"_s, u"地址："_s).at(11, 0).span(2)
            .field(u"MainBusiness"_s, u"主营业务："_s).at(12, 0).span(2);
        // The contact lines of the partner; Sn is shown but not typed by the user.
        items()
            .column(u"Sn"_s, u"序号"_s, 36).readOnly()
            .column(u"Name"_s, u"姓名"_s, 80)
            .column(u"Solute"_s, u"称谓"_s, Lookup::catalogue(u"contactSolute"_s), 60)
            .column(u"Post"_s, u"职务"_s, 80)
            .column(u"TelNo"_s, u"电话"_s, 100)
            .column(u"TelExt"_s, u"分机"_s, 50)
            .column(u"FaxNo"_s, u"传真"_s, 100)
            .column(u"Mobile"_s, u"手机"_s, 100)
            .column(u"YearOld"_s, u"年龄"_s, 40)
            .column(u"HomeAddr"_s, u"住址"_s, 160)
            .column(u"BornAt"_s, u"籍贯"_s, 100);
    }

    void FormShow() override
    {
        // The base FormShow runs first, so the controls exist before the term box is focused.
        TCodeTableE::FormShow();
        // A new partner: its payment term is what the user picks first.
        if (BaseDocSid == 0 && IsEditing)
            if (auto* terms = qobject_cast<QComboBox*>(control(u"PayTerm"_s))) {
                // Focus moves to the payment term only for a new partner being edited (no Sid
                // yet).
                terms->setFocus();
                // The drop-down list is opened only once the window is visible; focus is set
                // either way.
                if (isVisible())
                    terms->showPopup();
            }
    }

protected:
    void BaseEditItemDataSetBeforePost() override
    {
        // Trimmed, so a name of spaces only is refused like an empty one.
        if (BaseEditItemDataSet[u"Name"_s].asString().trimmed().isEmpty())
            refuse(u"请输入业务联络人姓名或删除空行.."_s);
        // The base check runs only after the name test passes.
        TEditBaseForm::BaseEditItemDataSetBeforePost();
    }
};
KV_MODULE(kPartners, TfrmMF_UnitE);

// Every contact person with the partner it belongs to.
class TfrmMf_UnitContactQry : public TqryBaseForm {
public:
    TfrmMf_UnitContactQry(Session& s, int code) : TqryBaseForm(s, code)
    {
        // The inner join on Mid leaves out contacts whose partner row does not exist; the
        // salutation text comes from catalogue class 'contactSolute'.
        from(u"Mf_UnitContact A join MF_Unit U on A.Mid=U.Sid left join sys_Msg S on S.Class='contactSolute' and S.Code=A.Solute"_s);
        columns()
            .column(u"U.UnitCode"_s, u"单位代码"_s, 80)
            .column(u"U.CDesc as UnitName"_s, u"单位名称"_s, 180)
            .column(u"U.MainBusiness"_s, u"主营业务"_s, 140)
            .column(u"A.Sn"_s, u"序号"_s, 36)
            .column(u"A.Name"_s, u"姓名"_s, 80)
            .column(u"S.msgText as SoluteName"_s, u"称谓"_s, 60)
            .column(u"A.Post"_s, u"职务"_s, 80)
            .column(u"A.TelNo"_s, u"电话"_s, 100)
            .column(u"A.TelExt"_s, u"分机"_s, 50)
            .column(u"A.FaxNo"_s, u"传真"_s, 100)
            .column(u"A.Mobile"_s, u"手机"_s, 100)
            .column(u"A.YearOld"_s, u"年龄"_s, 40)
            .column(u"A.HomeAddr"_s, u"住址"_s, 160)
            .column(u"A.BornAt"_s, u"籍贯"_s, 100);
        // The picked partner filters on U.UnitCode, since the contact table itself holds only the
        // partner's Sid.
        useCodeBox(u"往来单位："_s, u"select UnitCode as Code, CDesc as Name from MF_Unit order by UnitCode"_s, u"U.UnitCode"_s);
        sortBy(u"UnitCode"_s);
    }
};
// The contacts query has its own module code, separate from kPartners.
KV_MODULE(2001905, TfrmMf_UnitContactQry);

} // namespace
} // namespace kv
