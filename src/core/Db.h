#pragma once
// The one database connection of a client, over libpq.
//
// Statements go through the extended query protocol (PQsendQueryParams): values travel as
// bound parameters ('?' in the text), and a text holds exactly one statement, which the server
// enforces.  Only the trusted scripts of the schema life cycle run through script(), the simple
// protocol that accepts several statements.
//
// The client waits for the server's answer on the connection's socket, without processing any
// event, for a short grace period; a statement still running after it is handed to the waiter
// that the user interface installs, which keeps the windows alive and lets the user cancel it.
// A cancelled statement throws StatementCancelled.
//
// Transactions are flat, as the program's one shared connection needs them: begin() while one
// is open is an error; Transaction (below) begins one only when none is open, so routines that
// write several statements compose.  Whether a transaction is open is asked of libpq itself.
#include "core/Errors.h"
#include "core/PgValue.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <functional>
#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;
typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace kv {

struct ConnParams {
    QString host;      // host name, or the folder of the server's Unix socket
    int port = 0;      // 0: libpq's default
    QString dbname;
    QString user;
    QString password;  // empty: ~/.pgpass or the server's trust/peer rules
    QString appName = QStringLiteral("korvane");
    int connectTimeout = 15;
    QString describe() const; // for messages: host:port/dbname (never the password)
};

// A finished statement's rows.  Cheap to copy (shares the libpq result).
class Result {
public:
    Result() = default;
    explicit Result(PGresult* r, Oid citextOid);

    int rows() const;
    int cols() const;
    QString fieldName(int c) const;
    int column(const QString& name) const; // -1 when absent; case-insensitive
    Oid type(int c) const;
    int typeMod(int c) const;
    Oid table(int c) const;      // 0 for an expression
    int tableColumn(int c) const;
    qint64 affected() const;     // rows changed by INSERT/UPDATE/DELETE, else rows returned

    bool isNull(int r, int c) const;
    const char* raw(int r, int c) const;
    int length(int r, int c) const;
    QString text(int r, int c) const;
    QVariant value(int r, int c) const;
    QVariant value(int r, const QString& name) const;
    Oid citextOid() const { return citext_; }
    PGresult* handle() const { return res_.get(); }

private:
    std::shared_ptr<PGresult> res_;
    Oid citext_ = 0;
};

// A statement the server has not answered yet, as the waiter sees it.
class RunningStatement {
public:
    // Reads what the server has sent so far; true once nothing is left to wait for.  Never
    // blocks.
    virtual bool finished() = 0;
    // Asks the server to stop the statement; the statement then ends with StatementCancelled.
    virtual void cancel() = 0;
    virtual bool cancelRequested() const = 0;
    // Becomes readable when the server sends something.
    virtual int socket() const = 0;
    // Since the statement was sent.
    virtual qint64 elapsedMs() const = 0;

protected:
    ~RunningStatement() = default;
};

class Db {
public:
    Db();
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Throws DbError with a readable reason when the server cannot be reached.
    void open(const ConnParams& params);
    void close();
    bool isOpen() const;
    PGconn* handle() const { return conn_; }
    const ConnParams& params() const { return params_; }

    // One statement with bound parameters.
    Result run(const QString& sql, const QVariantList& params = {});
    // Rows affected (or returned); the count the program uses for "how many".
    qint64 exec(const QString& sql, const QVariantList& params = {});
    // First column of the first row; null when no row.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Several statements with their values sent at once (libpq's pipeline mode) instead of
    // one round trip each; results come back in order.  The first failure is thrown after
    // the batch, and the statements after it have not run.  Meant for the open transaction.
    struct Statement {
        QString sql;
        QVariantList params;
    };
    std::vector<Result> runBatch(const std::vector<Statement>& statements);
    // Several statements of a trusted script (migrations).  No parameters.
    void script(const QString& text);
    // Runs one statement inside a savepoint when a transaction is open, so that its failure
    // does not abort the transaction.  Returns false and fills *error on failure; on success
    // *affected gets the rows it changed.
    bool tryExec(const QString& sql, const QVariantList& params = {}, QString* error = nullptr, qint64* affected = nullptr);

    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;

    int backendPid() const;
    // Type oid of the citext extension (0 when not installed), read at open.
    Oid citextOid() const { return citext_; }
    // Base table metadata for batch updates.
    Oid tableOid(const QString& table);
    QString columnName(Oid table, int attnum);

    // Statements run since open; tests use it to see what reached the server.
    int statementCount() const { return statements_; }

    // Called before every statement (the busy cursor).
    std::function<void()> beforeStatement;
    // Takes over a statement still running after waitGraceMs; returns once it has finished
    // (or leaves the rest of the wait to Db).  Without one, Db waits without a word.
    std::function<void(RunningStatement&)> waiter;
    int waitGraceMs = 1000;
    // A statement is on its way or running; the connection takes no other until it is done.
    bool executing() const { return executing_; }
    // Called once when the connection is found broken, before ConnectionLost is thrown.
    std::function<void(const ConnectionLost&)> connectionLost;

    // Work to do when the open transaction ends (true: committed).  The callback is dropped
    // when its owner has gone.
    void atTransactionEnd(std::weak_ptr<void> owner, std::function<void(bool committed)> fn);

private:
    class Wait;
    void checkIdle() const;
    void awaitReady(Wait& w);
    PGresult* collect(Wait& w);
    PGresult* cancelledOr(PGresult* res, const Wait& w);
    void sendCancel();
    Result finish(PGresult* res, const QString& sql);
    void endTransaction(bool committed);
    [[noreturn]] void fail(PGresult* res, const QString& sql);

    PGconn* conn_ = nullptr;
    ConnParams params_;
    Oid citext_ = 0;
    int statements_ = 0;
    bool lostReported_ = false;
    bool executing_ = false;
    QHash<QString, Oid> tableOids_;
    QHash<quint64, QString> columnNames_;
    struct EndHook {
        std::weak_ptr<void> owner;
        std::function<void(bool)> fn;
    };
    std::vector<EndHook> endHooks_;
};

// Begins a transaction when none is open and owns it: commit() commits it, leaving the scope
// without commit() rolls it back.  When a transaction was already open, it does nothing, and
// the outer owner decides.
class Transaction {
public:
    explicit Transaction(Db& db);
    ~Transaction();
    void commit();
    bool owns() const { return owns_; }

private:
    Db& db_;
    bool owns_ = false;
    bool done_ = false;
};

} // namespace kv
