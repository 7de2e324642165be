// Changing one's own password from the main window, and the change sys cannot avoid after
// logging on with the default password.
#include "app/MainForm.h"
#include "core/Constants.h"
#include "core/Password.h"
#include "forms/ModuleKit.h"
#include "shell/Logon.h"
#include "support/TestDb.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

using namespace kv;

namespace {

// Fixture with a Sales user u01 whose password is old1, and logon prepared with a user config in a
// temporary directory.
class ChgPasswordTest : public kvtest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db.exec(u"insert into sys_UserGrp(GrpCode, CDesc) values ('Sales', '销售组')"_s);
        db.exec(u"insert into sys_Authorize(UserGrp, ModCode, Acs) values ('Sales', 100140, true)"_s);
        // returning Sid gives the new user's key, which storePassword needs.
        const int sid = db.scalar(u"insert into sys_User(UserCode, CDesc, GrpCode) values ('u01', '张三', 'Sales') returning Sid"_s).toInt();
        storePassword(db, sid, u"u01"_s, u"old1"_s);
        session->DatabaseVersion = ProgramVersion;
        session->userConfig.path = dir.file(u"korvane.cfg"_s);
        ASSERT_TRUE(prepareLogon(*session));
    }
    void logonAs(const QString& code, const QString& pw)
    {
        // Prompts from the logon are cleared, so each check sees only its own.
        ASSERT_EQ(logon(*session, code, pw).outcome, LogonResult::LoggedOn) << prompter.lastText().toStdString();
        prompter.clear();
    }
    bool passwordIs(const QString& code, const QString& pw)
    {
        Result r = db.run(u"select Sid, UserCode::text from sys_User where UserCode = ?"_s, {code});
        // Checks the password against the stored hash for the user's row, passing along the user
        // code as read back.
        return verifyPassword(storedPasswordHash(db, r.value(0, 0).toInt()), pw, r.text(0, 1));
    }
    // The next password dialog is worked by `drive`.
    void onDialog(std::function<void(QDialog&)> drive)
    {
        // The dialog is worked while it is modal, and whatever result drive leaves on it is
        // returned as its exec result.
        prompter.answerModal([drive](QObject* o) {
            auto& d = *static_cast<QDialog*>(o);
            drive(d);
            return d.result();
        });
    }
    static void enter(QDialog& d, const QString& old, const QString& pw, const QString& again)
    {
        d.findChild<QLineEdit*>(u"OldPassword"_s)->setText(old);
        d.findChild<QLineEdit*>(u"NewPassword"_s)->setText(pw);
        d.findChild<QLineEdit*>(u"NewPassword2"_s)->setText(again);
        // OK is clicked only after all three fields are filled, so each case is validated as one
        // submission.
        d.findChild<QPushButton*>(u"OkButton"_s)->click();
    }

    kvtest::TempDir dir;
};

} // namespace

TEST_F(ChgPasswordTest, AUserChangesHisPassword)
{
    logonAs(u"u01"_s, u"old1"_s);
    TMainForm form(*session);
    struct Case {
        const char *old, *pw, *again;
        QString message;
        // Object name of the field that should have focus after the message.
        const char* focus;
    } cases[] = {
        {" ", "new1", "new1", u"请输入原密码.."_s, "OldPassword"},
        {"old1", "  ", "new1", u"请输入新密码.."_s, "NewPassword"},
        {"old1", "new1", "", u"请再次输入新密码.."_s, "NewPassword2"},
        {"old1", "new1", "new2", u"两次输入的新密码不一致.."_s, "NewPassword2"},
        {"wrong", "new1", "new1", u"原密码错误.."_s, "OldPassword"},
        {"old1", "old1", "old1", u"新密码不可以和原密码相同.."_s, "NewPassword"},
    };
    onDialog([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), u"修改登录密码"_s);
        EXPECT_EQ(d.findChild<QLineEdit*>(u"NewPassword"_s)->maxLength(), 20);
        EXPECT_EQ(d.findChild<QLineEdit*>(u"NewPassword"_s)->toolTip(), u"最长20位"_s);
        EXPECT_EQ(d.findChild<QLineEdit*>(u"OldPassword"_s)->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(d.findChild<QLabel*>(u"ForcedNote"_s));
        // Shown so that focus can move. The cases are refused in this order: a blank old password,
        // a blank new one, a blank repeat, a mismatch, a wrong old password, then a new one equal
        // to the old. A field of blanks counts as empty, and the dialog stays open with result 0.
        d.show();
        for (const Case& c : cases) {
            enter(d, QString::fromUtf8(c.old), QString::fromUtf8(c.pw), QString::fromUtf8(c.again));
            EXPECT_EQ(prompter.lastText(), c.message);
            EXPECT_EQ(d.focusWidget()->objectName(), QString::fromUtf8(c.focus)) << c.old << c.pw;
            EXPECT_EQ(d.result(), 0);
        }
        // Blanks around the new password are dropped.
        enter(d, u"old1"_s, u" new1 "_s, u"new1"_s);
        EXPECT_EQ(prompter.lastText(), u"密码修改成功..."_s);
    });
    // Called directly, and the queued script works the dialog it opens.
    form.changePasswordClick();
    EXPECT_TRUE(passwordIs(u"u01"_s, u"new1"_s)) << prompter.texts().join(u'|').toStdString();
    // The change writes one Chg event naming the user.
    EXPECT_EQ(scalar(u"select CDesc from Sys_EventLog where EvtCode = 'Chg'"_s).toString(), u"u01修改登录密码"_s);
    // The lock screen goes on with the password typed at logon.
    EXPECT_EQ(session->SysLogPassword, u"old1"_s);
}

TEST_F(ChgPasswordTest, AChangeThatFailsMidwayKeepsTheOldPassword)
{
    logonAs(u"u01"_s, u"old1"_s);
    // A trigger makes every event-log insert fail, so the change breaks at its event-log write.
    db.exec(u"create function kvtest_fail() returns trigger language plpgsql as $$ begin raise exception 'injected failure'; end $$"_s);
    db.exec(u"create trigger kvtest_fail before insert on Sys_EventLog for each row execute function kvtest_fail()"_s);
    onDialog([&](QDialog& d) {
        enter(d, u"old1"_s, u"new1"_s, u"new1"_s);
        EXPECT_TRUE(prompter.lastText().contains(u"injected failure"_s)) << prompter.lastText().toStdString();
    });
    execNamedWindow(*session, u"TfrmChgPassword"_s, nullptr);
    // The old password still verifies and no transaction is left open, so the password write went
    // back with the failed event.
    EXPECT_TRUE(passwordIs(u"u01"_s, u"old1"_s));
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(ChgPasswordTest, SysOnTheDefaultPasswordChangesItBeforeAnythingElse)
{
    // Other users, and sys with a password of his own, go straight on.
    logonAs(u"u01"_s, u"old1"_s);
    // For a user other than sys the call returns true at once and asks nothing.
    EXPECT_TRUE(RequireNewSysPassword(*session, nullptr));
    EXPECT_TRUE(prompter.records().empty());

    logonAs(u"sys"_s, defaultSysPassword());
    // Closing the dialog unchanged: the program ends.
    onDialog([&](QDialog& d) {
        // The forced dialog adds a note, fixes the old password to the default and turns Cancel
        // into leaving the program.
        EXPECT_TRUE(d.findChild<QLabel*>(u"ForcedNote"_s));
        auto* old = d.findChild<QLineEdit*>(u"OldPassword"_s);
        EXPECT_TRUE(old->isReadOnly());
        EXPECT_EQ(old->text(), defaultSysPassword());
        EXPECT_EQ(d.findChild<QPushButton*>(u"CancelButton"_s)->text(), u"退出系统"_s);
        d.reject();
    });
    // Rejecting returns false to the caller and leaves the default password in place.
    EXPECT_FALSE(RequireNewSysPassword(*session, nullptr));
    EXPECT_TRUE(sysHasDefaultPassword(*session));
    // The same checks as any change; then the new one stands, also for the lock screen.
    onDialog([&](QDialog& d) {
        enter(d, defaultSysPassword(), defaultSysPassword(), defaultSysPassword());
        EXPECT_EQ(prompter.lastText(), u"新密码不可以和原密码相同.."_s);
        enter(d, defaultSysPassword(), u"Str0ng"_s, u"Str0ng"_s);
    });
    // Once the password is changed, the call returns true, the new password verifies and the
    // lock-screen password follows it.
    EXPECT_TRUE(RequireNewSysPassword(*session, nullptr));
    EXPECT_FALSE(sysHasDefaultPassword(*session));
    EXPECT_TRUE(passwordIs(u"sys"_s, u"Str0ng"_s));
    EXPECT_EQ(session->SysLogPassword, u"Str0ng"_s);
    prompter.clear();
    // A later call, with sys now on a password of his own, returns true without a prompt.
    EXPECT_TRUE(RequireNewSysPassword(*session, nullptr));
    EXPECT_TRUE(prompter.records().empty());
}
