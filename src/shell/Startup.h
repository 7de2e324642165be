#pragma once
// The start-up of a client up to the logon: configuration, connection (the private server or
// the shared one the system file names), session identity and the start-up checks of the
// server and the database.  Each step shows its own message when it fails.
#include "core/Db.h"

#include <QtCore/QString>
#include <functional>

namespace kv {

class Session;

// The marker file whose presence in the program folder switches on the diagnostic mode.
inline QString diagnosticMarkerName() { return QStringLiteral("korvane.diagnostic"); }
bool decideDiagnosticMode(const QString& programDir);

// Chinese (PRC) number formats with dates "yyyy-MM-dd" and times "HH:mm:ss".
void applyFormats();

// Reads both configuration files into the session; warnings are shown.  Returns false when
// the system file names a connection that cannot be used (its message has been shown).
bool readConfiguration(Session& s);

// Where the session connects: the shared server of the system file, or the private one
// (started or created when needed).  Throws Error when the private server cannot start.
ConnParams resolveConnection(Session& s, const std::function<void(const QString&)>& progress = {});

// The data module's creation: connect, check that the database holds the schema, read the
// session identity and open the start-up lists.  Shows "未能连接到服务器,系统无法启动.." (or
// what is wrong with the database, with the server's reason when a statement fails) and
// returns false on failure.
bool connectSession(Session& s, const ConnParams& params);

// The refusal for a server version (server_version_num and version() text), empty when the
// server is new enough: PostgreSQL 13 or newer.
QString serverVersionRefusal(int versionNum, const QString& versionText);

// The main window's start-up checks: database version, server version, account, the right to
// see other sessions, lock timeout.  Shows the failing check's message (the server's reason
// when a statement fails) and returns false.
bool runStartupChecks(Session& s);

} // namespace kv
