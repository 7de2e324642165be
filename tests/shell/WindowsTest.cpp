// The shell's windows on the offscreen platform.
#include "app/MainForm.h"
#include "shell/ui/MenuActions.h"
#include "shell/ui/MsgForm.h"
#include "shell/ui/QtPrompter.h"
#include "support/TestDb.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

using namespace kv;

namespace {
// Relies on SessionTest's cloned database, session and scripted prompter.
class WindowsTest : public kvtest::SessionTest {};

// Presses a button of the message window once it is shown.
void pressLater(bool continueButton, bool* continueWasEnabled = nullptr)
{
    // The zero-delay timer fires inside the event loop that runs while messageList waits, so the
    // window is already shown.
    QTimer::singleShot(0, [=] {
        TfrmMsgForm& f = TfrmMsgForm::instance();
        // Reads the continue button's state before any click can close the window.
        if (continueWasEnabled)
            *continueWasEnabled = f.continueButton()->isEnabled();
        (continueButton ? f.continueButton() : f.abortButton())->click();
        if (f.isVisible()) // a disabled button does nothing: the user has to stop
            f.abortButton()->click();
    });
}
} // namespace

TEST(MsgForm, NoticesMayContinueErrorsMayNot)
{
    QtPrompter p;
    bool enabled = false;
    pressLater(true, &enabled);
    // A notice (false, true) enables continue, and pressing it makes messageList return true.
    EXPECT_TRUE(p.messageList(QStringLiteral("提示信息.."), QStringLiteral("第一行\n第二行"), false, true));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(TfrmMsgForm::instance().windowTitle(), QStringLiteral("提示信息.."));
    EXPECT_EQ(TfrmMsgForm::instance().msgMemo()->toPlainText(), QStringLiteral("第一行\n第二行"));
    EXPECT_TRUE(TfrmMsgForm::instance().msgMemo()->isReadOnly());

    pressLater(true, &enabled);
    // With the error flags, continue is disabled, so the fallback abort click closes the window
    // and the result is false.
    EXPECT_FALSE(p.messageList(QStringLiteral("错误信息.."), QStringLiteral("错"), true, false));
    EXPECT_FALSE(enabled);
    EXPECT_EQ(TfrmMsgForm::instance().msgMemo()->palette().color(QPalette::Base), QColor(0x80, 0x80, 0x80));

    pressLater(false);
    // Pressing abort on a notice also returns false.
    EXPECT_FALSE(p.messageList(QStringLiteral("提示信息.."), QStringLiteral("x"), false, true));
}

TEST_F(WindowsTest, RunMenuActionAsksTheMenuFirst)
{
    QMenu menu;
    QAction* act = menu.addAction(QStringLiteral("新建文件"));
    int triggered = 0;
    bool allow = false;
    QObject::connect(act, &QAction::triggered, [&] { ++triggered; });
    // The action is enabled only when the menu is about to show, so RunMenuAction must let the
    // menu update before it judges the action.
    QObject::connect(&menu, &QMenu::aboutToShow, [&] { act->setEnabled(allow); });

    RunMenuAction(*session, act, false);
    EXPECT_EQ(triggered, 0);
    EXPECT_EQ(prompter.lastText(), QStringLiteral("未能执行操作：\r\n新建文件"));
    prompter.clear();
    // In quiet mode the refusal is not reported.
    RunMenuAction(*session, act, true); // quiet
    EXPECT_TRUE(prompter.records().empty());
    allow = true;
    RunMenuAction(*session, act, false);
    EXPECT_EQ(triggered, 1);
    // A hidden action is neither run nor reported, even while enabled.
    act->setVisible(false);
    RunMenuAction(*session, act, false);
    EXPECT_EQ(triggered, 1);
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(WindowsTest, MainWindowIsReadyOnlyWhenTheChecksPass)
{
    {
        // Building the form runs the checks, records the result in ready and installs the form as
        // the session's UI hooks.
        TMainForm form(*session);
        EXPECT_TRUE(form.ready());
        EXPECT_EQ(session->ui, static_cast<UiHooks*>(&form));
        form.show();
        EXPECT_TRUE(form.mdiArea() != nullptr);
    }
    // Major version 7 is above the program's, so the second form is not ready.
    db.exec(QStringLiteral("update sys_Coinfo set Version = 7"));
    TMainForm form(*session);
    EXPECT_FALSE(form.ready());
    EXPECT_TRUE(prompter.lastText().startsWith(QStringLiteral("你的软件版本(主版本号)太低了")));
}
