#pragma once
// Records imported from a file (.csv or .xlsx) into a module's table, and the checks one record
// passes, shared by the module's edit window and the import.
//
// A module's check is one function over a RecordCheck.  The edit window runs it stopping at
// the first failure (the message, then the silent stop); the import runs it collecting every
// failure of a row, so the preview lists all of them at once.  The import writes each checked
// row inside one transaction, behind a savepoint, before it checks the next one: a code or a
// name that an earlier row of the file takes is then found by the same query that finds the
// database's, and one rule serves both.  Nothing is committed while any row has an error.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <functional>
#include <vector>

namespace kv {

class DataSet;
class Session;

class RecordCheck {
public:
    enum Mode { StopAtFirst, CollectAll };
    RecordCheck(Session& s, DataSet& d, int sid, Mode mode) : session(s), data(d), sid(sid), mode(mode) {}

    Session& session;
    DataSet& data;   // the record, on its current row
    const int sid;   // 0 for a record not yet saved
    const Mode mode;
    QStringList errors;

    bool importing() const { return mode == CollectAll; }
    // Stops the save with the message, or notes it for the row and goes on.
    void fail(const QString& message);
    // A field's text without surrounding blanks; empty when null or absent.
    QString text(const QString& field) const;
    bool isNull(const QString& field) const;
    double number(const QString& field) const;
    // Drops the blanks around a text field's value (what the table keeps).
    void trim(const QString& field);
    // Another row of `table` holds `value` in `field`.
    bool takenByAnother(const QString& table, const QString& field, const QVariant& value) const;
    // `value` is not found in `column` of `table` (a reference that does not exist).
    bool missing(const QString& table, const QString& column, const QString& value) const;
};

// The header key unique in the module's table: the refusal text, or empty when free.
QString keyTakenText(Session& s, const QString& table, const QString& keyField, const QString& keyTitle, int sid, const QString& key);

// What a module gives the import: its table, the defaults of a new record, the check, what
// is written with each new row, and fields the file names that are not columns of the table.
struct ImportDef {
    QString table;
    std::function<void(Session&, DataSet&)> defaults;
    // Before the check: fields the file gave in another form (a class code, say).
    std::function<void(RecordCheck&, const QVariantMap& extra)> prepare;
    std::function<void(RecordCheck&)> check;
    std::function<void(Session&, DataSet&)> afterInsert;
    QStringList extraFields;    // names of file columns that go to `prepare`
};
void registerImport(int modCode, ImportDef def);
const ImportDef* importDef(int modCode);

// A file's first sheet as text: the first row the titles, the others the records.
struct SheetTable {
    QStringList titles;
    std::vector<QStringList> rows;
    std::vector<int> lines;     // the file's row number of each record (1-based, titles are 1)
};

// Text of a file: UTF-8 (with or without its byte-order mark), else GB18030.
QString decodeText(const QByteArray& bytes);
// Comma-separated values: quoted fields may hold commas, quotes ("") and line breaks; empty
// lines are skipped.
SheetTable parseCsv(const QString& text);
// Reads a .csv or .xlsx file; throws a refusal naming the file when it cannot.
SheetTable readSheetFile(Session& s, const QString& path);
// The reader of .xlsx files, installed by the report engine's layer.
using XlsxTableReader = std::function<SheetTable(const QByteArray&)>;
void setXlsxTableReader(XlsxTableReader reader);

struct ImportRow {
    int line = 0;
    QString code;               // the record's key as read
    QStringList errors;
};
struct ImportResult {
    QStringList unknownColumns;
    std::vector<ImportRow> rows;
    bool written = false;
    bool cancelled = false;     // the user stopped it; nothing was written
    int errorRows() const;
    // The preview's text: the unknown columns, then every row with its errors.
    QString report() const;
};

// Imports the records of `sheet` into module `modCode`.  Titles match fields by the list's
// column titles (`titles`: title → field) or by the field names, without regard to case.
// With `commit` the rows are written when none has an error; otherwise (the preview) nothing is.
// `progress` hears of every row (rows done, all rows); when it answers false the import stops
// and nothing is written.
using ImportProgress = std::function<bool(int done, int total)>;
ImportResult importRecords(Session& s, int modCode, const SheetTable& sheet, const std::vector<std::pair<QString, QString>>& titles,
                           const QString& fileName, bool commit, const ImportProgress& progress = {});

} // namespace kv
