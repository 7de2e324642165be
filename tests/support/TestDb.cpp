/*
 * Database fixtures for the tests. testServer reads the connection settings from the environment
 * once. Each DbTest clones the template into a per-process unique database through a maintenance
 * connection, opens it and drops it afterwards. SessionTest builds a Session on that connection
 * with identity, start-up lists and settings loaded, and fails a test if the prompter was asked to
 * show anything inside a transaction. newClient builds a second session on its own connection, and
 * TempDir gives a scratch folder that is removed with its contents.
 */
#include "support/TestDb.h"

#include "core/Schema.h"
#include "core/Settings.h"

#include <QtCore/QAtomicInt>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <unistd.h>

namespace kvtest {

const TestServer& testServer()
{
    // The lambda runs once, on the first call; an empty host marks the server unavailable, so
    // every database test skips.
    static TestServer s = [] {
        TestServer t;
        t.params.host = qEnvironmentVariable("KORVANE_TEST_HOST");
        t.params.user = qEnvironmentVariable("KORVANE_TEST_USER");
        t.params.port = qEnvironmentVariableIntValue("KORVANE_TEST_PORT");
        t.params.appName = QStringLiteral("korvane-test");
        t.templ = qEnvironmentVariable("KORVANE_TEST_TEMPLATE", QStringLiteral("korvane_tpl"));
        t.available = !t.params.host.isEmpty();
        return t;
    }();
    return s;
}

namespace {
// One lazily opened connection to the postgres database, reused for every create and drop, because
// a database cannot be dropped over its own connection.
kv::Db& maintenance()
{
    static kv::Db m;
    if (!m.isOpen()) {
        kv::ConnParams p = testServer().params;
        p.dbname = QStringLiteral("postgres");
        m.open(p);
    }
    return m;
}
} // namespace

QString cloneDatabase(const QString& templ)
{
    static int counter = 0;
    // The pid and a counter, e.g. t_4211_3 for the third clone in process 4211, keep test
    // processes sharing one server apart.
    const QString name = QStringLiteral("t_%1_%2").arg(::getpid()).arg(++counter);
    // An empty argument means the configured template.
    kv::schema::createDatabase(maintenance(), name, templ.isEmpty() ? testServer().templ : templ);
    return name;
}

void dropDatabase(const QString& name) { kv::schema::dropDatabase(maintenance(), name); }

void DbTest::SetUp()
{
    // FAIL and GTEST_SKIP both return from SetUp, so no database is cloned.
    if (!testServer().available) {
        if (qEnvironmentVariableIsSet("KORVANE_TEST_REQUIRE_DB"))
            FAIL() << "KORVANE_TEST_HOST is not set: no test database server";
        GTEST_SKIP() << "no test database server (run scripts/test)";
    }
    dbName = cloneDatabase();
    params = testServer().params;
    params.dbname = dbName;
    db.open(params);
}

void DbTest::TearDown()
{
    db.close();
    // dbName stays empty when SetUp skipped, so there is nothing to drop.
    if (!dbName.isEmpty())
        dropDatabase(dbName);
}

// A second, independent connection to the same cloned database.
std::unique_ptr<kv::Db> DbTest::connect()
{
    auto d = std::make_unique<kv::Db>();
    d->open(params);
    return d;
}

void DbTest::dropCatalogueModules(std::initializer_list<int> codes)
{
    // Removes each module code's rows from all three catalogue tables.
    for (int code : codes)
        for (const char* table : {"sys_ModList", "sys_docNum", "sys_Authorize"})
            db.exec(QStringLiteral("delete from %1 where ModCode = ?").arg(QLatin1String(table)), {code});
}

void DbTest::killBackend(int pid)
{
    db.run(QStringLiteral("select pg_terminate_backend(?)"), {pid});
    // Termination happens asynchronously, so this waits up to 100 × 20 ms = 2 s for the backend to
    // leave pg_stat_activity.
    for (int i = 0; i < 100 && db.scalar(QStringLiteral("select count(*) from pg_stat_activity where pid = ?"), {pid}).toInt() > 0; ++i)
        QThread::msleep(20);
}

void SessionTest::SetUp()
{
    DbTest::SetUp();
    // If the base set-up skipped or failed, db is not open, so no session is built.
    if (IsSkipped() || HasFatalFailure())
        return;
    session = std::make_unique<kv::Session>(db, prompter);
    kv::Session::setCurrent(session.get());
    session->readIdentity();
    session->openStartupLists();
    // ASSERT_TRUE returns from SetUp when the settings cannot be loaded.
    ASSERT_TRUE(kv::loadSettings(*session));
    session->SysLogUserCode = QStringLiteral("sys");
    session->SysLogGrpCode = QStringLiteral("Admins");
    session->PCName = QStringLiteral("test-pc");
}

namespace {
// Nobody waits on a person while a transaction holds locks: the prompter refused every attempt,
// and each one is a fault of the code under test.
void expectNothingShownInTransaction(const kv::ScriptedPrompter& p)
{
    EXPECT_TRUE(p.refusedInTransaction().isEmpty())
        << "shown while a transaction was open: " << p.refusedInTransaction().join(QStringLiteral(" | ")).toStdString();
}
} // namespace

SessionTest::Client::~Client()
{
    // The prompter is null in a moved-from Client, so only the owner checks.
    if (prompter)
        expectNothingShownInTransaction(*prompter);
}

void SessionTest::TearDown()
{
    expectNothingShownInTransaction(prompter);
    // The session refers to db, so it is destroyed before the base closes the connection.
    session.reset();
    DbTest::TearDown();
}

SessionTest::Client SessionTest::newClient()
{
    Client c;
    c.db = connect();
    c.prompter = std::make_unique<kv::ScriptedPrompter>();
    c.session = std::make_unique<kv::Session>(*c.db, *c.prompter);
    c.session->readIdentity();
    kv::loadSettings(*c.session);
    c.session->SysLogUserCode = QStringLiteral("u2");
    c.session->PCName = QStringLiteral("second-pc");
    return c;
}

TempDir::TempDir()
{
    QTemporaryDir d(QDir::tempPath() + QStringLiteral("/kvtest-XXXXXX"));
    // Auto-removal is off so the folder outlives this local; the destructor removes it
    // recursively.
    d.setAutoRemove(false);
    path_ = d.path();
}

TempDir::~TempDir() { QDir(path_).removeRecursively(); }

void TempDir::write(const QString& name, const QByteArray& content) const
{
    QFile f(file(name));
    // Truncate replaces any content an earlier write left.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write test file");
    f.write(content);
}

} // namespace kvtest
