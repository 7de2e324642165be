/*
 * Runs SQL on one libpq connection and turns the server's answers into Result objects or
 * exceptions. run, runBatch and script each check that the connection is idle and call
 * beforeStatement. Each then creates a Wait that marks the connection as executing, sends without
 * blocking, and collects results through awaitReady. awaitReady polls the socket for the grace
 * period, then hands the statement to the installed waiter. cancelledOr turns a cancelled
 * statement into StatementCancelled, and fail maps a failure to DbError, or to ConnectionLost when
 * the connection broke. begin, commit and rollback keep flat transactions and fire the
 * atTransactionEnd hooks as each ends; Transaction wraps them for scoped use.
 */
#include "core/Db.h"

#include "core/SqlText.h"

#include <QtCore/QElapsedTimer>
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>

namespace kv {

namespace {
// Installed as the notice processor at open, so server notices and warnings are dropped instead of
// being printed by libpq's default processor.
void ignoreNotice(void*, const char*) {}

// A text with no statement (PGRES_EMPTY_QUERY) counts as success alongside commands and row sets;
// every other status, the copy statuses included, is a failure for finish.
bool succeeded(PGresult* res)
{
    const auto st = PQresultStatus(res);
    return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY;
}

// Until the socket has something to read or the time is up (-1: no limit).  Interruptions and
// errors just return: the caller looks at the connection again.
void waitReadable(int fd, int timeoutMs)
{
    // PQsocket gives -1 when there is no connection; returning at once lets finished() see the
    // broken connection.
    if (fd < 0)
        return;
    // Only readability is awaited, and poll's result is ignored because awaitReady asks
    // PQconsumeInput again on every turn.
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, timeoutMs);
}

// A null result or an absent field gives an empty string, which fail tolerates for every field it
// reads.
QString field(PGresult* res, int code)
{
    const char* s = res ? PQresultErrorField(res, code) : nullptr;
    return s ? QString::fromUtf8(s) : QString();
}

// The parallel arrays PQsendQueryParams takes, one slot per parameter; data owns the bytes that
// values points into, so the buffer must live until the send call returns.
struct ParamBuffer {
    std::vector<QByteArray> data;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;

    explicit ParamBuffer(const QVariantList& params)
    {
        const auto n = params.size();
        data.resize(n);
        values.resize(n);
        lengths.resize(n);
        formats.resize(n);
        types.resize(n);
        for (qsizetype i = 0; i < n; ++i) {
            const QVariant& v = params[i];
            // Text format and type 0 by default, so the server infers each parameter's type from
            // where it is used in the statement.
            formats[i] = 0;
            types[i] = 0;
            // An invalid or null variant binds SQL NULL: a null pointer, with its length left at
            // 0.
            if (!v.isValid() || v.isNull()) {
                values[i] = nullptr;
                continue;
            }
            switch (v.typeId()) {
            // Byte arrays go in binary format as bytea, so any bytes, zeros included, pass without
            // escaping.
            case QMetaType::QByteArray:
                data[i] = v.toByteArray();
                formats[i] = 1;
                types[i] = pg::BYTEAOID;
                break;
            case QMetaType::Bool:
                // "1"/"0" read as boolean and as integer, so a flag binds to either column type.
                data[i] = v.toBool() ? "1" : "0";
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                data[i] = sql::number(v.toDouble()).toLatin1();
                break;
            case QMetaType::QDate:
                // Dates and times are sent as ISO text, matching the DateStyle set at open; times
                // carry milliseconds, e.g. 13:05:09.250.
                data[i] = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
                break;
            case QMetaType::QDateTime:
                data[i] = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
                break;
            case QMetaType::QTime:
                data[i] = v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
                break;
            default: {
                QString s = v.toString();
                // A NUL would cut the NUL-terminated text libpq sends, and invalid UTF-16 has no
                // UTF-8 form, so both are refused with SysError before anything is sent.
                if (s.contains(QChar(0)) || !s.isValidUtf16())
                    throw SysError(QStringLiteral("文本含有无法写入数据库的字符(空字符或无效编码).."), 1);
                data[i] = s.toUtf8();
            }
            }
            // Set after the switch so every non-null kind points at its own bytes; the length
            // counts only for the binary bytea values but is filled for all.
            values[i] = data[i].constData();
            lengths[i] = int(data[i].size());
        }
    }
};
} // namespace

QString ConnParams::describe() const
{
    // An empty host shows as localhost and port 0 is left out: host empty, port 0 and dbname sales
    // give localhost/sales.
    QString h = host.isEmpty() ? QStringLiteral("localhost") : host;
    return h + (port ? QLatin1Char(':') + QString::number(port) : QString()) + QLatin1Char('/') + dbname;
}

// ---------------------------------------------------------------- Result

Result::Result(PGresult* r, Oid citextOid) : res_(r, PQclear), citext_(citextOid) {}

// A default-constructed Result has no libpq result and reports 0 rows and columns; the accessors
// after cols assume a result and valid indexes.
int Result::rows() const { return res_ ? PQntuples(res_.get()) : 0; }
int Result::cols() const { return res_ ? PQnfields(res_.get()) : 0; }
QString Result::fieldName(int c) const { return QString::fromUtf8(PQfname(res_.get(), c)); }
Oid Result::type(int c) const { return PQftype(res_.get(), c); }
int Result::typeMod(int c) const { return PQfmod(res_.get(), c); }
Oid Result::table(int c) const { return PQftable(res_.get(), c); }
int Result::tableColumn(int c) const { return PQftablecol(res_.get(), c); }
bool Result::isNull(int r, int c) const { return PQgetisnull(res_.get(), r, c); }
const char* Result::raw(int r, int c) const { return PQgetvalue(res_.get(), r, c); }
int Result::length(int r, int c) const { return PQgetlength(res_.get(), r, c); }

// Linear scan in column order, so among names that match case-insensitively the first column wins.
int Result::column(const QString& name) const
{
    for (int c = 0; c < cols(); ++c)
        if (fieldName(c).compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// For a row-returning statement the count is the rows held; otherwise it is the command tag's
// number, e.g. UPDATE 3 gives 3, and a command with no count gives an empty string and so 0.
qint64 Result::affected() const
{
    if (!res_)
        return 0;
    if (PQresultStatus(res_.get()) == PGRES_TUPLES_OK)
        return PQntuples(res_.get());
    const char* n = PQcmdTuples(res_.get());
    return n && *n ? QByteArray(n).toLongLong() : 0;
}

// A NULL becomes a null QString; bytes are read as UTF-8 because client_encoding is set to UTF8 at
// open.
QString Result::text(int r, int c) const
{
    if (isNull(r, c))
        return {};
    return QString::fromUtf8(raw(r, c), length(r, c));
}

// Out-of-range indexes and NULL both give an invalid QVariant; otherwise the type oid, together
// with the connection's citext oid, picks the storage kind for pg::decode, and the last argument
// marks timestamptz columns.
QVariant Result::value(int r, int c) const
{
    if (r < 0 || r >= rows() || c < 0 || c >= cols() || isNull(r, c))
        return {};
    Oid t = type(c);
    return pg::decode(pg::storeOf(t, citext_), raw(r, c), length(r, c), t == pg::TIMESTAMPTZOID);
}

// Unlike the index overload, a missing name throws SysError instead of returning an invalid value.
QVariant Result::value(int r, const QString& name) const
{
    int c = column(name);
    if (c < 0)
        throw SysError(QStringLiteral("查询结果中没有字段") + name, 1);
    return value(r, c);
}

// ---------------------------------------------------------------- waiting for the server

// One statement (or one batch) on its way: marks the connection as executing and keeps the
// time since sending for the waiter.
class Db::Wait final : public RunningStatement {
public:
    // Constructing the Wait marks the connection busy and starts the clock; the destructor clears
    // the mark on every exit, including exceptions thrown while collecting.
    explicit Wait(Db& db) : db_(db)
    {
        db_.executing_ = true;
        clock_.start();
    }
    ~Wait() { db_.executing_ = false; }
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

    bool finished() override
    {
        // When PQconsumeInput fails the connection broke; reporting finished lets PQgetResult hand
        // back the error for fail to classify.
        if (!PQconsumeInput(db_.conn_))
            return true; // the connection broke: the result tells
        return !PQisBusy(db_.conn_);
    }
    void cancel() override
    {
        // A second cancel sends nothing; the flag stays set so cancelledOr knows the user asked to
        // stop.
        if (cancelled_)
            return;
        cancelled_ = true;
        db_.sendCancel();
    }
    bool cancelRequested() const override { return cancelled_; }
    int socket() const override { return PQsocket(db_.conn_); }
    qint64 elapsedMs() const override { return clock_.elapsed(); }

    // Set once awaitReady has passed the statement to the waiter, so the waiter runs at most once
    // per Wait and any wait left after it returns is plain blocking.
    bool handedOver = false;

private:
    Db& db_;
    QElapsedTimer clock_;
    bool cancelled_ = false;
};

void Db::checkIdle() const
{
    // The waiter keeps the windows alive while a statement runs; whatever they start in the
    // meantime has to wait its turn on the one connection.
    if (executing_)
        throw Refusal(QStringLiteral("正在执行数据库操作，请稍候再试.."));
}

// Loops until libpq has nothing left to wait for. With a waiter not yet called, it polls for what
// remains of waitGraceMs: a grace of 1000 with 300 ms elapsed gives a 700 ms poll. After the grace
// it calls the waiter once; otherwise it blocks on the socket.
void Db::awaitReady(Wait& w)
{
    while (!w.finished()) {
        if (!waiter || w.handedOver) {
            waitReadable(w.socket(), -1);
            continue;
        }
        // Most statements answer within the grace period: no event is processed, nothing
        // is shown.
        const qint64 left = waitGraceMs - w.elapsedMs();
        if (left > 0) {
            waitReadable(w.socket(), int(left));
            continue;
        }
        // Marked before the call, so a waiter that returns early or throws is not called again.
        w.handedOver = true;
        try {
            waiter(w);
        } catch (...) {
            // A waiter that fails cannot wait any more: the statement stops instead of
            // running on behind a broken screen.
            w.cancel();
        }
    }
}

// Frees each earlier result and returns the last one before libpq's terminating null; the caller
// owns it, and it is null when nothing came back.
PGresult* Db::collect(Wait& w)
{
    // A statement gives one result; a script one per statement, up to the first that fails:
    // the last one tells.
    PGresult* kept = nullptr;
    for (;;) {
        awaitReady(w);
        PGresult* res = PQgetResult(conn_);
        if (!res)
            return kept;
        const auto st = PQresultStatus(res);
        if (kept)
            PQclear(kept);
        kept = res;
        if (st == PGRES_COPY_IN || st == PGRES_COPY_OUT || st == PGRES_COPY_BOTH)
            return kept; // no copy protocol here: reported as a failure
    }
}

// Passes res through unless a cancel was requested. After a cancel, only a failure other than
// query_canceled (SQLSTATE 57014) is kept; a success or the cancel's own error is freed and
// StatementCancelled thrown.
PGresult* Db::cancelledOr(PGresult* res, const Wait& w)
{
    if (!w.cancelRequested())
        return res;
    // Cancelled, or finished just before the cancel reached the server: the user asked to
    // stop, so the command stops either way.  Any other failure stays what it was.
    if (res && !succeeded(res) && field(res, PG_DIAG_SQLSTATE) != QLatin1String("57014"))
        return res;
    if (res)
        PQclear(res);
    throw StatementCancelled{};
}

// Sends the cancel request on a separate connection and waits for the server to take it; the
// outcome is not checked, since the statement's own result shows whether it stopped.
void Db::sendCancel()
{
#ifdef LIBPQ_HAS_ASYNC_CANCEL
    if (PGcancelConn* c = PQcancelCreate(conn_)) {
        PQcancelBlocking(c);
        PQcancelFinish(c);
    }
#else
    if (PGcancel* c = PQgetCancel(conn_)) {
        char error[256];
        PQcancel(c, error, int(sizeof error));
        PQfreeCancel(c);
    }
#endif
}

// ---------------------------------------------------------------- Db

Db::Db() = default;

Db::~Db() { close(); }

void Db::open(const ConnParams& p)
{
    // Any earlier connection is closed first, so a failed open leaves the Db closed and its caches
    // empty.
    close();
    params_ = p;
    QByteArray host = p.host.toUtf8(), port = p.port ? QByteArray::number(p.port) : QByteArray(),
               db = p.dbname.toUtf8(), user = p.user.toUtf8(), pass = p.password.toUtf8(),
               app = p.appName.toUtf8(), timeout = QByteArray::number(p.connectTimeout);
    const char* keys[] = {"host", "port", "dbname", "user", "password", "application_name",
                          "connect_timeout", "client_encoding", "options", nullptr};
    // Empty values become null pointers, which libpq treats as not given, so its defaults and
    // environment variables apply.
    const char* vals[] = {host.isEmpty() ? nullptr : host.constData(),
                          port.isEmpty() ? nullptr : port.constData(),
                          db.isEmpty() ? nullptr : db.constData(),
                          user.isEmpty() ? nullptr : user.constData(),
                          pass.isEmpty() ? nullptr : pass.constData(),
                          app.constData(),
                          timeout.constData(),
                          "UTF8",
                          "-c DateStyle=ISO,YMD -c standard_conforming_strings=on -c client_min_messages=warning "
                          "-c IntervalStyle=postgres -c extra_float_digits=1 -c bytea_output=hex",
                          nullptr};
    // expand_dbname is 0, so a dbname containing '=' or a URI is taken literally rather than
    // parsed as connection settings.
    conn_ = PQconnectdbParams(keys, vals, 0);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        QString why = conn_ ? QString::fromUtf8(PQerrorMessage(conn_)).trimmed() : QStringLiteral("out of memory");
        close();
        throw DbError(why, QStringLiteral("08001"));
    }
    PQsetNoticeProcessor(conn_, ignoreNotice, nullptr);
    // Reset per connection: connectionLost may fire again and statementCount restarts at 0. citext
    // is looked up last because scalar needs the open connection; without the extension no row
    // comes back and toUInt gives 0.
    lostReported_ = false;
    statements_ = 0;
    citext_ = scalar(QStringLiteral("select oid from pg_type where typname = 'citext' limit 1")).toUInt();
}

void Db::close()
{
    if (conn_) {
        PQfinish(conn_);
        conn_ = nullptr;
    }
    // The oid and column name caches belong to one server and are forgotten; pending
    // transaction-end hooks are dropped without being called.
    tableOids_.clear();
    columnNames_.clear();
    endHooks_.clear();
}

bool Db::isOpen() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

int Db::backendPid() const { return conn_ ? PQbackendPID(conn_) : 0; }

bool Db::inTransaction() const
{
    if (!conn_)
        return false;
    auto s = PQtransactionStatus(conn_);
    // ACTIVE counts alongside idle-in and failed-in transaction; IDLE and UNKNOWN, as after a
    // broken connection, do not.
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

void Db::fail(PGresult* res, const QString& sql)
{
    // Never returns and takes ownership of res, which is null when sending failed; without a
    // primary message, the connection's error text is used instead.
    QString state = field(res, PG_DIAG_SQLSTATE);
    QString msg = field(res, PG_DIAG_MESSAGE_PRIMARY);
    QString detail = field(res, PG_DIAG_MESSAGE_DETAIL);
    const QString constraint = field(res, PG_DIAG_CONSTRAINT_NAME);
    if (msg.isEmpty())
        msg = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
    if (!detail.isEmpty())
        msg += QStringLiteral("\r\n") + detail;
    if (res)
        PQclear(res);
    // A bad connection, SQLSTATE class 08, or 57P01 to 57P03 counts as lost: transaction-end hooks
    // run as rolled back, and connectionLost is called only for the first such failure since open.
    bool lost = !conn_ || PQstatus(conn_) == CONNECTION_BAD || state.startsWith(QLatin1String("08"))
                || state == QLatin1String("57P01") || state == QLatin1String("57P02") || state == QLatin1String("57P03");
    if (lost) {
        ConnectionLost e(msg, state, sql);
        endTransaction(false);
        if (!lostReported_) {
            lostReported_ = true;
            if (connectionLost)
                connectionLost(e);
        }
        throw e;
    }
    throw DbError(msg, state, sql, constraint);
}

Result Db::finish(PGresult* res, const QString& sql)
{
    // Ownership of res passes on in both branches: fail frees it, success wraps it in a Result.
    if (!res || !succeeded(res))
        fail(res, sql);
    return Result(res, citext_);
}

Result Db::run(const QString& sqlText, const QVariantList& params)
{
    if (!conn_)
        throw ConnectionLost(QStringLiteral("没有数据库连接"), QStringLiteral("08003"), sqlText);
    checkIdle();
    if (beforeStatement)
        beforeStatement();
    ++statements_;
    int n = 0;
    // Without parameters the text is sent unchanged; with them, sql::positionalParams rewrites the
    // '?' markers and reports their count in n, so 'a = ? and b = ?' with two values gives n 2.
    QByteArray text = (params.isEmpty() ? sqlText : sql::positionalParams(sqlText, &n)).toUtf8();
    if (n != params.size() && !params.isEmpty())
        throw SysError(QStringLiteral("语句的参数个数(%1)与提供的值个数(%2)不符：").arg(n).arg(params.size()) + sqlText, 1);
    ParamBuffer pb(params);
    // Created after every check that can throw, so executing_ is set only while something is on
    // the wire.
    Wait w(*this);
    if (!PQsendQueryParams(conn_, text.constData(), int(params.size()), pb.types.data(), pb.values.data(),
                           pb.lengths.data(), pb.formats.data(), 0))
        fail(nullptr, sqlText);
    // Order matters: collect gets the final result, cancelledOr replaces it with
    // StatementCancelled after a cancel, and only then finish checks for success.
    return finish(cancelledOr(collect(w), w), sqlText);
}

qint64 Db::exec(const QString& sql, const QVariantList& params) { return run(sql, params).affected(); }

std::vector<Result> Db::runBatch(const std::vector<Statement>& statements)
{
    std::vector<Result> results;
    results.reserve(statements.size());
    // An empty batch returns before the connection is checked and sends nothing.
    if (statements.empty())
        return results;
    if (!conn_)
        throw ConnectionLost(QStringLiteral("没有数据库连接"), QStringLiteral("08003"), statements.front().sql);
    checkIdle();
    if (beforeStatement)
        beforeStatement();
    // One wait for the whole batch: the waiter sees it once, and a cancel stops it all.
    Wait w(*this);
    auto next = [&] {
        awaitReady(w);
        return PQgetResult(conn_);
    };
    // Results are read after every chunk, so neither side's buffers fill up while the other
    // waits.
    constexpr size_t kChunk = 200;
    // Each chunk is its own pipeline ending in one sync: 450 statements go as 0-199, 200-399 and
    // 400-449, and a failure in a chunk throws before the next chunk is sent.
    for (size_t start = 0; start < statements.size(); start += kChunk) {
        const size_t end = std::min(statements.size(), start + kChunk);
        if (!PQenterPipelineMode(conn_))
            fail(nullptr, statements[start].sql);
        size_t sent = start;
        for (; sent < end; ++sent) {
            const Statement& st = statements[sent];
            int n = 0;
            QByteArray text = (st.params.isEmpty() ? st.sql : sql::positionalParams(st.sql, &n)).toUtf8();
            if (n != st.params.size() && !st.params.isEmpty()) {
                PQexitPipelineMode(conn_);
                throw SysError(QStringLiteral("语句的参数个数(%1)与提供的值个数(%2)不符：").arg(n).arg(st.params.size()) + st.sql, 1);
            }
            ParamBuffer pb(st.params);
            ++statements_;
            // A failed send stops queuing; sent is then left on the statement that could not be
            // sent, which is reported after the chunk's results are drained.
            if (!PQsendQueryParams(conn_, text.constData(), int(st.params.size()), pb.types.data(), pb.values.data(),
                                   pb.lengths.data(), pb.formats.data(), 0))
                break;
        }
        PQpipelineSync(conn_);
        PGresult* firstError = nullptr;
        size_t errorAt = 0;
        // Each sent statement yields its result, then a null. The first real error is recorded and
        // kept for fail to free; PGRES_PIPELINE_ABORTED results, for statements skipped after an
        // error, are freed.
        for (size_t i = start; i < sent; ++i) {
            PGresult* res = next();
            while (PGresult* extra = next()) // the NULL that ends each statement
                PQclear(extra);
            auto st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
            if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
                results.emplace_back(res, citext_);
            } else {
                if (!firstError && st != PGRES_PIPELINE_ABORTED) {
                    firstError = res;
                    errorAt = i;
                } else if (res) {
                    PQclear(res);
                }
            }
        }
        // Up to the sync that closes the chunk.
        while (PGresult* res = next()) {
            // Drains up to the chunk's sync marker, so no result is pending when pipeline mode is
            // left.
            bool sync = PQresultStatus(res) == PGRES_PIPELINE_SYNC;
            PQclear(res);
            if (sync)
                break;
        }
        PQexitPipelineMode(conn_);
        // A cancel discards even the results of statements that succeeded; cancelledOr then throws
        // StatementCancelled unless the first error is some other failure, which fail throws.
        if (w.cancelRequested()) {
            results.clear(); // the batch stops as a whole
            firstError = cancelledOr(firstError, w);
        }
        if (firstError)
            fail(firstError, statements[errorAt].sql);
        // Reached only when a send failed with no earlier error in the chunk; fail uses the
        // connection's error message.
        if (sent < end)
            fail(nullptr, statements[sent].sql);
    }
    return results;
}

QVariant Db::scalar(const QString& sql, const QVariantList& params)
{
    Result r = run(sql, params);
    // No row, no column and a NULL first cell all give an invalid QVariant.
    return r.rows() > 0 && r.cols() > 0 ? r.value(0, 0) : QVariant();
}

void Db::script(const QString& text)
{
    if (!conn_)
        throw ConnectionLost(QStringLiteral("没有数据库连接"), QStringLiteral("08003"), text);
    checkIdle();
    if (beforeStatement)
        beforeStatement();
    // The whole script counts as one statement, and only the last result that collect keeps is
    // checked.
    ++statements_;
    QByteArray t = text.toUtf8();
    Wait w(*this);
    if (!PQsendQuery(conn_, t.constData()))
        fail(nullptr, text);
    finish(cancelledOr(collect(w), w), text);
}

bool Db::tryExec(const QString& sql, const QVariantList& params, QString* error, qint64* affected)
{
    // A savepoint is needed only inside a transaction; outside one the statement is its own
    // transaction.
    const bool sp = inTransaction();
    if (sp)
        exec(QStringLiteral("savepoint kv_try"));
    try {
        const qint64 n = exec(sql, params);
        if (affected)
            *affected = n;
    } catch (const ConnectionLost&) {
        throw;
    } catch (const DbError& e) {
        if (sp)
            exec(QStringLiteral("rollback to savepoint kv_try"));
        if (error)
            *error = e.message();
        return false;
    }
    if (sp)
        exec(QStringLiteral("release savepoint kv_try"));
    return true;
}

void Db::begin()
{
    if (inTransaction())
        throw SysError(QStringLiteral("事务已经开始，不能重复开始事务.."), 1);
    exec(QStringLiteral("begin"));
}

void Db::commit()
{
    if (!inTransaction())
        return;
    // Read before committing: the server answers a failed transaction's COMMIT with a rollback, so
    // hooks get false and the caller gets DbError 25P02.
    const bool failed = PQtransactionStatus(conn_) == PQTRANS_INERROR;
    try {
        exec(QStringLiteral("commit"));
    } catch (...) {
        // When the commit itself threw but a transaction is still open, a blocking rollback goes
        // straight through PQexec, skipping run's checks, and its result is freed unread.
        if (conn_ && inTransaction())
            PQclear(PQexec(conn_, "rollback"));
        endTransaction(false);
        throw;
    }
    // COMMIT of a transaction in which a statement failed answers ROLLBACK without an error:
    // the caller must not believe its work was kept.
    endTransaction(!failed);
    if (failed)
        throw DbError(QStringLiteral("事务中有语句执行失败，全部操作已被撤销.."), QStringLiteral("25P02"));
}

void Db::rollback()
{
    // Outside a transaction nothing happens; inside one, the hooks are told false whether the
    // rollback succeeds or throws.
    if (!inTransaction())
        return;
    try {
        exec(QStringLiteral("rollback"));
    } catch (...) {
        endTransaction(false);
        throw;
    }
    endTransaction(false);
}

void Db::atTransactionEnd(std::weak_ptr<void> owner, std::function<void(bool)> fn)
{
    endHooks_.push_back({std::move(owner), std::move(fn)});
}

void Db::endTransaction(bool committed)
{
    // Moved out first, so a hook that registers another hook does not change the list being
    // walked; every hook is called at most once, and those whose owner expired are skipped.
    auto hooks = std::move(endHooks_);
    endHooks_.clear();
    for (auto& h : hooks)
        if (!h.owner.expired())
            h.fn(committed);
}

Oid Db::tableOid(const QString& table)
{
    // Cached by lower-cased name, and only when found; a missing table gives a null oid, read as
    // 0, and is asked again each time.
    auto it = tableOids_.constFind(table.toLower());
    if (it != tableOids_.cend())
        return *it;
    Oid oid = scalar(QStringLiteral("select to_regclass(?)::oid"), {table}).toUInt();
    if (oid)
        tableOids_.insert(table.toLower(), oid);
    return oid;
}

QString Db::columnName(Oid table, int attnum)
{
    // The table oid is packed above the low 16 bits of attnum: table 16384, column 3 gives
    // 1073741827. Unlike tableOid, an empty name is cached too.
    quint64 key = (quint64(table) << 16) | quint64(attnum & 0xffff);
    auto it = columnNames_.constFind(key);
    if (it != columnNames_.cend())
        return *it;
    QString name = scalar(QStringLiteral("select attname from pg_attribute where attrelid = ? and attnum = ?"),
                          {qlonglong(table), attnum})
                       .toString();
    columnNames_.insert(key, name);
    return name;
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Db& db) : db_(db)
{
    // Only the Transaction that began the transaction owns it; a nested one leaves commit and
    // rollback to the outer owner.
    if (!db_.inTransaction()) {
        db_.begin();
        owns_ = true;
    }
}

Transaction::~Transaction()
{
    // Rollback errors are swallowed because the destructor may run while an exception unwinds.
    if (owns_ && !done_) {
        try {
            db_.rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    if (owns_ && !done_) {
        // Set before committing, so if Db::commit throws the destructor does not roll back again;
        // Db::commit has already rolled back and run the hooks.
        done_ = true;
        db_.commit();
    }
}

} // namespace kv
