/*
 * Holds a query result or a locally built table in memory and lets callers browse, edit and save
 * it. Rows are kept column by column in packed 8-byte cells. view_ lists the physical row numbers
 * that are visible, in filter and sort order, and navigation moves through it. Edits go into
 * buffer_ until post() writes them back and records each row's state and its values as loaded.
 * applyUpdates later turns inserted, modified and deleted rows into batched statements inside a
 * transaction, and a ChangeLog snapshot lets a failed or rolled-back save be undone. Calculated
 * fields are filled by onCalcFields, lookup fields are read from another data set through a cached
 * key index, and touch() bumps version_ so those caches know to rebuild.
 */
#include "core/DataSet.h"

#include "core/DataSetFilter.h"
#include "core/Db.h"
#include "core/Errors.h"
#include "core/SqlText.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>

namespace kv {

using pg::Store;

// ---------------------------------------------------------------- column store

// One column: 8 bytes a cell.  Numbers, dates (Julian day), times (ms of the day) and
// date-times (ms since 1970 of the wall clock) are stored in the cell; text and bytes as
// offset (40 bits) and length (24 bits) into the column's byte arena.
struct DataSet::Column {
    // Fixed when the column is made; every cell of the column is read and written by this one
    // storage kind.
    Store store;
    // One cell per physical row, in the same order as rows_.
    std::vector<uint64_t> cells;
    // Parallel to cells. A null row keeps a cell of 0, so nulls decides whether a row has a value,
    // never the cell.
    std::vector<bool> nulls;
    // Grows only by appending. set() on a text or bytes row appends fresh bytes and leaves the old
    // ones in place; keepRows is what copies the live bytes into a new arena.
    std::string arena;

    explicit Column(Store s) : store(s) {}

    size_t size() const { return cells.size(); }

    // Used before bulk loads so that pushing every row does not reallocate many times.
    void reserve(size_t n)
    {
        cells.reserve(n);
        nulls.reserve(n);
    }

    // Keeps cells and nulls the same length, which every other member relies on.
    void appendNull()
    {
        cells.push_back(0);
        nulls.push_back(true);
    }

    // Appends the bytes and packs their place into one cell: the offset in the upper 40 bits and
    // the length in the lower 24. Example: 5 bytes appended to an arena already holding 100 bytes
    // give (100 << 24) | 5 = 1677721605.
    uint64_t putBytes(const char* s, size_t len)
    {
        // The length has only 24 bits, so a value of 16777216 bytes or more is refused with a
        // SysError and nothing is appended.
        if (len >= (1u << 24))
            throw SysError(QStringLiteral("单个数据值超过16MB，无法载入.."), 0);
        uint64_t off = arena.size();
        arena.append(s, len);
        return (off << 24) | uint64_t(len);
    }

    // Unpacks a cell made by putBytes. The pointer points into arena, so it is valid only until
    // the next append to this column's arena.
    std::pair<const char*, int> bytesAt(size_t r) const
    {
        uint64_t c = cells[r];
        return {arena.data() + (c >> 24), int(c & 0xffffff)};
    }

    // From the server's text form.
    void appendRaw(const char* s, int len, bool withZone)
    {
        // Cells are built from the server's text form. A value whose parse reports failure is
        // stored as null, not as an error.
        uint64_t cell = 0;
        bool ok = true;
        switch (store) {
        case Store::Text: cell = putBytes(s, size_t(len)); break;
        case Store::Bytes: {
            QByteArray b = pg::parseBytea(s, len);
            cell = putBytes(b.constData(), size_t(b.size()));
            break;
        }
        // Only a first character of 't' or '1' counts as true. For example "f", "0" or empty text
        // give 0.
        case Store::Bool: cell = (len > 0 && (s[0] == 't' || s[0] == '1')) ? 1 : 0; break;
        case Store::Int32:
        case Store::Int64: {
            int64_t v;
            ok = pg::parseInt64(s, len, v);
            // Int32 and Int64 columns both keep the full 64-bit two's-complement pattern; get()
            // narrows Int32 back to int.
            cell = uint64_t(v);
            break;
        }
        case Store::Double: {
            double v;
            ok = pg::parseDouble(s, len, v);
            // The double's bit pattern is stored unchanged, so get() recovers exactly the parsed
            // value.
            cell = std::bit_cast<uint64_t>(v);
            break;
        }
        case Store::Date: {
            int32_t jd;
            ok = pg::parseDate(s, len, jd);
            // The day number is sign-extended before it is stored, so int64_t(cell) in get() and
            // compare() gives back a negative value correctly.
            cell = uint64_t(int64_t(jd));
            break;
        }
        case Store::Time: {
            int32_t ms;
            ok = pg::parseTime(s, len, ms);
            cell = uint64_t(int64_t(ms));
            break;
        }
        case Store::DateTime: {
            int64_t ms;
            ok = pg::parseDateTime(s, len, ms, withZone);
            cell = uint64_t(ms);
            break;
        }
        }
        // A failed parse leaves the cell at 0 and marks the row null.
        cells.push_back(ok ? cell : 0);
        nulls.push_back(!ok);
    }

    // Turns a value that is already converted into a cell through Qt's conversions. Text is stored
    // as UTF-8 in the arena, and dates as Julian days.
    uint64_t encode(const QVariant& v)
    {
        switch (store) {
        case Store::Text: {
            QByteArray b = v.toString().toUtf8();
            return putBytes(b.constData(), size_t(b.size()));
        }
        case Store::Bytes: {
            QByteArray b = v.toByteArray();
            return putBytes(b.constData(), size_t(b.size()));
        }
        case Store::Bool: return v.toBool() ? 1 : 0;
        case Store::Int32:
        case Store::Int64: return uint64_t(v.toLongLong());
        case Store::Double: return std::bit_cast<uint64_t>(v.toDouble());
        case Store::Date: return uint64_t(int64_t(v.toDate().toJulianDay()));
        case Store::Time: return uint64_t(int64_t(v.toTime().msecsSinceStartOfDay()));
        case Store::DateTime: return uint64_t(pg::fromDateTime(v.toDateTime()));
        }
        return 0;
    }

    // The null check comes first, so encode never sees a null variant.
    void append(const QVariant& v)
    {
        if (v.isNull()) {
            appendNull();
        } else {
            cells.push_back(encode(v));
            nulls.push_back(false);
        }
    }

    // Overwrites row r in place. For text and bytes the earlier bytes stay in the arena until
    // keepRows.
    void set(size_t r, const QVariant& v)
    {
        if (v.isNull()) {
            cells[r] = 0;
            nulls[r] = true;
        } else {
            cells[r] = encode(v);
            nulls[r] = false;
        }
    }

    // Decodes a cell by the column's store. Int32 comes back as int and Int64 as qlonglong, which
    // affects QVariant comparisons made by callers.
    QVariant get(size_t r) const
    {
        if (nulls[r])
            return QVariant();
        uint64_t c = cells[r];
        switch (store) {
        case Store::Text: {
            auto [p, n] = bytesAt(r);
            return QString::fromUtf8(p, n);
        }
        case Store::Bytes: {
            auto [p, n] = bytesAt(r);
            return QByteArray(p, n);
        }
        case Store::Bool: return bool(c);
        case Store::Int32: return int(int64_t(c));
        case Store::Int64: return qlonglong(int64_t(c));
        case Store::Double: return std::bit_cast<double>(c);
        case Store::Date: return QDate::fromJulianDay(int64_t(c));
        case Store::Time: return QTime::fromMSecsSinceStartOfDay(int(int64_t(c)));
        case Store::DateTime: return pg::toDateTime(int64_t(c));
        }
        return QVariant();
    }

    // Three-way comparison of two cells of this column; nulls first.
    int compare(size_t a, size_t b) const
    {
        bool na = nulls[a], nb = nulls[b];
        if (na || nb)
            return na == nb ? 0 : (na ? -1 : 1);
        switch (store) {
        case Store::Text:
        case Store::Bytes: {
            auto [pa, la] = bytesAt(a);
            auto [pb, lb] = bytesAt(b);
            return QString::fromUtf8(pa, la).compare(QString::fromUtf8(pb, lb));
        }
        case Store::Double: {
            double x = std::bit_cast<double>(cells[a]), y = std::bit_cast<double>(cells[b]);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        default: {
            int64_t x = int64_t(cells[a]), y = int64_t(cells[b]);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        }
    }

    // Keeps only the listed rows, in the order of keep, and copies their bytes into a fresh arena
    // so that dropped and overwritten text stops using memory. Example: keep {0, 2} makes old row
    // 2 the new row 1, and its offset is recomputed against the new arena.
    void keepRows(const std::vector<int>& keep)
    {
        std::vector<uint64_t> c;
        std::vector<bool> n;
        std::string a;
        c.reserve(keep.size());
        n.reserve(keep.size());
        const bool bytes = store == Store::Text || store == Store::Bytes;
        for (int r : keep) {
            uint64_t cell = cells[size_t(r)];
            if (bytes && !nulls[size_t(r)]) {
                auto [p, len] = bytesAt(size_t(r));
                uint64_t off = a.size();
                a.append(p, size_t(len));
                cell = (off << 24) | uint64_t(len);
            }
            c.push_back(cell);
            n.push_back(nulls[size_t(r)]);
        }
        cells.swap(c);
        nulls.swap(n);
        arena.swap(a);
    }

    // An estimate in bytes: 8 per cell slot, one bit per null flag, plus the arena's capacity.
    size_t memory() const { return cells.capacity() * 8 + nulls.capacity() / 8 + arena.capacity(); }
};

// Index of this data set's visible rows by the values of some fields, for lookup fields of
// other data sets; rebuilt when the data changed.
struct DataSet::LookupIndex {
    // One entry per distinct list of key fields, matched case-insensitively by their joined names.
    struct Entry {
        QStringList fields;
        // Starts at ~0, which version_ is not expected to reach, so the first lookup builds the
        // entry.
        uint64_t version = ~0ull;
        // Maps the key string made by keyOf to a physical row number.
        QHash<QString, int> rows;
    };
    std::vector<Entry> entries;
};

// A copy of the row states and, for Modified rows, their values as loaded, keyed by physical row.
// insertedValues keeps the data-field values of Inserted rows, because a save overwrites their
// empty columns with the defaults the server returns.
struct DataSet::ChangeLog {
    std::vector<RowState> rows;
    std::unordered_map<int, std::vector<QVariant>> originals;
    std::unordered_map<int, std::vector<QVariant>> insertedValues;
};

namespace {
// Builds a hash key by joining each value's text form with a 0x1f separator and writing a 0x01
// mark for null. Example: {"A", 5} gives "A", 0x1f, "5", 0x1f. Because only the text form is used,
// the integer 5 and the text "5" give the same key.
QString keyOf(const std::vector<QVariant>& values)
{
    QString k;
    for (const auto& v : values) {
        k += v.isNull() ? QStringLiteral("\x01") : v.toString();
        k += QChar(0x1f);
    }
    return k;
}

// Two nulls are the same, a null and a non-null never are, and any other pair is compared with
// QVariant's ==.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}
} // namespace

// ---------------------------------------------------------------- FieldRef

const Field& FieldRef::field() const { return ds_->fieldAt(index_); }
// Reads through the data set, so it sees the edit buffer and the row redirection used during
// calculated-field handlers.
QVariant FieldRef::value() const { return ds_->value(index_); }
bool FieldRef::isNull() const { return value().isNull(); }
QString FieldRef::asString() const { return value().toString(); }
// Doubles are rounded to the nearest integer, with halves going away from zero. Example: 2.5 gives
// 3 and -2.5 gives -3.
int FieldRef::asInt() const
{
    QVariant v = value();
    if (v.typeId() == QMetaType::Double)
        return int(std::llround(v.toDouble()));
    return v.toInt();
}
qint64 FieldRef::asInt64() const { return value().toLongLong(); }
double FieldRef::asFloat() const { return value().toDouble(); }
// Text counts as true only when it is "1" or "true" in any letter case after trimming. Example:
// "yes" gives false.
bool FieldRef::asBool() const
{
    QVariant v = value();
    if (v.typeId() == QMetaType::QString) {
        QString s = v.toString().trimmed();
        return s == QLatin1String("1") || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    return v.toBool();
}
// A date-time is cut down to its date part.
QDate FieldRef::asDate() const
{
    QVariant v = value();
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}
// A date becomes the start of that day.
QDateTime FieldRef::asDateTime() const
{
    QVariant v = value();
    return v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
}
QByteArray FieldRef::asBytes() const { return value().toByteArray(); }
// Goes through DataSet::setValue, so conversion, validation and entering edit mode all apply.
void FieldRef::setValue(const QVariant& v) const { ds_->setValue(index_, v); }
void FieldRef::clear() const { ds_->setValue(index_, QVariant()); }

// ---------------------------------------------------------------- DataSet

DataSet::DataSet() : alive_(std::make_shared<int>(0)) {}

DataSet::~DataSet()
{
    // The list is moved out before the observers are called, so an observer that calls
    // removeObserver from dsDestroyed does not change the vector being looped over.
    auto observers = std::move(observers_);
    observers_.clear();
    for (auto* o : observers)
        o->dsDestroyed();
}

// Names must be unique without regard to case. dataType picks the store: 1 Double, 2 DateTime, 3
// Bool, 4 Bytes, anything else Text. A column slot is added but filled only when the data set is
// open.
Field& DataSet::newField(const QString& name, int dataType, int size, FieldKind kind)
{
    if (findField(name) >= 0)
        throw SysError(QStringLiteral("数据集中字段重复：") + name, 1);
    Field f;
    f.name = name;
    f.dataType = dataType;
    f.size = size;
    f.kind = kind;
    switch (dataType) {
    case 1: f.store = Store::Double; break;
    case 2: f.store = Store::DateTime; break;
    case 3: f.store = Store::Bool; break;
    case 4: f.store = Store::Bytes; break;
    default: f.store = Store::Text; break;
    }
    fields_.push_back(std::move(f));
    // columns_ must stay index-parallel with fields_, so an empty slot is pushed even for a lookup
    // field, which never gets a column.
    columns_.emplace_back();
    if (active())
        ensureColumn(int(fields_.size()) - 1);
    return fields_.back();
}

// Does nothing for lookup fields or a column that already exists. A new column is given a null for
// every existing physical row, and an edit buffer in progress is widened so the new field has a
// slot in it.
void DataSet::ensureColumn(int i)
{
    if (fields_[i].kind == FieldKind::Lookup || columns_[i])
        return;
    auto col = std::make_unique<Column>(fields_[i].store);
    col->reserve(rows_.size());
    for (size_t r = 0; r < rows_.size(); ++r)
        col->appendNull();
    columns_[i] = std::move(col);
    if (editing() && buffer_.size() < fields_.size())
        buffer_.resize(fields_.size());
}

Field& DataSet::addField(const QString& name, int dataType, int size)
{
    return newField(name, dataType, size, FieldKind::Data);
}

Field& DataSet::addCalcField(const QString& name, int dataType, int size)
{
    // The field is found again by index after calcRow runs the handlers, because a handler that
    // adds fields would move the elements of fields_ and leave a reference dangling.
    newField(name, dataType, size, FieldKind::Calculated);
    const size_t idx = fields_.size() - 1;
    if (active() && onCalcFields) {
        for (size_t r = 0; r < rows_.size(); ++r)
            calcRow(int(r));
        notifyReset();
    }
    return fields_[idx];
}

// The two key lists must have the same non-zero length. The field takes its type and store from
// the lookup set's result field when that field exists, and otherwise uses dataType 0 (Text). It
// is read-only and gets no column; its value is computed each time it is read.
Field& DataSet::addLookupField(const QString& name, DataSet& lookup, const QStringList& keyFields,
                               const QStringList& lookupKeyFields, const QString& resultField)
{
    if (keyFields.size() != lookupKeyFields.size() || keyFields.isEmpty())
        throw SysError(QStringLiteral("查找字段") + name + QStringLiteral("的关键字段设置错误.."), 1);
    int rf = lookup.findField(resultField);
    Field& f = newField(name, rf >= 0 ? lookup.fieldAt(rf).dataType : 0, 0, FieldKind::Lookup);
    f.lookupDataSet = &lookup;
    f.keyFields = keyFields;
    f.lookupKeyFields = lookupKeyFields;
    f.lookupResultField = resultField;
    f.readOnly = true;
    if (rf >= 0)
        f.store = lookup.fieldAt(rf).store;
    if (active())
        notifyReset();
    return f;
}

void DataSet::clearFields()
{
    // close() runs first, so observers see the reset before the definitions go away.
    close();
    fields_.clear();
    columns_.clear();
}

// Linear and case-insensitive; comparing lengths first rejects most names cheaply. Returns -1 when
// there is no such field.
int DataSet::findField(const QString& name) const
{
    const int n = int(fields_.size());
    for (int i = 0; i < n; ++i) {
        const QString& f = fields_[i].name;
        if (f.size() == name.size() && f.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

Field& DataSet::fieldDef(const QString& name)
{
    int i = findField(name);
    if (i < 0)
        throw SysError(QStringLiteral("数据集中没有字段：") + name, 1);
    return fields_[i];
}

FieldRef DataSet::field(const QString& name)
{
    int i = findField(name);
    if (i < 0)
        throw SysError(QStringLiteral("数据集中没有字段：") + name, 1);
    return FieldRef(this, i);
}

QStringList DataSet::fieldNames() const
{
    QStringList out;
    for (const auto& f : fields_)
        out << f.name;
    return out;
}

// ---------------------------------------------------------------- open / close

void DataSet::open(Db& db, const QString& sql, const QVariantList& params)
{
    // Any pending edit is posted before the data is replaced. post may throw, which leaves the old
    // data in place.
    checkBrowse();
    // The connection, text and parameters are kept for requery() and for applyUpdates without a Db
    // argument.
    db_ = &db;
    sql_ = sql;
    params_ = params;
    Result r = db.run(sql, params);
    load(r);
}

void DataSet::load(const Result& res)
{
    // Observers are warned before any field or row data changes, and are told dsReset only once
    // everything has been rebuilt.
    notify([&](DataSetObserver* o) { o->dsAboutToReset(); });
    state_ = DsState::Inactive;
    pendingTx_.reset();

    // Fields: the result's columns, keeping the settings of earlier definitions with the same
    // name, then the calculated and lookup fields.
    std::vector<Field> old = std::move(fields_);
    // Data fields are rebuilt from the result's columns in column order. Because of that, result
    // column c is field c in the loop that fills the columns below.
    fields_.clear();
    const int nc = res.cols();
    // Passed to the pg helpers so that a column of this extension type is given the store and data
    // type they choose for it.
    const Oid citext = res.citextOid();
    for (int c = 0; c < nc; ++c) {
        QString name = res.fieldName(c);
        Field f;
        // An earlier data field with the same name, ignoring case, keeps its own settings such as
        // label, required and handlers. Its type, store, source table and size are then replaced
        // from the result.
        auto it = std::find_if(old.begin(), old.end(), [&](const Field& o) {
            return o.kind == FieldKind::Data && o.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (it != old.end())
            f = std::move(*it);
        else
            f.name = name;
        f.kind = FieldKind::Data;
        f.typeOid = res.type(c);
        f.store = pg::storeOf(f.typeOid, citext);
        f.baseTable = res.table(c);
        f.baseColumn = res.tableColumn(c);
        f.dataType = pg::dataTypeOf(f.typeOid, citext, f.baseTable != 0);
        int mod = res.typeMod(c);
        // varchar and bpchar keep their length plus 4 in the type modifier. Example: varchar(20)
        // has 24, giving size 20. An unlimited column, whose modifier is not above 4, gets 0.
        f.size = (f.typeOid == pg::VARCHAROID || f.typeOid == pg::BPCHAROID) && mod > 4 ? mod - 4 : 0;
        // numeric(p,s) keeps (p << 16 | s) + 4 in its type modifier.
        f.precision = f.typeOid == pg::NUMERICOID && mod >= 4 ? ((mod - 4) >> 16) & 0xffff : 0;
        // Example: numeric(10,2) has modifier ((10 << 16) | 2) + 4 = 655366; subtracting 4 and
        // shifting gives precision 10, and masking gives scale 2.
        f.scale = f.typeOid == pg::NUMERICOID && mod >= 4 ? (mod - 4) & 0xffff : 0;
        fields_.push_back(std::move(f));
    }
    // Earlier calculated and lookup fields come after the result columns, unless a result column
    // now has their name.
    for (auto& o : old)
        if (o.kind != FieldKind::Data && findField(o.name) < 0)
            fields_.push_back(std::move(o));

    const int n = res.rows();
    columns_.clear();
    columns_.resize(fields_.size());
    for (int c = 0; c < nc; ++c) {
        auto col = std::make_unique<Column>(fields_[c].store);
        col->reserve(size_t(n));
        // Only timestamptz columns are parsed as carrying a zone.
        const bool tz = fields_[c].typeOid == pg::TIMESTAMPTZOID;
        for (int r = 0; r < n; ++r) {
            if (res.isNull(r, c))
                col->appendNull();
            else
                col->appendRaw(res.raw(r, c), res.length(r, c), tz);
        }
        columns_[c] = std::move(col);
    }
    // Every loaded row starts Unchanged, so nothing counts as a change until an edit is posted.
    rows_.assign(size_t(n), RowState::Unchanged);
    // Only fields after the result columns need new columns, that is calculated ones; lookup
    // fields are skipped inside ensureColumn.
    for (size_t i = size_t(nc); i < fields_.size(); ++i)
        ensureColumn(int(i));
    originals_.clear();
    buffer_.clear();
    editPhys_ = -1;
    modifiedBuffer_ = false;
    state_ = DsState::Browse;
    // Calculated values are filled for every physical row before the view is built, so a filter or
    // sort on a calculated field sees them.
    if (onCalcFields)
        for (int r = 0; r < n; ++r)
            calcRow(r);
    // false puts the cursor on the first row, because the old physical numbers mean nothing for
    // the new data.
    rebuildView(false);
    cur_ = view_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = view_.empty();
    // Bumping the version makes lookup indexes built on the old rows rebuild on their next use.
    touch();
    notify([&](DataSetObserver* o) { o->dsReset(); });
    runHandler(afterOpen);
    runHandler(afterScroll);
}

void DataSet::requery()
{
    // Only a data set opened from a query can be refreshed; one made by createDataSet or load
    // alone throws here.
    if (!db_ || sql_.isEmpty())
        throw SysError(QStringLiteral("数据集没有查询语句，不能刷新.."), 1);
    checkBrowse();
    // The cursor position and the Sid value are captured before open() resets the cursor.
    int pos = cur_;
    int sidField = findField(QStringLiteral("Sid"));
    QVariant sid = (sidField >= 0 && cur_ >= 0) ? value(sidField) : QVariant();
    open(*db_, sql_, params_);
    // The same record is found again by its Sid value. Failing that, the old position is kept and
    // clamped. Example: position 7 with only 5 rows left moves to row 4.
    if (!sid.isNull() && locate(QStringLiteral("Sid"), sid))
        return;
    if (pos >= 0 && !view_.empty())
        moveTo(std::min(pos, int(view_.size()) - 1));
}

void DataSet::createDataSet()
{
    // Makes an empty in-memory table from the current field definitions, with no query. Every
    // field except lookups gets an empty column. db_ and sql_ are left as they were.
    notify([&](DataSetObserver* o) { o->dsAboutToReset(); });
    rows_.clear();
    originals_.clear();
    view_.clear();
    pendingTx_.reset();
    columns_.clear();
    columns_.resize(fields_.size());
    state_ = DsState::Browse;
    for (size_t i = 0; i < fields_.size(); ++i)
        ensureColumn(int(i));
    cur_ = -1;
    bof_ = eof_ = true;
    touch();
    notify([&](DataSetObserver* o) { o->dsReset(); });
}

void DataSet::close()
{
    // Closing a closed data set does nothing and sends no notifications.
    if (!active())
        return;
    notify([&](DataSetObserver* o) { o->dsAboutToReset(); });
    state_ = DsState::Inactive;
    rows_.clear();
    originals_.clear();
    view_.clear();
    buffer_.clear();
    pendingTx_.reset();
    // Columns are released but field definitions stay, so a later open or createDataSet reuses
    // them.
    for (auto& c : columns_)
        c.reset();
    cur_ = -1;
    bof_ = eof_ = true;
    touch();
    notify([&](DataSetObserver* o) { o->dsReset(); });
}

// ---------------------------------------------------------------- navigation

void DataSet::checkBrowse()
{
    // Any move away from an edited row posts it first. If post throws, for example because a
    // required field is empty, the move does not happen and the row stays in edit.
    if (editing())
        post();
}

void DataSet::setCursor(int row, bool fireEvents)
{
    // Moving to the row already current fires no scroll handlers and no notifications.
    if (row == cur_)
        return;
    checkBrowse();
    // Observers are always told about the move; fireEvents only decides whether beforeScroll and
    // afterScroll run.
    if (fireEvents)
        runHandler(beforeScroll);
    cur_ = row;
    notify([&](DataSetObserver* o) { o->dsCurrentChanged(cur_); });
    if (fireEvents)
        runHandler(afterScroll);
}

void DataSet::first()
{
    checkBrowse();
    if (!view_.empty())
        setCursor(0);
    // bof is set even when the set is empty, and eof only when it is empty.
    bof_ = true;
    eof_ = view_.empty();
}

void DataSet::last()
{
    checkBrowse();
    if (!view_.empty())
        setCursor(int(view_.size()) - 1);
    eof_ = true;
    bof_ = view_.empty();
}

void DataSet::next()
{
    checkBrowse();
    // At the last row the cursor stays where it is and only eof is set. Example: 3 rows with the
    // cursor at 2 leaves the cursor at 2 with eof true.
    if (cur_ + 1 < int(view_.size())) {
        setCursor(cur_ + 1);
        bof_ = eof_ = false;
    } else {
        eof_ = true;
    }
}

void DataSet::prior()
{
    checkBrowse();
    // At the first row the cursor stays and only bof is set.
    if (cur_ > 0) {
        setCursor(cur_ - 1);
        bof_ = eof_ = false;
    } else {
        bof_ = true;
    }
}

void DataSet::moveTo(int row)
{
    checkBrowse();
    if (view_.empty()) {
        bof_ = eof_ = true;
        return;
    }
    // The target is clamped into range, so any row number lands on a real row. Example: moveTo(10)
    // with 4 rows goes to row 3.
    setCursor(std::clamp(row, 0, int(view_.size()) - 1));
    bof_ = eof_ = false;
}

// A bookmark is a physical row number. It survives sorting and filtering, but compact() renumbers
// physical rows and makes older bookmarks invalid.
int DataSet::bookmark() const { return cur_ >= 0 ? view_[size_t(cur_)] : -1; }

bool DataSet::gotoBookmark(int bm)
{
    // Returns false when the row is filtered out, deleted or discarded.
    auto it = std::find(view_.begin(), view_.end(), bm);
    if (it == view_.end())
        return false;
    moveTo(int(it - view_.begin()));
    return true;
}

// Scans the visible rows in view order and moves to the first match. values needs an entry for
// each name. A null matches only a null. Text fields are compared with ci deciding case and
// partial meaning a prefix match. Other fields are compared after converting the wanted value with
// convert(), which throws Refusal when the value cannot become the field's type.
bool DataSet::locate(const QStringList& names, const QVariantList& values, bool ci, bool partial)
{
    checkBrowse();
    std::vector<int> idx;
    for (const auto& n : names) {
        int i = findField(n);
        if (i < 0)
            throw SysError(QStringLiteral("数据集中没有字段：") + n, 1);
        idx.push_back(i);
    }
    const auto cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (size_t r = 0; r < view_.size(); ++r) {
        bool match = true;
        for (size_t k = 0; k < idx.size() && match; ++k) {
            QVariant v = storedValue(view_[r], idx[k]);
            const QVariant& want = values[qsizetype(k)];
            if (v.isNull() || want.isNull()) {
                match = v.isNull() && want.isNull();
            } else if (fields_[idx[k]].store == Store::Text) {
                QString s = v.toString(), w = want.toString();
                match = partial ? s.startsWith(w, cs) : s.compare(w, cs) == 0;
            } else {
                match = v == convert(fields_[idx[k]], want);
            }
        }
        if (match) {
            moveTo(int(r));
            return true;
        }
    }
    return false;
}

QVariant DataSet::lookup(const QStringList& names, const QVariantList& values, const QString& resultField) const
{
    // The result field is checked before any index is built, so a bad name never leaves a
    // half-made entry behind.
    int rf = findField(resultField);
    if (rf < 0)
        throw SysError(QStringLiteral("数据集中没有字段：") + resultField, 1);
    if (!lookupIndex_)
        lookupIndex_ = std::make_unique<LookupIndex>();
    auto& entries = lookupIndex_->entries;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const LookupIndex::Entry& e) {
        return e.fields.join(QLatin1Char(',')).compare(names.join(QLatin1Char(',')), Qt::CaseInsensitive) == 0;
    });
    if (it == entries.end()) {
        entries.push_back({names, ~0ull, {}});
        it = entries.end() - 1;
    }
    // The index is rebuilt whenever the data's version has moved since it was last built. It
    // covers visible rows only, so filtered-out rows are never found.
    if (it->version != version_) {
        std::vector<int> idx;
        for (const auto& n : names) {
            int i = findField(n);
            if (i < 0)
                throw SysError(QStringLiteral("数据集中没有字段：") + n, 1);
            idx.push_back(i);
        }
        it->rows.clear();
        it->rows.reserve(qsizetype(view_.size()));
        std::vector<QVariant> key(idx.size());
        // QHash::insert replaces the value of an existing key, so walking backwards lets earlier
        // rows win. Example: rows at view positions 3 and 8 with the same key store position 3's
        // physical row.
        for (size_t r = view_.size(); r-- > 0;) { // first occurrence wins
            for (size_t k = 0; k < idx.size(); ++k)
                key[k] = storedValue(view_[r], idx[k]);
            it->rows.insert(keyOf(key), view_[r]);
        }
        it->version = version_;
    }
    // The search values go through the same keyOf, so they match on their text form rather than
    // their exact type.
    std::vector<QVariant> key(values.begin(), values.end());
    auto hit = it->rows.constFind(keyOf(key));
    if (hit == it->rows.cend())
        return QVariant();
    // The result comes from the stored row, not from an edit buffer of this data set.
    return storedValue(*hit, rf);
}

// Calls nest: each disable needs a matching enable. notifyReset does nothing while the count is
// above zero.
void DataSet::disableControls() { ++disabled_; }

void DataSet::enableControls()
{
    // An enable without a matching disable is ignored. Only the outermost enable sends the full
    // reset that brings observers up to date.
    if (disabled_ > 0 && --disabled_ == 0) {
        for (auto* o : observers_)
            o->dsAboutToReset();
        for (auto* o : observers_)
            o->dsReset();
    }
}

// ---------------------------------------------------------------- values

QVariant DataSet::storedValue(int phys, int field) const
{
    // Reads the posted value of a physical row. Lookup fields are computed from that row's key
    // values.
    const Field& f = fields_[size_t(field)];
    if (f.kind == FieldKind::Lookup)
        return lookupValue(f, phys, nullptr);
    return columns_[size_t(field)]->get(size_t(phys));
}

// Gives null when the lookup data set is missing or closed, when a key field is unknown, or when
// any key value is null. With a buffer, the keys come from the edit buffer, so a key being edited
// shows its new lookup result before post.
QVariant DataSet::lookupValue(const Field& f, int phys, const std::vector<QVariant>* buffer) const
{
    if (!f.lookupDataSet || !f.lookupDataSet->active())
        return QVariant();
    QVariantList keys;
    for (const auto& k : f.keyFields) {
        int i = findField(k);
        if (i < 0)
            return QVariant();
        QVariant v = buffer ? (*buffer)[size_t(i)] : storedValue(phys, i);
        if (v.isNull())
            return QVariant();
        keys << v;
    }
    return f.lookupDataSet->lookup(f.lookupKeyFields, keys, f.lookupResultField);
}

QVariant DataSet::rowValue(int row, int field) const
{
    // Out-of-range positions or fields give null instead of throwing, so views can ask about any
    // cell.
    if (row < 0 || row >= int(view_.size()) || field < 0 || field >= int(fields_.size()))
        return QVariant();
    int phys = view_[size_t(row)];
    // The row being edited or inserted shows the buffer, not its stored values.
    if (editing() && phys == editPhys_) {
        if (fields_[size_t(field)].kind == FieldKind::Lookup)
            return lookupValue(fields_[size_t(field)], phys, &buffer_);
        return buffer_[size_t(field)];
    }
    return storedValue(phys, field);
}

QVariant DataSet::physValue(int phys, int field) const { return storedValue(phys, field); }

// Reads a number straight from the cell with no QVariant. It works only for data fields stored as
// integer, double or bool, and gives false for null, text, date and time cells.
bool DataSet::physNumber(int phys, int field, double& value) const
{
    if (field < 0 || field >= int(fields_.size()) || fields_[size_t(field)].kind != FieldKind::Data)
        return false;
    const Column* c = columns_[size_t(field)].get();
    if (!c || phys < 0 || size_t(phys) >= c->size() || c->nulls[size_t(phys)])
        return false;
    const uint64_t cell = c->cells[size_t(phys)];
    switch (c->store) {
    case Store::Int32:
    case Store::Int64: value = double(int64_t(cell)); return true;
    case Store::Double: value = std::bit_cast<double>(cell); return true;
    case Store::Bool: value = cell ? 1 : 0; return true;
    default: return false;
    }
}

// Gives a pointer into the column's arena, valid only until that column next appends, sets or
// compacts. It gives false for non-text fields and for null cells.
bool DataSet::physUtf8(int phys, int field, const char*& data, int& length) const
{
    if (field < 0 || field >= int(fields_.size()) || fields_[size_t(field)].kind != FieldKind::Data)
        return false;
    const Column* c = columns_[size_t(field)].get();
    if (!c || c->store != Store::Text || phys < 0 || size_t(phys) >= c->size() || c->nulls[size_t(phys)])
        return false;
    const auto [p, n] = c->bytesAt(size_t(phys));
    data = p;
    length = n;
    return true;
}

QVariant DataSet::value(int field) const
{
    if (field < 0 || field >= int(fields_.size()))
        throw SysError(QStringLiteral("数据集字段序号越界"), 1);
    // Inside onCalcFields, reads are redirected to the row being calculated: the edit buffer, or
    // the physical row calcPhys_. Otherwise the current row is used, and with no current row
    // rowValue gives null.
    if (inCalc_) {
        if (calcOnBuffer_)
            return fields_[size_t(field)].kind == FieldKind::Lookup ? lookupValue(fields_[size_t(field)], -1, &buffer_)
                                                                    : buffer_[size_t(field)];
        return storedValue(calcPhys_, field);
    }
    return rowValue(cur_, field);
}

QVariant DataSet::value(const QString& name) const
{
    int i = findField(name);
    if (i < 0)
        throw SysError(QStringLiteral("数据集中没有字段：") + name, 1);
    return value(i);
}

QVariant DataSet::originalValue(int field) const
{
    // Gives the values as loaded for a Modified row. For any other row it gives the posted values,
    // never the edit buffer.
    if (cur_ < 0)
        return QVariant();
    int phys = view_[size_t(cur_)];
    auto it = originals_.find(phys);
    if (it != originals_.end() && size_t(field) < it->second.size())
        return it->second[size_t(field)];
    return storedValue(phys, field);
}

// row is a position in the view, not a physical row number.
RowState DataSet::rowState(int row) const { return rows_[size_t(view_[size_t(row)])]; }

QVariant DataSet::coerce(int field, const QVariant& v) const { return convert(fields_[size_t(field)], v); }

// Turns a user value into the field's type, throwing Refusal when it cannot. Text is trimmed, and
// blank text becomes null for every non-text field. Example for an integer field: "12.0" fails as
// an integer, parses as the double 12, which is whole, and becomes 12. "12.5" is refused. A double
// 2.6 is rounded to 3.
QVariant DataSet::convert(const Field& f, const QVariant& v) const
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    auto refuse = [&](const QString& what) -> QVariant {
        throw Refusal(QStringLiteral("“") + v.toString() + QStringLiteral("”不是有效的") + what + QStringLiteral("(")
                      + f.label() + QStringLiteral(").."));
    };
    const bool isText = v.typeId() == QMetaType::QString;
    QString s = isText ? v.toString().trimmed() : QString();
    if (isText && s.isEmpty() && f.store != Store::Text)
        return QVariant();
    switch (f.store) {
    case Store::Text: return v.toString();
    case Store::Bytes: return v.toByteArray();
    case Store::Bool:
        if (isText) {
            if (s == QLatin1String("1") || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                || s.compare(QLatin1String("t"), Qt::CaseInsensitive) == 0)
                return true;
            if (s == QLatin1String("0") || s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0
                || s.compare(QLatin1String("f"), Qt::CaseInsensitive) == 0)
                return false;
            return refuse(QStringLiteral("布尔值"));
        }
        return v.toBool();
    case Store::Int32:
    case Store::Int64: {
        bool ok = true;
        qlonglong n;
        if (isText) {
            n = s.toLongLong(&ok);
            if (!ok) {
                double d = s.toDouble(&ok);
                ok = ok && d == std::floor(d);
                n = qlonglong(d);
            }
        } else if (v.typeId() == QMetaType::Double) {
            n = std::llround(v.toDouble());
        } else {
            n = v.toLongLong(&ok);
        }
        if (!ok)
            return refuse(QStringLiteral("整数"));
        // Int32 fields narrow the 64-bit value to int.
        if (f.store == Store::Int32)
            return int(n);
        return n;
    }
    case Store::Double: {
        bool ok = true;
        double d = isText ? s.toDouble(&ok) : v.toDouble(&ok);
        // Infinities and NaN are refused, as well as text that does not parse.
        if (!ok || !std::isfinite(d))
            return refuse(QStringLiteral("数值"));
        return d;
    }
    case Store::Date:
    case Store::DateTime: {
        QDateTime dt;
        if (v.typeId() == QMetaType::QDate)
            dt = v.toDate().startOfDay();
        else if (v.typeId() == QMetaType::QDateTime)
            dt = v.toDateTime();
        else if (isText) {
            // The formats are tried from most to least precise. A text holding only year, month
            // and day fails the first three and matches the last, which gives midnight.
            for (const char* fmt : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
                dt = QDateTime::fromString(s, QLatin1String(fmt));
                if (dt.isValid())
                    break;
            }
        }
        if (!dt.isValid())
            return refuse(QStringLiteral("日期"));
        if (f.store == Store::Date)
            return dt.date();
        return dt;
    }
    case Store::Time: {
        QTime t = v.typeId() == QMetaType::QTime ? v.toTime()
                                                  : QTime::fromString(s.isEmpty() ? v.toString() : s, QStringLiteral("HH:mm:ss"));
        if (!t.isValid())
            return refuse(QStringLiteral("时间"));
        return t;
    }
    }
    return v;
}

void DataSet::setValue(const QString& name, const QVariant& v)
{
    int i = findField(name);
    if (i < 0)
        throw SysError(QStringLiteral("数据集中没有字段：") + name, 1);
    setValue(i, v);
}

void DataSet::setValue(int field, const QVariant& v)
{
    if (field < 0 || field >= int(fields_.size()))
        throw SysError(QStringLiteral("数据集字段序号越界"), 1);
    Field& f = fields_[size_t(field)];
    // Inside onCalcFields only calculated fields may be set. The value goes straight to the buffer
    // or the stored row, with no validation, change handlers or notifications.
    if (inCalc_) {
        if (f.kind != FieldKind::Calculated)
            throw SysError(QStringLiteral("计算字段事件中只能设置计算字段：") + f.name, 1);
        QVariant c = convert(f, v);
        if (calcOnBuffer_)
            buffer_[size_t(field)] = c;
        else
            columns_[size_t(field)]->set(size_t(calcPhys_), c);
        return;
    }
    if (f.kind == FieldKind::Lookup)
        throw SysError(QStringLiteral("查找字段不能直接赋值：") + f.name, 1);
    if (!active())
        throw SysError(QStringLiteral("数据集未打开，不能修改字段") + f.name, 1);
    // With no current row the value could not be placed anywhere, so it is refused before anything
    // changes.
    if (!editing() && view_.empty())
        throw SysError(QStringLiteral("数据集没有记录，不能修改字段") + f.name, 1);
    // The value converts and passes validation before the record is put into editing.
    QVariant c = convert(f, v);
    if (f.onValidate)
        f.onValidate(FieldRef(this, field), c);
    if (!editing())
        edit();
    // The index is valid because edit() has sized the buffer to every field.
    buffer_[size_t(field)] = c;
    modifiedBuffer_ = true;
    // The field's own onChange runs before the set-wide onFieldChange, and both run before
    // calculated fields are refreshed.
    if (f.onChange)
        f.onChange(FieldRef(this, field));
    if (onFieldChange)
        onFieldChange(*this, fields_[size_t(field)]);
    // Calculated fields are refreshed from the buffer, so the row observers repaint already shows
    // them.
    calcBuffer();
    notify([&](DataSetObserver* o) { o->dsRowChanged(cur_); });
}

void DataSet::setText(int field, const QString& text)
{
    if (field < 0 || field >= int(fields_.size()))
        throw SysError(QStringLiteral("数据集字段序号越界"), 1);
    // A copy: the handler may add fields.
    const auto handler = fields_[size_t(field)].onSetText;
    // The field's text handler replaces the normal conversion, except inside onCalcFields, where
    // text is always set directly.
    if (handler && !inCalc_)
        handler(FieldRef(this, field), text);
    else
        setValue(field, text);
}

// Writes a stored cell directly: no edit state, no row state, no events. The field must have a
// column, so lookup fields cannot be written this way.
void DataSet::storeValue(int phys, int field, const QVariant& v)
{
    columns_[size_t(field)]->set(size_t(phys), v);
}

void DataSet::calcRow(int phys)
{
    if (!onCalcFields)
        return;
    // While inCalc_ is set, value() and setValue() are redirected to physical row phys.
    inCalc_ = true;
    calcOnBuffer_ = false;
    calcPhys_ = phys;
    try {
        onCalcFields(*this);
    } catch (...) {
        // The flag is cleared before the exception goes on, so later reads are not left redirected
        // to the calculated row.
        inCalc_ = false;
        throw;
    }
    inCalc_ = false;
}

void DataSet::calcBuffer()
{
    if (!onCalcFields)
        return;
    // Same as calcRow, but reads and writes go to the edit buffer, so calculated fields follow
    // unposted edits.
    inCalc_ = true;
    calcOnBuffer_ = true;
    try {
        onCalcFields(*this);
    } catch (...) {
        inCalc_ = false;
        throw;
    }
    inCalc_ = false;
}

// ---------------------------------------------------------------- editing

void DataSet::runHandler(const Handler& h)
{
    if (h)
        h(*this);
}

void DataSet::edit()
{
    if (editing())
        return;
    // Needs an open data set with a current row. beforeEdit may throw to stop the edit before
    // anything changes.
    if (!active() || view_.empty())
        throw SysError(QStringLiteral("数据集没有记录，不能进入修改状态"), 1);
    runHandler(beforeEdit);
    editPhys_ = view_[size_t(cur_)];
    buffer_.assign(fields_.size(), QVariant());
    // Lookup slots stay null because lookup values are computed from key fields when read.
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].kind != FieldKind::Lookup)
            buffer_[i] = columns_[i]->get(size_t(editPhys_));
    state_ = DsState::Edit;
    modifiedBuffer_ = false;
    runHandler(afterEdit);
}

// New rows always go at the physical end. Where they appear is decided only by their place in
// view_.
int DataSet::appendPhysRow()
{
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i])
            columns_[i]->appendNull();
    rows_.push_back(RowState::Inserted);
    return int(rows_.size()) - 1;
}

void DataSet::append()
{
    if (!active())
        throw SysError(QStringLiteral("数据集未打开，不能新增记录"), 1);
    checkBrowse();
    // append places the new row after the last visible row. insert places it at the cursor, or at
    // 0 when the set is empty.
    beginInsert(int(view_.size()));
}

void DataSet::insert()
{
    if (!active())
        throw SysError(QStringLiteral("数据集未打开，不能新增记录"), 1);
    checkBrowse();
    beginInsert(view_.empty() ? 0 : std::max(cur_, 0));
}

// The physical row is marked Inserted at once. Observers get the insert notices around the change
// to view_. Only after that does the buffer start empty and the cursor move to the new row, so
// onNewRecord can set defaults through setValue into the buffer.
void DataSet::beginInsert(int at)
{
    runHandler(beforeInsert);
    insertAt_ = at;
    // Kept so that cancel() can go back to where the cursor was.
    prevCur_ = cur_;
    int phys = appendPhysRow();
    notify([&](DataSetObserver* o) { o->dsAboutToInsert(insertAt_); });
    view_.insert(view_.begin() + insertAt_, phys);
    notify([&](DataSetObserver* o) { o->dsInserted(); });
    editPhys_ = phys;
    buffer_.assign(fields_.size(), QVariant());
    state_ = DsState::Insert;
    modifiedBuffer_ = false;
    cur_ = insertAt_;
    bof_ = eof_ = false;
    notify([&](DataSetObserver* o) { o->dsCurrentChanged(cur_); });
    runHandler(onNewRecord);
    calcBuffer();
    runHandler(afterInsert);
}

void DataSet::post()
{
    if (!editing())
        return;
    runHandler(beforePost);
    // beforePost may call cancel(). In that case there is nothing left to post.
    if (!editing()) // a handler may have cancelled
        return;
    for (size_t i = 0; i < fields_.size(); ++i) {
        const Field& f = fields_[i];
        // Only data fields are checked. Null counts as empty, and for text fields so does text
        // made only of blanks.
        if (f.required && f.kind == FieldKind::Data
            && (buffer_[i].isNull() || (f.store == Store::Text && buffer_[i].toString().trimmed().isEmpty())))
            throw Refusal(f.label() + QStringLiteral("必须输入.."));
    }
    const int phys = editPhys_;
    if (state_ == DsState::Edit) {
        bool changed = false;
        std::vector<QVariant> before;
        for (size_t i = 0; i < fields_.size(); ++i) {
            if (fields_[i].kind != FieldKind::Data)
                continue;
            QVariant cur = columns_[i]->get(size_t(phys));
            if (!sameValue(cur, buffer_[i])) {
                changed = true;
                break;
            }
        }
        // The values as loaded are saved only the first time an Unchanged row really changes.
        // Example: loaded A=1, posting A=2 saves A=1 and marks the row Modified; a later post of
        // A=3 keeps A=1 as the original. Inserted rows stay Inserted.
        if (changed && rows_[size_t(phys)] == RowState::Unchanged) {
            before.resize(fields_.size());
            for (size_t i = 0; i < fields_.size(); ++i)
                if (fields_[i].kind == FieldKind::Data)
                    before[i] = columns_[i]->get(size_t(phys));
            originals_[phys] = std::move(before);
            rows_[size_t(phys)] = RowState::Modified;
        }
    }
    // Writes the whole buffer, calculated fields included, even when nothing changed. The row
    // keeps its place in the view: filter and sort are not applied again until the view is
    // rebuilt.
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].kind != FieldKind::Lookup)
            columns_[i]->set(size_t(phys), buffer_[i]);
    state_ = DsState::Browse;
    editPhys_ = -1;
    modifiedBuffer_ = false;
    buffer_.clear();
    // Calculated fields are recomputed from the stored row, now that the buffer is gone.
    calcRow(phys);
    touch();
    notify([&](DataSetObserver* o) { o->dsRowChanged(cur_); });
    runHandler(afterPost);
}

void DataSet::cancel()
{
    if (!editing())
        return;
    runHandler(beforeCancel);
    // A cancelled insert leaves a Discarded physical row, which compact() removes later. The
    // cursor returns to its earlier position, clamped. Example: prevCur_ 5 with 3 visible rows
    // left goes to row 2.
    if (state_ == DsState::Insert) {
        int phys = editPhys_;
        rows_[size_t(phys)] = RowState::Discarded;
        auto pos = std::find(view_.begin(), view_.end(), phys);
        state_ = DsState::Browse;
        editPhys_ = -1;
        if (pos != view_.end()) {
            int row = int(pos - view_.begin());
            notify([&](DataSetObserver* o) { o->dsAboutToRemove(row); });
            view_.erase(pos);
            notify([&](DataSetObserver* o) { o->dsRemoved(); });
        }
        cur_ = view_.empty() ? -1 : std::clamp(prevCur_, 0, int(view_.size()) - 1);
        eof_ = bof_ = view_.empty();
        notify([&](DataSetObserver* o) { o->dsCurrentChanged(cur_); });
    } else {
        // A cancelled edit just drops the buffer; the stored row was never touched.
        state_ = DsState::Browse;
        editPhys_ = -1;
        notify([&](DataSetObserver* o) { o->dsRowChanged(cur_); });
    }
    buffer_.clear();
    modifiedBuffer_ = false;
    runHandler(afterCancel);
}

void DataSet::remove()
{
    // Removing while inserting is the same as cancelling the insert.
    if (state_ == DsState::Insert) {
        cancel();
        return;
    }
    if (state_ == DsState::Edit)
        cancel();
    if (!active() || view_.empty())
        throw SysError(QStringLiteral("数据集没有记录，不能删除"), 1);
    runHandler(beforeDelete);
    int row = cur_;
    int phys = view_[size_t(row)];
    // A row inserted and never saved becomes Discarded, because the server never had it. Any other
    // row becomes Deleted, and applyUpdates deletes it on the server.
    rows_[size_t(phys)] = rows_[size_t(phys)] == RowState::Inserted ? RowState::Discarded : RowState::Deleted;
    notify([&](DataSetObserver* o) { o->dsAboutToRemove(row); });
    view_.erase(view_.begin() + row);
    notify([&](DataSetObserver* o) { o->dsRemoved(); });
    // The cursor stays at the same position, or moves to the new last row. Example: deleting row 3
    // of 4 leaves the cursor at 2 with eof true.
    cur_ = view_.empty() ? -1 : std::min(row, int(view_.size()) - 1);
    eof_ = view_.empty() || row >= int(view_.size());
    bof_ = view_.empty();
    touch();
    notify([&](DataSetObserver* o) { o->dsCurrentChanged(cur_); });
    runHandler(afterDelete);
    runHandler(afterScroll);
}

// Values go by field position. Lookup fields are skipped and extra values are ignored. If post
// throws, the new row is left in Insert.
void DataSet::appendRecord(const QVariantList& values)
{
    append();
    for (int i = 0; i < values.size() && i < int(fields_.size()); ++i)
        if (fields_[size_t(i)].kind != FieldKind::Lookup)
            setValue(i, values[i]);
    post();
}

bool DataSet::hasChanges() const
{
    // An edit in progress counts only once a value has actually been set in it.
    if (editing() && modifiedBuffer_)
        return true;
    for (RowState s : rows_)
        if (s == RowState::Modified || s == RowState::Inserted || s == RowState::Deleted)
            return true;
    return false;
}

// Counts rows waiting to be saved, without the edit in progress.
int DataSet::changeCount() const
{
    int n = 0;
    for (RowState s : rows_)
        if (s == RowState::Modified || s == RowState::Inserted || s == RowState::Deleted)
            ++n;
    return n;
}

// ---------------------------------------------------------------- change log

DataSet::ChangeLog DataSet::snapshot() const
{
    // Copies the row states and originals, plus the current data values of Inserted rows. Modified
    // rows' own values are not needed, because a save never changes them.
    ChangeLog log;
    log.rows = rows_;
    log.originals = originals_;
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (rows_[r] != RowState::Inserted)
            continue;
        std::vector<QVariant> v(fields_.size());
        for (size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i].kind == FieldKind::Data)
                v[i] = columns_[i]->get(r);
        log.insertedValues[int(r)] = std::move(v);
    }
    return log;
}

void DataSet::restore(const ChangeLog& log)
{
    // States are copied position by position, for as many rows as both hold, so the snapshot must
    // come from before any compact().
    for (size_t r = 0; r < log.rows.size() && r < rows_.size(); ++r)
        rows_[r] = log.rows[r];
    originals_ = log.originals;
    for (const auto& [r, values] : log.insertedValues)
        if (size_t(r) < rows_.size())
            for (size_t i = 0; i < values.size() && i < fields_.size(); ++i)
                if (fields_[i].kind == FieldKind::Data)
                    columns_[i]->set(size_t(r), values[i]);
    touch();
    notifyReset();
}

// After a save, Modified and Inserted rows become Unchanged and Deleted rows become Discarded.
// While a caller's transaction is pending, compaction waits, because the saved log refers to the
// current physical row numbers.
void DataSet::mergeChanges()
{
    checkBrowse();
    for (auto& s : rows_) {
        if (s == RowState::Modified || s == RowState::Inserted)
            s = RowState::Unchanged;
        else if (s == RowState::Deleted)
            s = RowState::Discarded;
    }
    originals_.clear();
    if (!pendingTx_)
        compact();
}

// Drops Discarded rows and renumbers the rest. Example: states [Unchanged, Discarded, Modified]
// keep {0, 2}, newIndex is {0, -1, 1}, and a view [2, 0] becomes [1, 0]. It is skipped while
// editing because editPhys_ would point at an old number.
void DataSet::compact()
{
    size_t gone = size_t(std::count(rows_.begin(), rows_.end(), RowState::Discarded));
    if (gone == 0 || editing())
        return;
    std::vector<int> keep;
    std::vector<int> newIndex(rows_.size(), -1);
    keep.reserve(rows_.size() - gone);
    for (size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r] != RowState::Discarded) {
            newIndex[r] = int(keep.size());
            keep.push_back(int(r));
        }
    for (auto& c : columns_)
        if (c)
            c->keepRows(keep);
    std::vector<RowState> states;
    states.reserve(keep.size());
    for (int r : keep)
        states.push_back(rows_[size_t(r)]);
    rows_.swap(states);
    std::unordered_map<int, std::vector<QVariant>> orig;
    for (auto& [r, v] : originals_)
        if (newIndex[size_t(r)] >= 0)
            orig[newIndex[size_t(r)]] = std::move(v);
    originals_.swap(orig);
    for (auto& v : view_)
        v = newIndex[size_t(v)];
    // Discarded rows were already absent from the view; any -1 left by the mapping is dropped
    // here.
    view_.erase(std::remove(view_.begin(), view_.end(), -1), view_.end());
}

void DataSet::cancelUpdates()
{
    if (editing())
        cancel();
    // Every Modified row gets its values as loaded back. Deleted rows that had been edited get
    // theirs back too, since originals_ holds them as well.
    for (auto& [r, values] : originals_)
        for (size_t i = 0; i < values.size() && i < fields_.size(); ++i)
            if (fields_[i].kind == FieldKind::Data)
                columns_[i]->set(size_t(r), values[i]);
    originals_.clear();
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (rows_[r] == RowState::Inserted)
            rows_[r] = RowState::Discarded;
        else if (rows_[r] == RowState::Modified || rows_[r] == RowState::Deleted) {
            rows_[r] = RowState::Unchanged;
            // Recalculated because its stored data values may have just been put back.
            calcRow(int(r));
        }
    }
    if (!pendingTx_)
        compact();
    notify([&](DataSetObserver* o) { o->dsAboutToReset(); });
    // Restored and undeleted rows reappear, and the cursor stays on its row when that row is still
    // visible.
    rebuildView(true);
    touch();
    notify([&](DataSetObserver* o) { o->dsReset(); });
}

void DataSet::applyUpdates(const QString& table, const QString& keyField)
{
    // Uses the connection remembered by open(). A set that was never opened from a query has none.
    if (!db_)
        throw SysError(QStringLiteral("数据集没有数据库连接，不能保存到") + table, 1);
    applyUpdates(*db_, table, keyField);
}

void DataSet::applyUpdates(Db& db, const QString& table, const QString& keyField)
{
    // A pending edit is posted first, so it is part of the save. With nothing changed, no
    // statements are sent.
    checkBrowse();
    if (!hasChanges())
        return;
    const Oid toid = db.tableOid(table);
    if (!toid)
        throw SysError(QStringLiteral("数据表") + table + QStringLiteral("不存在，无法保存数据.."), 1);
    const int keyIdx = findField(keyField);
    if (keyIdx < 0)
        throw SysError(QStringLiteral("数据集中没有关键字段") + keyField + QStringLiteral("，无法保存到") + table, 1);

    // The data fields that are columns of the table, with their column names.
    QHash<QString, QString> tableColumns;
    {
        // The table's live column names, keyed in lower case so that field names can match them
        // without regard to case.
        Result cols = db.run(QStringLiteral("select attname from pg_attribute where attrelid = ? and attnum > 0 "
                                            "and not attisdropped"),
                             {qlonglong(toid)});
        for (int r = 0; r < cols.rows(); ++r)
            tableColumns.insert(cols.text(r, 0).toLower(), cols.text(r, 0));
    }
    std::vector<std::pair<int, QString>> writable;
    QString keyColumn;
    for (size_t i = 0; i < fields_.size(); ++i) {
        const Field& f = fields_[i];
        if (f.kind != FieldKind::Data)
            continue;
        QString col;
        // A field is written only when it came from this table, found by attribute number, or when
        // it has no source table and its name matches a column. Fields read from other tables are
        // left out. The key field must be among the writable ones.
        if (f.baseTable == toid && f.baseColumn > 0)
            col = db.columnName(toid, f.baseColumn);
        else if (f.baseTable == 0)
            col = tableColumns.value(f.name.toLower());
        if (col.isEmpty())
            continue;
        writable.emplace_back(int(i), col);
        if (int(i) == keyIdx)
            keyColumn = col;
    }
    if (keyColumn.isEmpty())
        throw SysError(QStringLiteral("关键字段") + keyField + QStringLiteral("不是数据表") + table + QStringLiteral("的字段.."), 1);
    const QString qtable = sql::identifier(table);

    // A column compared with the value the client loaded: numbers with a tolerance (the client
    // holds them as doubles), date-times to the millisecond the client keeps.
    auto sameAsLoaded = [&](const Field& f, const QString& col, QVariantList& params, const QVariant& v) -> QString {
        if (f.store == Store::Double) {
            params << v << v;
            return QStringLiteral("(case when %1 is null then ?::float8 is null else abs(%1::float8 - ?::float8) <= "
                                  "1e-9 * greatest(1, abs(%1::float8)) end)")
                .arg(col);
        }
        if (f.store == Store::DateTime && f.typeOid == pg::TIMESTAMPOID) {
            params << v;
            return QStringLiteral("date_trunc('milliseconds', %1) is not distinct from ?::timestamp").arg(col);
        }
        params << v;
        return col + QStringLiteral(" is not distinct from ?");
    };
    // Bytes and timestamptz columns are written when changed, but are never part of the check on
    // the server's current value.
    auto comparable = [](const Field& f) {
        return f.store != Store::Bytes && f.typeOid != pg::TIMESTAMPTZOID;
    };

    // Taken before any statement runs, so any failure can put the row states and the values of
    // inserted rows back.
    ChangeLog before = snapshot();
    Transaction tx(db);
    try {
        // Deleted rows first, so that keys they free can be used by inserted rows.  Each
        // kind goes to the server as one batch.
        std::vector<Db::Statement> batch;
        std::vector<size_t> batchRows;
        for (size_t r = 0; r < rows_.size(); ++r) {
            if (rows_[r] != RowState::Deleted)
                continue;
            auto it = originals_.find(int(r));
            // A row edited before it was deleted is deleted by its key as loaded, not by the
            // edited key.
            QVariant key = it != originals_.end() ? it->second[size_t(keyIdx)] : columns_[size_t(keyIdx)]->get(r);
            batch.push_back({QStringLiteral("delete from ") + qtable + QStringLiteral(" where ") + keyColumn + QStringLiteral(" = ?"), {key}});
            batchRows.push_back(r);
        }
        std::vector<Result> done = db.runBatch(batch);
        // Results are index-aligned with the batch. A delete that removed no row means another
        // session got there first, and the whole save is abandoned.
        for (size_t k = 0; k < done.size(); ++k)
            if (done[k].affected() == 0)
                throw ConcurrencyError(QStringLiteral("要删除的记录已被其他用户删除(") + table + QStringLiteral("，") + keyColumn
                                           + QStringLiteral("=") + batch[k].params[0].toString() + QStringLiteral(").."),
                                       QString(), batch[k].sql);

        batch.clear();
        batchRows.clear();
        for (size_t r = 0; r < rows_.size(); ++r) {
            if (rows_[r] != RowState::Modified)
                continue;
            // Every Modified row has originals, because post() records them whenever it marks a
            // row Modified.
            const auto& orig = originals_.at(int(r));
            QString set, where;
            QVariantList setParams, whereParams;
            for (const auto& [i, col] : writable) {
                QVariant now = columns_[size_t(i)]->get(r);
                const QVariant& was = orig[size_t(i)];
                // Only columns that differ from their values as loaded are written and checked.
                if (sameValue(now, was))
                    continue;
                if (!set.isEmpty())
                    set += QLatin1Char(',');
                set += col + QStringLiteral(" = ?");
                setParams << now;
                if (comparable(fields_[size_t(i)]))
                    where += QStringLiteral(" and ") + sameAsLoaded(fields_[size_t(i)], col, whereParams, was);
            }
            // A Modified row whose changes are all in unwritable fields sends no statement.
            if (set.isEmpty())
                continue;
            QVariantList params = setParams;
            // The parameter order follows the placeholders: new values, then the key as loaded,
            // then the check values. Example: "update t set name = ? where id = ? and name is not
            // distinct from ?" gets the new name, the key, then the old name. Using the key as
            // loaded means a changed key still finds the row.
            params << orig[size_t(keyIdx)];
            params << whereParams;
            batch.push_back({QStringLiteral("update ") + qtable + QStringLiteral(" set ") + set + QStringLiteral(" where ") + keyColumn
                                 + QStringLiteral(" = ?") + where,
                             params});
            batchRows.push_back(r);
        }
        done = db.runBatch(batch);
        for (size_t k = 0; k < done.size(); ++k)
            if (done[k].affected() == 0)
                throw ConcurrencyError(QStringLiteral("要更新的记录已被其他用户修改或删除(") + table + QStringLiteral("，") + keyColumn
                                           + QStringLiteral("=") + originals_.at(int(batchRows[k]))[size_t(keyIdx)].toString()
                                           + QStringLiteral(").."),
                                       QString(), batch[k].sql);

        // Inserted rows read back the key and the defaults of the columns they left empty.
        batch.clear();
        batchRows.clear();
        std::vector<std::vector<size_t>> returned;
        for (size_t r = 0; r < rows_.size(); ++r) {
            if (rows_[r] != RowState::Inserted)
                continue;
            QString cols, marks, ret;
            QVariantList params;
            std::vector<size_t> back;
            // A null value is left out, so the column's default applies, and the column is read
            // back. back records the writable positions in the same order as the returning list.
            for (size_t k = 0; k < writable.size(); ++k) {
                const auto& [i, col] = writable[k];
                QVariant v = columns_[size_t(i)]->get(r);
                if (v.isNull()) { // the column default applies (identity keys among them)
                    ret += (ret.isEmpty() ? QString() : QStringLiteral(",")) + col;
                    back.push_back(k);
                    continue;
                }
                cols += (cols.isEmpty() ? QString() : QStringLiteral(",")) + col;
                marks += (marks.isEmpty() ? QString() : QStringLiteral(",")) + QStringLiteral("?");
                params << v;
            }
            QString stmt = QStringLiteral("insert into ") + qtable;
            // With every writable value null, the row is inserted with all defaults.
            if (cols.isEmpty())
                stmt += QStringLiteral(" default values");
            else
                stmt += QStringLiteral("(") + cols + QStringLiteral(") values (") + marks + QStringLiteral(")");
            if (!ret.isEmpty())
                stmt += QStringLiteral(" returning ") + ret;
            batch.push_back({stmt, params});
            batchRows.push_back(r);
            returned.push_back(std::move(back));
        }
        done = db.runBatch(batch);
        for (size_t k = 0; k < done.size(); ++k) {
            const size_t r = batchRows[k];
            for (size_t c = 0; c < returned[k].size(); ++c) {
                const int field = writable[returned[k][c]].first;
                // Returned column c belongs to writable[returned[k][c]]. The value is converted to
                // the field's type before it is stored.
                QVariant v = done[k].value(0, int(c));
                columns_[size_t(field)]->set(r, v.isNull() ? QVariant() : convert(fields_[size_t(field)], v));
            }
        }
        // A transaction owned by this call is committed here; inside a caller's transaction
        // nothing is committed.
        if (tx.owns())
            tx.commit();
    } catch (...) {
        // States and inserted values go back to their pre-save form, so the same save can be tried
        // again.
        restore(before);
        throw;
    }
    if (tx.owns()) {
        mergeChanges();
    } else {
        // Inside the caller's transaction: the rows count as written, but a rollback brings
        // the change log back so the same save can be tried again.
        if (!pendingTx_) {
            // Only the first save inside a caller's transaction keeps its log. Later saves in that
            // transaction reuse it, so a rollback returns to the state before the first of them.
            pendingTx_ = std::make_unique<ChangeLog>(std::move(before));
            std::weak_ptr<int> alive = alive_;
            db.atTransactionEnd(alive_, [this](bool committed) {
                if (!pendingTx_)
                    return;
                if (!committed)
                    restore(*pendingTx_);
                pendingTx_.reset();
                if (committed)
                    compact();
            });
        }
        // The rows count as saved now. Because pendingTx_ is set, compaction waits for the
        // transaction's end.
        mergeChanges();
    }
    notifyReset();
}

// ---------------------------------------------------------------- filter and sort

void DataSet::setFilter(RowPredicate pred)
{
    // Any edit is posted first, so the row being edited is never hidden in the middle of an edit.
    checkBrowse();
    filter_ = std::move(pred);
    // A filter set directly has no text; setFilterText puts its text back afterwards.
    filterText_.clear();
    notify([&](DataSetObserver* o) { o->dsAboutToReset(); });
    rebuildView(true);
    touch();
    notify([&](DataSetObserver* o) { o->dsReset(); });
}

void DataSet::setFilterText(const QString& text)
{
    // Blank text clears the filter.
    if (text.trimmed().isEmpty()) {
        clearFilter();
        return;
    }
    // If compiling throws, the old filter stays in place.
    RowPredicate p = compileFilter(*this, text);
    setFilter(std::move(p));
    // Set after setFilter, because setFilter clears the text.
    filterText_ = text;
}

void DataSet::clearFilter() { setFilter(nullptr); }

void DataSet::setSort(const QString& spec)
{
    checkBrowse();
    std::vector<SortKey> keys;
    // Example: "Name desc, [Qty]" gives Name descending and Qty ascending. An unknown field throws
    // before the current sort is touched, and an empty spec removes all sorting.
    for (QString part : spec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        bool desc = false;
        if (part.endsWith(QLatin1String(" desc"), Qt::CaseInsensitive)) {
            desc = true;
            part.chop(5);
        } else if (part.endsWith(QLatin1String(" asc"), Qt::CaseInsensitive)) {
            part.chop(4);
        }
        part = part.trimmed();
        if (part.startsWith(QLatin1Char('[')) && part.endsWith(QLatin1Char(']')))
            part = part.mid(1, part.size() - 2);
        int f = findField(part);
        if (f < 0)
            throw SysError(QStringLiteral("排序字段不存在：") + part, 1);
        keys.push_back({f, desc});
    }
    sortKeys_ = std::move(keys);
    sortText_ = spec;
    notify([&](DataSetObserver* o) { o->dsAboutToReset(); });
    rebuildView(true);
    touch();
    notify([&](DataSetObserver* o) { o->dsReset(); });
}

void DataSet::applySort()
{
    // With no keys or fewer than two rows there is nothing to order.
    if (sortKeys_.empty() || view_.size() < 2)
        return;
    // Text keys are decoded once, not at every comparison.
    struct Key {
        int field;
        bool desc;
        bool text;
        std::vector<QString> strings; // by position in `view_` order before sorting
    };
    std::vector<Key> keys;
    // Maps a physical row to its place in the view before sorting, so the strings read once can be
    // found by physical row while the view is being reordered.
    std::vector<int> pos(rows_.size(), -1);
    for (size_t i = 0; i < view_.size(); ++i)
        pos[size_t(view_[i])] = int(i);
    for (const auto& sk : sortKeys_) {
        const Field& f = fields_[size_t(sk.field)];
        // Lookup fields are always compared as text, even when the looked-up value is a number.
        Key k{sk.field, sk.desc, f.kind == FieldKind::Lookup || f.store == Store::Text, {}};
        if (k.text) {
            k.strings.reserve(view_.size());
            for (int phys : view_)
                k.strings.push_back(storedValue(phys, sk.field).toString());
        }
        keys.push_back(std::move(k));
    }
    auto before = [&](int a, int b) {
        for (const auto& k : keys) {
            int c;
            if (k.text) {
                const Field& f = fields_[size_t(k.field)];
                bool na, nb;
                // Lookup values have no column, so a null string stands for null. Other text
                // fields use the column's null flags. Nulls sort first in both cases.
                if (f.kind == FieldKind::Lookup) {
                    na = k.strings[size_t(pos[size_t(a)])].isNull();
                    nb = k.strings[size_t(pos[size_t(b)])].isNull();
                } else {
                    na = columns_[size_t(k.field)]->nulls[size_t(a)];
                    nb = columns_[size_t(k.field)]->nulls[size_t(b)];
                }
                c = (na || nb) ? (na == nb ? 0 : (na ? -1 : 1))
                               : k.strings[size_t(pos[size_t(a)])].compare(k.strings[size_t(pos[size_t(b)])]);
            } else {
                c = columns_[size_t(k.field)]->compare(size_t(a), size_t(b));
            }
            if (c != 0)
                return k.desc ? c > 0 : c < 0;
        }
        return false;
    };
    // Rows that came in the order asked for (a query's own ORDER BY) need no sort.
    if (!std::is_sorted(view_.begin(), view_.end(), before))
        std::stable_sort(view_.begin(), view_.end(), before);
}

void DataSet::rebuildView(bool keepPosition)
{
    // Saved before the view is cleared, since bookmark() reads it.
    int bm = keepPosition ? bookmark() : -1;
    view_.clear();
    view_.reserve(rows_.size());
    for (size_t r = 0; r < rows_.size(); ++r) {
        RowState s = rows_[r];
        if (s == RowState::Deleted || s == RowState::Discarded)
            continue;
        // The filter sees physical row numbers. The row being edited is kept even when the filter
        // would reject it.
        if (filter_ && !(editing() && int(r) == editPhys_) && !filter_(*this, int(r)))
            continue;
        view_.push_back(int(r));
    }
    applySort();
    cur_ = view_.empty() ? -1 : 0;
    // The cursor returns to the bookmarked row if it is still visible, or else goes to the first
    // row. Example: a bookmarked row now filtered out leaves the cursor at 0.
    if (bm >= 0) {
        auto it = std::find(view_.begin(), view_.end(), bm);
        if (it != view_.end())
            cur_ = int(it - view_.begin());
    }
    // bof means the first row or an empty set; eof is set only when the set is empty.
    bof_ = cur_ <= 0;
    eof_ = view_.empty();
}

// ---------------------------------------------------------------- observers

void DataSet::addObserver(DataSetObserver* o)
{
    // Adding the same observer twice has no effect, so it gets each notification once.
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end())
        observers_.push_back(o);
}

void DataSet::removeObserver(DataSetObserver* o)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

void DataSet::notifyReset()
{
    // Nothing is sent while controls are disabled; enableControls sends one reset at the end.
    if (disabled_)
        return;
    for (auto* o : observers_)
        o->dsAboutToReset();
    for (auto* o : observers_)
        o->dsReset();
}

// Any change to the data bumps this, which makes cached lookup indexes rebuild on their next use.
void DataSet::touch() { ++version_; }

// An approximate byte count from the capacities of the row states, the view and every column.
size_t DataSet::memoryUsage() const
{
    size_t n = rows_.capacity() + view_.capacity() * sizeof(int);
    for (const auto& c : columns_)
        if (c)
            n += c->memory();
    return n;
}

} // namespace kv
