/*
 * Tests how two files are read and one is written: the system file, which gives the database name,
 * host and port, and the per-user file, which gives whether to remember the user code and which
 * code. Each test writes text into a TempDir and passes the path to readSystemConfig,
 * readUserConfig or writeUserConfig. It then checks the fields and the warnings. readSystemConfig
 * also takes a fatal flag, which is raised here only by a port that is not a number. The user
 * file's path is kept in the config it produced, and writeUserConfig writes back there.
 */
#include "core/ConfigFiles.h"
#include "support/TestDb.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <sys/stat.h>
#include <unistd.h>

using namespace kv;
using kvtest::TempDir;

TEST(ConfigFiles, SystemFileLines)
{
    // Lines have the form Key:=value. Blanks anywhere in the key are ignored, but letter case is
    // not, so databasename is skipped and the default Korvane stays. An empty value keeps the
    // default, CRLF endings are accepted, and lines starting with # are skipped. An empty host and
    // port 0 are what an unset server looks like.
    struct Case {
        const char* content;
        const char* database;
        const char* host;
        int port;
    } cases[] = {
        {"Database Name := Plant2\n", "Plant2", "", 0},           // blanks anywhere
        {"DatabaseName:=\n", "Korvane", "", 0},                   // the key alone keeps the default
        {"# comment\nDatabaseName:=A\r\nDatabaseHost:=db.local\nDatabasePort:=5433\n", "A", "db.local", 5433},
        {"databasename:=lower\n", "Korvane", "", 0},              // keys are exact
        {"", "Korvane", "", 0},
    };
    TempDir dir;
    for (const auto& c : cases) {
        dir.write(QStringLiteral("korvane.ini"), c.content);
        QStringList warnings;
        // The flag starts true so each case proves the reader clears it.
        bool fatal = true;
        SystemConfig cfg = readSystemConfig({dir.file(QStringLiteral("korvane.ini"))}, &warnings, &fatal);
        EXPECT_EQ(cfg.databaseName, QString::fromUtf8(c.database)) << c.content;
        EXPECT_EQ(cfg.server.host, QString::fromUtf8(c.host)) << c.content;
        EXPECT_EQ(cfg.server.port, c.port) << c.content;
        EXPECT_TRUE(warnings.isEmpty());
        EXPECT_FALSE(fatal);
    }
}

TEST(ConfigFiles, SystemFileFallsBackAndReportsProblems)
{
    TempDir dir;
    QStringList warnings;
    bool fatal = false;
    // No file anywhere: defaults, the private server.
    SystemConfig cfg = readSystemConfig({dir.file(QStringLiteral("none.ini"))}, &warnings, &fatal);
    EXPECT_EQ(cfg.databaseName, QStringLiteral("Korvane"));
    // With no file at all, no server is named.
    EXPECT_FALSE(cfg.serverNamed());
    EXPECT_TRUE(warnings.isEmpty());
    // A port that is no port stops the start-up with a message.
    dir.write(QStringLiteral("bad.ini"), "DatabaseHost:=h\nDatabasePort:=abc\n");
    cfg = readSystemConfig({dir.file(QStringLiteral("bad.ini"))}, &warnings, &fatal);
    EXPECT_TRUE(fatal);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("端口号无效：abc")));
    // An unreadable file: a warning naming it, then the defaults.
    if (::geteuid() != 0) {
        dir.write(QStringLiteral("locked.ini"), "DatabaseName:=X\n");
        ::chmod(QFile::encodeName(dir.file(QStringLiteral("locked.ini"))).constData(), 0);
        warnings.clear();
        cfg = readSystemConfig({dir.file(QStringLiteral("locked.ini"))}, &warnings, &fatal);
        EXPECT_EQ(cfg.databaseName, QStringLiteral("Korvane"));
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("请注意,无法访问系统配置文件") + dir.file(QStringLiteral("locked.ini"))
                                           + QStringLiteral("\r\n系统信息:\r\n")));
    }
    // A folder where the file should be cannot be read either.
    QDir(dir.path()).mkdir(QStringLiteral("adir.ini"));
    warnings.clear();
    cfg = readSystemConfig({dir.file(QStringLiteral("adir.ini"))}, &warnings, &fatal);
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_EQ(cfg.databaseName, QStringLiteral("Korvane"));
}

TEST(ConfigFiles, UserFileReadAndRewritten)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("sub/korvane.cfg"));
    QStringList warnings;
    UserConfig cfg = readUserConfig(path, &warnings);
    // With no file, the code is remembered by default and none is stored yet.
    EXPECT_TRUE(cfg.saveUserCode); // no file: remember by default
    EXPECT_TRUE(cfg.savedUserCode.isEmpty());

    // Each case is read fresh from the defaults. Blanks inside the user code are dropped, so a b
    // gives ab. SaveUserCode:=yes gives false.
    struct Case {
        const char* content;
        bool save;
        const char* code;
    } cases[] = {
        {"UserCode:=u01\n", true, "u01"},
        {"SaveUserCode:=0\n", false, ""},
        {"SaveUserCode:=1\nUserCode:=a b\n", true, "ab"},
        {"SaveUserCode:=\nUserCode:=x\n", true, "x"}, // an empty value leaves the flag alone
        {"SaveUserCode:=yes\n", false, ""},
    };
    QDir().mkpath(dir.file(QStringLiteral("sub")));
    for (const auto& c : cases) {
        dir.write(QStringLiteral("sub/korvane.cfg"), c.content);
        cfg = readUserConfig(path, &warnings);
        EXPECT_EQ(cfg.saveUserCode, c.save) << c.content;
        EXPECT_EQ(cfg.savedUserCode, QString::fromUtf8(c.code)) << c.content;
    }

    auto contents = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    };
    // The rewritten file holds a single line: SaveUserCode:=0 when the code is not remembered,
    // otherwise only UserCode with the code passed in. cfg.path is the path readUserConfig was
    // given.
    cfg.saveUserCode = false;
    EXPECT_TRUE(writeUserConfig(cfg, QStringLiteral("u01"), nullptr));
    EXPECT_EQ(contents(), QStringLiteral("SaveUserCode:=0\n"));
    cfg.saveUserCode = true;
    EXPECT_TRUE(writeUserConfig(cfg, QStringLiteral("u01"), nullptr));
    EXPECT_EQ(contents(), QStringLiteral("UserCode:=u01\n"));
    EXPECT_TRUE(warnings.isEmpty());

    // A file that cannot be written: a warning naming it, nothing else.
    UserConfig blocked;
    blocked.path = dir.file(QStringLiteral("blocker/korvane.cfg"));
    // A plain file named blocker sits where the folder should be, so the write fails. The warning
    // starts with the message text and the path, and writeUserConfig returns false.
    dir.write(QStringLiteral("blocker"), "a file where the folder should be");
    QString warning;
    EXPECT_FALSE(writeUserConfig(blocked, QStringLiteral("u01"), &warning));
    EXPECT_TRUE(warning.startsWith(QStringLiteral("请注意,无法保存用户配置文件") + blocked.path + QStringLiteral("\r\n系统信息：")));
}
