/*
 * Finds, creates and starts a local PostgreSQL instance for the current account. forCurrentUser
 * fixes the data, socket and log paths. ensureRunning pings the socket, then under a per-user lock
 * file runs initdb when the data folder has no PG_VERSION, starts the server with pg_ctl with TCP
 * disabled, and waits until a ping succeeds. Every external program goes through run, which wraps
 * it in runuser when the layout names an owner, so the server programs act as that account.
 */
#include "core/PrivateServer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtCore/QVersionNumber>

#include <libpq-fe.h>
#include <unistd.h>

namespace kv {

PrivateServerLayout PrivateServerLayout::forCurrentUser()
{
    PrivateServerLayout l;
    QString base;
    // The effective user id decides: 0 gets a fixed system folder and runAs postgres, while any
    // other account keeps runAs empty and uses its own data location.
    if (::geteuid() == 0) {
        base = QStringLiteral("/var/lib/korvane");
        l.runAs = QStringLiteral("postgres");
    } else {
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Korvane");
    }
    l.dataDir = base + QStringLiteral("/pgdata");
    l.socketDir = base + QStringLiteral("/run");
    l.logFile = base + QStringLiteral("/postgresql.log");
    return l;
}

QString PrivateServer::binDir()
{
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QString best;
    QVersionNumber bestVersion;
    for (const auto& d : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Folder names are read as versions, so "16" beats "15". Only folders that hold bin/pg_ctl
        // count, and an empty result means none was found.
        QVersionNumber v = QVersionNumber::fromString(d);
        if (QFileInfo::exists(root.filePath(d + QStringLiteral("/bin/pg_ctl"))) && (best.isEmpty() || v > bestVersion)) {
            best = root.filePath(d + QStringLiteral("/bin"));
            bestVersion = v;
        }
    }
    return best;
}

ConnParams PrivateServer::params() const
{
    ConnParams p;
    // A host given as an absolute path makes libpq connect through the Unix socket in that folder;
    // the database name is left empty.
    p.host = layout_.socketDir;
    p.user = layout_.role;
    return p;
}

bool PrivateServer::running() const
{
    QByteArray host = layout_.socketDir.toUtf8();
    const char* keys[] = {"host", "dbname", "user", "connect_timeout", nullptr};
    QByteArray user = layout_.role.toUtf8();
    // Pings the maintenance database postgres with a 3 second timeout. Only PQPING_OK counts, so a
    // server still starting up or shutting down is not reported as running.
    const char* vals[] = {host.constData(), "postgres", user.constData(), "3", nullptr};
    return PQpingParams(keys, vals, 0) == PQPING_OK;
}

void PrivateServer::run(const QString& program, const QStringList& args, const QString& what, bool asOwner) const
{
    QProcess p;
    QString prog = program;
    QStringList a = args;
    // Prepending in reverse order builds "runuser -u <owner> -- program args".
    if (asOwner && !layout_.runAs.isEmpty()) {
        a.prepend(prog);
        a.prepend(QStringLiteral("--"));
        a.prepend(layout_.runAs);
        a.prepend(QStringLiteral("-u"));
        prog = QStringLiteral("runuser");
    }
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(QDir::rootPath());
    p.start(prog, a);
    // Waits up to 120 s. A timeout, a crash or a non-zero exit throws an Error naming the action,
    // the full command and the merged output, or Qt's error text when there was no output.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        QString out = QString::fromLocal8Bit(p.readAll()).trimmed();
        throw Error(QStringLiteral("无法") + what + QStringLiteral("：") + prog + QLatin1Char(' ') + a.join(QLatin1Char(' '))
                    + QStringLiteral("\r\n") + (out.isEmpty() ? p.errorString() : out));
    }
}

ConnParams PrivateServer::ensureRunning(const std::function<void(const QString&)>& progress)
{
    if (running())
        return params();
    const QString bin = binDir();
    if (bin.isEmpty())
        throw Error(QStringLiteral("找不到PostgreSQL服务器程序(/usr/lib/postgresql/*/bin)，请先安装postgresql软件包.."));
    const QString base = QFileInfo(layout_.dataDir).absolutePath();
    if (!QDir().mkpath(base) || !QDir().mkpath(layout_.socketDir))
        throw Error(QStringLiteral("无法建立数据库目录") + base);
    // Root owns the folders it just made, so they are handed to the owner with chown run as the
    // caller (asOwner false). Any other account instead makes the socket folder owner-only.
    if (!layout_.runAs.isEmpty())
        run(QStringLiteral("/bin/chown"), {layout_.runAs + QLatin1Char(':') + layout_.runAs, base, layout_.socketDir},
            QStringLiteral("设置数据库目录的所有者"), false);
    else
        QFile::setPermissions(layout_.socketDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Clients starting at the same moment: one starts the server, the others wait for it.
    QLockFile lock(QDir::tempPath() + QStringLiteral("/korvane-pg-") + QString::number(::geteuid()) + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(180000))
        throw Error(QStringLiteral("等待其他程序启动数据库服务器超时.."));
    // This is checked again under the lock, because a client that held the lock may have started
    // the server meanwhile; a second pg_ctl start must then not run.
    if (running())
        return params();

    // PG_VERSION marks an initialized data folder. initdb runs only when it is missing, with trust
    // authentication for the role, UTF8 encoding and the C.UTF-8 locale.
    if (!QFileInfo::exists(layout_.dataDir + QStringLiteral("/PG_VERSION"))) {
        if (progress)
            progress(QStringLiteral("正在建立数据库实例") + layout_.dataDir + QStringLiteral(" .."));
        run(bin + QStringLiteral("/initdb"),
            {QStringLiteral("-D"), layout_.dataDir, QStringLiteral("-U"), layout_.role, QStringLiteral("--auth=trust"),
             QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8")},
            QStringLiteral("建立数据库实例"));
    }
    if (progress)
        progress(QStringLiteral("正在启动数据库服务器 .."));
    // An empty listen_addresses turns TCP off, and socket permissions 0700 limit connections to
    // the owner account.
    QString options = QStringLiteral("-c listen_addresses='' -c unix_socket_directories='%1' -c unix_socket_permissions=0700")
                          .arg(layout_.socketDir);
    run(bin + QStringLiteral("/pg_ctl"),
        {QStringLiteral("-D"), layout_.dataDir, QStringLiteral("-l"), layout_.logFile, QStringLiteral("-w"), QStringLiteral("-t"),
         QStringLiteral("60"), QStringLiteral("-o"), options, QStringLiteral("start")},
        QStringLiteral("启动数据库服务器"));
    // pg_ctl -w has already waited; this adds up to 50 pings 100 ms apart (about 5 s) before
    // giving up.
    for (int i = 0; i < 50 && !running(); ++i)
        QThread::msleep(100);
    if (!running())
        throw Error(QStringLiteral("数据库服务器已启动但无法连接，请查看日志") + layout_.logFile);
    return params();
}

void PrivateServer::stop()
{
    const QString bin = binDir();
    // There is nothing to stop when no server programs or no instance exist. Fast mode ends open
    // sessions, and -w waits for the stop.
    if (bin.isEmpty() || !QFileInfo::exists(layout_.dataDir + QStringLiteral("/PG_VERSION")))
        return;
    run(bin + QStringLiteral("/pg_ctl"), {QStringLiteral("-D"), layout_.dataDir, QStringLiteral("-m"), QStringLiteral("fast"),
                                          QStringLiteral("-w"), QStringLiteral("stop")},
        QStringLiteral("停止数据库服务器"));
}

} // namespace kv
