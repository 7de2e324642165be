// Injection-machine classes (module 200210): the tonnage, the charge per day, the hours
// charged per day and the currency of the charge.  A new class charges in the home currency;
// name and tonnage are each unique.  Item edit windows list the classes by tonnage.
#include "core/Format.h"
#include "forms/CodeTableForms.h"

namespace kv {
namespace {

// The machine classes are listed sorted by tonnage (macSize), not by code, and are joined to
// Mf_Cur so that each row shows the currency's description (CurName) instead of its code.
class TfrmCst_InjMacRate : public TCodeTableList {
public:
    TfrmCst_InjMacRate(Session& s, int code)
        : TCodeTableList(s, code, u"Cst_InjMacRate A left join Mf_Cur C on A.curCode=C.CurCode"_s, u"macSize"_s)
    {
        columns()
            .column(u"A.Code"_s, u"代码"_s, 80)
            .column(u"A.Name"_s, u"级别"_s, 120)
            .column(u"A.macSize"_s, u"吨位"_s, 70)
            .column(u"A.dayRate"_s, u"资费"_s, 80)
            .column(u"A.wHours"_s, u"计费工时"_s, 60)
            .column(u"C.CDesc as CurName"_s, u"币种"_s, 60)
            .column(u"A.Remark"_s, u"备注"_s, 200);
        documentColumns();
    }
};
KV_MODULE(200210, TfrmCst_InjMacRate);

// The pre-save check (afterName) and the unique-index refusal (uniqueText) both build their text
// here, so a duplicate tonnage gives the same message either way; the number goes through
// formatNumber before it is quoted.
QString tonnageTakenText(const DataSet& r)
{
    return u"已经有吨位为"_s + sql::quoted(formatNumber(r.value(u"macSize"_s).toDouble())) + u"的级别，不可以重复.."_s;
}

CodeTableDecl macRateTable()
{
    // The code field is Code, the name field is Name, and the code column holds 30 characters; the
    // ending completes the refusal for a duplicate name.
    CodeTableDecl d{u"Cst_InjMacRate"_s, u"Code"_s, u"Name"_s, 30, u"的级别，不可以重复.."_s};
    // A new record takes the session's fixed currency when that setting is not blank; otherwise
    // curCode stays unset and the beforeName check asks for one.
    d.defaults = [](Session& s, DataSet& r) {
        if (!s.settings.FixedCur.trimmed().isEmpty())
            r[u"curCode"_s] = s.settings.FixedCur.trimmed();
    };
    // A tonnage or charge of zero is refused. The currency's presence in Mf_Cur is looked up only
    // while importing.
    d.beforeName = [](RecordCheck& c) {
        if (c.number(u"macSize"_s) == 0)
            c.fail(u"吨位不可以为空"_s);
        if (c.number(u"dayRate"_s) == 0)
            c.fail(u"资费不可以为空"_s);
        if (c.text(u"curCode"_s).isEmpty())
            c.fail(u"请选择币种"_s);
        else if (c.importing() && c.missing(u"Mf_Cur"_s, u"CurCode"_s, c.text(u"curCode"_s)))
            c.fail(u"币种"_s + sql::quoted(c.text(u"curCode"_s)) + u"不存在.."_s);
        // The hours must lie in (0, 24]: 24 passes, while 0 and 24.5 fail; the negated form also
        // fails a value that is not a number.
        const double hours = c.number(u"wHours"_s);
        if (!(hours > 0 && hours <= 24))
            c.fail(u"计费工时必需在0~24之间.."_s);
    };
    d.afterName = [](RecordCheck& c) {
        // Tonnage uniqueness is checked after the name's, and only when a tonnage is set; the
        // comparison is against the value exactly as stored.
        if (!c.isNull(u"macSize"_s) && c.takenByAnother(u"Cst_InjMacRate"_s, u"macSize"_s, c.data.value(u"macSize"_s)))
            c.fail(tonnageTakenText(c.data));
    };
    // A unique violation on macSize alone gets the tonnage text; any other column list returns
    // empty, which leaves the default refusal in place.
    d.uniqueText = [](const DataSet& r, const QStringList& columns) {
        return columns.size() == 1 && columns.first().compare(u"macSize"_s, Qt::CaseInsensitive) == 0 ? tonnageTakenText(r) : QString();
    };
    return d;
}
KV_CODE_TABLE_IMPORT(200210, macRateTable);

class TfrmCst_InjMacRateE : public TCodeTableE {
public:
    // The same declaration that the import registration above receives also configures this
    // window, so both paths run the same checks and defaults.
    TfrmCst_InjMacRateE(Session& s, int code) : TCodeTableE(s, code, macRateTable())
    {
        header()
            .field(u"Code"_s, u"代码："_s).at(0, 0).tag(kTagNewOnly)
            .field(u"Name"_s, u"级别："_s).at(0, 1)
            .field(u"macSize"_s, u"吨位："_s, Ctl::Number).at(1, 0)
            .field(u"dayRate"_s, u"资费："_s, Ctl::Number).at(1, 1)
            .field(u"wHours"_s, u"计费工时："_s, Ctl::Number).at(2, 0)
            .field(u"curCode"_s, u"币种："_s, Lookup::currencies()).at(2, 1)
            .field(u"Remark"_s, u"备注："_s, Ctl::Memo).at(3, 0).span(2);
    }

};
KV_MODULE(200210, TfrmCst_InjMacRateE);

} // namespace
} // namespace kv
