#pragma once
// The logon: the dialog's creation (dead sessions swept, settings loaded), every logon rule in
// order, the session values it fixes, the database upgrade an administrator may run, and the
// online-user row.  The dialog (TfrmLogon) only reads its boxes and calls these.
#include <QtCore/QDate>
#include <QtCore/QString>

namespace kv {

class Session;

// Rows of sessions that no longer exist (and, with includeOwn, any row of this session's own
// process id) are removed from the online users and the lock tables.
void cleanDeadSessions(Session& s, bool includeOwn = true);

// The dialog's creation: sweep, then the settings load.  False when the settings are unusable
// (the message has been shown).
bool prepareLogon(Session& s);

// True while sys still has its default password.
bool sysHasDefaultPassword(Session& s);

struct LogonResult {
    enum Outcome { Refused, LoggedOn, Terminate };
    enum Focus { NoFocus, CodeBox, PasswordBox };
    Outcome outcome = Refused;
    Focus focus = NoFocus;
};

// Every rule of the logon, in order.  A refusal has shown its message; Terminate means the
// program must end (administrators-only mode).
LogonResult logon(Session& s, const QString& userCode, const QString& password);

// The database upgrade (only for sys of the administrators' group, after confirmation).
// False: the logon stops (the message has been shown).
bool upgradeDatabase(Session& s);

// The current trading period (the lowest status, an active one first) and accounting period
// (the lowest status, the newest first), as the database has them now.  Without a period of a
// kind its Sid is 0.
struct CurrentPeriods {
    int invSid = 0, invStatus = 0;
    QString invName, invStatusName;
    QDate invOpen;
    int faSid = 0, faStatus = 0;
    QString faMemo, faStatusName;
    QDate faStart;
};
CurrentPeriods readCurrentPeriods(Session& s);

// The user's lookup statements, from the session values.
void buildLookupStatements(Session& s);

} // namespace kv
