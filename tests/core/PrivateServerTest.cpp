#include "core/PrivateServer.h"
#include "support/TestDb.h"

#include <QtCore/QProcess>
#include <unistd.h>

using namespace kv;

// The embedded server on a folder of the test's own: created on first use, reused after, and
// reachable on its socket only.
TEST(PrivateServer, CreatedOnFirstUseThenReused)
{
    if (PrivateServer::binDir().isEmpty())
        GTEST_SKIP() << "PostgreSQL server programs are not installed";
    kvtest::TempDir dir;
    PrivateServerLayout layout;
    layout.dataDir = dir.file(QStringLiteral("pgdata"));
    layout.socketDir = dir.file(QStringLiteral("run"));
    layout.logFile = dir.file(QStringLiteral("pg.log"));
    if (::geteuid() == 0) {
        layout.runAs = QStringLiteral("postgres");
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres:postgres"), dir.path()});
    }
    PrivateServer server(layout);
    EXPECT_FALSE(server.running());
    QStringList progress;
    ConnParams p = server.ensureRunning([&](const QString& line) { progress << line; });
    EXPECT_EQ(progress.size(), 2); // created, then started
    EXPECT_TRUE(server.running());
    p.dbname = QStringLiteral("postgres");
    Db db;
    db.open(p);
    EXPECT_EQ(db.scalar(QStringLiteral("show listen_addresses")).toString(), QString());
    db.close();

    progress.clear();
    server.ensureRunning([&](const QString& line) { progress << line; });
    EXPECT_TRUE(progress.isEmpty()); // already running: reused as it is
    server.stop();
    EXPECT_FALSE(server.running());
    server.ensureRunning([&](const QString& line) { progress << line; });
    EXPECT_EQ(progress.size(), 1); // started again, not created again
    server.stop();
}
