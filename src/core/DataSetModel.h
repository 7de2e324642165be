#pragma once
// A DataSet shown in a grid: one row per record of the data set's view, one column per field
// (grids choose and order the columns they show).  Edits through the model go through the
// data set's edit buffer and post when the grid leaves the row.
#include "core/DataSet.h"

#include <QtCore/QAbstractTableModel>

namespace kv {

// A grid cell's edit: moves the data set to the row and sets the field (a check box's state
// becomes a boolean; typed text goes through DataSet::setText).  Returns false when the role is not an edit or the data set refused the
// value; a refusal's reason goes to `refused`.
bool editCell(DataSet& ds, int row, int field, const QVariant& value, int role, QString* refused);

class DataSetModel : public QAbstractTableModel, private DataSetObserver {
    Q_OBJECT
public:
    explicit DataSetModel(DataSet* ds = nullptr, QObject* parent = nullptr);
    ~DataSetModel() override;

    void setDataSet(DataSet* ds);
    DataSet* dataSet() const { return ds_; }
    int fieldOf(int column) const { return column; }
    // Zero values shown (the system setting sysDisplayZeros switches this off).
    void setShowZeros(bool on) { showZeros_ = on; }
    void setReadOnly(bool on) { readOnly_ = on; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    void currentRowChanged(int row);
    // An edit was refused (conversion or validation); the text is the reason.
    void editRefused(const QString& message);

private:
    void dsAboutToReset() override;
    void dsReset() override;
    void dsAboutToInsert(int row) override;
    void dsInserted() override;
    void dsAboutToRemove(int row) override;
    void dsRemoved() override;
    void dsRowChanged(int row) override;
    void dsCurrentChanged(int row) override;
    void dsDestroyed() override;

    DataSet* ds_ = nullptr;
    bool showZeros_ = true;
    bool readOnly_ = false;
};

} // namespace kv
