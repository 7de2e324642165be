/*
 * Implements the main window and serves as the session's UiHooks. The constructor builds a tabbed
 * MDI area, four status labels and a system menu, registers itself as the session's ui, and only
 * then runs the start-up checks, whose result becomes ready(). Session code drives the interface
 * through the hooks: busy() shows a wait cursor until the event loop is idle,
 * processPendingInput() runs queued non-input events, and loggedOn() enables the lock command.
 */
#include "shell/ui/MainForm.h"

#include "shell/Startup.h"
#include "shell/ui/LockForm.h"

#include <QtCore/QTimer>
#include <QtGui/QPixmap>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>

namespace kv {

TMainForm::TMainForm(Session& s, QWidget* parent) : QMainWindow(parent), s_(s)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QApplication::applicationDisplayName());
    resize(1200, 800);
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("MdiArea"));
    mdi_->setViewMode(QMdiArea::TabbedView);
    mdi_->setTabsClosable(true);
    setCentralWidget(mdi_);
    for (int i = 0; i < 4; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        statusBar()->addPermanentWidget(panels_[i], i == 0 ? 1 : 0);
    }
    auto* sysMenu = menuBar()->addMenu(QStringLiteral("系统(&S)"));
    sysMenu->setObjectName(QStringLiteral("mnuSystem"));
    // The lock command starts disabled; loggedOn() finds it again by its object name, so it cannot
    // be used before a logon.
    QAction* lock = sysMenu->addAction(QStringLiteral("锁定系统(&L)"), this, [this] { LockSystem(); });
    lock->setObjectName(QStringLiteral("mnuLockSystem"));
    lock->setEnabled(false);
    sysMenu->addSeparator();
    sysMenu->addAction(QStringLiteral("退出系统(&X)"), this, &QWidget::close);

    // Registered before the checks below, so any hook call they make during construction already
    // reaches this window.
    s_.ui = this;
    s_.diagnosticMode = decideDiagnosticMode(QCoreApplication::applicationDirPath());
    applyFormats();
    loadBackground();
    ready_ = runStartupChecks(s_);
}

TMainForm::~TMainForm()
{
    // The session outlives the window in tests; it must not call back into a dead window.
    static UiHooks none;
    // The session is reset only if it still points here. The function-local static lives for the
    // whole program, so the pointer stays valid after this window is gone.
    if (s_.ui == this)
        s_.ui = &none;
}

void TMainForm::loadBackground()
{
    QPixmap pic(QCoreApplication::applicationDirPath() + QStringLiteral("/korvane.jpg"));
    if (!pic.isNull())
        mdi_->setBackground(QBrush(pic));
}

void TMainForm::busy()
{
    if (!busyCursorEnabled_)
        return;
    if (!QApplication::overrideCursor())
        QApplication::setOverrideCursor(Qt::WaitCursor);
    // At most one restore timer is queued per burst of busy() calls. For example, ten statements
    // in one command queue one lambda, which then pops every override still stacked.
    if (!restorePending_) {
        restorePending_ = true;
        // Back to the normal cursor as soon as the event loop is idle again.
        QTimer::singleShot(0, this, [this] {
            restorePending_ = false;
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
        });
    }
}

void TMainForm::processPendingInput()
{
    QWidget* w = QApplication::activeWindow();
    if (w)
        w->setEnabled(false);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (w)
        w->setEnabled(true);
}

void TMainForm::closeMainWindow()
{
    // Both steps are queued, so the caller finishes first. The close was queued first and runs
    // before the event loop exits with code 0.
    QTimer::singleShot(0, this, [this] { close(); });
    QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
}

void TMainForm::stopTimers() {}

void TMainForm::setStatusText(int panel, const QString& text)
{
    if (panel >= 0 && panel < 4)
        panels_[panel]->setText(text);
}

void TMainForm::setNoticeEditor(bool, int) {}

void TMainForm::loggedOn()
{
    if (auto* lock = findChild<QAction*>(QStringLiteral("mnuLockSystem")))
        lock->setEnabled(true);
}

void TMainForm::LockSystem()
{
    TfrmLockSystem form(s_, this);
    s_.prompter.execModal(&form);
}

QString TMainForm::activeWindowCaption() const
{
    if (QWidget* w = QApplication::activeModalWidget())
        return w->windowTitle();
    if (QMdiSubWindow* sub = mdi_->activeSubWindow())
        return sub->windowTitle();
    return windowTitle();
}

QString TMainForm::focusedControlName() const
{
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

} // namespace kv
