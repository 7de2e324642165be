#pragma once
// The ways a command can stop.
//
//  * Abort      the silent stop: a refusal has already shown its message (or none is wanted);
//               runCommand swallows it without a further dialog.
//  * Refusal    a refusal raised by code that has no prompter at hand (data sets, computations),
//               or inside a transaction, where nothing may be shown: runCommand rolls the
//               transaction back, shows the message, then stops silently like Abort.
//  * SysError   a design or system error reported through RaiseSysError (kind 0 system,
//               1 design, 9 unknown).
//  * DbError    a statement failed; carries SQLSTATE and the server's message.  Two kinds
//               get their own class because callers react to them: the connection is gone,
//               and a batch update found a row changed by another client.
//  * StatementCancelled  the user cancelled a statement that ran long.  runCommand rolls back
//               the open transaction and stops silently.  It is neither a DbError nor an Error,
//               so the code that turns server errors into reports lets it pass.
#include <QtCore/QString>
#include <exception>

namespace kv {

struct Abort {};

struct StatementCancelled {};

class Error : public std::exception {
public:
    explicit Error(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

class Refusal : public Error {
public:
    using Error::Error;
    // A refusal told as the message-list window under `caption` (a list of shortages …).
    Refusal(QString message, QString listCaption) : Error(std::move(message)), listCaption_(std::move(listCaption)) {}
    const QString& listCaption() const noexcept { return listCaption_; }

private:
    QString listCaption_;
};

class SysError : public Error {
public:
    SysError(QString message, int kind = 1) : Error(std::move(message)), kind_(kind) {}
    int kind() const noexcept { return kind_; }

private:
    int kind_;
};

class DbError : public Error {
public:
    DbError(QString message, QString sqlState = {}, QString statement = {}, QString constraint = {})
        : Error(std::move(message)), sqlState_(std::move(sqlState)), statement_(std::move(statement)),
          constraint_(std::move(constraint)) {}
    const QString& sqlState() const noexcept { return sqlState_; }
    const QString& statement() const noexcept { return statement_; }
    // The constraint (or unique index) a refused write broke; empty when none was named.
    const QString& constraint() const noexcept { return constraint_; }
    bool isUniqueViolation() const noexcept { return sqlState_ == QLatin1String("23505"); }

private:
    QString sqlState_;
    QString statement_;
    QString constraint_;
};

// The connection to the server is broken (network, server stopped, backend terminated).
class ConnectionLost : public DbError {
public:
    using DbError::DbError;
};

// A batch update or delete found no row with the key and the values the client loaded: the
// row was changed or removed by another client in the meantime.
class ConcurrencyError : public DbError {
public:
    using DbError::DbError;
};

} // namespace kv
