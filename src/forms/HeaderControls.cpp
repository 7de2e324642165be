/*
 * Tracks the header control being edited and runs the form's field checks when its value changes.
 * attach must run once the binder has its controls. It installs the Esc filter, hooks the binder's
 * edits to changedNow and the application's focus changes to the form's enter and exit routines.
 * enter records the control, its field and the value to return to. exit and the Esc filter read
 * that record. stateChanged clears it whenever the window switches between viewing and editing.
 */
#include "forms/HeaderControls.h"

#include "core/DataSet.h"
#include "core/Errors.h"
#include "core/Services.h"
#include "core/Session.h"
#include "forms/EditBaseForm.h"
#include "forms/FieldControls.h"
#include "engine/FieldValidation.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

namespace kv {

namespace {
// exit compares values by this text, so a null and an empty string count as the same, and so do 5
// and "5".
QString valueText(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }
} // namespace

HeaderControls::HeaderControls(TEditBaseForm& form) : QObject(&form), form_(form) {}

void HeaderControls::attach()
{
    ControlBinder* binder = form_.binder();
    if (!binder)
        return;
    DataSet& ds = form_.EditBaseDataSet;
    for (const QString& field : binder->fieldNames()) {
        QWidget* c = binder->control(field);
        if (!c)
            continue;
        c->installEventFilter(this);
        // A date typed as text: the digits fill the mask "9999-99-99".
        const int f = ds.findField(field);
        auto* box = qobject_cast<QLineEdit*>(c);
        // A box that already has a mask keeps it.
        if (box && f >= 0 && ds.fieldAt(f).dataType == 2 && ds.fieldAt(f).store == pg::Store::Date && box->inputMask().isEmpty()) {
            box->setInputMask(QStringLiteral("9999-99-99"));
            // Reloads the values so the masked boxes show them in the new format.
            binder->refresh();
        }
    }
    connect(binder, &ControlBinder::fieldEdited, this, [this](const QString& field) { changedNow(field); });
    // Focus moves anywhere in the application. Only widgets in this window count, and each is
    // mapped to its bound control, so moving between widgets inside one control runs nothing.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        ControlBinder* b = form_.binder();
        if (!form_.IsEditing || !b)
            return;
        QWidget* left = old && old->window() == &form_ ? b->controlOf(old) : nullptr;
        QWidget* entered = now && now->window() == &form_ ? b->controlOf(now) : nullptr;
        if (left == entered)
            return;
        // Exit runs before enter because enter overwrites the recorded control, field and value.
        // Exit is only called for the recorded control, since exit refuses any other.
        runCommand(form_.session(), [&] {
            if (left && left == control_)
                form_.CheckDBControlExit(left);
            if (entered)
                form_.CheckDBControlEnter(entered);
        });
    });
}

void HeaderControls::enter(QWidget* control)
{
    if (!form_.IsEditing || !control)
        return;
    ControlBinder* binder = form_.binder();
    const QString field = binder ? binder->fieldOf(control) : QString();
    // Only a bound control itself is accepted. A widget inside it, or any widget when there is no
    // binder, raises a system error.
    if (field.isEmpty() || binder->controlOf(control) != control)
        RaiseSysError(form_.session(), form_.Tag(),
                      QStringLiteral("错误的CheckDBControlEnter调用,此过程并未设计给类别") + QString::fromLatin1(control->metaObject()->className())
                          + QStringLiteral("使用"),
                      1);
    const DataSet& ds = form_.EditBaseDataSet;
    const int f = ds.findField(field);
    const bool byFormula = f >= 0 && (ds.fieldAt(f).tag & kFieldByFormula);
    // A value a formula set keeps the one from before the formula as the value to go back to.
    if (!(byFormula && control_ == control && field_ == field))
        value_ = f >= 0 && ds.row() >= 0 ? ds.value(f) : QVariant();
    control_ = control;
    field_ = field;
}

void HeaderControls::exit(QWidget* control)
{
    if (!form_.IsEditing || !control)
        return;
    if (control != control_)
        RaiseSysError(form_.session(), form_.Tag(),
                      QStringLiteral("错误的CheckDBControlExit调用,当前控件") + control->objectName() + QStringLiteral("(")
                          + QString::fromLatin1(control->metaObject()->className()) + QStringLiteral(")没有先调用CheckDBControlEnter"),
                      1);
    ControlBinder* binder = form_.binder();
    // The control's text goes into the data set first, so the comparison below sees what the user
    // entered.
    binder->commit(control);
    DataSet& ds = form_.EditBaseDataSet;
    const int f = ds.findField(field_);
    if (f < 0 || ds.row() < 0)
        return;
    const Ctl kind = binder->kindOf(control);
    Field& field = ds.fieldAt(f);
    const bool byFormula = field.tag & kFieldByFormula;
    // Comparing against the value recorded at enter tells whether leaving changed anything.
    if (valueText(ds.value(f)) != valueText(value_)) {
        // Boxes run the field's formulas on leaving; the others did when they changed, unless
        // a formula set the value.
        if (kind == Ctl::Edit || kind == Ctl::Number || kind == Ctl::Date || kind == Ctl::DateTime || kind == Ctl::Memo || kind == Ctl::Image
            || byFormula) {
            runFieldFormulas(field_);
            // The calculations that depend on no single field run only when the session's setting
            // asks for them after each field.
            if (form_.session().settings.sysFastMainFormula)
                runCalcFormulas();
        }
    } else {
        // An unchanged value drops the formula mark, so Esc no longer restores anything for this
        // field.
        field.tag &= ~kFieldByFormula;
    }
}

// Called on each switch. When editing starts, the focused control of this window is entered at
// once.
void HeaderControls::stateChanged()
{
    // Editing begins with the focus in a control: that control counts as entered.
    control_ = nullptr;
    ControlBinder* binder = form_.binder();
    if (form_.IsEditing && binder)
        if (QWidget* c = binder->controlOf(QApplication::focusWidget()); c && c->window() == &form_)
            runCommand(form_.session(), [&] { form_.CheckDBControlEnter(c); });
}

void HeaderControls::changedNow(const QString& field)
{
    ControlBinder* binder = form_.binder();
    // Formula results written by the window would otherwise start further formula runs.
    if (!form_.IsEditing || applyingFormulas_ || !binder)
        return;
    QWidget* control = binder->control(field);
    const Ctl kind = binder->kindOf(control);
    // Boxes wait for exit; only these kinds run their formulas on each change.
    if (kind != Ctl::Check && kind != Ctl::Radio && kind != Ctl::Combo && kind != Ctl::Lookup)
        return;
    try {
        runFieldFormulas(field);
        if (form_.session().settings.sysFastMainFormula)
            runCalcFormulas();
    } catch (const Error& e) {
        // The error names the routine by control kind, lookup or combo, and adds the control's
        // name and the original message.
        const QString routine = kind == Ctl::Lookup ? QStringLiteral("CheckDBLookupComboBoxChange") : QStringLiteral("CheckDBComboBoxChange");
        RaiseSysError(form_.session(), form_.Tag(),
                      QStringLiteral("错误的") + routine + QStringLiteral("调用,当前控件") + (control ? control->objectName() : field) + QStringLiteral("\r\n")
                          + QStringLiteral("系统消息：") + e.message(),
                      1);
    }
}

bool HeaderControls::eventFilter(QObject* watched, QEvent* e)
{
    // Esc in the box last entered, when a formula set its value: the value from before.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && form_.IsEditing && watched == control_) {
        DataSet& ds = form_.EditBaseDataSet;
        const int f = ds.findField(field_);
        if (f >= 0 && (ds.fieldAt(f).tag & kFieldByFormula)) {
            runCommand(form_.session(), [&] { ds.setValue(f, value_); });
            // The key is consumed, so neither the control nor the window handles this Esc again.
            return true;
        }
    }
    return QObject::eventFilter(watched, e);
}

// The input checks and then the calculations of administrators' formulas for a header field;
// none exist yet.
void HeaderControls::runFieldFormulas(const QString&) {}
// The header calculations that depend on no particular field.
void HeaderControls::runCalcFormulas() {}

} // namespace kv
