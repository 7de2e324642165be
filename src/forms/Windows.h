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
// tools) module windows are plain windows.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    // Shows a module window (a list window, or a module's own window) as a child of the main
    // window; modal ones are run through execModalModuleWindow.
    virtual void showModuleWindow(QWidget* w, bool modal) = 0;
    // A module window was activated or is closing (the tab strip, tool bar and filter page).
    virtual void setActiveModuleForm(bool closing, QWidget* w) = 0;
    // The parent of modal windows.
    virtual QWidget* hostWidget() = 0;
};
WindowHost* windowHost();
void setWindowHost(WindowHost* host); // nullptr: the plain fallback

// Runs a module window modally in a dialog of its own: a list window becomes the active list
// while it runs (so edit windows refresh it after a save) and is closed through its close
// handler afterwards.
void execModalModuleWindow(Session& s, QWidget* w, QWidget* parent);

// The window classes of the modules.  Each module file registers its windows once, at program
// start, by one declaration beside its class (forms/ModuleKit.h); the class names are kept
// so that the built-in module table can be checked against what exists.  Tests may register
// windows of their own for a code; remove() brings back the module's own registration.
class WindowRegistry {
public:
    using ListFactory = std::function<TqryBaseForm*(Session&, int code)>;
    using EditFactory = std::function<TEditBaseForm*(Session&, int code)>;
    // A module whose window is neither a list nor an edit window.
    using OtherFactory = std::function<QWidget*(Session&, int code)>;

    struct Entry {
        ListFactory list;
        EditFactory edit;
        OtherFactory other;
        QString listClass, editClass, otherClass;
    };

    static WindowRegistry& instance();
    void list(int code, ListFactory f, const QString& className = {}, bool builtIn = false);
    void edit(int code, EditFactory f, const QString& className = {}, bool builtIn = false);
    void other(int code, OtherFactory f, const QString& className = {}, bool builtIn = false);
    // User-defined modules share one pair of generic windows.
    void userModules(ListFactory list, EditFactory edit);
    // Windows of no module that the main window opens by class name (the password change,
    // the user profile); made anew on each use, with module code 0.
    void named(const QString& className, OtherFactory f);
    OtherFactory namedFactory(const QString& className) const { return named_.value(className); }
    ListFactory listFactory(int code) const;
    EditFactory editFactory(int code) const;
    OtherFactory otherFactory(int code) const;
    bool hasList(int code) const { return bool(listFactory(code)); }
    bool hasEdit(int code) const { return bool(editFactory(code)); }
    bool hasOther(int code) const { return bool(otherFactory(code)); }
    // What the module files registered for the code (none: an empty entry).
    Entry builtIn(int code) const { return builtIn_.value(code); }
    QList<int> builtInCodes() const { return builtIn_.keys(); }
    // Back to the module's own registration; open windows of the code are closed.
    void remove(int code);

    // The open windows: one list window per module, one edit window and one other window per
    // module.
    QHash<int, QPointer<TqryBaseForm>> listSlots;
    QHash<int, QPointer<TEditBaseForm>> editSlots;
    QHash<int, QPointer<QWidget>> otherSlots;

private:
    template <class F>
    void set(int code, F Entry::*factory, QString Entry::*className, const F& f, const QString& name, bool builtIn);
    QHash<int, Entry> entries_, builtIn_;
    ListFactory userList_;
    EditFactory userEdit_;
    QHash<QString, OtherFactory> named_;
};

// Modules whose windows open modally rather than as children.
bool isModalModule(int code);

// Opens (or brings forward) the module's list window, after the access right.
TqryBaseForm* loadModuleForm(Session& s, int code, bool modal);
// Opens (or brings forward) the window of a module that has neither list nor edit window.
QWidget* loadOtherModuleForm(Session& s, int code, bool modal);
// Opens the module's edit window on a document (0: a new one).  Returns normally when the
// window closed having changed data; stops the caller silently otherwise, and when the window
// was already open (it reloads for the new document).
void OpenEditForm(Session& s, int code, int docSid, bool preview, bool fromList);
// Every way of opening an existing document for reading (list, workbench, extended open,
// the settings window): the access right on the module and on the document's location and
// department, the access lock, then the edit window.
void openDocument(Session& s, int code, int docSid, bool fromList);
// The right `flag` on the module and on the location and department the document carries in
// its table (the module's registry names the columns), at the authority level given.  Stops
// with the refusal.
void CheckDocAuthority(Session& s, int code, int docSid, const QString& flag, int level = 0);
// What a leaf of the navigation tree opens.
void openModule(Session& s, int code, const QString& nodeText);
// Makes the named window (WindowRegistry::named) and runs it as a modal dialog; returns its
// result.  The window is gone afterwards.
int execNamedWindow(Session& s, const QString& className, QWidget* parent);
// Right after a logon as sys while sys still has the default password: the password change,
// before anything else.  False when the user closed it without changing the password (the
// program then ends).
bool RequireNewSysPassword(Session& s, QWidget* parent);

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
