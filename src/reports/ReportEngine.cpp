// Filling templates: the marker table, header and detail values, rows and pages.
#include "reports/ReportEngine.h"

#include "core/DataSet.h"
#include "reports/Xlsx.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>

#include <new>

namespace kv::reports {

// Maps a stage code to the text shown before the system message. Refused yields an empty prefix,
// so its message is shown exactly as given, and any unlisted code gets the generic unknown-error
// text.
QString ReportError::stagePrefix(int stage)
{
    switch (stage) {
    case Refused: return {};
    case TempFile: return QStringLiteral("错误，未能创建报表临时文件:\r\n");
    case 500: return QStringLiteral("调用Excel程序时发生错误，系统信息:\r\n");
    case Open: return QStringLiteral("打开报表模板时发生错误，系统信息:\r\n");
    case Fill: return QStringLiteral("填充报表数据时发生错误，请检查报表格式是否正确，系统信息:\r\n");
    case Preview: return QStringLiteral("预览报表时发生错误，系统信息:\r\n");
    case File: return QStringLiteral("报表保存为文件时发生错误，系统信息:\r\n");
    case Printer: return QStringLiteral("打印错误或被用户取消，系统信息:\r\n");
    default: return QStringLiteral("发生未知错误,系统消息：\r\n");
    }
}

// A linear scan that ignores case. When two columns differ only in case, the first one wins, so a
// marker always resolves to the earlier field.
int ReportData::indexOf(const QString& name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Copies field names and type codes in field order, so `columns[i]` and `types[i]` describe the
// same field. Each record then becomes one row holding exactly fieldCount values, taken by
// `rowValue` in the data set's current record order.
ReportData ReportData::fromDataSet(const DataSet& ds)
{
    ReportData d;
    for (int f = 0; f < ds.fieldCount(); ++f) {
        d.columns << ds.fieldAt(f).name;
        d.types.push_back(ds.fieldAt(f).dataType);
    }
    d.rows.reserve(size_t(ds.recordCount()));
    for (int r = 0; r < ds.recordCount(); ++r) {
        QVariantList row;
        row.reserve(ds.fieldCount());
        for (int f = 0; f < ds.fieldCount(); ++f)
            row << ds.rowValue(r, f);
        d.rows.push_back(std::move(row));
    }
    return d;
}

namespace {

// Compared with the comment text after trimming and upper-casing, so "first row" and " First Row "
// both match.
const QString kFirstRow = QStringLiteral("FIRST ROW");

// Days since 1899-12-30, the spreadsheet's date numbers.
double excelSerial(const QDateTime& dt)
{
    static const QDate epoch(1899, 12, 30);
    // For example, 1900-01-01 12:00 is 2 days after the epoch, plus 43200000 ms / 86400000 = 0.5,
    // giving 2.5. Dates before the epoch give negative numbers.
    return double(epoch.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

// One value into one cell.  Text never becomes a formula unless the template cell held one.
void writeValue(Workbook& wb, int r, int c, int type, const QVariant& v, bool formulaAllowed)
{
    // A null or invalid value clears only the cell's content. `clearValue` acts only on a cell
    // that already exists, so the template's style stays and no new cell is made.
    if (v.isNull() || !v.isValid()) {
        wb.clearValue(r, c);
        return;
    }
    switch (type) {
    // Numeric: a value that does not convert to a double is not dropped; the switch breaks and the
    // value is written as text by the code below.
    case 1: {
        bool ok = false;
        double d = v.toDouble(&ok);
        if (ok) {
            wb.setNumber(r, c, d);
            return;
        }
        break;
    }
    case 2: {
        // Dates are dates in the sheet, shown in the cell's own date format or as yyyy-mm-dd.
        const bool isDate = v.typeId() == QMetaType::QDate;
        // A plain QDate becomes midnight, so its time part is zero and `dateStyle` below picks a
        // date-only format.
        const QDateTime dt = isDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
        if (!dt.isValid()) {
            wb.setText(r, c, v.toString());
            return;
        }
        // The template cell's style is read before writing. `dateStyle` keeps that style when its
        // number format already shows dates; otherwise it returns a copy formatted yyyy-mm-dd,
        // with hh:mm:ss added when the time is not midnight.
        const Cell* before = wb.cell(r, c);
        const int style = before ? before->style : -1;
        wb.setNumber(r, c, excelSerial(dt));
        // The cell is known to exist here, because `setNumber` has just written it with a finite
        // serial.
        wb.rowAt(r).at(c).style = wb.dateStyle(style, dt.time() != QTime(0, 0));
        return;
    }
    case 3:
        wb.setBool(r, c, v.toBool());
        return;
    default:
        break;
    }
    // Text, memo, other types and numbers that failed to convert all arrive here. A formula is
    // made only when the template cell held one and the value starts with "=" followed by
    // something: "=A1*2" becomes the formula A1*2, while a lone "=" stays text.
    QString s = v.toString();
    if (formulaAllowed && s.startsWith(QLatin1Char('=')) && s.size() > 1)
        wb.setFormula(r, c, s.mid(1));
    else
        wb.setText(r, c, s);
}

// Called on the untouched template before any value is written, so it reports whether the marker's
// cell held a formula in the template itself.
bool holdsFormula(const Workbook& wb, int r, int c)
{
    const Cell* cell = wb.cell(r, c);
    return cell && cell->formula;
}

// `col` is the sheet column and `field` is the index into the data's columns. A `restricted` entry
// is recognised but skipped when writing, and `formula` lets "=" values replace the template's
// formula.
struct DetailColumn { int col; int field; bool restricted; bool formula; };
struct HeaderCell { int row; int col; int field; bool restricted; bool formula; };

void fill(Workbook& wb, const ReportRun& run, const ReportData* header, const ReportData* detail, FilledReport& out)
{
    std::vector<Comment>& comments = wb.comments();
    // The same message serves both cases: no comments at all, or more than kMaxComments.
    const QString noMarkers = QStringLiteral("错误！此报表模板打印页内没有批注或批注数量多于") + QString::number(kMaxComments) + QStringLiteral("个");
    if (comments.empty() || int(comments.size()) > kMaxComments)
        throw ReportError::exact(ReportError::Fill, noMarkers);

    // The marker table: the FIRST ROW entry, then every other comment in order.
    int firstIndex = -1, F = 0, firstCol = 0;
    bool twice = false;
    struct Entry { size_t comment; QString text; bool recognised = false; };
    std::vector<Entry> entries;
    // The scan stops at a second FIRST ROW, leaving later comments out of `entries`. The error
    // below is thrown in that case anyway.
    for (size_t i = 0; i < comments.size(); ++i) {
        QString text = comments[i].text.trimmed().toUpper();
        if (text == kFirstRow) {
            if (firstIndex >= 0) {
                twice = true;
                break;
            }
            firstIndex = int(i);
            F = comments[i].row;
            firstCol = comments[i].col;
            continue;
        }
        entries.push_back({i, text});
    }
    Q_UNUSED(firstCol);
    if (firstIndex < 0 || twice)
        throw ReportError::exact(ReportError::Fill, QStringLiteral("错误！报表模板必须有且只有一个首行批注(First Row).."));

    // With no detail data, n is 0 and L = F - 1, so the data area is empty.
    const int n = detail ? int(detail->rows.size()) : 0;
    const int L = F + n - 1;
    auto restricted = [](const QStringList& list, const QString& name) { return list.contains(name, Qt::CaseInsensitive); };

    std::vector<DetailColumn> detailColumns;
    std::vector<HeaderCell> headerCells;
    const std::pair<const char*, const QString*> sysValues[] = {
        {"SYSCOCODE", &run.companyCode}, {"SYSCODESC", &run.companyName},
        {"SYSCOPRINTTITLE1", &run.printTitle1}, {"SYSCOPRINTTITLE2", &run.printTitle2},
        {"SYSCOPRINTTITLE3", &run.printTitle3}, {"SYSLOGUSERCODE", &run.userCode},
        {"SYSLOGUSERNAME", &run.userName}};
    for (Entry& e : entries) {
        const Comment& c = comments[e.comment];
        // Only markers on row F can be detail columns. The field must exist and have type 0 to 3,
        // so binary and memo fields are not detail columns.
        if (detail && c.row == F) {
            int f = detail->indexOf(e.text);
            int type = f >= 0 && size_t(f) < detail->types.size() ? detail->types[size_t(f)] : -1;
            if (f >= 0 && type >= 0 && type <= 3) {
                detailColumns.push_back({c.col, f, restricted(run.restrictedDetailFields, detail->columns[f]), holdsFormula(wb, c.row, c.col)});
                e.recognised = true;
            }
        }
        if (header) {
            int f = header->indexOf(e.text);
            // While detail data exists, rows F and F + 1 are reserved for the two template data
            // rows. A header marker there would be copied into every data row, so it is not taken.
            // Without detail data, a header marker may sit in row F.
            if (f >= 0 && !(detail && (c.row == F || c.row == F + 1))) {
                headerCells.push_back({c.row, c.col, f, restricted(run.restrictedHeaderFields, header->columns[f]), holdsFormula(wb, c.row, c.col)});
                e.recognised = true;
            }
        }
        // The report name is written but the entry is not marked recognised, so `clearMarkers`
        // leaves this comment in place.
        if (e.text == QLatin1String("XLSREPORTNAME")) {
            wb.setText(c.row, c.col, run.reportName);
            continue;
        }
        for (const auto& [name, value] : sysValues)
            if (e.text == QLatin1String(name)) {
                wb.setText(c.row, c.col, *value);
                e.recognised = true;
            }
    }
    // The template is refused when no marker maps to any field, even if system values were
    // written.
    if (detailColumns.empty() && headerCells.empty())
        throw ReportError::exact(ReportError::Fill,
                                 QStringLiteral("无效的报表模板，没有任何批注列对应到数据字段名称..\r\n(注意：当有明细表时，First Row行及其次行不能用于打印表头字段)"));

    // Header cells.
    if (header && !header->rows.empty()) {
        // Only the first header row is used; any further rows are ignored.
        const QVariantList& row = header->rows.front();
        for (const HeaderCell& h : headerCells) {
            if (h.restricted)
                continue;
            // When `types` is shorter than `columns`, the field is treated as text (0).
            const int type = size_t(h.field) < header->types.size() ? header->types[size_t(h.field)] : 0;
            const QVariant v = h.field < row.size() ? row[h.field] : QVariant();
            if (type != 4) {
                writeValue(wb, h.row, h.col, type, v, h.formula);
                continue;
            }
            // Binary header fields (type 4) become pictures only when `usesImages` is set and the
            // value is non-empty. Otherwise the cell is left as the template has it.
            if (!run.usesImages || v.isNull())
                continue;
            const QByteArray bytes = v.toByteArray();
            if (bytes.isEmpty())
                continue;
            // The picture covers the whole merged area containing the marker cell, or that one
            // cell when it is not merged.
            CellRange over{h.row, h.col, h.row, h.col};
            if (const CellRange* m = wb.mergeAt(h.row, h.col))
                over = *m;
            try {
                wb.addPicture(over, bytes);
            } catch (const XlsxError& e) {
                // The field name is put in front of the picture error. `fillTemplate` then turns
                // this XlsxError into a Fill-stage ReportError.
                throw XlsxError(QStringLiteral("表头字段 %1 的%2").arg(header->columns[h.field], e.text()));
            }
        }
    }

    // Data rows: n + P rows formatted like row F.
    if (detail) {
        const int R = run.rowPerPage;
        // P pads the last page to R rows. For example, R = 10 and n = 23 gives 23 % 10 = 3, so P =
        // 7 and the data area has 30 rows; n = 20 gives P = 0. Without pagination (R = 0), P is 0.
        const int P = R > 0 && n % R != 0 ? R - n % R : 0;
        // The template supplies two data rows, F and F + 1, so R - 2 rows are inserted after F.
        // Then every row F + 1 through F + R - 1 is made a copy of row F, and the footer is pushed
        // below the R rows.
        if (n == 0 && R > 2) {
            wb.insertRows(F + 1, R - 2);
            wb.fillSeries(F, F, F + R - 1);
        } else if (n > 2) {
            // For example, n = 23 and P = 7: 28 rows are inserted at F + 1, and rows F + 1 through
            // F + 29 copy row F, giving 30 data rows ahead of the footer.
            wb.insertRows(F + 1, n + P - 2);
            wb.fillSeries(F, F, L + P);
        } else if (n == 2) {
            if (P > 0)
                wb.insertRows(F + 1, P);
            wb.fillSeries(F, F, L + P);
        } else if (n == 1) {
            // P < 1 means R is 0 or 1, so one row is needed. The second template row, F + 1, is
            // deleted and the footer moves up one row.
            if (P < 1) {
                wb.deleteRows(L + P + 1, 1);
            } else {
                // For example, R = 4: P = 3, so 1 + 3 rows are needed. Two rows come from the
                // template and P - 1 = 2 are inserted, then F + 1 through F + 3 copy row F.
                if (P > 1)
                    wb.insertRows(F + 1, P - 1);
                wb.fillSeries(F, F, F + P);
            }
        }
        // An empty report with R <= 2 leaves the template untouched and reports 0 data rows.
        out.dataRows = n == 0 ? (R > 2 ? R : 0) : n + P;

        // Only the first n rows receive values. The padding rows keep what `fillSeries` copied
        // from row F, including numbers stepped by their distance from F.
        for (int k = 0; k < n; ++k) {
            const QVariantList& row = detail->rows[size_t(k)];
            for (const DetailColumn& dc : detailColumns) {
                if (dc.restricted)
                    continue;
                writeValue(wb, F + k, dc.col, detail->types[size_t(dc.field)], dc.field < row.size() ? row[dc.field] : QVariant(),
                           dc.formula);
            }
        }

        // Pages: from the last boundary up, so earlier row numbers stay valid.
        if (R > 0 && n > R) {
            // Ceiling division: n = 23 and R = 10 give 3 pages.
            const int pages = (n + R - 1) / R;
            const int Ft = run.footerRow;
            // The row just after the data area, where the template's footer block now starts.
            int footerTop = F + n + P;
            // Boundaries are handled from the bottom up. For example, F = 5, R = 10 and 3 pages:
            // first b = 25, then b = 15. Inserting at 25 leaves row 15 where it was.
            for (int i = pages - 1; i >= 1; --i) {
                const int b = F + i * R;
                // The break is placed at b before the insert. `insertRows` then shifts it by Ft,
                // so the new page begins just after the copied footer.
                if (run.forcePageLine)
                    wb.addRowBreak(b);
                if (Ft > 0) {
                    // Inserting Ft rows at b pushes the original footer down by Ft. `footerTop` is
                    // advanced first, so `copyRows` reads the footer from its new place into the
                    // gap at b.
                    wb.insertRows(b, Ft);
                    footerTop += Ft;
                    wb.copyRows(footerTop, Ft, b);
                }
            }
            out.pages = pages;
        }
    }

    if (run.hideZeros)
        wb.setShowZeros(false);
    // Only FIRST ROW and the markers that took effect are marked. They are removed when the
    // workbook is saved, so comment indexes stay valid until then.
    if (run.clearMarkers) {
        comments[size_t(firstIndex)].remove = true;
        for (const Entry& e : entries)
            if (e.recognised)
                comments[e.comment].remove = true;
    }
}

} // namespace

// The limits are checked before the template is opened; Refused errors carry their text unchanged.
FilledReport fillTemplate(const ReportRun& run, const ReportData* header, const ReportData* detail)
{
    if (detail) {
        if (detail->columns.size() > kMaxDetailColumns)
            throw ReportError::exact(ReportError::Refused, QStringLiteral("查询数据列数多于255列.."));
        if (detail->rows.size() > size_t(kMaxDetailRows))
            throw ReportError::exact(ReportError::Refused, QStringLiteral("错误，要打印的数据多于") + QString::number(kMaxDetailRows)
                                                               + QStringLiteral("行，请先缩小查询范围..."));
    }
    const QString name = QStringLiteral("报表模板“%1”：").arg(run.reportName);
    // Failures while opening are reported under the Open stage, and failures while filling or
    // saving under Fill. Either way the template's name is put in front, and running out of memory
    // is reported as a message instead of escaping.
    Workbook wb;
    try {
        wb.open(run.templateXlsx);
    } catch (const XlsxError& e) {
        throw ReportError(ReportError::Open, name + e.text());
    } catch (const std::bad_alloc&) {
        throw ReportError(ReportError::Open, name + QStringLiteral("内存不足"));
    }
    FilledReport out;
    try {
        fill(wb, run, header, detail, out);
        // `save` serialises the workbook as filled, so the returned bytes reflect every row
        // operation above.
        out.xlsx = wb.save();
    } catch (const XlsxError& e) {
        throw ReportError(ReportError::Fill, name + e.text());
    } catch (const std::bad_alloc&) {
        throw ReportError(ReportError::Fill, name + QStringLiteral("内存不足"));
    }
    return out;
}

// ---------------------------------------------------------------------------- exports

namespace {

// The framework's display formats in the spreadsheet's words.
QString sheetFormat(int type, const QString& format)
{
    // An empty format means yyyy-MM-dd. Every upper-case M is lowered to m, so "yyyy-MM-dd"
    // becomes "yyyy-mm-dd".
    if (type == 2) {
        QString f = format.isEmpty() ? QStringLiteral("yyyy-MM-dd") : format;
        f.replace(QLatin1String("AP"), QLatin1String("AM/PM"));
        return f.replace(QLatin1Char('M'), QLatin1Char('m'));
    }
    if (type == 1) {
        // "0.######" shows a bare point on whole numbers in a spreadsheet: general instead.
        int dot = format.indexOf(QLatin1Char('.'));
        // "0.##" and "#,##0.00#" go to general format, while "0.00" and "#,##0", which have no "#"
        // after a point, are kept unchanged.
        if (format.isEmpty() || (dot >= 0 && format.indexOf(QLatin1Char('#'), dot) >= 0))
            return {};
        return format;
    }
    return {};
}


} // namespace

QByteArray tableXlsx(const QString& sheetName, const std::vector<TableColumn>& columns,
                     const std::vector<QVariantList>& rows, const QVariantList& footer)
{
    Workbook wb;
    try {
        // Sheet names may not hold []:*?/\ and have at most 31 characters.
        QString name = sheetName.left(31);
        for (QChar& ch : name)
            if (QStringLiteral("[]:*?/\\").contains(ch)) ch = QLatin1Char('_');
        wb.create(name.trimmed().isEmpty() ? QStringLiteral("Sheet1") : name);
        // The title style is bold with no number format. Each column then gets its own style
        // index, in the same order as `columns`.
        const int titleStyle = wb.addCellStyle({}, true);
        std::vector<int> styles;
        for (const TableColumn& c : columns)
            styles.push_back(wb.addCellStyle(sheetFormat(c.dataType, c.format), false));
        // Titles go in row 1, starting at column 1, so data column c lands in sheet column c + 1.
        for (size_t c = 0; c < columns.size(); ++c) {
            wb.setText(1, int(c + 1), columns[c].title);
            wb.rowAt(1).at(int(c + 1)).style = titleStyle;
            if (columns[c].width > 0)
                wb.setColumnWidth(int(c + 1), columns[c].width);
        }
        auto put = [&](int r, const QVariantList& values) {
            // Values beyond the column count are ignored. A short row leaves its remaining cells
            // unwritten and unstyled.
            for (size_t c = 0; c < columns.size() && c < size_t(values.size()); ++c) {
                const QVariant& v = values[qsizetype(c)];
                const int col = int(c + 1);
                // Valid dates are written as bare serial numbers, so they show through the
                // column's own date format instead of going through `dateStyle`.
                if (columns[c].dataType == 2 && !v.isNull() && v.toDateTime().isValid())
                    wb.setNumber(r, col, excelSerial(v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime()));
                else
                    writeValue(wb, r, col, columns[c].dataType, v, false);
                // `find` rather than `at`, so a null value that made no cell does not get an empty
                // styled one.
                if (Cell* cell = wb.rowAt(r).find(col))
                    cell->style = styles[c];
            }
        };
        // Data starts at row 2, and the footer row follows directly after the last data row.
        int r = 2;
        for (const QVariantList& row : rows)
            put(r++, row);
        if (!footer.isEmpty())
            put(r, footer);
        return wb.save();
    } catch (const XlsxError& e) {
        throw ReportError(ReportError::File, e.text());
    }
}

void writeTableXlsx(const QString& path, const QString& sheetName, const std::vector<TableColumn>& columns,
                    const std::vector<QVariantList>& rows, const QVariantList& footer)
{
    const QByteArray bytes = tableXlsx(sheetName, columns, rows, footer);
    // QSaveFile writes to a temporary file and replaces the target only on `commit`, so a failed
    // write leaves any existing file at path as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw ReportError(ReportError::File, path + QStringLiteral("\r\n") + f.errorString());
}

} // namespace kv::reports
