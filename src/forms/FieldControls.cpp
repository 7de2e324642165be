/*
 * Builds the header's data controls for one data set and keeps them and the current record in
 * step. ControlBinder::create picks a widget from the declared kind or, for Auto, from the field's
 * data type, and places it and its caption with HeaderGrid. It then loads the current value into
 * it. Each widget's change signal, or its focus-out through eventFilter, calls store, which writes
 * the value back through the data set. A refused write reloads the control, so it shows the value
 * that was kept. setEditing later switches each control between read-only and editable from the
 * edit state and the control's Tag flags.
 */
#include "forms/FieldControls.h"

#include "core/Constants.h"
#include "core/Db.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "core/Services.h"
#include "core/Session.h"

#include <QtCore/QEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>

namespace kv {

namespace {
// Dates before the first one users may enter show as blank: that is the null date.
QDate nullDate() { return InputMinDate().date().addDays(-1); }

// An explicit kind wins. Auto follows the field's dataType, and an unknown field (null) becomes a
// plain Edit. Type 2 splits on the field's store, so a date column gets a date-only control.
Ctl declaredKind(const FieldDecl& d, const Field* f)
{
    if (d.kind != Ctl::Auto)
        return d.kind;
    if (!f)
        return Ctl::Edit;
    switch (f->dataType) {
    case 1: return Ctl::Number;
    case 2: return f->store == pg::Store::Date ? Ctl::Date : Ctl::DateTime;
    case 3: return Ctl::Check;
    case 4: return Ctl::Image;
    case 5: return Ctl::Memo;
    default: return Ctl::Edit;
    }
}

// A control the user can change now.
bool takesInput(const QWidget* w)
{
    // Editors are made read-only by applyState rather than disabled, so for them the read-only
    // flag decides; any other widget counts as taking input while it is enabled.
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return !e->isReadOnly();
    if (auto* m = qobject_cast<const QPlainTextEdit*>(w))
        return !m->isReadOnly();
    if (auto* d = qobject_cast<const QAbstractSpinBox*>(w))
        return !d->isReadOnly();
    return w->isEnabled();
}
} // namespace

QRect HeaderGrid::controlRect(const FieldDecl& f) const
{
    // A declared rectangle is used as it is. Otherwise row and col are clamped to 0. For example,
    // with left 10, columnWidth 250, labelWidth 80, col 1 and span 1, x = 10 + 250 + 80 = 340 and
    // w = 250 - 80 - 10 = 160.
    if (!f.rect.isNull())
        return f.rect;
    const int row = std::max(0, f.row), col = std::max(0, f.col);
    const int x = left + col * columnWidth + (f.kind == Ctl::Check ? labelWidth : labelWidth);
    const int w = columnWidth * f.span - labelWidth - 10;
    const int h = f.kind == Ctl::Memo || f.kind == Ctl::Image ? controlHeight * 3 + 6 : (f.kind == Ctl::Radio ? controlHeight + 6 : controlHeight);
    return QRect(x, top + row * rowHeight, w, h);
}

// The label sits in the label column just left of its control, 3 pixels lower, 4 pixels narrower
// than the column and 4 shorter than a one-line control.
QRect HeaderGrid::labelRect(const FieldDecl& f) const
{
    const QRect c = controlRect(f);
    return QRect(c.left() - labelWidth, c.top() + 3, labelWidth - 4, controlHeight - 4);
}

ControlBinder::ControlBinder(Session& s, DataSet& ds, QObject* parent) : QObject(parent), s_(s), ds_(&ds)
{
    // The binder registers itself with the data set here, and the destructor removes it while ds_
    // is still set.
    ds_->addObserver(this);
}

ControlBinder::~ControlBinder()
{
    if (ds_)
        ds_->removeObserver(this);
}

QWidget* ControlBinder::create(const FieldDecl& decl, QWidget* parent)
{
    Binding b;
    b.decl = decl;
    const int fi = ds_->findField(decl.name);
    b.kind = declaredKind(decl, fi >= 0 ? &ds_->fieldAt(fi) : nullptr);
    // placed carries the resolved kind so controlRect sizes the widget by what it really is: an
    // Auto declaration of a memo field must still get the three-row height.
    FieldDecl placed = decl;
    placed.kind = b.kind;
    QWidget* w = nullptr;
    switch (b.kind) {
    case Ctl::Check: {
        auto* c = new QCheckBox(decl.label, parent);
        // The handler captures the field name, not the Binding, because bindings_ is a vector
        // whose push_back may move its elements. It stores every binding of that name.
        connect(c, &QCheckBox::toggled, this, [this, name = decl.name] {
            for (auto& x : bindings_)
                if (x.decl.name == name)
                    store(x);
        });
        w = c;
        break;
    }
    case Ctl::Memo: {
        auto* m = new QPlainTextEdit(parent);
        // A memo has no editingFinished, so its value is stored on focus-out through eventFilter.
        m->installEventFilter(this);
        w = m;
        break;
    }
    case Ctl::Date:
    case Ctl::DateTime: {
        auto* d = new QDateTimeEdit(parent);
        d->setCalendarPopup(true);
        d->setDisplayFormat(b.kind == Ctl::Date ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The minimum is the null date, and the special value text shows the minimum as a blank,
        // so a blank control means a null value.
        d->setMinimumDateTime(nullDate().startOfDay());
        d->setMaximumDateTime(QDateTime(InputMaxDate().date(), QTime(23, 59, 59)));
        d->setSpecialValueText(QStringLiteral(" "));
        connect(d, &QDateTimeEdit::editingFinished, this, [this, name = decl.name] {
            for (auto& x : bindings_)
                if (x.decl.name == name)
                    store(x);
        });
        w = d;
        break;
    }
    case Ctl::Combo:
    case Ctl::Lookup: {
        auto* c = new QComboBox(parent);
        // A fixed list's keys are the item indices 0..n-1, and the field stores the chosen index.
        if (b.kind == Ctl::Combo) {
            c->addItems(decl.items);
            for (int i = 0; i < decl.items.size(); ++i)
                b.keys << i;
        } else {
            // A lookup gets a blank first entry keyed null, so a null value selects it. The other
            // entries show as "code-)name", and store cuts the text at "-)" to get the code back.
            c->setEditable(true);
            c->setInsertPolicy(QComboBox::NoInsert);
            c->addItem(QString());
            b.keys << QVariant();
            if (decl.lookup) {
                Result r = s_.db.run(decl.lookup.sql(s_));
                // A missing key column falls back to column 0, and a missing name column shows the
                // code alone.
                const int kc = std::max(0, r.column(decl.lookup.keyField));
                const int nc = r.column(decl.lookup.nameField);
                for (int i = 0; i < r.rows(); ++i) {
                    const QString code = r.text(i, kc), name = nc >= 0 ? r.text(i, nc) : QString();
                    c->addItem(name.isEmpty() ? code : code + QStringLiteral("-)") + name);
                    b.keys << r.value(i, kc);
                }
            }
        }
        connect(c, &QComboBox::activated, this, [this, name = decl.name] {
            for (auto& x : bindings_)
                if (x.decl.name == name)
                    store(x);
        });
        // An editable combo also stores when typing in its box ends, not only when a list entry is
        // chosen.
        if (c->lineEdit())
            connect(c->lineEdit(), &QLineEdit::editingFinished, this, [this, name = decl.name] {
                for (auto& x : bindings_)
                    if (x.decl.name == name)
                        store(x);
            });
        w = c;
        break;
    }
    case Ctl::Radio: {
        auto* box = new QGroupBox(parent);
        auto* lay = new QHBoxLayout(box);
        lay->setContentsMargins(4, 0, 4, 0);
        auto* group = new QButtonGroup(box);
        for (int i = 0; i < decl.items.size(); ++i) {
            auto* r = new QRadioButton(decl.items[i], box);
            // Button ids are the item indices, so the stored value is the index of the checked
            // button.
            group->addButton(r, i);
            lay->addWidget(r);
        }
        connect(group, &QButtonGroup::idClicked, this, [this, name = decl.name] {
            for (auto& x : bindings_)
                if (x.decl.name == name)
                    store(x);
        });
        w = box;
        break;
    }
    case Ctl::Image: {
        auto* l = new QLabel(parent);
        l->setFrameShape(QFrame::StyledPanel);
        l->setAlignment(Qt::AlignCenter);
        l->setScaledContents(false);
        w = l;
        break;
    }
    default: {
        auto* e = new QLineEdit(parent);
        // The box's length is capped at the field's size when the field declares one.
        if (fi >= 0 && ds_->fieldAt(fi).size > 0)
            e->setMaxLength(ds_->fieldAt(fi).size);
        if (b.kind == Ctl::Number)
            e->setAlignment(Qt::AlignRight);
        e->installEventFilter(this);
        connect(e, &QLineEdit::editingFinished, this, [this, name = decl.name] {
            for (auto& x : bindings_)
                if (x.decl.name == name)
                    store(x);
        });
        w = e;
        break;
    }
    }
    // The Tag property carries the declaration's flags. applyState reads it from the widget, so a
    // window may change it after creation.
    w->setObjectName(decl.name);
    w->setProperty("Tag", decl.tag);
    w->setGeometry(grid_.controlRect(placed));
    b.widget = w;
    // A check box shows its caption itself, so it gets no separate label.
    if (b.kind != Ctl::Check && !decl.label.isEmpty()) {
        auto* l = new QLabel(decl.label, parent);
        l->setObjectName(QStringLiteral("lbl") + decl.name);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QRect at = grid_.labelRect(placed);
        // A caption longer than the label column breaks into lines beside its control instead
        // of losing its first characters; a one-line control's label grows into the gap
        // between the rows.
        if (l->fontMetrics().horizontalAdvance(decl.label) > at.width()) {
            l->setWordWrap(true);
            const int need = l->heightForWidth(at.width());
            const QRect c = grid_.controlRect(placed);
            // Example: labels 18 high (controlHeight 22), rowHeight 30, a wrapped caption needing
            // 40 gives h = max(18, min(40, max(22, 30))) = 30, centred on the control. Beside a
            // memo 72 high, h is 40 and the label is top-aligned with it.
            const int h = std::max(at.height(), std::min(need, std::max(c.height(), grid_.rowHeight)));
            at = QRect(at.left(), c.center().y() - h / 2, at.width(), h);
            if (c.height() > grid_.rowHeight) {
                at.moveTop(c.top());
                l->setAlignment(Qt::AlignRight | Qt::AlignTop);
            }
        }
        l->setGeometry(at);
        l->setBuddy(w);
        b.label = l;
    }
    // The binding is stored before loading, so the loaded widget and the binding found by later
    // signals are the same.
    bindings_.push_back(b);
    load(bindings_.back());
    return w;
}

// The first binding whose name matches, ignoring case.
QWidget* ControlBinder::control(const QString& field) const
{
    for (const auto& b : bindings_)
        if (b.decl.name.compare(field, Qt::CaseInsensitive) == 0)
            return b.widget;
    return nullptr;
}

QLabel* ControlBinder::label(const QString& field) const
{
    for (const auto& b : bindings_)
        if (b.decl.name.compare(field, Qt::CaseInsensitive) == 0)
            return b.label;
    return nullptr;
}

QStringList ControlBinder::fieldNames() const
{
    QStringList out;
    for (const auto& b : bindings_)
        out << b.decl.name;
    return out;
}

void ControlBinder::refresh()
{
    for (auto& b : bindings_)
        load(b);
}

// The value is null when the field is unknown or the data set is inactive or empty. loading_ stops
// the setters' signals from storing the value straight back.
void ControlBinder::load(Binding& b)
{
    if (!b.widget || !ds_)
        return;
    const int fi = ds_->findField(b.decl.name);
    const QVariant v = fi >= 0 && ds_->active() && !ds_->isEmpty() ? ds_->value(fi) : QVariant();
    loading_ = true;
    switch (b.kind) {
    case Ctl::Check: static_cast<QCheckBox*>(b.widget.data())->setChecked(v.toBool()); break;
    case Ctl::Memo: {
        auto* m = static_cast<QPlainTextEdit*>(b.widget.data());
        // setPlainText resets the cursor, so the text is replaced only when it differs.
        if (m->toPlainText() != v.toString())
            m->setPlainText(v.toString());
        break;
    }
    case Ctl::Date:
    case Ctl::DateTime: {
        auto* d = static_cast<QDateTimeEdit*>(b.widget.data());
        const QDateTime dt = v.isNull() ? nullDate().startOfDay()
                                        : (v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime());
        d->setDateTime(dt);
        break;
    }
    case Ctl::Combo:
    case Ctl::Lookup: {
        auto* c = static_cast<QComboBox*>(b.widget.data());
        int index = -1;
        // Keys match the value as text, ignoring case. A null value matches no key, so a null
        // lookup falls to the blank entry 0 and a null list choice to index -1.
        for (int i = 0; i < b.keys.size(); ++i)
            if (!v.isNull() && !b.keys[i].isNull() && b.keys[i].toString().compare(v.toString(), Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        if (index < 0 && v.isNull() && b.kind == Ctl::Lookup)
            index = 0;
        c->setCurrentIndex(index);
        // A value that matches no key still shows as the raw text of an editable box.
        if (index < 0 && c->isEditable())
            c->setEditText(v.toString());
        // A choice longer than its box shows its beginning (the code), not its tail.
        if (c->isEditable() && c->lineEdit() && !c->lineEdit()->hasFocus())
            c->lineEdit()->home(false);
        break;
    }
    case Ctl::Radio: {
        auto* group = b.widget->findChild<QButtonGroup*>();
        if (auto* btn = group ? group->button(v.isNull() ? -1 : v.toInt()) : nullptr)
            btn->setChecked(true);
        break;
    }
    case Ctl::Image: {
        QPixmap pm;
        pm.loadFromData(v.toByteArray());
        // The picture is scaled to the label's current size, keeping its aspect ratio; data that
        // does not decode shows an empty pixmap.
        static_cast<QLabel*>(b.widget.data())->setPixmap(pm.isNull() ? pm : pm.scaled(b.widget->size(), Qt::KeepAspectRatio));
        break;
    }
    default: {
        auto* e = static_cast<QLineEdit*>(b.widget.data());
        // What the user is typing stays until the box hands it over.
        if (e->hasFocus() && e->isModified())
            break;
        // Numbers and dates as the grid shows them (a date-time as "yyyy-MM-dd hh:mm:ss"); a
        // number being edited as its plain value, whatever its display format.
        const bool formatted = fi >= 0 && !v.isNull() && (b.kind == Ctl::Number || ds_->fieldAt(fi).dataType == 2);
        const bool editing = e->hasFocus() && !e->isReadOnly() && b.kind == Ctl::Number;
        const QString text = !formatted ? v.toString() : editing ? editText(ds_->fieldAt(fi), v) : displayText(ds_->fieldAt(fi), v);
        if (e->text() != text)
            e->setText(text);
        // shown records the text the binder put in the box, so store can tell a real entry from
        // its own text.
        b.shown = e->text();
        break;
    }
    }
    loading_ = false;
}

void ControlBinder::store(Binding& b)
{
    // As a data-aware control does, an entry in a control that takes input puts the record
    // into editing: a save refused after it had posted the record leaves it browsing, and
    // what the user corrects then must not be lost.
    if (loading_ || !b.widget || !ds_ || !ds_->active() || ds_->isEmpty() || !takesInput(b.widget))
        return;
    QVariant v;
    switch (b.kind) {
    case Ctl::Check: v = static_cast<QCheckBox*>(b.widget.data())->isChecked(); break;
    case Ctl::Memo: v = static_cast<QPlainTextEdit*>(b.widget.data())->toPlainText(); break;
    case Ctl::Date:
    case Ctl::DateTime: {
        const QDateTime dt = static_cast<QDateTimeEdit*>(b.widget.data())->dateTime();
        // The minimum date, shown blank, goes back as null.
        if (dt.date() == nullDate())
            v = QVariant();
        else
            v = b.kind == Ctl::Date ? QVariant(dt.date()) : QVariant(dt);
        break;
    }
    case Ctl::Combo: {
        const int i = static_cast<QComboBox*>(b.widget.data())->currentIndex();
        v = i < 0 ? QVariant() : QVariant(i);
        break;
    }
    case Ctl::Lookup: {
        auto* c = static_cast<QComboBox*>(b.widget.data());
        QString text = c->currentText().trimmed();
        const int cut = text.indexOf(QStringLiteral("-)"));
        if (cut >= 0)
            text = text.left(cut);
        if (!text.isEmpty()) {
            int found = -1;
            // The search starts at 1 to skip the blank entry. Empty text leaves v null, which
            // clears the field.
            for (int i = 1; i < b.keys.size(); ++i)
                if (b.keys[i].toString().compare(text, Qt::CaseInsensitive) == 0) {
                    found = i;
                    break;
                }
            // For an unknown code, the control is first reloaded with the stored value, then the
            // refusal is shown. The field is left unchanged.
            if (found < 0) {
                load(b);
                runCommand(s_, [&] { refuse(s_, QStringLiteral("请输入有效的") + QString(b.decl.label).remove(QStringLiteral("：")).remove(QLatin1Char(':')) + QStringLiteral("..")); });
                return;
            }
            v = b.keys[found];
        }
        break;
    }
    case Ctl::Radio: {
        auto* group = b.widget->findChild<QButtonGroup*>();
        v = group && group->checkedId() >= 0 ? QVariant(group->checkedId()) : QVariant();
        break;
    }
    case Ctl::Image: return;
    default: {
        // A box's text goes through the field's rules for typed text; the text it was given
        // is no entry.
        auto* e = static_cast<QLineEdit*>(b.widget.data());
        const int fi = ds_->findField(b.decl.name);
        // Text the binder set and the user did not change is not written.
        if (fi < 0 || e->text() == b.shown)
            return;
        bool ok = false;
        // setText applies the field's rules for typed text. ok becomes true only if the call
        // finishes, so a refusal sends no fieldEdited.
        runCommand(s_, [&] {
            ds_->setText(fi, e->text());
            ok = true;
        });
        // Reloading shows the value as the field now holds it, normalised after a write or
        // restored after a refusal.
        e->setModified(false);
        load(b);
        if (ok)
            Q_EMIT fieldEdited(b.decl.name);
        return;
    }
    }
    const int fi = ds_->findField(b.decl.name);
    if (fi < 0)
        return;
    const QVariant before = ds_->value(fi);
    // No write is made when nothing changed: both values null, a null field given an empty string
    // when the field is not text-stored, or equal text.
    if ((before.isNull() && (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty() && ds_->fieldAt(fi).store != pg::Store::Text)))
        || (!before.isNull() && !v.isNull() && before.toString() == v.toString()))
        return;
    bool ok = false;
    runCommand(s_, [&] {
        ds_->setValue(fi, v);
        ok = true;
    });
    if (!ok)
        load(b); // refused: the control shows the value kept
    else
        Q_EMIT fieldEdited(b.decl.name);
}

// Stores the value of whichever bound control has focus, for when the record needs an entry that
// has not yet left its control.
void ControlBinder::commitPending()
{
    for (auto& b : bindings_)
        if (b.widget && b.widget->hasFocus())
            store(b);
}

void ControlBinder::commit(QWidget* control)
{
    for (auto& b : bindings_)
        if (b.widget == control)
            store(b);
}

// The walk up the parent chain maps a child widget, such as a radio button in its group box or a
// combo's line edit, to its binding.
const ControlBinder::Binding* ControlBinder::bindingOf(const QWidget* w) const
{
    for (; w; w = w->parentWidget())
        for (const auto& b : bindings_)
            if (b.widget == w)
                return &b;
    return nullptr;
}

QString ControlBinder::fieldOf(const QWidget* w) const
{
    const Binding* b = bindingOf(w);
    return b ? b->decl.name : QString();
}

Ctl ControlBinder::kindOf(const QWidget* control) const
{
    const Binding* b = bindingOf(control);
    return b ? b->kind : Ctl::Auto;
}

QWidget* ControlBinder::controlOf(const QWidget* w) const
{
    const Binding* b = bindingOf(w);
    return b ? b->widget.data() : nullptr;
}

// The filter is installed only on memos and line edits. Returning false lets the widget handle the
// focus event too.
bool ControlBinder::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusOut || e->type() == QEvent::FocusIn)
        for (auto& b : bindings_)
            if (b.widget == watched) {
                if (e->type() == QEvent::FocusOut)
                    store(b);
                // A number shows its plain value while it is edited and its display format
                // otherwise.
                if (b.kind == Ctl::Number)
                    load(b);
            }
    return false;
}

// kTagOwnReadOnly leaves the control to the window. Otherwise it is read-only outside editing, for
// a read-only declaration or field, for kTagNewOnly on an existing document, and for either
// formula flag.
void ControlBinder::applyState(Binding& b, bool editing, bool newDocument)
{
    // The flags as the control carries them now: a window may take a control's state into its
    // own hands after it was created.
    const int tag = b.widget ? b.widget->property("Tag").toInt() : 0;
    if (!b.widget || (tag & kTagOwnReadOnly))
        return;
    const int fi = ds_->findField(b.decl.name);
    const bool ro = !editing || b.decl.readOnly || (fi >= 0 && ds_->fieldAt(fi).readOnly) || ((tag & kTagNewOnly) && !newDocument)
                    || (tag & (kTagFormulaRO | kTagFormulaRO2));
    // Editors are set read-only rather than disabled. Other widgets are disabled.
    if (auto* e = qobject_cast<QLineEdit*>(b.widget))
        e->setReadOnly(ro);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(b.widget))
        m->setReadOnly(ro);
    else if (auto* d = qobject_cast<QDateTimeEdit*>(b.widget))
        d->setReadOnly(ro);
    else
        b.widget->setEnabled(!ro);
}

void ControlBinder::setEditing(bool editing, bool newDocument)
{
    if (!ds_)
        return;
    for (auto& b : bindings_)
        applyState(b, editing, newDocument);
}

// The same as setEditing for all controls, but applied only to the bindings whose name matches,
// ignoring case.
void ControlBinder::setEditing(const QString& field, bool editing, bool newDocument)
{
    if (!ds_)
        return;
    for (auto& b : bindings_)
        if (b.decl.name.compare(field, Qt::CaseInsensitive) == 0)
            applyState(b, editing, newDocument);
}

} // namespace kv
