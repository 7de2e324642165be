/*
 * Runs one fuzz input through the report engine: the bytes become the template, either as they are
 * or, when they start with "@@@ ", rebuilt into a zip from parts written as text. The template is
 * filled with a fixed header row and seven detail rows, with paging, footer copies, page lines and
 * pictures switched on. A refusal by zipParts or fillTemplate ends the run quietly; only a filled
 * workbook that Workbook cannot open again calls abort, which the fuzzer and the corpus replay see
 * as a crash.
 */
#include "reports/FuzzTemplate.h"

#include "reports/ReportEngine.h"
#include "reports/Xlsx.h"

#include <QtCore/QDate>

#include <cstdio>
#include <cstdlib>

namespace kvtest {

void fuzzTemplateReader(const uint8_t* data, size_t size)
{
    using namespace kv::reports;
    // Bytes for the header's type-4 column P, so the picture path runs when a template marks P.
    static const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    ReportRun run;
    run.templateXlsx = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    // Packages written out as text ("@@@ name" lines before each part) reach the XML readers
    // directly: mutations of a compressed zip mostly break its compression.
    if (run.templateXlsx.startsWith("@@@ ")) {
        std::vector<std::pair<std::string, std::string>> parts;
        // Parts are separated by byte 1; in each chunk the first line is the part name and the
        // rest its content, and a chunk without a newline is skipped.
        for (const QByteArray& chunk : run.templateXlsx.mid(4).split('\x01')) {
            qsizetype nl = chunk.indexOf('\n');
            if (nl < 0) continue;
            parts.emplace_back(chunk.left(nl).toStdString(), chunk.mid(nl + 1).toStdString());
        }
        try {
            run.templateXlsx = zipParts(parts);
        } catch (const XlsxError&) {
            return;
        }
    }
    run.reportName = QStringLiteral("fuzz");
    run.rowPerPage = 3;
    run.footerRow = 1;
    run.forcePageLine = true;
    run.usesImages = true;
    // The size's parity switches marker clearing, and size % 3 == 0 fills without detail, so one
    // corpus reaches both paths.
    run.clearMarkers = size % 2 == 0;
    ReportData header;
    header.columns = {"A", "B", "P"};
    header.types = {0, 1, 4};
    // A text value that looks like a formula, to reach the code that writes formula-like text.
    header.rows.push_back({QStringLiteral("=x"), 1.5, png});
    ReportData detail;
    detail.columns = {"A", "B", "C"};
    detail.types = {0, 1, 2};
    for (int i = 0; i < 7; ++i)
        detail.rows.push_back({QStringLiteral("r%1").arg(i), i, QDate(2024, 1, 1 + i)});
    FilledReport out;
    try {
        out = fillTemplate(run, &header, size % 3 == 0 ? nullptr : &detail);
    } catch (const ReportError&) {
        return;
    }
    try {
        Workbook back;
        back.open(out.xlsx);
        (void)back.cellText(1, 1);
    } catch (const XlsxError& e) {
        std::fprintf(stderr, "a filled workbook cannot be read back: %s\n", e.what());
        std::abort();
    }
}

} // namespace kvtest
