#include "engine/Numbering.h"

#include "core/DataSet.h"
#include "core/Db.h"
#include "core/Errors.h"
#include "core/SqlText.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlGuard.h"

#include <QtCore/QDateTime>

#include <algorithm>

namespace kv {

namespace {

// Template variables in their replacement order (:YYYY before :YY, so the longer wins).
enum class Var { Year4, Year2, Month, Day, CoCode, UserCode, Sn, KeyCode };
struct VarName {
    const char* name;
    Var var;
};
constexpr VarName kVars[] = {{"YYYY", Var::Year4}, {"YY", Var::Year2},       {"MM", Var::Month}, {"DD", Var::Day},
                             {"COCODE", Var::CoCode}, {"USERCODE", Var::UserCode}, {"SN", Var::Sn}, {"KEYCODE", Var::KeyCode}};

struct Values {
    QDate today;
    QString coCode, userCode, sn, keyCode;
};

QString valueOf(Var v, const Values& x)
{
    switch (v) {
    case Var::Year4: return x.today.toString(QStringLiteral("yyyy"));
    case Var::Year2: return x.today.toString(QStringLiteral("yy"));
    case Var::Month: return x.today.toString(QStringLiteral("MM"));
    case Var::Day: return x.today.toString(QStringLiteral("dd"));
    case Var::CoCode: return x.coCode;
    case Var::UserCode: return x.userCode;
    case Var::Sn: return x.sn;
    case Var::KeyCode: return x.keyCode;
    }
    return {};
}

// One pass over the template: a variable's value is never scanned again, so a user or key
// code that happens to contain ":SN" stays as it is.  Anything else is literal text.
QString expand(const QString& templ, const Values& x)
{
    QString out;
    out.reserve(templ.size() + 16);
    for (int i = 0; i < templ.size();) {
        bool matched = false;
        if (templ[i] == QLatin1Char(':')) {
            for (const VarName& v : kVars) {
                const QLatin1String name(v.name);
                if (QStringView(templ).mid(i + 1, name.size()).compare(name, Qt::CaseInsensitive) == 0) {
                    out += valueOf(v.var, x);
                    i += 1 + int(name.size());
                    matched = true;
                    break;
                }
            }
        }
        if (!matched)
            out += templ[i++];
    }
    return out;
}

// The sequence number padded with zeros to the width (at most ten zeros are added).
QString padSn(int sn, int width)
{
    const QString digits = QString::number(sn);
    return QString(std::clamp(width - int(digits.size()), 0, 10), QLatin1Char('0')) + digits;
}

const int kMaxNumberLength = 30;

QString tooLongMessage(int modCode, const QString& number)
{
    return QStringLiteral("模块") + QString::number(modCode) + QStringLiteral("的文件编号算式设置有误，生成的文件编号") + QStringLiteral("\r\n")
           + number + QStringLiteral("\r\n") + QStringLiteral("长度大于30个字符");
}

// Step 9 of the generator: the marker for an empty template, else the expanded template.
// Returns false (and the over-long number) when the result is longer than 30 characters.
bool format(Session& s, int modCode, const QString& templ, const QDate& today, const QString& sn, const QString& keyCode,
            QString* number)
{
    if (templ.trimmed().isEmpty()) {
        *number = QStringLiteral("模块") + QString::number(modCode) + QStringLiteral("的文件编号未设置");
        return true;
    }
    *number = expand(templ, Values{today, s.settings.CoCode, s.SysLogUserCode, sn, keyCode});
    return number->size() <= kMaxNumberLength;
}

bool isNumericType(Oid t)
{
    switch (t) {
    case 20:   // int8
    case 21:   // int2
    case 23:   // int4
    case 700:  // float4
    case 701:  // float8
    case 790:  // money
    case 1700: // numeric
        return true;
    default: return false;
    }
}

} // namespace

QString fillZeroStr(Session& s, const QString& text, int length)
{
    if (length < 2 || length > 10 || text.size() > length)
        RaiseSysError(s, 0, QStringLiteral("fillZeroStr调用无效，序列值长度大于指定长度，而且指定长度应该为2~10.."), 1);
    return QString(length - text.size(), QLatin1Char('0')) + text;
}

QString GenerateDocNum(Session& s, int modCode, const QString& keyCode)
{
    // The counter is drawn in a short transaction of its own that locks the record, so two
    // clients never get the same number and a number handed out stays used even when the save
    // that asked for it fails.  While the shared connection is inside a transaction the draw
    // goes through the second connection, which commits at once.
    const QDateTime now = s.db.scalar(QStringLiteral("select korvane_now()")).toDateTime();
    Db& db = s.db.inTransaction() ? s.sideDb() : s.db;
    const QString today = now.date().toString(Qt::ISODate);

    QString templ;
    int sn = 0, snLen = 0;
    {
        Transaction tx(db);
        Result r = db.run(QStringLiteral("select Sid, DocNumStr, nextSn, snLen, CycleType, to_char(LastSnDate, 'YYYY-MM-DD'), startSn "
                                         "from sys_docNum where ModCode = ? for update"),
                          {modCode});
        if (r.rows() != 1)
            return QStringLiteral("N") + now.toString(QStringLiteral("yyMMddHHmmsszzz"));
        templ = r.text(0, 1);
        // A counter that has outgrown snLen digits keeps counting, one digit wider: starting
        // over within the cycle would hand out numbers already used in it again.
        sn = r.value(0, 2).toInt();
        snLen = r.value(0, 3).toInt();
        const int cycle = r.value(0, 4).toInt();
        QString lastDate = r.text(0, 5);
        const int startSn = r.value(0, 6).toInt();

        // A new year, month or day starts the sequence over.
        static const int kPrefix[] = {0, 4, 7, 10};
        if (cycle >= 1 && cycle <= 3 && lastDate.left(kPrefix[cycle]) != today.left(kPrefix[cycle])) {
            lastDate = today;
            sn = startSn;
        }
        // Past the column's range the update fails and no number is handed out.
        db.exec(QStringLiteral("update sys_docNum set nextSn = ?, LastSnDate = ? where Sid = ?"),
                {qint64(sn) + 1, QDate::fromString(lastDate, Qt::ISODate), r.value(0, 0)});
        tx.commit();
    }

    QString number;
    if (!format(s, modCode, templ, now.date(), padSn(sn, snLen), keyCode, &number))
        RaiseSysError(s, modCode, tooLongMessage(modCode, number), 1);
    return number;
}

QString sampleDocNum(Session& s, int modCode, const QString& templ, int snLen, int nextSn)
{
    QString number;
    if (!format(s, modCode, templ, GetServerDate(s), padSn(nextSn, snLen), QStringLiteral("KeyCodeSample"), &number))
        refuse(s, tooLongMessage(modCode, number));
    return number;
}

QString keyCodeFor(const QString& keyField, const QString& value)
{
    const QString k = keyField.trimmed().toUpper();
    if (k.isEmpty() || k == QLatin1String("DOCNUM") || k == QLatin1String("SID"))
        return QStringLiteral("KeyCodeNotSet");
    return value;
}

void openDocNumModulePicker(Session& s, DataSet& picker)
{
    picker.open(s.db, QStringLiteral("Select A.ModCode,A.IsUserMod,A.CDesc,A.DocType,A.TblName,A.ItemTblName,A.ItemKeyFldName,A.DateFldName,"
                                     "A.locFldName,A.xLocFldName,A.UnitFldName,Case When B.ModCode is null then 1 Else 0 End as canNew "
                                     "from sys_ModList A Left join sys_DocNum B on A.ModCode=B.ModCode where coalesce(A.docType,'')<>''")
                          + s.AuthModFilter + QStringLiteral(" Order by A.ModCode"));
}

namespace {

struct PickedModule {
    QString name, table, itemTable, itemKey, dateField, locField, unitField;
};

bool findModule(const DataSet& picker, int modCode, PickedModule* m)
{
    const int code = picker.findField(QStringLiteral("ModCode"));
    for (int i = 0; i < picker.recordCount(); ++i) {
        if (picker.rowValue(i, code).toInt() != modCode)
            continue;
        auto v = [&](const char* f) { return picker.rowValue(i, picker.findField(QLatin1String(f))).toString().trimmed(); };
        *m = {v("CDesc"), v("TblName"), v("ItemTblName"), v("ItemKeyFldName"), v("DateFldName"), v("locFldName"), v("UnitFldName")};
        return true;
    }
    return false;
}

bool tableHasColumn(Session& s, const QString& table, const QString& column)
{
    return s.db
               .scalar(QStringLiteral("select count(*) from pg_attribute where attrelid = to_regclass(?) and attnum > 0 and not "
                                      "attisdropped and lower(attname) = lower(?)"),
                       {table, column})
               .toInt()
           > 0;
}

} // namespace

void checkDocNumBeforeSave(Session& s, const DataSet& rec, const DataSet& picker)
{
    auto text = [&](const char* f) { return rec.value(QLatin1String(f)).toString().trimmed(); };
    auto flag = [&](const char* f) { return rec.value(QLatin1String(f)).toBool(); };
    auto number = [&](const char* f) { return rec.value(QLatin1String(f)).toInt(); };
    const int modCode = number("ModCode");
    const int sid = number("Sid");
    const int ioType = number("IOType"), venIoType = number("VenIOType"), faType = number("FaType");
    const QString faClass = text("FaClass");

    // 1. the required entries
    if (modCode == 0)
        refuse(s, QStringLiteral("请选择文件所属模块..."));
    if (text("CDesc").isEmpty())
        refuse(s, QStringLiteral("请输入文件类型名称..."));
    if (text("DocNumStr").isEmpty())
        refuse(s, QStringLiteral("请输入编号算式..."));
    PickedModule m;
    if (!findModule(picker, modCode, &m))
        refuse(s, QStringLiteral("模块无效，请重新选择..."));

    // 2. documents that move stock or money are not changed or deleted in flow
    const bool stock = ioType != 0 || venIoType != 0;
    if (stock || faType != 0) {
        if (flag("DocInFlowCanModify"))
            refuse(s, QStringLiteral("此类文件影响库存或财务，不能允许修改流程中的文件.."));
        if (flag("DocInFlowCanDelete"))
            refuse(s, QStringLiteral("此类文件影响库存或财务，不能允许删除流程中的文件.."));
    }

    // 3. stock documents
    if (stock) {
        if (m.itemTable.isEmpty())
            refuse(s, QStringLiteral("该模块没有从表,不能作为库存文件.."));
        if (m.itemKey.compare(QLatin1String("mfSerID"), Qt::CaseInsensitive) != 0)
            refuse(s, QStringLiteral("该模块从表关键字名称不是mfSerID,不能作为库存文件.."));
        if (m.dateField.isEmpty())
            refuse(s, QStringLiteral("该模块还未设置日期字段,不能作为库存文件.."));
        if (ioType != 0 && m.locField.isEmpty())
            refuse(s, QStringLiteral("该模块还未设置地点字段,不能作为库存文件.."));
        if (venIoType != 0 && m.unitField.isEmpty())
            refuse(s, QStringLiteral("该模块还未设置往来单位字段,不能作为加工商库存文件.."));
    }

    // 4. finance documents
    if (faType != 0) {
        if (m.dateField.isEmpty())
            refuse(s, QStringLiteral("该模块还未设置日期字段,不能作为财务文件.."));
        if (faClass.isEmpty())
            refuse(s, QStringLiteral("该模块影响财务,请填写会计科目.."));
        if (!tableHasColumn(s, m.table, QStringLiteral("Cur")))
            refuse(s, QStringLiteral("该模块的主表没有Cur(币种)字段,不能作为财务文件.."));
        if (!tableHasColumn(s, m.table, QStringLiteral("FaClass")))
            refuse(s, QStringLiteral("该模块的主表没有FaClass(会计科目)字段,不能作为财务文件.."));
        if ((faType == 4 || faType == 5) && !tableHasColumn(s, m.table, QStringLiteral("PayTerm")))
            refuse(s, QStringLiteral("该模块的主表没有PayTerm字段,不能作为财务预算文件.."));
        const QString expr = text("FaAmtsExpr");
        if (expr.isEmpty())
            refuse(s, QStringLiteral("财务模块必须输入金额计算表达式"));
        // The expression is administrator-written SQL that later runs inside the finance
        // computations: the guard for user SQL applies, then a trial run on no rows.
        CheckSQLText(s, expr, QStringLiteral("金额计算表达式"));
        QString trial = QStringLiteral("Select (") + expr + QStringLiteral(") As Amt from ") + m.table + QStringLiteral(" A");
        if (!flag("FaMainAmt"))
            trial += QStringLiteral(" join ") + m.itemTable + QStringLiteral(" B on A.Sid=B.Mid");
        trial += QStringLiteral(" Where 1=2");
        Result r;
        try {
            r = runUserSql(s, trial);
        } catch (const DbError& e) {
            refuse(s, QStringLiteral("金额计算表达式无效..服务器消息：\r\n") + e.message());
        }
        if (r.cols() != 1 || !isNumericType(r.type(0)))
            refuse(s, QStringLiteral("错误，金额计算表达式无效，返回值必须是数值类型的.."));
    } else if (!faClass.isEmpty()) {
        refuse(s, QStringLiteral("该模块不影响财务,不要填写会计科目.."));
    }

    // 5. stock-taking and fund counts are never reset
    if ((ioType == 3 || venIoType == 3 || faType == 3) && flag("canResetStatus"))
        refuse(s, QStringLiteral("不能对盘点表设置重置状态选项.."));

    // 6. the workbench filter must run
    const QString filter = text("docListFilter");
    if (!filter.isEmpty()) {
        CheckSQLText(s, filter, QStringLiteral("过滤条件"));
        try {
            runUserSql(s, QStringLiteral("Select 0 From ") + m.table + QStringLiteral(" Where ") + filter + QStringLiteral(" limit 1"));
        } catch (const DbError& e) {
            refuse(s, QStringLiteral("过滤条件错误，服务器消息\r\n") + e.message());
        }
    }

    // 7. what other clients may have changed meanwhile
    if (s.db.run(QStringLiteral("Select ModCode from sys_docNum where ModCode=? and Sid<>?"), {modCode, sid}).rows() > 0)
        refuse(s, m.name + QStringLiteral("已经有文件编号设置"));
    if (!faClass.isEmpty() && s.db.run(QStringLiteral("Select FaCode from Fa_Class where FaCode=?"), {faClass}).rows() == 0)
        refuse(s, QStringLiteral("错误，在你编辑此文件编号时，会计科目") + faClass + QStringLiteral("已经被删除"));
    if (s.db.run(QStringLiteral("Select ModCode from sys_ModList where ModCode=?"), {modCode}).rows() == 0)
        refuse(s, QStringLiteral("错误，此文件编号所在的模块已经被删除\r无法继续编辑，请退出此窗口.."));
}

QStringList docNumNoticesAfterSave(Session& s, const DataSet& rec, const DataSet& picker)
{
    QStringList notices;
    const bool affects = rec.value(QStringLiteral("IOType")).toInt() != 0 || rec.value(QStringLiteral("VenIOType")).toInt() != 0
                         || rec.value(QStringLiteral("FaType")).toInt() != 0;
    PickedModule m;
    if (!affects || !findModule(picker, rec.value(QStringLiteral("ModCode")).toInt(), &m))
        return notices;
    if (!rec.value(QStringLiteral("needApp")).toBool())
        notices << QStringLiteral("请注意,此模块文件影响库存或财务,但却没有设置审批流程..");
    if (m.dateField.isEmpty())
        return notices;
    // Is the date column a key column of some index of the header table?
    QString error;
    Result r;
    try {
        r = s.db.run(QStringLiteral("select count(*) from pg_index I join pg_attribute C on C.attrelid = I.indrelid and C.attnum = "
                                    "any(I.indkey) where I.indrelid = to_regclass(?) and lower(C.attname) = lower(?)"),
                     {m.table, m.dateField});
    } catch (const DbError& e) {
        error = e.message();
    }
    if (!error.isEmpty())
        notices << QStringLiteral("请注意，未能检查日期字段是否已索引，服务器消息：\r\n") + error;
    else if (r.value(0, 0).toInt() == 0)
        notices << QStringLiteral("请注意,此模块文件影响库存或财务,但日期字段上没有设置索引，可能降低系统性能..");
    return notices;
}

} // namespace kv
