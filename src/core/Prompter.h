#pragma once
// Every message box, question, file dialog and modal window of the program goes through one
// Prompter.  The program installs a Prompter that shows Qt dialogs; tests install a
// ScriptedPrompter that records each text and answers from a queue, so a test can assert the
// exact texts a user would have seen.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <deque>
#include <functional>

class QObject;

namespace kv {

class RunningStatement;

enum class MsgKind { Info, Warning, Error };
enum class Answer { Yes, No, Cancel, Ok };

class Prompter {
public:
    virtual ~Prompter() = default;

    // A plain message with an OK button.
    void message(const QString& text, MsgKind kind = MsgKind::Info, const QString& title = {});
    // A Yes/No question (with Cancel when asked); returns the button pressed.
    Answer question(const QString& text, bool withCancel = false, const QString& title = {});
    // The message-list window: shows the lines, returns true when the user chose to continue
    // (only possible when canContinue).
    bool messageList(const QString& caption, const QString& text, bool isError, bool canContinue);
    // A line of text; returns false when cancelled.
    bool askText(const QString& title, const QString& label, QString& value, bool password = false);
    QString openFileName(const QString& caption, const QString& dir, const QString& filter);
    QString saveFileName(const QString& caption, const QString& dir, const QString& filter);
    // A modal window (a QDialog); returns its result code.  The window's own commands run
    // while it is open: the watcher (the session) is told when it opens and when it closes.
    int execModal(QObject* dialog);
    std::function<void(bool open)> modalWatcher;
    // A statement runs long: shows `text` with the seconds elapsed and a cancel button until
    // the statement has finished; the button asks the server to stop it.  (Not a wait on a
    // person: it may show while a transaction is open.)
    virtual void waitForStatement(const QString& text, RunningStatement& st) = 0;

    // Nobody waits on a person while a transaction holds locks: while `transactionOpen` says
    // the connection has one open, every message, question, file dialog and modal window is
    // refused with a design error instead of shown (the session sets it).  What was refused
    // so is kept, for tests to fail on.
    std::function<bool()> transactionOpen;
    const QStringList& refusedInTransaction() const { return refusedInTransaction_; }

protected:
    virtual void showMessage(const QString& text, MsgKind kind, const QString& title) = 0;
    virtual Answer askQuestion(const QString& text, bool withCancel, const QString& title) = 0;
    virtual bool showMessageList(const QString& caption, const QString& text, bool isError, bool canContinue) = 0;
    virtual bool askLine(const QString& title, const QString& label, QString& value, bool password) = 0;
    virtual QString chooseOpenFile(const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QString chooseSaveFile(const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual int runModal(QObject* dialog) = 0;

private:
    void checkNoTransaction(const QString& what);
    QStringList refusedInTransaction_;
};

// What a ScriptedPrompter saw.
struct PromptRecord {
    enum Type { Message, Question, MessageList, AskText, OpenFile, SaveFile, Modal, StatementWait };
    Type type;
    QString text;      // the message, question, list text, or dialog class name
    QString title;
    MsgKind kind = MsgKind::Info;
};

class ScriptedPrompter : public Prompter {
public:
    using ModalHandler = std::function<int(QObject*)>;

    // Queued answers are consumed in order by question(), messageList() (Yes = continue),
    // askText() (with texts), file dialogs and execModal().
    void answer(Answer a) { answers_.push_back(a); }
    void answerText(const QString& t) { texts_.push_back(t); }
    void answerFile(const QString& f) { files_.push_back(f); }
    void answerModal(ModalHandler h) { modals_.push_back(std::move(h)); }
    // The user presses cancel on the next long statement after looking at it for `afterMs`.
    // Without one queued, the user just waits.
    void cancelStatementAfter(int afterMs) { cancels_.push_back(afterMs); }

    const std::vector<PromptRecord>& records() const { return records_; }
    QStringList texts() const;             // every recorded text, in order
    QString lastText() const;
    bool saw(const QString& text) const;   // exact match of any recorded text
    void clear() { records_.clear(); }
    // Questions and dialogs that found no queued answer (they got the default).
    int unanswered() const { return unanswered_; }
    Answer defaultAnswer = Answer::No;
    // What a modal window meets when no handler is queued (none: it is rejected unseen).
    ModalHandler defaultModal;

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
    Answer next();
    std::vector<PromptRecord> records_;
    std::deque<Answer> answers_;
    std::deque<QString> texts_;
    std::deque<QString> files_;
    std::deque<ModalHandler> modals_;
    std::deque<int> cancels_;
    int unanswered_ = 0;
};

} // namespace kv
