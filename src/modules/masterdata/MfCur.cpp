// Currencies (module 100125) with their exchange rates to the home currency.  The home
// currency is chosen in the settings window (module 100110), which restates every rate against it;
// here it can neither be modified nor deleted, and no currency becomes the home currency.
#include "engine/DeleteGuard.h"
#include "forms/CodeTableForms.h"

namespace kv {
namespace {

constexpr int kCurrencies = 100125;

// The currency is the home currency: marked so, or named by the settings.
bool isHomeCurrency(Session& s, int sid, const QString& code)
{
    return s.db
               .run(u"select 1 from Mf_Cur where (Sid=? and IsFixedCur) or (CurCode=? and exists (select 1 from sys_Coinfo where "
                    "btrim(FixedCur)::citext=?::citext)) limit 1"_s,
                    {sid, code, code})
               .rows()
           > 0;
}

class TfrmMf_Cur : public TqryBaseForm {
public:
    TfrmMf_Cur(Session& s, int code) : TqryBaseForm(s, code)
    {
        from(u"Mf_Cur A"_s);
        columns()
            .column(u"A.CurCode"_s, u"货币代码"_s, 70)
            .column(u"A.CDesc"_s, u"货币名称"_s, 100)
            .column(u"A.CurRate"_s, u"汇率"_s, 80)
            .column(u"A.IsFixedCur"_s, u"本位币"_s, 50)
            .column(u"A.Remark"_s, u"备注"_s, 160);
        documentColumns();
        // A copy would carry the home currency's mark and rate.
        AllowCopyFile = false;
        sortBy(u"CurCode"_s);
    }

protected:
    QString DeleteGuard() override
    {
        const QString code = BaseFormDataSet.value(u"CurCode"_s).toString().trimmed();
        if (isHomeCurrency(session(), currentSid(), code))
            return code + u"已经被设置为本币(默认货币)，不能删除.."_s;
        return TqryBaseForm::DeleteGuard();
    }
};
KV_MODULE(kCurrencies, TfrmMf_Cur);

CodeTableDecl currencyTable()
{
    CodeTableDecl d{u"Mf_Cur"_s, u"CurCode"_s, u"CDesc"_s, 10, u"的货币，不可以重复.."_s};
    d.defaults = [](Session&, DataSet& r) {
        r[u"IsFixedCur"_s] = false;
        r[u"CurRate"_s] = 1;
    };
    d.beforeName = [](RecordCheck& c) {
        // Chosen as the home currency by another client while this one edited it.
        if (c.sid != 0 && isHomeCurrency(c.session, c.sid, c.text(u"CurCode"_s)))
            c.fail(u"不能修改本币(默认币种).."_s);
        if (c.isNull(u"CurRate"_s) || c.number(u"CurRate"_s) <= 0)
            c.fail(u"汇率必须大于零"_s);
        // Only the settings window makes a currency the home currency.
        if (c.sid == 0 && c.data.value(u"IsFixedCur"_s).toBool())
            c.data.setValue(u"IsFixedCur"_s, false);
    };
    return d;
}
KV_CODE_TABLE_IMPORT(100125, currencyTable);

class TfrmMf_CurE : public TCodeTableE {
public:
    TfrmMf_CurE(Session& s, int code) : TCodeTableE(s, code, currencyTable())
    {
        header()
            .field(u"CurCode"_s, u"货币代码："_s).at(0, 0).tag(kTagNewOnly)
            .field(u"CDesc"_s, u"货币名称："_s).at(0, 1)
            .field(u"CurRate"_s, u"汇率："_s, Ctl::Number).at(1, 0)
            .field(u"IsFixedCur"_s, u"本位币(默认币种)"_s, Ctl::Check).at(1, 1).readOnly()
            .field(u"Remark"_s, u"备注："_s, Ctl::Memo).at(2, 0).span(2);
    }

    void FormShow() override
    {
        TCodeTableE::FormShow();
        control(u"CurRate"_s)->setToolTip(u"一单位此货币折合本币的数额"_s);
    }

protected:
    void EditModifyClick() override
    {
        if (!IsEditing && isHomeCurrency(session(), BaseDocSid, EditBaseDataSet[u"CurCode"_s].asString().trimmed()))
            refuse(u"不能修改本币(默认币种).."_s);
        TEditBaseForm::EditModifyClick();
    }

    // The row as written: a settings save that made it the home currency first wins (it holds
    // the row until it has restated the rates).
    void EditSaveInTransaction() override
    {
        if (BaseDocSid != 0 && isHomeCurrency(session(), BaseDocSid, text(u"CurCode"_s)))
            refuse(u"不能修改本币(默认币种).."_s);
    }
};
KV_MODULE(kCurrencies, TfrmMf_CurE);

} // namespace
} // namespace kv
