#pragma once
// The logon dialog "系统登录".  Its creation sweeps dead sessions and loads the settings
// (ready() tells whether that worked); "确定" runs the logon rules.
#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kv {

class Session;

class TfrmLogon : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogon(Session& s, QWidget* parent = nullptr);

    bool ready() const { return ready_; }
    bool loggedOn() const;
    bool terminate() const { return terminate_; }

    QLineEdit* userCodeBox() const { return code_; }
    QLineEdit* passwordBox() const { return password_; }
    QCheckBox* saveUserCodeBox() const { return save_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* companyLabel() const { return company_; }
    QLabel* versionLabel() const { return version_; }

    // "确定"
    void LogonClick();

protected:
    void done(int r) override;

private:
    Session& s_;
    QLineEdit* code_;
    QLineEdit* password_;
    QCheckBox* save_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QLabel* company_;
    QLabel* version_;
    QPlainTextEdit* updateMemo_;
    bool ready_ = false;
    bool terminate_ = false;
};

} // namespace kv
