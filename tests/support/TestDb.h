#pragma once
// Test fixtures against the real PostgreSQL that scripts/test starts.
//
// Every test gets a database of its own, cloned from the template made once per run
// (KORVANE_TEST_TEMPLATE), so tests never see each other's rows.  Without a test server the
// database tests are skipped, unless KORVANE_TEST_REQUIRE_DB is set (as scripts/test does),
// where they fail.
#include "core/Db.h"
#include "core/Prompter.h"
#include "core/Session.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable Qt values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QVariant& v, std::ostream* os) { *os << v.toString().toStdString(); }

namespace kvtest {

struct TestServer {
    kv::ConnParams params;  // dbname empty
    QString templ;
    bool available = false;
};
const TestServer& testServer();

// Makes a fresh database from `templ` (the run's template when empty) and returns its name.
QString cloneDatabase(const QString& templ = {});
void dropDatabase(const QString& name);

class DbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Another connection to the same database: a second client.
    std::unique_ptr<kv::Db> connect();
    // Ends a database session as a crash would, and waits until the server has let it go.
    void killBackend(int pid);
    // Runs a statement on the test's connection and returns the first value.
    QVariant scalar(const QString& sql, const QVariantList& params = {}) { return db.scalar(sql, params); }
    // Takes the catalogue's modules `codes` out (registry row with its relations, numbering
    // record, rights), for a test whose own rows of those codes stand in for them.
    void dropCatalogueModules(std::initializer_list<int> codes);

    kv::Db db;
    QString dbName;
    kv::ConnParams params;
};

// A client session on the test database, with the scripted prompter, settings loaded and the
// built-in user sys as the logged-on user.
class SessionTest : public DbTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A second client on its own connection.  Like the first, it fails the test when it was
    // made to show anything while a transaction was open.
    struct Client {
        Client() = default;
        Client(Client&&) = default;
        Client& operator=(Client&&) = default;
        ~Client();
        std::unique_ptr<kv::Db> db;
        std::unique_ptr<kv::ScriptedPrompter> prompter;
        std::unique_ptr<kv::Session> session;
    };
    Client newClient();

    kv::ScriptedPrompter prompter;
    std::unique_ptr<kv::Session> session;
};

// A folder removed with the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const QString& path() const { return path_; }
    QString file(const QString& name) const { return path_ + QLatin1Char('/') + name; }
    void write(const QString& name, const QByteArray& content) const;

private:
    QString path_;
};

} // namespace kvtest
