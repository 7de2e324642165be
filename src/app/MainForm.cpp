/*
 * The main window: a left tab panel (navigation tree, workbench, notices, advanced filter, online
 * users) beside a tabbed MDI area that hosts module windows, with a five-panel status bar, menus
 * and a tool bar. The constructor installs the window into the session as its UI hooks (s_.ui) and
 * the statement waiter, then runs the start-up checks into ready_. After logon, loggedOn enables
 * the menus, builds the navigation tree and starts the one-second timer that drives the clock and
 * the periodic refreshes. Activating a module window goes through setActiveModuleForm, which
 * stores the list form in s_.ActiveListForm and binds the filter page to it; the tool bar forwards
 * to that form's popup actions by object name. Most user actions run inside runCommand, and
 * closeEvent closes the children and logs out.
 */
#include "app/MainForm.h"

#include "core/Constants.h"
#include "core/DataSetModel.h"
#include "core/Errors.h"
#include "forms/EditBaseForm.h"
#include "forms/DBGrid.h"
#include "forms/DocStatusFilter.h"
#include "forms/ReportPrint.h"
#include "engine/Locks.h"
#include "forms/QryBaseForm.h"
#include "security/Rights.h"
#include "shell/Logon.h"
#include "core/Services.h"
#include "shell/Startup.h"
#include "shell/ui/LockForm.h"
#include "shell/ui/MenuActions.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QDesktopServices>
#include <QtGui/QKeyEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace kv {

namespace {
// One role slot carries a different key in each tree (module code, group state, status code or
// Sid), so a reader must know the tree and, in the workbench, the item's kind before interpreting
// it.
constexpr int kStateRole = Qt::UserRole;     // module code, group state, status code, Sid
constexpr int kKindRole = Qt::UserRole + 1;  // workbench: 0 root, 1 status, 2 type, 3 document
constexpr int kCodeRole = Qt::UserRole + 2;  // group code of navigation nodes
constexpr int kTypeRole = Qt::UserRole + 3;  // workbench: index of the document type

// Builds the subtree depth-first: each node becomes an item owned by its parent, holding its state
// and group code, and its children are added under it recursively; the new top item is returned.
QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const NavNode& n)
{
    auto* item = new QTreeWidgetItem(parent, QStringList{n.text});
    item->setData(0, kStateRole, n.state);
    item->setData(0, kCodeRole, n.code);
    for (const auto& c : n.children)
        addNode(item, c);
    return item;
}
} // namespace

// buildLeftPanel must run before pages_ is added to the splitter, because that is where pages_ is
// created.
TMainForm::TMainForm(Session& s, QWidget* parent) : QMainWindow(parent), s_(s)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QApplication::applicationDisplayName());
    resize(1280, 800);
    // Tabbed view: each module window appears as a closable tab; updateTabStrip hides the strip
    // while no window is open.
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("MdiArea"));
    mdi_->setViewMode(QMdiArea::TabbedView);
    mdi_->setTabsClosable(true);
    mdi_->setDocumentMode(true);
    mdi_->setToolTip(QStringLiteral("如需使用背景，在文件夹下面放入同文件名JPG图片即可"));
    connect(mdi_, &QMdiArea::subWindowActivated, this, &TMainForm::subWindowActivated);

    // The initial sizes 270 + 1010 add up to the 1280-pixel window width.
    splitter_ = new QSplitter(this);
    buildLeftPanel();
    splitter_->addWidget(pages_);
    splitter_->addWidget(mdi_);
    // Stretch factor 1 on index 1 gives any extra width to the MDI area, not the left panel.
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({270, 1010});
    setCentralWidget(splitter_);

    // Panel 0 has no minimum and stretches (factor 1); panels 1 to 4 keep fixed minimum widths;
    // panel 4 is the clock written by timerTick; setStatusText addresses them by these indexes 0
    // to 4.
    const QString initial[5] = {QApplication::applicationDisplayName(), QStringLiteral("无财务核算期"), QStringLiteral("(无库存交易期)"),
                                QStringLiteral("当前用户"), QStringLiteral("当前时间")};
    const int widths[5] = {0, 115, 205, 120, 120};
    for (int i = 0; i < 5; ++i) {
        panels_[i] = new QLabel(initial[i], this);
        panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        if (widths[i])
            panels_[i]->setMinimumWidth(widths[i]);
        statusBar()->addPermanentWidget(panels_[i], i == 0 ? 1 : 0);
    }
    // Menus are built after the status panels and the left panel; their actions and tool buttons
    // are later found by object name through toolbarAction and loggedOn.
    buildMenus();

    // Created stopped; loggedOn starts it, and closeEvent and stopTimers stop it.
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, [this] { timerTick(); });

    // From here on the session calls back into this window; the destructor undoes this and the
    // waiter below before the window goes away.
    s_.ui = this;
    // A statement still running after the grace period shows the busy indicator, from which
    // the user may cancel it.
    s_.db.waiter = [this](RunningStatement& st) { s_.prompter.waitForStatement(QStringLiteral("正在执行，请稍候..."), st); };
    setWindowHost(this);
    s_.diagnosticMode = decideDiagnosticMode(QCoreApplication::applicationDirPath());
    applyFormats();
    loadBackground();
    // runApplication checks ready() and ends the program when the start-up checks fail.
    ready_ = runStartupChecks(s_);
}

TMainForm::~TMainForm()
{
    // The session outlives the window in tests; it must not call back into a dead window.
    static UiHooks none;
    // Only reset when the session still points at this window, so a newer host is left in place.
    if (s_.ui == this)
        s_.ui = &none;
    // The waiter lambda captures this, so it is cleared together with the hooks.
    s_.db.waiter = nullptr;
    if (windowHost() == this)
        setWindowHost(nullptr);
    // Module windows are children of the area; their slots must not outlive them.
    for (QMdiSubWindow* sub : mdi_->subWindowList())
        sub->close();
    // The widgets of this window, sub-windows closed but not yet deleted among them, are
    // deleted by QWidget's destructor, when this class's part is already gone: none of their
    // signals may then reach a handler that calls a member of it.
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
}

// ---------------------------------------------------------------- building

void TMainForm::buildMenus()
{
    // The online-users, profile, password and lock actions are disabled below and re-enabled by
    // loggedOn through these same object names, so the two lists must match.
    auto* sys = menuBar()->addMenu(QStringLiteral(" 系统(&S)"));
    sys->setObjectName(QStringLiteral("mnuSystem"));
    // Flips the panel and re-syncs the check mark, because the tool bar button triggers this same
    // action.
    navToggle_ = sys->addAction(QStringLiteral(" 导 航 栏"), this, [this] {
        pages_->setVisible(!pages_->isVisible());
        navToggle_->setChecked(pages_->isVisible());
    });
    navToggle_->setCheckable(true);
    navToggle_->setChecked(true);
    navToggle_->setObjectName(QStringLiteral("mnuNavigation"));
    onlineToggle_ = sys->addAction(QStringLiteral("在线用户"), this, [this] { runCommand(s_, [&] { toggleOnlineUsers(); }); });
    onlineToggle_->setObjectName(QStringLiteral("mnuOnlineUsers"));
    QAction* profile = sys->addAction(QStringLiteral("喜好设定"), this, [this] { runCommand(s_, [&] { profileClick(); }); });
    profile->setObjectName(QStringLiteral("mnuProfile"));
    QAction* pwd = sys->addAction(QStringLiteral("修改密码"), this, [this] { runCommand(s_, [&] { changePasswordClick(); }); });
    pwd->setObjectName(QStringLiteral("mnuChangePassword"));
    QAction* lock = sys->addAction(QStringLiteral("锁定系统"), this, [this] { LockSystem(); });
    lock->setObjectName(QStringLiteral("mnuLockSystem"));
    sys->addSeparator();
    // Exit goes through close(), so closeEvent stops the timer, closes the module windows and logs
    // out.
    sys->addAction(QStringLiteral(" 退   出"), this, &QWidget::close);
    for (QAction* a : {onlineToggle_, profile, pwd, lock})
        a->setEnabled(false); // after the logon

    auto* win = menuBar()->addMenu(QStringLiteral(" 窗口(&W)"));
    win->setObjectName(QStringLiteral("mnuWindow"));
    // The Window menu is rebuilt each time it opens: clear() drops the previous entries, then one
    // checkable entry per current sub-window is added, with the active one checked.
    connect(win, &QMenu::aboutToShow, this, [this, win] {
        win->clear();
        for (QMdiSubWindow* sub : mdi_->subWindowList()) {
            QAction* a = win->addAction(sub->windowTitle(), this, [this, sub] { mdi_->setActiveSubWindow(sub); });
            a->setCheckable(true);
            a->setChecked(sub == mdi_->activeSubWindow());
        }
        win->addSeparator();
        win->addAction(QStringLiteral("全部最小化"), this, [this] {
            for (QMdiSubWindow* sub : mdi_->subWindowList())
                sub->showMinimized();
        });
    });

    auto* help = menuBar()->addMenu(QStringLiteral(" 帮助(&H) "));
    QAction* manual = help->addAction(QStringLiteral("用户手册(&M)"), this, [this] { runCommand(s_, [&] { helpClick(); }); });
    manual->setShortcut(QKeySequence(Qt::Key_F1));
    help->addAction(QStringLiteral("关于(&About)"), this, [this] { runCommand(s_, [&] { aboutClick(); }); });

    auto* bar = addToolBar(QStringLiteral("工具栏"));
    bar->setObjectName(QStringLiteral("MainToolBar"));
    bar->setMovable(false);
    // Helper for tool buttons: each one runs its function inside runCommand, so errors from the
    // active form are handled like those from menu commands; fn is captured by value because the
    // helper's parameters are gone once it returns.
    auto tool = [&](const char* name, const QString& text, std::function<void()> fn) {
        QAction* a = bar->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(text);
        connect(a, &QAction::triggered, this, [this, fn] { runCommand(s_, fn); });
        return a;
    };
    // Triggers the menu action instead of toggling directly, so the menu's check mark stays in
    // step.
    tool("tbNavigation", QStringLiteral("隐藏/显示导航栏"), [this] { navToggle_->trigger(); });
    tool("tbProfile", QStringLiteral("用户喜好设定"), [this] { profileClick(); });
    bar->addSeparator();
    // The string is the object name of a popup action on the active list form; runToolbar looks it
    // up with findChild, so it must match that form's action names.
    tool("tbRefresh", QStringLiteral("刷新数据"), [this] { runToolbar(QStringLiteral("BaseFormPM_Refresh")); });
    tool("tbFind", QStringLiteral("查找文本"), [this] { findTextClick(); });
    tool("tbPrint", QStringLiteral("打印数据"), [this] { runToolbar(QStringLiteral("BaseFormPM_Prn")); });
    tool("tbNew", QStringLiteral("新建文件"), [this] { runToolbar(QStringLiteral("BaseFormPM_New")); });
    tool("tbCopy", QStringLiteral("复制文件"), [this] { runToolbar(QStringLiteral("BaseFormPM_CopyFile")); });
    tool("tbDelete", QStringLiteral("删除文件"), [this] { runToolbar(QStringLiteral("BaseFormPM_Del")); });
    // The six document buttons start disabled; setActiveModuleForm turns them on to match the
    // active list form's popup actions.
    for (const char* n : {"tbRefresh", "tbFind", "tbPrint", "tbNew", "tbCopy", "tbDelete"})
        toolbarAction(QLatin1String(n))->setEnabled(false);
}

// Searches every descendant by object name and returns null when none matches; callers dereference
// the result directly, so every name they pass must exist.
QAction* TMainForm::toolbarAction(const QString& name) const { return findChild<QAction*>(name); }

// Tab order is fixed: 0 navigation, 1 workbench, 2 notices, 3 filter, 4 online users; the
// currentChanged handler, toggleOnlineUsers and timerTick all use these indexes.
void TMainForm::buildLeftPanel()
{
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("LeftPages"));
    pages_->setMinimumWidth(180);
    nav_ = new QTreeWidget(pages_);
    nav_->setObjectName(QStringLiteral("NavTree"));
    nav_->setHeaderHidden(true);
    nav_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter turns Enter on the tree into expand/collapse or open (see eventFilter).
    nav_->installEventFilter(this);
    connect(nav_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { openNavigationNode(item); });
    pages_->addTab(nav_, QStringLiteral("导  航"));
    pages_->addTab(buildWorkbenchPage(), QStringLiteral("工作台"));
    pages_->addTab(buildNoticePage(), QStringLiteral("公告栏"));
    pages_->addTab(buildFilterPage(), QStringLiteral("高级筛选"));
    pages_->addTab(buildOnlinePage(), QStringLiteral("在线用户"));
    // The online-users tab stays hidden until toggleOnlineUsers shows it.
    pages_->setTabVisible(4, false);
    // Tabs load their data lazily and only after logon: the workbench fills once, when its root
    // still has no children, with a seven-day range ending on the server date (server date the
    // 10th gives the 4th to the 10th); notices and online users refresh on every switch to their
    // tab.
    connect(pages_, &QTabWidget::currentChanged, this, [this](int index) {
        if (!s_.LoggedOn)
            return;
        runCommand(s_, [&] {
            if (index == 1 && bench_->topLevelItem(0)->childCount() == 0) {
                const QDate today = GetServerDate(s_);
                benchTo_->setDate(today);
                benchFrom_->setDate(today.addDays(-6));
                refreshWorkbench(true, false);
            } else if (index == 2) {
                refreshNotices();
            } else if (index == 4) {
                refreshOnlineUsers();
            }
        });
    });
}

// The workbench tree has a single root whose children refreshWorkbench rebuilds: status nodes
// (kind 1), document-type nodes (kind 2) and document nodes (kind 3).
QWidget* TMainForm::buildWorkbenchPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("WorkbenchPage"));
    auto* layout = new QVBoxLayout(page);
    auto* range = new QHBoxLayout;
    benchAll_ = new QRadioButton(QStringLiteral("全部"), page);
    benchByDate_ = new QRadioButton(QStringLiteral("按日期"), page);
    benchAll_->setChecked(true);
    for (QRadioButton* r : {benchAll_, benchByDate_})
        r->setToolTip(QStringLiteral("改变选项后请在下方窗口刷新"));
    range->addWidget(benchAll_);
    range->addWidget(benchByDate_);
    layout->addLayout(range);
    auto* dates = new QHBoxLayout;
    benchFrom_ = new QDateEdit(page);
    benchTo_ = new QDateEdit(page);
    for (QDateEdit* d : {benchFrom_, benchTo_}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setEnabled(false);
        d->setToolTip(QStringLiteral("调整日期后请在下方窗口刷新"));
    }
    dates->addWidget(benchFrom_);
    dates->addWidget(new QLabel(QStringLiteral("至"), page));
    dates->addWidget(benchTo_);
    layout->addLayout(dates);
    // The date edits are enabled only while "by date" is chosen; switching has no effect until the
    // tree is refreshed.
    connect(benchByDate_, &QRadioButton::toggled, this, [this](bool on) {
        benchFrom_->setEnabled(on);
        benchTo_->setEnabled(on);
    });
    // Moving From past To pulls From back to To's date.
    connect(benchFrom_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (d > benchTo_->date())
            benchFrom_->setDate(benchTo_->date());
    });
    bench_ = new QTreeWidget(page);
    bench_->setObjectName(QStringLiteral("WorkbenchTree"));
    bench_->setHeaderHidden(true);
    bench_->setToolTip(QStringLiteral("有权限访问的文件，只要其编辑、复核、审批时间或其日期字段时间在选定时段内都会被列出"));
    // refreshWorkbench and the tab handler reach this root as topLevelItem(0), so it must remain
    // the only top-level item.
    auto* root = new QTreeWidgetItem(bench_, QStringList{QStringLiteral("全部")});
    root->setData(0, kKindRole, 0);
    bench_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter watches the viewport so a mouse press there resets benchCounter_ and postpones
    // the timed refresh while the user is working in the tree.
    bench_->viewport()->installEventFilter(this);
    // Only document nodes (kind 3) open on double-click; status and type nodes just expand.
    connect(bench_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item->data(0, kKindRole).toInt() == 3)
            runCommand(s_, [&] { openWorkbenchDocument(item); });
    });
    // "Open" is offered only over a document node; "Refresh" is always offered.
    connect(bench_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QMenu menu(this);
        QTreeWidgetItem* item = bench_->itemAt(p);
        if (item && item->data(0, kKindRole).toInt() == 3)
            menu.addAction(QStringLiteral("打开"), this, [this, item] { runCommand(s_, [&] { openWorkbenchDocument(item); }); });
        menu.addAction(QStringLiteral("刷新"), this, [this] { runCommand(s_, [&] { refreshWorkbench(false); }); });
        menu.exec(bench_->viewport()->mapToGlobal(p));
    });
    layout->addWidget(bench_, 1);
    return page;
}

QWidget* TMainForm::buildNoticePage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("NoticePage"));
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("开始日期:"), page));
    // The start date defaults to the local date; refreshNotices reloads the whole list whenever it
    // changes.
    noticeStart_ = new QDateEdit(QDate::currentDate(), page);
    noticeStart_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    noticeStart_->setCalendarPopup(true);
    noticeStart_->setToolTip(QStringLiteral("调整日期后请刷新"));
    top->addWidget(noticeStart_, 1);
    layout->addLayout(top);
    noticeList_ = new QPlainTextEdit(page);
    noticeList_->setObjectName(QStringLiteral("NoticeList"));
    noticeList_->setReadOnly(true);
    noticeList_->setContextMenuPolicy(Qt::CustomContextMenu);
    // "Clear" is offered only to users in the admin group.
    connect(noticeList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QMenu menu(this);
        if (s_.IsAdminGroup)
            menu.addAction(QStringLiteral("清除"), this, [this] { runCommand(s_, [&] { clearNoticesClick(); }); });
        menu.addAction(QStringLiteral("刷新"), this, [this] { runCommand(s_, [&] { refreshNotices(); }); });
        menu.exec(noticeList_->mapToGlobal(p));
    });
    layout->addWidget(noticeList_, 3);
    noticeEdit_ = new QPlainTextEdit(page);
    noticeEdit_->setObjectName(QStringLiteral("NoticeEditor"));
    noticeEdit_->installEventFilter(this);
    // setPlainText raises textChanged again, but then the length equals the limit and the branch
    // is skipped, so there is no loop. Example: limit 200, 250 characters pasted, keeps the first
    // 200 and puts the cursor at the end; a limit of 0 means no truncation.
    connect(noticeEdit_, &QPlainTextEdit::textChanged, this, [this] {
        // The editor takes at most the configured number of characters.
        if (maxNoticeLen_ > 0 && noticeEdit_->toPlainText().size() > maxNoticeLen_) {
            noticeEdit_->setPlainText(noticeEdit_->toPlainText().left(maxNoticeLen_));
            noticeEdit_->moveCursor(QTextCursor::End);
        }
    });
    layout->addWidget(noticeEdit_, 1);
    auto* buttons = new QHBoxLayout;
    publish_ = new QPushButton(QStringLiteral("发布"), page);
    publish_->setObjectName(QStringLiteral("PublishButton"));
    rewrite_ = new QPushButton(QStringLiteral("重写"), page);
    rewrite_->setObjectName(QStringLiteral("RewriteButton"));
    connect(publish_, &QPushButton::clicked, this, [this] { runCommand(s_, [&] { publishNoticeClick(); }); });
    // Rewrite only empties the editor, so it is connected straight to clear() without runCommand.
    connect(rewrite_, &QPushButton::clicked, noticeEdit_, &QPlainTextEdit::clear);
    buttons->addStretch();
    buttons->addWidget(publish_);
    buttons->addWidget(rewrite_);
    layout->addLayout(buttons);
    return page;
}

// The filter page edits the BaseFilterDataSet of whichever list form is active; bindFilter swaps
// the model's data set and enables or disables the controls.
QWidget* TMainForm::buildFilterPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("FilterPage"));
    auto* layout = new QVBoxLayout(page);
    filterLabel_ = new QLabel(QStringLiteral("当前窗口：(无)"), page);
    filterLabel_->setObjectName(QStringLiteral("FilterWindowLabel"));
    layout->addWidget(filterLabel_);
    filterGrid_ = new QTableView(page);
    filterGrid_->setObjectName(QStringLiteral("FilterGrid"));
    filterGrid_->setToolTip(QStringLiteral("布尔值0代表否，1代表是"));
    // The model starts without a data set; bindFilter attaches the active list's filter rows.
    filterModel_ = new DataSetModel(nullptr, this);
    filterGrid_->setModel(filterModel_);
    layout->addWidget(filterGrid_, 1);
    auto* join = new QHBoxLayout;
    join->addWidget(new QLabel(QStringLiteral("多条件连接符："), page));
    joinAnd_ = new QRadioButton(QStringLiteral("并且"), page);
    joinOr_ = new QRadioButton(QStringLiteral("或者"), page);
    join->addWidget(joinAnd_);
    join->addWidget(joinOr_);
    layout->addLayout(join);
    auto* buttons = new QGridLayout;
    // Laid out two per row by i / 2 and i % 2: buttons 0 and 1 in row 0, 2 and 3 in row 1; i is
    // captured so each click selects its case below.
    const char* names[] = {"增加条件", "清 除", "删 除", "确定"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(names[i]), page);
        b->setObjectName(QStringLiteral("FilterButton%1").arg(i));
        buttons->addWidget(b, i / 2, i % 2);
        connect(b, &QPushButton::clicked, this, [this, i] {
            runCommand(s_, [&] {
                auto* list = qobject_cast<TqryBaseForm*>(s_.ActiveListForm.data());
                if (!list)
                    refuse(s_, QStringLiteral("错误,当前无过滤窗口.."));
                // The join choice is copied into the list before every button action, so
                // applyQuickFilter uses what the radio buttons show now.
                list->FilterJoinOr = joinOr_->isChecked();
                DataSet& rows = list->BaseFilterDataSet;
                // 0 adds a condition row; 1 deletes every row; 2 deletes the current row; 3
                // applies as it stands. Cases 1 to 3 all re-apply the quick filter.
                switch (i) {
                case 0: list->addFilterRow(); break;
                case 1:
                    if (rows.active())
                        while (!rows.isEmpty())
                            rows.remove();
                    // The list shows what the rows left say, at once.
                    list->applyQuickFilter();
                    break;
                case 2:
                    if (rows.active() && !rows.isEmpty())
                        rows.remove();
                    list->applyQuickFilter();
                    break;
                default: list->applyQuickFilter(); break;
                }
            });
        });
    }
    layout->addLayout(buttons);
    // Shown only for lists whose module has needApp set (see bindFilter).
    statusPanelBox_ = new QGroupBox(QStringLiteral("文件状态筛选："), page);
    statusPanelBox_->setObjectName(QStringLiteral("StatusFilterPanel"));
    auto* sl = new QHBoxLayout(statusPanelBox_);
    statusText_ = new QPlainTextEdit(statusPanelBox_);
    statusText_->setReadOnly(true);
    statusText_->setMaximumHeight(40);
    sl->addWidget(statusText_);
    auto* set = new QPushButton(QStringLiteral("设置"), statusPanelBox_);
    sl->addWidget(set);
    connect(set, &QPushButton::clicked, this, [this] {
        runCommand(s_, [&] {
            auto* list = qobject_cast<TqryBaseForm*>(s_.ActiveListForm.data());
            if (!list)
                refuse(s_, QStringLiteral("错误,当前无过滤窗口.."));
            editDocStatusFilter(s_, *list);
            // An empty status text means no status restriction and is shown as "(全部)".
            statusText_->setPlainText(list->BaseDocStatusText.isEmpty() ? QStringLiteral("(全部)") : list->BaseDocStatusText);
        });
    });
    statusPanelBox_->setVisible(false);
    layout->addWidget(statusPanelBox_);
    // Runs last because it touches the join buttons, the label and the status box, which must
    // already exist; it leaves the page disabled until a list form is active.
    bindFilter(nullptr);
    return page;
}

QWidget* TMainForm::buildOnlinePage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("OnlinePage"));
    auto* layout = new QVBoxLayout(page);
    onlineGrid_ = new QTableView(page);
    onlineGrid_->setObjectName(QStringLiteral("OnlineGrid"));
    onlineGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    onlineGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    onlineGrid_->verticalHeader()->hide();
    // The model shows the online_ member data set read-only; refreshOnlineUsers reopens it in
    // place.
    onlineModel_ = new DataSetModel(&online_, this);
    onlineModel_->setReadOnly(true);
    onlineGrid_->setModel(onlineModel_);
    onlineGrid_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Moving the grid selection moves the data set's cursor, so online_["Sid"] in logoffOnlineUser
    // reads the selected row.
    connect(onlineGrid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        if (cur.isValid())
            online_.moveTo(cur.row());
    });
    connect(onlineGrid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("刷新"), this, [this] { runCommand(s_, [&] { refreshOnlineUsers(); }); });
        QAction* off = menu.addAction(QStringLiteral("注销"), this, [this] { runCommand(s_, [&] { logoffOnlineUser(); }); });
        // Log-off is enabled only while the list has a row to act on.
        off->setEnabled(online_.active() && !online_.isEmpty());
        menu.exec(onlineGrid_->viewport()->mapToGlobal(p));
    });
    layout->addWidget(onlineGrid_);
    return page;
}

// If korvane.jpg is missing or unreadable the pixmap is null and the area keeps its default
// background.
void TMainForm::loadBackground()
{
    QPixmap pic(QCoreApplication::applicationDirPath() + QStringLiteral("/korvane.jpg"));
    if (!pic.isNull())
        mdi_->setBackground(QBrush(pic));
}

// ---------------------------------------------------------------- logon

void TMainForm::loggedOn()
{
    // The names match the actions disabled in buildMenus; a missing one is skipped.
    for (const char* n : {"mnuOnlineUsers", "mnuProfile", "mnuChangePassword", "mnuLockSystem"})
        if (auto* a = findChild<QAction*>(QLatin1String(n)))
            a->setEnabled(true);
    // The timer starts only after the tree is built, so periodic refreshes never run before logon.
    runCommand(s_, [&] { buildNavigationTree(); });
    timer_->start();
}

// The root shows the company description with state 0 and holds the navigation groups from the
// session; the previous tree is cleared first, so this can run again.
void TMainForm::buildNavigationTree()
{
    nav_->clear();
    auto* root = new QTreeWidgetItem(nav_, QStringList{s_.settings.CDesc});
    root->setData(0, kStateRole, 0);
    for (const auto& g : navigationGroups(s_))
        addNode(root, g);
    nav_->setCurrentItem(root);
    root->setExpanded(true);
}

void TMainForm::openNavigationNode(QTreeWidgetItem* item)
{
    // Only leaves open: folders, the root and a null item are ignored.
    if (!item || item->childCount() > 0 || !item->parent())
        return;
    busy();
    runCommand(s_, [&] {
        const qint64 state = item->data(0, kStateRole).toLongLong();
        // A leaf under the report folder is a report, and its state is passed to the printer as
        // the report number.
        if (item->parent()->data(0, kStateRole).toLongLong() == kReportFolderState) {
            printGeneralReport(s_, int(state));
            return;
        }
        // Leaves with a non-positive state are placeholders and open nothing; a positive state is
        // the module code, and the item text becomes the caption.
        if (state <= 0)
            return;
        openModule(s_, int(state), item->text(0));
    });
}

// ---------------------------------------------------------------- workbench

void TMainForm::refreshWorkbench(bool rebuild, bool ask)
{
    // Before querying, CheckRepeatQuery is given the repeat-state member and the ask flag.
    CheckRepeatQuery(s_, 0, benchRepeat_, ask, QStringLiteral("工作台文件列表"));
    QTreeWidgetItem* root = bench_->topLevelItem(0);
    // The selection is remembered as a path of state values, with a document node replaced by its
    // type node because documents may move or vanish; status 2, type 105 gives "2/105/".
    QTreeWidgetItem* remembered = bench_->currentItem();
    if (remembered && remembered->data(0, kKindRole).toInt() == 3)
        remembered = remembered->parent();
    QString rememberedPath;
    for (QTreeWidgetItem* i = remembered; i && i != root; i = i->parent())
        rememberedPath.prepend(i->data(0, kStateRole).toString() + QLatin1Char('/'));
    // Expanded nodes are keyed "status" and "status/type" so they can be reopened in the rebuilt
    // tree.
    QSet<QString> expanded;
    for (int i = 0; i < root->childCount(); ++i) {
        QTreeWidgetItem* st = root->child(i);
        if (st->isExpanded())
            expanded << st->data(0, kStateRole).toString();
        for (int j = 0; j < st->childCount(); ++j)
            if (st->child(j)->isExpanded())
                expanded << st->data(0, kStateRole).toString() + QLatin1Char('/') + st->child(j)->data(0, kStateRole).toString();
    }

    const WorkbenchData data = loadWorkbench(s_, benchByDate_->isChecked(), benchFrom_->date(), benchTo_->date());
    // takeChildren detaches the old nodes and qDeleteAll frees them; items are not deleted by
    // clearing alone.
    qDeleteAll(root->takeChildren());
    for (const auto& st : data.statuses) {
        auto* sn = new QTreeWidgetItem(root, QStringList{st.text});
        sn->setData(0, kKindRole, 1);
        sn->setData(0, kStateRole, st.code);
        bool any = false;
        // Each status gets a node for every type that typeUnderStatus admits, even with no
        // documents; the type node stores its index into data.types under kTypeRole.
        for (size_t t = 0; t < data.types.size(); ++t) {
            const WorkbenchType& type = data.types[t];
            if (!WorkbenchData::typeUnderStatus(type, st.code))
                continue;
            auto* tn = new QTreeWidgetItem(sn);
            tn->setData(0, kKindRole, 2);
            tn->setData(0, kStateRole, type.modCode);
            tn->setData(0, kTypeRole, int(t));
            int count = 0;
            for (const auto& d : data.docs[t])
                if (d.status == st.code) {
                    auto* dn = new QTreeWidgetItem(tn, QStringList{d.number});
                    dn->setData(0, kKindRole, 3);
                    dn->setData(0, kStateRole, d.sid);
                    ++count;
                }
            // The count is appended only when non-zero: 3 documents gives "Name(3)", 0 leaves the
            // plain name.
            tn->setText(0, count ? type.name + QStringLiteral("(") + QString::number(count) + QStringLiteral(")") : type.name);
            any = any || count > 0;
            tn->setExpanded(expanded.contains(QString::number(st.code) + QLatin1Char('/') + QString::number(type.modCode)));
        }
        sn->setExpanded(expanded.contains(QString::number(st.code)));
        // Dark blue marks a status that holds at least one document.
        if (any)
            sn->setForeground(0, QBrush(Qt::darkBlue));
    }
    // On rebuild only the root is expanded; otherwise the remembered path is followed as far as it
    // still matches and the deepest match becomes current, down to the root when the first step is
    // gone.
    if (rebuild) {
        root->setExpanded(true);
    } else if (!rememberedPath.isEmpty()) {
        const QStringList parts = rememberedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QTreeWidgetItem* at = root;
        for (const auto& p : parts) {
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; i < at->childCount() && !next; ++i)
                if (at->child(i)->data(0, kStateRole).toString() == p)
                    next = at->child(i);
            if (!next)
                break;
            at = next;
        }
        bench_->setCurrentItem(at);
    }
    // Restarts the auto-refresh count and records the time of this run.
    benchCounter_ = 0;
    benchRepeat_.lastRun = QDateTime::currentDateTime();
}

// The parent type node holds the module code and the item holds the document Sid.
void TMainForm::openWorkbenchDocument(QTreeWidgetItem* item)
{
    const int code = item->parent()->data(0, kStateRole).toInt();
    // A cancelled open (Abort) is swallowed so the tree is still refreshed afterwards, since the
    // document's status may have changed; other exceptions propagate.
    try {
        openDocument(s_, code, item->data(0, kStateRole).toInt(), false);
    } catch (const Abort&) {
    }
    refreshWorkbench(false, false);
}

// ---------------------------------------------------------------- notices

void TMainForm::refreshNotices()
{
    const QDate start = noticeStart_->date();
    // Incremental by default: with the same start date and a known last time, only notices after
    // lastNoticeTime_ are fetched and appended; a new start date or no last time clears the list
    // and loads everything from the start date.
    const bool reload = start != lastNoticeStart_ || !lastNoticeTime_.isValid();
    const auto notices = loadNotices(s_, start, reload ? QDateTime() : lastNoticeTime_);
    if (reload) {
        noticeList_->clear();
        lastNoticeStart_ = start;
    }
    QString text;
    for (const auto& n : notices) {
        text += noticeText(n);
        // lastNoticeTime_ ends up as the time of the last notice in the returned list and marks
        // where the next fetch starts.
        lastNoticeTime_ = n.time;
    }
    if (!text.isEmpty()) {
        noticeList_->moveCursor(QTextCursor::End);
        noticeList_->insertPlainText(text);
        noticeList_->ensureCursorVisible();
    }
    noticeCounter_ = 0;
}

void TMainForm::publishNoticeClick()
{
    // After publishing, the editor is emptied and the list refreshed so the new notice appears.
    publishNotice(s_, noticeEdit_->toPlainText(), mainModCode());
    noticeEdit_->clear();
    refreshNotices();
}

void TMainForm::clearNoticesClick()
{
    // The list is cleared only when clearNotices reports success; resetting lastNoticeTime_ forces
    // a full reload next time.
    if (clearNotices(s_, mainModCode())) {
        noticeList_->clear();
        lastNoticeTime_ = QDateTime();
    }
}

void TMainForm::setNoticeEditor(bool canNotice, int maxLen)
{
    // Without the right the limit becomes 0, which turns off truncation in the textChanged
    // handler, and the editor is read-only.
    maxNoticeLen_ = canNotice ? maxLen : 0;
    noticeEdit_->setReadOnly(!canNotice);
    noticeEdit_->setToolTip(canNotice ? QStringLiteral("最多可以输入") + QString::number(maxLen) + QStringLiteral("个字符")
                                      : QStringLiteral("你不允许发布公告消息.."));
    publish_->setEnabled(canNotice);
    rewrite_->setEnabled(canNotice);
}

// ---------------------------------------------------------------- online users

void TMainForm::toggleOnlineUsers()
{
    if (!s_.canSeeOnlineUser)
        refuse(s_, QStringLiteral("你不允许查看在线用户列表.."));
    // Flips tab 4's visibility; when showing it, the tab also becomes current and its list is
    // loaded.
    const bool show = !pages_->isTabVisible(4);
    pages_->setTabVisible(4, show);
    if (show) {
        pages_->setCurrentIndex(4);
        refreshOnlineUsers();
    }
}

void TMainForm::refreshOnlineUsers()
{
    // Dead sessions are swept first, so the list shows only live ones.
    sweepDeadSessions(s_);
    // Remembers the Sid of the current row, with 0 when the list is closed or empty, so the cursor
    // can be put back after the reopen.
    const int bm = online_.active() && !online_.isEmpty() ? online_[QStringLiteral("Sid")].asInt() : 0;
    online_.open(s_.db, QStringLiteral("Select Sid,Spid,UserCode::text,UserName,UserCode||'('||UserName||')' as OnlineUser,loginDateTime,"
                                       "PCName,Version,AppStartTime from sys_onlineUser order by UserCode"));
    // Only these four columns are shown, matched by name without regard to case and given Chinese
    // labels; all other fields are hidden.
    const char* shown[][2] = {{"OnlineUser", "用户"}, {"loginDateTime", "登入时间"}, {"PCName", "所用电脑"}, {"Version", "软件版本"}};
    for (int c = 0; c < online_.fieldCount(); ++c) {
        bool visible = false;
        for (const auto& sc : shown)
            if (online_.fieldAt(c).name.compare(QLatin1String(sc[0]), Qt::CaseInsensitive) == 0) {
                visible = true;
                online_.fieldAt(c).displayLabel = QString::fromUtf8(sc[1]);
            }
        // Field index c is used as the grid column, so the model's columns must follow the field
        // order.
        onlineGrid_->setColumnHidden(c, !visible);
    }
    if (bm)
        online_.locate(QStringLiteral("Sid"), bm);
}

void TMainForm::logoffOnlineUser()
{
    if (!online_.active() || online_.isEmpty())
        return;
    // Passes the selected row's Sid and display name; the list is reloaded only when the log-off
    // succeeds.
    if (forceLogoff(s_, online_[QStringLiteral("Sid")].asInt(), online_[QStringLiteral("OnlineUser")].asString(), mainModCode()))
        refreshOnlineUsers();
}

// ---------------------------------------------------------------- tool bar and menus

void TMainForm::runToolbar(const QString& popupEntry)
{
    auto* list = qobject_cast<TqryBaseForm*>(s_.ActiveListForm.data());
    if (!list)
        return;
    // Forwards to the active list form's popup action of that name; with no active list the click
    // does nothing.
    RunMenuAction(s_, list->findChild<QAction*>(popupEntry), false);
}

void TMainForm::findTextClick()
{
    auto* list = qobject_cast<TqryBaseForm*>(s_.ActiveListForm.data());
    if (!list)
        return;
    const DataSet& ds = list->BaseFormDataSet;
    // The column is the grid's current field; if it cannot be found in the data set, nothing
    // happens.
    const int col = ds.findField(list->BaseFormGrid->currentField());
    if (col < 0)
        return;
    const Field& f = ds.fieldAt(col);
    // Only data types 0 to 3 can be searched, and the BaseSn and Sn columns never can.
    const bool searchable = f.dataType <= 3 && f.name.compare(QLatin1String("BaseSn"), Qt::CaseInsensitive) != 0
                            && f.name.compare(QLatin1String("Sn"), Qt::CaseInsensitive) != 0;
    if (!searchable)
        refuse(s_, QStringLiteral("该栏目无法查找：\r\n") + f.label());
    s_.prompter.message(QStringLiteral("查找窗口尚未开放.."));
}

void TMainForm::changePasswordClick()
{
    // Allowed only when a sys_User row with ChgPwd=1 exists for the logged-on user code; zero rows
    // means refusal.
    if (s_.db.run(QStringLiteral("select Sid from sys_User where ChgPwd=1 and UserCode=?"), {s_.SysLogUserCode}).rows() == 0)
        refuse(s_, QStringLiteral("你不允许修改登录密码.."));
    execNamedWindow(s_, QStringLiteral("TfrmChgPassword"), this);
}

void TMainForm::profileClick()
{
    // A saved profile takes effect at once: its intervals are set, the workbench is rebuilt.
    if (execNamedWindow(s_, QStringLiteral("TfrmUserProfile"), this) == QDialog::Accepted)
        refreshWorkbench(true, false);
}

void TMainForm::helpClick()
{
    // One attempt every two seconds at the most.
    if (lastHelp_.isValid() && lastHelp_.elapsed() < 2000)
        return;
    // The clock restarts before the file checks, so a failed attempt also starts a new two-second
    // wait.
    lastHelp_.start();
    const QString index = QCoreApplication::applicationDirPath() + QStringLiteral("/help/index.html");
    if (!QFileInfo::exists(index))
        refuse(s_, QStringLiteral("帮助文件未找到.."));
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(index)))
        refuse(s_, QStringLiteral("未能打开帮助文件，系统信息:\r\n") + QStringLiteral("没有可以打开网页的程序(") + index + QStringLiteral(")"));
}

void TMainForm::aboutClick()
{
    // A stack dialog; the labels and the button are parented to it and go away with it.
    QDialog about(this);
    about.setObjectName(QStringLiteral("AboutDialog"));
    about.setWindowTitle(QStringLiteral("关于"));
    auto* layout = new QVBoxLayout(&about);
    layout->addWidget(new QLabel(QApplication::applicationDisplayName(), &about));
    layout->addWidget(new QLabel(QStringLiteral("Version: ") + versionText(ProgramVersion), &about));
    layout->addWidget(new QLabel(QStringLiteral("Server: ") + s_.settings.ServerName, &about));
    auto* db = new QLabel(QStringLiteral("Database: ") + s_.db.params().dbname, &about);
    db->setObjectName(QStringLiteral("DatabaseLabel"));
    // Admins see the database name in bold, with a tooltip on choosing the database.
    if (s_.IsAdminGroup) {
        QFont f = db->font();
        f.setBold(true);
        db->setFont(f);
        db->setToolTip(QStringLiteral("设置INI文件(系统配置文件)中的变量DatabaseName，可使用指定数据库"));
    }
    layout->addWidget(db);
    auto* ok = new QPushButton(QStringLiteral("确定"), &about);
    connect(ok, &QPushButton::clicked, &about, &QDialog::accept);
    layout->addWidget(ok);
    s_.prompter.execModal(&about);
}

void TMainForm::LockSystem()
{
    // The lock dialog has no parent, so it stays visible while the main window is hidden; the
    // window comes back only when the dialog returns.
    hide();
    TfrmLockSystem form(s_, nullptr);
    s_.prompter.execModal(&form);
    show();
}

// ---------------------------------------------------------------- children

void TMainForm::showModuleWindow(QWidget* w, bool modal)
{
    // A modal module first maximizes the first existing sub-window, then runs modally; it is not
    // added to the MDI area.
    if (modal) {
        if (QMdiSubWindow* first = mdi_->subWindowList().value(0))
            first->showMaximized();
        execModalModuleWindow(s_, w, this);
        return;
    }
    QMdiSubWindow* sub = nullptr;
    // A widget already hosted is reused, so opening it again only brings its tab forward.
    for (QMdiSubWindow* existing : mdi_->subWindowList())
        if (existing->widget() == w)
            sub = existing;
    if (!sub) {
        sub = mdi_->addSubWindow(w);
        // DeleteOnClose frees the sub-window when its tab closes; the title follows the widget,
        // and the destroyed signal re-checks whether the tab strip should stay visible.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        connect(w, &QWidget::windowTitleChanged, sub, &QWidget::setWindowTitle);
        connect(sub, &QObject::destroyed, this, [this] { updateTabStrip(); });
    }
    updateTabStrip();
    sub->showMaximized();
    mdi_->setActiveSubWindow(sub);
    setActiveModuleForm(false, w);
}

void TMainForm::subWindowActivated(QMdiSubWindow* sub)
{
    // A null sub-window (the last one closed, or focus left the area) leaves the active form as it
    // is and only updates the tab strip.
    if (sub)
        setActiveModuleForm(false, sub->widget());
    updateTabStrip();
}

void TMainForm::updateTabStrip()
{
    // The tab strip is shown while there are children; the area re-shows it when it updates,
    // so this runs again once the event loop has settled.
    QTimer::singleShot(0, this, [this] {
        if (QTabBar* tabs = mdi_->findChild<QTabBar*>())
            tabs->setVisible(!mdi_->subWindowList().isEmpty());
    });
}

// Tracks which list form the tool bar and filter page serve. All six document buttons are disabled
// first, then re-enabled for an active list form.
void TMainForm::setActiveModuleForm(bool closing, QWidget* w)
{
    for (const char* n : {"tbRefresh", "tbFind", "tbPrint", "tbNew", "tbCopy", "tbDelete"})
        toolbarAction(QLatin1String(n))->setEnabled(false);
    auto* list = qobject_cast<TqryBaseForm*>(w);
    // Find is always available on a list; the other buttons follow whether the list's matching
    // popup action is visible; the filter is rebound only when the active list changes.
    if (!closing && list) {
        toolbarAction(QStringLiteral("tbFind"))->setEnabled(true);
        toolbarAction(QStringLiteral("tbRefresh"))->setEnabled(list->BaseFormPM_Refresh->isVisible());
        toolbarAction(QStringLiteral("tbPrint"))->setEnabled(list->BaseFormPM_Prn->isVisible());
        toolbarAction(QStringLiteral("tbNew"))->setEnabled(list->BaseFormPM_New->isVisible());
        toolbarAction(QStringLiteral("tbCopy"))->setEnabled(list->BaseFormPM_CopyFile->isVisible());
        toolbarAction(QStringLiteral("tbDelete"))->setEnabled(list->BaseFormPM_Del->isVisible());
        if (s_.ActiveListForm != list) {
            s_.ActiveListForm = list;
            bindFilter(list);
        }
        return;
    }
    // Closing a list other than the active one keeps ActiveListForm and the filter binding.
    if (closing && list && s_.ActiveListForm != list)
        return; // another list stays active
    s_.ActiveListForm = nullptr;
    bindFilter(nullptr);
    filterLabel_->setText(closing ? QStringLiteral("当前窗口：(无)") : QStringLiteral("当前窗口：(不可筛选的窗口)"));
}

// With a list, the page shows that list's filter rows, join choice and status text; with none,
// everything is disabled and cleared.
void TMainForm::bindFilter(TqryBaseForm* list)
{
    filterModel_->setDataSet(list ? &list->BaseFilterDataSet : nullptr);
    filterGrid_->setEnabled(list != nullptr);
    joinAnd_->setEnabled(list != nullptr);
    joinOr_->setEnabled(list != nullptr);
    if (list) {
        filterLabel_->setText(QStringLiteral("当前窗口：") + list->windowTitle());
        (list->FilterJoinOr ? joinOr_ : joinAnd_)->setChecked(true);
        statusPanelBox_->setVisible(list->module().needApp);
        statusText_->setPlainText(list->BaseDocStatusText.isEmpty() ? QStringLiteral("(全部)") : list->BaseDocStatusText);
    } else {
        // An exclusive group will not uncheck its last checked button, so exclusivity is turned
        // off to clear both choices and then restored.
        joinAnd_->setAutoExclusive(false);
        joinAnd_->setChecked(false);
        joinOr_->setChecked(false);
        joinAnd_->setAutoExclusive(true);
        statusPanelBox_->setVisible(false);
    }
}

// ---------------------------------------------------------------- timer

bool TMainForm::clientBusy() const
{
    // (libpq already reports a running statement as transaction activity; the rule is said in
    // full all the same.)
    return s_.commandRunning() || s_.db.inTransaction() || s_.db.executing();
}

// Runs every second once logged on. The first busy check guards editPeriodic; the second runs
// after it because that call may itself leave work in progress.
void TMainForm::timerTick()
{
    panels_[4]->setText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // The tick can come in the middle of other work (events processed inside a long loop, a
    // modal dialog of a command, the busy indicator of a statement): its statements would run
    // inside that work's transaction on the one connection.  It waits for the next tick.
    if (clientBusy())
        return;
    // editPeriodic runs with the busy cursor off, and the previous setting is restored afterwards.
    if (editPeriodic) {
        const bool was = busyCursorEnabled_;
        busyCursorEnabled_ = false;
        runCommand(s_, editPeriodic);
        busyCursorEnabled_ = was;
    }
    // With no module window open and the left panel hidden, the panel is brought back on the
    // navigation tab so the user always has a way to open something.
    if (mdi_->subWindowList().isEmpty() && !pages_->isVisible()) {
        pages_->setVisible(true);
        pages_->setCurrentIndex(0);
        navToggle_->setChecked(true);
    }
    // Auto-refreshes are skipped while the window is hidden (locked, for example), while work is
    // running, or while a modal dialog is open.
    if (!isVisible() || clientBusy() || QApplication::activeModalWidget())
        return;
    busyCursorEnabled_ = false;
    // A counter only advances while its tab is current and its interval is non-zero: with 60
    // seconds the refresh runs on the 61st such tick after the last reset; the refresh methods
    // reset their own counter, and 0 turns the refresh off.
    if (pages_->currentIndex() == 1 && s_.WorkbenchRefreshSeconds != 0 && ++benchCounter_ > s_.WorkbenchRefreshSeconds)
        runCommand(s_, [&] { refreshWorkbench(false, false); });
    if (pages_->currentIndex() == 2 && s_.NoticeRefreshSeconds != 0 && ++noticeCounter_ > s_.NoticeRefreshSeconds)
        runCommand(s_, [&] { refreshNotices(); });
    busyCursorEnabled_ = true;
}

// ---------------------------------------------------------------- UiHooks

void TMainForm::busy()
{
    // Off during timer work, so background refreshes do not flash the wait cursor.
    if (!busyCursorEnabled_)
        return;
    // The cursor is pushed only if none is set, so repeated calls do not stack cursors.
    if (!QApplication::overrideCursor())
        QApplication::setOverrideCursor(Qt::WaitCursor);
    // restorePending_ makes sure only one restore is queued per pass of the event loop.
    if (!restorePending_) {
        restorePending_ = true;
        // Back to the normal cursor as soon as the event loop is idle again.
        QTimer::singleShot(0, this, [this] {
            restorePending_ = false;
            // Pops every override cursor on the stack, including any set elsewhere, so the normal
            // cursor is fully back.
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
        });
    }
}

// Lets the event loop handle pending non-input events (painting, timers) in the middle of long
// work; the active window is disabled meanwhile, and input events are excluded.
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
    // Both steps are queued: close() runs first, so closeEvent logs out, and then the application
    // leaves its loop.
    QTimer::singleShot(0, this, [this] { close(); });
    QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
}

void TMainForm::stopTimers() { timer_->stop(); }

// Caption precedence: an open modal dialog, then the active module window, then the main window.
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

QString TMainForm::selectedTreeNodeText() const { return nav_->currentItem() ? nav_->currentItem()->text(0) : QString(); }

// Indexes outside 0 to 4 are ignored.
void TMainForm::setStatusText(int panel, const QString& text)
{
    if (panel >= 0 && panel < 5)
        panels_[panel]->setText(text);
}

// ---------------------------------------------------------------- events

bool TMainForm::eventFilter(QObject* watched, QEvent* e)
{
    // Enter on a navigation folder expands or collapses it, and on a leaf opens it; the key is
    // consumed in both cases.
    if (watched == nav_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && nav_->currentItem()) {
            QTreeWidgetItem* item = nav_->currentItem();
            if (item->childCount() > 0)
                item->setExpanded(!item->isExpanded());
            else
                openNavigationNode(item);
            return true;
        }
    }
    // Ctrl+Enter publishes when publishing is allowed; plain Enter still reaches the editor as a
    // line break.
    if (watched == noticeEdit_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && (k->modifiers() & Qt::ControlModifier) && publish_->isEnabled()) {
            runCommand(s_, [&] { publishNoticeClick(); });
            return true;
        }
    }
    // Any mouse press in the workbench postpones the timed refresh; bench_ is checked because the
    // filter is installed on the navigation tree before bench_ is created. The event is not
    // consumed.
    if (bench_ && watched == bench_->viewport() && e->type() == QEvent::MouseButtonPress)
        benchCounter_ = 0;
    return QMainWindow::eventFilter(watched, e);
}

void TMainForm::closeEvent(QCloseEvent* e)
{
    // The timer stops first so no tick runs its statements during shutdown and logout.
    timer_->stop();
    for (QMdiSubWindow* sub : mdi_->subWindowList())
        sub->close();
    runCommand(s_, [&] { logout(s_); });
    // Marked logged off, so the tab handler ignores any further tab changes.
    s_.LoggedOn = false;
    QMainWindow::closeEvent(e);
}

} // namespace kv
