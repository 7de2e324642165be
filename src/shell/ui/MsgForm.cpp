/*
 * Builds the single message-list dialog, which prepare() refills before each use with a caption,
 * text, error shading and whether continuing is allowed. "中止" rejects and "继续" accepts, so exec()
 * tells the caller which was chosen.
 */
#include "shell/ui/MsgForm.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace kv {

TfrmMsgForm& TfrmMsgForm::instance()
{
    // Created on first call and never deleted. Having no parent, it is one top-level window reused
    // for every list.
    static TfrmMsgForm* form = new TfrmMsgForm;
    return *form;
}

TfrmMsgForm::TfrmMsgForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmMsgForm"));
    setWindowTitle(QStringLiteral("提示信息"));
    resize(520, 360);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("msgMemo"));
    memo_->setReadOnly(true);
    abort_ = new QPushButton(QStringLiteral("中止"), this);
    abort_->setObjectName(QStringLiteral("AbortButton"));
    continue_ = new QPushButton(QStringLiteral("继续"), this);
    continue_->setObjectName(QStringLiteral("ContinueButton"));
    connect(abort_, &QPushButton::clicked, this, &QDialog::reject);
    connect(continue_, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(abort_);
    buttons->addWidget(continue_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memo_);
    layout->addLayout(buttons);
}

void TfrmMsgForm::prepare(const QString& caption, const QString& text, bool isError, bool canContinue)
{
    setWindowTitle(caption);
    memo_->setPlainText(text);
    QPalette pal = memo_->palette();
    // Errors get a grey text background; otherwise the background is reset to the application's
    // normal base colour, so the grey does not carry over from an earlier error.
    pal.setColor(QPalette::Base, isError ? QColor(0x80, 0x80, 0x80) : QApplication::palette().color(QPalette::Base));
    memo_->setPalette(pal);
    continue_->setEnabled(canContinue);
    (canContinue ? continue_ : abort_)->setDefault(true);
}

void TfrmMsgForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Flags the window to the desktop when the list appears while the program is not active.
    QApplication::alert(this);
}

} // namespace kv
