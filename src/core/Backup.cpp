/*
 * Backs up and restores a database by running PostgreSQL's pg_dump and pg_restore as child
 * processes. connectionArgs turns the connection parameters into command-line options. run starts
 * a program, passes the password and timeouts through its environment, and waits for it to finish.
 * A failed exit becomes an Error carrying the program's own output. backupDatabase writes through
 * a .part file so the target only appears when complete.
 */
#include "core/Backup.h"

#include "core/Errors.h"
#include "core/PrivateServer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

namespace kv {

namespace {

// An empty host, a zero port and an empty user are left out, so the client programs use their own
// defaults.
QStringList connectionArgs(const ConnParams& c)
{
    QStringList a;
    if (!c.host.isEmpty())
        a << QStringLiteral("--host") << c.host;
    if (c.port)
        a << QStringLiteral("--port") << QString::number(c.port);
    if (!c.user.isEmpty())
        a << QStringLiteral("--username") << c.user;
    // --no-password means the program never prompts: without a usable password it fails instead of
    // waiting for input no one can type.
    a << QStringLiteral("--no-password");
    return a;
}

// Runs a client program; its output is the error message when it fails.
void run(const QString& program, const QStringList& args, const ConnParams& c, const QString& what,
         const std::function<void()>& waiting = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password, when the configuration holds one, goes by the environment: never on a
    // command line that every user of the machine may list.
    if (!c.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), c.password);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QString::number(c.connectTimeout));
    env.insert(QStringLiteral("PGAPPNAME"), c.appName);
    p.setProcessEnvironment(env);
    // Standard error shares the output buffer, so the text read after exit holds whatever the
    // program complained about.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(30000))
        throw Error(what + QStringLiteral("失败：无法执行") + program + QStringLiteral("(请安装postgresql-client软件包)"));
    // With a callback, the wait runs in 200 ms slices and the callback runs after each slice the
    // program survives, so a one-second dump calls it about five times; without one the wait has
    // no limit.
    while (p.state() != QProcess::NotRunning)
        if (!p.waitForFinished(waiting ? 200 : -1) && waiting && p.state() != QProcess::NotRunning)
            waiting();
    const QString out = QString::fromLocal8Bit(p.readAll()).trimmed();
    // A crash or any non-zero exit code is a failure; the message is the program's output, else
    // Qt's description of the process error.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw Error(what + QStringLiteral("失败：") + (out.isEmpty() ? p.errorString() : out));
}

} // namespace

QString pgClientProgram(const QString& name)
{
    const QString bin = PrivateServer::binDir();
    if (!bin.isEmpty() && QFileInfo::exists(bin + QLatin1Char('/') + name))
        return bin + QLatin1Char('/') + name;
    return name;
}

void backupDatabase(const ConnParams& c, const QString& file, const std::function<void()>& waiting)
{
    const QString target = QFileInfo(file).absoluteFilePath();
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        throw Error(QStringLiteral("备份数据库失败：无法建立目录") + QFileInfo(target).absolutePath());
    // A .part file left by an earlier run is deleted first, and it is deleted again on any
    // failure, so no partial dump remains.
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    try {
        run(pgClientProgram(QStringLiteral("pg_dump")),
            connectionArgs(c) + QStringList{QStringLiteral("--format=custom"), QStringLiteral("--file"), part, QStringLiteral("--dbname"), c.dbname},
            c, QStringLiteral("备份数据库"), waiting);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    // QFile::rename does not replace an existing file, so an older backup with the same name is
    // deleted just before the move.
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        throw Error(QStringLiteral("备份数据库失败：无法写入文件") + target);
    }
}

void restoreDatabase(const ConnParams& c, const QString& file)
{
    if (!QFileInfo(file).isFile())
        throw Error(QStringLiteral("恢复数据库失败：找不到备份文件") + file);
    // Owners and grants of the server the backup came from mean nothing here: everything
    // belongs to the role that restores.
    run(pgClientProgram(QStringLiteral("pg_restore")),
        connectionArgs(c)
            + QStringList{QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                          QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error"), QStringLiteral("--dbname"), c.dbname,
                          QFileInfo(file).absoluteFilePath()},
        c, QStringLiteral("恢复数据库"));
}

QString backupFileName(const QString& folder, const QString& dbname, const QDateTime& when)
{
    QString safe = dbname;
    // Every character other than a letter, digit, underscore or hyphen becomes an underscore: "my
    // db.x" gives my_db_x_ followed by the stamp and .dump.
    for (QChar& ch : safe)
        if (!ch.isLetterOrNumber() && ch != QLatin1Char('_') && ch != QLatin1Char('-'))
            ch = QLatin1Char('_');
    return QDir(folder).filePath(safe + QLatin1Char('_') + when.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".dump"));
}

} // namespace kv
