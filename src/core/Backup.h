#pragma once
// Copies of a whole database in PostgreSQL's own custom format, written by pg_dump and read
// back by pg_restore (the server's client programs, installed with it), for the private
// instance and a shared server alike.
#include "core/Db.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <functional>

namespace kv {

// The client program `name` (pg_dump, pg_restore) of the newest PostgreSQL installed, else
// the one found on the PATH.
QString pgClientProgram(const QString& name);

// Writes the database `c` names to `file`.  The copy is complete or absent: it is written
// beside the file and moved there when pg_dump has finished.  Throws Error with pg_dump's
// message.  `waiting` runs every fraction of a second while pg_dump works (a window keeps
// itself alive with it).
void backupDatabase(const ConnParams& c, const QString& file, const std::function<void()>& waiting = {});

// Replaces every object of the backup in the database `c` names with the backup's, in one
// transaction: a restore that fails leaves the database as it was.  Objects the backup does
// not hold stay.  Throws Error with pg_restore's message.
void restoreDatabase(const ConnParams& c, const QString& file);

// Where an automatic backup of `dbname` made at `when` goes: folder/dbname_yyyyMMdd_HHmmss.dump
QString backupFileName(const QString& folder, const QString& dbname, const QDateTime& when);

} // namespace kv
