#pragma once
// What the main window shows and does, without its widgets: the navigation tree of the
// user's modules, the workbench of documents in flow, the notice board, the online users with
// the forced log-off, and the logout.
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <vector>

namespace kv {

class Session;

// ---------------------------------------------------------------- navigation tree

// A node: groups carry their group code in `code`, modules their module code (as `state`),
// the report folder 999, reports their Sid.
struct NavNode {
    QString text;
    qint64 state = 0;
    QString code;
    std::vector<NavNode> children;
};
inline constexpr int kReportFolderState = 999;

// The groups of modules the user may open, each with its document modules and a "查询" folder
// of query modules, then "综合报表" with the general reports granted to the user.
std::vector<NavNode> navigationGroups(Session& s);

// ---------------------------------------------------------------- workbench

struct WorkbenchType {
    int modCode = 0;
    QString name;
    bool noCheckNeed = false;
    QString filter;      // docListFilter and BaseDocFilter, user macros replaced
    QString table, numberField, locField, dateField;
};

struct WorkbenchDoc {
    int sid = 0;
    int status = 0;
    QString number;
};

struct WorkbenchStatus {
    int code = 0;
    QString text;
};

struct WorkbenchData {
    std::vector<WorkbenchStatus> statuses;
    std::vector<WorkbenchType> types;
    // per type (same order as `types`), its documents (any status)
    std::vector<std::vector<WorkbenchDoc>> docs;
    // Does the type appear under the status?  Modules without a check step skip 2, 3 and 4.
    static bool typeUnderStatus(const WorkbenchType& t, int status)
    {
        return !(t.noCheckNeed && status >= 2 && status <= 4);
    }
};

// The statuses and document types (rebuilding) and their documents.  With `byDate`, a
// document counts when it was saved, checked or approved, or is dated, within from..to.
WorkbenchData loadWorkbench(Session& s, bool byDate, const QDate& from, const QDate& to);

// ---------------------------------------------------------------- notice board

struct Notice {
    QDateTime time;
    QString userCode, userName, text;
};
// Notices from `start` on, only those newer than `after` when it is valid.
std::vector<Notice> loadNotices(Session& s, const QDate& start, const QDateTime& after = {});
// The text a notice adds to the board: time "YYYYMMDD hh:mm:ss" + name + ":" + CRLF + text + CRLF.
QString noticeText(const Notice& n);
// "发布": refuses an empty text (the message is shown and the command stops).
void publishNotice(Session& s, const QString& text, int modCode);
// "清除" for administrators, after confirmation; returns false when declined.
bool clearNotices(Session& s, int modCode);

// ---------------------------------------------------------------- online users

// Dead sessions swept (without this session's own rows, unlike the logon's sweep).
void sweepDeadSessions(Session& s);
// "注销" of the online-user row `sid` shown as `onlineUser`: every refusal of the rules,
// then the session is terminated in the same statement that checks it is still the one the
// row names (pid and start time), so a reused pid is never hit.  Returns true when done.
bool forceLogoff(Session& s, int sid, const QString& onlineUser, int modCode);

// ---------------------------------------------------------------- closing

// The own locks and online row removed, "logout" written (when logged on and connected).
void logout(Session& s);

} // namespace kv
