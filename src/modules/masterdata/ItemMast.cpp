// The item master (module 200240): every material, part, product and service the documents
// move, filed under a class whose code prefixes the item's code, and for an injection mould
// the parts one shot makes (the edit window's item grid on the page "模具信息").
#include "core/Db.h"
#include "core/SqlText.h"
#include "forms/DBGrid.h"
#include "forms/FieldControls.h"
#include "forms/Helpers.h"
#include "forms/ItemClassTree.h"
#include "forms/ItemGrid.h"
#include "forms/ModuleKit.h"
#include "engine/Numbering.h"
#include "forms/RadioFilter.h"
#include "engine/RecordImport.h"
#include "security/Rights.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>

namespace kv {
namespace {

// to_regclass yields null when no relation has that name; the name is lowercased because
// PostgreSQL folds unquoted names to lowercase.
bool tableExists(Session& s, const QString& table) { return !s.db.scalar(u"select to_regclass(?)"_s, {table.toLower()}).isNull(); }

// The rows of a code table as "code and name" choices; none while the table is not there.
Lookup codeTable(const QString& table, const QString& code, const QString& name = u"CDesc"_s, const QString& where = {})
{
    Lookup l;
    // The SQL is built from the session each time the lookup asks for it, so the table's presence
    // is judged then rather than once.
    l.sql = [=](Session& s) -> QString {
        if (!tableExists(s, table))
            return u"select null::text as Code, null::text as Name where false"_s;
        // The code, name and where texts go into the SQL as given.
        return u"select "_s + code + u" as Code, "_s + name + u" as Name from "_s + table + (where.isEmpty() ? QString() : u" where "_s + where)
               + u" order by "_s + code;
    };
    return l;
}

// The smallest positive number not yet used as a numeric code under the class; empty (told
// when `warn`) when every number of the set width is used.
QString nextItemNumber(Session& s, const QString& upCode, bool warn)
{
    // The candidates are 1 and each numeric code plus 1; the smallest candidate that no numeric
    // code equals is taken. Codes 0001, 0002 and 0004 give candidates 1, 2, 3 and 5; 1 and 2 are
    // taken, so the result is 3. Only codes of 1 to 18 digits count, which keeps the bigint cast
    // in range.
    const int n = s.db.scalar(u"select min(n) from (select 1 as n union all select CurCode::text::bigint + 1 from Mf_ItemMast "
                              "where UpCode = ? and CurCode::text ~ '^[0-9]{1,18}$') a where not exists (select 1 from Mf_ItemMast B "
                              "where B.UpCode = ? and B.CurCode::text ~ '^[0-9]{1,18}$' and B.CurCode::text::bigint = a.n)"_s,
                              {upCode, upCode})
                          .toInt();
    // Padding a longer number is a design error that would end the program.
    if (QString::number(n).size() > s.settings.MfCodeLen) {
        // Import passes warn false, so an exhausted class gives an empty code that the empty-code
        // check then refuses without a message box.
        if (warn)
            s.prompter.message(u"类别"_s + upCode + u"下的"_s + QString::number(s.settings.MfCodeLen) + u"位物料编码已经用完.."_s, MsgKind::Warning);
        return {};
    }
    // The number is padded by fillZeroStr to MfCodeLen, for example 3 becomes four characters when
    // MfCodeLen is 4.
    return fillZeroStr(s, QString::number(n), s.settings.MfCodeLen);
}

// The mould rows of the record being checked: whether there are any, and their weight per shot.
struct MouldRows {
    // Without rows, as for an import (def.check passes MouldRows{}), the rules that need mould
    // rows never fire.
    std::function<bool()> any = [] { return false; };
    std::function<double()> weight = [] { return 0.0; };
};

// A code the item names that its table does not hold.  The edit window offers only the rows
// there are (and its save holds them); a file may name anything.
void checkReference(RecordCheck& c, const QString& field, const QString& table, const QString& column, const QString& what)
{
    // A reference is checked only while importing, only when given, and only when the table
    // exists.
    const QString v = c.text(field);
    if (c.importing() && !v.isEmpty() && tableExists(c.session, table) && c.missing(table, column, v))
        c.fail(what + sql::quoted(v) + u"不存在.."_s);
}

// The checks of an item, in their order, and its code composed from its class and own code.
void checkItemRecord(RecordCheck& c, const MouldRows& mould)
{
    Session& s = c.session;
    DataSet& d = c.data;
    // These fields are trimmed first, so every check and duplicate query below sees trimmed text.
    for (const char* f : {"CurCode", "CDesc", "BasUom", "EngUom", "PrUom", "BarCode", "mfClass", "Model", "Spec"})
        c.trim(QLatin1String(f));
    auto text = [&](const char* f) { return c.text(QLatin1String(f)); };
    if (text("CurCode").isEmpty())
        c.fail(u"当前编码不可以为空.."_s);
    if (text("CDesc").isEmpty())
        c.fail(u"请输入名称.."_s);
    if (text("BasUom").isEmpty())
        c.fail(u"请输入库存单位.."_s);
    if (text("EngUom").isEmpty())
        c.fail(u"请输入工程单位.."_s);
    if (text("PrUom").isEmpty())
        c.fail(u"请输入采购单位.."_s);
    // The negated comparison also refuses a rate that is not a number; a rate of zero fails, and a
    // lead time of zero passes.
    if (!(c.number(u"EngUomRate"_s) > 0))
        c.fail(u"工程单位比率必须大于零.."_s);
    if (!(c.number(u"PrUomRate"_s) > 0))
        c.fail(u"采购单位比率必须大于零.."_s);
    if (c.number(u"PlanDay"_s) < 0)
        c.fail(u"采购提前期不可小于零.."_s);
    if (text("mfClass").isEmpty())
        c.fail(u"请选择物料类别.."_s);
    // What the item names must exist (another client may have deleted it meanwhile).
    checkReference(c, u"BasUom"_s, u"Mf_Uom"_s, u"UomCode"_s, u"库存单位"_s);
    checkReference(c, u"EngUom"_s, u"Mf_Uom"_s, u"UomCode"_s, u"工程单位"_s);
    checkReference(c, u"PrUom"_s, u"Mf_Uom"_s, u"UomCode"_s, u"采购单位"_s);
    // The item's class must be a general-purpose class (SerType 0), the same filter the edit
    // window's class box uses.
    if (c.importing() && !text("mfClass").isEmpty()
        && s.db.run(u"select 1 from MF_ItemClass where SerCode = ? and SerType = 0 limit 1"_s, {text("mfClass")}).rows() == 0)
        c.fail(u"物料类别"_s + sql::quoted(text("mfClass")) + u"不存在.."_s);
    checkReference(c, u"Material"_s, u"Mf_Material"_s, u"MatCode"_s, u"材质"_s);
    checkReference(c, u"Color"_s, u"Mf_Color"_s, u"ColCode"_s, u"颜色"_s);
    checkReference(c, u"DefaultVenCode"_s, u"Mf_Unit"_s, u"UnitCode"_s, u"默认供应商"_s);
    checkReference(c, u"InjMacRate"_s, u"Cst_InjMacRate"_s, u"Code"_s, u"注塑机级别"_s);
    // Type must be a whole number from 0 to 3: 2.5 and 4 both fail. These four codes are the
    // list's four type buttons.
    if (!c.isNull(u"Type"_s) && (c.number(u"Type"_s) < 0 || c.number(u"Type"_s) > 3 || c.number(u"Type"_s) != int(c.number(u"Type"_s))))
        c.fail(u"物料类型"_s + sql::quoted(text("Type")) + u"无效.."_s);
    // PlanType must be 0 or 1 when given.
    if (!c.isNull(u"PlanType"_s) && c.number(u"PlanType"_s) != 0 && c.number(u"PlanType"_s) != 1)
        c.fail(u"计划方式"_s + sql::quoted(text("PlanType")) + u"无效.."_s);
    // The own code: digits of the set length, no separator inside.
    const QString cur = text("CurCode");
    const int len = s.settings.MfCodeLen;
    // With len 4, "0012" passes, while "12" and "12a4" fail; the separator check below applies
    // even when no length is set.
    if (!cur.isEmpty() && len > 0 && !QRegularExpression(u"^[0-9]{%1}$"_s.arg(len)).match(cur).hasMatch())
        c.fail(u"当前编码必须是"_s + QString::number(len) + u"位数字.."_s);
    if (!s.settings.MfCodeSeparator.isEmpty() && cur.contains(s.settings.MfCodeSeparator))
        c.fail(u"当前编码不可以包含分隔符"_s + sql::quoted(s.settings.MfCodeSeparator) + u".."_s);
    // Mould data.
    if (!c.isNull(u"InjCycleTime"_s) && !(c.number(u"InjCycleTime"_s) > 0))
        c.fail(u"注塑周期必需大于零.."_s);
    if (!c.isNull(u"InjGrossWeight"_s) && !(c.number(u"InjGrossWeight"_s) > 0))
        c.fail(u"每啤总重必需大于零.."_s);
    // any() may post a pending grid row in the edit window, so it is called once and its answer
    // kept.
    const bool hasRows = mould.any();
    if (hasRows && c.isNull(u"InjGrossWeight"_s))
        c.fail(u"请输入每啤总重.."_s);
    // Kept as a fraction and shown as a percentage: 0 to 1 is 0% to 100%.
    if (!c.isNull(u"InjSkRate"_s) && (c.number(u"InjSkRate"_s) < 0 || c.number(u"InjSkRate"_s) > 1))
        c.fail(u"水口比率必须在0%~100%之间.."_s);
    // The small tolerance lets equal weights pass despite rounding: gross 50 with parts 50 passes,
    // gross 49 with parts 50 fails.
    if (hasRows && c.number(u"InjGrossWeight"_s) - mould.weight() < -1e-9)
        c.fail(u"每啤总重不可小于注塑件合计重量.."_s);
    // Duplicates by name and 规格 (and 型号).
    const int sid = c.sid;
    // MfRepCheckRate 0 compares name and spec, 1 also compares model, and any other value skips
    // both. coalesce makes a null column equal an empty given value.
    if (s.settings.MfRepCheckRate == 0
        && s.db.run(u"select 1 from Mf_ItemMast where Sid <> ? and CDesc = ? and coalesce(Spec, '') = ? limit 1"_s, {sid, text("CDesc"), text("Spec")}).rows() > 0)
        c.fail(u"已经有物料和当前物料名称、规格都相同,请检查.."_s);
    if (s.settings.MfRepCheckRate == 1
        && s.db.run(u"select 1 from Mf_ItemMast where Sid <> ? and CDesc = ? and coalesce(Spec, '') = ? and coalesce(Model, '') = ? limit 1"_s,
                    {sid, text("CDesc"), text("Spec"), text("Model")})
                   .rows()
               > 0)
        c.fail(u"已经有物料和当前物料名称、型号、规格都相同,请检查.."_s);
    // A bar code must be unique only when one is given.
    if (!text("BarCode").isEmpty() && s.db.run(u"select 1 from Mf_ItemMast where Sid <> ? and BarCode = ? limit 1"_s, {sid, text("BarCode")}).rows() > 0)
        c.fail(u"该条形码已经在使用中,不可重复.."_s);
    // The class of a general-purpose item changed: its code follows.
    if (c.number(u"serType"_s) == 0 && !text("mfClass").isEmpty() && text("mfClass").compare(text("upCode"), Qt::CaseInsensitive) != 0) {
        // In the edit window the change must be confirmed, and any answer but Yes throws Abort,
        // ending the save; import does not ask.
        if (!c.importing() && s.prompter.question(u"你修改了物料的所属类别,物料编码将会同时被修改,确实需要继续吗？"_s) != Answer::Yes)
            throw Abort{};
        // upCode follows the new class, and the whole code is recomposed just below.
        d.setValue(u"upCode"_s, text("mfClass"));
    }
    // SerCode is recomposed on every check, for example upCode "01.02", separator "-" and CurCode
    // "0007" give "01.02-0007".
    const QString code = text("upCode") + s.settings.MfCodeSeparator + cur;
    if (d.value(u"SerCode"_s).toString() != code)
        d.setValue(u"SerCode"_s, code);
}

// A name the file gives for a code: the code of the row of `table` with that name.
void codeByName(RecordCheck& c, const QVariantMap& extra, const QString& extraName, const QString& field, const QString& sql, const QString& what)
{
    const QString name = extra.value(extraName).toString().trimmed();
    // The name is used only when one is given and the code field is still empty, so a code given
    // in the file wins.
    if (name.isEmpty() || !c.text(field).isEmpty())
        return;
    // No matching row fails the check with the name as given; otherwise the first row's code is
    // taken.
    Result r = c.session.db.run(sql, {name});
    if (r.rows() == 0)
        c.fail(what + sql::quoted(name) + u"不存在.."_s);
    else
        c.data.setValue(field, r.value(0, 0));
}

// An imported item: filed under the class its row names (its class code, or the class its
// whole code begins with), of that class's tree, with the next free number when it names no
// own code; names the list shows for codes are taken back to their codes.
void prepareItem(RecordCheck& c, const QVariantMap& extra)
{
    Session& s = c.session;
    DataSet& d = c.data;
    // A unit given once stands for all three, as the edit window fills them.
    const QString uom = c.text(u"BasUom"_s);
    if (!uom.isEmpty()) {
        if (c.text(u"EngUom"_s).isEmpty()) {
            // The rate is set to 1 only when the file gives none, so a given rate stays with the
            // copied unit.
            d.setValue(u"EngUom"_s, uom);
            if (c.isNull(u"EngUomRate"_s))
                d.setValue(u"EngUomRate"_s, 1);
        }
        if (c.text(u"PrUom"_s).isEmpty()) {
            d.setValue(u"PrUom"_s, uom);
            if (c.isNull(u"PrUomRate"_s))
                d.setValue(u"PrUomRate"_s, 1);
        }
    }
    // A given upCode wins; only without one is the class found from the whole SerCode.
    QString up = c.text(u"upCode"_s);
    const QString whole = c.text(u"SerCode"_s);
    if (up.isEmpty() && !whole.isEmpty()) {
        // The longest class code that, with the separator, begins the whole code.
        Result r = s.db.run(u"select SerCode::text from MF_ItemClass where length(?) > length(SerCode) + length(?) "
                            "and lower(left(?, length(SerCode) + length(?))) = lower(SerCode || ?) order by length(SerCode) desc limit 1"_s,
                            {whole, s.settings.MfCodeSeparator, whole, s.settings.MfCodeSeparator, s.settings.MfCodeSeparator});
        // With separator "-", whole code "01.02-0007" and classes "01" and "01.02", both prefixes
        // match ignoring case; the longer, "01.02", wins, and CurCode becomes "0007". The length
        // condition keeps the own code non-empty.
        if (r.rows() > 0) {
            up = r.text(0, 0);
            d.setValue(u"upCode"_s, up);
            if (c.text(u"CurCode"_s).isEmpty())
                d.setValue(u"CurCode"_s, whole.mid(up.size() + s.settings.MfCodeSeparator.size()));
        }
    }
    if (up.isEmpty()) {
        c.fail(u"请输入物料所属类别.."_s);
        return;
    }
    // The stored SerCode replaces the text as given, and the type comes from the class rather than
    // the file.
    Result cls = s.db.run(u"select SerCode::text, SerType from MF_ItemClass where SerCode = ?"_s, {up});
    if (cls.rows() == 0) {
        c.fail(u"类别"_s + sql::quoted(up) + u"不存在.."_s);
        return;
    }
    up = cls.text(0, 0);
    d.setValue(u"upCode"_s, up);
    const int serType = cls.value(0, 1).toInt();
    d.setValue(u"serType"_s, serType);
    // mfClassName is used only when mfClass is empty; for a general-purpose item, mfClass is then
    // set to the filing class anyway.
    codeByName(c, extra, u"mfClassName"_s, u"mfClass"_s, u"select SerCode from MF_ItemClass where CDesc = ? and SerType = 0 order by SerCode limit 1"_s,
               u"物料类别"_s);
    // A general-purpose item is reported under the class it is filed under.
    if (serType == 0)
        d.setValue(u"mfClass"_s, up);
    // The next free number fills CurCode only when codes are numbered; with MfCodeLen 0 an empty
    // CurCode stays, and the check refuses it.
    if (c.text(u"CurCode"_s).isEmpty() && s.settings.MfCodeLen > 0)
        d.setValue(u"CurCode"_s, nextItemNumber(s, up, false));
    // The catalogue class is spliced into the SQL as text, while the shown name is bound; the text
    // is compared without surrounding blanks.
    auto message = [&](const QString& cls) -> QString {
        return u"select Code from sys_Msg where Class = '"_s + cls + u"' and btrim(msgText) = ? order by Code limit 1"_s;
    };
    // A given type name overrides a given Type code. A name with no match fails, and Type then
    // falls back to 2, as does a record with neither code nor name.
    if (c.isNull(u"Type"_s) || !extra.value(u"TypeName"_s).toString().trimmed().isEmpty()) {
        d.setValue(u"Type"_s, QVariant());
        codeByName(c, extra, u"TypeName"_s, u"Type"_s, message(u"matType"_s), u"物料类型"_s);
        if (c.isNull(u"Type"_s))
            d.setValue(u"Type"_s, 2);
    }
    // PlanType is rebuilt only from a given name; otherwise the file's code, or the default 0,
    // stays.
    if (!extra.value(u"PlanTypeName"_s).toString().trimmed().isEmpty()) {
        d.setValue(u"PlanType"_s, QVariant());
        codeByName(c, extra, u"PlanTypeName"_s, u"PlanType"_s, message(u"planType"_s), u"计划方式"_s);
        if (c.isNull(u"PlanType"_s))
            d.setValue(u"PlanType"_s, 0);
    }
    codeByName(c, extra, u"MaterialName"_s, u"Material"_s, u"select MatCode from Mf_Material where CDesc = ? limit 1"_s, u"材质"_s);
    codeByName(c, extra, u"ColorName"_s, u"Color"_s, u"select ColCode from Mf_Color where CDesc = ? limit 1"_s, u"颜色"_s);
    codeByName(c, extra, u"DefaultVenName"_s, u"DefaultVenCode"_s, u"select UnitCode from Mf_Unit where CDesc = ? limit 1"_s, u"默认供应商"_s);
}

// The registration runs once at static initialisation; the bool exists only to run the lambda.
[[maybe_unused]] const bool kItemImport = [] {
    ImportDef def;
    def.table = u"MF_ItemMast"_s;
    // These defaults match a new record in the edit window except Type, which prepareItem sets.
    def.defaults = [](Session&, DataSet& d) {
        d.setValue(u"PlanType"_s, 0);
        for (const char* f : {"IsMould", "IsByProduct", "IsConsMat", "BasUomMustInt"})
            d.setValue(QLatin1String(f), false);
        d.setValue(u"PlanDay"_s, 7);
    };
    def.prepare = prepareItem;
    def.check = [](RecordCheck& c) { checkItemRecord(c, MouldRows{}); };
    // Names the list shows for codes, and what it shows that is not kept.
    def.extraFields = {u"TypeName"_s,     u"PlanTypeName"_s, u"mfClassName"_s, u"MaterialName"_s, u"ColorName"_s, u"DefaultVenName"_s,
                       u"SerTypeName"_s,  u"BasUomName"_s,   u"hasPhoto"_s,    u"DocStatusName"_s};
    registerImport(200240, std::move(def));
    return true;
}();

// ---------------------------------------------------------------- list

class TfrmMf_ItemMast : public TqryBaseForm {
public:
    TfrmMf_ItemMast(Session& s, int code) : TqryBaseForm(s, code)
    {
        QString joins = u"MF_ItemMast A left join sys_Msg C on C.Class='mfClassType' and A.serType=C.Code"
                        " left join sys_Msg T on T.Class='matType' and A.Type=T.Code"
                        " left join sys_Msg P on P.Class='planType' and A.PlanType=P.Code"
                        " left join sys_Msg G on G.Class='docStatus' and A.docStatus=G.Code"
                        " left join MF_ItemClass F on A.mfClass=F.SerCode"
                        " left join Mf_Unit V on A.DefaultVenCode=V.UnitCode"_s;
        // The optional tables are joined only when they exist; otherwise their name columns are
        // null text, so the column set never changes.
        const bool uom = tableExists(s, u"Mf_Uom"_s), mat = tableExists(s, u"Mf_Material"_s), col = tableExists(s, u"Mf_Color"_s);
        if (uom)
            joins += u" left join Mf_Uom U on A.BasUom=U.UomCode"_s;
        if (mat)
            joins += u" left join Mf_Material M on A.Material=M.MatCode"_s;
        if (col)
            joins += u" left join Mf_Color K on A.Color=K.ColCode"_s;
        from(joins);
        columns()
            .column(u"A.SerCode"_s, u"物料编码"_s, 110)
            .column(u"A.CDesc"_s, u"名称"_s, 140)
            .column(u"A.Model"_s, u"型号"_s, 90)
            .column(u"A.Spec"_s, u"规格"_s, 110)
            .column(u"T.msgText as TypeName"_s, u"物料类型"_s, 60)
            .column(u"F.CDesc as mfClassName"_s, u"物料类别"_s, 90)
            .column(u"C.msgText as SerTypeName"_s, u"通用/专用"_s, 60)
            .column(u"A.BasUom"_s, u"库存单位"_s, 60)
            .column(uom ? u"U.CDesc as BasUomName"_s : u"null::text as BasUomName"_s, u"单位名称"_s, 60)
            .column(u"A.EngUom"_s, u"工程单位"_s, 60)
            .column(u"A.EngUomRate"_s, u"工程单位比率"_s, 80)
            .column(u"A.PrUom"_s, u"采购单位"_s, 60)
            .column(u"A.PrUomRate"_s, u"采购单位比率"_s, 80)
            .column(u"P.msgText as PlanTypeName"_s, u"计划方式"_s, 60)
            .column(u"A.PlanDay"_s, u"采购提前期"_s, 70)
            .column(u"A.SafeQty"_s, u"安全库存"_s, 70)
            .column(mat ? u"M.CDesc as MaterialName"_s : u"null::text as MaterialName"_s, u"材质"_s, 60)
            .column(col ? u"K.CDesc as ColorName"_s : u"null::text as ColorName"_s, u"颜色"_s, 60)
            .column(u"A.Wt"_s, u"单重(KG)"_s, 70)
            .column(u"A.BarCode"_s, u"条形码"_s, 100)
            .column(u"V.CDesc as DefaultVenName"_s, u"默认供应商"_s, 100)
            .column(u"A.IsMould"_s, u"模具"_s, 40)
            .column(u"A.IsByProduct"_s, u"副产品"_s, 50)
            .column(u"A.IsConsMat"_s, u"行政用品"_s, 60)
            .column(u"(case when A.Photo1 is null then 0 else 1 end + case when A.Photo2 is null then 0 else 1 end"
                    " + case when A.Photo3 is null then 0 else 1 end) as hasPhoto"_s,
                    u"图片"_s, 40)
            .column(u"G.msgText as DocStatusName"_s, u"状态"_s, 60)
            .column(u"A.CrBy"_s, u"编辑人"_s, 70)
            .column(u"A.CrDate"_s, u"编辑日期"_s, 130)
            .hidden(u"A.UpCode"_s)
            .hidden(u"A.serType"_s)
            .hidden(u"A.docStatus"_s)
            .hidden(u"A.docNum"_s);
        sortBy(u"SerCode"_s);
        addItemClassTreeRefresh(s, BaseTreeView, [this] { runConditions(true); });
        // Material type and flags, beside the other filters.
        TypeGroup = addRadioFilter(*this, u"RadioGroupType"_s, {u"成品"_s, u"半成品"_s, u"原料"_s, u"服务"_s, u"全部"_s}, 0);
        FlagGroup = addRadioFilter(*this, u"RadioGroupFlag"_s, {u"副产品"_s, u"行政用品"_s, u"模具"_s, u"全部"_s}, 1);
    }

    RadioFilter TypeGroup, FlagGroup;

    void FormShow() override
    {
        if (!shownOnce())
            loadItemClassTree(session(), BaseTreeView);
        TqryBaseForm::FormShow();
        BaseTreeView->setVisible(true);
        BaseSplitter->setSizes({200, 800});
    }

    void BuildConditions(bool requery) override
    {
        BaseQryConditions << itemClassNodeSql(session(), itemClassNode(BaseTreeView->currentItem()), u"A.SerType"_s, u"A.upCode"_s);
        // All (4) or no choice adds nothing; 原料, index 2, adds "A.Type=2".
        if (const int t = TypeGroup.choice(); t >= 0 && t < 4)
            BaseQryConditions << u"A.Type="_s + QString::number(t);
        // Each flag is a boolean column used directly as a condition; 全部 (3) adds none.
        switch (FlagGroup.choice()) {
        case 0: BaseQryConditions << u"A.IsByProduct"_s; break;
        case 1: BaseQryConditions << u"A.IsConsMat"_s; break;
        case 2: BaseQryConditions << u"A.IsMould"_s; break;
        default: break;
        }
        TqryBaseForm::BuildConditions(requery);
    }

    void NewClick() override
    {
        // A copy takes its class from the item it copies.
        if (session().CopySourceSid == 0 && itemClassNode(BaseTreeView->currentItem()).kind != ItemClassNode::Class)
            refuse(u"请先在右边窗口中选择类别.."_s);
        TqryBaseForm::NewClick();
    }

protected:
    // An item that a document row names is not deleted: every document module whose items
    // name items by Sid is asked, and the first document found is named.
    void DeleteCheck() override
    {
        Session& s = session();
        const int sid = currentSid();
        // Modules whose item rows name an item through mfSerID or itemMfSerID, are not ModType,
        // have an item table and are not this module are taken, narrowed by the session's module
        // filter; D supplies the numbering rule's name.
        Result mods = s.db.run(u"select A.ModCode, A.CDesc, A.TblName, A.ItemTblName, A.ItemKeyFldName, A.DocFldName, D.CDesc "
                               "from sys_ModList A left join sys_docNum D on D.ModCode = A.ModCode "
                               "where lower(A.ItemKeyFldName) in ('mfserid', 'itemmfserid') and not A.ModType "
                               "and coalesce(A.ItemTblName, '') <> '' and A.ModCode <> ?"_s
                                   + s.AuthModFilter + u" order by A.ModCode"_s,
                               {Tag()});
        for (int i = 0; i < mods.rows(); ++i) {
            const QString table = mods.text(i, 2).trimmed(), items = mods.text(i, 3).trimmed(), key = mods.text(i, 4).trimmed(),
                          docField = mods.text(i, 5).trimmed();
            // A module whose tables are missing from the database, or that has no document field,
            // is skipped.
            if (!tableExists(s, table) || !tableExists(s, items) || docField.isEmpty())
                continue;
            // The first document whose item rows name this item's Sid is found, its number taken
            // as text.
            Result hit = s.db.run(u"select A."_s + sql::identifier(docField) + u"::text from "_s + sql::identifier(table) + u" A where exists (select 1 from "_s
                                      + sql::identifier(items) + u" B where B.Mid = A.Sid and B."_s + sql::identifier(key) + u" = ?) limit 1"_s,
                                  {sid});
            if (hit.rows() > 0) {
                // The refusal names the document type by its numbering rule's name, or by the
                // module's name when the rule has none.
                const QString type = mods.text(i, 6).trimmed().isEmpty() ? mods.text(i, 1).trimmed() : mods.text(i, 6).trimmed();
                refuse(u"错误,此物料已经在文件"_s + type + u"("_s + hit.text(0, 0) + u")中引用,不可删除.."_s);
            }
        }
        // A part that a mould's shot names (this module's own item rows) stays as well.
        Result mould = s.db.run(u"select A.SerCode::text from MF_ItemMast A join Mf_ItemMould B on B.Mid = A.Sid where B.mfSerID = ? and A.Sid <> ? "
                                "order by A.SerCode limit 1"_s,
                                {sid, sid});
        if (mould.rows() > 0)
            refuse(u"错误,此物料已经在文件"_s + module().CDesc + u"("_s + mould.text(0, 0) + u")中引用,不可删除.."_s);
        // The framework's own delete checks run only after every refusal above has been passed.
        TqryBaseForm::DeleteCheck();
    }

};
KV_MODULE(200240, TfrmMf_ItemMast);

// ---------------------------------------------------------------- edit window

class TfrmMF_ItemMastE : public TEditBaseForm {
public:
    TfrmMF_ItemMastE(Session& s, int code) : TEditBaseForm(s, code)
    {
        const QString mould = u"模具信息"_s, other = u"其他资料"_s;
        header()
            .field(u"UpCode"_s, u"所属类别："_s).at(0, 0).readOnly()
            .field(u"serType"_s, u"通用/专用："_s, Lookup::catalogue(u"mfClassType"_s)).at(0, 1).readOnly()
            .field(u"CurCode"_s, u"当前编码："_s).at(1, 0).tag(kTagNewOnly)
            .field(u"SerCode"_s, u"物料编码："_s).at(1, 1).readOnly()
            .field(u"CDesc"_s, u"名称："_s).at(2, 0).span(2)
            .field(u"Model"_s, u"型号："_s).at(3, 0)
            .field(u"Spec"_s, u"规格："_s).at(3, 1)
            .field(u"Type"_s, u"物料类型："_s, Lookup::catalogue(u"matType"_s)).at(4, 0)
            .field(u"mfClass"_s, u"物料类别："_s, codeTable(u"MF_ItemClass"_s, u"SerCode"_s, u"CDesc"_s, u"SerType = 0"_s)).at(4, 1).tag(kTagOwnReadOnly)
            .field(u"BasUom"_s, u"库存单位："_s, codeTable(u"Mf_Uom"_s, u"UomCode"_s)).at(5, 0)
            .field(u"BarCode"_s, u"条形码："_s).at(5, 1)
            .field(u"EngUom"_s, u"工程单位："_s, codeTable(u"Mf_Uom"_s, u"UomCode"_s)).at(6, 0)
            .field(u"EngUomRate"_s, u"工程单位比率："_s).at(6, 1)
            .field(u"PrUom"_s, u"采购单位："_s, codeTable(u"Mf_Uom"_s, u"UomCode"_s)).at(7, 0)
            .field(u"PrUomRate"_s, u"采购单位比率："_s).at(7, 1)
            .field(u"PlanType"_s, u"计划方式："_s, Lookup::catalogue(u"planType"_s)).at(8, 0)
            .field(u"PlanDay"_s, u"采购提前期："_s).at(8, 1)
            .field(u"SafeQty"_s, u"安全库存："_s).at(9, 0)
            .field(u"DefaultVenCode"_s, u"默认供应商："_s, codeTable(u"Mf_Unit"_s, u"UnitCode"_s, u"CDesc"_s, u"IsVen"_s)).at(9, 1)
            .field(u"IsMould"_s, u"模具"_s).at(10, 0)
            .field(u"IsByProduct"_s, u"副产品"_s).at(10, 1)
            .field(u"IsConsMat"_s, u"行政用品"_s).at(11, 0)
            .field(u"BasUomMustInt"_s, u"需求取整"_s).at(11, 1)
            .field(u"Material"_s, u"材质："_s, codeTable(u"Mf_Material"_s, u"MatCode"_s)).at(0, 0).page(other)
            .field(u"Color"_s, u"颜色："_s, codeTable(u"Mf_Color"_s, u"ColCode"_s)).at(0, 1).page(other)
            .field(u"Wt"_s, u"单重(KG)："_s).at(1, 0).page(other)
            .field(u"Length"_s, u"长(CM)："_s).at(1, 1).page(other)
            .field(u"Width"_s, u"宽(CM)："_s).at(2, 0).page(other)
            .field(u"Height"_s, u"高(CM)："_s).at(2, 1).page(other)
            .field(u"Remark"_s, u"备注："_s).at(3, 0).span(2).page(other)
            .field(u"InjMacRate"_s, u"注塑机级别："_s, codeTable(u"Cst_InjMacRate"_s, u"Code"_s, u"Name"_s)).at(0, 0).page(mould)
            .field(u"InjCycleTime"_s, u"注塑周期(秒)："_s).at(0, 1).page(mould)
            .field(u"InjGrossWeight"_s, u"每啤总重(克)："_s).at(1, 0).page(mould)
            .field(u"InjSkRate"_s, u"水口比率："_s).at(1, 1).page(mould);
        // Each grid row picks a part by Sid; name, colour, unit and weight come from Parts through
        // lookups, and only Qty and Remark are typed.
        items()
            .column(u"Sn"_s, u"序号"_s, 40).readOnly()
            .column(u"mfSerID"_s, u"注塑件编码"_s, Lookup::query(u"select Sid as Code, SerCode as Name from Mf_ItemMast order by SerCode"_s), 110)
            .column(u"PartName"_s, u"名称"_s, 120).readOnly()
            .column(u"PartColor"_s, u"颜色"_s, 60).readOnly()
            .column(u"PartUom"_s, u"单位"_s, 50).readOnly()
            .column(u"PartWtG"_s, u"单重(克)"_s, 70).readOnly()
            .column(u"Qty"_s, u"每啤件数"_s, 70)
            .column(u"calTotalWt"_s, u"重量(克)"_s, 80).readOnly()
            .column(u"Remark"_s, u"备注"_s, 120);
        // The item grid lives on the mould page, in the rectangle given here.
        itemsOnPage(mould, QRect(12, 110, 640, 260));
    }

    void FormShow() override
    {
        Session& s = session();
        // The parts, lookups, grid footer, sprue box and code mask are set up on the first show
        // only.
        if (!isSetUp()) {
            // The parts a mould may make, also what the item search offers for its rows.
            Parts.setName(u"PartsDataSet"_s);
            // Parts holds only items of Type 0 or 1 that are not moulds, with the weight in grams
            // (Wt in kilograms × 1000).
            Parts.open(s.db, partsSql());
            DataSet& it = BaseEditItemDataSet;
            it.addLookupField(u"PartName"_s, Parts, {u"mfSerID"_s}, {u"Sid"_s}, u"CDesc"_s);
            it.addLookupField(u"PartColor"_s, Parts, {u"mfSerID"_s}, {u"Sid"_s}, u"ColorName"_s);
            it.addLookupField(u"PartUom"_s, Parts, {u"mfSerID"_s}, {u"Sid"_s}, u"BasUom"_s);
            it.addLookupField(u"PartWtG"_s, Parts, {u"mfSerID"_s}, {u"Sid"_s}, u"WtG"_s);
            it.addCalcField(u"calTotalWt"_s, 1);
            // The weight of a row is Qty × PartWtG: 4 parts at 12.5 g give 50 g.
            it.onCalcFields = [](DataSet& d) {
                d[u"calTotalWt"_s] = d[u"Qty"_s].asFloat() * d[u"PartWtG"_s].asFloat();
            };
            // Posting or deleting a row refreshes the sprue weight shown.
            it.afterPost = [this](DataSet&) { showSprueWeight(); };
            it.afterDelete = [this](DataSet&) { showSprueWeight(); };
            BaseAddItemSearch(u"选择注塑件"_s, Parts);
            setUp();
            BaseEditItemGrid->setColumnFooter(u"calTotalWt"_s, GridColumn::Sum);
            QWidget* page = headerPage(u"模具信息"_s);
            // The header leaves cell (2, 0) of the mould page empty; the label and the read-only
            // box are placed there from the grid's rectangles.
            auto* label = new QLabel(u"每啤水口重(克)："_s, page);
            label->setGeometry(binder()->grid().labelRect(atCell(2, 0)));
            SprueWt = new QLineEdit(page);
            SprueWt->setObjectName(u"SprueWt"_s);
            SprueWt->setReadOnly(true);
            SprueWt->setProperty("Tag", kTagOwnReadOnly | kTagKeepGrey);
            SprueWt->setGeometry(binder()->grid().controlRect(atCell(2, 0)));
            // The class box: general-purpose items take their class from the tree.
            connect(binder(), &ControlBinder::fieldEdited, this, [this](const QString& f) { fieldEdited(f); });
            if (auto* box = qobject_cast<QLineEdit*>(control(u"CurCode"_s))) {
                if (s.settings.MfCodeLen > 0)
                    box->setInputMask(QString(s.settings.MfCodeLen, QLatin1Char('9')) + u";_"_s);
                else
                    box->setMaxLength(50);
            }
            // The filter below fills the other units when the focus leaves BasUom.
            control(u"BasUom"_s)->installEventFilter(this);
            // The fraction is shown as a percentage: 0.25 shows as 25.00%.
            EditBaseDataSet.fieldDef(u"InjSkRate"_s).displayFormat = u"0.00%"_s;
        } else {
            // Later shows reopen Parts, so parts saved meanwhile can be picked.
            Parts.open(s.db, partsSql());
        }
        // Read before the base show: no Sid of its own but a copy source means a copy.
        const bool copy = BaseDocSid == 0 && s.CopySourceSid != 0;
        TEditBaseForm::FormShow();
        // A copy keeps the source's class and tree; with numbered codes it takes the next
        // free number under that class.
        if (copy && s.settings.MfCodeLen > 0 && !EditBaseDataSet.isEmpty())
            EditBaseDataSet[u"CurCode"_s] = nextItemNumber(EditBaseDataSet[u"upCode"_s].asString());
        updateState();
    }

    DataSet Parts;
    QLineEdit* SprueWt = nullptr;

    // The sprue weight of one shot: the gross weight less the parts' weight; empty while the
    // parts weigh nothing.
    double partsWeight()
    {
        DataSet& it = BaseEditItemDataSet;
        // The part weights are summed row by row from the calculated column.
        double sum = 0;
        const int f = it.findField(u"calTotalWt"_s);
        for (int i = 0; i < it.recordCount(); ++i)
            sum += it.rowValue(i, f).toDouble();
        return sum;
    }
    void showSprueWeight()
    {
        if (!SprueWt)
            return;
        const double parts = partsWeight();
        const double gross = EditBaseDataSet[u"InjGrossWeight"_s].asFloat();
        // Gross 60 with parts 50 shows "10.00"; parts of 0 show a blank.
        SprueWt->setText(parts == 0 ? QString() : QString::number(gross - parts, 'f', 2));
    }

protected:
    void EditBaseDataSetNewRecord() override
    {
        Session& s = session();
        DataSet& d = EditBaseDataSet;
        d[u"PlanType"_s] = 0;
        for (const char* f : {"IsMould", "IsByProduct", "IsConsMat", "BasUomMustInt"})
            d[QLatin1String(f)] = false;
        // Type 2 is the default for a new item, the same as an import without a type.
        d[u"Type"_s] = 2;
        d[u"PlanDay"_s] = 7;
        // The class comes from the list's tree node; without a list window or a class node, upCode
        // stays unset.
        TqryBaseForm* list = WindowRegistry::instance().listSlots.value(Tag());
        if (!list)
            return;
        const ItemClassNode n = itemClassNode(list->BaseTreeView->currentItem());
        if (n.kind != ItemClassNode::Class)
            return;
        d[u"upCode"_s] = n.code;
        d[u"serType"_s] = n.serType;
        // A general-purpose item reports under the class it is filed under.
        if (n.serType == 0)
            d[u"mfClass"_s] = n.code;
        // The next free number is filled only when codes are numbered.
        if (s.settings.MfCodeLen > 0)
            d[u"CurCode"_s] = nextItemNumber(n.code);
    }

    void EditModifyClick() override
    {
        TEditBaseForm::EditModifyClick();
        updateState();
    }

    void EditSaveClick() override
    {
        if (IsEditing) {
            binder()->commitPending();
            // The header edit is posted before the checks read the record.
            if (EditBaseDataSet.editing())
                EditBaseDataSet.post();
            // checkItem refuses at the first failing rule, so a failure never reaches the
            // framework's save.
            checkItem();
        }
        TEditBaseForm::EditSaveClick();
        updateState();
    }

    void EditCancelClick() override
    {
        TEditBaseForm::EditCancelClick();
        updateState();
    }

    // Inside the save's transaction: the bills of materials that use the item are to be
    // rebuilt, and the vendor-goods rows follow the item's lead time and default vendor.
    void EditSaveInTransaction() override
    {
        Session& s = session();
        const int sid = EditBaseDataSet[u"Sid"_s].asInt();
        // A bill's stored snapshot names the item as a component at any level (its rows are
        // keyed by the top bill), as the product of one of its bills, or as a by-product.
        s.db.exec(u"update MF_BomItemSnap set chgAfterApp = true where ItemMfSerID = ? and not chgAfterApp"_s, {sid});
        s.db.exec(u"update MF_BomMainSnap as A set chgAfterApp = true where not A.chgAfterApp and (A.mfSerID = ? or A.ByProdMfSerID = ? "
                  "or A.BomSid in (select C.Mid from MF_BomItemSnap C where C.ItemMfSerID = ?))"_s,
                  {sid, sid, sid});
        // Vendor rows follow the item only when the item keeps its own vendor data (not
        // UsePurPrvInfoForMat), and only when Pur_PrvMain exists.
        if (!s.settings.UsePurPrvInfoForMat && tableExists(s, u"Pur_PrvMain"_s)) {
            const QVariant days = EditBaseDataSet[u"PlanDay"_s].value();
            const QString ven = EditBaseDataSet[u"DefaultVenCode"_s].asString().trimmed();
            // The default vendor's row takes the lead time and the flag, and every other flagged
            // row is cleared: vendors A and B with default B leave only B flagged. "is distinct
            // from" also clears rows whose VenCode is null.
            s.db.exec(u"update Pur_PrvMain set VenPlanDay = ?, IsDefaultVen = true where mfSerID = ? and VenCode = ?"_s, {days, sid, ven});
            s.db.exec(u"update Pur_PrvMain set IsDefaultVen = false where mfSerID = ? and IsDefaultVen and VenCode is distinct from ?"_s, {sid, ven});
        }
    }

    void BaseEditItemDataSetBeforePost() override
    {
        // Rows with a zero quantity are refused before they are posted.
        if (BaseEditItemDataSet[u"Qty"_s].asFloat() == 0)
            refuse(u"请输入每啤件数或删除空行.."_s);
        TEditBaseForm::BaseEditItemDataSetBeforePost();
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The base filter runs first, and its result is returned unchanged.
        const bool result = TEditBaseForm::eventFilter(watched, e);
        // Leaving BasUom while editing commits it and fills the empty units.
        if (e->type() == QEvent::FocusOut && watched == control(u"BasUom"_s) && IsEditing)
            runCommand(session(), [&] {
                binder()->commit(control(u"BasUom"_s));
                unitDefaults();
            });
        return result;
    }

private:
    // A FieldDecl carrying only a cell, used to ask the grid for that cell's rectangles.
    static FieldDecl atCell(int row, int col)
    {
        FieldDecl f;
        f.row = row;
        f.col = col;
        return f;
    }

    QString partsSql() const
    {
        return u"select A.Sid, A.SerCode, A.CDesc, A.BasUom, A.Wt * 1000 as WtG, "_s
               + (tableExists(session(), u"Mf_Color"_s) ? u"K.CDesc as ColorName from Mf_ItemMast A left join Mf_Color K on A.Color = K.ColCode"_s
                                                          : u"A.Color::text as ColorName from Mf_ItemMast A"_s)
               + u" where A.Type in (0, 1) and not A.IsMould order by A.SerCode"_s;
    }

    QString nextItemNumber(const QString& upCode) { return kv::nextItemNumber(session(), upCode, true); }

    void fieldEdited(const QString& field)
    {
        if (field.compare(u"InjGrossWeight"_s, Qt::CaseInsensitive) == 0)
            showSprueWeight();
        else if (field.compare(u"IsMould"_s, Qt::CaseInsensitive) == 0)
            runCommand(session(), [&] { mouldTicked(); });
    }

    // The mould tick is not cleared while mould data remain.
    void mouldTicked()
    {
        DataSet& d = EditBaseDataSet;
        // Unticking is refused while grid rows exist or any mould field holds text: with
        // InjCycleTime 30 set, the tick is restored and the controls refreshed before the refusal.
        if (!d[u"IsMould"_s].asBool()) {
            bool filled = !BaseEditItemDataSet.isEmpty();
            for (const char* f : {"InjMacRate", "InjCycleTime", "InjSkRate", "InjGrossWeight"})
                filled = filled || !d[QLatin1String(f)].isNull() && !d[QLatin1String(f)].asString().trimmed().isEmpty();
            if (filled) {
                d[u"IsMould"_s] = true;
                binder()->refresh();
                refuse(u"请先删除模具信息.."_s);
            }
        }
        updateState();
    }

    // Unlike the import, this always sets the rate to 1 along with a filled unit.
    void unitDefaults()
    {
        DataSet& d = EditBaseDataSet;
        const QString uom = d[u"BasUom"_s].asString().trimmed();
        if (uom.isEmpty())
            return;
        if (d[u"EngUom"_s].asString().trimmed().isEmpty()) {
            d[u"EngUom"_s] = uom;
            d[u"EngUomRate"_s] = 1;
        }
        if (d[u"PrUom"_s].asString().trimmed().isEmpty()) {
            d[u"PrUom"_s] = uom;
            d[u"PrUomRate"_s] = 1;
        }
    }

    // The mould page while the item is a mould, the class box for special-purpose items (and
    // general-purpose ones when the class may change), the vendor data where they are kept here.
    void updateState()
    {
        if (!isSetUp() || EditBaseDataSet.isEmpty())
            return;
        Session& s = session();
        DataSet& d = EditBaseDataSet;
        // The mould page is shown only while the item is a mould.
        if (auto* tabs = qobject_cast<QTabWidget*>(EditBaseDataPanel))
            tabs->setTabVisible(tabs->indexOf(headerPage(u"模具信息"_s)), d[u"IsMould"_s].asBool());
        const bool general = d[u"serType"_s].asInt() == 0;
        // While editing, the class box is free for special-purpose items; general-purpose ones get
        // it only when saved and when CanChangeClassOfMaterial is set. A new general-purpose item
        // therefore keeps the tree's class.
        const bool classFree = IsEditing && (!general || (BaseDocSid != 0 && s.settings.CanChangeClassOfMaterial));
        // kTagOwnReadOnly is set around the SetReadOnlyState call.
        SetTagFlag(control(u"mfClass"_s), kTagOwnReadOnly, true);
        SetReadOnlyState(control(u"mfClass"_s), !classFree, false);
        SetTagFlag(control(u"mfClass"_s), kTagOwnReadOnly);
        // The box is disabled only while editing with the class locked.
        control(u"mfClass"_s)->setEnabled(classFree || !IsEditing);
        for (const char* f : {"PlanDay", "DefaultVenCode"}) {
            QWidget* c = control(QLatin1String(f));
            SetTagFlag(c, kTagOwnReadOnly, true);
            // Lead time and default vendor are read-only when the purchase vendor data are used
            // (UsePurPrvInfoForMat); in that case EditSaveInTransaction does not copy them to
            // Pur_PrvMain.
            SetReadOnlyState(c, !IsEditing || s.settings.UsePurPrvInfoForMat, false);
            SetTagFlag(c, kTagOwnReadOnly);
        }
        showSprueWeight();
    }

    // The save's checks (checkItemRecord), stopping at the first that fails.  A pending mould
    // row is posted where the rules ask for the rows.
    void checkItem()
    {
        // StopAtFirst makes the first failing rule refuse the save.
        RecordCheck c(session(), EditBaseDataSet, BaseDocSid, RecordCheck::StopAtFirst);
        MouldRows rows;
        // A grid row still being edited is posted first, so it counts and its weight is summed.
        rows.any = [this] {
            DataSet& it = BaseEditItemDataSet;
            if (it.active() && it.editing())
                it.post();
            return it.active() && !it.isEmpty();
        };
        rows.weight = [this] { return partsWeight(); };
        checkItemRecord(c, rows);
        // The checks may set upCode and SerCode; they are posted here before the framework's save.
        if (EditBaseDataSet.editing())
            EditBaseDataSet.post();
    }
};
KV_MODULE(200240, TfrmMF_ItemMastE);

} // namespace
} // namespace kv
