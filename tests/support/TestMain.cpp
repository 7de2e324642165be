// The main of every test program: configuration folders of the test's own and, for the
// programs with windows, a QApplication on the offscreen platform, so windows can be created
// and driven without a screen.  The engine's program has no widgets to drive.
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#ifdef KORVANE_TEST_WIDGETS
#include <QtWidgets/QApplication>
using TestApplication = QApplication;
#else
#include <QtCore/QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    TestApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Korvane"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
