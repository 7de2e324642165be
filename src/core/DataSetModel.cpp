/*
 * Presents a DataSet to Qt item views as a flat table, with one row per record and one column per
 * field. The model registers as an observer of the data set. Its ds* notifications map onto Qt's
 * begin/end model calls, so each about-to call must be followed by its completing call. Edits go
 * through editCell, which moves the data set to the row before applying the value and reports
 * refusals through editRefused.
 */
#include "core/DataSetModel.h"

#include "core/Errors.h"
#include "core/Format.h"

namespace kv {

DataSetModel::DataSetModel(DataSet* ds, QObject* parent) : QAbstractTableModel(parent) { setDataSet(ds); }

DataSetModel::~DataSetModel()
{
    if (ds_)
        ds_->removeObserver(this);
}

// The reset brackets the observer switch so views never count rows of the old set against the new
// one; a null set shows an empty table.
void DataSetModel::setDataSet(DataSet* ds)
{
    beginResetModel();
    if (ds_)
        ds_->removeObserver(this);
    ds_ = ds;
    if (ds_)
        ds_->addObserver(this);
    endResetModel();
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !ds_ ? 0 : ds_->recordCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !ds_ ? 0 : ds_->fieldCount();
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!ds_ || !index.isValid())
        return {};
    const Field& f = ds_->fieldAt(index.column());
    switch (role) {
    case Qt::DisplayRole: return displayText(f, ds_->rowValue(index.row(), index.column()), showZeros_);
    case Qt::EditRole: return ds_->rowValue(index.row(), index.column());
    case Qt::CheckStateRole:
        if (f.dataType == 3)
            return ds_->rowValue(index.row(), index.column()).toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (f.dataType == 1)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

// Editing acts on the data set's current record, hence the moveTo first. Only EditRole and
// CheckStateRole are accepted, and a check state gives true only for Qt::Checked. A Refusal's
// message goes to refused, while an Abort returns false silently.
bool editCell(DataSet& ds, int row, int field, const QVariant& value, int role, QString* refused)
{
    QVariant v = value;
    if (role == Qt::CheckStateRole)
        v = value.toInt() == Qt::Checked;
    else if (role != Qt::EditRole)
        return false;
    try {
        if (ds.row() != row)
            ds.moveTo(row);
        // What the user typed goes through the field's rules for typed text.
        if (role == Qt::EditRole && v.typeId() == QMetaType::QString)
            ds.setText(field, v.toString());
        else
            ds.setValue(field, v);
    } catch (const Refusal& e) {
        if (refused)
            *refused = e.message();
        return false;
    } catch (const Abort&) {
        return false;
    }
    return true;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!ds_ || !index.isValid() || readOnly_)
        return false;
    QString refused;
    const bool ok = editCell(*ds_, index.row(), index.column(), value, role, &refused);
    // Only a refusal carrying a message is signalled; an Abort leaves refused empty.
    if (!refused.isEmpty())
        Q_EMIT editRefused(refused);
    return ok;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (!ds_ || role != Qt::DisplayRole)
        return {};
    if (o == Qt::Horizontal)
        return section < ds_->fieldCount() ? ds_->fieldAt(section).label() : QVariant();
    // Vertical headers number rows from 1.
    return section + 1;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    if (!ds_ || !index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Field& f = ds_->fieldAt(index.column());
    // Lookup fields are never editable here, and a field is checkable only when it is also
    // editable.
    if (!readOnly_ && !f.readOnly && f.kind != FieldKind::Lookup) {
        fl |= Qt::ItemIsEditable;
        if (f.dataType == 3)
            fl |= Qt::ItemIsUserCheckable;
    }
    return fl;
}

void DataSetModel::dsAboutToReset() { beginResetModel(); }
void DataSetModel::dsReset() { endResetModel(); }
void DataSetModel::dsAboutToInsert(int row) { beginInsertRows({}, row, row); }
void DataSetModel::dsInserted() { endInsertRows(); }
void DataSetModel::dsAboutToRemove(int row) { beginRemoveRows({}, row, row); }
void DataSetModel::dsRemoved() { endRemoveRows(); }

void DataSetModel::dsRowChanged(int row)
{
    // Rows outside the model's range are ignored, and the whole row is announced as changed.
    if (row >= 0 && row < rowCount())
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void DataSetModel::dsCurrentChanged(int row) { Q_EMIT currentRowChanged(row); }

// The data set is going away, so the pointer is cleared without removeObserver; otherwise the
// destructor would call removeObserver on it.
void DataSetModel::dsDestroyed()
{
    beginResetModel();
    ds_ = nullptr;
    endResetModel();
}

} // namespace kv
