#pragma once
// Coordination between clients that share the database, kept in tables and tied to each
// client's database session (its backend pid and start time), so that the entries of a
// client that died are recognised and swept instead of obeyed:
//
//  * document locks (Sys_docLocks): a client viewing, changing or deleting a document keeps
//    others from conflicting operations on it (the catalogue classes docLockType and
//    docLockDisable say which held lock blocks which operation), and every operation but
//    viewing also detects that the document changed since the client loaded it;
//  * module locks (Sys_ModLocks): one client at a time runs a module's long or global
//    operation (layout design, position computations, month-end …);
//  * exclusive use: an operation on a period, or on the whole system, runs only when no other
//    client uses that period or is logged on.
//
// The check and the taking of a lock run in one transaction under an advisory lock on the
// document (or on the module and lock type), so two clients asking at the same moment cannot
// both win.
#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace kv {

class Session;

// Operation kinds: "acs" (open or view), "chg" (modify), "del" (delete), "prn" (print), or a
// status action's right name (check only).  `curDocDate`/`curDocStatus` are the document's
// CrDate and docStatus as the caller loaded them (status 0: not given, nothing compared);
// `table` is the module's header table (empty: looked up).  Returns true when the operation
// may go ahead; otherwise shows the refusal unless `silent` and stops when `stop`.
bool CheckDocLock(Session& s, int modCode, int docSid, const QString& kind, bool stop, bool silent, bool checkOnly,
                  const QDateTime& curDocDate = {}, int curDocStatus = 0, const QString& table = {});
// Removes the document locks of dead sessions and, unless `keepOwn`, all of this client's.
void ReleaseDocLocks(Session& s, bool keepOwn);
// Lets go of this client's document locks when the scope ends, whatever ends it, so that a
// command that took a lock keeps no other client from the document afterwards.
struct DocLocksRelease {
    Session& s;
    ~DocLocksRelease();
};

// True when no other client holds the module lock (module code, extra key, type); unless
// `checkOnly` the lock is then taken by this client.  An empty extra key means the whole module
// and type: it conflicts with a lock on any key, and a lock on one key with another client's
// lock on the whole.
bool CheckModLock(Session& s, int modCode, const QString& extCode, int lockType, bool stop, bool silent, bool checkOnly);
// Removes dead sessions' module locks and this client's matching one (all of them with
// `allOwn`; none with `keepOwn`).
void ReleaseModLock(Session& s, int modCode, const QString& extCode, int lockType, bool allOwn, bool keepOwn);

// Stops with a message when another client works in the trading period `invSid` (byInv), in
// the accounting period `faSid` (byFa), or, with neither, is logged on at all.
void CheckExclusiveUse(Session& s, int invSid, bool byInv, int faSid, bool byFa);
// The same check without showing anything: the refusal's text, empty when the way is free (for
// callers that must end their transaction before they show it).
QString exclusiveUseRefusal(Session& s, int invSid, bool byInv, int faSid, bool byFa);

} // namespace kv
