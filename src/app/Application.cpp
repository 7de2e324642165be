#include "app/Application.h"

#include "core/Db.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/Settings.h"
#include "shell/Startup.h"
#include "forms/Windows.h"
#include "shell/ui/LogonForm.h"
#include "app/MainForm.h"
#include "shell/ui/QtPrompter.h"

#include <QtCore/QLibraryInfo>
#include <QtCore/QTranslator>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

namespace kv {

namespace {
// The last fence: an exception that escaped a command's runCommand would otherwise cross the
// event loop.  It goes to the global error handler instead.
class KorvaneApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* e) override
    {
        try {
            return QApplication::notify(receiver, e);
        } catch (...) {
            if (Session::hasCurrent()) {
                try {
                    handleGlobalError(Session::current(), std::current_exception());
                } catch (...) {
                }
            }
            return false;
        }
    }
};

void setUpLook(QApplication& app)
{
    // Chinese text needs a font that has it; WenQuanYi Micro Hei is installed with the program.
    QFont f = app.font();
    f.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"), f.family()});
    app.setFont(f);
    auto* tr = new QTranslator(&app);
    if (tr->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(tr);
}
} // namespace

int runApplication(int argc, char** argv)
{
    KorvaneApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Korvane"));
    app.setApplicationDisplayName(QStringLiteral("Korvane"));
    setUpLook(app);

    QtPrompter prompter;
    Db db;
    Session session(db, prompter);
    Session::setCurrent(&session);

    // 1. configuration
    if (!readConfiguration(session))
        return 1;
    // 2-3. the data module: connection, identity, start-up lists
    ConnParams params;
    try {
        params = resolveConnection(session);
    } catch (const Error& e) {
        session.prompter.message(QStringLiteral("未能连接到服务器,系统无法启动..") + QStringLiteral("\r\n\r\n") + e.message(), MsgKind::Error);
        return 1;
    }
    if (!connectSession(session, params))
        return 1;
    // 4-5. the main window and its start-up checks
    TMainForm mainForm(session);
    if (!mainForm.ready()) {
        session.prompter.message(QStringLiteral("系统初始化错误，必须关闭"), MsgKind::Error);
        return 1;
    }
    // 6-7. the logon dialog: its creation sweeps dead sessions and loads the settings
    TfrmLogon logonForm(session, &mainForm);
    if (!logonForm.ready()) {
        session.prompter.message(QStringLiteral("系统未能正常启动，必须关闭"), MsgKind::Error);
        return 1;
    }
    // 8. the main window with the logon dialog over it, then the message loop
    mainForm.setWindowTitle(QApplication::applicationDisplayName() + QStringLiteral(" - ") + session.settings.CDesc);
    mainForm.statusPanel(0)->setText(session.settings.CDesc);
    mainForm.showMaximized();
    session.prompter.execModal(&logonForm);
    if (!session.LoggedOn)
        return 0;
    // sys on its default password sets a new one before anything else, or ends the program.
    bool secured = false;
    runCommand(session, [&] { secured = RequireNewSysPassword(session, &mainForm); });
    if (!secured) {
        mainForm.close();
        return 0;
    }
    return app.exec();
}

} // namespace kv
