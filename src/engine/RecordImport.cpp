// Importing records from a file: reading it, matching its columns, checking and writing its
// rows all or none.
#include "engine/RecordImport.h"

#include "core/DataSet.h"
#include "core/Db.h"
#include "core/Errors.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlText.h"
#include "engine/DocFields.h"
#include "engine/Module.h"
#include "engine/Numbering.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QStringDecoder>

#include <map>

namespace kv {

// ---------------------------------------------------------------- one record's checks

void RecordCheck::fail(const QString& message)
{
    // In StopAtFirst mode `refuse` ends the check at this message, so the line below only runs for
    // the import, which collects the message and goes on with the row's other rules.
    if (mode == StopAtFirst)
        refuse(session, message);
    // Duplicates are dropped, so a rule that fails twice on one row is listed once in the preview.
    if (!errors.contains(message))
        errors << message;
}

QString RecordCheck::text(const QString& field) const
{
    // A field the data set lacks gives empty text instead of being read by a name that is not
    // there.
    const int f = data.findField(field);
    return f < 0 ? QString() : data.value(field).toString().trimmed();
}

bool RecordCheck::isNull(const QString& field) const
{
    const int f = data.findField(field);
    // An absent field counts as null, so `number` gives 0.0 for it, as it does for a null value.
    return f < 0 || data.value(field).isNull();
}

double RecordCheck::number(const QString& field) const { return isNull(field) ? 0.0 : data.value(field).toDouble(); }

void RecordCheck::trim(const QString& field)
{
    if (isNull(field))
        return;
    // The value is written back only when blanks were really removed, so an already trimmed field
    // is left untouched.
    const QString v = data.value(field).toString();
    if (v != v.trimmed())
        data.setValue(field, v.trimmed());
}

bool RecordCheck::takenByAnother(const QString& table, const QString& field, const QVariant& value) const
{
    // `Sid<>?` leaves the record itself out. Rows this import has already written in its open
    // transaction are visible to this query, so a value repeated within one file is found just as
    // one already in the table is.
    return session.db
               .run(QStringLiteral("select 1 from ") + sql::identifier(table) + QStringLiteral(" where Sid<>? and ") + sql::identifier(field)
                        + QStringLiteral("=? limit 1"),
                    {sid, value})
               .rows()
           > 0;
}

bool RecordCheck::missing(const QString& table, const QString& column, const QString& value) const
{
    // The match is exact: `value` is compared as given, without trimming or case folding.
    return session.db.run(QStringLiteral("select 1 from ") + sql::identifier(table) + QStringLiteral(" where ") + sql::identifier(column)
                              + QStringLiteral("=? limit 1"),
                          {value})
               .rows()
           == 0;
}

QString keyTakenText(Session& s, const QString& table, const QString& keyField, const QString& keyTitle, int sid, const QString& key)
{
    // Same lookup as `takenByAnother`, but the answer is the message itself. For example, key A01
    // already used by another Sid gives the text naming the key title and the quoted A01; a free
    // key gives empty text.
    if (s.db.run(QStringLiteral("select Sid from ") + sql::identifier(table) + QStringLiteral(" where Sid<>? and ") + sql::identifier(keyField)
                     + QStringLiteral("=? limit 1"),
                 {sid, key})
            .rows()
        == 0)
        return {};
    // The title comes from the caller (the module's KeyFldCDesc in the import), so the message
    // reads in the module's own words.
    return QStringLiteral("已经有") + keyTitle + QStringLiteral("为") + sql::quoted(key) + QStringLiteral("的记录,不可以重复..");
}

// ---------------------------------------------------------------- registry

namespace {

std::map<int, ImportDef>& imports()
{
    // Filled only by `registerImport`; registering a module code again replaces its definition.
    static std::map<int, ImportDef> m;
    return m;
}

XlsxTableReader& xlsxReader()
{
    static XlsxTableReader r;
    return r;
}

} // namespace

void registerImport(int modCode, ImportDef def) { imports()[modCode] = std::move(def); }

const ImportDef* importDef(int modCode)
{
    auto it = imports().find(modCode);
    // The pointer refers into the map, so a later `registerImport` for the same code changes what
    // it points to.
    return it == imports().end() ? nullptr : &it->second;
}

void setXlsxTableReader(XlsxTableReader reader) { xlsxReader() = std::move(reader); }

// ---------------------------------------------------------------- reading files

QString decodeText(const QByteArray& bytes)
{
    // A UTF-8 byte-order mark is removed before decoding, so it never ends up inside the first
    // title.
    QByteArray b = bytes;
    if (b.startsWith("\xEF\xBB\xBF"))
        b.remove(0, 3);
    // Stateless decoding of the whole buffer: any invalid UTF-8 sequence anywhere sends the entire
    // text to GB18030, not just the bad part.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(b);
    if (!utf8.hasError())
        return text;
    // Spreadsheet programs on Chinese systems save text in the national encoding.
    QStringDecoder gb("GB18030");
    // When no GB18030 codec is available, Latin-1 still maps each byte to one character, so
    // nothing is lost or refused.
    if (gb.isValid())
        return gb.decode(b);
    return QString::fromLatin1(b);
}

SheetTable parseCsv(const QString& text)
{
    // `quoted` marks being inside quotes, `any` that the current record has started, and
    // `line`/`recordLine` count file lines so each record keeps the line it began on.
    SheetTable t;
    std::vector<QStringList> records;
    std::vector<int> lines;
    QStringList record;
    QString field;
    bool quoted = false, any = false;
    int line = 1, recordLine = 1;
    auto endRecord = [&] {
        // The field in progress is always added, so a trailing comma yields a final empty field. A
        // record whose fields are all blank is dropped, but the line count goes on.
        record << field;
        field.clear();
        bool blank = true;
        for (const QString& f : record)
            blank = blank && f.trimmed().isEmpty();
        if (!blank) {
            records.push_back(record);
            lines.push_back(recordLine);
        }
        record.clear();
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes is one literal quote: "a""b" gives a"b. Any other
                // quote closes the quoted part.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else
                    quoted = false;
            } else {
                // A line break inside quotes stays in the field but is counted, so the records
                // after it keep their true file line numbers.
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        // The record's line is fixed at its first character outside quotes, not where it ends.
        if (!any)
            recordLine = line;
        any = true;
        // A quote opens quoting even in the middle of a field: ab"c,d" reads as the single field
        // abc,d.
        if (c == QLatin1Char('"'))
            quoted = true;
        else if (c == QLatin1Char(','))
            record << std::exchange(field, QString());
        else if (c == QLatin1Char('\r'))
            continue;
        else if (c == QLatin1Char('\n')) {
            endRecord();
            ++line;
        } else
            field += c;
    }
    // Ends a last record that has no final line break.
    if (any || !field.isEmpty() || !record.isEmpty())
        endRecord();
    if (records.empty())
        return t;
    t.titles = records.front();
    for (size_t i = 1; i < records.size(); ++i) {
        t.rows.push_back(records[i]);
        t.lines.push_back(lines[i]);
    }
    return t;
}

SheetTable readSheetFile(Session& s, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        refuse(s, QStringLiteral("无法打开文件") + path + QStringLiteral(".."));
    const QByteArray bytes = f.readAll();
    // Only the .xlsx suffix, in any case, goes to the installed reader; every other file is read
    // as CSV.
    if (QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0) {
        if (!xlsxReader())
            refuse(s, QStringLiteral("无法读取文件") + path + QStringLiteral(".."));
        // An exception from the reader becomes a refusal naming the file and the reader's message.
        try {
            return xlsxReader()(bytes);
        } catch (const std::exception& e) {
            refuse(s, QStringLiteral("无法读取文件") + path + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    }
    return parseCsv(decodeText(bytes));
}

// ---------------------------------------------------------------- results

int ImportResult::errorRows() const
{
    int n = 0;
    // Counts rows, not errors: a row with three errors counts once.
    for (const ImportRow& r : rows)
        n += r.errors.isEmpty() ? 0 : 1;
    return n;
}

QString ImportResult::report() const
{
    QStringList out;
    if (!unknownColumns.isEmpty())
        out << QStringLiteral("警告：以下列无法识别，不会导入：") + unknownColumns.join(QStringLiteral("，"));
    // Every row is listed, including correct ones, each under its file line number and key.
    for (const ImportRow& r : rows)
        out << QStringLiteral("第") + QString::number(r.line) + QStringLiteral("行 ") + r.code + QStringLiteral("：")
                   + (r.errors.isEmpty() ? QStringLiteral("正确") : r.errors.join(QStringLiteral("；")));
    return out.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------- importing

namespace {

// A file's text as a value of the field's type; false when it is not one (or does not fit
// the column: a whole number for an integer column, no more characters than a text column holds).
bool convert(const QString& text, const Field& field, QVariant& out)
{
    // An empty or blank cell gives null for every type and counts as a valid value.
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        out = QVariant();
        return true;
    }
    switch (field.dataType) {
    // Numbers: thousands separators are removed first, and anything beyond ±123456789012345 is
    // refused. "1,234.5" fits a numeric column but fails an integer one because it is not whole.
    // 3000000000 fails smallint or integer columns but fits bigint.
    case 1: {
        bool ok = false;
        const double v = QString(t).remove(QLatin1Char(',')).toDouble(&ok);
        if (!ok || v < -123456789012345.0 || v > 123456789012345.0)
            return false;
        // smallint, integer, bigint
        const bool whole = field.typeOid == 21 || field.typeOid == 23 || field.typeOid == 20;
        if (whole && (v != double(qint64(v)) || (field.typeOid != 20 && (v < -2147483648.0 || v > 2147483647.0))))
            return false;
        out = whole ? QVariant(qint64(v)) : QVariant(v);
        return true;
    }
    case 3: {
        // Yes and no words are matched without regard to case; anything else is not a boolean.
        static const QStringList yes = {QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("是"), QStringLiteral("y"),
                                        QStringLiteral("yes"), QStringLiteral("√")};
        static const QStringList no = {QStringLiteral("0"), QStringLiteral("false"), QStringLiteral("否"), QStringLiteral("n"), QStringLiteral("no")};
        if (yes.contains(t, Qt::CaseInsensitive))
            out = true;
        else if (no.contains(t, Qt::CaseInsensitive))
            out = false;
        else
            return false;
        return true;
    }
    case 2: {
        // Only two forms are accepted, date with time and date alone; a date alone becomes
        // midnight.
        QDateTime d = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (!d.isValid())
            d = QDateTime(QDate::fromString(t, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        if (!d.isValid())
            return false;
        out = d;
        return true;
    }
    default:
        // Text length is checked in characters; a size of 0 means the length is not checked.
        if (field.size > 0 && t.size() > field.size)
            return false;
        out = t;
        return true;
    }
}

// Fields the file may not set: the key and the document's own columns.
bool stampField(const QString& f)
{
    static const QStringList own = {QStringLiteral("Sid"), QStringLiteral("docNum"), QStringLiteral("docStatus"), QStringLiteral("docHis"),
                                    QStringLiteral("CrBy"), QStringLiteral("CrDate"), QStringLiteral("ChkBy"), QStringLiteral("ChkDate"),
                                    QStringLiteral("AppBy"), QStringLiteral("AppDate"), QStringLiteral("ExpiryDate")};
    // Case-insensitive, so a column titled DOCSTATUS is also kept from the file.
    return own.contains(f, Qt::CaseInsensitive);
}

} // namespace

ImportResult importRecords(Session& s, int modCode, const SheetTable& sheet, const std::vector<std::pair<QString, QString>>& titles,
                           const QString& fileName, bool commit, const ImportProgress& progress)
{
    ImportResult result;
    const ImportDef* def = importDef(modCode);
    const std::optional<ModuleRecord> mod = readModule(s, modCode);
    // The import needs both a registered definition and a module record.
    if (!def || !mod)
        RaiseSysError(s, modCode, QStringLiteral("importRecords调用无效，此模块不能导入数据"), 1);
    // The import must own its transaction: it opens it below and ends it with commit or rollback.
    if (s.db.inTransaction())
        RaiseSysError(s, modCode, QStringLiteral("importRecords调用无效，事务已经开启"), 1);

    DataSet d;
    // `where false` opens an empty data set that carries the table's columns to append rows to.
    d.open(s.db, QStringLiteral("select * from ") + sql::identifier(def->table) + QStringLiteral(" where false"));
    // Columns: by the list's titles, else by the field names.
    struct Target {
        int field = -1;      // data set field
        QString extra;       // or a value for `prepare`
    };
    std::vector<Target> targets;
    for (const QString& rawTitle : sheet.titles) {
        const QString title = rawTitle.trimmed();
        Target t;
        QString name;
        // The first matching title in the list wins. For extra fields, the last match in
        // `extraFields` wins, because that loop does not break.
        for (const auto& [ttl, field] : titles)
            if (ttl.compare(title, Qt::CaseInsensitive) == 0) {
                name = field;
                break;
            }
        if (name.isEmpty())
            name = title;
        for (const QString& e : def->extraFields)
            if (e.compare(name, Qt::CaseInsensitive) == 0)
                t.extra = e;
        // Document-stamp columns get no target, so a file value never reaches them.
        if (t.extra.isEmpty() && !stampField(name))
            t.field = d.findField(name);
        // The document's own columns are known but come from the import itself.
        if (t.field < 0 && t.extra.isEmpty() && !title.isEmpty() && !(stampField(name) && d.hasField(name)))
            result.unknownColumns << title;
        targets.push_back(t);
    }
    const QString keyField = mod->KeyFldName.trimmed();

    // Opened with 0 here; ended with 1 when the rows are kept and 2 when they are discarded,
    // further below.
    BaseTransaction(s, 0);
    try {
        const int total = int(sheet.rows.size());
        for (size_t r = 0; r < sheet.rows.size(); ++r) {
            // `progress` is asked before each row; a false answer marks the result cancelled, and
            // cancelled results are rolled back.
            if (progress && !progress(int(r), total)) {
                result.cancelled = true;
                break;
            }
            const QStringList& cells = sheet.rows[r];
            ImportRow row;
            row.line = r < sheet.lines.size() ? sheet.lines[r] : int(r) + 2;
            d.append();
            // Defaults are set before the cells, so a file value overrides a default; an empty or
            // missing cell keeps it.
            if (def->defaults)
                def->defaults(s, d);
            QVariantMap extra;
            // Cells beyond the titles are ignored, and a short row simply sets fewer fields.
            for (size_t c = 0; c < targets.size() && c < size_t(cells.size()); ++c) {
                const Target& t = targets[c];
                if (!t.extra.isEmpty()) {
                    extra.insert(t.extra, cells[qsizetype(c)].trimmed());
                    continue;
                }
                if (t.field < 0)
                    continue;
                const Field& f = d.fieldAt(t.field);
                QVariant v;
                // An invalid value is reported and the field keeps its default, so the row's other
                // cells and checks still run and all errors are listed together.
                if (!convert(cells[qsizetype(c)], f, v)) {
                    row.errors << sql::quoted(sheet.titles[qsizetype(c)].trimmed()) + QStringLiteral("的值") + sql::quoted(cells[qsizetype(c)].trimmed())
                                      + QStringLiteral("无效..");
                    continue;
                }
                // An empty cell leaves the value a new record has.
                if (!v.isNull())
                    d.setValue(t.field, v);
            }
            RecordCheck check(s, d, 0, RecordCheck::CollectAll);
            if (def->prepare)
                def->prepare(check, extra);
            if (def->check)
                def->check(check);
            // Uniqueness is checked with sid 0 after the module's own check. Earlier rows of this
            // file are already written behind savepoints, so a key repeated in the file is refused
            // here.
            if (!keyField.isEmpty() && d.hasField(keyField) && !check.text(keyField).isEmpty()) {
                const QString taken = keyTakenText(s, def->table, keyField, mod->KeyFldCDesc.trimmed(), 0, check.text(keyField));
                if (!taken.isEmpty())
                    check.fail(taken);
            }
            row.errors << check.errors;
            if (!keyField.isEmpty())
                row.code = check.text(keyField);
            // A row with errors is cancelled and not written, but the loop goes on, so the preview
            // still lists every row.
            if (!row.errors.isEmpty()) {
                d.cancel();
                result.rows.push_back(row);
                continue;
            }
            // Written as a saved new record is: its number, the stamps and the history line.
            s.db.exec(QStringLiteral("savepoint kv_import_row"));
            try {
                // The preview draws no numbers: a number drawn is never given back.
                if (commit && d.hasField(QStringLiteral("docNum")))
                    d.setValue(QStringLiteral("docNum"), GenerateDocNum(s, modCode, keyCodeFor(QString(), QString())));
                if (d.hasField(QStringLiteral("docStatus")))
                    d.setValue(QStringLiteral("docStatus"), 1);
                if (d.hasField(QStringLiteral("CrBy")))
                    d.setValue(QStringLiteral("CrBy"), s.SysLogUserCode);
                if (d.hasField(QStringLiteral("CrDate")))
                    d.setValue(QStringLiteral("CrDate"), GetServerTime(s));
                // History is written when the module needs approval or the setting does not turn
                // it off.
                if (d.hasField(QStringLiteral("docHis")) && (mod->MustApp() || !s.settings.NoHisIfNoAppNeed))
                    d.setValue(QStringLiteral("docHis"), AddDocHistory(s, QString(), QStringLiteral("导入"), QString()));
                d.post();
                d.applyUpdates(def->table, QStringLiteral("Sid"));
                if (def->afterInsert)
                    def->afterInsert(s, d);
                s.db.exec(QStringLiteral("release savepoint kv_import_row"));
            } catch (const ConnectionLost&) {
                throw;
            } catch (const DbError& e) {
                // A database error undoes only this row and records the message. That error then
                // prevents the final commit.
                s.db.exec(QStringLiteral("rollback to savepoint kv_import_row"));
                d.cancelUpdates();
                row.errors << e.message();
            }
            result.rows.push_back(row);
        }
        if (progress && !result.cancelled)
            progress(total, total);
        // Kept only when committing, not cancelled, with no row in error and at least one row; an
        // empty sheet is rolled back and `written` stays false.
        if (commit && !result.cancelled && result.errorRows() == 0 && !result.rows.empty()) {
            // The event log is written inside the same transaction, so it is kept only together
            // with the rows.
            WriteEventLog(s, modCode, QStringLiteral("Ins"), 0,
                          QStringLiteral("导入") + QFileInfo(fileName).fileName() + QStringLiteral("，共") + QString::number(result.rows.size())
                              + QStringLiteral("行"));
            BaseTransaction(s, 1);
            result.written = true;
        } else
            BaseTransaction(s, 2);
    } catch (...) {
        if (s.db.inTransaction())
            BaseTransaction(s, 2);
        throw;
    }
    return result;
}

} // namespace kv
