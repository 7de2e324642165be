#pragma once
// The database life cycle: the numbered scripts of sql/schema (structure) and sql/seed
// (catalogue rows), embedded in the program, applied in order and recorded in sys_SchemaLog;
// sql/demo holds the demo company.  The program version the schema matches is kept in
// sys_Coinfo.Version.
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

namespace kv {

class Db;

namespace schema {

struct Script {
    QString name;      // "schema/0001_foundation.sql"
    QString resource;  // ":/sql/schema/0001_foundation.sql"
    QString text() const;
};

// Structure scripts first, then catalogue scripts, each in file-name order.
QList<Script> scripts();
QList<Script> demoScripts();

bool hasSchema(Db& db);                 // sys_Coinfo and sys_SchemaLog exist
QStringList applied(Db& db);            // names recorded in sys_SchemaLog
QList<Script> pending(Db& db);          // known to the program, not yet applied
QStringList unknown(Db& db);            // applied, but not known to the program (newer schema)

// Applies every pending script and sets the database version to `version`, all in one
// transaction (the caller's, when one is open).  Returns the names applied.
QStringList applyPending(Db& db, double version, const std::function<void(const QString&)>& progress = {});
void loadDemo(Db& db, const std::function<void(const QString&)>& progress = {});

// The database's own time zone, which the stamps of every client follow (the database
// setting "timezone"); empty when none is pinned and stamps follow each session's zone.
QString pinnedTimeZone(Db& db);
// The zone the server's clock (korvane_now) is read in, as an SQL expression: the pinned zone,
// else the session's.  Also right on a database whose schema predates the pinned zone.
QString timeZoneSql();
// Pins the database's time zone (the connected role must own the database) and returns the
// server's name for it; throws DbError for a zone the server does not know.
QString pinTimeZone(Db& db, const QString& zone);
// The server's name for `zone` (any letter case), empty when the server does not know it.
QString knownTimeZone(Db& db, const QString& zone);
// This machine's time zone as an IANA name (Asia/Shanghai), empty when it has none.
QString machineTimeZone();

// Databases, through a connection to another database of the same server.
bool databaseExists(Db& maintenance, const QString& name);
void createDatabase(Db& maintenance, const QString& name, const QString& templ = {});
void dropDatabase(Db& maintenance, const QString& name);

} // namespace schema
} // namespace kv
