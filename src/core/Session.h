#pragma once
// One client's process-wide state: the connection and the prompter, the session identity, the
// system settings, the session values fixed at logon and the shared lists of the data module.
// The program has one Session, reached through Session::current(); tests create two on two
// connections to play two clients.
#include "core/ConfigFiles.h"
#include "core/DataSet.h"
#include "core/Db.h"
#include "core/Prompter.h"
#include "core/ServerClock.h"
#include "core/Settings.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <memory>
#include <vector>

namespace kv {

// What the services need from the windows, without depending on them.  The main window
// implements it; without windows (tools, tests of services) nothing happens.
class UiHooks {
public:
    virtual ~UiHooks() = default;
    virtual void busy() {}                       // the hourglass before a statement
    virtual void processPendingInput() {}
    virtual void closeMainWindow() {}            // ends the program
    virtual void stopTimers() {}
    virtual QString activeWindowCaption() const { return {}; }
    virtual QString focusedControlName() const { return {}; }
    virtual QString selectedTreeNodeText() const { return {}; }
    virtual void setStatusText(int panel, const QString& text) {}
    // The notice editor of the main window: editable up to maxLen characters, or read-only.
    virtual void setNoticeEditor(bool canNotice, int maxLen) {}
    // The logon succeeded: build what depends on the user (the navigation tree …).
    virtual void loggedOn() {}
};

class Session {
public:
    Session(Db& db, Prompter& prompter);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    static Session& current();
    static bool hasCurrent();
    static void setCurrent(Session* s);

    Db& db;
    Prompter& prompter;
    ServerClock clock;
    SysSettings settings;
    UiHooks* ui;

    SystemConfig systemConfig;
    UserConfig userConfig;

    // Session identity: the backend's pid as text and its start time as the server keeps it
    // (full precision, bound as timestamptz wherever rows are tied to this session).
    QString SessionSpid;
    QString appStartTime;
    double DatabaseVersion = 0;
    QString SessionSQLVersion;
    QString SessionAccountText;
    bool ConnectionAlive = true;
    bool diagnosticMode = false;
    // Set until the global error handler has reported its first error.
    bool programReady = true;

    // Session values fixed at logon.
    int SysLogUserSid = 0;
    QString SysLogUserCode;
    QString SysLogUserName;
    QString SysLogGrpCode;
    QString SysLogPassword;
    QString PCName;
    bool IsAdminGroup = false;
    bool LoggedOn = false;
    // capabilities of the user
    bool canNotice = false, canExportReport = false, canCopyGridData = false, canSetGridFormat = false,
         canSeeOnlineUser = true;
    // how users are named in document histories
    QString DocInfoUserText;
    // rights fragments, appended to queries (each starts with a blank)
    QString AuthModFilter, AuthLocFilter, AuthDeptFilter;
    // the current inventory and finance periods
    int InvSessionSid = 0, InvSessionStatus = 0;
    QString InvSessionName, InvSessionStatusName;
    QDate InvOpenDate;
    int FaSessionSid = 0, FaSessionStatus = 0;
    QString FaSessionMemo, FaSessionStatusName;
    QDateTime FaDate0;
    // refresh intervals of the main window (0: never)
    int WorkbenchRefreshSeconds = 0, NoticeRefreshSeconds = 0;
    // lookup statements of the selection boxes
    QString DeptListSQL, UserDeptListSQL, UserEmpListSQL, UserLocListSQL, UserLocRightsSQL, JobListSQL, CusOrdListSQL,
        ItemListSQL, CusListSQL, VenListSQL, SubContListSQL;

    // Values shared by the module windows: the document the open edit window shows (0: new),
    // the document being copied, whether the edit window was opened from its own list, and
    // the list and edit windows the main window currently works with.
    int CurDocSid = 0;
    int CopySourceSid = 0;
    bool OpenedFromList = false;
    QPointer<QObject> ActiveListForm;
    QPointer<QObject> ActiveEditForm;
    // The item search: the item to start on when it opens and the item chosen when it closes
    // (0: none), and the one dialog, made on first use and kept for the session.
    int MfCodeIndexSid = 0;
    QPointer<QObject> MfCodeIndexForm;

    // Lines collected for the message window (ShowMsgForm).
    QStringList sysMsgStringList;
    // Words that user-written SQL may not contain (CheckSQLText).
    QStringList RiskSQLWords;

    // Lists of the data module.
    DataSet DataTypeList;
    DataSet OperatorTypeList;
    DataSet ScratchDataSet;
    DataSet ScratchDataSet2;
    // Lists opened after the logon.
    DataSet DocStatusList, CurrencyList, PayTermList, UserList, LocationList, FaClassList, DocActionXList,
        qryDocActionDataSet;

    // Reads SessionSpid and appStartTime from the server.
    void readIdentity();
    // Opens the lists the data module opens at creation, and those opened after the logon.
    void openStartupLists();
    void openLogonLists();
    // The SQL expression of this session's start time, for statements that store it.
    static QString appStartTimeSql() { return QStringLiteral("(select backend_start from pg_stat_activity where pid = pg_backend_pid())"); }
    // Rows (alias A, with Spid and appStartTime) of a database session that still exists: a
    // recycled pid with a new start time is another session.
    static QString liveSessionSql()
    {
        return QStringLiteral("exists (select 1 from pg_stat_activity B where A.Spid = B.pid and A.appStartTime = B.backend_start)");
    }
    bool isSysUser() const { return SysLogUserCode.trimmed().compare(QLatin1String("sys"), Qt::CaseInsensitive) == 0; }

    // A second connection to the same database, opened on first use, for the few writes that
    // must commit on their own while a transaction is open on `db` (document numbers).
    Db& sideDb();

    // Whether a command (runCommand) is running at the innermost modal level.  A modal window
    // opened through the prompter starts a level of its own: the command that opened it waits
    // there for the user as the main window does, and the window's own commands count anew.
    bool commandRunning() const { return commandDepth_.back() > 0; }
    // Kept by runCommand for the length of one command.
    class CommandScope {
    public:
        explicit CommandScope(Session& s) : s_(s) { ++s_.commandDepth_.back(); }
        ~CommandScope() { --s_.commandDepth_.back(); }
        CommandScope(const CommandScope&) = delete;
        CommandScope& operator=(const CommandScope&) = delete;

    private:
        Session& s_;
    };

private:
    std::unique_ptr<Db> side_;
    std::vector<int> commandDepth_{0};
};

} // namespace kv
