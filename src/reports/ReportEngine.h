#pragma once
// The report engine: fills a spreadsheet template (.xlsx) with a report's data, as the output
// window asks for it, without any spreadsheet program.
//
// Template language (cell comments of the active sheet, trimmed, compared without case):
//   FIRST ROW            exactly one: its row F is the first data row; F and F + 1 are the two
//                        template data rows, the footer rows follow
//   <detail field>       in row F: the column of that field of the detail data (types 0–3)
//   <header field>       anywhere else: the cell of that field of the header data; while there
//                        is detail data, a header marker in row F or F + 1 is ignored
//   XLSREPORTNAME, SYSCOCODE, SYSCODESC, SYSCOPRINTTITLE1–3, SYSLOGUSERCODE, SYSLOGUSERNAME
//                        system values, in any cell
// Anything else is left alone; at most 200 comments.
//
// Values: numeric fields are written as numbers, booleans as booleans, everything else as
// text.  Text is never turned into a formula: a value beginning with "=", "+", "-" or "@" is
// written as text — unless the template cell under the marker itself holds a formula, which is
// how a template asks for one; then a value beginning with "=" replaces that formula.
//
// Rows: the data area becomes exactly n + P rows formatted like row F (R rows for an empty
// report with R > 2), P the blank rows that complete the last page of R rows; with n > R the
// pages are separated by copies of the footer block and, with ForcePageLine, page breaks.
#include "reports/ReportError.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <vector>

namespace kv {
class DataSet;
}

namespace kv::reports {

// Rows for a report: the header data (one row) or the detail data.  Data-type codes are those
// of DataSet fields: 0 text, 1 numeric, 2 date-time, 3 boolean, 4 binary, 5 memo, ...
struct ReportData {
    QStringList columns;
    std::vector<int> types;
    std::vector<QVariantList> rows;

    int indexOf(const QString& name) const; // -1 when absent, case-insensitive
    // The visible rows of a data set, in its current order (filter and sort applied).
    static ReportData fromDataSet(const DataSet& ds);
};

struct ReportRun {
    QByteArray templateXlsx;
    QString reportName;                 // XLSREPORTNAME, and the template's name in messages
    QString companyCode, companyName;   // SYSCOCODE, SYSCODESC
    QString printTitle1, printTitle2, printTitle3;
    QString userCode, userName;         // SYSLOGUSERCODE, SYSLOGUSERNAME
    int rowPerPage = 0;                 // R; 0 = no pagination
    int footerRow = 0;                  // Ft
    bool forcePageLine = false;
    bool usesImages = false;            // sysUsesImageInRpt: binary header fields as pictures
    bool hideZeros = false;             // sysRptNotDisplayZeros
    bool clearMarkers = false;          // sysRptDeleteMemo, for output to a file
    QStringList restrictedHeaderFields; // recognised, never written
    QStringList restrictedDetailFields;
};

struct FilledReport {
    QByteArray xlsx;
    int dataRows = 0;   // n + P
    int pages = 1;      // pages of R rows (1 without pagination)
};

constexpr int kMaxDetailRows = 60000;
constexpr int kMaxDetailColumns = 255;
constexpr int kMaxComments = 200;

// Fills the template.  header and detail may be null (not open).  Throws ReportError: the
// template errors and the limits with their exact texts, other failures with the stage's text
// followed by a message that names the template and the problem.
FilledReport fillTemplate(const ReportRun& run, const ReportData* header, const ReportData* detail);

// A grid exported to a new workbook: a title row (bold), one row per data row, an optional
// footer row of sums.  Formats are the framework's ("0.00", "yyyy-MM-dd"); widths in
// characters (0 = default).
struct TableColumn {
    QString title;
    int dataType = 0;
    QString format;
    double width = 0;
};
QByteArray tableXlsx(const QString& sheetName, const std::vector<TableColumn>& columns,
                     const std::vector<QVariantList>& rows, const QVariantList& footer = {});
// Writes it to path (throws ReportError stage File).
void writeTableXlsx(const QString& path, const QString& sheetName, const std::vector<TableColumn>& columns,
                    const std::vector<QVariantList>& rows, const QVariantList& footer = {});

} // namespace kv::reports
