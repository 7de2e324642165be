#pragma once
// The busy indicator of a statement that runs long: a short text, the seconds elapsed and the
// button "取消", which asks the server to stop the statement.  Application-modal, so nothing
// else can be started on the connection meanwhile, while the windows behind it keep painting.
// It closes by itself when the statement has finished.
#include <QtWidgets/QDialog>

class QLabel;
class QPushButton;

namespace kv {

class RunningStatement;

class TfrmBusy : public QDialog {
    Q_OBJECT
public:
    TfrmBusy(const QString& text, RunningStatement& st, QWidget* parent = nullptr);
    // Shows the indicator until the statement has finished.
    void waitForStatement();
    QLabel* textLabel() const { return text_; }
    QLabel* elapsedLabel() const { return elapsed_; }
    QPushButton* cancelButton() const { return cancel_; }
    void CancelClick();
    // Escape asks to cancel too; the statement still decides when the window closes.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void check();
    RunningStatement& st_;
    QLabel* text_;
    QLabel* elapsed_;
    QPushButton* cancel_;
};

} // namespace kv
