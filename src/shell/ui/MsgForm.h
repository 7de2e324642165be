#pragma once
// The message-list window: lines collected by a command, with "中止" (stop) and "继续"
// (continue).  Created once and reused.
#include <QtWidgets/QDialog>

class QPlainTextEdit;
class QPushButton;

namespace kv {

class TfrmMsgForm : public QDialog {
    Q_OBJECT
public:
    static TfrmMsgForm& instance();
    void prepare(const QString& caption, const QString& text, bool isError, bool canContinue);
    QPlainTextEdit* msgMemo() const { return memo_; }
    QPushButton* abortButton() const { return abort_; }
    QPushButton* continueButton() const { return continue_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    explicit TfrmMsgForm(QWidget* parent = nullptr);
    QPlainTextEdit* memo_;
    QPushButton* abort_;
    QPushButton* continue_;
};

} // namespace kv
