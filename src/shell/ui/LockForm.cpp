/*
 * Holds the user behind a modal password prompt. OK accepts only when the box equals the session's
 * SysLogPassword. Escape, reject and the window's close button are refused with a warning until
 * the box holds that password. Clear only empties the box.
 */
#include "shell/ui/LockForm.h"

#include "core/Session.h"
#include "shell/ui/EnterClicks.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace kv {

TfrmLockSystem::TfrmLockSystem(Session& s, QWidget* parent) : QDialog(parent), s_(s)
{
    setObjectName(QStringLiteral("TfrmLockSystem"));
    setWindowTitle(QStringLiteral("系统锁定中..."));
    setModal(true);
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("PasswordEdit"));
    password_->setEchoMode(QLineEdit::Password);
    ok_ = new QPushButton(QStringLiteral("确 定"), this);
    ok_->setObjectName(QStringLiteral("OkButton"));
    clear_ = new QPushButton(QStringLiteral("清 除"), this);
    clear_->setObjectName(QStringLiteral("ClearButton"));
    // Neither button is auto-default, so Enter in the password box only moves the focus to OK.
    // EnterClicks lets a focused button still take Enter.
    ok_->setAutoDefault(false);
    EnterClicks::install(ok_);
    EnterClicks::install(clear_);
    clear_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(clear_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("输入密码解除锁定："), this));
    layout->addWidget(password_);
    layout->addLayout(buttons);
    // Enter moves to the next control.
    connect(password_, &QLineEdit::returnPressed, ok_, [this] { ok_->setFocus(); });
    connect(ok_, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(clear_, &QPushButton::clicked, password_, &QLineEdit::clear);
}

// This is an exact comparison with no trimming, so leading or trailing spaces count as part of the
// password.
bool TfrmLockSystem::unlocked() const { return password_->text() == s_.SysLogPassword; }

void TfrmLockSystem::OkClick()
{
    // A blank or all-space entry gets its own prompt instead of "wrong password".
    if (password_->text().trimmed().isEmpty()) {
        s_.prompter.message(QStringLiteral("请输入密码.."), MsgKind::Warning);
        return;
    }
    if (!unlocked()) {
        s_.prompter.message(QStringLiteral("密码错误.."), MsgKind::Warning);
        return;
    }
    accept();
}

void TfrmLockSystem::reject()
{
    // Escape, and close below, get through only when the typed password already matches.
    if (!unlocked()) {
        s_.prompter.message(QStringLiteral("请输入密码解除锁定.."), MsgKind::Warning);
        return;
    }
    QDialog::reject();
}

void TfrmLockSystem::closeEvent(QCloseEvent* e)
{
    if (!unlocked()) {
        e->ignore();
        s_.prompter.message(QStringLiteral("请输入密码解除锁定.."), MsgKind::Warning);
        return;
    }
    QDialog::closeEvent(e);
}

} // namespace kv
