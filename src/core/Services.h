#pragma once
// The small services every window uses: the server clock, refusals and error reports, the
// message list, input guards, the repeat-query guard, the user macros of SQL text and the
// event log.  Each guard that refuses shows its message and stops the command (Abort).
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <exception>
#include <functional>

namespace kv {

class DataSet;
class Session;

QDateTime GetServerTime(Session& s);
QDate GetServerDate(Session& s);

// Transaction control on the shared connection: 0 begins one unless one is open, 1 commits
// and 2 rolls back the open one (nothing when none is).
void BaseTransaction(Session& s, int op);

// Shows the message and stops the command.
[[noreturn]] void refuse(Session& s, const QString& message);

// A check's refusal: shows the message unless `quiet`, stops the command when `stop`, else
// returns false.
bool refusal(Session& s, const QString& message, bool quiet, bool stop);

// Validates an integer entry: required → label + "必须输入"; with `check`, outside
// min..max → label + "必须在" + min + "~" + max + "之间" after selecting `page`.
void CheckIntRange(Session& s, int min, int max, const QString& label, bool required,
                   const std::function<void()>& page, bool check, const QString& entry);

// Reports a system (0), design (1) or unknown (9) error: rolls back the open transaction,
// logs it, shows it, closes the program unless the diagnostic mode lets sys carry on, and
// stops the command.
[[noreturn]] void RaiseSysError(Session& s, int modCode, const QString& message, int kind);

// Shows and empties sysMsgStringList.  msgType 0: a notice the user may continue after;
// 1: an error that stops the command.
void ShowMsgForm(Session& s, int msgType);

// Keeps the windows alive inside long loops (at most once a second).
void ProcessPendingInput(Session& s);

void CheckMaxRows(Session& s, const DataSet& ds, int limit, const QString& label);
void CheckInputDate(Session& s, const QDateTime& value);

// The repeat-query guard's state, one per window that runs queries.
struct RepeatQueryState {
    QDateTime lastRun;
    int counter = 0;
};
void CheckRepeatQuery(Session& s, int modCode, RepeatQueryState& state, bool ask, const QString& description);

// Replaces :SYSLOGUSERCODE and :SYSLOGGRPCODE (any letter case) by the quoted session values,
// in one pass and never inside quoted text, so applying it to text that already holds quoted
// values is safe.
QString ReplaceSysLogMacros(Session& s, const QString& sql);

void WriteEventLog(Session& s, int modCode, const QString& evtCode, int refMid, const QString& description,
                   const QString& refNo = {});
// Deletes event-log rows older than AutoClearEventDays (when set); returns how many.
int ClearOldEvents(Session& s);

// One user command: runs `fn`, swallowing the silent stop, showing refusals, and handing
// every other exception to the global error handler.  A statement the user cancelled stops it
// silently after the open transaction is rolled back.  No exception leaves it.  While it runs,
// the session counts it (Session::commandRunning).
void runCommand(Session& s, const std::function<void()>& fn);
// Reports what a command did not catch.  A statement the server refused is reported, logged
// and stops the command; the program goes on.  A lost connection was reported when it was
// noticed.  Anything else closes the program, outside the diagnostic mode of sys.
void handleGlobalError(Session& s, std::exception_ptr e);

} // namespace kv
