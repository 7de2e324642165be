// The busy indicator of a long statement, as the program shows it: the real dialog over a real
// statement on the test server.
#include "core/Db.h"
#include "shell/ui/BusyForm.h"
#include "shell/ui/QtPrompter.h"
#include "support/TestDb.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

using namespace kv;

namespace {

class BusyFormTest : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db.waiter = [this](RunningStatement& st) { prompter.waitForStatement(QStringLiteral("正在执行，请稍候..."), st); };
    }
    QtPrompter prompter;
};

// What the user sees of the indicator.
struct Seen {
    bool shown = false;
    bool appModal = false;
    QString text, elapsed, button;
    bool textRenders = false;
    bool painted = false;
};

// Looks at the indicator `afterMs` after the statement was sent and presses 取消 when asked.
void lookAt(int afterMs, bool pressCancel, Seen& seen)
{
    QTimer::singleShot(afterMs, qApp, [=, &seen] {
        auto* form = qobject_cast<TfrmBusy*>(QApplication::activeModalWidget());
        if (!form)
            return;
        seen.shown = true;
        seen.appModal = form->windowModality() == Qt::ApplicationModal;
        seen.text = form->textLabel()->text();
        seen.elapsed = form->elapsedLabel()->text();
        seen.button = form->cancelButton()->text();
        // Every character has a glyph in the fonts of the machine: no empty boxes.
        const QFontMetrics fm(form->textLabel()->font());
        seen.textRenders = true;
        for (QChar c : QString(seen.text + seen.elapsed + seen.button))
            seen.textRenders = seen.textRenders && fm.inFont(c);
        // Something is drawn in the label: not a blank rectangle.
        const QImage img = form->textLabel()->grab().toImage();
        for (int y = 0; y < img.height() && !seen.painted; ++y)
            for (int x = 0; x < img.width() && !seen.painted; ++x)
                seen.painted = img.pixel(x, y) != img.pixel(0, 0);
        if (pressCancel)
            form->cancelButton()->click();
    });
}

} // namespace

TEST_F(BusyFormTest, ShowsTheElapsedSecondsAndCancels)
{
    db.exec(QStringLiteral("create table b(x int)"));
    Seen seen;
    lookAt(2300, true, seen);
    QElapsedTimer t;
    t.start();
    {
        Transaction tx(db);
        db.exec(QStringLiteral("insert into b values (1)"));
        EXPECT_THROW(db.exec(QStringLiteral("select pg_sleep(30)")), StatementCancelled);
    }
    EXPECT_LT(t.elapsed(), 10000);
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.appModal);
    EXPECT_EQ(seen.text, QStringLiteral("正在执行，请稍候..."));
    // 2.3 s after the statement was sent: two ticks of the second counter, or one when the
    // machine is so busy that the second tick is late.
    EXPECT_TRUE(seen.elapsed == QStringLiteral("已执行2秒") || seen.elapsed == QStringLiteral("已执行1秒")) << seen.elapsed.toStdString();
    EXPECT_EQ(seen.button, QStringLiteral("取消"));
    EXPECT_TRUE(seen.textRenders);
    EXPECT_TRUE(seen.painted);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // gone with the statement
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from b")).toInt(), 0);
}

TEST_F(BusyFormTest, ClosesByItselfWhenTheStatementEnds)
{
    Seen seen;
    lookAt(1300, false, seen);
    EXPECT_EQ(db.scalar(QStringLiteral("select 9 from pg_sleep(1.8)")).toInt(), 9);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Escape, the usual way out of a dialog, asks to cancel as well.
    QTimer::singleShot(1300, qApp, [] {
        if (auto* form = qobject_cast<TfrmBusy*>(QApplication::activeModalWidget()))
            form->reject();
    });
    EXPECT_THROW(db.exec(QStringLiteral("select pg_sleep(30)")), StatementCancelled);
    EXPECT_EQ(db.scalar(QStringLiteral("select 1")).toInt(), 1);
}
