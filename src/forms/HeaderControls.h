#pragma once
// The header controls of an edit window while it is editing: the control entered records its
// field's value, and leaving it with another value runs the field's input checks and
// calculations (check boxes, radio groups and drop-downs run them as soon as they change);
// Esc in a box whose value a formula set brings back the value from before.  Header date
// boxes typed as text get the mask "9999-99-99".
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>

class QWidget;

namespace kv {

class TEditBaseForm;

class HeaderControls : public QObject {
    Q_OBJECT
public:
    explicit HeaderControls(TEditBaseForm& form);

    // Once the header's controls exist.
    void attach();
    // CheckDBControlEnter and CheckDBControlExit.
    void enter(QWidget* control);
    void exit(QWidget* control);
    // The window changed between viewing and editing.
    void stateChanged();
    // While the window applies formula results, changes of drop-downs run nothing.
    void setApplyingFormulas(bool on) { applyingFormulas_ = on; }
    QWidget* enteredControl() const { return control_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void changedNow(const QString& field);
    // Places where administrators' formulas for header fields run.
    void runFieldFormulas(const QString& field);
    void runCalcFormulas();

    TEditBaseForm& form_;
    QPointer<QWidget> control_;
    QString field_;
    QVariant value_;
    bool applyingFormulas_ = false;
};

} // namespace kv
