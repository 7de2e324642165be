#include "shell/Startup.h"

#include "core/Constants.h"
#include "core/Errors.h"
#include "core/PrivateServer.h"
#include "core/Schema.h"
#include "core/Session.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLocale>

#include <cmath>

namespace kv {

namespace {

// A statement of the start-up failed although the connection stands: a role without rights on
// the tables, for one.  Nothing above the start-up steps would catch it, so the step ends here
// with the server's reason and the program can close in order.
void reportStartupError(Session& s, const DbError& e)
{
    s.prompter.message(QStringLiteral("系统启动时读取数据库出错，系统无法启动..\r\n服务器信息：") + e.message()
                           + (e.sqlState().isEmpty() ? QString() : QStringLiteral("(") + e.sqlState() + QStringLiteral(")")),
                       MsgKind::Error);
}

} // namespace

bool decideDiagnosticMode(const QString& programDir)
{
    return QFileInfo::exists(programDir + QLatin1Char('/') + diagnosticMarkerName());
}

void applyFormats()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

bool readConfiguration(Session& s)
{
    QStringList warnings;
    bool fatal = false;
    s.systemConfig = readSystemConfig(systemConfigCandidates(), &warnings, &fatal);
    s.userConfig = readUserConfig(userConfigPath(), &warnings);
    for (const auto& w : warnings)
        s.prompter.message(w, MsgKind::Warning);
    return !fatal;
}

ConnParams resolveConnection(Session& s, const std::function<void(const QString&)>& progress)
{
    ConnParams p;
    if (s.systemConfig.serverNamed()) {
        p = s.systemConfig.server;
    } else {
        PrivateServer server;
        p = server.ensureRunning(progress);
    }
    p.dbname = s.systemConfig.databaseName;
    return p;
}

bool connectSession(Session& s, const ConnParams& params)
{
    try {
        s.db.open(params);
    } catch (const DbError& e) {
        s.prompter.message(QStringLiteral("未能连接到服务器,系统无法启动..") + QStringLiteral("\r\n\r\n") + params.describe()
                               + QStringLiteral("\r\n") + e.message(),
                           MsgKind::Error);
        return false;
    }
    try {
        if (!schema::hasSchema(s.db)) {
            s.prompter.message(QStringLiteral("数据库") + params.dbname + QStringLiteral("中没有本系统的数据表，系统无法启动..\r\n")
                                   + QStringLiteral("请先用 korvane-admin create 建立数据库，或在系统配置文件中指定正确的数据库名称(DatabaseName:=)"),
                               MsgKind::Error);
            return false;
        }
        s.readIdentity();
        // The session works in the database's own time zone, whatever the client's
        // environment asked for at connect (dates and times the server computes follow it).
        if (!s.db.scalar(QStringLiteral("select to_regproc('korvane_time_zone')")).isNull())
            s.db.run(QStringLiteral("select set_config('TimeZone', korvane_time_zone(), false)"));
        s.openStartupLists();
    } catch (const DbError& e) {
        reportStartupError(s, e);
        return false;
    }
    return true;
}

QString serverVersionRefusal(int versionNum, const QString& versionText)
{
    if (versionNum >= 130000)
        return {};
    QString text = versionText;
    text.remove(QLatin1Char(' '));
    return QStringLiteral("错误，当前SQL服务器的版本不被支持:") + text.left(22);
}

namespace {

bool startupChecks(Session& s)
{
    Db& db = s.db;
    // The database version: a program whose major version is older than the database's
    // cannot run on it.
    s.DatabaseVersion = db.scalar(QStringLiteral("Select Version from sys_coInfo order by Version desc limit 1")).toDouble();
    if (std::floor(ProgramVersion) < std::floor(s.DatabaseVersion)) {
        s.prompter.message(QStringLiteral("你的软件版本(主版本号)太低了，无法运行，请安装新版本软件...\r\n(数据库版本信息：")
                               + versionText(s.DatabaseVersion) + QStringLiteral("，你的版本为：") + versionText(ProgramVersion)
                               + QStringLiteral(")"),
                           MsgKind::Error);
        return false;
    }
    const QStringList newer = schema::unknown(db);
    if (!newer.isEmpty()) {
        s.prompter.message(QStringLiteral("数据库结构比你的软件新，无法运行，请安装新版本软件...\r\n(数据库中有本软件不认识的升级脚本：")
                               + newer.join(QStringLiteral("，")) + QStringLiteral(")"),
                           MsgKind::Error);
        return false;
    }

    // The server: PostgreSQL 13 or newer.
    const int versionNum = db.scalar(QStringLiteral("show server_version_num")).toInt();
    const QString refusal = serverVersionRefusal(versionNum, db.scalar(QStringLiteral("select version()")).toString());
    if (!refusal.isEmpty()) {
        s.prompter.message(refusal, MsgKind::Error);
        return false;
    }
    s.SessionSQLVersion = QStringLiteral("PostgreSQL") + QString::number(versionNum / 10000);
    s.SessionAccountText = QStringLiteral("连接服务器的SQL登录帐户") + db.scalar(QStringLiteral("select current_user")).toString();

    // Sessions of other clients must be visible with their start time: the liveness of
    // online users and locks depends on it.
    const bool seesAll = db.scalar(QStringLiteral(
                                       "select rolsuper or pg_has_role(current_user, 'pg_read_all_stats', 'member') "
                                       "from pg_roles where rolname = current_user"))
                             .toBool();
    if (!seesAll) {
        s.prompter.message(QStringLiteral("错误，当前SQL服务器版本为") + s.SessionSQLVersion + QStringLiteral("\r\n而") + s.SessionAccountText
                               + QStringLiteral("未获得VIEW SERVER STATE权限(pg_read_all_stats)"),
                           MsgKind::Error);
        return false;
    }
    db.exec(QStringLiteral("set lock_timeout = 30000"));
    return true;
}

} // namespace

bool runStartupChecks(Session& s)
{
    try {
        return startupChecks(s);
    } catch (const DbError& e) {
        reportStartupError(s, e);
        return false;
    }
}

} // namespace kv
