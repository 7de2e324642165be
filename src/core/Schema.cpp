/*
 * Applies the SQL scripts embedded in the program to a database, and creates, checks and drops
 * databases and reads or pins their time zone. The scripts are listed from the resource folders
 * under :/sql in file-name order. pending() compares them with the names logged in sys_SchemaLog.
 * applyPending runs them inside one Transaction, logging each name, raising the version and giving
 * the built-in SYS user a password, and reaches commit only when every step has succeeded. The
 * database functions run on a connection to another database and quote each name as an identifier.
 */
#include "core/Schema.h"

#include "core/Db.h"
#include "core/Errors.h"
#include "core/Password.h"
#include "core/SqlText.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimeZone>

namespace kv::schema {

namespace {
// Each entry is named "sub/file", for example "schema/0001_foundation.sql", and keeps its resource
// path for reading. A folder with no .sql files gives an empty list.
QList<Script> folder(const QString& sub)
{
    QList<Script> out;
    QDir dir(QStringLiteral(":/sql/") + sub);
    const auto names = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const auto& n : names)
        out.push_back({sub + QLatin1Char('/') + n, dir.filePath(n)});
    return out;
}

// A database name quoted as an identifier (names are chosen by administrators).
QString quoteIdent(const QString& name)
{
    // Empty names and names containing NUL are refused before any SQL text is built.
    if (name.isEmpty() || name.contains(QChar(0)))
        throw Error(QStringLiteral("无效的数据库名称：") + name);
    QString q = name;
    // Doubling each double quote keeps the whole name one identifier: a"b becomes "a""b".
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}
} // namespace

namespace {
void runScript(Db& db, const Script& s, const std::function<void(const QString&)>& progress)
{
    if (progress)
        progress(s.name);
    try {
        db.script(s.text());
    } catch (const DbError& e) {
        // The script name is put in front of the server's message, and the SQL state and statement
        // are kept for the handlers.
        throw DbError(s.name + QStringLiteral(": ") + e.message(), e.sqlState(), e.statement());
    }
}
} // namespace

QString Script::text() const
{
    QFile f(resource);
    // A resource that cannot be opened is reported as a SysError of kind 1.
    if (!f.open(QIODevice::ReadOnly))
        throw SysError(QStringLiteral("无法读取程序内置的数据库脚本") + name, 1);
    return QString::fromUtf8(f.readAll());
}

// Schema scripts come before seed scripts, so the tables exist before catalogue rows are inserted.
// Inside each folder the order is by name, so 0002 runs before 0010 only because the prefixes have
// equal width.
QList<Script> scripts() { return folder(QStringLiteral("schema")) + folder(QStringLiteral("seed")); }

QList<Script> demoScripts() { return folder(QStringLiteral("demo")); }

bool hasSchema(Db& db)
{
    // to_regclass yields null for a missing table, so the result is true only when both tables
    // exist.
    return db.scalar(QStringLiteral("select to_regclass('sys_coinfo') is not null and to_regclass('sys_schemalog') is not null"))
        .toBool();
}

QStringList applied(Db& db)
{
    QStringList out;
    // Without sys_SchemaLog the list is empty, so pending() returns every script.
    if (db.scalar(QStringLiteral("select to_regclass('sys_schemalog') is not null")).toBool()) {
        Result r = db.run(QStringLiteral("select Name from sys_SchemaLog order by Name"));
        for (int i = 0; i < r.rows(); ++i)
            out << r.text(i, 0);
    }
    return out;
}

QList<Script> pending(Db& db)
{
    const QStringList done = applied(db);
    QList<Script> out;
    // Matching is by name only: a renamed script counts as pending again, and its old name shows
    // up in unknown().
    for (const auto& s : scripts())
        if (!done.contains(s.name))
            out << s;
    return out;
}

QStringList unknown(Db& db)
{
    QStringList known;
    for (const auto& s : scripts())
        known << s.name;
    QStringList out;
    for (const auto& n : applied(db))
        if (!known.contains(n))
            out << n;
    return out;
}

QStringList applyPending(Db& db, double version, const std::function<void(const QString&)>& progress)
{
    Transaction tx(db);
    QStringList names;
    for (const auto& s : pending(db)) {
        runScript(db, s, progress);
        // Each log row is inserted right after its script, in the same transaction.
        db.exec(QStringLiteral("insert into sys_SchemaLog(Name, ProgramVersion) values (?, ?)"), {s.name, version});
        names << s.name;
    }
    // "Version < ?" never lowers the version. A database already at 3.2 stays at 3.2 when this
    // runs with 3.1.
    db.exec(QStringLiteral("update sys_Coinfo set Version = ? where Version < ?"), {version, version});
    // The built-in user arrives without a password: the catalogue scripts cannot hash one.
    if (db.scalar(QStringLiteral("select to_regclass('sys_userpassword') is not null")).toBool()) {
        Result sys = db.run(QStringLiteral("select Sid, UserCode::text from sys_User A where upper(trim(UserCode)) = 'SYS' "
                                           "and not exists (select 1 from sys_UserPassword P where P.UserSid = A.Sid)"));
        for (int r = 0; r < sys.rows(); ++r)
            storePassword(db, sys.value(r, 0).toInt(), sys.text(r, 1), defaultSysPassword());
    }
    tx.commit();
    return names;
}

void loadDemo(Db& db, const std::function<void(const QString&)>& progress)
{
    Transaction tx(db);
    for (const auto& s : demoScripts())
        runScript(db, s, progress);
    tx.commit();
}

namespace {
// The zone set on the database itself (not for one role), null when none is.
const char kPinnedZone[] = "(select substr(c, strpos(c, '=') + 1) from pg_db_role_setting s cross join unnest(s.setconfig) c "
                           "where s.setdatabase = (select oid from pg_database where datname = current_database()) "
                           "and s.setrole = 0 and lower(split_part(c, '=', 1)) = 'timezone' limit 1)";
} // namespace

// When no zone is pinned on the database, coalesce falls back to the session's TimeZone setting.
QString timeZoneSql() { return QStringLiteral("coalesce(") + QLatin1String(kPinnedZone) + QStringLiteral(", current_setting('TimeZone'))"); }

QString pinnedTimeZone(Db& db) { return db.scalar(QStringLiteral("select ") + QLatin1String(kPinnedZone)).toString(); }

QString pinTimeZone(Db& db, const QString& zone)
{
    return db.scalar(QStringLiteral("select korvane_pin_time_zone(?)"), {zone}).toString();
}

QString knownTimeZone(Db& db, const QString& zone)
{
    // The match ignores letter case. "name = ? desc" prefers an exact-case match and then sorts
    // alphabetically. No match gives null, which becomes an empty string.
    return db
        .scalar(QStringLiteral("select name from pg_timezone_names where lower(name) = lower(?) order by name = ? desc, name limit 1"),
                {zone, zone})
        .toString();
}

QString machineTimeZone() { return QString::fromUtf8(QTimeZone::systemTimeZoneId()); }

bool databaseExists(Db& m, const QString& name)
{
    return m.scalar(QStringLiteral("select count(*) from pg_database where datname = ?"), {name}).toInt() > 0;
}

void createDatabase(Db& m, const QString& name, const QString& templ)
{
    // With a template, the new database copies it. Without one it is built from template0 with
    // UTF8 encoding, because PostgreSQL allows a different encoding only from template0.
    QString sql = QStringLiteral("create database ") + quoteIdent(name);
    if (!templ.isEmpty())
        sql += QStringLiteral(" template ") + quoteIdent(templ);
    else
        sql += QStringLiteral(" encoding 'UTF8' template template0");
    m.exec(sql);
}

void dropDatabase(Db& m, const QString& name)
{
    // "if exists" makes a missing database no error, and "with (force)" ends other sessions
    // connected to it.
    m.exec(QStringLiteral("drop database if exists ") + quoteIdent(name) + QStringLiteral(" with (force)"));
}

} // namespace kv::schema
