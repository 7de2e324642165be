#pragma once
// The guard for SQL that users and administrators write (report queries, user-module queries,
// user-defined columns, formulas), and the one way such SQL is run.
//
// The word check refuses dangerous commands and functions where they stand as whole words.
// It is not the only fence: the text always runs as exactly one statement (the extended query
// protocol refuses several), and a text that only reads runs in a read-only transaction.
#include "core/Db.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kv {

class Session;

// The high-risk words, the program's own list followed by PostgreSQL's dangerous commands and
// functions.
QStringList riskSqlWords();
// What no statement of an administrator may name: the table of password hashes, and the ways
// of reaching a table without naming it plainly.  Part of the high-risk words, and checked
// again whenever such a statement runs.
QStringList unreachableSqlWords();
// Words for transaction and session control.
QStringList controlSqlWords();

// Finds `word` in `text` as a whole word (no letter, digit or '_' next to it, any letter
// case).  On a hit shows prefix + word and stops the command.
void FindSQLWord(Session& s, const QString& word, const QString& text, const QString& prefix);
bool containsSqlWord(const QString& word, const QString& text);

// Applied when user-written SQL is saved: length, risk words, control words and, unless
// AllowRiskSQLText, the names of the database's own functions and procedures.
void CheckSQLText(Session& s, const QString& sql, const QString& label);

// A name an administrator gives (a module group, a report parameter, a user-defined column or
// module): no reserved character, blank or quote; a name the server takes for a column; and,
// with `narrowOnly`, no Chinese or full-width characters.  Each refusal names `label`.
void CheckIdentifier(Session& s, const QString& name, const QString& label, bool narrowOnly);

// The functions and procedures an administrator created in the database (not those of the
// system, of extensions, or the platform's korvane_* functions).
QStringList userProcedureNames(Db& db);

// True when the text is a query that only reads (SELECT, WITH, VALUES, TABLE).
bool isReadOnlyText(const QString& sql);

// Runs a query written by an administrator (list and box queries, trees, relations, filters)
// after ReplaceSysLogMacros: one statement that must begin as a query, run read-only whether or
// not a transaction is open, so nothing it calls can write.  A text that is no query fails
// with a DbError like any invalid query.
Result runUserSql(Session& s, const QString& sql);
// The same where a failing query is a design error of the module's set-up: reported through
// RaiseSysError as `prefix` followed by the server's message (a lost connection goes on as it is).
Result runUserSqlOrReport(Session& s, int modCode, const QString& sql, const QString& prefix);

} // namespace kv
