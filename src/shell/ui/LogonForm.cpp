/*
 * Builds and drives the logon dialog. The constructor runs prepareLogon through runCommand and,
 * when that succeeds, fills in the company text, the version and the saved or default user code.
 * OK passes the code and password to logon. Its outcome decides whether the dialog accepts,
 * rejects with terminate_ set, or stays open with the focus on the box to correct. done lets the
 * session's LoggedOn flag, not the requested result, decide how the dialog ends.
 */
#include "shell/ui/LogonForm.h"

#include "core/Constants.h"
#include "core/Password.h"
#include "shell/Logon.h"
#include "core/Services.h"
#include "core/Session.h"
#include "shell/ui/EnterClicks.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace kv {

TfrmLogon::TfrmLogon(Session& s, QWidget* parent) : QDialog(parent), s_(s)
{
    setObjectName(QStringLiteral("TfrmLogon"));
    setWindowTitle(QStringLiteral("系统登录"));
    setModal(true);

    company_ = new QLabel(this);
    company_->setObjectName(QStringLiteral("CompanyLabel"));
    QFont big = company_->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    company_->setFont(big);
    company_->setAlignment(Qt::AlignCenter);
    version_ = new QLabel(this);
    version_->setObjectName(QStringLiteral("VersionLabel"));
    // Replaced by the saved user code outside diagnostic mode, and set back to sys when that saved
    // code is empty.
    code_ = new QLineEdit(QStringLiteral("sys"), this); // the design-time text
    code_->setObjectName(QStringLiteral("UserCodeEdit"));
    code_->setMaxLength(20);
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("PasswordEdit"));
    password_->setEchoMode(QLineEdit::Password);
    save_ = new QCheckBox(QStringLiteral("保存登录用户代码"), this);
    save_->setObjectName(QStringLiteral("SaveUserCodeCheck"));
    ok_ = new QPushButton(QStringLiteral("确定"), this);
    ok_->setObjectName(QStringLiteral("OkButton"));
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setObjectName(QStringLiteral("CancelButton"));
    // With Enter moving the focus between the edits, an auto-default OK would log on from the code
    // box. EnterClicks gives the focused buttons Enter back.
    ok_->setAutoDefault(false);
    EnterClicks::install(ok_);
    EnterClicks::install(cancel_);
    cancel_->setAutoDefault(false);
    updateMemo_ = new QPlainTextEdit(this);
    updateMemo_->setObjectName(QStringLiteral("UpdateMemo"));
    updateMemo_->setVisible(false);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("用户代码："), this), 0, 0);
    grid->addWidget(code_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("登录密码："), this), 1, 0);
    grid->addWidget(password_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("版 本 号："), this), 2, 0);
    grid->addWidget(version_, 2, 1);
    grid->addWidget(save_, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(company_);
    layout->addSpacing(8);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setMinimumWidth(380);

    // Enter moves from the code to the password, and from the password to "确定".
    connect(code_, &QLineEdit::returnPressed, password_, [this] { password_->setFocus(); });
    connect(password_, &QLineEdit::returnPressed, ok_, [this] { ok_->setFocus(); });
    connect(ok_, &QPushButton::clicked, this, [this] { LogonClick(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // The checkbox changes the session's userConfig at once, whether or not the logon later
    // succeeds.
    connect(save_, &QCheckBox::clicked, this, [this](bool on) { s_.userConfig.saveUserCode = on; });

    // Creation: dead sessions swept, settings loaded.
    runCommand(s_, [&] { ready_ = prepareLogon(s_); });
    // When preparation fails, the fields keep their design-time text: sys and an empty password.
    if (!ready_)
        return;
    company_->setText(s_.settings.CDesc);
    version_->setText(QStringLiteral("V") + versionText(ProgramVersion));
    if (!s_.diagnosticMode) {
        // In diagnostic mode this block is skipped, so the code stays sys and no password is
        // prefilled.
        code_->setText(s_.userConfig.savedUserCode);
        password_->clear();
        if (code_->text().isEmpty())
            code_->setText(QStringLiteral("sys"));
        // The default password of sys is offered only while it still is sys's password.
        bool isSys = code_->text().trimmed().compare(QLatin1String("sys"), Qt::CaseInsensitive) == 0;
        bool offer = false;
        if (isSys)
            runCommand(s_, [&] { offer = sysHasDefaultPassword(s_); });
        if (offer) {
            password_->setText(defaultSysPassword());
            password_->setToolTip(QStringLiteral("内置用户sys默认密码") + defaultSysPassword());
        }
    }
    save_->setChecked(s_.userConfig.saveUserCode);
    // After the fallback to sys a code is normally present, so the focus usually lands on the
    // password.
    if (code_->text().isEmpty())
        code_->setFocus();
    else
        password_->setFocus();
}

bool TfrmLogon::loggedOn() const { return s_.LoggedOn; }

void TfrmLogon::LogonClick()
{
    LogonResult r;
    runCommand(s_, [&] { r = logon(s_, code_->text(), password_->text()); });
    switch (r.outcome) {
    case LogonResult::LoggedOn:
        accept();
        return;
    case LogonResult::Terminate:
        // terminate_ is set before reject, so it is already in place when done runs.
        terminate_ = true;
        reject();
        return;
    case LogonResult::Refused:
        // Refused leaves the dialog open. logon names the box to focus, and when it names neither
        // box the focus stays where it is.
        if (r.focus == LogonResult::CodeBox)
            code_->setFocus();
        else if (r.focus == LogonResult::PasswordBox)
            password_->setFocus();
        return;
    }
}

void TfrmLogon::done(int r)
{
    // Closing with success builds what depends on the user; any other way out ends the
    // program (the caller sees that the session is not logged on).
    if (s_.LoggedOn)
        s_.ui->loggedOn();
    QDialog::done(s_.LoggedOn ? QDialog::Accepted : r);
}

} // namespace kv
