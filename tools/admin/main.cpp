// korvane-admin: creates and upgrades Korvane databases, and starts or stops the private
// database server.
//
//   korvane-admin create  [--demo] [--force | --if-missing] [connection options]
//   korvane-admin upgrade [connection options]
//   korvane-admin timezone [ZONE] [connection options]
//   korvane-admin server  start|stop|status
//   korvane-admin password USER [connection options]   (the password is asked for, never given)
//   korvane-admin backup FILE  [connection options]
//   korvane-admin restore FILE [connection options]
//
// Connection options: --database NAME, --host HOST (or socket folder), --port N, --user ROLE,
// --config FILE (a system configuration file).  Without a host the private server is used.
#include "core/Backup.h"
#include "core/ConfigFiles.h"
#include "core/Constants.h"
#include "core/Db.h"
#include "core/Password.h"
#include "core/PrivateServer.h"
#include "core/Schema.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QSysInfo>
#include <QtCore/QTextStream>

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

using namespace kv;

namespace {

// Created on first use and shared by every caller; Qt::endl flushes each line, so output appears
// at once even through a pipe.
QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

void say(const QString& line) { out() << line << Qt::endl; }

// Returns exit status 1, so a command can end with return fail(...).
int fail(const QString& message)
{
    err() << QStringLiteral("korvane-admin: ") << message << Qt::endl;
    return 1;
}

// Builds the connection in layers: the system configuration first, then --host, --port and --user
// over it, then the private server when no host is left; the database name comes from --database,
// otherwise from the configuration.
ConnParams connection(const QCommandLineParser& p)
{
    QStringList warnings;
    bool fatal = false;
    // --config replaces the search list with that single file.
    QStringList candidates = p.isSet(QStringLiteral("config")) ? QStringList{p.value(QStringLiteral("config"))}
                                                              : systemConfigCandidates();
    SystemConfig cfg = readSystemConfig(candidates, &warnings, &fatal);
    // Warnings are printed even when reading went on; only a fatal one stops the command, with an
    // Error that main turns into status 1.
    for (const auto& w : warnings)
        err() << w << Qt::endl;
    if (fatal)
        throw Error(QStringLiteral("系统配置文件有误"));
    ConnParams c = cfg.server;
    if (p.isSet(QStringLiteral("host")))
        c.host = p.value(QStringLiteral("host"));
    if (p.isSet(QStringLiteral("port")))
        c.port = p.value(QStringLiteral("port")).toInt();
    if (p.isSet(QStringLiteral("user")))
        c.user = p.value(QStringLiteral("user"));
    // With no host from file or options, the private server is started if needed, its socket
    // folder and role replace host and user, and the port is reset to 0, dropping any --port.
    if (c.host.isEmpty()) {
        PrivateServer server;
        ConnParams priv = server.ensureRunning(say);
        c.host = priv.host;
        c.user = priv.user;
        c.port = 0;
    }
    c.dbname = p.isSet(QStringLiteral("database")) ? p.value(QStringLiteral("database")) : cfg.databaseName;
    c.appName = QStringLiteral("korvane-admin");
    return c;
}

// The stamps of a new database follow the zone of the machine that creates it; a machine
// without one, or with one the server does not know, gives UTC.
QString pinMachineTimeZone(Db& db)
{
    // Example: for a machine zone the server lacks, knownTimeZone gives an empty string, the note
    // is shown and UTC is pinned; the callers print what pinTimeZone returns.
    const QString machine = schema::machineTimeZone();
    QString zone = schema::knownTimeZone(db, machine);
    if (zone.isEmpty()) {
        say(QStringLiteral("本机时区") + (machine.isEmpty() ? QStringLiteral("未知") : machine)
            + QStringLiteral("不是数据库服务器认识的时区，数据库时区定为UTC"));
        zone = QStringLiteral("UTC");
    }
    return schema::pinTimeZone(db, zone);
}

// Four cases: missing gives a new database; present and empty is filled in place; present with the
// schema and --if-missing is left alone with status 0; with --force it is dropped and made again.
// With neither option it refuses, and --if-missing wins over --force.
int create(const QCommandLineParser& p)
{
    ConnParams c = connection(p);
    ConnParams maint = c;
    // Creating and dropping go through the postgres database, since PostgreSQL cannot drop the
    // database a session is connected to.
    maint.dbname = QStringLiteral("postgres");
    Db m;
    m.open(maint);
    bool made = false;
    if (schema::databaseExists(m, c.dbname)) {
        Db existing;
        existing.open(c);
        const bool filled = schema::hasSchema(existing);
        // Closed before any drop, or this session would keep the database in use.
        existing.close();
        if (filled) {
            if (p.isSet(QStringLiteral("if-missing"))) {
                say(QStringLiteral("数据库") + c.dbname + QStringLiteral("已经存在，沿用"));
                return 0;
            }
            if (!p.isSet(QStringLiteral("force")))
                return fail(QStringLiteral("数据库") + c.dbname
                            + QStringLiteral("已经存在，没有改动。要删除后重新建立，请加 --force(原有数据将全部丢失)"));
            say(QStringLiteral("删除原有数据库 ") + c.dbname);
            schema::dropDatabase(m, c.dbname);
        } else {
            // An empty database prepared by the server's administrator: filled as it is.
            say(QStringLiteral("使用已有的空数据库 ") + c.describe());
        }
    }
    // Checked again because the --force branch may just have dropped it.
    if (!schema::databaseExists(m, c.dbname)) {
        say(QStringLiteral("建立数据库 ") + c.describe());
        schema::createDatabase(m, c.dbname);
        // Only a database made here is dropped on failure, so an administrator's empty database
        // survives a failed fill.
        made = true;
    }
    Db db;
    db.open(c);
    try {
        Transaction tx(db);
        // Scripts, demo rows and the time zone pin take effect together at the single commit
        // below.
        schema::applyPending(db, ProgramVersion, [](const QString& n) { say(QStringLiteral("  ") + n); });
        if (p.isSet(QStringLiteral("demo")))
            schema::loadDemo(db, [](const QString& n) { say(QStringLiteral("  ") + n); });
        say(QStringLiteral("  数据库时区：") + pinMachineTimeZone(db));
        tx.commit();
    } catch (...) {
        // Closed first, or the drop would find the database in use by this connection.
        db.close();
        if (made)
            schema::dropDatabase(m, c.dbname); // nothing half made stays behind
        throw;
    }
    say(QStringLiteral("完成：数据库") + c.dbname + QStringLiteral("版本") + versionText(ProgramVersion));
    return 0;
}

// Upgrades in place: refuses a database without the schema or with scripts this program does not
// know, then runs what is pending, printing each script's name.
int upgrade(const QCommandLineParser& p)
{
    ConnParams c = connection(p);
    Db db;
    db.open(c);
    if (!schema::hasSchema(db))
        return fail(QStringLiteral("数据库") + c.dbname + QStringLiteral("中没有本系统的数据表，请用 create 建立"));
    // Scripts recorded in the database but unknown here mean a newer program has changed it, so
    // the upgrade is refused.
    const QStringList newer = schema::unknown(db);
    if (!newer.isEmpty())
        return fail(QStringLiteral("数据库结构比本程序新，不能用本程序升级：") + newer.join(QStringLiteral(", ")));
    const QStringList done = schema::applyPending(db, ProgramVersion, [](const QString& n) { say(QStringLiteral("  ") + n); });
    // Example: two pending scripts give a completion line counting 2 with the program's version;
    // none gives the up-to-date line.
    say(done.isEmpty() ? QStringLiteral("数据库已是最新，没有需要执行的升级脚本")
                       : QStringLiteral("完成：执行了%1个升级脚本，数据库版本").arg(done.size()) + versionText(ProgramVersion));
    // A database made before its zone was pinned keeps following each session's zone.  The
    // upgrade does not choose one for it: a zone other than the one its stamps have followed
    // so far makes the server's clock jump, and a jump back over midnight starts a day's
    // numbering cycle a second time, handing out that day's numbers again.
    if (schema::pinnedTimeZone(db).isEmpty())
        say(QStringLiteral("请注意：数据库没有固定的时区，时间戳跟随各连接的时区(本连接为")
            + db.scalar(QStringLiteral("show timezone")).toString()
            + QStringLiteral(")。请用 korvane-admin timezone 时区名称 固定，例如 korvane-admin timezone Asia/Shanghai"));
    return 0;
}

// Without a zone argument it reports the pinned zone or its absence; with one it pins that zone
// and prints what pinTimeZone returns.
int timeZone(const QCommandLineParser& p)
{
    const QStringList args = p.positionalArguments();
    ConnParams c = connection(p);
    Db db;
    db.open(c);
    if (!schema::hasSchema(db))
        return fail(QStringLiteral("数据库") + c.dbname + QStringLiteral("中没有本系统的数据表，请用 create 建立"));
    // to_regprocedure yields null rather than an error when the pinning function is missing, as in
    // schemas that predate it.
    if (db.scalar(QStringLiteral("select to_regprocedure('korvane_pin_time_zone(text)') is null")).toBool())
        return fail(QStringLiteral("数据库") + c.dbname + QStringLiteral("的结构较旧，请先用 upgrade 升级"));
    // args[0] is the command itself, so a zone, when given, is args[1].
    if (args.size() < 2) {
        const QString zone = schema::pinnedTimeZone(db);
        say(QStringLiteral("数据库") + c.dbname
            + (zone.isEmpty() ? QStringLiteral("没有固定的时区，时间戳跟随各连接的时区") : QStringLiteral("的时区：") + zone));
        return 0;
    }
    const QString zone = schema::pinTimeZone(db, args[1]);
    say(QStringLiteral("数据库") + c.dbname + QStringLiteral("的时区已改为") + zone);
    return 0;
}

// A line from standard input; on a terminal without echo.
QString readSecret(const QString& prompt)
{
    // The prompt goes to stderr, keeping stdout free of it.
    err() << prompt << Qt::flush;
    const bool tty = ::isatty(STDIN_FILENO);
    termios old{};
    // Echo is turned off only when the terminal settings could be read; TCSAFLUSH also discards
    // input that was typed but not yet read.
    if (tty && ::tcgetattr(STDIN_FILENO, &old) == 0) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool got = bool(std::getline(std::cin, line));
    // Settings are restored before anything can throw, and a newline is written because the Enter
    // key was not echoed.
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        err() << Qt::endl;
    }
    // End of input, such as an empty pipe, is an Error rather than an empty password.
    if (!got)
        throw Error(QStringLiteral("没有读到密码"));
    return QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
}

// Sets a user's password, as an administrator's reset in the client does: asked twice,
// blanks around it dropped, at most 20 characters.  The password never stands on the command
// line, where every user of the machine could read it.
int password(const QCommandLineParser& p)
{
    const QStringList args = p.positionalArguments();
    // Exactly the command and a user code; any further word, such as a password typed on the
    // command line, gives the usage text.
    if (args.size() != 2)
        return fail(QStringLiteral("用法：korvane-admin password 用户代码 (密码在提示后输入，不能写在命令行上)"));
    ConnParams c = connection(p);
    Db db;
    db.open(c);
    if (!schema::hasSchema(db) || db.scalar(QStringLiteral("select to_regclass('sys_userpassword') is null")).toBool())
        return fail(QStringLiteral("数据库") + c.dbname + QStringLiteral("的结构较旧或不是本系统的数据库，请先用 upgrade 升级"));
    // The code is trimmed before the lookup, and from here on the spelling stored in the row is
    // used; anything other than one row counts as an invalid user.
    Result user = db.run(QStringLiteral("select Sid, UserCode::text from sys_User where UserCode = ?"), {args[1].trimmed()});
    if (user.rows() != 1)
        return fail(QStringLiteral("用户名无效..."));
    const QString code = user.text(0, 1);
    const QString first = readSecret(QStringLiteral("用户") + code + QStringLiteral("的新密码：")).trimmed();
    if (first.isEmpty())
        return fail(QStringLiteral("请输入新密码.."));
    // Checked after trimming, so "  abc  " counts 3.
    if (first.size() > 20)
        return fail(QStringLiteral("密码最长20位.."));
    // Both entries are trimmed the same way before being compared.
    const QString again = readSecret(QStringLiteral("再次输入新密码：")).trimmed();
    if (again != first)
        return fail(QStringLiteral("两次输入的新密码不一致.."));
    // The new password and its event log row commit together.
    Transaction tx(db);
    storePassword(db, user.value(0, 0).toInt(), code, first);
    // The operator's login name (the tool's name when USER is unset) is cut to 20 characters and
    // the host name to 50.
    db.exec(QStringLiteral("insert into Sys_EventLog(UserCode,LogDateTime,PCName,ModCode,EvtCode,RefMid,CDesc) "
                           "values (?, korvane_now(), ?, 100120, 'Chg', 0, ?)"),
            {qEnvironmentVariable("USER", QStringLiteral("korvane-admin")).left(20), QSysInfo::machineHostName().left(50),
             QString(QStringLiteral("korvane-admin重设用户密码") + code)});
    tx.commit();
    say(QStringLiteral("已设置用户") + code + QStringLiteral("的密码"));
    return 0;
}

int backup(const QCommandLineParser& p)
{
    // args[1] is the backup file; the closing message prints its absolute path.
    const QStringList args = p.positionalArguments();
    if (args.size() != 2)
        return fail(QStringLiteral("用法：korvane-admin backup 备份文件"));
    ConnParams c = connection(p);
    backupDatabase(c, args[1]);
    say(QStringLiteral("数据库") + c.dbname + QStringLiteral("已备份到") + QFileInfo(args[1]).absoluteFilePath());
    return 0;
}

// Restores a backup into the named database, making it when missing.  Clients still connected
// would hold the tables the restore replaces: it waits for nobody and refuses instead.
int restore(const QCommandLineParser& p)
{
    const QStringList args = p.positionalArguments();
    if (args.size() != 2)
        return fail(QStringLiteral("用法：korvane-admin restore 备份文件"));
    // The file is checked before connecting, so a wrong path never starts the private server.
    if (!QFileInfo(args[1]).isFile())
        return fail(QStringLiteral("找不到备份文件") + args[1]);
    ConnParams c = connection(p);
    // The same maintenance connection as in create, used for creating, counting sessions and
    // dropping.
    ConnParams maint = c;
    maint.dbname = QStringLiteral("postgres");
    Db m;
    m.open(maint);
    bool made = false;
    if (!schema::databaseExists(m, c.dbname)) {
        say(QStringLiteral("建立数据库 ") + c.describe());
        schema::createDatabase(m, c.dbname);
        made = true;
    } else {
        // Counts sessions on the target database other than this one; any at all refuses the
        // restore before anything changes.
        const int others = m.scalar(QStringLiteral("select count(*) from pg_stat_activity where datname = ? and pid <> pg_backend_pid()"),
                                    {c.dbname})
                               .toInt();
        if (others > 0)
            return fail(QStringLiteral("数据库") + c.dbname + QStringLiteral("还有%1个连接在使用，请所有用户退出后再恢复，没有改动").arg(others));
    }
    try {
        restoreDatabase(c, args[1]);
    } catch (...) {
        // Only a database made for this restore is dropped again; an existing one is not dropped.
        if (made)
            schema::dropDatabase(m, c.dbname);
        throw;
    }
    Db db;
    db.open(c);
    // Only a newly made database gets the machine's zone pinned here.
    if (made)
        say(QStringLiteral("  数据库时区：") + pinMachineTimeZone(db));
    say(QStringLiteral("完成：备份") + QFileInfo(args[1]).absoluteFilePath() + QStringLiteral("已恢复到数据库") + c.dbname);
    // Newer is checked first, so a backup with both unknown and pending scripts gets only the
    // newer note.
    if (schema::hasSchema(db) && !schema::unknown(db).isEmpty())
        say(QStringLiteral("请注意：备份的数据库结构比本程序新"));
    else if (schema::hasSchema(db) && !schema::pending(db).isEmpty())
        say(QStringLiteral("请注意：备份的数据库结构较旧，请用 korvane-admin upgrade 升级"));
    return 0;
}

// Exit statuses: 0 for start, stop and a running server; 3 for status when stopped; 1 with the
// usage text for anything else.
int server(const QCommandLineParser& p)
{
    const QStringList args = p.positionalArguments();
    const QString what = args.size() > 1 ? args[1] : QString();
    PrivateServer srv;
    if (what == QLatin1String("start")) {
        ConnParams c = srv.ensureRunning(say);
        say(QStringLiteral("数据库服务器运行中，套接字目录 ") + c.host);
        return 0;
    }
    if (what == QLatin1String("stop")) {
        srv.stop();
        say(QStringLiteral("数据库服务器已停止"));
        return 0;
    }
    if (what == QLatin1String("status")) {
        const bool up = srv.running();
        say(up ? QStringLiteral("运行中：") + srv.layout().socketDir : QStringLiteral("未运行"));
        return up ? 0 : 3;
    }
    return fail(QStringLiteral("用法：korvane-admin server start|stop|status"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Korvane"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Korvane数据库管理工具"));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("command"),
                            QStringLiteral("create | upgrade | timezone [时区] | server | password 用户 | backup 文件 | restore 文件"));
    p.addOption({QStringLiteral("demo"), QStringLiteral("建立时载入演示数据")});
    p.addOption({QStringLiteral("force"), QStringLiteral("删除已存在的同名数据库后重建")});
    p.addOption({QStringLiteral("if-missing"), QStringLiteral("数据库已存在时不做任何事")});
    p.addOption({QStringLiteral("database"), QStringLiteral("数据库名称"), QStringLiteral("name")});
    p.addOption({QStringLiteral("host"), QStringLiteral("服务器主机或套接字目录"), QStringLiteral("host")});
    p.addOption({QStringLiteral("port"), QStringLiteral("端口"), QStringLiteral("port")});
    p.addOption({QStringLiteral("user"), QStringLiteral("数据库角色"), QStringLiteral("role")});
    p.addOption({QStringLiteral("config"), QStringLiteral("系统配置文件"), QStringLiteral("file")});
    // process() handles --help itself and ends the program on unknown options.
    p.process(app);
    const QStringList args = p.positionalArguments();
    // value(0) gives an empty string when no command is given, which falls through to the help.
    const QString cmd = args.value(0);
    try {
        if (cmd == QLatin1String("create"))
            return create(p);
        if (cmd == QLatin1String("upgrade"))
            return upgrade(p);
        if (cmd == QLatin1String("timezone"))
            return timeZone(p);
        if (cmd == QLatin1String("server"))
            return server(p);
        if (cmd == QLatin1String("password"))
            return password(p);
        if (cmd == QLatin1String("backup"))
            return backup(p);
        if (cmd == QLatin1String("restore"))
            return restore(p);
    } catch (const Error& e) {
        // Errors thrown by any command, including a faulty system configuration, end here with
        // status 1.
        return fail(e.message());
    }
    // showHelp prints the usage and exits with status 2, so control never leaves main this way.
    p.showHelp(2);
}
