#pragma once
// Module windows: which window classes a module code has, how they are opened and found, and
// the small routines every module window uses on its controls.
#include "core/DataSet.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>

class QWidget;

namespace kv {

class Session;
class TqryBaseForm;
class TEditBaseForm;

// Where module windows live: the main window's child area.  Without a main window (tests,
// tools) list windows are plain windows.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    // Shows a list window as a child (or modally, for modules that work that way).
    virtual void showListWindow(TqryBaseForm* w, bool modal) = 0;
    // A list window was activated or is closing (the tab strip, tool bar and filter page).
    virtual void setActiveModuleForm(bool closing, QWidget* w) = 0;
    // The parent of modal windows.
    virtual QWidget* hostWidget() = 0;
};
WindowHost* windowHost();
void setWindowHost(WindowHost* host); // nullptr: the plain fallback

// The window classes of the modules, registered once at start-up by each module area.
class WindowRegistry {
public:
    using ListFactory = std::function<TqryBaseForm*(Session&)>;
    using EditFactory = std::function<TEditBaseForm*(Session&)>;
    // User-defined modules share one pair of generic windows, given the module code.
    using UserListFactory = std::function<TqryBaseForm*(Session&, int code)>;
    using UserEditFactory = std::function<TEditBaseForm*(Session&, int code)>;

    static WindowRegistry& instance();
    void list(int code, ListFactory f) { lists_[code] = std::move(f); }
    void edit(int code, EditFactory f) { edits_[code] = std::move(f); }
    void userModules(UserListFactory list, UserEditFactory edit);
    ListFactory listFactory(int code) const;
    EditFactory editFactory(int code) const;
    bool hasList(int code) const { return bool(listFactory(code)); }
    bool hasEdit(int code) const { return bool(editFactory(code)); }
    void remove(int code);

    // The open windows: one list window per module, one edit window per class.
    QHash<int, QPointer<TqryBaseForm>> listSlots;
    QHash<int, QPointer<TEditBaseForm>> editSlots;

private:
    QHash<int, ListFactory> lists_;
    QHash<int, EditFactory> edits_;
    UserListFactory userList_;
    UserEditFactory userEdit_;
};

// Modules whose windows open modally rather than as children.
bool isModalModule(int code);

// Opens (or brings forward) the module's list window, after the access right.
TqryBaseForm* loadModuleForm(Session& s, int code, bool modal);
// Opens the module's edit window on a document (0: a new one).  Returns normally when the
// window closed having changed data; stops the caller silently otherwise, and when the window
// was already open (it reloads for the new document).
void OpenEditForm(Session& s, int code, int docSid, bool preview, bool fromList);
// What a leaf of the navigation tree opens.
void openModule(Session& s, int code, const QString& nodeText);

// The edit window's New (2), Copy (3), Delete (1), Prior (4) and Next (5) through the list.
void TryToDoExtendedButtonAction(Session& s, TEditBaseForm& edit, int action, const QString& name);
// The edit window's "n/m" position in its list.
void ShowRecCount(Session& s, int code);
// After an edit: the list re-runs its query and finds the document again.
void RefreshListAfterEdit(Session& s, int code, int sid, bool* listNeedsRefresh, bool force);

// Control helpers.
void SetControlVisible(Session& s, QWidget* control, bool visible);
bool HasTagFlag(const QObject* control, int flag);
void SetTagFlag(QObject* control, int flag, bool clear = false);
inline bool HasTagFlag(const Field& f, int flag) { return (f.tag & flag) == flag; }
inline void SetTagFlag(Field& f, int flag, bool clear = false) { f.tag = clear ? (f.tag & ~flag) : (f.tag | flag); }

} // namespace kv
