// The module windows as a whole: every code of the built-in module table has its windows, or is
// on the list of those still to come; modules whose window is neither a list nor an edit window,
// and modal list modules, open the way the main window opens them.
#include "engine/Module.h"
#include "forms/ModuleKit.h"
#include "support/TestDb.h"

#include <QtWidgets/QDialog>
#include <set>

using namespace kv;

namespace {

// Built-in modules whose windows are not written yet.  A module leaves the list when its last
// window is registered (the test fails while it is still here).
const std::set<int> kNotYet = {
    100115, 100143, 100144, 100146, 200110, 200130,
    200251, 200252, 200253, 200254, 200255, 200256, 200257, 200258, 200259, 200260,
    200280, 200285,
    400160, 400170, 400180, 400185, 400190, 400440, 400450,
    600110, 600115, 600120, 600130, 600135, 600137,
    600140, 600145, 600150, 600155, 600160, 600170, 600180, 600185, 600190, 600195,
    600196, 600197, 600198, 600210, 600220, 600310, 600410, 600420, 600460, 600470,
    800050,
    800100, 800105, 800112, 800125, 800140, 800150, 800160, 800165, 800170, 800200,
    800210, 800220, 800230, 800260, 900102, 900104, 900106, 900110, 900120,
    900160, 900190, 900200, 900230, 900250, 900270, 900280, 900285, 900290, 900310,
    900400, 900405, 2002505,
};

} // namespace

TEST(ModuleTable, EveryCodeHasItsWindowsOrIsStillToCome)
{
    auto& reg = WindowRegistry::instance();
    for (const BuiltInModule& m : builtInModules()) {
        const WindowRegistry::Entry e = reg.builtIn(m.code);
        const bool complete = (!m.list || e.listClass == QLatin1String(m.list)) && (!m.edit || e.editClass == QLatin1String(m.edit))
                              && (m.list || m.edit || !e.otherClass.isEmpty());
        if (kNotYet.count(m.code)) {
            EXPECT_FALSE(complete) << m.code << " has all its windows: take it off the list of modules still to come";
            continue;
        }
        EXPECT_TRUE(complete) << m.code << ": registered list " << e.listClass.toStdString() << ", edit " << e.editClass.toStdString()
                              << ", other " << e.otherClass.toStdString();
    }
    // Whatever is registered belongs to the table, under the class name the table gives.
    for (int code : reg.builtInCodes()) {
        const BuiltInModule* m = builtInModule(code);
        ASSERT_TRUE(m) << code << " is registered but is no built-in module";
        const WindowRegistry::Entry e = reg.builtIn(code);
        if (!e.listClass.isEmpty()) {
            EXPECT_EQ(e.listClass, QString::fromLatin1(m->list ? m->list : "")) << code;
        }
        if (!e.editClass.isEmpty()) {
            EXPECT_EQ(e.editClass, QString::fromLatin1(m->edit ? m->edit : "")) << code;
        }
        if (!e.otherClass.isEmpty()) {
            bool known = false;
            for (const char* other : m->others)
                known = known || e.otherClass == QLatin1String(other);
            EXPECT_TRUE(known) << code << " " << e.otherClass.toStdString();
        }
    }
}

namespace {

// A modal list module (as the period windows are).
class PeriodList : public TqryBaseForm {
public:
    PeriodList(Session& s, int code) : TqryBaseForm(s, code)
    {
        from(u"sys_ModGroup A"_s);
        setKey(u"A.Sid"_s);
        columns().column(u"A.GrpCode"_s, u"组别"_s);
    }
    static inline int closed = 0;

protected:
    void FormClose() override { ++closed; }
};

// A module whose only window is its own (as the requirement run or the users' window).
class OwnWindow : public QWidget {
public:
    OwnWindow(Session&, int) { setWindowTitle(u"自有窗口"_s); }
};

class ModuleWindowsTest : public kvtest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (int code : {700110, 800165, 100150})
            db.exec(QStringLiteral("insert into sys_ModList(ModCode, CDesc, GrpCode, ModType) values (?, '测试', '1', true) "
                                   "on conflict do nothing"),
                    {code});
        for (int code : {700110, 800165, 100150})
            db.exec(QStringLiteral("insert into sys_Authorize(UserGrp, ModCode, Acs) values ('Admins', ?, true) "
                                   "on conflict (UserGrp, ModCode) do update set Acs = true"),
                    {code});
        session->SysLogGrpCode = QStringLiteral("Admins");
    }
    void TearDown() override
    {
        for (int code : {700110, 800165, 100150})
            WindowRegistry::instance().remove(code);
        SessionTest::TearDown();
    }
};

} // namespace

TEST_F(ModuleWindowsTest, AModalListIsTheActiveListWhileItRunsAndClosesThroughItsHandler)
{
    registerWindow<PeriodList>(700110);
    PeriodList::closed = 0;
    bool active = false, refreshed = false;
    prompter.answerModal([&](QObject* o) {
        auto* list = static_cast<QDialog*>(o)->findChild<TqryBaseForm*>();
        active = list && session->ActiveListForm == list;
        // An edit window that saved refreshes it.
        if (list) {
            const int before = db.statementCount();
            RefreshListAfterEdit(*session, 700110, 0, nullptr, true);
            refreshed = db.statementCount() > before;
        }
        return int(QDialog::Accepted);
    });
    runCommand(*session, [&] { openModule(*session, 700110, u"库存交易期"_s); });
    EXPECT_TRUE(active);
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(PeriodList::closed, 1);
    EXPECT_EQ(session->ActiveListForm, nullptr);
}

TEST_F(ModuleWindowsTest, ModulesWithAWindowOfTheirOwn)
{
    // Not yet written: the module says so.
    runCommand(*session, [&] { openModule(*session, 800165, u"卡片登记"_s); });
    EXPECT_EQ(prompter.lastText(), u"被选中的模块:800165卡片登记不可用.."_s);
    // Registered: a child window carrying the module code, one per module.
    registerWindow<OwnWindow>(800165);
    QWidget* w = nullptr;
    runCommand(*session, [&] { w = loadOtherModuleForm(*session, 800165, false); });
    ASSERT_TRUE(w);
    EXPECT_EQ(w->property("Tag").toInt(), 800165);
    QWidget* again = nullptr;
    runCommand(*session, [&] { again = loadOtherModuleForm(*session, 800165, false); });
    EXPECT_EQ(again, w);
    // A modal one runs as a dialog; opening from the tree takes the module's way of showing.
    registerWindow<OwnWindow>(100150);
    QString shown;
    prompter.answerModal([&](QObject* o) {
        shown = static_cast<QWidget*>(o)->windowTitle();
        return int(QDialog::Rejected);
    });
    runCommand(*session, [&] { openModule(*session, 100150, u"系统初始化"_s); });
    EXPECT_EQ(shown, u"自有窗口"_s);
    // Without the access right nothing opens.
    db.exec(QStringLiteral("update sys_Authorize set Acs = false where ModCode = 100150"));
    prompter.clear();
    runCommand(*session, [&] { openModule(*session, 100150, u"系统初始化"_s); });
    EXPECT_EQ(prompter.lastText(), u"你没有此操作权限.."_s);
    w->close();
}
