#pragma once
// The Prompter of the program: Qt message boxes, the message-list window, file dialogs, the
// busy indicator of long statements.
#include "core/Prompter.h"

class QWidget;

namespace kv {

class QtPrompter : public Prompter {
public:
    void message(const QString& text, MsgKind kind, const QString& title) override;
    Answer question(const QString& text, bool withCancel, const QString& title) override;
    bool messageList(const QString& caption, const QString& text, bool isError, bool canContinue) override;
    bool askText(const QString& title, const QString& label, QString& value, bool password) override;
    QString openFileName(const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& dir, const QString& filter) override;
    void waitForStatement(const QString& text, RunningStatement& st) override;

protected:
    int runModal(QObject* dialog) override;

private:
    static QWidget* parentWindow();
};

} // namespace kv
