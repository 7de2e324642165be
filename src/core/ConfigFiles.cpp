/*
 * Reads the system and user configuration files, whose lines have the form Key:=value, and
 * rewrites the user file. readSystemConfig takes the first candidate path that exists, and
 * readUserConfig takes one given path. Both read through readLines, which retries while a file is
 * briefly busy and strips spaces and carriage returns. Keys are matched with valueOf. An
 * unreadable file yields defaults plus a warning.
 */
#include "core/ConfigFiles.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kv {

namespace {

// The analogue of the sharing violation: the file is there but busy for a moment.
bool busy(int err) { return err == EBUSY || err == EAGAIN || err == ETXTBSY; }

QString systemText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Reads a file's lines, trying again for a second while it is busy.  Returns false with
// errno-based text when it cannot be read.
bool readLines(const QString& path, QStringList& lines, QString& error, int& err)
{
    QByteArray p = QFile::encodeName(path);
    int fd = -1;
    // There are five attempts 200 ms apart, so a busy file is waited on for about a second; any
    // other open error ends the loop at once.
    for (int attempt = 0; attempt < 5; ++attempt) {
        fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            break;
        err = errno;
        if (!busy(err))
            break;
        QThread::msleep(200);
    }
    if (fd < 0) {
        error = systemText(err);
        return false;
    }
    QByteArray data;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            err = errno;
            // A read interrupted by a signal is simply repeated.
            if (err == EINTR)
                continue;
            ::close(fd);
            error = systemText(err);
            return false;
        }
        if (n == 0)
            break;
        data.append(buf, n);
    }
    ::close(fd);
    // Spaces are removed anywhere in a line, in keys and values alike, so "Database Name := x y"
    // reads as DatabaseName:=xy; removing carriage returns handles CRLF files.
    for (QString line : QString::fromUtf8(data).split(QLatin1Char('\n'))) {
        line.remove(QLatin1Char(' '));
        line.remove(QLatin1Char('\r'));
        lines << line;
    }
    return true;
}

// The lines of a configuration file, or none with a warning naming the file ("系统" or "用户").
bool readConfigLines(const QString& path, const QString& kind, QStringList& lines, QStringList* warnings)
{
    QString error;
    int err = 0;
    if (readLines(path, lines, error, err))
        return true;
    if (warnings)
        *warnings << QStringLiteral("请注意,无法访问") + kind + QStringLiteral("配置文件") + path + QStringLiteral("\r\n")
                         + QStringLiteral("系统信息:") + QStringLiteral("\r\n") + error;
    return false;
}

// The value of a key line ("Key:=value"), or a null string when the line is not that key.
QString valueOf(const QString& line, QLatin1String key)
{
    // A null result means the key is absent, while an empty non-null result means "Key:=" with
    // nothing after it; callers treat these two cases differently.
    if (line.size() >= key.size() && line.startsWith(key))
        return line.mid(key.size());
    return QString();
}

} // namespace

QStringList systemConfigCandidates()
{
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    // The program's own directory is tried before /etc/korvane; without an application object, the
    // current directory is used instead.
    return {dir + QStringLiteral("/korvane.ini"), QStringLiteral("/etc/korvane/korvane.ini")};
}

QString userConfigPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/korvane.cfg");
}

SystemConfig readSystemConfig(const QStringList& candidates, QStringList* warnings, bool* fatal)
{
    SystemConfig cfg;
    if (fatal)
        *fatal = false;
    QString path;
    for (const auto& c : candidates)
        if (QFileInfo::exists(c)) {
            path = c;
            break;
        }
    // When no candidate exists, the defaults come back with an empty path and no warning.
    if (path.isEmpty())
        return cfg;
    cfg.path = path;
    QStringList lines;
    if (!readConfigLines(path, QStringLiteral("系统"), lines, warnings))
        return cfg;
    for (const auto& line : lines) {
        QString v;
        // An empty DatabaseName keeps the default name; a key repeated later in the file overrides
        // the earlier one.
        if (!(v = valueOf(line, QLatin1String("DatabaseName:="))).isNull()) {
            if (!v.isEmpty())
                cfg.databaseName = v;
        } else if (!(v = valueOf(line, QLatin1String("DatabaseHost:="))).isNull()) {
            cfg.server.host = v;
        } else if (!(v = valueOf(line, QLatin1String("DatabasePort:="))).isNull()) {
            bool ok = false;
            int port = v.toInt(&ok);
            // An empty port keeps the default; text, 0 or 70000 adds a warning and sets fatal, and
            // the default port stays.
            if (!v.isEmpty() && (!ok || port < 1 || port > 65535)) {
                if (warnings)
                    *warnings << QStringLiteral("系统配置文件") + path + QStringLiteral("中的数据库端口号无效：") + v
                                     + QStringLiteral("\r\n请改为1~65535之间的数字，或删除这一行使用默认端口..");
                if (fatal)
                    *fatal = true;
            } else if (ok) {
                cfg.server.port = port;
            }
        } else if (!(v = valueOf(line, QLatin1String("DatabaseUser:="))).isNull()) {
            cfg.server.user = v;
        } else if (!(v = valueOf(line, QLatin1String("DatabasePassword:="))).isNull()) {
            cfg.server.password = v;
        }
    }
    // dbname is copied after the loop, so it holds the final name whether or not the file set one.
    cfg.server.dbname = cfg.databaseName;
    return cfg;
}

UserConfig readUserConfig(const QString& path, QStringList* warnings)
{
    UserConfig cfg;
    cfg.path = path;
    // The path is kept even when the file is missing, so writeUserConfig creates the file there.
    if (!QFileInfo::exists(path))
        return cfg;
    QStringList lines;
    if (!readConfigLines(path, QStringLiteral("用户"), lines, warnings))
        return cfg;
    for (const auto& line : lines) {
        QString v;
        if (!(v = valueOf(line, QLatin1String("SaveUserCode:="))).isNull()) {
            // Only "1" turns saving on; any other non-empty value turns it off, and an empty value
            // keeps the default.
            if (!v.isEmpty())
                cfg.saveUserCode = v == QLatin1String("1");
        } else if (!(v = valueOf(line, QLatin1String("UserCode:="))).isNull()) {
            cfg.savedUserCode = v;
        }
    }
    return cfg;
}

bool writeUserConfig(const UserConfig& cfg, const QString& userCode, QString* warning)
{
    QDir().mkpath(QFileInfo(cfg.path).absolutePath());
    // The file gets either the user code or SaveUserCode:=0, never both, because it is rewritten
    // whole.
    QByteArray line = cfg.saveUserCode ? (QStringLiteral("UserCode:=") + userCode).toUtf8() : QByteArray("SaveUserCode:=0");
    line += '\n';
    QByteArray p = QFile::encodeName(cfg.path);
    int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = fd < 0 ? errno : 0;
    if (fd >= 0) {
        ssize_t n = ::write(fd, line.constData(), size_t(line.size()));
        // A short write counts as EIO; a close error is recorded only when no earlier error was.
        if (n != line.size())
            err = n < 0 ? errno : EIO;
        if (::close(fd) != 0 && !err)
            err = errno;
    }
    if (!err)
        return true;
    // A busy file counts as success and gives no warning.
    if (busy(err))
        return true;
    if (warning)
        *warning = QStringLiteral("请注意,无法保存用户配置文件") + cfg.path + QStringLiteral("\r\n") + QStringLiteral("系统信息：")
                   + systemText(err);
    return false;
}

} // namespace kv
