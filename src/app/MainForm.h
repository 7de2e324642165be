#pragma once
// The main window: the module windows as tabbed children, the navigation tree of the modules
// the user may open, the workbench of documents in flow, the notice board, the advanced filter
// of the active list window, the online users, a tool bar that acts on the active list window,
// the status bar and a one-second timer.  Its creation runs the start-up checks of the server
// and the database; only a window whose checks all passed is ready.
#include "forms/Windows.h"
#include "shell/MainLogic.h"
#include "core/Services.h"
#include "core/Session.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QMainWindow>

class QAction;
class QButtonGroup;
class QDateEdit;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kv {

class DataSetModel;
class TqryBaseForm;

class TMainForm : public QMainWindow, public UiHooks, public WindowHost {
    Q_OBJECT
public:
    explicit TMainForm(Session& s, QWidget* parent = nullptr);
    ~TMainForm() override;

    bool ready() const { return ready_; }
    QMdiArea* mdiArea() const { return mdi_; }
    QLabel* statusPanel(int i) const { return panels_[i]; }
    QTreeWidget* navigationTree() const { return nav_; }
    QTreeWidget* workbenchTree() const { return bench_; }
    QTabWidget* leftPages() const { return pages_; }
    QPlainTextEdit* noticeBoard() const { return noticeList_; }
    QPlainTextEdit* noticeEditor() const { return noticeEdit_; }
    QPushButton* publishButton() const { return publish_; }
    QPushButton* rewriteButton() const { return rewrite_; }
    QDateEdit* noticeStart() const { return noticeStart_; }
    QTableView* onlineGrid() const { return onlineGrid_; }
    DataSet& onlineUsers() { return online_; }
    QAction* toolbarAction(const QString& name) const;
    QLabel* filterWindowLabel() const { return filterLabel_; }
    QWidget* statusFilterPanel() const { return statusPanelBox_; }
    QRadioButton* workbenchByDate() const { return benchByDate_; }
    QDateEdit* workbenchFrom() const { return benchFrom_; }
    QDateEdit* workbenchTo() const { return benchTo_; }
    // The hourglass before statements may be switched off (during timer work).
    void setBusyCursorEnabled(bool on) { busyCursorEnabled_ = on; }
    int mainModCode() const { return 0; }

    // ---------------------------------------------------------------- operations
    void buildNavigationTree();
    // Opening a tree leaf (double-click or Enter).
    void openNavigationNode(QTreeWidgetItem* item);
    void refreshWorkbench(bool rebuild, bool ask = true);
    void openWorkbenchDocument(QTreeWidgetItem* item);
    void refreshNotices();
    void publishNoticeClick();
    void clearNoticesClick();
    void toggleOnlineUsers();
    void refreshOnlineUsers();
    void logoffOnlineUser();
    void runToolbar(const QString& popupEntry);
    void findTextClick();
    void changePasswordClick();
    void profileClick();
    void helpClick();
    void aboutClick();
    void LockSystem();
    // One tick of the one-second timer.
    void timerTick();
    // In the middle of other work: a command of the current modal level, an open transaction
    // or a running statement.  Timer work waits while it is.
    bool clientBusy() const;
    // An edit window's periodic routine (timed formulas), run by the timer.
    std::function<void()> editPeriodic;

    // UiHooks
    void busy() override;
    void processPendingInput() override;
    void closeMainWindow() override;
    void stopTimers() override;
    QString activeWindowCaption() const override;
    QString focusedControlName() const override;
    QString selectedTreeNodeText() const override;
    void setStatusText(int panel, const QString& text) override;
    void setNoticeEditor(bool canNotice, int maxLen) override;
    void loggedOn() override;

    // WindowHost
    void showModuleWindow(QWidget* w, bool modal) override;
    void setActiveModuleForm(bool closing, QWidget* w) override;
    QWidget* hostWidget() override { return this; }

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildMenus();
    void buildLeftPanel();
    QWidget* buildWorkbenchPage();
    QWidget* buildNoticePage();
    QWidget* buildFilterPage();
    QWidget* buildOnlinePage();
    void loadBackground();
    void subWindowActivated(QMdiSubWindow* w);
    void updateTabStrip();
    void bindFilter(TqryBaseForm* list);

    Session& s_;
    QMdiArea* mdi_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QTreeWidget* nav_ = nullptr;
    QTreeWidget* bench_ = nullptr;
    QRadioButton* benchAll_ = nullptr;
    QRadioButton* benchByDate_ = nullptr;
    QDateEdit* benchFrom_ = nullptr;
    QDateEdit* benchTo_ = nullptr;
    QPlainTextEdit* noticeList_ = nullptr;
    QPlainTextEdit* noticeEdit_ = nullptr;
    QPushButton* publish_ = nullptr;
    QPushButton* rewrite_ = nullptr;
    QDateEdit* noticeStart_ = nullptr;
    QTableView* filterGrid_ = nullptr;
    DataSetModel* filterModel_ = nullptr;
    QLabel* filterLabel_ = nullptr;
    QRadioButton* joinAnd_ = nullptr;
    QRadioButton* joinOr_ = nullptr;
    QWidget* statusPanelBox_ = nullptr;
    QPlainTextEdit* statusText_ = nullptr;
    QTableView* onlineGrid_ = nullptr;
    DataSet online_;
    DataSetModel* onlineModel_ = nullptr;
    QLabel* panels_[5] = {};
    QTimer* timer_ = nullptr;
    QAction* navToggle_ = nullptr;
    QAction* onlineToggle_ = nullptr;
    bool ready_ = false;
    bool busyCursorEnabled_ = true;
    bool restorePending_ = false;
    int benchCounter_ = 0, noticeCounter_ = 0;
    RepeatQueryState benchRepeat_;
    QDateTime lastNoticeTime_;
    QDate lastNoticeStart_;
    QElapsedTimer lastHelp_;
    int maxNoticeLen_ = 0;
    QString lastNoticeEditorText_;
};

} // namespace kv
