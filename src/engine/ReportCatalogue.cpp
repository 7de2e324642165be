/*
 * Implements the report catalogue's database actions on sys_xlsRepts and its grant table
 * sys_xlsUser: which reports a user may see or run, name checks, and the write actions import,
 * save-as, export and storing an edited template. Import and save-as follow one sequence. They
 * check the name, look for a clash and draw a document number, then insert and log inside one
 * transaction wrapped by refuseDuplicate, so a clash that slips past the check ends as the same
 * refusal. Template bytes come from readTemplateFile, which accepts .xlsx data and sends older
 * workbooks through a converter held in a function-local static that setXlsConverter replaces.
 */
#include "engine/ReportCatalogue.h"

#include "core/Errors.h"
#include "core/Services.h"
#include "core/Session.h"
#include "engine/DocFields.h"
#include "engine/Module.h"
#include "engine/Numbering.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSaveFile>

namespace kv {

using namespace Qt::StringLiterals;

namespace {

// One converter per process, created on first use and empty until setXlsConverter installs one;
// readTemplateFile tests it before calling it.
XlsConverter& converter()
{
    static XlsConverter c;
    return c;
}

// The index on (module, name) stands behind the checks: a name taken by another client
// between the check and the insert ends up here.
template <class Fn>
void refuseDuplicate(Session& s, const QString& message, Fn&& write)
{
    try {
        write();
    } catch (const DbError& e) {
        // Only this state becomes the refusal; any other database error propagates unchanged.
        if (e.sqlState() != QLatin1String("23505"))
            throw;
        // A transaction still open after write() has unwound is rolled back before the refusal is
        // raised.
        if (s.db.inTransaction())
            s.db.rollback();
        refuse(s, message);
    }
}

// Trimmed module description, used only in messages; an unknown code gives an empty string from
// the null scalar.
QString moduleName(Session& s, int modCode)
{
    return s.db.scalar(u"Select CDesc from sys_ModList where ModCode=?"_s, {modCode}).toString().trimmed();
}

} // namespace

Result availableModuleReports(Session& s, int modCode, int kind)
{
    // The innermost subqueries collect reports granted to someone but not to this user, and
    // excluding them leaves reports with no grant rows plus those granted to the user. Example:
    // report 7 granted only to user 3 is hidden from user 5 but shown to user 3.
    return s.db.run(u"Select Sid,ModCode,RptName from sys_xlsRepts where (Disable<>true) and (xlsRptListIn=?) and (ModCode=?) "
                    "and (Sid not in(select distinct rptid from sys_xlsUser where rptid not in(select rptid from sys_xlsUser where "
                    "userCode=?))) order by Sn,RptName"_s,
                    {kind, modCode, s.SysLogUserCode});
}

bool generalReportAllowed(Session& s, int sid)
{
    // Unlike module reports, a report with no grant rows is refused here: it must be enabled and
    // listed in sys_xlsUser for this user.
    return s.db.run(u"Select Sid from sys_xlsRepts where disable=false and Sid=? and Sid in(select rptID from sys_xlsUser where userCode=?)"_s,
                    {sid, s.SysLogUserCode})
               .rows()
           > 0;
}

void checkReportName(Session& s, const QString& name)
{
    // Only the emptiness test trims; the character test below runs on the name as passed, and both
    // callers pass it trimmed.
    if (name.trimmed().isEmpty())
        refuse(s, u"报表名称不可以为空.."_s);
    static const QString forbidden = u"/\\?*:\"<>|"_s;
    for (QChar c : forbidden)
        if (name.contains(c))
            refuse(s, u"报表名称不能含有以下任一字符:"_s + QLatin1Char('\r') + forbidden);
}

void setXlsConverter(XlsConverter c) { converter() = std::move(c); }

QByteArray readTemplateFile(Session& s, const QString& path)
{
    QFile f(path);
    if (!f.exists())
        refuse(s, u"指定的模板文件不存在.."_s);
    if (!f.open(QIODevice::ReadOnly))
        refuse(s, u"不能读取模板文件 "_s + path + u"："_s + f.errorString());
    // peek leaves the read position at the start, so readAll below still returns the whole file.
    const QByteArray head = f.peek(8);
    // A workbook of the older format is a compound file; it is turned into .xlsx once, here.
    if (head.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1"))) {
        // The converter receives the path, not this handle, so the handle is closed first.
        f.close();
        if (!converter())
            refuse(s, u"不能转换旧格式的Excel模板文件，请先另存为.xlsx格式.."_s);
        try {
            return converter()(path);
        } catch (const Error& e) {
            // A converter error becomes a refusal carrying the converter's own message.
            refuse(s, e.message());
        }
    }
    // Anything that does not start with the zip local-header signature of an .xlsx file is
    // refused.
    if (!head.startsWith("PK\x03\x04"))
        refuse(s, u"文件 "_s + path + u" 不是Excel模板文件.."_s);
    return f.readAll();
}

int importReport(Session& s, const ReportImport& r)
{
    if (r.file.trimmed().isEmpty())
        refuse(s, u"请选择Excel模板文件"_s);
    const QString name = r.name.trimmed();
    checkReportName(s, name);
    // A general report is stored with a null ModCode, so r.modCode is ignored for it.
    const QVariant mod = r.general ? QVariant() : QVariant(r.modCode);
    const QString duplicate = u"该模块内已经有一个名为 "_s + name + u" 的报表.."_s;
    // "is not distinct from" matches null with null, so general report names clash with each other
    // just as module report names clash within one module.
    if (s.db.run(u"Select Sid from sys_xlsRepts where RptName=? and ModCode is not distinct from ?"_s, {name, mod}).rows() > 0)
        refuse(s, duplicate);
    // The file is read after the name checks and before any number is drawn or transaction opened,
    // so a bad file leaves no row behind.
    const QByteArray bytes = readTemplateFile(s, r.file);
    const QString docNum = GenerateDocNum(s, kReportCatalogue, {});
    int sid = 0;
    refuseDuplicate(s, duplicate, [&] {
        Transaction tx(s.db);
        // RptType is 1 for a general report and 0 for a module report; a new report starts with Sn
        // 10, docStatus 1 and enabled.
        sid = s.db.scalar(u"insert into sys_xlsRepts(Sn,ModCode,RptName,ExcelDoc,RptType,disable,CrBy,CrDate,xlsRptListIn,FooterRow,"
                          "RowPerPage,ForcePageLine,docStatus,docNum) values(10,?,?,?,?,false,?,korvane_now(),?,null,null,false,1,?) "
                          "returning Sid"_s,
                          {mod, name, bytes, r.general ? 1 : 0, s.SysLogUserCode, r.kind, docNum})
                  .toInt();
        // A general report is offered only to its grantees: its creator is the first.
        if (r.general)
            s.db.exec(u"insert into sys_xlsUser(Sn,Rptid,UserCode) values(1,?,?)"_s, {sid, s.SysLogUserCode});
        WriteEventLog(s, kReportCatalogue, u"Ins"_s, sid, u"成功导入报表"_s + name, docNum);
        tx.commit();
    });
    return sid;
}

int saveReportAs(Session& s, int sid, const QString& newName, bool general, int modCode)
{
    const QString name = newName.trimmed();
    checkReportName(s, name);
    // A module copy needs a module; code 0 means none was chosen.
    if (!general && modCode == 0)
        refuse(s, u"请选择模块.."_s);
    const QString duplicate = general ? QString(u"已经有一个名为 "_s + name + u" 的综合报表.."_s)
                                      : QString(moduleName(s, modCode) + u" 模块中已经有一个名为 "_s + name + u" 的报表.."_s);
    // The clash check for a general copy looks at all rows with RptType 1; for a module copy it
    // looks at rows with that ModCode.
    const Result found = general ? s.db.run(u"Select Sid from sys_xlsRepts where RptName=? And RptType=1"_s, {name})
                                 : s.db.run(u"Select Sid from sys_xlsRepts where RptName=? And ModCode=?"_s, {name, modCode});
    if (found.rows() > 0)
        refuse(s, duplicate);
    // Read before the transaction: an empty name is taken to mean the source row is gone, and the
    // copy is refused.
    const QString oldName = s.db.scalar(u"Select RptName from sys_xlsRepts where Sid=?"_s, {sid}).toString();
    if (oldName.isEmpty())
        refuse(s, u"所选择的报表已经不存在.."_s);
    const QString docNum = GenerateDocNum(s, kReportCatalogue, {});
    int newSid = 0;
    refuseDuplicate(s, duplicate, [&] {
        Transaction tx(s.db);
        // Copies the source row with insert…select. SqlText is kept only for a general copy, since
        // the case yields null otherwise. docHis is cleared and CrDate restamped, while the check
        // and approval stamps are carried over.
        newSid = s.db.scalar(u"insert into sys_xlsRepts(Sn,ModCode,RptName,ExcelDoc,RptType,xlsRptListIn,footerRow,RowPerPage,"
                             "ForcePageLine,disable,SqlText,docNum,docStatus,CrBy,CrDate,ChkBy,ChkDate,AppBy,AppDate,ExpiryDate,docHis) "
                             "select Sn,?,?,ExcelDoc,?,xlsRptListIn,footerRow,RowPerPage,ForcePageLine,disable,"
                             "case when ? then SqlText end,?,docStatus,CrBy,korvane_now(),ChkBy,ChkDate,AppBy,AppDate,ExpiryDate,null "
                             "from sys_xlsRepts where Sid=? returning Sid"_s,
                             {general ? QVariant() : QVariant(modCode), name, general ? 1 : 0, general, docNum, sid})
                     .toInt();
        if (general) {
            // Parameters follow the report only into a general copy, inserted in their Sn order.
            s.db.exec(u"insert into sys_xlsParams(Mid,Sn,ParamName,ParamLabel,DataType,ParamValue,Required,ValIfBlank) "
                      "select ?,Sn,ParamName,ParamLabel,DataType,ParamValue,Required,ValIfBlank from sys_xlsParams where Mid=? order by Sn"_s,
                      {newSid, sid});
            s.db.exec(u"insert into sys_xlsUser(Sn,Rptid,UserCode) values(1,?,?)"_s, {newSid, s.SysLogUserCode});
        }
        WriteEventLog(s, kReportCatalogue, u"Ins"_s, newSid, oldName + u"另存为"_s + name, docNum);
        tx.commit();
    });
    // The module name is read again here for the message, after the commit.
    s.prompter.message(general ? u"成功另存到综合报表中..."_s : u"报表成功另存到 "_s + moduleName(s, modCode) + u" 模块中..."_s);
    return newSid;
}

void exportReport(Session& s, int sid, const QString& path)
{
    const Result r = s.db.run(u"Select SID,RptName,docNum,ExcelDoc from sys_xlsRepts where sid=?"_s, {sid});
    if (r.rows() == 0)
        refuse(s, u"所选择的报表已经不存在.."_s);
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed export
    // leaves any existing file as it was.
    QSaveFile f(path);
    const QByteArray bytes = r.value(0, u"ExcelDoc"_s).toByteArray();
    // A short write counts as a failure, and the short-circuit stops before commit, so nothing
    // replaces the target.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        refuse(s, u"发生错误: \r\n"_s + f.errorString());
    // Columns 1 and 2 of the row are RptName and docNum.
    WriteEventLog(s, kReportCatalogue, u"other"_s, sid, u"成功导出报表"_s + r.text(0, 1) + u"到文件"_s + path, r.text(0, 2));
    s.prompter.message(u"已成功导出到 "_s + path + u" 中..."_s);
}

void storeEditedTemplate(Session& s, int sid, const QByteArray& bytes)
{
    const Result r = s.db.run(u"Select RptName,docNum,docHis from sys_xlsRepts where Sid=?"_s, {sid});
    if (r.rows() == 0)
        refuse(s, u"所选择的报表已经不存在.."_s);
    // A history line is added when the module record is missing, when it requires approval, or
    // when NoHisIfNoAppNeed is off. Only a module without approval, with that setting on, keeps
    // docHis unchanged.
    const std::optional<ModuleRecord> m = readModule(s, kReportCatalogue);
    QVariant history = r.value(0, u"docHis"_s);
    if (!m || m->MustApp() || !s.settings.NoHisIfNoAppNeed)
        history = AddDocHistory(s, {}, u"修改模板"_s, history.toString());
    Transaction tx(s.db);
    s.db.exec(u"update sys_xlsRepts set ExcelDoc=?,CrDate=korvane_now(),CrBy=?,docHis=? where Sid=?"_s,
              {bytes, s.SysLogUserCode, history, sid});
    WriteEventLog(s, kReportCatalogue, u"Chg"_s, sid, u"修改模板："_s + r.text(0, 0), r.text(0, 1));
    tx.commit();
}

TemplateEditor& templateEditor()
{
    // Created once on first use; callers may assign a replacement through the returned reference.
    // It tries soffice and then libreoffice with --calc, and true means only that one of them
    // started.
    static TemplateEditor editor = [](const QString& path) {
        for (const char* program : {"soffice", "libreoffice"})
            if (QProcess::startDetached(QString::fromLatin1(program), {u"--calc"_s, path}))
                return true;
        return false;
    };
    return editor;
}

} // namespace kv
