// Changing one's own password (the main window's "修改密码", for users allowed to).  Right after
// a logon as sys with the default password the same dialog comes first and will not go away
// unchanged: closing it ends the program.
#include "core/Db.h"
#include "core/Password.h"
#include "forms/ModuleKit.h"
#include "shell/Logon.h"
#include "shell/ui/EnterClicks.h"

#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace kv {
namespace {

// A modal dialog that checks the old password against the stored hash, then stores the new one and
// logs the change in one transaction; cancelling rejects it.
class TfrmChgPassword : public QDialog {
public:
    TfrmChgPassword(Session& s, int) : s_(s)
    {
        setObjectName(u"TfrmChgPassword"_s);
        setWindowTitle(u"修改登录密码"_s);
        // Only the sys user still on its default password is forced; then the old password is
        // filled from the session and cannot be edited, and the cancel button reads as leaving the
        // system.
        forced_ = s.isSysUser() && sysHasDefaultPassword(s);
        auto* form = new QFormLayout;
        // A length of 0 sets no limit on the old password, so a password of any stored length can
        // still be typed; the new ones are capped at 20 characters.
        old_ = box(u"OldPassword"_s, 0);
        new_ = box(u"NewPassword"_s, 20);
        again_ = box(u"NewPassword2"_s, 20);
        form->addRow(u"请输入原密码："_s, old_);
        form->addRow(u"请输入新密码："_s, new_);
        form->addRow(u"再次输入新密码："_s, again_);
        auto* ok = new QPushButton(u"确定"_s, this);
        ok->setObjectName(u"OkButton"_s);
        auto* cancel = new QPushButton(forced_ ? u"退出系统"_s : u"取消"_s, this);
        cancel->setObjectName(u"CancelButton"_s);
        for (QPushButton* b : {ok, cancel}) {
            // With auto-default off, Return in a box does not press a button; the returnPressed
            // connections below move the focus on instead.
            b->setAutoDefault(false);
            EnterClicks::install(b);
        }
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        auto* layout = new QVBoxLayout(this);
        if (forced_) {
            // The default password is known to everyone: it goes before the program is used.
            auto* why = new QLabel(u"内置管理员sys仍在使用默认密码，请先设置新密码。\n关闭此窗口将退出系统。"_s, this);
            why->setObjectName(u"ForcedNote"_s);
            layout->addWidget(why);
            old_->setText(s.SysLogPassword);
            old_->setReadOnly(true);
        }
        layout->addLayout(form);
        layout->addLayout(buttons);
        (forced_ ? new_ : old_)->setFocus();
        connect(old_, &QLineEdit::returnPressed, new_, [this] { new_->setFocus(); });
        connect(new_, &QLineEdit::returnPressed, again_, [this] { again_->setFocus(); });
        connect(again_, &QLineEdit::returnPressed, ok, [ok] { ok->setFocus(); });
        connect(ok, &QPushButton::clicked, this, [this] { runCommand(s_, [&] { OkClick(); }); });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    void OkClick()
    {
        // All three are trimmed, so leading and trailing spaces never become part of a password: "
        // abc " and "abc" count as the same.
        const QString oldPw = old_->text().trimmed(), newPw = new_->text().trimmed(), again = again_->text().trimmed();
        // The checks on the typed text come before the stored hash is read; the new password is
        // compared with the old only after the old one is verified.
        refuseAt(oldPw.isEmpty(), old_, u"请输入原密码.."_s);
        refuseAt(newPw.isEmpty(), new_, u"请输入新密码.."_s);
        refuseAt(again.isEmpty(), again_, u"请再次输入新密码.."_s);
        refuseAt(newPw != again, again_, u"两次输入的新密码不一致.."_s);
        refuseAt(!verifyPassword(storedPasswordHash(s_.db, s_.SysLogUserSid), oldPw, s_.SysLogUserCode), old_, u"原密码错误.."_s);
        refuseAt(newPw == oldPw, new_, u"新密码不可以和原密码相同.."_s);
        // The new password and its event log entry are committed together, only after both are
        // written.
        Transaction tx(s_.db);
        storePassword(s_.db, s_.SysLogUserSid, s_.SysLogUserCode, newPw);
        WriteEventLog(s_, 0, u"Chg"_s, 0, s_.SysLogUserCode + u"修改登录密码"_s);
        tx.commit();
        // The lock screen goes on with the password typed at logon, except the default one.
        if (forced_)
            s_.SysLogPassword = newPw;
        s_.prompter.message(u"密码修改成功..."_s);
        accept();
    }

private:
    QLineEdit* box(const QString& name, int maxLength)
    {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setEchoMode(QLineEdit::Password);
        if (maxLength) {
            e->setMaxLength(maxLength);
            e->setToolTip(u"最长20位"_s);
        }
        return e;
    }
    // The box at fault takes the focus before the refusal message, so the user lands where the
    // correction is needed.
    void refuseAt(bool condition, QLineEdit* focus, const QString& message)
    {
        if (!condition)
            return;
        focus->setFocus();
        refuse(s_, message);
    }

    Session& s_;
    bool forced_ = false;
    QLineEdit *old_, *new_, *again_;
};
KV_WINDOW(TfrmChgPassword);

} // namespace
} // namespace kv
