/*
 * Routes every dialog a command can show through one guard. Each public Prompter call first asks
 * the transactionOpen callback; when a transaction is open it records the text in
 * refusedInTransaction_ and throws a SysError of kind 1, and only otherwise calls the matching
 * virtual hook. ScriptedPrompter implements those hooks without a screen: it logs each prompt as a
 * PromptRecord and answers from queues of answers, texts, files, modal handlers and cancel delays,
 * counting in unanswered_ each prompt that found its queue empty.
 */
#include "core/Prompter.h"

#include "core/Db.h"
#include "core/Errors.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>

#include <algorithm>
#include <poll.h>

namespace kv {

void Prompter::checkNoTransaction(const QString& what)
{
    // With no callback set, no transaction is treated as open.
    if (!transactionOpen || !transactionOpen())
        return;
    refusedInTransaction_ << what;
    throw SysError(QStringLiteral("事务进行中不可显示消息或询问用户：") + what, 1);
}

void Prompter::message(const QString& text, MsgKind kind, const QString& title)
{
    checkNoTransaction(text);
    showMessage(text, kind, title);
}

Answer Prompter::question(const QString& text, bool withCancel, const QString& title)
{
    checkNoTransaction(text);
    return askQuestion(text, withCancel, title);
}

bool Prompter::messageList(const QString& caption, const QString& text, bool isError, bool canContinue)
{
    checkNoTransaction(caption + QLatin1Char(' ') + text);
    return showMessageList(caption, text, isError, canContinue);
}

bool Prompter::askText(const QString& title, const QString& label, QString& value, bool password)
{
    checkNoTransaction(label);
    return askLine(title, label, value, password);
}

QString Prompter::openFileName(const QString& caption, const QString& dir, const QString& filter)
{
    checkNoTransaction(caption);
    return chooseOpenFile(caption, dir, filter);
}

QString Prompter::saveFileName(const QString& caption, const QString& dir, const QString& filter)
{
    checkNoTransaction(caption);
    return chooseSaveFile(caption, dir, filter);
}

int Prompter::execModal(QObject* dialog)
{
    checkNoTransaction(QString::fromLatin1(dialog->metaObject()->className()));
    // Watch tells modalWatcher that a modal dialog opened, and in its destructor that it closed,
    // so the second call happens even when runModal throws.
    struct Watch {
        Prompter& p;
        explicit Watch(Prompter& pr) : p(pr)
        {
            if (p.modalWatcher)
                p.modalWatcher(true);
        }
        ~Watch()
        {
            if (p.modalWatcher)
                p.modalWatcher(false);
        }
    } watch(*this);
    return runModal(dialog);
}

QStringList ScriptedPrompter::texts() const
{
    QStringList out;
    for (const auto& r : records_)
        out << r.text;
    return out;
}

QString ScriptedPrompter::lastText() const
{
    return records_.empty() ? QString() : records_.back().text;
}

bool ScriptedPrompter::saw(const QString& text) const
{
    for (const auto& r : records_)
        if (r.text == text)
            return true;
    return false;
}

Answer ScriptedPrompter::next()
{
    // An empty answer queue falls back to defaultAnswer and counts as unanswered.
    if (answers_.empty()) {
        ++unanswered_;
        return defaultAnswer;
    }
    Answer a = answers_.front();
    answers_.pop_front();
    return a;
}

void ScriptedPrompter::showMessage(const QString& text, MsgKind kind, const QString& title)
{
    records_.push_back({PromptRecord::Message, text, title, kind});
}

Answer ScriptedPrompter::askQuestion(const QString& text, bool withCancel, const QString& title)
{
    records_.push_back({PromptRecord::Question, text, title, MsgKind::Info});
    Answer a = next();
    // Cancel on a question without a Cancel button turns into No.
    if (a == Answer::Cancel && !withCancel)
        a = Answer::No;
    return a;
}

bool ScriptedPrompter::showMessageList(const QString& caption, const QString& text, bool isError, bool canContinue)
{
    records_.push_back({PromptRecord::MessageList, text, caption, isError ? MsgKind::Error : MsgKind::Info});
    Answer a = next();
    // Continuing needs both canContinue and a Yes or Ok answer; any other answer stops the list.
    return canContinue && (a == Answer::Yes || a == Answer::Ok);
}

bool ScriptedPrompter::askLine(const QString& title, const QString& label, QString& value, bool)
{
    records_.push_back({PromptRecord::AskText, label, title, MsgKind::Info});
    if (texts_.empty()) {
        ++unanswered_;
        return false;
    }
    value = texts_.front();
    texts_.pop_front();
    return true;
}

QString ScriptedPrompter::chooseOpenFile(const QString& caption, const QString&, const QString&)
{
    records_.push_back({PromptRecord::OpenFile, caption, caption, MsgKind::Info});
    if (files_.empty()) {
        ++unanswered_;
        return {};
    }
    QString f = files_.front();
    files_.pop_front();
    return f;
}

QString ScriptedPrompter::chooseSaveFile(const QString& caption, const QString& dir, const QString& filter)
{
    QString f = chooseOpenFile(caption, dir, filter);
    // chooseOpenFile pushes exactly one record and takes from the same files_ queue, so that last
    // record is the one retyped here.
    records_.back().type = PromptRecord::SaveFile;
    return f;
}

int ScriptedPrompter::runModal(QObject* dialog)
{
    records_.push_back({PromptRecord::Modal, QString::fromLatin1(dialog->metaObject()->className()),
                        dialog->objectName(), MsgKind::Info});
    // With no queued handler, defaultModal decides without counting as unanswered; without one
    // either, the result is 0, the rejected result.
    if (modals_.empty()) {
        if (defaultModal)
            return defaultModal(dialog);
        ++unanswered_;
        return 0; // rejected
    }
    ModalHandler h = std::move(modals_.front());
    modals_.pop_front();
    return h(dialog);
}

void ScriptedPrompter::waitForStatement(const QString& text, RunningStatement& st)
{
    records_.push_back({PromptRecord::StatementWait, text, {}, MsgKind::Info});
    // With no queued delay the call returns at once, without waiting for the statement.
    if (cancels_.empty())
        return;
    const int afterMs = cancels_.front();
    cancels_.pop_front();
    QElapsedTimer shown;
    shown.start();
    // The loop runs until the statement finishes. It cancels once the delay has passed, only once
    // because cancelRequested is checked. poll wakes on socket data or after at most 50 ms, so a
    // 120 ms delay polls 50, 50 and 20 ms, then cancels.
    while (!st.finished()) {
        const qint64 left = afterMs - shown.elapsed();
        if (left <= 0 && !st.cancelRequested())
            st.cancel();
        pollfd p{st.socket(), POLLIN, 0};
        ::poll(&p, 1, left > 0 ? int(std::min<qint64>(left, 50)) : 50);
    }
}

} // namespace kv
