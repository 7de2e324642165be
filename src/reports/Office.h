#pragma once
// LibreOffice (headless) and Poppler: a filled workbook becomes a PDF for preview, page count
// and printing; a template uploaded as .xls becomes .xlsx once, on import.
//
// Every conversion runs soffice with a profile folder of its own (parallel runs would
// otherwise fight over one profile) and a time limit.  Failures throw ReportError with the
// stage the caller names.
#include "reports/ReportError.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace kv::reports {

// The soffice program, empty when LibreOffice is not installed.
QString sofficeProgram();

// Converts the workbook at xlsxPath into outDir; returns the path of the PDF.
QString convertToPdf(const QString& xlsxPath, const QString& outDir, int stage = ReportError::Preview,
                     int timeoutMs = 180000);

// Pages of a PDF file (throws ReportError of the stage when it cannot be read).
int pdfPageCount(const QString& pdfPath, int stage = ReportError::Printer);

// The .xlsx bytes of a workbook file: an .xls is converted, an .xlsx returned as it is.
QByteArray convertXlsToXlsx(const QString& path, int timeoutMs = 180000);

} // namespace kv::reports
