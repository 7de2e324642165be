#pragma once
// Controls bound to the fields of a data set: the header controls of edit windows, built from
// field declarations.  A control shows its field of the current record and writes what the
// user enters back into the data set (which converts and validates it); the data set's
// changes show in the controls at once.
#include "core/DataSet.h"
#include "engine/Declare.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <vector>

class QLabel;
class QWidget;

namespace kv {

class Session;

// Geometry of the declared grid of header rows and columns.
struct HeaderGrid {
    int left = 12, top = 10, columnWidth = 270, labelWidth = 90, rowHeight = 30, controlHeight = 24;
    QRect controlRect(const FieldDecl& f) const;
    QRect labelRect(const FieldDecl& f) const;
};

class ControlBinder : public QObject, private DataSetObserver {
    Q_OBJECT
public:
    ControlBinder(Session& s, DataSet& ds, QObject* parent = nullptr);
    ~ControlBinder() override;

    // The label and the control of a field on `parent`, at the declared place.  The control
    // is named after the field (objectName) and carries the declared Tag flags.
    QWidget* create(const FieldDecl& f, QWidget* parent);
    QWidget* control(const QString& field) const;
    QLabel* label(const QString& field) const;
    QStringList fieldNames() const;

    // Editable controls while editing; fields flagged "new documents only" stay read-only
    // for an existing document; controls that manage their own state are left alone.
    void setEditing(bool editing, bool newDocument);
    // The same for the control of one field.
    void setEditing(const QString& field, bool editing, bool newDocument);
    void refresh();
    // Writes the text of the focused control into the data set (a pending edit).
    void commitPending();
    // Writes what the control holds into the data set, focused or not.
    void commit(QWidget* control);
    // The field a control (or a widget inside it) is bound to, and the control's kind; an
    // empty name for a widget that is no bound control.
    QString fieldOf(const QWidget* w) const;
    Ctl kindOf(const QWidget* control) const;
    QWidget* controlOf(const QWidget* w) const;
    const HeaderGrid& grid() const { return grid_; }

Q_SIGNALS:
    void fieldEdited(const QString& field);

private:
    struct Binding {
        FieldDecl decl;
        QPointer<QWidget> widget;
        QPointer<QLabel> label;
        QVariantList keys; // lookup keys, by combo index
        Ctl kind = Ctl::Edit;
        QString shown;     // the text a box was given: the same text is no entry
    };
    void load(Binding& b);
    void store(Binding& b);
    void applyState(Binding& b, bool editing, bool newDocument);
    const Binding* bindingOf(const QWidget* w) const;
    bool eventFilter(QObject* watched, QEvent* e) override;

    void dsAboutToReset() override {}
    void dsReset() override { refresh(); }
    void dsAboutToInsert(int) override {}
    void dsInserted() override {}
    void dsAboutToRemove(int) override {}
    void dsRemoved() override {}
    void dsRowChanged(int) override { refresh(); }
    void dsCurrentChanged(int) override { refresh(); }
    void dsDestroyed() override { ds_ = nullptr; }

    Session& s_;
    DataSet* ds_;
    HeaderGrid grid_;
    std::vector<Binding> bindings_;
    bool loading_ = false;
};

} // namespace kv
