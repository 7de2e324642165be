#pragma once
// DataSet: rows of a query held in memory, edited locally and written back in one batch.
//
// It plays the part of the platform's client-side data set: a static snapshot with a cursor,
// the states browse/edit/insert, fields with data-type codes (0 text, 1 numeric, 2 date-time,
// 3 boolean, 4 binary, 5 memo, 9 other, 10 none), display labels, Tag flags, visibility,
// read-only and required flags, calculated and lookup fields added at run time, a local filter
// and a multi-column local sort, events, and a change log with original values that
// applyUpdates() turns into INSERT/UPDATE/DELETE statements.
//
// Storage is column-wise and typed (8 bytes a cell, text in one byte arena per column), so a
// list of 100 000 rows costs about what the server sent, and loading is a copy from the libpq
// result rather than a QVariant per cell.
//
// Row numbers in the API are positions in the current view (after filter and sort), 0-based;
// recNo() is the 1-based position users see.  A bookmark is a physical row and survives
// filtering and sorting.
#include "core/PgValue.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kv {

class Db;
class DataSet;
class Result;

enum class FieldKind : uint8_t { Data, Calculated, Lookup };
enum class RowState : uint8_t { Unchanged, Modified, Inserted, Deleted, Discarded };
enum class DsState : uint8_t { Inactive, Browse, Edit, Insert };

class FieldRef;

struct Field {
    QString name;
    QString displayLabel;
    int dataType = 0;
    pg::Store store = pg::Store::Text;
    Oid typeOid = 0;
    int size = 0;          // characters of a text column, 0 when unlimited
    int precision = 0;     // digits of a numeric(p,s) column, 0 when unlimited
    int scale = 0;         // of them after the point
    int tag = 0;
    bool visible = true;
    bool readOnly = false;
    bool required = false;
    FieldKind kind = FieldKind::Data;
    QString displayFormat; // "0.######" style for numbers, "yyyy-MM-dd" style for dates
    int displayWidth = 0;
    // Origin of a data field (for batch updates): table oid and column number, 0 when the
    // column is an expression.
    Oid baseTable = 0;
    int baseColumn = 0;
    // Lookup fields: the value of lookupResultField in lookupDataSet at the row whose
    // lookupKeyFields equal this row's keyFields.
    DataSet* lookupDataSet = nullptr;
    QStringList keyFields;
    QStringList lookupKeyFields;
    QString lookupResultField;
    // Per-field handlers: validate runs before a new value is stored (throw Abort to refuse),
    // change after.  setText runs instead of the plain conversion when a user's text is
    // entered (DataSet::setText): it reads the text and sets the field's value itself.
    std::function<void(FieldRef, const QVariant& newValue)> onValidate;
    std::function<void(FieldRef)> onChange;
    std::function<void(FieldRef, const QString& text)> onSetText;

    const QString& label() const { return displayLabel.isEmpty() ? name : displayLabel; }
};

// Notifications for views of a data set (DataSetModel).
class DataSetObserver {
public:
    virtual ~DataSetObserver() = default;
    virtual void dsAboutToReset() = 0;
    virtual void dsReset() = 0;
    virtual void dsAboutToInsert(int row) = 0;
    virtual void dsInserted() = 0;
    virtual void dsAboutToRemove(int row) = 0;
    virtual void dsRemoved() = 0;
    virtual void dsRowChanged(int row) = 0;
    virtual void dsCurrentChanged(int row) = 0;
    // The data set is being destroyed: forget it (windows often destroy their data sets
    // before the views that show them).
    virtual void dsDestroyed() = 0;
};

// A field of the current record, the way code reads and writes it: ds["Qty"].asFloat().
class FieldRef {
public:
    FieldRef(DataSet* ds, int index) : ds_(ds), index_(index) {}
    const Field& field() const;
    DataSet& dataSet() const { return *ds_; }
    int index() const { return index_; }
    QVariant value() const;
    bool isNull() const;
    QString asString() const;   // trimmed? no: as stored; null → ""
    int asInt() const;          // null → 0
    qint64 asInt64() const;
    double asFloat() const;     // null → 0
    bool asBool() const;        // null → false
    QDate asDate() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;
    void setValue(const QVariant& v) const;
    void clear() const;         // set null
    const FieldRef& operator=(const QVariant& v) const { setValue(v); return *this; }

private:
    DataSet* ds_;
    int index_;
};

class DataSet {
public:
    using Handler = std::function<void(DataSet&)>;

    DataSet();
    ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    // The name messages give the data set (a window's component name).
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }

    // ---------------------------------------------------------------- opening
    // Runs the statement and loads its rows.  Field settings (labels, flags, formats, handlers)
    // and the calculated and lookup fields survive a re-open: they are matched by name.
    void open(Db& db, const QString& sql, const QVariantList& params = {});
    void load(const Result& result);          // from a result already fetched
    void requery();                           // runs the last statement again, keeps the position
    void close();
    bool active() const { return state_ != DsState::Inactive; }
    Db* db() const { return db_; }
    const QString& sql() const { return sql_; }
    void setSql(const QString& sql, const QVariantList& params = {}) { sql_ = sql; params_ = params; }
    // The connection and statement requery() and applyUpdates() use, for rows loaded with
    // load() from a result the caller ran itself.
    void attach(Db& db, const QString& sql, const QVariantList& params = {})
    {
        db_ = &db;
        setSql(sql, params);
    }

    // A local data set: declare fields, then createDataSet().
    Field& addField(const QString& name, int dataType, int size = 0);
    void createDataSet();
    // Run-time fields; may be added before or after open.
    Field& addCalcField(const QString& name, int dataType, int size = 0);
    Field& addLookupField(const QString& name, DataSet& lookup, const QStringList& keyFields,
                          const QStringList& lookupKeyFields, const QString& resultField);
    // Drops every field definition (the next open starts from the query alone).
    void clearFields();

    // ---------------------------------------------------------------- fields
    int fieldCount() const { return int(fields_.size()); }
    Field& fieldAt(int i) { return fields_[i]; }
    const Field& fieldAt(int i) const { return fields_[i]; }
    int findField(const QString& name) const; // -1 when absent, case-insensitive
    bool hasField(const QString& name) const { return findField(name) >= 0; }
    Field& fieldDef(const QString& name);      // throws SysError when absent
    FieldRef field(const QString& name);       // current record
    FieldRef field(int index) { return FieldRef(this, index); }
    FieldRef operator[](const QString& name) { return field(name); }
    QStringList fieldNames() const;

    // ---------------------------------------------------------------- navigation
    int recordCount() const { return int(view_.size()); }
    bool isEmpty() const { return view_.empty(); }
    int row() const { return cur_; }           // view position, -1 when empty
    int recNo() const { return cur_ + 1; }
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);                     // view position; clamps
    int bookmark() const;                     // physical row of the current record, -1 when none
    bool gotoBookmark(int bookmark);
    bool locate(const QStringList& fields, const QVariantList& values, bool caseInsensitive = false,
                bool partialKey = false);
    bool locate(const QString& field, const QVariant& value) { return locate(QStringList{field}, {value}); }
    QVariant lookup(const QStringList& fields, const QVariantList& values, const QString& resultField) const;
    // Suspends observers (grids) during bulk work; re-enabling resets them once.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disabled_ > 0; }

    // ---------------------------------------------------------------- values
    QVariant value(int field) const;                  // current record (edit buffer while editing)
    QVariant value(const QString& field) const;
    QVariant rowValue(int row, int field) const;      // any row of the view, stored values
    QVariant physValue(int phys, int field) const;    // a physical row
    // The stored UTF-8 of a text data field in a physical row, without a copy (a filter reads
    // it for every row); false for a null and for fields that hold no stored text.
    bool physUtf8(int phys, int field, const char*& data, int& length) const;
    // The stored number of a numeric or boolean data field in a physical row (true 1, false
    // 0); false for a null and for other fields.
    bool physNumber(int phys, int field, double& value) const;
    // Enters edit mode when browsing, once the value has converted and passed validation: a
    // refused value leaves the record as it was.
    void setValue(int field, const QVariant& v);
    void setValue(const QString& field, const QVariant& v);
    // What a user typed into a box or a grid cell: the field's onSetText when it has one,
    // else the text converted as setValue() does.
    void setText(int field, const QString& text);
    QVariant originalValue(int field) const;          // as loaded (current record)
    // A value converted to the field's type (text "12" for a numeric field …); throws
    // Refusal when it does not convert.
    QVariant coerce(int field, const QVariant& v) const;
    RowState rowState(int row) const;                 // view position
    RowState currentRowState() const { return cur_ >= 0 ? rowState(cur_) : RowState::Unchanged; }
    int physRow(int row) const { return view_[row]; }

    // ---------------------------------------------------------------- editing
    DsState state() const { return state_; }
    bool editing() const { return state_ == DsState::Edit || state_ == DsState::Insert; }
    void edit();
    void append();     // a new record at the end
    void insert();     // a new record before the current one
    void post();
    void cancel();
    void remove();     // deletes the current record
    void appendRecord(const QVariantList& values);
    bool modified() const { return modifiedBuffer_; } // the edit buffer differs from the row
    bool hasChanges() const;                          // any row pending for applyUpdates
    int changeCount() const;

    // Writes the pending rows to `table` (whose key column `keyField` identifies a row) inside
    // the open transaction, or in a transaction of its own.  Inserted rows receive their new
    // key and the column defaults.  An update or delete that finds no row with the key and
    // the loaded values of its changed columns raises ConcurrencyError.  The change log is
    // cleared when the transaction commits and restored when it rolls back, so a failed save
    // can be retried.
    void applyUpdates(const QString& table, const QString& keyField);
    void applyUpdates(Db& db, const QString& table, const QString& keyField);
    void cancelUpdates();   // every row back as loaded
    void mergeChanges();    // the current values become the originals

    // ---------------------------------------------------------------- filter and sort
    using RowPredicate = std::function<bool(const DataSet&, int phys)>;
    void setFilter(RowPredicate pred);
    // Filter text: conditions such as  ([Qty] > 5) and ([Code] like 'A%')  (see DataSetFilter).
    void setFilterText(const QString& text);
    const QString& filterText() const { return filterText_; }
    void clearFilter();
    bool filtered() const { return bool(filter_); }
    // "Field1, Field2 DESC"; empty clears.
    void setSort(const QString& spec);
    const QString& sort() const { return sortText_; }

    // ---------------------------------------------------------------- events
    Handler afterOpen, beforeInsert, afterInsert, beforeEdit, afterEdit, beforePost, afterPost,
        beforeCancel, afterCancel, beforeDelete, afterDelete, beforeScroll, afterScroll, onNewRecord,
        onCalcFields;
    // After any field of the current record changed (after the field's own handler).
    std::function<void(DataSet&, const Field&)> onFieldChange;

    void addObserver(DataSetObserver* o);
    void removeObserver(DataSetObserver* o);

    // Bytes held by the rows (the column stores and their text); for benchmarks.
    size_t memoryUsage() const;
    // Version that changes with every data change; lookups use it to rebuild their index.
    uint64_t version() const { return version_; }

private:
    struct Column;
    struct LookupIndex;
    struct ChangeLog;
    friend class FieldRef;

    Field& newField(const QString& name, int dataType, int size, FieldKind kind);
    void ensureColumn(int field);
    void rebuildView(bool keepPosition = true);
    void applySort();
    void setCursor(int row, bool fireEvents = true);
    void checkBrowse();                      // posts a pending edit
    QVariant storedValue(int phys, int field) const;
    void storeValue(int phys, int field, const QVariant& v);
    QVariant convert(const Field& f, const QVariant& v) const;
    QVariant lookupValue(const Field& f, int phys, const std::vector<QVariant>* buffer) const;
    void calcRow(int phys);
    void calcBuffer();
    int appendPhysRow();
    void compact();
    void touch();
    void notifyReset();
    void beginInsert(int at);
    template <typename F>
    void notify(F f)
    {
        if (!disabled_)
            for (auto* o : observers_)
                f(o);
    }
    ChangeLog snapshot() const;
    void restore(const ChangeLog& log);
    void runHandler(const Handler& h);

    QString name_;
    std::vector<Field> fields_;
    std::vector<std::unique_ptr<Column>> columns_; // one per field; null for lookup fields
    std::vector<RowState> rows_;                   // physical rows
    std::unordered_map<int, std::vector<QVariant>> originals_;
    std::vector<int> view_;
    int cur_ = -1;
    bool eof_ = true, bof_ = true;
    DsState state_ = DsState::Inactive;

    // edit buffer
    std::vector<QVariant> buffer_;
    int editPhys_ = -1;        // row being edited; -1 while inserting
    int insertAt_ = -1;        // view position of the record being inserted
    int prevCur_ = -1;
    bool modifiedBuffer_ = false;
    int calcPhys_ = -1;        // row whose calculated fields are being computed
    bool calcOnBuffer_ = false;
    bool inCalc_ = false;

    Db* db_ = nullptr;
    QString sql_;
    QVariantList params_;
    RowPredicate filter_;
    QString filterText_;
    QString sortText_;
    struct SortKey { int field; bool desc; };
    std::vector<SortKey> sortKeys_;
    int disabled_ = 0;
    std::vector<DataSetObserver*> observers_;
    uint64_t version_ = 0;
    mutable std::unique_ptr<LookupIndex> lookupIndex_;
    std::shared_ptr<int> alive_;
    std::unique_ptr<ChangeLog> pendingTx_;   // change log to restore if the transaction fails
};

} // namespace kv
