/*
 * Runs each user command through runCommand, which catches whatever the command throws. Guards
 * stop a command with Abort, which says nothing. Inside a transaction they throw Refusal instead,
 * and runCommand shows its message only after rolling back. SysError goes to reportError, which
 * rolls back, writes the event log, shows the error and may close the main window. Every other
 * exception goes to handleGlobalError, which picks the report by exception type. The clock, the
 * event log and the repeat-query guard read the session's settings.
 */
#include "core/Services.h"

#include "core/Constants.h"
#include "core/DataSet.h"
#include "core/Errors.h"
#include "core/SqlText.h"
#include "core/Session.h"

#include <QtCore/QCoreApplication>

namespace kv {

QDateTime GetServerTime(Session& s) { return s.clock.now(); }

QDate GetServerDate(Session& s) { return s.clock.now().date(); }

void BaseTransaction(Session& s, int op)
{
    switch (op) {
    case 0:
        // Op 0 does not nest: it begins a transaction only when none is open.
        if (!s.db.inTransaction())
            s.db.begin();
        break;
    case 1: s.db.commit(); break;
    case 2: s.db.rollback(); break;
    // Any other op is a design error (kind 1), which closes the program unless sys is in
    // diagnostic mode.
    default: RaiseSysError(s, 0, QStringLiteral("错误的BaseTransaction调用，操作值") + QString::number(op), 1);
    }
}

void refuse(Session& s, const QString& message)
{
    // Inside a transaction the refusal is told once the transaction has been rolled back and
    // its locks released (runCommand shows it): nobody waits on a message box holding locks.
    if (!message.isEmpty() && s.db.inTransaction())
        throw Refusal(message);
    // An empty message stops the command silently, even inside a transaction.
    if (!message.isEmpty())
        s.prompter.message(message, MsgKind::Warning);
    throw Abort{};
}

bool refusal(Session& s, const QString& message, bool quiet, bool stop)
{
    // In this case refuse shows the message and throws, so it never returns. With quiet and stop,
    // Abort is thrown without a message. Without stop, the message is shown unless quiet, and
    // false is returned.
    if (stop && !quiet)
        refuse(s, message);
    if (!quiet)
        s.prompter.message(message, MsgKind::Warning);
    if (stop)
        throw Abort{};
    return false;
}

void CheckIntRange(Session& s, int min, int max, const QString& label, bool required,
                   const std::function<void()>& page, bool check, const QString& entry)
{
    const QString text = entry.trimmed();
    if (required && text.isEmpty()) {
        // The page is selected before the refusal, so the user lands on the field's page.
        if (page)
            page();
        refuse(s, label + QStringLiteral("必须输入"));
    }
    bool ok = false;
    int value = text.toInt(&ok);
    // Text that is not a number, including an empty optional entry, counts as 0. So with check and
    // min 1, an empty entry is still refused as out of range.
    if (!ok)
        value = 0;
    if (check && (value < min || value > max)) {
        if (page)
            page();
        refuse(s, label + QStringLiteral("必须在") + QString::number(min) + QStringLiteral("~") + QString::number(max)
                      + QStringLiteral("之间"));
    }
}

namespace {
// Rolls back, logs, shows; closes the program when `fatal`; stops the command.
[[noreturn]] void reportError(Session& s, int modCode, const QString& message, int kind, bool fatal)
{
    QString title, advice;
    // Kind 0 is a system error and kind 9 is unknown; any other kind is titled as a design error.
    if (kind == 0) {
        title = QStringLiteral("系统错误");
        advice = QStringLiteral("..请联系管理员...错误信息:");
    } else {
        title = kind == 9 ? QStringLiteral("未知错误") : QStringLiteral("设计错误");
        advice = QStringLiteral("..请联系设计员...错误信息:");
    }
    if (fatal)
        advice = QStringLiteral("，系统即将退出") + advice;
    if (s.ConnectionAlive) {
        // The failed work is not committed, and the log row is not lost with it.
        try {
            BaseTransaction(s, 2);
            WriteEventLog(s, modCode, QStringLiteral("sys"), 0, message, title);
        } catch (...) {
        }
    }
    s.prompter.message(title + advice + QStringLiteral("\r\n") + message, MsgKind::Error, title);
    if (fatal)
        s.ui->closeMainWindow();
    // Abort is thrown even after the main window has been asked to close, so the command never
    // continues.
    throw Abort{};
}

// A statement the user cancelled: nothing of the command may stay behind.
void dropCancelledWork(Session& s)
{
    // Failures while rolling back, for example on a lost connection, are ignored.
    try {
        s.db.rollback();
    } catch (...) {
    }
}
} // namespace

void RaiseSysError(Session& s, int modCode, const QString& message, int kind)
{
    // The error is fatal unless diagnosticMode is on and the user is sys.
    reportError(s, modCode, message, kind, !(s.diagnosticMode && s.isSysUser()));
}

void ShowMsgForm(Session& s, int msgType)
{
    if (s.sysMsgStringList.isEmpty())
        RaiseSysError(s, 0, QStringLiteral("错误的ShowMsgForm调用，sysMsgStringList为空..."), 1);
    if (msgType != 0 && msgType != 1)
        RaiseSysError(s, 0, QStringLiteral("错误的ShowMsgForm调用，msgType值") + QString::number(msgType), 1);
    QStringList lines = s.sysMsgStringList;
    const int limit = s.settings.sysMaxMsgStrListCount;
    // The list is not shortened here. At or beyond the limit, a blank line and a notice are
    // appended: with limit 100 and 100 lines, 102 lines are shown.
    if (limit > 0 && lines.size() >= limit) {
        lines << QString()
              << QStringLiteral("系统限制每次提示信息最多行数为") + QString::number(limit) + QStringLiteral("，部分信息可能未被显示..");
    }
    // The list is emptied before it is shown, so it is empty whichever way the command ends.
    s.sysMsgStringList.clear();
    const bool isError = msgType == 1;
    // An error list raised inside a transaction (the shortages an approval found under its
    // locks) is shown once the transaction is rolled back.
    if (isError && s.db.inTransaction())
        throw Refusal(lines.join(QStringLiteral("\n")), QStringLiteral("错误信息.."));
    // Only notices offer continue. An error list, or a notice the user does not continue after,
    // ends in Abort.
    const bool goOn = s.prompter.messageList(isError ? QStringLiteral("错误信息..") : QStringLiteral("提示信息.."),
                                             lines.join(QStringLiteral("\n")), isError, !isError);
    if (!goOn)
        throw Abort{};
}

void ProcessPendingInput(Session& s)
{
    // The static timestamp is shared by every session. The first call always processes input, and
    // later calls within 1000 ms do nothing.
    static QDateTime last;
    const QDateTime now = QDateTime::currentDateTime();
    if (last.isValid() && last.msecsTo(now) <= 1000)
        return;
    s.ui->processPendingInput();
    // The time is taken after processing, so time spent processing does not count toward the next
    // second.
    last = QDateTime::currentDateTime();
}

void CheckMaxRows(Session& s, const DataSet& ds, int limit, const QString& label)
{
    // A limit of 0 or less turns the check off. With limit 50, the refusal comes once the data set
    // holds 50 records.
    if (limit > 0 && ds.recordCount() >= limit)
        refuse(s, QStringLiteral("错误,") + label + QStringLiteral("最多不可超过") + QString::number(limit) + QStringLiteral("行"));
}

void CheckInputDate(Session& s, const QDateTime& value)
{
    static const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QDateTime lo = InputMinDate(), hi = InputMaxDate();
    // Only the date and time fields are compared, not the time zones of the two values.
    auto before = [](const QDateTime& a, const QDateTime& b) {
        return a.date() < b.date() || (a.date() == b.date() && a.time() < b.time());
    };
    if (before(value, lo))
        refuse(s, QStringLiteral("错误，日期时间") + value.toString(fmt) + QStringLiteral("早于系统允许输入的最小日期时间") + lo.toString(fmt));
    if (before(hi, value))
        refuse(s, QStringLiteral("错误，日期时间") + value.toString(fmt) + QStringLiteral("晚于系统允许输入的最大日期时间") + hi.toString(fmt));
}

void CheckRepeatQuery(Session& s, int modCode, RepeatQueryState& st, bool ask, const QString& description)
{
    const auto& cfg = s.settings;
    // A zero count or interval turns the guard off and leaves the state untouched.
    if (cfg.qryRepeatCount == 0 || cfg.qryInterval == 0)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // A window that has never run counts as 1e9 days ago, so its first run always resets the
    // counter to 1. qryInterval is in days and may be fractional.
    const double elapsedDays = st.lastRun.isValid() ? double(st.lastRun.msecsTo(now)) / 86400000.0 : 1e9;
    if (elapsedDays >= cfg.qryInterval) {
        st.counter = 1;
        return;
    }
    ++st.counter;
    const QString warning = QStringLiteral("请注意，请勿频繁执行重复操作..\r\n以免影响服务器响应速度..");
    // With qryRepeatCount 3, the third run within the interval logs (when enabled and modCode is
    // not 0) and warns, then goes on. The fourth run asks the user, or warns.
    if (st.counter == cfg.qryRepeatCount) {
        if (cfg.LogErrorEvent && modCode != 0)
            WriteEventLog(s, modCode, QStringLiteral("Err"), 0,
                          QStringLiteral("连续") + QString::number(st.counter) + QStringLiteral("次查询间隔时间不足(") + description
                              + QStringLiteral(")"));
        if (cfg.ShowMsgToUser)
            s.prompter.message(warning, MsgKind::Warning);
        return;
    }
    if (st.counter > cfg.qryRepeatCount) {
        // The counter is held at count + 1, so it stops growing and every later run inside the
        // interval asks again.
        st.counter = cfg.qryRepeatCount + 1;
        if (ask) {
            if (s.prompter.question(QStringLiteral("你进行了多次重复操作，确实需要进行吗？")) != Answer::Yes) {
                // A declined run marks lastRun, so the interval starts again from the refusal.
                st.lastRun = QDateTime::currentDateTime();
                throw Abort{};
            }
        } else {
            s.prompter.message(warning, MsgKind::Warning);
        }
    }
}

QString ReplaceSysLogMacros(Session& s, const QString& sql)
{
    return sql::replaceMacros(sql, {{QStringLiteral(":SYSLOGUSERCODE"), sql::quoted(s.SysLogUserCode)},
                                    {QStringLiteral(":SYSLOGGRPCODE"), sql::quoted(s.SysLogGrpCode)}});
}

void WriteEventLog(Session& s, int modCode, const QString& evtCode, int refMid, const QString& description, const QString& refNo)
{
    // The time comes from the server. refNo is cut to 30 characters and the description to 200.
    s.db.exec(QStringLiteral("insert into Sys_EventLog(UserCode,LogDateTime,PCName,ModCode,EvtCode,RefMid,RefNo,CDesc) "
                             "values (?, korvane_now(), ?, ?, ?, ?, ?, ?)"),
              {s.SysLogUserCode, s.PCName, modCode, evtCode, refMid, refNo.left(30), description.left(200)});
}

int ClearOldEvents(Session& s)
{
    const int days = s.settings.AutoClearEventDays;
    // A setting of 0 turns clearing off. Otherwise the return value is the number of rows deleted.
    if (days == 0)
        return 0;
    return int(s.db.exec(QStringLiteral("delete from Sys_EventLog where LogDateTime < korvane_now() - make_interval(days => ?)"),
                         {days}));
}

void handleGlobalError(Session& s, std::exception_ptr ep)
{
    QString text;
    bool serverRefused = false;
    try {
        // Rethrowing lets the handlers below choose by type. ConnectionLost is caught before
        // DbError, so a lost connection is not reported as a server refusal.
        std::rethrow_exception(ep);
    } catch (const Abort&) {
        return;
    } catch (const StatementCancelled&) {
        dropCancelledWork(s);
        return;
    } catch (const ConnectionLost& e) {
        if (!s.ConnectionAlive)
            return; // reported when it was noticed; the program is closing
        text = e.message() + QStringLiteral("(") + e.sqlState() + QStringLiteral(")");
    } catch (const DbError& e) {
        // The SQL state is appended in parentheses only when the server gave one.
        text = e.message() + (e.sqlState().isEmpty() ? QString() : QStringLiteral("(") + e.sqlState() + QStringLiteral(")"));
        serverRefused = true;
    } catch (const Error& e) {
        text = e.message();
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("未知异常");
    }
    // The report adds the active window caption, the focused control and the selected main-menu
    // node.
    const QString report = text + QStringLiteral("\r\n") + QStringLiteral("当前窗口：") + s.ui->activeWindowCaption()
                           + QStringLiteral("\r\n") + QStringLiteral("当前控件：") + s.ui->focusedControlName()
                           + QStringLiteral("\r\n") + QStringLiteral("主菜单节点：") + s.ui->selectedTreeNodeText();
    // A statement the server refused (a missing column, a violated key …) says nothing about
    // the state of the program: the command stops, its transaction is rolled back, and the
    // user can go on working.
    if (serverRefused)
        reportError(s, 0, report, 9, false);
    // The first unexpected error while the program is ready clears programReady and goes through
    // RaiseSysError, which throws. Later errors get the shorter message below.
    if (s.programReady) {
        s.programReady = false;
        RaiseSysError(s, 0, report, 9);
    }
    if (s.diagnosticMode && s.isSysUser()) {
        s.prompter.message(text, MsgKind::Error);
    } else {
        s.prompter.message(QStringLiteral("发生未知错误,系统需要退出：") + text, MsgKind::Error);
        s.ui->closeMainWindow();
    }
    throw Abort{};
}

void runCommand(Session& s, const std::function<void()>& fn)
{
    // The scope keeps the command counted for as long as runCommand runs.
    Session::CommandScope running(s);
    // A command that stops leaves no transaction behind: whatever it had begun is undone
    // before anything is told.
    auto rollBack = [&s] {
        try {
            if (s.db.inTransaction())
                s.db.rollback();
        } catch (...) {
        }
    };
    try {
        // Every exception is caught. Abort thrown by the error reporters is swallowed too, so
        // nothing leaves.
        fn();
    } catch (const Abort&) {
        rollBack();
    } catch (const StatementCancelled&) {
        // The user stopped it: the window stays as it was, nothing half done is kept, nothing
        // is reported or logged.
        dropCancelledWork(s);
    } catch (const Refusal& e) {
        rollBack();
        // A Refusal with a list caption comes from ShowMsgForm and is shown as an error list
        // without continue.
        if (!e.listCaption().isEmpty())
            s.prompter.messageList(e.listCaption(), e.message(), true, false);
        else
            s.prompter.message(e.message(), MsgKind::Warning);
    } catch (const SysError& e) {
        try {
            // RaiseSysError always throws Abort, which ends here.
            RaiseSysError(s, 0, e.message(), e.kind());
        } catch (const Abort&) {
        }
    } catch (...) {
        try {
            handleGlobalError(s, std::current_exception());
        } catch (const Abort&) {
        } catch (...) {
        }
    }
}

} // namespace kv
