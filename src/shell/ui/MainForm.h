#pragma once
// The main window: an MDI area for the module windows, menus, tool bar and status bar.  Its
// creation runs the start-up checks of the server and the database; only a window whose
// checks all passed is ready.
#include "shell/Session.h"

#include <QtWidgets/QMainWindow>

class QLabel;
class QMdiArea;

namespace kv {

class TMainForm : public QMainWindow, public UiHooks {
    Q_OBJECT
public:
    explicit TMainForm(Session& s, QWidget* parent = nullptr);
    ~TMainForm() override;

    bool ready() const { return ready_; }
    QMdiArea* mdiArea() const { return mdi_; }
    // Status-bar panels 0..3.
    QLabel* statusPanel(int i) const { return panels_[i]; }
    // The hourglass before statements may be switched off (during timer work).
    void setBusyCursorEnabled(bool on) { busyCursorEnabled_ = on; }

    // UiHooks
    void busy() override;
    void processPendingInput() override;
    void closeMainWindow() override;
    void stopTimers() override;
    QString activeWindowCaption() const override;
    QString focusedControlName() const override;
    void setStatusText(int panel, const QString& text) override;
    void setNoticeEditor(bool canNotice, int maxLen) override;
    void loggedOn() override;

    // Menu "锁定系统": the lock screen until the logon password is typed again.
    void LockSystem();

private:
    void loadBackground();
    Session& s_;
    QMdiArea* mdi_;
    QLabel* panels_[4];
    bool ready_ = false;
    bool busyCursorEnabled_ = true;
    bool restorePending_ = false;
};

} // namespace kv
