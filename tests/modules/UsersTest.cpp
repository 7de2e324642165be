// The users' window (module 100120) driven offscreen: users and groups with every refusal,
// password resets, the rights grids with their editing rules and the quick set and clear of a
// column, copies of a group's rights, two administrators at once, commands that fail midway
// leaving nothing behind, and what a new user then sees.
#include "core/Constants.h"
#include "core/Errors.h"
#include "core/Password.h"
#include "forms/DBGrid.h"
#include "engine/Locks.h"
#include "forms/ModuleKit.h"
#include "security/Rights.h"
#include "shell/Logon.h"
#include "shell/MainLogic.h"
#include "support/TestDb.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeWidget>

using namespace kv;

namespace {

// Drives the users window, module 100120, offscreen and checks both its screens and the database
// rows behind them. UsersWindow wraps one client's window: `act` triggers a named QAction, `press`
// clicks a button, `group` and `user` move the selection and then `settle`, because the rights
// grids load from a RightsTimer that `open` sets to a zero interval, `click` toggles a flag
// through the grid's model and `title` clicks a column title with Ctrl or Shift. Dialog wraps a
// modal dialog, which the fixture's `dialog` hands to the prompter before the action that opens
// it. SetUp seeds the groups Sales and Idle, three modules, two locations, a department and the
// users u01 and boss, and `failInsertsInto` installs a trigger so that later inserts into a table
// raise. Tests needing a second administrator or a logged-on user make a second client with
// newClient and open their own window.
constexpr int kUsers = 100120;

// The window as one client sees it, found by the names of its parts.
struct UsersWindow {
    // Null when `open` could not load the window; `open` then returns a default UsersWindow.
    QWidget* w = nullptr;
    template <class T = QWidget>
    T* part(const QString& name) const
    {
        T* p = w->findChild<T*>(name);
        EXPECT_TRUE(p) << name.toStdString();
        return p;
    }
    // Actions are found by object name among the window's children, like every other part.
    void act(const QString& action) const { part<QAction>(action)->trigger(); }
    void press(const QString& button) const { part<QPushButton>(button)->click(); }
    DataSet& rows(const QString& grid) const { return *part<DBGrid>(grid)->dataSet(); }
    // Selecting a group or user opens the rights a moment later (here: at the next events).
    void settle() const
    {
        // Three rounds of processEvents let the zero-interval RightsTimer, started by the
        // selection change, fire and its grids load before the test reads them.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    void group(const QString& code) const
    {
        auto* tree = part<QTreeWidget>(u"GroupTree"_s);
        QTreeWidgetItem* root = tree->topLevelItem(0);
        // Starts at the root, so a code matching no group, or an empty one, selects the root;
        // tests use group(QString()) to leave no group chosen. Codes are compared without case
        // against the item's Qt::UserRole data.
        QTreeWidgetItem* found = root;
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->data(0, Qt::UserRole).toString().compare(code, Qt::CaseInsensitive) == 0)
                found = root->child(i);
        tree->setCurrentItem(found);
        settle();
    }
    void user(const QString& code) const
    {
        // Moving the cursor of the user grid is the selection the window reacts to, so the user's
        // location and department rights follow.
        EXPECT_TRUE(rows(u"UserGrid"_s).locate(u"UserCode"_s, code)) << code.toStdString();
        settle();
    }
    // Clicks the check box of `flag` in the row of `key`.
    void click(const QString& grid, const QString& keyField, const QVariant& key, const QString& flag) const
    {
        DBGrid* g = part<DBGrid>(grid);
        DataSet& d = *g->dataSet();
        ASSERT_TRUE(d.locate(keyField, key));
        QAbstractItemModel* m = g->view()->model();
        // The cell is found at the data set's current row and the grid's column for `flag`.
        const QModelIndex cell = m->index(d.row(), g->columnIndex(flag));
        // Sets the check state through the view's model, as a mouse click on the box would, so the
        // grid's own edit rules decide the outcome; a checked box becomes unchecked and any other
        // state checked.
        m->setData(cell, m->data(cell, Qt::CheckStateRole).toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    // A click on a flag's title with Ctrl or Shift held (on the page that shows the grid).
    void title(const QString& grid, const QString& flag, Qt::KeyboardModifier key) const
    {
        DBGrid* g = part<DBGrid>(grid);
        // The module rights grid is on page 1 and the other grids on page 0; the header must be on
        // the shown page for the click to land on it.
        part<QTabWidget>(u"Pages"_s)->setCurrentIndex(grid == u"ModRightsGrid"_s ? 1 : 0);
        settle();
        QHeaderView* h = g->view()->horizontalHeader();
        // Clicks 5 pixels inside the left edge of the flag's column title, at height 5, with the
        // modifier held.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, key, QPoint(h->sectionViewportPosition(g->columnIndex(flag)) + 5, 5));
    }
};

// A dialog of the window, worked through its parts.
struct Dialog {
    QDialog& d;
    template <class T = QWidget>
    T* part(const char* name) const
    {
        T* p = d.findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(p) << name;
        return p;
    }
    void type(const char* box, const QString& text) const { part<QLineEdit>(box)->setText(text); }
    void choose(const char* combo, const QString& key) const
    {
        auto* c = part<QComboBox>(combo);
        // findData gives -1 for a key that no item carries, and index -1 leaves the combo with no
        // current item.
        c->setCurrentIndex(c->findData(key));
    }
    void ok() const { part<QPushButton>("OkButton")->click(); }
};

class UsersTest : public kvtest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db.exec(u"insert into sys_UserGrp(GrpCode, CDesc) values ('Sales', '销售组'), ('Idle', '闲置组')"_s);
        // Removes the modules this test seeds itself, so the three inserted rows below do not
        // clash with existing ones.
        dropCatalogueModules({300010, 300015, 300110, 300120, 300125, 300130, 300135, 300138, 300145, 300245, 300410, 300420, 500120,
                              500130, 500140});
        db.exec(u"insert into sys_ModList(ModCode, CDesc, GrpCode, ModType, uModSn) values (300110, '客户订单', '3', false, 1), "
                "(300120, '送货单', '3', false, 2), (500120, '采购订单', '5', false, 1)"_s);
        // Makes the rights rows for both new groups and for the three new modules; the update
        // below needs the Sales row for 300110 to exist already.
        AutoNewModAuth(*session, 0, u"Sales"_s);
        AutoNewModAuth(*session, 0, u"Idle"_s);
        for (int m : {300110, 300120, 500120})
            AutoNewModAuth(*session, m, QString());
        // The only grant in the seed: Sales may open and add in 300110, which later tests count on
        // when they filter to granted rows or list the users of a module.
        db.exec(u"update sys_Authorize set Acs = true, Ins = true where UserGrp = 'Sales' and ModCode = 300110"_s);
        db.exec(u"insert into Mf_Loc(LocCode, CDesc) values ('W01', '原料仓'), ('W02', '成品仓')"_s);
        db.exec(u"insert into zlDept(Code, Name) values ('D1', '生产部')"_s);
        addUser(u"u01"_s, u"张三"_s, u"Sales"_s, u"pw1"_s);
        addUser(u"boss"_s, u"老板"_s, u"Admins"_s, u"pw2"_s);
        // The session acts with the Sid of the built-in administrator sys.
        session->SysLogUserSid = scalar(u"select Sid from sys_User where UserCode = 'sys'"_s).toInt();
        // The rights fragments depend on the session's identity; tests that change SysLogUserCode
        // or the group call this again.
        buildRightsFragments(*session);
        win = open(*session, prompter);
    }
    void TearDown() override
    {
        // QPointer turns null once a window has been deleted elsewhere, and deleting null does
        // nothing, so each window is freed once.
        for (const QPointer<QWidget>& w : opened)
            delete w.data();
        SessionTest::TearDown();
    }
    void addUser(const QString& code, const QString& name, const QString& grp, const QString& pw)
    {
        // Each user gets a password and rows for every location and department, which is why u01
        // and boss already have two location rows and one department row.
        const int sid = db.scalar(u"insert into sys_User(UserCode, CDesc, GrpCode) values (?, ?, ?) returning Sid"_s, {code, name, grp}).toInt();
        storePassword(db, sid, code, pw);
        AutoNewLocAuth(*session, QString(), code);
        AutoNewDeptAuth(*session, QString(), code);
    }
    UsersWindow open(Session& s, ScriptedPrompter& p)
    {
        QWidget* w = nullptr;
        // On failure, the last message the prompter took shows why the window did not load.
        runCommand(s, [&] { w = loadOtherModuleForm(s, kUsers, false); });
        EXPECT_TRUE(w) << p.lastText().toStdString();
        if (!w)
            return {};
        WindowRegistry::instance().otherSlots.remove(kUsers); // a second client gets a window of its own
        opened << w;
        // With a zero interval the rights load at the next round of events, which `settle`
        // provides.
        w->findChild<QTimer*>(u"RightsTimer"_s)->setInterval(0);
        UsersWindow u{w};
        u.settle();
        return u;
    }
    // The next dialog is worked by `drive`; returns whether it came.
    void dialog(std::function<void(Dialog)> drive)
    {
        // Only registers the handler; the action that opens the dialog must follow. The handler
        // returns the dialog's result, which stays 0 while every OK is refused.
        prompter.answerModal([drive](QObject* o) {
            auto& d = *static_cast<QDialog*>(o);
            drive(Dialog{d});
            return d.result();
        });
    }
    // Every statement into `table` fails, as a full disk or a broken network would make it.
    void failInsertsInto(const QString& table)
    {
        // The trigger raises for each row before it is inserted, so any statement inserting into
        // the table fails and the work around it has to be undone.
        db.exec(u"create or replace function kvtest_fail() returns trigger language plpgsql as $$ begin raise exception 'injected failure'; end $$"_s);
        // The trigger stays on the table for the rest of the test, so every later insert into it
        // fails as well.
        db.exec(u"create trigger kvtest_fail before insert on "_s + table + u" for each row execute function kvtest_fail()"_s);
    }
    int count(const QString& sql, const QVariantList& params = {}) { return scalar(sql, params).toInt(); }
    bool passwordIs(const QString& code, const QString& pw)
    {
        // Reads the Sid and the code as text, which verifyPassword takes with the stored hash.
        Result r = db.run(u"select Sid, UserCode::text from sys_User where UserCode = ?"_s, {code});
        // False when the code matches no user or more than one.
        return r.rows() == 1 && verifyPassword(storedPasswordHash(db, r.value(0, 0).toInt()), pw, r.text(0, 1));
    }
    // Messages shown since the last clear.
    QStringList shown() const { return prompter.texts(); }

    UsersWindow win;
    // Windows opened by either client, deleted in TearDown.
    QList<QPointer<QWidget>> opened;
};

} // namespace

TEST_F(UsersTest, TheWindowShowsGroupsUsersAndTheirRights)
{
    EXPECT_EQ(win.w->windowTitle(), u"用户管理"_s);
    QTreeWidgetItem* root = win.part<QTreeWidget>(u"GroupTree"_s)->topLevelItem(0);
    QStringList nodes;
    for (int i = 0; i < root->childCount(); ++i)
        nodes << root->child(i)->text(0);
    // Admins comes with the base data; Idle and Sales come from SetUp.
    EXPECT_EQ(nodes, (QStringList{u"Admins (系统管理员)"_s, u"Idle (闲置组)"_s, u"Sales (销售组)"_s}));
    // Three users with no group chosen: sys, u01 and boss.
    EXPECT_EQ(win.rows(u"UserGrid"_s).recordCount(), 3);
    // Grants W01 to u01 and boss straight in the database, before the group selection reloads the
    // grids.
    db.exec(u"update sys_AuthorizeLoc set Acs = true where LocCode = 'W01' and UserCode in ('u01', 'boss')"_s);
    win.group(u"Sales"_s);
    // Sales holds u01 alone, and he becomes the current user, as the label shows.
    EXPECT_EQ(win.rows(u"UserGrid"_s).recordCount(), 1);
    EXPECT_EQ(win.part<QLabel>(u"CurrentGroupLabel"_s)->text(), u"当前授权组别：Sales(销售组)"_s);
    EXPECT_EQ(win.part<QLabel>(u"CurrentUserLabel"_s)->text(), u"当前授权用户：u01(张三)"_s);
    // The user's location and department rights, and who may work at the chosen location.
    EXPECT_EQ(win.rows(u"LocRightsGrid"_s).recordCount(), 2);
    EXPECT_EQ(win.rows(u"DeptRightsGrid"_s).recordCount(), 1);
    // Moving to W02 and back makes sure the cursor change onto W01 is seen, whichever row was
    // current before.
    win.rows(u"LocRightsGrid"_s).locate(u"LocCode"_s, u"W02"_s);
    win.rows(u"LocRightsGrid"_s).locate(u"LocCode"_s, u"W01"_s);
    EXPECT_EQ(win.part<QLabel>(u"LocUsersHeading"_s)->text(), u"W01(原料仓)已授权的用户"_s);
    // Two users: u01 and boss, both granted W01 above.
    EXPECT_EQ(win.rows(u"LocUsersGrid"_s).recordCount(), 2);
    // Granted rows only.
    win.part<QRadioButton>(u"ShowRights1"_s)->setChecked(true);
    EXPECT_EQ(win.rows(u"LocRightsGrid"_s).recordCount(), 1);
    // ShowRights2 leaves the other row, W02, so the two filters split the two locations between
    // them.
    win.part<QRadioButton>(u"ShowRights2"_s)->setChecked(true);
    EXPECT_EQ(win.rows(u"LocRightsGrid"_s).recordCount(), 1);
    win.part<QRadioButton>(u"ShowRights0"_s)->setChecked(true);
    // The group's module rights: narrowed to a module group, or to what is granted.
    DataSet& mods = win.rows(u"ModRightsGrid"_s);
    // More than the three seeded modules: the base data brings others, such as 100120 itself.
    EXPECT_GT(mods.recordCount(), 5);
    auto* modGroups = win.part<QTreeWidget>(u"ModGroupTree"_s);
    QTreeWidgetItem* sales = nullptr;
    for (int i = 0; i < modGroups->topLevelItem(0)->childCount(); ++i)
        if (modGroups->topLevelItem(0)->child(i)->text(0) == u"销售管理"_s)
            sales = modGroups->topLevelItem(0)->child(i);
    ASSERT_TRUE(sales);
    modGroups->setCurrentItem(sales);
    // Choosing 销售管理 narrows the grid to the modules with GrpCode 3.
    EXPECT_EQ(mods.recordCount(), count(u"select count(*) from sys_ModList where GrpCode = '3'"_s));
    win.part<QCheckBox>(u"OnlyGrantedCheck"_s)->setChecked(true);
    // Only 300110 is granted to Sales, so the granted-only filter leaves that one row.
    ASSERT_EQ(mods.recordCount(), 1);
    EXPECT_EQ(mods.value(u"ModDesc"_s).toString(), u"客户订单"_s);
    EXPECT_EQ(win.part<QLabel>(u"ModUsersHeading"_s)->text(), u"客户订单  已授权的用户"_s);
    // Sales and the administrators may open it.
    EXPECT_EQ(win.rows(u"ModUsersGrid"_s).recordCount(), 3);
    EXPECT_TRUE(win.rows(u"ModUsersGrid"_s).locate(u"UserFullName"_s, u"u01(张三)"_s));
    QStringList titles;
    for (const auto& c : win.part<DBGrid>(u"ModRightsGrid"_s)->columns())
        titles << c.title;
    EXPECT_EQ(titles, (QStringList{"模组", "访问", "新增", "修改", "删除", "打印", "复核", "审批", "价格", "其它", "全部"}));
    titles.clear();
    for (const auto& c : win.part<DBGrid>(u"LocRightsGrid"_s)->columns())
        titles << c.title;
    // The location grid has no 价格 column and starts with the location's code and name.
    EXPECT_EQ(titles, (QStringList{"地点代码", "地点名称", "访问", "新增", "修改", "删除", "打印", "复核", "审批", "其它", "全部"}));
}

TEST_F(UsersTest, ANewUserPassesItsChecksInOrderAndGetsItsEmptyRights)
{
    // u09 is put in Idle straight in the database, so the duplicate-code case below hits it.
    db.exec(u"insert into sys_User(UserCode, CDesc, GrpCode) values ('u09', '赵九', 'Idle')"_s);
    // Sales chosen in the tree becomes the default group of the new user's dialog.
    win.group(u"Sales"_s);
    struct Case {
        const char *code, *name, *group, *pw, *pw2;
        QString message;
    } cases[] = {
        {" ", "王五", "Sales", "x", "x", u"请输入用户代码.."_s},
        {"all", "王五", "Sales", "x", "x", u"代码ALL保留，用户代码不可用.."_s},
        {"Sys", "王五", "Sales", "x", "x", u"代码SYS保留，用户代码不可用.."_s},
        {"u03", " ", "Sales", "x", "x", u"请输入用户名称.."_s},
        {"u03", "王五", "", "x", "x", u"请选择用户组别.."_s},
        {" u03", "王五", "Sales", "x", "x", u"用户代码不要使用空格开头或结尾.."_s},
        {"u03", "王五 ", "Sales", "x", "x", u"用户名称不要使用空格开头或结尾.."_s},
        {"U09", "王五", "Sales", "x", "x", u"已经有一个用户使用了代码'U09'"_s},
        {"u03", "王五", "Sales", " ", " ", u"请输入用户密码"_s},
        {"u03", "王五", "Sales", "x", "y", u"错误,两次输入的密码不一致.."_s},
        {"u03", "张三", "Sales", "x", "x", u"已经有一个用户使用了名称'张三'"_s},
    };
    dialog([&](Dialog d) {
        EXPECT_EQ(d.d.windowTitle(), u"新增用户"_s);
        EXPECT_EQ(d.part<QComboBox>("GrpCode")->currentData().toString(), u"Sales"_s); // the group chosen in the tree
        EXPECT_EQ(d.part<QLineEdit>("Password")->maxLength(), 20);
        EXPECT_EQ(d.part<QLineEdit>("Password")->echoMode(), QLineEdit::Password);
        for (const char* on : {"ChgPwd", "canNotice", "canExportReport", "canCopyGridData"})
            EXPECT_TRUE(d.part<QCheckBox>(on)->isChecked()) << on;
        for (const char* off : {"IsLocked", "canSetGridFormat", "canSeeOnlineUser"})
            EXPECT_FALSE(d.part<QCheckBox>(off)->isChecked()) << off;
        // Each case fixes the fields earlier cases tested, so exactly one check fails per case;
        // the order follows the order of the checks. Reserved codes and duplicate codes are found
        // whatever their case, as all, Sys and U09 show, and a password of only a blank counts as
        // empty.
        for (const Case& c : cases) {
            d.type("UserCode", QString::fromUtf8(c.code));
            d.type("UserName", QString::fromUtf8(c.name));
            d.choose("GrpCode", QString::fromUtf8(c.group));
            d.type("Password", QString::fromUtf8(c.pw));
            d.type("Password2", QString::fromUtf8(c.pw2));
            // Cleared before each OK, so lastText() shows only what this click produced.
            prompter.clear();
            d.ok();
            EXPECT_EQ(prompter.lastText(), c.message);
            EXPECT_EQ(d.d.result(), 0);
            // A refusal leaves no transaction open on the connection.
            EXPECT_FALSE(db.inTransaction());
        }
        d.type("UserCode", u"u03"_s);
        d.type("UserName", u"王五"_s);
        d.choose("GrpCode", u"Sales"_s);
        // Default location W02, for which u03 has no rights yet; this brings the warning checked
        // after the dialog.
        d.choose("defLocCode", u"W02"_s);
        d.type("Password", u" pw3 "_s);
        d.type("Password2", u" pw3 "_s);
        prompter.clear();
        d.ok();
    });
    prompter.clear();
    win.act(u"NewUser"_s);
    // The default location comes without the rights that make it work: the user is told.
    EXPECT_EQ(prompter.lastText(), u"请注意此用户并未获得该地点W02的修改和新建权限\r\n在获得授权之前,该默认地点设置不会生效"_s);
    Result u = db.run(u"select Sid, GrpCode::text, defLocCode::text, IsBuiltIn, ChgPwd, canSetGridFormat from sys_User where UserCode = 'u03'"_s);
    ASSERT_EQ(u.rows(), 1);
    EXPECT_EQ(u.text(0, 1), u"Sales"_s);
    EXPECT_EQ(u.text(0, 2), u"W02"_s);
    // A user made here is never built in; password change is asked for and grid formatting is off,
    // as the dialog's defaults showed.
    EXPECT_FALSE(u.value(0, 3).toBool());
    EXPECT_TRUE(u.value(0, 4).toBool());
    EXPECT_FALSE(u.value(0, 5).toBool());
    // The password as typed, blanks included.
    EXPECT_TRUE(passwordIs(u"u03"_s, u" pw3 "_s));
    // The same password without its blanks does not match.
    EXPECT_FALSE(passwordIs(u"u03"_s, u"pw3"_s));
    // A row with every flag off for every location and department.
    EXPECT_EQ(count(u"select count(*) from sys_AuthorizeLoc where UserCode = 'u03' and not Acs"_s), 2);
    EXPECT_EQ(count(u"select count(*) from sys_AuthorizeDept where UserCode = 'u03' and not Acs"_s), 1);
    EXPECT_EQ(scalar(u"select CDesc from Sys_EventLog where EvtCode = 'ins' and ModCode = 100120"_s).toString(), u"u03(王五)"_s);
    // The event's RefMid holds the new user's Sid.
    EXPECT_EQ(scalar(u"select RefMid from Sys_EventLog where EvtCode = 'ins'"_s).toInt(), u.value(0, 0).toInt());
    // The user grid's cursor ends on the new user.
    EXPECT_EQ(win.rows(u"UserGrid"_s).value(u"UserCode"_s).toString(), u"u03"_s);
}

TEST_F(UsersTest, ANewUserWhoseGrantsFailLeavesNothing)
{
    // The user's department rows are the inserts that fail, after his user row, password and
    // location rows were written.
    failInsertsInto(u"sys_AuthorizeDept"_s);
    dialog([&](Dialog d) {
        d.type("UserCode", u"u03"_s);
        d.type("UserName", u"王五"_s);
        d.choose("GrpCode", u"Sales"_s);
        d.type("Password", u"pw3"_s);
        d.type("Password2", u"pw3"_s);
        d.ok();
        // The database error reaches the user, and the dialog stays open with result 0.
        EXPECT_TRUE(prompter.lastText().contains(u"injected failure"_s)) << prompter.lastText().toStdString();
        EXPECT_EQ(d.d.result(), 0);
    });
    win.act(u"NewUser"_s);
    EXPECT_EQ(count(u"select count(*) from sys_User where UserCode = 'u03'"_s), 0);
    // The user row, his password, his location rows and the event log entry are all gone, so the
    // steps run and are undone together.
    EXPECT_EQ(count(u"select count(*) from sys_UserPassword"_s), 3); // sys, u01 and boss
    EXPECT_EQ(count(u"select count(*) from sys_AuthorizeLoc where UserCode = 'u03'"_s), 0);
    EXPECT_EQ(count(u"select count(*) from Sys_EventLog where EvtCode = 'ins'"_s), 0);
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(UsersTest, ChangingAUserUnderItsLockAndTheProtectedOnes)
{
    // An administrator other than sys: the administrators' users are not his.
    session->SysLogUserCode = u"boss"_s;
    // Rebuilt for boss, who is in Admins but is not sys.
    buildRightsFragments(*session);
    struct Case {
        const char* user;
        QString title, okMessage;
    } protectedCases[] = {
        {"sys", u"修改用户(请注意，无法修改内置管理员sys任何信息)"_s, u"无法修改内置管理员sys任何信息"_s},
        {"boss", u"修改用户(你非内置管理员，无法修改管理员组用户)"_s, u"你非内置管理员，无法修改管理员组用户"_s},
    };
    // Each protected user opens a dialog whose title warns, and OK is refused with the same words;
    // nothing is renamed.
    for (const Case& c : protectedCases) {
        win.user(QString::fromUtf8(c.user));
        dialog([&](Dialog d) {
            EXPECT_EQ(d.d.windowTitle(), c.title);
            d.type("UserName", u"改名"_s);
            prompter.clear();
            d.ok();
            EXPECT_EQ(prompter.lastText(), c.okMessage);
            EXPECT_EQ(d.d.result(), 0);
        });
        win.act(u"EditUser"_s);
    }
    EXPECT_EQ(count(u"select count(*) from sys_User where CDesc = '改名'"_s), 0);

    // A user of another group: changed while this client holds lock 7 on him, which keeps a
    // second administrator out.
    auto other = newClient();
    other.session->SysLogUserCode = u"sys"_s;
    other.session->SysLogGrpCode = u"Admins"_s;
    buildRightsFragments(*other.session);
    UsersWindow otherWin = open(*other.session, *other.prompter);
    win.user(u"u01"_s);
    dialog([&](Dialog d) {
        EXPECT_EQ(d.d.windowTitle(), u"修改用户"_s);
        // The user code cannot be changed when editing.
        EXPECT_TRUE(d.part<QLineEdit>("UserCode")->isReadOnly());
        // While the first client's dialog is open, the second client's edit is refused; the
        // message names boss at test-pc, the first client.
        otherWin.user(u"u01"_s);
        otherWin.act(u"EditUser"_s);
        EXPECT_TRUE(other.prompter->lastText().startsWith(u"系统繁忙，此刻用户boss正在电脑test-pc上进行用户资料编辑"_s))
            << other.prompter->lastText().toStdString();
        // Into the administrators' group only by sys.
        d.choose("GrpCode", u"Admins"_s);
        d.ok();
        EXPECT_EQ(prompter.lastText(), u"你不是内置管理员，不能将用户加入到管理员组"_s);
        // Moving u01 to Idle and locking him is allowed for boss, and the dialog closes with
        // Accepted.
        d.choose("GrpCode", u"Idle"_s);
        d.part<QCheckBox>("IsLocked")->setChecked(true);
        d.ok();
        EXPECT_EQ(d.d.result(), int(QDialog::Accepted));
    });
    win.act(u"EditUser"_s);
    Result u = db.run(u"select GrpCode::text, IsLocked from sys_User where UserCode = 'u01'"_s);
    EXPECT_EQ(u.text(0, 0), u"Idle"_s);
    EXPECT_TRUE(u.value(0, 1).toBool());
    // The change is logged as 'chg' with the user's code and name.
    EXPECT_EQ(scalar(u"select CDesc from Sys_EventLog where EvtCode = 'chg'"_s).toString(), u"u01(张三)"_s);
    EXPECT_EQ(count(u"select count(*) from Sys_ModLocks"_s), 0); // released when the dialog closed
}

TEST_F(UsersTest, DeletingUsers)
{
    struct Case {
        const char* who;    // the administrator
        const char* user;   // the user deleted
        QStringList texts;  // what he is shown, before any confirmation
    } cases[] = {
        {"sys", "sys", {u"无法删除系统内置管理员.."_s}},
        {"boss", "boss", {u"你非内置管理员，不可删除管理员组用户.."_s}},
    };
    for (const Case& c : cases) {
        session->SysLogUserCode = QString::fromUtf8(c.who);
        win.user(QString::fromUtf8(c.user));
        prompter.clear();
        win.act(u"DeleteUser"_s);
        // The refusal is the only message: no confirmation is asked first.
        EXPECT_EQ(shown(), c.texts) << c.who;
    }
    session->SysLogUserCode = u"sys"_s;
    // Declined; then refused while another client edits the user's rights.
    win.user(u"u01"_s);
    prompter.clear();
    // No to the confirmation: the user stays, and the question was the one message shown.
    prompter.answer(Answer::No);
    win.act(u"DeleteUser"_s);
    EXPECT_EQ(shown(), QStringList{u"确认删除用户 张三 吗？"_s});
    auto other = newClient();
    // The second client takes a lock on u01 with kind 6; the delete below is refused while it is
    // held, naming u2 at second-pc, the second client's identity.
    ASSERT_TRUE(CheckModLock(*other.session, 0, u"u01"_s, 6, false, true, false));
    prompter.answer(Answer::Yes);
    win.act(u"DeleteUser"_s);
    EXPECT_TRUE(prompter.lastText().startsWith(u"系统繁忙，此刻用户u2正在电脑second-pc上进行用户地点部门授权编辑"_s));
    // With the lock released the next delete can go ahead.
    ReleaseModLock(*other.session, 0, u"u01"_s, 6, false, false);
    // A profile row for u01, to show that deleting the user removes it too.
    db.exec(u"insert into sys_UserProfile(UserCode, RefreshMinutes) values ('u01', 5)"_s);
    prompter.answer(Answer::Yes);
    win.act(u"DeleteUser"_s);
    EXPECT_EQ(count(u"select count(*) from sys_User where UserCode = 'u01'"_s), 0);
    // Nothing of him stays for a later user of the same code.
    for (const char* table : {"sys_AuthorizeLoc", "sys_AuthorizeDept", "sys_UserProfile"})
        EXPECT_EQ(count(u"select count(*) from "_s + QLatin1String(table) + u" where UserCode = 'u01'"_s), 0) << table;
    // Two passwords are left: sys and boss.
    EXPECT_EQ(count(u"select count(*) from sys_UserPassword"_s), 2);
    EXPECT_EQ(scalar(u"select CDesc from Sys_EventLog where EvtCode = 'del'"_s).toString(), u"删除用户u01"_s);
    EXPECT_FALSE(win.rows(u"UserGrid"_s).locate(u"UserCode"_s, u"u01"_s));
}

TEST_F(UsersTest, ResettingAPassword)
{
    // Acting as boss, an administrator who is not sys.
    session->SysLogUserCode = u"boss"_s;
    struct Case {
        const char* user;
        QString message;
    } cases[] = {
        {"boss", u"不能重设用户自己的密码.."_s},
        {"sys", u"无法重设内置管理员密码,该密码只可由用户自己在主窗口菜单上修改.."_s},
    };
    for (const Case& c : cases) {
        win.user(QString::fromUtf8(c.user));
        win.act(u"ResetPassword"_s);
        EXPECT_EQ(prompter.lastText(), c.message) << c.user;
    }
    // boss2 is a second member of Admins; only sys may reset such a password.
    db.exec(u"insert into sys_User(UserCode, CDesc, GrpCode) values ('boss2', '副总', 'Admins')"_s);
    // Refreshes the user grid so that the row inserted straight into the database can be located.
    win.act(u"RefreshUsers"_s);
    win.user(u"boss2"_s);
    win.act(u"ResetPassword"_s);
    EXPECT_EQ(prompter.lastText(), u"你不是内置管理员，不能重设管理员组用户密码"_s);

    session->SysLogUserCode = u"sys"_s;
    // As sys, u01's password can be reset through the dialog.
    win.user(u"u01"_s);
    struct Entry {
        const char *pw, *pw2;
        QString message;
    } entries[] = {
        {" ", "x", u"请输入密码.."_s},
        {"x", "  ", u"请再次输入密码.."_s},
        {"abc", "abd", u"两次输入的密码不一致.."_s},
    };
    dialog([&](Dialog d) {
        EXPECT_EQ(d.d.windowTitle(), u"重设用户密码"_s);
        EXPECT_EQ(d.part<QLabel>("UserInfo")->text(), u"u01 (张三)"_s);
        EXPECT_EQ(d.part<QLineEdit>("Password2")->maxLength(), 20);
        // Each entry is refused with its own message while the dialog stays open; a password of
        // blanks counts as empty.
        for (const Entry& e : entries) {
            d.type("Password", QString::fromUtf8(e.pw));
            d.type("Password2", QString::fromUtf8(e.pw2));
            d.ok();
            EXPECT_EQ(prompter.lastText(), e.message);
        }
        // Stored trimmed.
        d.type("Password", u" new1 "_s);
        d.type("Password2", u"new1"_s);
        d.ok();
        EXPECT_EQ(prompter.lastText(), u"重设密码成功..."_s);
    });
    win.act(u"ResetPassword"_s);
    EXPECT_TRUE(passwordIs(u"u01"_s, u"new1"_s));
    // Logged as 'Chg' with the user's code.
    EXPECT_EQ(scalar(u"select CDesc from Sys_EventLog where EvtCode = 'Chg'"_s).toString(), u"重设用户密码u01"_s);

    // A reset that fails midway leaves the password as it was.
    failInsertsInto(u"Sys_EventLog"_s);
    dialog([&](Dialog d) {
        d.type("Password", u"new2"_s);
        d.type("Password2", u"new2"_s);
        d.ok();
        EXPECT_EQ(d.d.result(), 0);
    });
    win.act(u"ResetPassword"_s);
    EXPECT_TRUE(passwordIs(u"u01"_s, u"new1"_s));
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(UsersTest, GroupsAreMadeRenamedAndDeleted)
{
    struct Case {
        const char *code, *name;
        QString message;
    } cases[] = {
        {" ", "仓库组", u"组别代码不可以为空.."_s},
        {"All", "仓库组", u"代码ALL保留，组别代码不可用.."_s},
        {"Wh", "  ", u"组别名称不可以为空.."_s},
        {"sales", "仓库组", u"已经有一个组别使用了代码'sales'"_s},
        {"Wh", "销售组", u"已经有一个组别使用了名称'销售组'"_s},
    };
    dialog([&](Dialog d) {
        EXPECT_EQ(d.d.windowTitle(), u"新建组别"_s);
        for (const Case& c : cases) {
            d.type("GrpCode", QString::fromUtf8(c.code));
            d.type("CDesc", QString::fromUtf8(c.name));
            d.ok();
            EXPECT_EQ(prompter.lastText(), c.message);
        }
        // Blanks around the code are trimmed: the group is made as Wh, as the tree shows.
        d.type("GrpCode", u" Wh "_s);
        d.type("CDesc", u"仓库组"_s);
        d.ok();
    });
    win.act(u"NewGroup"_s);
    EXPECT_TRUE(prompter.saw(u"成功创建组别Wh(仓库组)"_s));
    // The new group becomes current in the tree.
    EXPECT_EQ(win.part<QTreeWidget>(u"GroupTree"_s)->currentItem()->text(0), u"Wh (仓库组)"_s);
    // Its rights rows, every flag off, one per module.
    EXPECT_EQ(count(u"select count(*) from sys_Authorize where UserGrp = 'Wh'"_s), count(u"select count(*) from sys_ModList"_s));
    EXPECT_EQ(count(u"select count(*) from sys_Authorize where UserGrp = 'Wh' and Acs"_s), 0);
    EXPECT_EQ(scalar(u"select CDesc from Sys_EventLog where EvtCode = 'Ins'"_s).toString(), u"新增组别Wh(仓库组)"_s);

    // Renamed: its code stays.
    dialog([&](Dialog d) {
        EXPECT_EQ(d.d.windowTitle(), u"修改组别名称"_s);
        // On rename the code field is disabled; only the name changes.
        EXPECT_FALSE(d.part<QLineEdit>("GrpCode")->isEnabled());
        d.type("CDesc", u"闲置组"_s);
        d.ok();
        EXPECT_EQ(prompter.lastText(), u"已经有一个组别使用了名称'闲置组'"_s);
        d.type("CDesc", u"仓储组"_s);
        d.ok();
    });
    win.act(u"RenameGroup"_s);
    EXPECT_EQ(scalar(u"select CDesc from sys_UserGrp where GrpCode = 'Wh'"_s).toString(), u"仓储组"_s);
    // The log entry names the group with its old name and gives the new one.
    EXPECT_EQ(scalar(u"select CDesc from Sys_EventLog where EvtCode = 'Chg'"_s).toString(), u"Wh (仓库组)的组别名称改为仓储组"_s);
    EXPECT_EQ(win.part<QLabel>(u"CurrentGroupLabel"_s)->text(), u"当前授权组别：Wh(仓储组)"_s);

    // Administrators' group, a group with users, then the empty one.
    win.group(u"Admins"_s);
    win.act(u"RenameGroup"_s);
    EXPECT_EQ(prompter.lastText(), u"此为内建的管理员组，不可修改"_s);
    win.act(u"DeleteGroup"_s);
    EXPECT_EQ(prompter.lastText(), u"此为内建的管理员组，不可删除"_s);
    win.group(u"Sales"_s);
    win.act(u"DeleteGroup"_s);
    // Sales still holds u01, so it cannot be deleted.
    EXPECT_EQ(prompter.lastText(), u"还有用户属于Sales (销售组)，请先将用户从该组内移除.."_s);
    // Once its users moved elsewhere, it goes.
    db.exec(u"update sys_User set GrpCode = 'Idle' where GrpCode = 'Sales'"_s);
    prompter.clear();
    prompter.answer(Answer::Yes);
    win.act(u"DeleteGroup"_s);
    // The confirmation is the first message of the delete; Yes was queued just before.
    EXPECT_EQ(prompter.texts().first(), u"确实要删除组别Sales (销售组)吗？"_s);
    EXPECT_EQ(count(u"select count(*) from sys_UserGrp where GrpCode = 'Sales'"_s), 0);
    // The group's rights rows go with it.
    EXPECT_EQ(count(u"select count(*) from sys_Authorize where UserGrp = 'Sales'"_s), 0);
    EXPECT_EQ(scalar(u"select CDesc from Sys_EventLog where EvtCode = 'del'"_s).toString(), u"删除组别Sales (销售组)"_s);
    // Three groups remain: Admins, Idle and Wh.
    EXPECT_EQ(win.part<QTreeWidget>(u"GroupTree"_s)->topLevelItem(0)->childCount(), 3);
}

TEST_F(UsersTest, RightsFollowTheirRulesWhileEdited)
{
    win.group(u"Idle"_s);
    DataSet& mods = win.rows(u"ModRightsGrid"_s);
    // Browsing: nothing changes.
    win.click(u"ModRightsGrid"_s, u"ModCode"_s, 300110, u"Ins"_s);
    EXPECT_FALSE(mods.hasChanges());
    win.press(u"ModSave"_s); // disabled while browsing
    // The disabled button shows no message at all.
    EXPECT_TRUE(prompter.records().empty());
    win.press(u"ModModify"_s);
    ASSERT_TRUE(win.part<QPushButton>(u"ModSave"_s)->isEnabled()) << prompter.lastText().toStdString();
    EXPECT_FALSE(win.part<QPushButton>(u"ModModify"_s)->isEnabled());
    // Builds one character per flag of rightsFlags() for module `mod`, 1 when set, 0 when not, in
    // the order the checks below use: access first, the whole right last.
    auto flags = [&](int mod) {
        EXPECT_TRUE(mods.locate(u"ModCode"_s, mod));
        QString out;
        for (const QString& f : rightsFlags())
            out += mods[f].asBool() ? u'1' : u'0';
        return out;
    };
    // An operation's flag grants access; off again, it takes the whole right away.
    win.click(u"ModRightsGrid"_s, u"ModCode"_s, 300110, u"Ins"_s);
    // Setting Ins sets access too: 1100000000.
    EXPECT_EQ(flags(300110), u"1100000000"_s);
    // Everything, then access taken away.
    win.click(u"ModRightsGrid"_s, u"ModCode"_s, 300120, u"Ful"_s);
    // Ful sets every flag.
    EXPECT_EQ(flags(300120), u"1111111111"_s);
    win.click(u"ModRightsGrid"_s, u"ModCode"_s, 300120, u"Chg"_s);
    // Clearing Chg from a full row also clears Ful, the last flag: 1101111110.
    EXPECT_EQ(flags(300120), u"1101111110"_s);
    win.click(u"ModRightsGrid"_s, u"ModCode"_s, 300120, u"Acs"_s);
    // Clearing access clears every flag.
    EXPECT_EQ(flags(300120), u"0000000000"_s);
    // Every operation but access set one by one: the whole right follows before the save.
    for (const char* f : {"Ins", "Chg", "Del", "Prn", "App", "Chk", "Prc", "Other"})
        win.click(u"ModRightsGrid"_s, u"ModCode"_s, 500120, QLatin1String(f));
    // Moves off 500120 before reading it back.
    mods.locate(u"ModCode"_s, 300110);
    // With all eight operations set one by one, access and the whole right are set as well.
    EXPECT_EQ(flags(500120), u"1111111111"_s);
    win.press(u"ModSave"_s);
    EXPECT_FALSE(win.part<QPushButton>(u"ModSave"_s)->isEnabled()) << prompter.lastText().toStdString();
    EXPECT_EQ(count(u"select count(*) from sys_Authorize where UserGrp = 'Idle' and ModCode = 500120 and Ful"_s), 1);
    EXPECT_EQ(count(u"select count(*) from sys_Authorize where UserGrp = 'Idle' and ModCode = 300110 and Acs and Ins and not Chg"_s), 1);
    EXPECT_EQ(scalar(u"select CDesc from Sys_EventLog where EvtCode = 'Chg'"_s).toString(), u"修改模块授权，组别：Idle"_s);
    // The save gives the group's lock back.
    EXPECT_EQ(count(u"select count(*) from Sys_ModLocks"_s), 0);

    // A location row: its price right is its access right, whatever was shown.
    win.group(QString());
    win.user(u"u01"_s);
    win.press(u"UserModify"_s);
    win.click(u"LocRightsGrid"_s, u"LocCode"_s, u"W01"_s, u"Acs"_s);
    win.click(u"DeptRightsGrid"_s, u"DeptCode"_s, u"D1"_s, u"Prn"_s);
    win.press(u"UserSave"_s);
    // Access on W01 also sets Prc, though the location grid shows no price column; Ful stays off.
    EXPECT_EQ(count(u"select count(*) from sys_AuthorizeLoc where UserCode = 'u01' and LocCode = 'W01' and Acs and Prc and not Ful"_s), 1);
    // Prn on the department sets access and Prc too.
    EXPECT_EQ(count(u"select count(*) from sys_AuthorizeDept where UserCode = 'u01' and Acs and Prn and Prc"_s), 1);
    EXPECT_EQ(count(u"select count(*) from Sys_EventLog where CDesc = '修改地点授权，用户：u01'"_s), 1);
    EXPECT_EQ(count(u"select count(*) from Sys_EventLog where CDesc = '修改部门授权，用户：u01'"_s), 1);

    // Cancel: the changes go.
    win.press(u"UserModify"_s);
    win.click(u"LocRightsGrid"_s, u"LocCode"_s, u"W02"_s, u"Ful"_s);
    // Cancel drops the W02 change, and no module lock stays.
    win.press(u"UserCancel"_s);
    EXPECT_EQ(count(u"select count(*) from sys_AuthorizeLoc where UserCode = 'u01' and LocCode = 'W02' and Acs"_s), 0);
    EXPECT_FALSE(win.rows(u"LocRightsGrid"_s).hasChanges());
    EXPECT_EQ(count(u"select count(*) from Sys_ModLocks"_s), 0);
}

TEST_F(UsersTest, AColumnSetOrClearedAtOnce)
{
    win.group(u"Idle"_s);
    DataSet& mods = win.rows(u"ModRightsGrid"_s);
    // n is the row count for Idle with no module group chosen, so the quick set below reaches all
    // n rows.
    const int n = mods.recordCount();
    auto countOf = [&](const char* flag) {
        int c = 0;
        for (int i = 0; i < mods.recordCount(); ++i)
            c += mods.rowValue(i, mods.findField(QLatin1String(flag))).toBool();
        return c;
    };
    // Only while editing: otherwise Ctrl on a title sorts.
    win.title(u"ModRightsGrid"_s, u"Ins"_s, Qt::ControlModifier);
    EXPECT_EQ(countOf("Ins"), 0);
    win.press(u"ModModify"_s);
    // While editing, Ctrl on a title sets that flag in every row shown.
    win.title(u"ModRightsGrid"_s, u"Ins"_s, Qt::ControlModifier);
    EXPECT_EQ(countOf("Ins"), n);
    EXPECT_EQ(countOf("Acs"), n); // setting an operation grants access
    win.title(u"ModRightsGrid"_s, u"Prc"_s, Qt::ControlModifier);
    EXPECT_EQ(countOf("Prc"), n);
    // Ctrl on Ful sets every flag, including Other.
    win.title(u"ModRightsGrid"_s, u"Ful"_s, Qt::ControlModifier);
    EXPECT_EQ(countOf("Other"), n);
    win.title(u"ModRightsGrid"_s, u"Chg"_s, Qt::ShiftModifier);
    EXPECT_EQ(countOf("Chg"), 0);
    EXPECT_EQ(countOf("Ful"), 0); // clearing an operation takes the whole right
    EXPECT_EQ(countOf("Acs"), n);
    // Shift on access clears every flag, which leaves Ins, Prc and Other at 0.
    win.title(u"ModRightsGrid"_s, u"Acs"_s, Qt::ShiftModifier);
    EXPECT_EQ(countOf("Ins") + countOf("Prc") + countOf("Other"), 0);
    // Not while only the granted rows are shown.
    win.part<QCheckBox>(u"OnlyGrantedCheck"_s)->setChecked(true);
    win.title(u"ModRightsGrid"_s, u"Ins"_s, Qt::ControlModifier);
    // With only granted rows shown, the quick set is refused.
    EXPECT_EQ(prompter.lastText(), u"错误，当前窗格被你选中为部分过滤显示，不能使用快速全选功能.."_s);
    win.part<QCheckBox>(u"OnlyGrantedCheck"_s)->setChecked(false);
    // Within one module group: the rows shown.
    win.title(u"ModRightsGrid"_s, u"Prn"_s, Qt::ControlModifier);
    win.press(u"ModSave"_s);
    // Prn was just set on every row, and access with it, while Ins was cleared with access above;
    // the save writes that for all n rows.
    EXPECT_EQ(count(u"select count(*) from sys_Authorize where UserGrp = 'Idle' and Acs and Prn and not Ins"_s), n);
}

TEST_F(UsersTest, EditingRightsRefusesWhatWouldChangeItsUserOrGroup)
{
    win.group(u"Sales"_s);
    // Module rights editing is taken; its Modify button disables.
    win.press(u"ModModify"_s);
    EXPECT_FALSE(win.part<QPushButton>(u"ModModify"_s)->isEnabled());
    prompter.clear();
    // Four tries to change user or group while editing: user modify, new user, copy rights and a
    // click on the group tree. Each is refused with the same message.
    win.press(u"UserModify"_s);
    win.act(u"NewUser"_s);
    win.act(u"CopyRights"_s);
    QTest::mouseClick(win.part<QTreeWidget>(u"GroupTree"_s)->viewport(), Qt::LeftButton);
    EXPECT_EQ(shown(), (QStringList{u"模块授权修改中,请先保存.."_s, u"模块授权修改中,请先保存.."_s, u"模块授权修改中,请先保存.."_s,
                                    u"模块授权修改中,请先保存.."_s}));
    // The module page stays shown and the group is still Sales.
    EXPECT_EQ(win.part<QTabWidget>(u"Pages"_s)->currentIndex(), 1);
    EXPECT_EQ(win.part<QLabel>(u"CurrentGroupLabel"_s)->text(), u"当前授权组别：Sales(销售组)"_s);
    // Closing asks; No keeps the window.
    prompter.answer(Answer::No);
    // close() returns false when No is chosen, and the edit lock is still held.
    EXPECT_FALSE(win.w->close());
    EXPECT_EQ(prompter.lastText(), u"授权修改中,确实不保存就退出吗？"_s);
    EXPECT_EQ(count(u"select count(*) from Sys_ModLocks"_s), 1);
    prompter.answer(Answer::Yes);
    // Yes closes the window without saving and gives the lock back.
    EXPECT_TRUE(win.w->close());
    EXPECT_EQ(count(u"select count(*) from Sys_ModLocks"_s), 0);
}

TEST_F(UsersTest, TheAdministratorsRightsAreSysOnes)
{
    session->SysLogUserCode = u"boss"_s;
    win.group(u"Admins"_s);
    // boss is refused the administrators' rights, and no lock is taken.
    win.press(u"ModModify"_s);
    EXPECT_EQ(prompter.lastText(), u"错误，系统管理员组授权只能由内置管理员sys进行.."_s);
    EXPECT_EQ(count(u"select count(*) from Sys_ModLocks"_s), 0);
    // sys may, after confirming the warning.
    session->SysLogUserCode = u"sys"_s;
    win.press(u"ModModify"_s);
    win.click(u"ModRightsGrid"_s, u"ModCode"_s, 500120, u"Del"_s);
    prompter.answer(Answer::No);
    // sys is warned on saving the Admins rights; No keeps the edit open with Save still enabled.
    win.press(u"ModSave"_s);
    EXPECT_EQ(prompter.lastText(), u"修改Admins(系统管理员)的权限可能会造成系统管理无法登录，要继续吗？"_s);
    EXPECT_TRUE(win.part<QPushButton>(u"ModSave"_s)->isEnabled()); // still editing
    prompter.answer(Answer::Yes);
    win.press(u"ModSave"_s);
    // Clearing Del also cleared the whole right.
    EXPECT_EQ(count(u"select count(*) from sys_Authorize where UserGrp = 'Admins' and ModCode = 500120 and not Del and not Ful"_s), 1);
    // Nobody without the change right edits rights.
    db.exec(u"update sys_Authorize set Chg = false where UserGrp = 'Admins' and ModCode = 100120"_s);
    win.group(u"Idle"_s);
    win.press(u"ModModify"_s);
    EXPECT_EQ(prompter.lastText(), u"你没有此操作权限.."_s);
    EXPECT_EQ(count(u"select count(*) from Sys_ModLocks"_s), 0);
}

TEST_F(UsersTest, TwoAdministratorsEditingOneGroupsRights)
{
    auto other = newClient();
    other.session->SysLogUserCode = u"sys"_s;
    other.session->SysLogGrpCode = u"Admins"_s;
    buildRightsFragments(*other.session);
    UsersWindow second = open(*other.session, *other.prompter);
    win.group(u"Idle"_s);
    second.group(u"Idle"_s);
    // The first client takes Idle's lock and makes an unsaved change.
    win.press(u"ModModify"_s);
    win.click(u"ModRightsGrid"_s, u"ModCode"_s, 300110, u"Acs"_s);
    second.press(u"ModModify"_s);
    // The second client is refused, naming sys at test-pc, the first client; Save stays disabled.
    EXPECT_EQ(other.prompter->lastText(), u"系统繁忙，此刻用户sys正在电脑test-pc上进行用户组模块授权编辑\r\n你的操作被中止，请稍候再试"_s);
    EXPECT_FALSE(second.part<QPushButton>(u"ModSave"_s)->isEnabled());
    // Nor does a copy of rights overwrite them meanwhile.
    second.group(u"Sales"_s);
    other.prompter->answerModal([&](QObject* o) {
        Dialog d{*static_cast<QDialog*>(o)};
        d.choose("TargetGrp", u"Idle"_s);
        d.ok();
        return d.d.result();
    });
    second.act(u"CopyRights"_s);
    EXPECT_TRUE(other.prompter->lastText().startsWith(u"系统繁忙，此刻用户sys正在电脑test-pc上进行用户组模块授权编辑"_s));
    win.press(u"ModSave"_s);
    // The first client's change is saved, not overwritten by the refused copy.
    EXPECT_EQ(count(u"select count(*) from sys_Authorize where UserGrp = 'Idle' and ModCode = 300110 and Acs"_s), 1);
    // Saved, the group is free for the second.
    second.group(u"Idle"_s);
    // With the lock given back, the second client can edit Idle.
    second.press(u"ModModify"_s);
    EXPECT_TRUE(second.part<QPushButton>(u"ModSave"_s)->isEnabled()) << other.prompter->lastText().toStdString();
    // Cancel gives the lock back again.
    second.press(u"ModCancel"_s);
}

TEST_F(UsersTest, CopyingAGroupsRights)
{
    // With the root chosen there is no source group, so the copy is refused before any dialog.
    win.group(QString());
    win.act(u"CopyRights"_s);
    EXPECT_EQ(prompter.lastText(), u"请选择组别"_s);
    session->SysLogGrpCode = u"Idle"_s; // as if sys were in Idle
    win.group(u"Sales"_s);
    struct Case {
        const char* target;
        QString message;
    } cases[] = {
        {"", u"请选择目标组别.."_s},
        {"Sales", u"错误！目标组别不可和来源组别相同.."_s},
        {"Idle", u"错误！目标组别不能是你自己所在组别.."_s},
    };
    dialog([&](Dialog d) {
        EXPECT_EQ(d.d.windowTitle(), u"组授权复制"_s);
        EXPECT_EQ(d.part<QLabel>("SourceLabel")->text(), u"Sales(销售组)"_s);
        // Refused in order: no target, the source itself, the user's own group; the dialog stays
        // open through all three.
        for (const Case& c : cases) {
            d.choose("TargetGrp", QString::fromUtf8(c.target));
            d.ok();
            EXPECT_EQ(prompter.lastText(), c.message);
        }
    });
    // Restores the session's group after the own-group case.
    win.act(u"CopyRights"_s);
    session->SysLogGrpCode = u"Admins"_s;

    // A user whose filter covers only some modules copies only those; the target keeps the rest.
    db.exec(u"update sys_Authorize set Acs = true, Prn = true where UserGrp = 'Idle' and ModCode = 500120"_s);
    // The filter narrows the copy to 300110 and 300120; Idle's 500120 row is left alone.
    session->AuthModFilter = u" And A.ModCode in(300110, 300120) "_s;
    dialog([&](Dialog d) {
        d.choose("TargetGrp", u"Idle"_s);
        d.ok();
    });
    prompter.clear();
    win.act(u"CopyRights"_s);
    EXPECT_EQ(prompter.lastText(), u"复制成功.."_s);
    EXPECT_FALSE(prompter.saw(u"请注意,目标组Idle(闲置组)已经有授权,确实要重新授权吗？"_s)); // none within the filter
    EXPECT_EQ(count(u"select count(*) from sys_Authorize where UserGrp = 'Idle' and ModCode = 300110 and Acs and Ins"_s), 1);
    // Idle keeps its rights on 500120 outside the filter.
    EXPECT_EQ(count(u"select count(*) from sys_Authorize where UserGrp = 'Idle' and ModCode = 500120 and Acs and Prn"_s), 1);
    // Logged as 'other' with both groups named.
    EXPECT_EQ(scalar(u"select CDesc from Sys_EventLog where EvtCode = 'other'"_s).toString(), u"Sales(销售组)组别的权限复制到Idle(闲置组)"_s);

    // A target that has rights is asked about; a copy failing midway leaves them as they were.
    failInsertsInto(u"sys_Authorize"_s);
    // All of Sales's rights switched off; had the failing copy gone through, Idle's 300110 row
    // would have lost its access.
    db.exec(u"update sys_Authorize set Acs = false, Ins = false where UserGrp = 'Sales'"_s);
    dialog([&](Dialog d) {
        d.choose("TargetGrp", u"Idle"_s);
        // Yes answers the question about Idle already having rights, which it has since the first
        // copy.
        prompter.answer(Answer::Yes);
        d.ok();
        EXPECT_TRUE(prompter.saw(u"请注意,目标组Idle(闲置组)已经有授权,确实要重新授权吗？"_s));
        EXPECT_TRUE(prompter.lastText().contains(u"injected failure"_s)) << prompter.lastText().toStdString();
    });
    win.act(u"CopyRights"_s);
    // Idle still has Acs and Ins on 300110, so the failed copy changed nothing.
    EXPECT_EQ(count(u"select count(*) from sys_Authorize where UserGrp = 'Idle' and ModCode = 300110 and Acs and Ins"_s), 1);
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(UsersTest, AUserMovedToAnotherGroupLosesItsRightsAtTheNextCheck)
{
    // u01 is logged on at another client.
    auto other = newClient();
    other.session->DatabaseVersion = ProgramVersion;
    kvtest::TempDir dir;
    other.session->userConfig.path = dir.file(u"u.cfg"_s);
    ASSERT_TRUE(prepareLogon(*other.session));
    // u01 logs on at the second client with the password set in SetUp.
    ASSERT_EQ(logon(*other.session, u"u01"_s, u"pw1"_s).outcome, LogonResult::LoggedOn) << other.prompter->lastText().toStdString();
    // As a member of Sales, u01 may add in 300110.
    EXPECT_TRUE(CheckAuthority(*other.session, u"u01"_s, u"Ins"_s, 300110, 0, {}, false, true));
    win.user(u"u01"_s);
    dialog([&](Dialog d) {
        d.choose("GrpCode", u"Idle"_s);
        d.ok();
    });
    win.act(u"EditUser"_s);
    // After the move to Idle the same check at the logged-on client refuses, with no new logon.
    EXPECT_FALSE(CheckAuthority(*other.session, u"u01"_s, u"Ins"_s, 300110, 0, {}, false, true));
}

TEST_F(UsersTest, AnAdministratorMakesAUserWhoThenSeesOnlyWhatIsGranted)
{
    // A group with the right to open the purchase orders, and a user in it.
    dialog([&](Dialog d) {
        d.type("GrpCode", u"Buy"_s);
        d.type("CDesc", u"采购组"_s);
        d.ok();
    });
    // The new group Buy becomes current, so the following Modify edits Buy's rights.
    win.act(u"NewGroup"_s);
    win.press(u"ModModify"_s);
    // Ins on 500120 grants access to it too.
    win.click(u"ModRightsGrid"_s, u"ModCode"_s, 500120, u"Ins"_s);
    win.press(u"ModSave"_s);
    // No group is chosen in the user dialog; the default is the group current in the tree, Buy, as
    // the next check confirms.
    dialog([&](Dialog d) {
        d.type("UserCode", u"b01"_s);
        d.type("UserName", u"采购员"_s);
        d.type("Password", u"buy1"_s);
        d.type("Password2", u"buy1"_s);
        d.ok();
    });
    win.act(u"NewUser"_s);
    ASSERT_EQ(count(u"select count(*) from sys_User where UserCode = 'b01' and GrpCode = 'Buy'"_s), 1) << prompter.lastText().toStdString();
    // He logs on at his own computer and sees that module alone.
    auto other = newClient();
    other.session->DatabaseVersion = ProgramVersion;
    kvtest::TempDir dir;
    other.session->userConfig.path = dir.file(u"u.cfg"_s);
    ASSERT_TRUE(prepareLogon(*other.session));
    ASSERT_EQ(logon(*other.session, u"b01"_s, u"buy1"_s).outcome, LogonResult::LoggedOn) << other.prompter->lastText().toStdString();
    // The navigation of b01 holds one group, 采购管理, with 采购订单 as its only entry.
    const auto groups = navigationGroups(*other.session);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].text, u"采购管理"_s);
    ASSERT_EQ(groups[0].children.size(), 1u);
    EXPECT_EQ(groups[0].children[0].text, u"采购订单"_s);
}
