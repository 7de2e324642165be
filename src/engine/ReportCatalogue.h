#pragma once
// The report catalogue's rules, apart from its windows: which reports a user may run, the
// checks of a report's name, and the template actions that write (import, save as, a template
// edited outside the program, export).  Templates are stored as the .xlsx workbook's bytes.
#include "core/Db.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>

namespace kv {

class Session;

inline constexpr int kReportCatalogue = 100142;

// The module reports offered in a window of `kind` (0 list, 1 edit, 2 extra) of module
// `modCode`: switched on, and either granted to nobody or granted to the user.  Rows Sid,
// ModCode, RptName in print order.
Result availableModuleReports(Session& s, int modCode, int kind);
// A general report runs only for the users it is granted to.
bool generalReportAllowed(Session& s, int sid);

// A report name: not empty, none of the nine characters a file name cannot hold.
void checkReportName(Session& s, const QString& name);

// The bytes of a template file: an .xlsx workbook as it is; an .xls workbook through the
// converter the reports library installs.  Refused with a message when the file is missing
// or is no workbook.
QByteArray readTemplateFile(Session& s, const QString& path);
using XlsConverter = std::function<QByteArray(const QString& xlsPath)>;
void setXlsConverter(XlsConverter converter);

struct ReportImport {
    QString file;
    QString name;
    int modCode = 0;    // module report: its module; general report: 0
    bool general = false;
    int kind = 0;       // window kind of a module report
};
// Checks, stores the template under a new number and (for a general report) grants it to the
// importing user, in one transaction; returns the new report's key.
int importReport(Session& s, const ReportImport& r);

// Copies report `sid` under `name` as a general report or as a report of `modCode`, in one
// transaction; returns the new key.
int saveReportAs(Session& s, int sid, const QString& name, bool general, int modCode);

// Writes the template of report `sid` to `path` (the caller asked about replacing a file).
void exportReport(Session& s, int sid, const QString& path);

// Stores a template edited outside the program, with the stamps, the history line and the
// event log of a template change.
void storeEditedTemplate(Session& s, int sid, const QByteArray& bytes);

// Opens a template file for editing outside the program (the spreadsheet program of the
// desktop); returns false when it could not be started.  Tests replace it.
using TemplateEditor = std::function<bool(const QString& path)>;
TemplateEditor& templateEditor();

} // namespace kv
