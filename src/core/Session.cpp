#include "core/Session.h"

#include "core/SqlGuard.h"

namespace kv {

namespace {
Session* g_current = nullptr;
UiHooks g_noUi;
} // namespace

Session::Session(Db& d, Prompter& p) : db(d), prompter(p), clock(d), ui(&g_noUi), RiskSQLWords(riskSqlWords())
{
    db.beforeStatement = [this] { ui->busy(); };
    // The first sign that the connection is gone: stop the timers, tell the user, close.
    // Later losses are silent.
    db.connectionLost = [this](const ConnectionLost& e) {
        if (!ConnectionAlive)
            return;
        ui->stopTimers();
        ConnectionAlive = false;
        prompter.message(QStringLiteral("请注意，当前服务器连接被中断(或强制注销登录)，系统将自动关闭..\r\n错误信息：") + e.message(),
                         MsgKind::Error);
        ui->closeMainWindow();
    };
    // A connection that is gone holds no locks any more: its last word may still be shown.
    prompter.transactionOpen = [this] { return ConnectionAlive && db.inTransaction(); };
    prompter.modalWatcher = [this](bool open) {
        if (open)
            commandDepth_.push_back(0);
        else if (commandDepth_.size() > 1)
            commandDepth_.pop_back();
    };
}

Session::~Session()
{
    delete MfCodeIndexForm.data();
    db.beforeStatement = nullptr;
    db.connectionLost = nullptr;
    prompter.modalWatcher = nullptr;
    prompter.transactionOpen = nullptr;
    if (g_current == this)
        g_current = nullptr;
}

Db& Session::sideDb()
{
    if (!side_ || !side_->isOpen()) {
        side_ = std::make_unique<Db>();
        side_->open(db.params());
        // A row that this client's own open transaction holds would wait here forever (the
        // server sees no deadlock between two sessions of which one is idle): give up instead.
        side_->exec(QStringLiteral("set lock_timeout = '10s'"));
    }
    return *side_;
}

Session& Session::current()
{
    if (!g_current)
        throw SysError(QStringLiteral("程序没有当前会话"), 1);
    return *g_current;
}

bool Session::hasCurrent() { return g_current != nullptr; }

void Session::setCurrent(Session* s) { g_current = s; }

void Session::readIdentity()
{
    Result r = db.run(QStringLiteral("select pid, backend_start::text from pg_stat_activity where pid = pg_backend_pid()"));
    SessionSpid = r.text(0, 0).trimmed();
    appStartTime = r.text(0, 1);
}

void Session::openStartupLists()
{
    DataTypeList.open(db, QStringLiteral("Select Code,msgText from sys_Msg Where Class=?"), {QStringLiteral("DataType")});
    OperatorTypeList.open(db, QStringLiteral("Select Code,extCode,msgText from sys_Msg where Class=? Order by Left(Code::text,1), Code"),
                          {QStringLiteral("OperatorType")});
}

} // namespace kv

namespace kv {

void Session::openLogonLists()
{
    auto actions = [](const QString& cls) -> QString {
        return QStringLiteral(
                   "Select A.*,B.* from (Select Code as StatusCode,msgText as statusText from sys_Msg where Class='docStatus') A "
                   "left join (Select Code as ActCode,Code%10 as nextState,Code/10 as ActGroup,msgText,extCode from sys_Msg "
                   "where Class='")
               + cls + QStringLiteral("') B on A.StatusCode=B.ActGroup order by B.ActCode");
    };
    DocStatusList.open(db, QStringLiteral("Select Code,msgText from sys_Msg where Class='docStatus' Order by Code"));
    CurrencyList.open(db, QStringLiteral("Select CurCode,CDesc from Mf_Cur Order by curCode"));
    PayTermList.open(db, QStringLiteral("Select PTCode,CDesc from Mf_PayTerm Order by PTCode"));
    UserList.open(db, QStringLiteral("Select UserCode,CDesc from sys_User Order by UserCode"));
    LocationList.open(db, QStringLiteral("Select LocCode,CDesc from Mf_Loc Order by LocCode"));
    FaClassList.open(db, QStringLiteral("Select FaCode,CDesc from Fa_Class Order by FaCode"));
    DocActionXList.open(db, actions(QStringLiteral("docActionX")));
    qryDocActionDataSet.open(db, actions(QStringLiteral("docAction")));
}

} // namespace kv
