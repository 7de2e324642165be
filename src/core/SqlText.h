#pragma once
// SQL text helpers.  Values normally reach the server as bound parameters (Db).  Where a
// statement is kept, compared or shown as text (list queries and their conditions, formulas,
// report queries), values go in through quoted(): the one quoting routine of the program.  The
// connection runs with standard_conforming_strings on, so doubling single quotes is sound.
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <utility>
#include <vector>

namespace kv::sql {

// 'text' with embedded quotes doubled.  Throws SysError for text that cannot be sent safely
// (a NUL character or broken UTF-16, which would not survive the conversion to UTF-8).
QString quoted(const QString& text);
QString quoted(const QDate& d);                 // 'YYYY-MM-DD'
QString quotedDateTime(const QDateTime& dt);    // 'YYYY-MM-DD hh:mm:ss.zzz'
// A value as a SQL literal of its type: NULL, numbers as decimal text, booleans as true/false,
// text and dates quoted.
QString literal(const QVariant& v);

// An identifier (table or column name) checked to be a plain name: letters, digits, '_', and
// optionally one dot for schema.name.  Returns it unchanged; throws SysError otherwise.
QString identifier(const QString& name);

// The shortest decimal text that reads back as the same double ("0.1", not
// "0.10000000000000001").
QString number(double v);

// Converts '?' placeholders to PostgreSQL's $1, $2 … outside quoted strings, quoted
// identifiers, comments and dollar-quoted bodies.  Returns the number found in *count.
QString positionalParams(const QString& sql, int* count = nullptr);

// Replaces each macro (a name that begins with ':', any letter case, followed by no letter,
// digit or '_') by its text, in one pass: a replaced text is never scanned again, and nothing
// inside quoted strings, quoted identifiers, comments or dollar-quoted bodies is touched — so
// a value already quoted into the text can never be rewritten.
QString replaceMacros(const QString& sql, const std::vector<std::pair<QString, QString>>& macros);

// Case-insensitive replacement of every occurrence of `from` by `to`.
QString replaceNoCase(const QString& text, const QString& from, const QString& to);

} // namespace kv::sql
