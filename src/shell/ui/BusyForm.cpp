/*
 * Waits out a statement already running on the connection. The constructor points a socket
 * notifier and a 250 ms timer at check, which refreshes the elapsed seconds and closes the dialog
 * once the statement has finished. waitForStatement enters the event loop only when the statement
 * has not finished yet. Every way of closing the window by hand becomes a cancel request instead.
 */
#include "shell/ui/BusyForm.h"

#include "core/Db.h"

#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace kv {

// CustomizeWindowHint with only WindowTitleHint leaves a title bar without the usual system
// buttons.
TfrmBusy::TfrmBusy(const QString& text, RunningStatement& st, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), st_(st)
{
    setObjectName(QStringLiteral("TfrmBusy"));
    setWindowTitle(QApplication::applicationDisplayName());
    setWindowModality(Qt::ApplicationModal);
    text_ = new QLabel(text, this);
    text_->setObjectName(QStringLiteral("BusyText"));
    elapsed_ = new QLabel(this);
    elapsed_->setObjectName(QStringLiteral("ElapsedText"));
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setObjectName(QStringLiteral("CancelButton"));
    connect(cancel_, &QPushButton::clicked, this, &TfrmBusy::CancelClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(elapsed_);
    layout->addLayout(buttons);
    setMinimumWidth(280);

    // The answer arrives on the socket; the clock ticks the seconds and looks again in case
    // the answer came in pieces.
    auto* answer = new QSocketNotifier(qintptr(st_.socket()), QSocketNotifier::Read, this);
    connect(answer, &QSocketNotifier::activated, this, &TfrmBusy::check);
    auto* clock = new QTimer(this);
    clock->setInterval(250);
    connect(clock, &QTimer::timeout, this, &TfrmBusy::check);
    clock->start();
    // The first call fills in the elapsed text at once. It cannot close the dialog yet, because
    // the dialog is not visible.
    check();
}

void TfrmBusy::check()
{
    elapsed_->setText(QStringLiteral("已执行") + QString::number(st_.elapsedMs() / 1000) + QStringLiteral("秒"));
    // isVisible keeps done away until exec has shown the window. A statement that finished earlier
    // never reaches exec.
    if (st_.finished() && isVisible())
        done(QDialog::Accepted);
}

void TfrmBusy::waitForStatement()
{
    if (st_.finished())
        return;
    exec();
}

void TfrmBusy::CancelClick()
{
    // Once a cancel has been asked for, further clicks, Escape or close attempts do nothing. The
    // dialog stays until the statement ends.
    if (st_.cancelRequested())
        return;
    st_.cancel();
    cancel_->setEnabled(false);
    text_->setText(QStringLiteral("正在取消，请稍候..."));
}

void TfrmBusy::reject() { CancelClick(); }

void TfrmBusy::closeEvent(QCloseEvent* e)
{
    e->ignore();
    CancelClick();
}

} // namespace kv
