#pragma once
// The Prompter of the program: Qt message boxes, the message-list window, file dialogs, the
// busy indicator of long statements.
#include "core/Prompter.h"

class QWidget;

namespace kv {

class QtPrompter : public Prompter {
public:
    void waitForStatement(const QString& text, RunningStatement& st) override;

protected:
    void showMessage(const QString& text, MsgKind kind, const QString& title) override;
    Answer askQuestion(const QString& text, bool withCancel, const QString& title) override;
    bool showMessageList(const QString& caption, const QString& text, bool isError, bool canContinue) override;
    bool askLine(const QString& title, const QString& label, QString& value, bool password) override;
    QString chooseOpenFile(const QString& caption, const QString& dir, const QString& filter) override;
    QString chooseSaveFile(const QString& caption, const QString& dir, const QString& filter) override;
    int runModal(QObject* dialog) override;

private:
    static QWidget* parentWindow();
};

} // namespace kv
