/*
 * Shows a DataSet as a table, edited in place. GridModel puts the data set behind Qt's model: it
 * watches the data set's resets, inserts, removals and row changes and maps each grid column to a
 * field. GridDelegate paints text cells and edits them as text, or through a list of the lookup's
 * rows for lookup columns. GridFooter paints each column's total or text under the view. DBGrid
 * owns the column list (columns_) that the model, delegate and footer all read, and keeps the
 * view's current row and the data set's current row in step in both directions. A second view laid
 * over the left edge keeps the first visible columns fixed while the rest scroll.
 */
#include "forms/DBGrid.h"

#include "core/DataSetModel.h"
#include "core/Errors.h"
#include "core/Format.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionFocusRect>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

namespace kv {

namespace {
// The "BaseSn" column (any case) shows the row's number, 1-based, instead of a field value. It is
// never sorted by and never pruned, and its default width is 40.
bool isRowNumber(const QString& field) { return field.compare(QLatin1String("BaseSn"), Qt::CaseInsensitive) == 0; }

// The role a lookup column's chooser writes its key with.
constexpr int kLookupKeyRole = Qt::UserRole + 7;
// Tested as a bit of Field::tag on the field a cell writes. Once a saved row holds a value in such
// a field, editable() keeps it read-only.
constexpr int kEnterOnce = 4; // the field flag of columns entered once

// The data field a lookup field writes (its single key field); -1 for other fields.
int keyFieldOf(const DataSet& ds, int field)
{
    const Field& f = ds.fieldAt(field);
    // A lookup with several key fields gives -1, so targetField gives -1 as well and its cells are
    // not editable.
    if (f.kind != FieldKind::Lookup || f.keyFields.size() != 1)
        return -1;
    const int k = ds.findField(f.keyFields.first());
    // The key must itself be a plain data field; a key that is a lookup or calculated field gives
    // -1.
    return k >= 0 && ds.fieldAt(k).kind == FieldKind::Data ? k : -1;
}

// A cell's text: the column's format wins over the field's; a "%" format shows value × 100.
QString cellText(const Field& f, const GridColumn& c, const QVariant& v, bool showZeros)
{
    // Without a column format, the field's own display format applies.
    if (c.displayFormat.isEmpty())
        return displayText(f, v, showZeros);
    // The format is set on a copy, so the field definition held by the data set stays as it is.
    Field copy = f;
    copy.displayFormat = c.displayFormat;
    return displayText(copy, v, showZeros);
}
} // namespace

// Optional keys are written only when they differ from their empty or zero value, so fromJson's
// defaults rebuild the same column from the shorter text.
QJsonObject GridColumn::toJson() const
{
    QJsonObject o;
    o[QStringLiteral("field")] = field;
    o[QStringLiteral("title")] = title;
    o[QStringLiteral("width")] = width;
    o[QStringLiteral("visible")] = visible;
    if (alignment)
        o[QStringLiteral("alignment")] = alignment;
    if (!displayFormat.isEmpty())
        o[QStringLiteral("format")] = displayFormat;
    if (footer != NoFooter)
        o[QStringLiteral("footer")] = int(footer);
    if (!footerText.isEmpty())
        o[QStringLiteral("footerText")] = footerText;
    if (readOnly)
        o[QStringLiteral("readOnly")] = true;
    return o;
}

GridColumn GridColumn::fromJson(const QJsonObject& o)
{
    GridColumn c;
    c.field = o.value(QStringLiteral("field")).toString();
    c.title = o.value(QStringLiteral("title")).toString();
    c.width = o.value(QStringLiteral("width")).toInt();
    // A missing "visible" key reads as visible.
    c.visible = o.value(QStringLiteral("visible")).toBool(true);
    c.alignment = o.value(QStringLiteral("alignment")).toInt();
    c.displayFormat = o.value(QStringLiteral("format")).toString();
    // Out-of-range stored numbers are clamped into the Footer range: 99 becomes Text, and -1
    // becomes the first value.
    c.footer = Footer(std::clamp(o.value(QStringLiteral("footer")).toInt(), 0, int(Text)));
    c.footerText = o.value(QStringLiteral("footerText")).toString();
    c.readOnly = o.value(QStringLiteral("readOnly")).toBool();
    return c;
}

// ---------------------------------------------------------------- model

class GridModel : public QAbstractTableModel, public DataSetObserver {
public:
    // The grid is the Qt parent, so the model is deleted together with the grid.
    explicit GridModel(DBGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}
    ~GridModel() override
    {
        // Unregisters, so the data set no longer calls back into a model that is gone.
        if (ds_)
            ds_->removeObserver(this);
    }

    // Done inside a model reset so that views drop every cached row. The observer moves from the
    // old data set to the new one, and the column-to-field map is rebuilt against the new fields.
    void setDataSet(DataSet* ds)
    {
        beginResetModel();
        if (ds_)
            ds_->removeObserver(this);
        ds_ = ds;
        if (ds_)
            ds_->addObserver(this);
        refreshFields();
        endResetModel();
    }
    DataSet* dataSet() const { return ds_; }

    // Called after columns_ changes. Both the column count and the field map change, so only a
    // full reset keeps the views consistent.
    void columnsChanged()
    {
        beginResetModel();
        refreshFields();
        endResetModel();
    }

    // fields_[column] is the data set's index of that column's field. It is -1 when the field is
    // missing from the data set or the column is out of range.
    int fieldOf(int column) const { return column >= 0 && column < int(fields_.size()) ? fields_[size_t(column)] : -1; }

    // A flat table: no index has children, and there are no rows without a data set.
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() || !ds_ ? 0 : ds_->recordCount(); }
    // The column count follows the grid's column list, not the data set, so a column whose field
    // is missing still shows, but empty.
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(grid_->columns_.size()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!ds_ || !index.isValid())
            return {};
        const GridColumn& c = grid_->columns_[size_t(index.column())];
        const int f = fieldOf(index.column());
        // The row-number column answers only with its centred text; it has no edit value, colour
        // or check state.
        if (isRowNumber(c.field)) {
            if (role == Qt::DisplayRole)
                return QString::number(index.row() + 1);
            if (role == Qt::TextAlignmentRole)
                return int(Qt::AlignCenter);
            return {};
        }
        // A column whose field the data set lacks shows nothing.
        if (f < 0)
            return {};
        const Field& field = ds_->fieldAt(f);
        switch (role) {
        case Qt::DisplayRole: return cellText(field, c, ds_->rowValue(index.row(), f), showZeros_);
        case Qt::EditRole:
            // A lookup column edits its key, not the shown name, so the combo editor can find the
            // matching choice by key.
            if (const int key = keyFieldOf(*ds_, f); key >= 0)
                return ds_->rowValue(index.row(), key);
            return ds_->rowValue(index.row(), f);
        case Qt::BackgroundRole:
            // An enter-once column: medium grey where it may still be entered.
            if (enterOnce(index) && editable(index))
                return QColor(0xa0, 0xa0, 0xa4);
            return {};
        case Qt::ForegroundRole:
            // Enter-once values that can no longer be changed are drawn in grey text.
            if (enterOnce(index) && !editable(index))
                return QColor(0x80, 0x80, 0x80);
            return {};
        case Qt::CheckStateRole:
            // Fields of data type 3 show a check state taken from the value's truth rather than
            // text.
            if (field.dataType == 3)
                return ds_->rowValue(index.row(), f).toBool() ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::TextAlignmentRole:
            // Alignment in order of precedence: the column's own, then right for data type 1, then
            // centred for a "%" format, else left.
            if (c.alignment)
                return c.alignment;
            if (field.dataType == 1)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            if (c.displayFormat.endsWith(QLatin1Char('%')))
                return int(Qt::AlignCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= int(grid_->columns_.size()))
            return {};
        const GridColumn& c = grid_->columns_[size_t(section)];
        // An untitled column is headed by its field name.
        QString title = c.title.isEmpty() ? c.field : c.title;
        // Sort markers: the direction, and the position in a multi-column sort (a grid whose
        // rows keep their own order shows none).
        if (ds_ && grid_->titleSort_ && !ds_->sort().isEmpty()) {
            // The sort text is split into comma-separated keys of the form "Field [DESC]", with
            // brackets stripped. For example, with sort "[Qty] DESC, Code" the Qty header reads
            // "Qty ▼1" and Code reads "Code ▲2". With a single key, no position number is added.
            const QStringList keys = ds_->sort().split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (int i = 0; i < keys.size(); ++i) {
                QString k = keys[i].trimmed();
                const bool desc = k.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive);
                k = k.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
                if (k.compare(c.field, Qt::CaseInsensitive) == 0)
                    title += (desc ? QStringLiteral(" ▼") : QStringLiteral(" ▲")) + (keys.size() > 1 ? QString::number(i + 1) : QString());
            }
        }
        return title;
    }

    // The data field a cell writes: its own, or a lookup column's key field.
    int targetField(const QModelIndex& index) const
    {
        const int f = fieldOf(index.column());
        if (!ds_ || f < 0)
            return -1;
        if (ds_->fieldAt(f).kind == FieldKind::Lookup)
            return keyFieldOf(*ds_, f);
        return ds_->fieldAt(f).kind == FieldKind::Data ? f : -1;
    }

    // Whether the field this cell writes carries the enter-once flag.
    bool enterOnce(const QModelIndex& index) const
    {
        const int t = targetField(index);
        return t >= 0 && (ds_->fieldAt(t).tag & kEnterOnce);
    }

    // Refused in this order: a read-only grid, a read-only column, a cell that writes no data
    // field, a read-only field.
    bool editable(const QModelIndex& index) const
    {
        const GridColumn& c = grid_->columns_[size_t(index.column())];
        const int t = targetField(index);
        if (grid_->readOnly_ || c.readOnly || t < 0 || ds_->fieldAt(t).readOnly)
            return false;
        // Entered once: on a saved row a value stays as it is.
        if ((ds_->fieldAt(t).tag & kEnterOnce) && ds_->rowState(index.row()) != RowState::Inserted) {
            const QVariant v = ds_->rowValue(index.row(), t);
            // A null or blank value on a saved row may still be filled in once. On an inserted row
            // the cell is always editable.
            if (!v.isNull() && !v.toString().trimmed().isEmpty())
                return false;
        }
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!ds_ || !index.isValid())
            return Qt::NoItemFlags;
        // Every cell can be selected. Editable cells of data type 3 are also checkable, so a click
        // toggles them through setData.
        Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (editable(index)) {
            fl |= Qt::ItemIsEditable;
            if (ds_->fieldAt(targetField(index)).dataType == 3)
                fl |= Qt::ItemIsUserCheckable;
        }
        return fl;
    }

    // Checks editable() again because the delegate or a check-box click can reach here for a cell
    // that has since been locked.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        int f = fieldOf(index.column());
        if (!ds_ || f < 0 || grid_->readOnly_ || !editable(index))
            return false;
        // The combo editor writes with this role. The write is sent to the lookup's key field as
        // an ordinary edit.
        if (role == kLookupKeyRole) {
            f = keyFieldOf(*ds_, f);
            role = Qt::EditRole;
        }
        if (f < 0 || ds_->fieldAt(f).kind != FieldKind::Data)
            return false;
        QString refused;
        // editCell interprets and stores the value. A refusal text it reports is passed on through
        // editRefused for the owner to show, whatever ok is.
        const bool ok = editCell(*ds_, index.row(), f, value, role, &refused);
        if (!refused.isEmpty())
            Q_EMIT grid_->editRefused(refused);
        return ok;
    }

    // DataSetObserver
    void dsAboutToReset() override { beginResetModel(); }
    // Fields are looked up again because a re-opened data set may number its fields differently.
    // This pairs with beginResetModel in dsAboutToReset.
    void dsReset() override
    {
        refreshFields();
        endResetModel();
    }
    // Rows come and go one at a time, each bracketed by Qt's begin and end calls so the views
    // update their row positions.
    void dsAboutToInsert(int row) override { beginInsertRows({}, row, row); }
    void dsInserted() override { endInsertRows(); }
    void dsAboutToRemove(int row) override { beginRemoveRows({}, row, row); }
    void dsRemoved() override { endRemoveRows(); }
    // The whole row is marked changed, because calculated and lookup columns may follow the
    // changed field. Rows beyond the current count are ignored.
    void dsRowChanged(int row) override
    {
        if (row >= 0 && row < rowCount())
            Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
    // Forwarded as the grid's signal. The constructor's handler then moves the view's cursor to
    // that row.
    void dsCurrentChanged(int row) override { Q_EMIT grid_->currentRowChanged(row); }
    // The data set is ending. The pointer is dropped without unregistering, and inside a reset, so
    // nothing reads the dead data set again.
    void dsDestroyed() override
    {
        beginResetModel();
        ds_ = nullptr;
        fields_.clear();
        endResetModel();
    }

    // Set through DBGrid::setShowZeros and passed to displayText for each cell.
    bool showZeros_ = true;

private:
    // Resolves each column's field by name. Without a data set every entry is -1.
    void refreshFields()
    {
        fields_.clear();
        for (const auto& c : grid_->columns_)
            fields_.push_back(ds_ ? ds_->findField(c.field) : -1);
    }
    DBGrid* grid_;
    DataSet* ds_ = nullptr;
    std::vector<int> fields_;
};

// ---------------------------------------------------------------- cell editors

// Cells are edited as text, the way a user types it (the data set's rules for typed text
// decide what it stands for); a lookup column offers the rows of its lookup as "code-)name".
class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(DBGrid* grid, GridModel* model) : QStyledItemDelegate(grid), grid_(grid), model_(model) {}

    // A text cell drawn directly: its background, its text clipped to the cell, the focus frame.
    // Check boxes take the style's way.  (The style's item painting lays out every cell's text
    // anew and asks for every role, which made painting a grid the dearest part of opening a
    // document.)
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A cell with a check state is drawn entirely by the style.
        const QVariant check = index.data(Qt::CheckStateRole);
        if (check.isValid()) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        // The colour group follows the widget: disabled, active window, or inactive window.
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (option.state & QStyle::State_Active)   ? QPalette::Active
                                                                                     : QPalette::Inactive;
        // A selected cell takes the highlight. Otherwise the model's background is used, such as
        // the grey of an enter-once cell that is still open.
        if (selected) {
            p->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
        } else if (const QVariant back = index.data(Qt::BackgroundRole); back.canConvert<QBrush>()) {
            p->fillRect(option.rect, back.value<QBrush>());
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            QColor color = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
            // The model's text colour applies only to unselected cells, so selected text keeps the
            // highlighted-text colour.
            if (const QVariant fore = index.data(Qt::ForegroundRole); !selected && fore.canConvert<QColor>())
                color = fore.value<QColor>();
            const QVariant align = index.data(Qt::TextAlignmentRole);
            // The text is inset 3 pixels on each side, drawn on one line and clipped to the cell.
            // Without a model alignment it is left-aligned and vertically centred.
            const QRect r = option.rect.adjusted(3, 0, -3, 0);
            p->save();
            p->setPen(color);
            p->setFont(option.font);
            p->drawText(r, (align.isValid() ? align.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter)) | Qt::TextSingleLine, text);
            p->restore();
        }
        // The focus frame is drawn last, over the text, with the style's own primitive.
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
            const QWidget* w = option.widget;
            (w ? w->style() : QApplication::style())->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p, w);
        }
    }

    // Lookup fields get an editable combo that never adds typed text as a new item; setModelData
    // decides what the typed text means.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        DataSet* ds = model_->dataSet();
        const int f = model_->fieldOf(index.column());
        if (!ds || f < 0)
            return nullptr;
        const Field& field = ds->fieldAt(f);
        if (field.kind == FieldKind::Lookup) {
            auto* box = new QComboBox(parent);
            box->setObjectName(QStringLiteral("LookupEditor"));
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            box->setFrame(false);
            fillChoices(field, box);
            return box;
        }
        // Fields of data types 3 and 4 get no editor. Type 3 cells change through their check
        // state instead.
        if (field.dataType == 3 || field.dataType == 4)
            return nullptr;
        auto* e = new QLineEdit(parent);
        e->setObjectName(QStringLiteral("CellEditor"));
        e->setFrame(false);
        // Numbers are typed right-aligned, the same way they are shown.
        if (field.dataType == 1)
            e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return e;
    }

    // The "shown" property remembers the text the editor started with, so setModelData can tell an
    // untouched editor from a real entry.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        DataSet* ds = model_->dataSet();
        const int f = model_->fieldOf(index.column());
        if (!ds || f < 0)
            return;
        // The choice whose key matches the cell's key (ignoring case) is selected, and the last
        // match wins. Without a match, the key itself stands as the text.
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            const QVariant key = model_->data(index, Qt::EditRole);
            int at = -1;
            for (int i = 0; i < box->count() && !key.isNull(); ++i)
                if (box->itemData(i).toString().compare(key.toString(), Qt::CaseInsensitive) == 0)
                    at = i;
            box->setCurrentIndex(at);
            if (at < 0)
                box->setEditText(key.toString());
            box->setProperty("shown", box->currentText());
            return;
        }
        if (auto* e = qobject_cast<QLineEdit*>(editor)) {
            e->setText(editText(ds->fieldAt(f), ds->rowValue(index.row(), f)));
            e->setProperty("shown", e->text());
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // Text as it was offered is no entry: the row stays as it is.
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            const QString text = box->currentText().trimmed();
            if (text == box->property("shown").toString().trimmed())
                return;
            // Clearing the combo clears the key: a null value is written to the key field.
            if (text.isEmpty()) {
                model->setData(index, QVariant(), kLookupKeyRole);
                return;
            }
            // The typed code is the text before "-)", so "KG-)公斤" gives "KG". Item 0 is the blank
            // choice and is skipped. An item matches on its full text or on its code, ignoring
            // case.
            const QString code = text.section(QStringLiteral("-)"), 0, 0).trimmed();
            for (int i = 1; i < box->count(); ++i)
                if (box->itemText(i) == text || box->itemData(i, Qt::UserRole + 1).toString().compare(code, Qt::CaseInsensitive) == 0) {
                    model->setData(index, box->itemData(i), kLookupKeyRole);
                    return;
                }
            // Text that matches no choice writes nothing and reports a refusal naming the column's
            // title, or its field when untitled.
            const QString title = grid_->columns()[size_t(index.column())].title;
            Q_EMIT grid_->editRefused(QStringLiteral("请输入有效的") + (title.isEmpty() ? grid_->columns()[size_t(index.column())].field : title)
                                      + QStringLiteral(".."));
            return;
        }
        if (auto* e = qobject_cast<QLineEdit*>(editor)) {
            if (e->text() == e->property("shown").toString())
                return;
            // Plain text goes in as typed; the data set's rules for typed text decide the value it
            // becomes.
            model->setData(index, e->text(), Qt::EditRole);
        }
    }

private:
    // The lookup's rows: the key as item data, "code-)name" as text (the code is the lookup's
    // Code column when it has one, else its key).
    static void fillChoices(const Field& field, QComboBox* box)
    {
        const DataSet* list = field.lookupDataSet;
        // Only an open lookup data set with a single key field gives choices; otherwise the combo
        // stays empty.
        if (!list || !list->active() || field.lookupKeyFields.size() != 1)
            return;
        const int key = list->findField(field.lookupKeyFields.first());
        const int name = list->findField(field.lookupResultField);
        int code = list->findField(QStringLiteral("Code"));
        if (code < 0)
            code = key;
        if (key < 0)
            return;
        // The leading blank item lets the user clear the choice.
        box->addItem(QString());
        for (int r = 0; r < list->recordCount(); ++r) {
            const QString c = list->rowValue(r, code).toString(), n = name >= 0 ? list->rowValue(r, name).toString() : QString();
            // The text is the code alone when the name is empty or equals the code, otherwise
            // "code-)name". The key is kept as the item's data.
            box->addItem(n.isEmpty() || n == c ? c : c + QStringLiteral("-)") + n, list->rowValue(r, key));
            // The bare code is kept under Qt::UserRole + 1, so a typed code can be matched without
            // its name.
            box->setItemData(box->count() - 1, c, Qt::UserRole + 1);
        }
    }

    DBGrid* grid_;
    GridModel* model_;
};

// ---------------------------------------------------------------- footer

class GridFooter : public QWidget {
public:
    // The fixed height of 22 matches the views' row height.
    explicit GridFooter(DBGrid* grid) : QWidget(grid), grid_(grid)
    {
        setObjectName(QStringLiteral("GridFooter"));
        setFixedHeight(22);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        QTableView* v = grid_->view_;
        // The footer starts after the view's frame and its vertical header when shown, so its
        // cells line up under the view's columns.
        const int offset = v->frameWidth() + (v->verticalHeader()->isVisible() ? v->verticalHeader()->width() : 0);
        auto paintCell = [&](int col, int x) {
            const int w = v->columnWidth(col);
            const QRect r(x, 0, w, height() - 1);
            p.setPen(palette().mid().color());
            p.drawRect(r);
            p.setPen(palette().text().color());
            const QString text = grid_->footerValue(grid_->columns_[size_t(col)].field);
            p.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignRight, text);
        };
        // The scrolled cells are clipped to the right of the frozen overlay, so they never paint
        // beneath the frozen footer cells drawn afterwards.
        const int frozenWidth = grid_->frozenView_->isVisible() ? grid_->frozenView_->width() : 0;
        p.save();
        p.setClipRect(QRect(offset + frozenWidth, 0, width(), height()));
        for (int c = 0; c < int(grid_->columns_.size()); ++c)
            if (!v->isColumnHidden(c))
                paintCell(c, offset + v->columnViewportPosition(c));
        p.restore();
        int x = offset;
        // Frozen columns are painted side by side from the left edge, using the main view's
        // widths, as the overlay above shows them.
        for (int c = 0; c < int(grid_->columns_.size()) && frozenWidth > 0; ++c)
            if (!grid_->frozenView_->isColumnHidden(c)) {
                paintCell(c, x);
                x += v->columnWidth(c);
            }
    }

private:
    DBGrid* grid_;
};

// ---------------------------------------------------------------- grid

DBGrid::DBGrid(QWidget* parent) : QWidget(parent)
{
    // The main view shows every column; frozenView_ shows a copy of the first visible ones.
    setObjectName(QStringLiteral("DBGrid"));
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("GridView"));
    model_ = new GridModel(this);
    view_->setModel(model_);
    view_->setItemDelegate(new GridDelegate(this, model_));
    // Rows have a fixed height of 22 and no row header, matching the frozen view and the footer
    // height.
    view_->verticalHeader()->setDefaultSectionSize(22);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->hide();
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts only after setReadOnly chooses key triggers. Double-clicks go through the
    // handler below.
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->horizontalHeader()->setSectionsClickable(true);
    view_->horizontalHeader()->setHighlightSections(false);
    // Key presses in the view go through eventFilter first, for copy, Enter and Delete.
    view_->installEventFilter(this);
    connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, &DBGrid::titleClicked);
    connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double-click edits the cell, except in a lookup column: choosing there is the
        // owner's business (a search window, a chooser).
        if (!readOnly_ && index.isValid() && lookupKeyField(columns_[size_t(index.column())].field).isEmpty()
            && (model_->flags(index) & Qt::ItemIsEditable))
            view_->edit(index);
        // Emitted on every double-click, whether or not an editor opened.
        Q_EMIT activated();
    });

    // The frozen view shares the model and the selection model, so current row and selection are
    // the same in both views.
    frozenView_ = new QTableView(this);
    frozenView_->setObjectName(QStringLiteral("FrozenView"));
    frozenView_->setModel(model_);
    frozenView_->setSelectionModel(view_->selectionModel());
    // The frozen view takes no focus, so keys always go to the main view.
    frozenView_->setFocusPolicy(Qt::NoFocus);
    frozenView_->verticalHeader()->hide();
    frozenView_->verticalHeader()->setDefaultSectionSize(22);
    frozenView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozenView_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozenView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozenView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozenView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    frozenView_->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
    frozenView_->hide();
    // The main viewport is placed under the frozen view, so the overlay covers its left edge.
    view_->viewport()->stackUnder(frozenView_);
    // Vertical scrolling is mirrored both ways. A slider set to its current value emits nothing,
    // so the two connections do not loop.
    connect(frozenView_->verticalScrollBar(), &QAbstractSlider::valueChanged, view_->verticalScrollBar(), &QAbstractSlider::setValue);
    connect(view_->verticalScrollBar(), &QAbstractSlider::valueChanged, frozenView_->verticalScrollBar(), &QAbstractSlider::setValue);
    connect(frozenView_->horizontalHeader(), &QHeaderView::sectionClicked, this, &DBGrid::titleClicked);
    connect(frozenView_, &QTableView::doubleClicked, this, [this] { Q_EMIT activated(); });
    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int w) {
        frozenView_->setColumnWidth(col, w);
        // Only the user's resizing is a column's width; sections resized while the columns
        // are being laid out may still belong to columns that moved.
        if (layingOut_ == 0 && col < int(columns_.size()))
            columns_[size_t(col)].width = w;
        // The overlay's width and the footer cells follow the new width.
        updateFrozen();
        footer_->update();
    });
    // Horizontal scrolling moves the footer cells, so the footer is repainted.
    connect(view_->horizontalScrollBar(), &QAbstractSlider::valueChanged, this, [this] { footer_->update(); });

    footer_ = new GridFooter(this);
    footer_->hide();
    // Totals depend on the rows, so any data change repaints the footer.
    connect(model_, &QAbstractItemModel::modelReset, footer_, qOverload<>(&QWidget::update));
    connect(model_, &QAbstractItemModel::dataChanged, footer_, qOverload<>(&QWidget::update));
    connect(model_, &QAbstractItemModel::rowsInserted, footer_, qOverload<>(&QWidget::update));
    connect(model_, &QAbstractItemModel::rowsRemoved, footer_, qOverload<>(&QWidget::update));
    // A re-opened data set keeps the focused column: what the user looked at, and what the
    // commands offered for that column, stay.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        columnBeforeReset_ = currentColumnIndex();
        // Section resizes during the reset are not taken as user widths. The modelReset handler
        // lowers the counter again after applyColumns.
        ++layingOut_;
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyColumns();
        --layingOut_;
        // The cursor returns to the data set's current row, in the column remembered before the
        // reset, or column 0 when there was none.
        if (ds_ && ds_->row() >= 0)
            view_->setCurrentIndex(model_->index(ds_->row(), std::max(0, columnBeforeReset_)));
    });
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur, const QModelIndex& prev) {
        // Acts only when the rows differ. When the data set itself moved, dsCurrentChanged has
        // already put the view there, and nothing more is done.
        if (ds_ && cur.isValid() && cur.row() != ds_->row()) {
            bool moved = false;
            try {
                ds_->moveTo(cur.row());
                moved = true;
            } catch (const Refusal& e) {
                Q_EMIT editRefused(e.message());
            } catch (const Error&) {
            } catch (const Abort&) {
            }
            // A row that may not be left (its check refused the post) keeps the cursor.
            if (!moved && ds_->row() >= 0)
                view_->setCurrentIndex(model_->index(ds_->row(), prev.isValid() ? prev.column() : std::max(0, cur.column())));
        }
    });
    // The data set's current row, forwarded by the model, moves the view and keeps the view's
    // column. Nothing happens when the view is already there.
    connect(this, &DBGrid::currentRowChanged, this, [this](int row) {
        if (row >= 0 && view_->currentIndex().row() != row)
            view_->setCurrentIndex(model_->index(row, std::max(0, view_->currentIndex().column())));
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_);
    layout->addWidget(footer_);
}

DBGrid::~DBGrid() = default;

// Without a designed column list, the old columns are dropped and rebuilt one per field.
void DBGrid::setDataSet(DataSet* ds)
{
    ds_ = ds;
    if (!designed_)
        columns_.clear();
    // The columns are synced before the model takes the data set, so the model's field map is
    // built on the synced list. applyColumns then sets the widths and hidden states.
    syncColumns();
    model_->setDataSet(ds);
    applyColumns();
}

void DBGrid::setColumns(const std::vector<GridColumn>& columns)
{
    columns_ = columns;
    // Only a non-empty list counts as designed. Passing an empty list goes back to one column per
    // field at the next sync.
    designed_ = !columns.empty();
    layOut();
}

void DBGrid::syncColumns()
{
    // A closed data set with no fields gives nothing to sync against, so the columns stay as they
    // are.
    if (!ds_ || (!ds_->active() && ds_->fieldCount() == 0))
        return;
    if (!designed_) {
        // One column per field, keeping the settings of those already there.
        std::vector<GridColumn> cols;
        for (int f = 0; f < ds_->fieldCount(); ++f) {
            const Field& field = ds_->fieldAt(f);
            GridColumn c;
            c.field = field.name;
            c.title = field.label();
            // An existing column of the same field (ignoring case) keeps its settings; the last
            // such column wins.
            for (const auto& old : columns_)
                if (old.field.compare(field.name, Qt::CaseInsensitive) == 0)
                    c = old;
            cols.push_back(c);
        }
        columns_ = cols;
        return;
    }
    // A designed list keeps its order and only loses columns whose fields are gone.
    PruneGridColumns(*this);
}

int DBGrid::defaultWidth(const QString& field) const
{
    const int f = ds_ ? ds_->findField(field) : -1;
    const int type = f >= 0 ? ds_->fieldAt(f).dataType : 0;
    // Widths by data type: row number 40, type 3 50, type 1 90, type 2 100, any other type or a
    // missing field 110.
    return isRowNumber(field) ? 40 : (type == 3 ? 50 : (type == 1 ? 90 : (type == 2 ? 100 : 110)));
}

void PruneGridColumns(DBGrid& g)
{
    DataSet* ds = g.dataSet();
    if (!ds || (!ds->active() && ds->fieldCount() == 0))
        return;
    std::vector<GridColumn> cols = g.columns();
    int frozen = g.frozenColumns();
    bool changed = false;
    // Walks backwards so erasing does not shift columns not yet visited. It stops at index 1, so
    // the first column is never removed.
    for (int i = int(cols.size()) - 1; i >= 1; --i)
        if (ds->findField(cols[size_t(i)].field) < 0 && !isRowNumber(cols[size_t(i)].field)) {
            // Removing a column within the frozen range shrinks it by one. With frozen 2, removing
            // index 1 (1 - 1 = 0 ≤ 2) leaves 1, while removing index 5 leaves 2. Positions count
            // all columns, visible or not.
            if (i - 1 <= frozen && frozen > 0)
                --frozen;
            cols.erase(cols.begin() + i);
            changed = true;
        }
    if (!changed)
        return;
    // The frozen count is set first so the relayout in setColumns already uses it.
    g.setFrozenColumns(frozen);
    g.setColumns(cols);
}

void NormaliseGridColumns(DBGrid& g)
{
    // The frozen count and footer are read before the relayout and set again after it, since
    // applyColumns in that relayout can lower frozen_.
    const int frozen = g.frozenColumns();
    const bool footer = g.footerVisible();
    std::vector<GridColumn> cols = g.columns();
    for (auto& c : cols)
        if (c.width <= 0)
            c.width = g.defaultWidth(c.field);
    g.setColumns(cols);
    g.setFrozenColumns(frozen);
    g.setFooterVisible(footer);
}

void AddGridColumn(DBGrid& g, const QString& field, const QString& title)
{
    g.removeColumn(field);
    g.removeColumn(QStringLiteral("tmpQx") + field);
    GridColumn c;
    c.field = field;
    c.title = title;
    // The column is one pixel narrower than its type's default width.
    c.width = g.defaultWidth(field) - 1;
    DataSet* ds = g.dataSet();
    const int f = ds ? ds->findField(field) : -1;
    const bool numeric = f >= 0 && ds->fieldAt(f).dataType == 1;
    // Numbers are right-aligned; everything else is centred.
    c.alignment = int(numeric ? (Qt::AlignRight | Qt::AlignVCenter) : Qt::AlignCenter);
    g.addColumn(c);
}

int DBGrid::columnIndex(const QString& field) const
{
    // The match ignores case, and the first match is returned.
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

GridColumn* DBGrid::column(const QString& field)
{
    const int i = columnIndex(field);
    // The pointer points into columns_ and stays valid only until the column list next changes.
    return i < 0 ? nullptr : &columns_[size_t(i)];
}

void DBGrid::addColumn(const GridColumn& c)
{
    // A column of the same field is replaced, and the new column goes last; the grid then counts
    // as designed.
    removeColumn(c.field);
    columns_.push_back(c);
    designed_ = true;
    layOut();
}

void DBGrid::removeColumn(const QString& field)
{
    const int i = columnIndex(field);
    if (i < 0)
        return;
    columns_.erase(columns_.begin() + i);
    layOut();
}

void DBGrid::setColumnVisible(const QString& field, bool visible)
{
    const int i = columnIndex(field);
    if (i < 0)
        return;
    // The column's place among the visible columns decides whether it was frozen. With A visible,
    // B hidden, C visible and frozen 2, hiding C gives pos 1 < 2, so frozen becomes 1.
    if (!visible && columns_[size_t(i)].visible && frozen_ > 0) {
        // A hidden frozen column gives up its frozen place.
        int pos = 0;
        for (int c = 0; c < i; ++c)
            pos += columns_[size_t(c)].visible ? 1 : 0;
        if (pos < frozen_)
            --frozen_;
    }
    columns_[size_t(i)].visible = visible;
    applyColumns();
}

void DBGrid::setColumnTitle(const QString& field, const QString& title)
{
    if (GridColumn* c = column(field)) {
        c->title = title;
        // Only the header is refreshed; the rows are not reset.
        Q_EMIT model_->headerDataChanged(Qt::Horizontal, columnIndex(field), columnIndex(field));
    }
}

void DBGrid::setColumnWidth(const QString& field, int width)
{
    const int i = columnIndex(field);
    if (i >= 0) {
        // The width is stored first. The sectionResized handler may store it again when no layout
        // is under way.
        columns_[size_t(i)].width = width;
        view_->setColumnWidth(i, width);
    }
}

void DBGrid::setFrozenColumns(int n)
{
    // Negative counts become 0, which hides the frozen view.
    frozen_ = std::max(0, n);
    updateFrozen();
}

void DBGrid::setFooterVisible(bool on)
{
    footer_->setVisible(on);
    footer_->update();
}

// isVisibleTo(this) answers correctly even before the grid itself is shown.
bool DBGrid::footerVisible() const { return footer_->isVisibleTo(this); }

void DBGrid::setColumnFooter(const QString& field, GridColumn::Footer footer)
{
    GridColumn* c = column(field);
    if (!c)
        return;
    c->footer = footer;
    // Choosing Sum shows the footer; other footer kinds leave its visibility as it is.
    if (footer == GridColumn::Sum)
        setFooterVisible(true);
    footer_->update();
}

QString DBGrid::lookupKeyField(const QString& columnField) const
{
    // The result is empty for columns that are not single-key lookups, or that have no field in
    // the data set.
    const int f = ds_ ? ds_->findField(columnField) : -1;
    const int k = f >= 0 ? keyFieldOf(*ds_, f) : -1;
    return k >= 0 ? ds_->fieldAt(k).name : QString();
}

QString DBGrid::footerValue(const QString& field) const
{
    const int i = columnIndex(field);
    if (i < 0 || !ds_)
        return {};
    const GridColumn& c = columns_[size_t(i)];
    // The Count footer gives the number of rows.
    switch (c.footer) {
    case GridColumn::Text: return c.footerText;
    case GridColumn::Count: return QString::number(ds_->recordCount());
    case GridColumn::Sum:
    case GridColumn::Avg: {
        const int f = ds_->findField(field);
        if (f < 0)
            return {};
        double sum = 0;
        int n = 0;
        for (int r = 0; r < ds_->recordCount(); ++r) {
            const QVariant v = ds_->rowValue(r, f);
            // Null values count neither toward the sum nor toward n. For 2, null, 4: Sum gives 6
            // and Avg gives 3. Avg with no values gives 0.
            if (!v.isNull()) {
                sum += v.toDouble();
                ++n;
            }
        }
        // Formatted with the column's format, or with kDefaultNumberFormat when the column has
        // none.
        const double value = c.footer == GridColumn::Sum ? sum : (n ? sum / n : 0);
        return formatNumber(value, c.displayFormat.isEmpty() ? kDefaultNumberFormat : c.displayFormat);
    }
    default: return {};
    }
}

void DBGrid::setReadOnly(bool on)
{
    // In an editable grid, typing or the edit key opens the cell's editor.
    readOnly_ = on;
    // Double-clicks start editing through the double-click handler (lookup columns excepted).
    view_->setEditTriggers(on ? QAbstractItemView::NoEditTriggers : QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // A read-only grid selects whole rows, unless copying is on, which needs single cells.
    view_->setSelectionBehavior(on && !copyEnabled_ ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void DBGrid::setShowZeros(bool on)
{
    model_->showZeros_ = on;
    view_->viewport()->update();
}

void DBGrid::setCopyEnabled(bool on, bool permitted)
{
    // permitted is checked only when a copy is asked for; a denied copy emits copyRefused.
    copyEnabled_ = on;
    copyPermitted_ = permitted;
    view_->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    view_->setSelectionBehavior(readOnly_ && !on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

bool DBGrid::canSortBy(const QString& field) const
{
    if (!ds_ || isRowNumber(field))
        return false;
    const int f = ds_->findField(field);
    if (f < 0)
        return false;
    const Field& d = ds_->fieldAt(f);
    return d.kind == FieldKind::Data && d.dataType != 4 && d.dataType != 5;
}

void DBGrid::sortByColumn(const QString& field, bool addToSort)
{
    // Only data fields of types other than 4 and 5 can be sorted, and never the row-number column.
    if (!canSortBy(field))
        return;
    QStringList keys = ds_->sort().split(QLatin1Char(','), Qt::SkipEmptyParts);
    int found = -1;
    bool desc = false;
    for (int i = 0; i < keys.size(); ++i) {
        QString k = keys[i].trimmed();
        const bool d = k.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive);
        k = k.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        if (k.compare(field, Qt::CaseInsensitive) == 0) {
            found = i;
            desc = d;
        }
    }
    // A key already ascending turns descending. A key already descending, or not yet present,
    // becomes ascending.
    const QString key = field + (found >= 0 && !desc ? QStringLiteral(" DESC") : QString());
    // Adding (Ctrl-click) changes the key in place or appends it; a plain click makes it the only
    // key. With sort "Code, Qty", a Ctrl-click on Qty gives "Code, Qty DESC", and a plain click on
    // Code gives "Code DESC".
    if (addToSort) {
        if (found >= 0)
            keys[found] = key;
        else
            keys << key;
    } else {
        keys = QStringList{key};
    }
    for (auto& k : keys)
        k = k.trimmed();
    ds_->setSort(keys.join(QStringLiteral(", ")));
}

void DBGrid::titleClicked(int section)
{
    // Header clicks sort only when titleSort_ is on. Holding Ctrl adds the column to the current
    // sort.
    if (!titleSort_ || section < 0 || section >= int(columns_.size()))
        return;
    sortByColumn(columns_[size_t(section)].field, QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
}

QString DBGrid::selectionText() const
{
    const QModelIndexList sel = view_->selectionModel()->selectedIndexes();
    auto text = [&](int r, int c) { return model_->data(model_->index(r, c), Qt::DisplayRole).toString(); };
    // With one cell or none selected, the result is that cell's (or the current cell's) text
    // alone, with no line ending.
    if (sel.size() <= 1) {
        const QModelIndex cur = sel.isEmpty() ? view_->currentIndex() : sel.first();
        return cur.isValid() ? text(cur.row(), cur.column()) : QString();
    }
    // Several cells copy their bounding rectangle, including any unselected cells inside it.
    int r0 = INT_MAX, r1 = -1, c0 = INT_MAX, c1 = -1;
    for (const auto& i : sel) {
        r0 = std::min(r0, i.row());
        r1 = std::max(r1, i.row());
        c0 = std::min(c0, i.column());
        c1 = std::max(c1, i.column());
    }
    QStringList lines;
    QStringList titles;
    // A first line of column titles, which include their sort markers. Hidden columns are left out
    // of every line.
    for (int c = c0; c <= c1; ++c)
        if (!view_->isColumnHidden(c))
            titles << model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    lines << titles.join(QLatin1Char('\t'));
    for (int r = r0; r <= r1; ++r) {
        QStringList cells;
        for (int c = c0; c <= c1; ++c)
            if (!view_->isColumnHidden(c))
                cells << text(r, c);
        lines << cells.join(QLatin1Char('\t'));
    }
    // Cells are joined by tabs, and each line ends in CRLF, the last line too.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

void DBGrid::copyToClipboard()
{
    // Without permission only copyRefused is emitted, and the clipboard is left untouched.
    if (!copyPermitted_) {
        Q_EMIT copyRefused();
        return;
    }
    QGuiApplication::clipboard()->setText(selectionText());
}

QByteArray DBGrid::columnState() const
{
    // Stored as compact JSON: {"frozen", "footer", "columns"}, the columns in grid order.
    QJsonArray cols;
    for (const auto& c : columns_)
        cols.append(c.toJson());
    QJsonObject o;
    o[QStringLiteral("frozen")] = frozen_;
    o[QStringLiteral("footer")] = footerVisible();
    o[QStringLiteral("columns")] = cols;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool DBGrid::restoreColumnState(const QByteArray& json)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    // Text that does not parse, or is not a JSON object, returns false and changes nothing.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    std::vector<GridColumn> cols;
    for (const auto& v : o.value(QStringLiteral("columns")).toArray())
        cols.push_back(GridColumn::fromJson(v.toObject()));
    // frozen_ is set directly, before setColumns, so the relayout freezes the stored count.
    frozen_ = o.value(QStringLiteral("frozen")).toInt();
    setColumns(cols);
    // An empty stored list makes the grid undesigned, so the sync rebuilds one column per field;
    // otherwise columns whose fields are gone are pruned.
    syncColumns();
    layOut();
    // Footer visibility is applied last, after every relayout.
    setFooterVisible(o.value(QStringLiteral("footer")).toBool());
    return true;
}

void DBGrid::layOut()
{
    // A counter rather than a flag, so layouts nested inside model resets keep it raised until the
    // outermost one ends.
    ++layingOut_;
    model_->columnsChanged();
    applyColumns();
    --layingOut_;
}

void DBGrid::setHiddenFields(std::function<bool(const QString&)> hidden)
{
    // The predicate takes effect at once.
    hidden_ = std::move(hidden);
    applyColumns();
}

void DBGrid::applyColumns()
{
    for (size_t i = 0; i < columns_.size(); ++i) {
        GridColumn& c = columns_[i];
        // A column hidden by fieldHidden is stored as not visible, so it stays hidden until
        // setColumnVisible shows it again.
        if (c.visible && fieldHidden(c.field)) {
            // A hidden frozen column gives up its frozen place.
            int pos = 0;
            for (size_t k = 0; k < i; ++k)
                pos += columns_[k].visible ? 1 : 0;
            if (pos < frozen_)
                --frozen_;
            c.visible = false;
        }
        view_->setColumnHidden(int(i), !c.visible);
        // A width of 0 or less uses the default for the field's type.
        const int w = c.width > 0 ? c.width : defaultWidth(c.field);
        view_->setColumnWidth(int(i), w);
    }
    updateFrozen();
}

void DBGrid::updateFrozen()
{
    // The frozen view shows the first `frozen_` visible columns over the main view's left edge.
    int shown = 0, width = 0;
    for (size_t i = 0; i < columns_.size(); ++i) {
        const bool frozenColumn = columns_[i].visible && shown < frozen_;
        frozenView_->setColumnHidden(int(i), !frozenColumn);
        if (frozenColumn) {
            frozenView_->setColumnWidth(int(i), view_->columnWidth(int(i)));
            width += view_->columnWidth(int(i));
            ++shown;
        }
    }
    frozenView_->setVisible(shown > 0);
    if (shown > 0) {
        // Placed after the view's frame, and after the vertical header only when it is shown (the
        // bool multiplies its width by 0 or 1). It covers the header row and the viewport's
        // height.
        frozenView_->setGeometry(view_->frameWidth() + view_->verticalHeader()->width() * view_->verticalHeader()->isVisible(),
                                 view_->frameWidth(), width,
                                 view_->viewport()->height() + view_->horizontalHeader()->height());
        // Raised so the overlay stays above the main viewport.
        frozenView_->raise();
    }
}

// The viewport's height changes with the grid, so the frozen overlay is resized with it.
void DBGrid::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    updateFrozen();
}

bool DBGrid::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == view_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // The copy shortcut copies only when copying is on. Enter and Delete are taken over only
        // in read-only grids; in editable grids they reach the view.
        if (k->matches(QKeySequence::Copy) && copyEnabled_) {
            copyToClipboard();
            return true;
        }
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && readOnly_) {
            Q_EMIT activated();
            return true;
        }
        if (k->key() == Qt::Key_Delete && readOnly_) {
            Q_EMIT deleteRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

QString DBGrid::currentField() const
{
    const int c = view_->currentIndex().column();
    // Empty when there is no current cell.
    return c >= 0 && c < int(columns_.size()) ? columns_[size_t(c)].field : QString();
}

int DBGrid::currentColumnIndex() const { return view_->currentIndex().column(); }

void DBGrid::setCurrentField(const QString& field)
{
    const int c = columnIndex(field);
    // Moves to the data set's current row, or row 0 without one, in the named column. Unknown
    // fields do nothing.
    if (c >= 0)
        view_->setCurrentIndex(model_->index(std::max(0, ds_ ? ds_->row() : 0), c));
}

} // namespace kv
