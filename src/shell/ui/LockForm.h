#pragma once
// The lock screen "系统锁定中...": only the password typed at the logon closes it.
#include <QtWidgets/QDialog>

class QLineEdit;
class QPushButton;

namespace kv {

class Session;

class TfrmLockSystem : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLockSystem(Session& s, QWidget* parent = nullptr);
    QLineEdit* passwordBox() const { return password_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* clearButton() const { return clear_; }
    void OkClick();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    bool unlocked() const;
    Session& s_;
    QLineEdit* password_;
    QPushButton* ok_;
    QPushButton* clear_;
};

} // namespace kv
