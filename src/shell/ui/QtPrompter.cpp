/*
 * Implements the prompter with Qt dialogs, each parented to parentWindow(). That is the active
 * modal widget if there is one, otherwise the active window, so each dialog stacks above what the
 * user sees. Message, question, message-list and modal calls first pop one override cursor, so the
 * wait cursor from busy() does not stay over a dialog that is waiting for input. Standard button
 * texts are replaced with Chinese labels.
 */
#include "shell/ui/QtPrompter.h"

#include "shell/ui/BusyForm.h"
#include "shell/ui/MsgForm.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace kv {

QWidget* QtPrompter::parentWindow()
{
    if (QWidget* w = QApplication::activeModalWidget())
        return w;
    return QApplication::activeWindow();
}

void QtPrompter::showMessage(const QString& text, MsgKind kind, const QString& title)
{
    QApplication::restoreOverrideCursor();
    // An empty title falls back to the application display name.
    const QString t = title.isEmpty() ? QApplication::applicationDisplayName() : title;
    QMessageBox box(kind == MsgKind::Error ? QMessageBox::Critical : (kind == MsgKind::Warning ? QMessageBox::Warning : QMessageBox::Information),
                    t, text, QMessageBox::Ok, parentWindow());
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

Answer QtPrompter::askQuestion(const QString& text, bool withCancel, const QString& title)
{
    QApplication::restoreOverrideCursor();
    const QString t = title.isEmpty() ? QApplication::applicationDisplayName() : title;
    auto buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel)
        buttons |= QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Question, t, text, buttons, parentWindow());
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    if (withCancel)
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    // No is the default, so pressing Enter on a question never confirms it.
    box.setDefaultButton(QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::Cancel: return Answer::Cancel;
    // Any result other than Yes or Cancel, including closing the box, is read as No.
    default: return Answer::No;
    }
}

bool QtPrompter::showMessageList(const QString& caption, const QString& text, bool isError, bool canContinue)
{
    QApplication::restoreOverrideCursor();
    TfrmMsgForm& form = TfrmMsgForm::instance();
    form.prepare(caption, text, isError, canContinue);
    // With canContinue false the result is always false, whichever button closed the form.
    return form.exec() == QDialog::Accepted && canContinue;
}

bool QtPrompter::askLine(const QString& title, const QString& label, QString& value, bool password)
{
    bool ok = false;
    QString v = QInputDialog::getText(parentWindow(), title, label, password ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
    // On cancel the caller's value stays unchanged and false is returned.
    if (ok)
        value = v;
    return ok;
}

QString QtPrompter::chooseOpenFile(const QString& caption, const QString& dir, const QString& filter)
{
    // An empty string means the user cancelled.
    return QFileDialog::getOpenFileName(parentWindow(), caption, dir, filter);
}

QString QtPrompter::chooseSaveFile(const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getSaveFileName(parentWindow(), caption, dir, filter);
}

int QtPrompter::runModal(QObject* dialog)
{
    if (auto* d = qobject_cast<QDialog*>(dialog)) {
        QApplication::restoreOverrideCursor();
        return d->exec();
    }
    // Objects that are not QDialogs are not shown and give 0.
    return 0;
}

void QtPrompter::waitForStatement(const QString& text, RunningStatement& st)
{
    // The indicator lives on this stack frame, so it is gone as soon as its wait returns.
    TfrmBusy form(text, st, parentWindow());
    form.waitForStatement();
}

} // namespace kv
