/*
 * Maps module codes to window factories and opens module windows. A single WindowRegistry keeps
 * list and edit factories per code; user-module codes go through one shared pair that is given the
 * code. listSlots and editSlots hold a QPointer to each code's open window so it can be reused.
 * The opening routines check rights, build into the slot and hand list windows to windowHost(),
 * which falls back to PlainHost when none is set. The extended-button routines drive the active
 * list's menu actions from an edit window, sharing Session's ActiveListForm, ActiveEditForm,
 * CurDocSid and OpenedFromList.
 */
#include "framework/Windows.h"

#include "core/Errors.h"
#include "framework/EditBaseForm.h"
#include "framework/Locks.h"
#include "framework/Module.h"
#include "framework/QryBaseForm.h"
#include "security/Rights.h"
#include "core/Services.h"
#include "core/Session.h"
#include "shell/ui/MenuActions.h"

#include <QtGui/QAction>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace kv {

// ---------------------------------------------------------------- host

namespace {
// Without a main window: list windows are top-level windows, and the last one shown is the
// active one.
class PlainHost : public WindowHost {
public:
    // In modal mode the list window becomes a child of the stack dialog d, so Qt deletes it when d
    // leaves scope, and its QPointer slot clears.
    void showListWindow(TqryBaseForm* w, bool modal) override
    {
        if (modal) {
            QDialog d;
            auto* l = new QVBoxLayout(&d);
            w->setParent(&d);
            l->addWidget(w);
            w->session().prompter.execModal(&d);
            return;
        }
        w->show();
        setActiveModuleForm(false, w);
    }
    // Only list windows are tracked. On closing, ActiveListForm is cleared only if it is this
    // list, so closing a background list leaves the active one alone.
    void setActiveModuleForm(bool closing, QWidget* w) override
    {
        auto* list = qobject_cast<TqryBaseForm*>(w);
        if (!list)
            return;
        if (closing) {
            if (list->session().ActiveListForm == list)
                list->session().ActiveListForm = nullptr;
        } else {
            list->session().ActiveListForm = list;
        }
    }
    // No host widget, so modal windows get no parent.
    QWidget* hostWidget() override { return nullptr; }
};

PlainHost g_plainHost;
// Null means no host has been set; windowHost() then returns g_plainHost.
WindowHost* g_host = nullptr;
} // namespace

WindowHost* windowHost() { return g_host ? g_host : &g_plainHost; }

void setWindowHost(WindowHost* host) { g_host = host; }

// ---------------------------------------------------------------- registry

WindowRegistry& WindowRegistry::instance()
{
    // A function-local static, built on first use.
    static WindowRegistry r;
    return r;
}

void WindowRegistry::userModules(UserListFactory list, UserEditFactory edit)
{
    userList_ = std::move(list);
    userEdit_ = std::move(edit);
}

// For user-module codes, the shared factory is wrapped with the code bound in, so callers see the
// usual one-argument factory. Otherwise QHash::value yields an empty std::function for unknown
// codes, which hasList reports as false.
WindowRegistry::ListFactory WindowRegistry::listFactory(int code) const
{
    if (isUserModuleCode(code) && userList_) {
        auto f = userList_;
        return [f, code](Session& s) { return f(s, code); };
    }
    return lists_.value(code);
}

WindowRegistry::EditFactory WindowRegistry::editFactory(int code) const
{
    if (isUserModuleCode(code) && userEdit_) {
        auto f = userEdit_;
        return [f, code](Session& s) { return f(s, code); };
    }
    return edits_.value(code);
}

// Drops both factories and deletes any open windows for the code. take() removes each slot, and a
// QPointer already cleared by destruction skips the delete. User-module factories are untouched.
void WindowRegistry::remove(int code)
{
    lists_.remove(code);
    edits_.remove(code);
    if (auto w = listSlots.take(code))
        delete w.data();
    if (auto w = editSlots.take(code))
        delete w.data();
}

// A fixed set of codes; any other code opens as a child window.
bool isModalModule(int code)
{
    switch (code) {
    case 100150: case 700110: case 800165: case 800210: case 800220: case 800230: case 900100: case 900290:
        return true;
    default: return false;
    }
}

// ---------------------------------------------------------------- opening

TqryBaseForm* loadModuleForm(Session& s, int code, bool modal)
{
    // The access right is checked before any window is looked up or built.
    CheckAuthority(s, s.SysLogUserCode, QStringLiteral("Acs"), code);
    auto& reg = WindowRegistry::instance();
    // operator[] inserts an empty QPointer for a new code. A live window is reused;
    // WA_DeleteOnClose clears the pointer on close, so the next call builds a fresh one.
    QPointer<TqryBaseForm>& slot = reg.listSlots[code];
    if (!slot) {
        auto factory = reg.listFactory(code);
        if (!factory)
            RaiseSysError(s, code, QStringLiteral("设计错误,模块") + QString::number(code) + QStringLiteral("的列表窗口未找到"), 1);
        slot = factory(s);
        slot->setAttribute(Qt::WA_DeleteOnClose);
        // The factory's window must carry the requested code as its Tag; on a mismatch it is
        // deleted before the error is raised.
        if (slot->Tag() != code) {
            delete slot.data();
            RaiseSysError(s, code, QStringLiteral("loadModuleForm调用无效，加载的窗口标识值不等于指定的模块代码") + QString::number(code), 1);
        }
    }
    TqryBaseForm* w = slot;
    windowHost()->showListWindow(w, modal);
    return w;
}

namespace {
// Keeps one edit window per slot. If its modal loop is already running, it only reloads for the
// new document and throws Abort. Otherwise it runs setUp, FormShow and a modal exec, then clears
// the slot and defers deletion. Any result but Accepted throws Abort, so callers continue only
// after an accepted close.
void ShowEditForm(Session& s, QPointer<TEditBaseForm>& slot, const WindowRegistry::EditFactory& factory, int docSid, bool preview)
{
    if (!slot)
        slot = factory(s);
    TEditBaseForm* w = slot;
    // Set before FormShow, which reads them.
    w->BaseDocSid = docSid;
    w->BasePreviewMode = preview;
    if (w->modalRunning) {
        // Already open: it shows the new document, and the caller goes no further.
        w->FormShow();
        throw Abort{};
    }
    w->setUp();
    w->FormShow();
    w->modalRunning = true;
    const int result = s.prompter.execModal(w);
    w->modalRunning = false;
    w->closed();
    slot = nullptr;
    w->deleteLater();
    if (result != QDialog::Accepted)
        throw Abort{};
}
} // namespace

void OpenEditForm(Session& s, int code, int docSid, bool preview, bool fromList)
{
    // TryToDoExtendedButtonAction later refuses when this is false.
    s.OpenedFromList = fromList;
    auto& reg = WindowRegistry::instance();
    auto factory = reg.editFactory(code);
    // A module with no edit window gets a different refusal when asked for a preview.
    if (!factory)
        refuse(s, preview ? QStringLiteral("指定的模块不能预览..")
                          : QStringLiteral("设计错误,模块") + QString::number(code) + QStringLiteral("的编辑窗口未找到"));
    ShowEditForm(s, reg.editSlots[code], factory, docSid, preview);
}

void openModule(Session& s, int code, const QString& nodeText)
{
    auto& reg = WindowRegistry::instance();
    const QString unavailable = QStringLiteral("被选中的模块:") + QString::number(code) + nodeText + QStringLiteral("不可用..");
    if (code == 100110) {
        // The settings window: the one row of sys_Coinfo.
        CheckAuthority(s, s.SysLogUserCode, QStringLiteral("Acs"), code);
        if (!reg.hasEdit(code))
            refuse(s, unavailable);
        CheckDocLock(s, code, s.settings.CoSid, QStringLiteral("acs"), true, false, false);
        OpenEditForm(s, code, s.settings.CoSid, false, false);
        return;
    }
    // User-module list windows always open as child windows; isModalModule is not consulted.
    if (isUserModuleCode(code)) {
        CheckAuthority(s, s.SysLogUserCode, QStringLiteral("Acs"), code);
        if (!reg.hasList(code))
            refuse(s, unavailable);
        loadModuleForm(s, code, false);
        return;
    }
    // For built-in codes, availability is reported before the access check, which loadModuleForm
    // makes.
    if (!reg.hasList(code))
        refuse(s, unavailable);
    loadModuleForm(s, code, isModalModule(code));
}

// ---------------------------------------------------------------- extended buttons

void TryToDoExtendedButtonAction(Session& s, TEditBaseForm& edit, int action, const QString& name)
{
    // Only an edit window opened from a list can step through that list, and the active list must
    // have the same Tag.
    if (!s.OpenedFromList)
        refuse(s, QStringLiteral("此窗口由快捷方式打开，不能执行 ") + name + QStringLiteral(" 操作.."));
    auto* list = qobject_cast<TqryBaseForm*>(s.ActiveListForm.data());
    if (!list || list->Tag() != edit.Tag())
        RaiseSysError(s, edit.Tag(), QStringLiteral("错误的TryToDoExtendedButtonAction调用，当前列表窗口和当前编辑窗口的Tag不一致"), 1);
    DataSet& rows = list->BaseFormDataSet;
    // Delete and Copy act on the list's current row, so that row must be the open document.
    if ((action == 1 || action == 3) && list->currentSid() != s.CurDocSid)
        refuse(s, QStringLiteral("错误,当前打开的文件不在列表窗口内，不能") + name + QStringLiteral("\r\n") + QStringLiteral("请重新打开文件"));
    switch (action) {
    // After a delete, the row the list now stands on is opened; an emptied list closes the edit
    // window.
    case 1:
        RunMenuAction(s, list->BaseFormPM_Del, false);
        if (!rows.isEmpty())
            RunMenuAction(s, list->BaseFormPM_Open, false);
        else
            edit.reject();
        break;
    case 2: RunMenuAction(s, list->BaseFormPM_New, false); break;
    case 3: RunMenuAction(s, list->BaseFormPM_CopyFile, false); break;
    case 4:
        // recNo counts from 1. With 3 rows at recNo 1, Prior is refused; at recNo 3, Next is
        // refused; at recNo 2, Next moves to row 3 and opens it.
        if (rows.recNo() <= 1)
            refuse(s, QStringLiteral("没有上一文件.."));
        rows.prior();
        RunMenuAction(s, list->BaseFormPM_Open, false);
        break;
    case 5:
        if (rows.recNo() >= rows.recordCount())
            refuse(s, QStringLiteral("没有下一文件.."));
        rows.next();
        RunMenuAction(s, list->BaseFormPM_Open, false);
        break;
    default: break;
    }
    // The n/m label is refreshed after every action.
    ShowRecCount(s, edit.Tag());
}

void ShowRecCount(Session& s, int code)
{
    auto* edit = qobject_cast<TEditBaseForm*>(s.ActiveEditForm.data());
    auto* list = qobject_cast<TqryBaseForm*>(s.ActiveListForm.data());
    // Only when both active windows belong to this module and the edit window has the label.
    if (!edit || !list || edit->Tag() != code || list->Tag() != code || !edit->LabelRecCount)
        return;
    // The position is 0 when the list's current row is not the open document, or for a new one
    // (CurDocSid 0). Example: row 4 of 10 gives "4/10"; a new document gives "0/10".
    const int n = list->currentSid() == s.CurDocSid && s.CurDocSid != 0 ? list->BaseFormDataSet.recNo() : 0;
    edit->LabelRecCount->setText(QString::number(n) + QStringLiteral("/") + QString::number(list->BaseFormDataSet.recordCount()));
}

void RefreshListAfterEdit(Session& s, int code, int sid, bool* listNeedsRefresh, bool force)
{
    auto* list = qobject_cast<TqryBaseForm*>(s.ActiveListForm.data());
    // Needs force. A null flag pointer means refresh unconditionally; otherwise refresh only while
    // the flag is true, then clear it. The record count is updated either way.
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
    // The width warning only appears in diagnostic mode.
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
    // Every bit of flag must be set. Flag 6 with Tag 4 gives false; with Tag 7, true. A missing
    // property reads as 0, and a null control gives false.
    return control && (control->property("Tag").toInt() & flag) == flag;
}

void SetTagFlag(QObject* control, int flag, bool clear)
{
    if (!control)
        return;
    const int tag = control->property("Tag").toInt();
    // Other bits are kept. Tag 5 with flag 2 gives 7; clearing flag 4 from 5 gives 1.
    control->setProperty("Tag", clear ? (tag & ~flag) : (tag | flag));
}

} // namespace kv
