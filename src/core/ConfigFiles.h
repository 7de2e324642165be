#pragma once
// The two small configuration files.
//
// System file "korvane.ini", beside the executable or in /etc/korvane, read-only for the
// program: the database catalog name and, for a shared server, how to reach it.  Every line is
// read whole with every blank removed; a line beginning with a key gives its value:
//
//   DatabaseName:=Korvane        catalog name (default "Korvane")
//   DatabaseHost:=erp.example    server host name or socket folder; absent: the private server
//   DatabasePort:=5432
//   DatabaseUser:=korvane
//   DatabasePassword:=…          better kept in ~/.pgpass
//
// User file "korvane.cfg" under the XDG config folder (~/.config/Korvane): whether the logon
// dialog remembers the user code, and that code.
#include "core/Db.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kv {

struct SystemConfig {
    QString path;              // the file read, empty when none
    QString databaseName = QStringLiteral("Korvane");
    ConnParams server;         // host empty: the private server
    bool serverNamed() const { return !server.host.isEmpty(); }
};

struct UserConfig {
    QString path;
    bool saveUserCode = true;
    QString savedUserCode;
};

// Where the files are looked for.
QStringList systemConfigCandidates();   // <program folder>/korvane.ini, /etc/korvane/korvane.ini
QString userConfigPath();               // <AppConfigLocation>/korvane.cfg

// Read the files.  Problems go to *warnings as the messages users see; *fatal is set when the
// file names a connection that cannot be used (start-up must stop).
SystemConfig readSystemConfig(const QStringList& candidates, QStringList* warnings, bool* fatal = nullptr);
UserConfig readUserConfig(const QString& path, QStringList* warnings);
// Rewrites the user file with its one line.  Returns false and fills *warning on failure
// (a busy file is ignored silently, as nothing is lost).
bool writeUserConfig(const UserConfig& cfg, const QString& userCode, QString* warning);

} // namespace kv
