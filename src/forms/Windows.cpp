/*
 * Holds the module windows: which window a module code opens, how it is shown, and the helpers
 * that edit windows use to walk their list. A `WindowHost` decides where windows appear; if none
 * is installed, the plain host shows them as top-level windows. `WindowRegistry` maps codes to
 * factories and keeps one open window per code in its slots. The open functions check rights,
 * reuse or build the slot's window, verify its tag against the code, and then show it. Edit
 * windows always run modally and are discarded afterwards. The extended buttons drive the active
 * list's menu actions and read `Session`'s `ActiveListForm`, `CurDocSid` and `OpenedFromList`.
 */
#include "forms/Windows.h"

#include "core/Db.h"
#include "core/Errors.h"
#include "core/SqlText.h"
#include "forms/EditBaseForm.h"
#include "engine/Locks.h"
#include "engine/Module.h"
#include "forms/QryBaseForm.h"
#include "security/Rights.h"
#include "shell/Logon.h"
#include "core/Services.h"
#include "core/Session.h"
#include "shell/ui/MenuActions.h"

#include <QtGui/QAction>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <memory>

namespace kv {

// ---------------------------------------------------------------- host

namespace {
// Without a main window: module windows are top-level windows, and the last list shown is the
// active one.
class PlainHost : public WindowHost {
public:
    // A modal window runs with no parent. A non-modal one is shown and then reported as activated,
    // so it becomes the session's active list if it is one.
    void showModuleWindow(QWidget* w, bool modal) override
    {
        Session& s = Session::current();
        if (modal) {
            execModalModuleWindow(s, w, nullptr);
            return;
        }
        w->show();
        setActiveModuleForm(false, w);
    }
    // Activating any widget stores its cast to a list window, so activating a non-list window sets
    // `ActiveListForm` to null. Closing clears it only if the closing widget is the stored one.
    void setActiveModuleForm(bool closing, QWidget* w) override
    {
        if (!Session::hasCurrent())
            return;
        Session& s = Session::current();
        auto* list = qobject_cast<TqryBaseForm*>(w);
        if (closing) {
            if (s.ActiveListForm == w)
                s.ActiveListForm = nullptr;
        } else {
            s.ActiveListForm = list;
        }
    }
    QWidget* hostWidget() override { return nullptr; }
};

PlainHost g_plainHost;
// Stays null until `setWindowHost` installs a host; resetting it to null brings back the plain
// host.
WindowHost* g_host = nullptr;
} // namespace

WindowHost* windowHost() { return g_host ? g_host : &g_plainHost; }

void setWindowHost(WindowHost* host) { g_host = host; }

void execModalModuleWindow(Session& s, QWidget* w, QWidget* parent)
{
    // The guarded pointer notices a window that deletes itself while the modal loop runs, for
    // example through `WA_DeleteOnClose`, so nothing after the loop touches freed memory.
    QPointer<QWidget> window = w;
    // A window that is already a dialog runs as it is. It is reported as closing afterwards only
    // if it still exists.
    if (auto* dialog = qobject_cast<QDialog*>(w)) {
        windowHost()->setActiveModuleForm(false, w);
        s.prompter.execModal(dialog);
        if (window)
            windowHost()->setActiveModuleForm(true, w);
        return;
    }
    // Any other widget is wrapped in a stack dialog with zero margins, so it fills the dialog,
    // which starts at the widget's size and follows its title.
    QDialog d(parent);
    d.setWindowTitle(w->windowTitle());
    d.setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    auto* l = new QVBoxLayout(&d);
    l->setContentsMargins(0, 0, 0, 0);
    // Now that `w` is a child of `d`, it is destroyed together with `d` when this function
    // returns, unless its own close has already deleted it.
    w->setParent(&d);
    l->addWidget(w);
    d.resize(w->size());
    QObject::connect(w, &QWidget::windowTitleChanged, &d, &QWidget::setWindowTitle);
    windowHost()->setActiveModuleForm(false, w);
    s.prompter.execModal(&d);
    // The dialog's end is the window's close: its close handler runs and it leaves the
    // active-window bookkeeping.
    if (window)
        window->close();
}

// ---------------------------------------------------------------- registry

WindowRegistry& WindowRegistry::instance()
{
    // Built on first use and shared by every caller for the rest of the program.
    static WindowRegistry r;
    return r;
}

template <class F>
void WindowRegistry::set(int code, F Entry::*factory, QString Entry::*className, const F& f, const QString& name, bool builtIn)
{
    // `operator[]` creates the entry if it is missing, so registering a list and then an edit
    // window for the same code fills the one `Entry`. A `builtIn` registration is also copied
    // aside so `remove` can restore it.
    entries_[code].*factory = f;
    entries_[code].*className = name;
    if (builtIn) {
        builtIn_[code].*factory = f;
        builtIn_[code].*className = name;
    }
}

void WindowRegistry::list(int code, ListFactory f, const QString& className, bool builtIn)
{
    set(code, &Entry::list, &Entry::listClass, f, className, builtIn);
}

void WindowRegistry::edit(int code, EditFactory f, const QString& className, bool builtIn)
{
    set(code, &Entry::edit, &Entry::editClass, f, className, builtIn);
}

void WindowRegistry::other(int code, OtherFactory f, const QString& className, bool builtIn)
{
    set(code, &Entry::other, &Entry::otherClass, f, className, builtIn);
}

void WindowRegistry::userModules(ListFactory list, EditFactory edit)
{
    userList_ = std::move(list);
    userEdit_ = std::move(edit);
}

void WindowRegistry::named(const QString& className, OtherFactory f) { named_.insert(className, std::move(f)); }

// User-module codes ignore the per-code entries and all share one factory. For an unknown code,
// `value()` returns an empty `Entry`, whose empty function makes `hasList` false.
WindowRegistry::ListFactory WindowRegistry::listFactory(int code) const
{
    if (isUserModuleCode(code))
        return userList_;
    return entries_.value(code).list;
}

WindowRegistry::EditFactory WindowRegistry::editFactory(int code) const
{
    if (isUserModuleCode(code))
        return userEdit_;
    return entries_.value(code).edit;
}

WindowRegistry::OtherFactory WindowRegistry::otherFactory(int code) const { return entries_.value(code).other; }

// A code with a built-in registration gets it back; any other code loses its entry. `take` returns
// a null pointer when the code had no window or the window was already destroyed, and only live
// windows are deleted.
void WindowRegistry::remove(int code)
{
    if (builtIn_.contains(code))
        entries_[code] = builtIn_.value(code);
    else
        entries_.remove(code);
    if (auto w = listSlots.take(code))
        delete w.data();
    if (auto w = editSlots.take(code))
        delete w.data();
    if (auto w = otherSlots.take(code))
        delete w.data();
}

// Exactly the eight listed codes open modally; every other code opens as a child window.
bool isModalModule(int code)
{
    switch (code) {
    case 100150: case 700110: case 800165: case 800210: case 800220: case 800230: case 900100: case 900290:
        return true;
    default: return false;
    }
}

// ---------------------------------------------------------------- opening

namespace {
[[noreturn]] void wrongTag(Session& s, int code)
{
    RaiseSysError(s, code, QStringLiteral("loadModuleForm调用无效，加载的窗口标识值不等于指定的模块代码") + QString::number(code), 1);
}
} // namespace

// The access right is checked on every call, even when the window is already open and is only
// brought forward.
TqryBaseForm* loadModuleForm(Session& s, int code, bool modal)
{
    CheckAuthority(s, s.SysLogUserCode, QStringLiteral("Acs"), code);
    auto& reg = WindowRegistry::instance();
    QPointer<TqryBaseForm>& slot = reg.listSlots[code];
    if (!slot) {
        auto factory = reg.listFactory(code);
        // A missing factory is raised as a system error before any window is made.
        if (!factory)
            RaiseSysError(s, code, QStringLiteral("设计错误,模块") + QString::number(code) + QStringLiteral("的列表窗口未找到"), 1);
        slot = factory(s, code);
        // Closing the window deletes it, which nulls the slot, so the next call builds a fresh
        // window.
        slot->setAttribute(Qt::WA_DeleteOnClose);
        // A window whose tag differs from the code is deleted before the error, so the slot is
        // empty again.
        if (slot->Tag() != code) {
            delete slot.data();
            wrongTag(s, code);
        }
    }
    TqryBaseForm* w = slot;
    windowHost()->showModuleWindow(w, modal);
    return w;
}

QWidget* loadOtherModuleForm(Session& s, int code, bool modal)
{
    CheckAuthority(s, s.SysLogUserCode, QStringLiteral("Acs"), code);
    auto& reg = WindowRegistry::instance();
    QPointer<QWidget>& slot = reg.otherSlots[code];
    if (!slot) {
        auto factory = reg.otherFactory(code);
        if (!factory)
            RaiseSysError(s, code, QStringLiteral("设计错误,模块") + QString::number(code) + QStringLiteral("的窗口未找到"), 1);
        slot = factory(s, code);
        slot->setAttribute(Qt::WA_DeleteOnClose);
        // These windows carry their code in a dynamic `Tag` property. A window without that
        // property reads as 0 and fails the check.
        if (slot->property("Tag").toInt() != code) {
            delete slot.data();
            wrongTag(s, code);
        }
    }
    QWidget* w = slot;
    windowHost()->showModuleWindow(w, modal);
    return w;
}

namespace {
// An existing slot window is reused. The document and the preview mode are set before `FormShow`
// so that it loads the right record.
void ShowEditForm(Session& s, QPointer<TEditBaseForm>& slot, const WindowRegistry::EditFactory& factory, int code, int docSid, bool preview)
{
    if (!slot)
        slot = factory(s, code);
    TEditBaseForm* w = slot;
    w->BaseDocSid = docSid;
    w->BasePreviewMode = preview;
    if (w->modalRunning) {
        // Already open: it shows the new document, and the caller goes no further.
        w->FormShow();
        throw Abort{};
    }
    try {
        // FormShow sets the window up on its first show, after the registrations a concrete
        // window makes in its show handler.
        w->FormShow();
    } catch (...) {
        // A window that could not open leaves nothing behind: no active window, current
        // document, copy source or lock.
        w->closed();
        slot = nullptr;
        delete w;
        throw;
    }
    // The flag marks the window as running, so a second open for this code only reloads it and
    // aborts instead of nesting another modal loop.
    w->modalRunning = true;
    const int result = s.prompter.execModal(w);
    w->modalRunning = false;
    w->closed();
    slot = nullptr;
    // The slot is cleared first, then deletion is deferred to the event loop. A normal return
    // therefore means only that the dialog was accepted.
    w->deleteLater();
    if (result != QDialog::Accepted)
        throw Abort{};
}
} // namespace

void OpenEditForm(Session& s, int code, int docSid, bool preview, bool fromList)
{
    // `TryToDoExtendedButtonAction` reads this flag and refuses its actions when the window was
    // not opened from a list.
    s.OpenedFromList = fromList;
    auto& reg = WindowRegistry::instance();
    auto factory = reg.editFactory(code);
    // A module with no edit window gets a different refusal for a preview than for an open.
    if (!factory)
        refuse(s, preview ? QStringLiteral("指定的模块不能预览..")
                          : QStringLiteral("设计错误,模块") + QString::number(code) + QStringLiteral("的编辑窗口未找到"));
    ShowEditForm(s, reg.editSlots[code], factory, code, docSid, preview);
}

void CheckDocAuthority(Session& s, int code, int docSid, const QString& flag, int level)
{
    // A module kept to the administrators or to sys keeps that rule on every way in: opening,
    // status actions, printing, not only its list.
    level = qMax(level, windowAuthorityLevel(code));
    // With a `docSid` of 0 or less, as for a new document, nothing is looked up; location and
    // department stay empty and only the module right applies.
    QString loc, dept, secondLoc;
    if (docSid > 0) {
        // The document's own location and department, as stored: what a list showed may be
        // stale, and a list need not show them at all.
        // Registry columns that the table does not have are left out, as if not named.
        Result m = s.db.run(QStringLiteral(
                                "select M.TblName, L.attname, D.attname, X.attname from sys_ModList M "
                                "left join pg_attribute L on L.attrelid = to_regclass(lower(M.TblName)) and L.attnum > 0 and not L.attisdropped "
                                "and lower(L.attname) = lower(trim(M.locFldName)) "
                                "left join pg_attribute X on X.attrelid = to_regclass(lower(M.TblName)) and X.attnum > 0 and not X.attisdropped "
                                "and lower(X.attname) = lower(trim(M.xLocFldName)) "
                                "left join pg_attribute D on D.attrelid = to_regclass(lower(M.TblName)) and D.attnum > 0 and not D.attisdropped "
                                "and lower(D.attname) = lower(trim(M.DeptFldName)) "
                                "where M.ModCode = ?"),
                            {code});
        // Each column name comes from the `pg_attribute` join, so it is empty when the table lacks
        // that column or the module has no registry row.
        const QString table = m.rows() ? m.text(0, 0).trimmed() : QString();
        const QString locField = m.rows() ? m.text(0, 1).trimmed() : QString();
        const QString deptField = m.rows() ? m.text(0, 2).trimmed() : QString();
        const QString secondField = m.rows() ? m.text(0, 3).trimmed() : QString();
        if (!table.isEmpty() && (!locField.isEmpty() || !deptField.isEmpty())) {
            // Every missing column is selected as null, so the result always has three columns in
            // a fixed order. For example, with only a location column the select list is that
            // column cast to text, followed by two nulls.
            QString cols = locField.isEmpty() ? QStringLiteral("null") : sql::identifier(locField) + QStringLiteral("::text");
            cols += deptField.isEmpty() ? QStringLiteral(", null") : QStringLiteral(", ") + sql::identifier(deptField) + QStringLiteral("::text");
            cols += secondField.isEmpty() ? QStringLiteral(", null") : QStringLiteral(", ") + sql::identifier(secondField) + QStringLiteral("::text");
            Result r = s.db.run(QStringLiteral("select ") + cols + QStringLiteral(" from ") + sql::identifier(table) + QStringLiteral(" where Sid = ?"),
                                {docSid});
            // Anything other than exactly one row, such as a deleted document, leaves all three
            // values empty.
            if (r.rows() == 1) {
                loc = r.text(0, 0).trimmed();
                dept = r.text(0, 1).trimmed();
                secondLoc = r.text(0, 2).trimmed();
            }
        }
    }
    // A document between two locations may be read by the users of either, as its list shows
    // it to them: the receiving location waits for what is sent.  Everything else is the
    // right of its main location.
    if (flag.trimmed().compare(QLatin1String("Acs"), Qt::CaseInsensitive) == 0 && !loc.isEmpty() && !secondLoc.isEmpty()
        && !CheckAuthority(s, s.SysLogUserCode, flag, code, level, dept, false, true, loc))
        loc = secondLoc;
    CheckAuthority(s, s.SysLogUserCode, flag, code, level, dept, true, false, loc);
}

// The order matters: the right is checked before the lock, and both before any window is built.
void openDocument(Session& s, int code, int docSid, bool fromList)
{
    CheckDocAuthority(s, code, docSid, QStringLiteral("Acs"));
    CheckDocLock(s, code, docSid, QStringLiteral("acs"), true, false, false);
    OpenEditForm(s, code, docSid, false, fromList);
}

void openModule(Session& s, int code, const QString& nodeText)
{
    auto& reg = WindowRegistry::instance();
    const QString unavailable = QStringLiteral("被选中的模块:") + QString::number(code) + nodeText + QStringLiteral("不可用..");
    // The settings module opens its single record, `CoSid`, straight in its edit window.
    if (code == 100110) {
        // The settings window: the one row of sys_Coinfo.
        CheckAuthority(s, s.SysLogUserCode, QStringLiteral("Acs"), code);
        if (!reg.hasEdit(code))
            refuse(s, unavailable);
        openDocument(s, code, s.settings.CoSid, false);
        return;
    }
    // User modules always open their shared list window non-modally.
    if (isUserModuleCode(code)) {
        CheckAuthority(s, s.SysLogUserCode, QStringLiteral("Acs"), code);
        if (!reg.hasList(code))
            refuse(s, unavailable);
        loadModuleForm(s, code, false);
        return;
    }
    // A list window takes precedence over a module's own window when both are registered.
    if (reg.hasList(code))
        loadModuleForm(s, code, isModalModule(code));
    else if (reg.hasOther(code))
        loadOtherModuleForm(s, code, isModalModule(code));
    else
        refuse(s, unavailable);
}

int execNamedWindow(Session& s, const QString& className, QWidget* parent)
{
    auto factory = WindowRegistry::instance().namedFactory(className);
    if (!factory)
        RaiseSysError(s, 0, QStringLiteral("设计错误,窗口") + className + QStringLiteral("未找到"), 1);
    // The `unique_ptr` is the only owner that deletes the window. If a parent is set, Qt detaches
    // the child from it on deletion.
    std::unique_ptr<QWidget> w(factory(s, 0));
    auto* dialog = qobject_cast<QDialog*>(w.get());
    if (!dialog)
        RaiseSysError(s, 0, QStringLiteral("设计错误,窗口") + className + QStringLiteral("不是对话框"), 1);
    if (parent) {
        dialog->setParent(parent, dialog->windowFlags() | Qt::Dialog);
        dialog->setWindowModality(Qt::ApplicationModal);
    }
    // A window that deletes itself on close must not be deleted twice.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    return s.prompter.execModal(dialog);
}

bool RequireNewSysPassword(Session& s, QWidget* parent)
{
    // Nothing is required, and `true` is returned, unless a sys user is logged on and sys still
    // has the default password.
    if (!s.LoggedOn || !s.isSysUser() || !sysHasDefaultPassword(s))
        return true;
    return execNamedWindow(s, QStringLiteral("TfrmChgPassword"), parent) == QDialog::Accepted;
}

// ---------------------------------------------------------------- extended buttons

void TryToDoExtendedButtonAction(Session& s, TEditBaseForm& edit, int action, const QString& name)
{
    if (!s.OpenedFromList)
        refuse(s, QStringLiteral("此窗口由快捷方式打开，不能执行 ") + name + QStringLiteral(" 操作.."));
    auto* list = qobject_cast<TqryBaseForm*>(s.ActiveListForm.data());
    // The action works through the active list, so that list must belong to the same module as the
    // edit window.
    if (!list || list->Tag() != edit.Tag())
        RaiseSysError(s, edit.Tag(), QStringLiteral("错误的TryToDoExtendedButtonAction调用，当前列表窗口和当前编辑窗口的Tag不一致"), 1);
    DataSet& rows = list->BaseFormDataSet;
    // Delete and Copy act on the list's current row, so that row must be the document the window
    // shows.
    if ((action == 1 || action == 3) && list->currentSid() != s.CurDocSid)
        refuse(s, QStringLiteral("错误,当前打开的文件不在列表窗口内，不能") + name + QStringLiteral("\r\n") + QStringLiteral("请重新打开文件"));
    // The list's commands run as the user would run them from its popup; what they did decides
    // whether the action goes on: a refused delete opens no other document, a refused open
    // leaves the list on the document the window shows.
    auto open = [&](int recNo) {
        const int back = rows.recNo();
        rows.moveTo(recNo - 1);
        const int target = list->currentSid();
        RunMenuAction(s, list->BaseFormPM_Open, false);
        if (edit.BaseDocSid != target) {
            rows.moveTo(back - 1);
            throw Abort{};
        }
    };
    switch (action) {
    case 1: {
        const int sid = s.CurDocSid;
        // The document's Sid is kept before the delete, because if its row still exists afterwards
        // the delete did not happen and the action stops.
        RunMenuAction(s, list->BaseFormPM_Del, false);
        if (s.db.run(QStringLiteral("select 1 from ") + sql::identifier(list->module().TblName) + QStringLiteral(" where Sid = ?"), {sid}).rows() > 0)
            throw Abort{};
        // After a delete, the list's new current row is opened. If the list is now empty, the edit
        // window is rejected.
        if (!rows.isEmpty())
            RunMenuAction(s, list->BaseFormPM_Open, false);
        else
            edit.reject();
        break;
    }
    case 2: RunMenuAction(s, list->BaseFormPM_New, false); break;
    case 3: RunMenuAction(s, list->BaseFormPM_CopyFile, false); break;
    case 4:
        // Prior is refused on the first record and Next on the last, so `open` never moves outside
        // 1 to `recordCount`.
        if (rows.recNo() <= 1)
            refuse(s, QStringLiteral("没有上一文件.."));
        open(rows.recNo() - 1);
        break;
    case 5:
        if (rows.recNo() >= rows.recordCount())
            refuse(s, QStringLiteral("没有下一文件.."));
        open(rows.recNo() + 1);
        break;
    default: break;
    }
    ShowRecCount(s, edit.Tag());
}

void ShowRecCount(Session& s, int code)
{
    auto* edit = qobject_cast<TEditBaseForm*>(s.ActiveEditForm.data());
    auto* list = qobject_cast<TqryBaseForm*>(s.ActiveListForm.data());
    if (!edit || !list || edit->Tag() != code || list->Tag() != code || !edit->LabelRecCount)
        return;
    // The position is shown only when the list's current row is the open document. For example, a
    // new document (`CurDocSid` 0) in a list of 10 shows "0/10".
    const int n = list->currentSid() == s.CurDocSid && s.CurDocSid != 0 ? list->BaseFormDataSet.recNo() : 0;
    edit->LabelRecCount->setText(QString::number(n) + QStringLiteral("/") + QString::number(list->BaseFormDataSet.recordCount()));
}

void RefreshListAfterEdit(Session& s, int code, int sid, bool* listNeedsRefresh, bool force)
{
    auto* list = qobject_cast<TqryBaseForm*>(s.ActiveListForm.data());
    // The list is refreshed only when it belongs to this module, `force` is set, and the caller's
    // flag is either absent or true. The flag is then cleared so the next call skips the refresh.
    if (list && list->Tag() == code && force && (!listNeedsRefresh || *listNeedsRefresh)) {
        list->refreshKeepPos(sid);
        if (listNeedsRefresh)
            *listNeedsRefresh = false;
    }
    ShowRecCount(s, code);
}

// ---------------------------------------------------------------- control helpers

void SetControlVisible(Session& s, QWidget* control, bool visible)
{
    if (!control)
        return;
    // In diagnostic mode, a control wider than 8191 pixels triggers a warning before its
    // visibility changes.
    if (s.diagnosticMode && control->width() > 8191)
        s.prompter.message(QStringLiteral("请注意：当前控件") + control->objectName() + QStringLiteral("的宽度") + QString::number(control->width())
                               + QStringLiteral("大于系统允许使用的最大值") + QStringLiteral("8191") + QStringLiteral("\r\n")
                               + QStringLiteral("可能造成控件不能被有效隐藏"),
                           MsgKind::Warning);
    // Hidden controls stay where they are, so layout customisation still finds them.
    control->setVisible(visible);
}

bool HasTagFlag(const QObject* control, int flag)
{
    // Every bit of `flag` must be set. For example, a tag of 6 has flag 2 but not flag 3. A flag
    // of 0 is true for any non-null control.
    return control && (control->property("Tag").toInt() & flag) == flag;
}

void SetTagFlag(QObject* control, int flag, bool clear)
{
    if (!control)
        return;
    const int tag = control->property("Tag").toInt();
    // A missing `Tag` property reads as 0. Clearing removes only the flag's bits, and setting
    // keeps the other bits.
    control->setProperty("Tag", clear ? (tag & ~flag) : (tag | flag));
}

} // namespace kv
