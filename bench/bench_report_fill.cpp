// Filling a report template with 10 000 detail rows over 40 pages (250 rows a page, a footer of
// two rows copied to every page, page breaks), against writing the same cells into the same
// sheet with bare pugixml (the floor: no markers, no row moves, the final layout written
// straight).  Prints the ratio (target 1.5x), the peak memory of each, measured in a child
// process of its own, and the time of the PDF conversion, which is not counted in the target.
#include "reports/Office.h"
#include "reports/ReportEngine.h"
#include "reports/Xlsx.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>

using namespace kv::reports;

namespace {

// 10000 rows / 250 a page = 40 pages; kFirst is the sheet row of the first data row (row 4), where
// the floor starts numbering.
constexpr int kRows = 10000, kPerPage = 250, kFooter = 2, kFirst = 4;

// Prefixed to every XML part except the VML drawing.
const char* const kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The text is pasted in unescaped, so it must not contain XML special characters.
std::string commentXml(const char* ref, const char* text)
{
    return std::string("<comment ref=\"") + ref + "\" authorId=\"0\"><text><r><t>" + text + "</t></r></text></comment>";
}

// The template: title, header, column titles, the two data rows (amount = qty × price), a
// footer of two rows, a last line.
QByteArray makeTemplate()
{
    // Prefix of the relationship Type URIs used in the .rels parts.
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // Rows 4 and 5 are the two data rows, each with an own-row formula in D; row 6 is the total,
    // row 7 the signature line, and row 8 the last line. The legacyDrawing rId2 points to the VML
    // part the comments need.
    std::string sheet = std::string(kDecl) +
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetData>"
        "<row r=\"1\"><c r=\"A1\"/></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>客户：</t></is></c><c r=\"B2\"/></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>物料</t></is></c><c r=\"B3\" t=\"inlineStr\"><is><t>数量</t></is></c>"
        "<c r=\"C3\" t=\"inlineStr\"><is><t>单价</t></is></c><c r=\"D3\" t=\"inlineStr\"><is><t>金额</t></is></c></row>"
        "<row r=\"4\"><c r=\"A4\" s=\"1\"/><c r=\"B4\" s=\"1\"/><c r=\"C4\" s=\"1\"/><c r=\"D4\" s=\"1\"><f>B4*C4</f></c><c r=\"E4\" s=\"1\"/></row>"
        "<row r=\"5\"><c r=\"A5\" s=\"1\"/><c r=\"B5\" s=\"1\"/><c r=\"C5\" s=\"1\"/><c r=\"D5\" s=\"1\"><f>B5*C5</f></c><c r=\"E5\" s=\"1\"/></row>"
        "<row r=\"6\"><c r=\"A6\" t=\"inlineStr\"><is><t>合计</t></is></c><c r=\"D6\"><f>SUM(D4:D5)</f></c></row>"
        "<row r=\"7\"><c r=\"A7\" t=\"inlineStr\"><is><t>制表：</t></is></c><c r=\"B7\"/></row>"
        "<row r=\"8\"><c r=\"A8\" t=\"inlineStr\"><is><t>end</t></is></c></row>"
        "</sheetData><mergeCells count=\"2\"><mergeCell ref=\"A1:C1\"/><mergeCell ref=\"B7:C7\"/></mergeCells>"
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
        "<legacyDrawing r:id=\"rId2\"/></worksheet>";
    // Each comment anchors a name to a cell: B2 matches header()'s column, and A4, B4, C4 and E4
    // match detail()'s columns.
    std::string comments = std::string(kDecl) + "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><authors><author>a</author></authors><commentList>" +
        commentXml("A1", "xlsReportName") + commentXml("B2", "CusCode") + commentXml("A4", "mfCode") + commentXml("B4", "Qty") +
        commentXml("C4", "Price") + commentXml("E4", "Memo") + commentXml("F4", "FIRST ROW") + commentXml("B7", "SYSLOGUSERNAME") +
        "</commentList></comments>";
    // The package parts are the content types, the root relationships, the workbook (with a print
    // area of A1:E8), the workbook relationships, and the styles. In styles, cellXfs entry 1 has
    // number format 2 and a thin border, and it is the s="1" style used on data cells.
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml", std::string(kDecl) +
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
             "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
             "<Override PartName=\"/xl/comments1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml\"/>"
             "</Types>"},
        {"_rels/.rels", std::string(kDecl) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                             "<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", std::string(kDecl) +
             "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
             "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">Sheet1!$A$1:$E$8</definedName></definedNames></workbook>"},
        {"xl/_rels/workbook.xml.rels", std::string(kDecl) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                                            "<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                                            "<Relationship Id=\"rId2\" Type=\"" + rel + "styles\" Target=\"styles.xml\"/></Relationships>"},
        {"xl/styles.xml", std::string(kDecl) +
             "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
             "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"WenQuanYi Micro Hei\"/></font></fonts>"
             "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
             "<borders count=\"2\"><border/><border><left style=\"thin\"/><right style=\"thin\"/><top style=\"thin\"/><bottom style=\"thin\"/></border></borders>"
             "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
             "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
             "<xf numFmtId=\"2\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyBorder=\"1\"/></cellXfs></styleSheet>"},
        {"xl/worksheets/sheet1.xml", sheet},
        {"xl/worksheets/_rels/sheet1.xml.rels", std::string(kDecl) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                                                     "<Relationship Id=\"rId1\" Type=\"" + rel + "comments\" Target=\"../comments1.xml\"/>"
                                                                     "<Relationship Id=\"rId2\" Type=\"" + rel + "vmlDrawing\" Target=\"../drawings/vmlDrawing1.vml\"/></Relationships>"},
        {"xl/comments1.xml", comments},
        {"xl/drawings/vmlDrawing1.vml", "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\"></xml>"},
    };
    return zipParts(parts);
}

const QByteArray& templateBytes()
{
    // Built on first call; main calls it before the benchmarks so building the template is never
    // timed.
    static const QByteArray t = makeTemplate();
    return t;
}

const ReportData& detail()
{
    // Immediately invoked lambda, so the 10000 rows are built once and shared by every fill.
    static const ReportData d = [] {
        ReportData d;
        // columns and types are parallel, and each row lists its values in the same order.
        d.columns = {"mfCode", "Qty", "Price", "Memo"};
        d.types = {0, 1, 1, 0};
        for (int i = 1; i <= kRows; ++i)
            d.rows.push_back({QStringLiteral("MAT-%1").arg(i, 6, 10, QLatin1Char('0')), i % 97 + 1, 12.5 + i % 13,
                              QStringLiteral("批次 %1").arg(i)});
        return d;
    }();
    return d;
}

const ReportData& header()
{
    static const ReportData h = [] {
        ReportData h;
        h.columns = {"CusCode"};
        h.types = {0};
        h.rows.push_back({QStringLiteral("C001")});
        return h;
    }();
    return h;
}

FilledReport engineFill()
{
    // A fresh run for each call, so every iteration pays the full fill from the template bytes.
    ReportRun run;
    run.templateXlsx = templateBytes();
    run.reportName = QStringLiteral("销售订单");
    run.userName = QStringLiteral("张三");
    run.rowPerPage = kPerPage;
    run.footerRow = kFooter;
    run.forcePageLine = true;
    return fillTemplate(run, &header(), &detail());
}

// The floor: the final layout written into the template's sheet with pugixml alone.
QByteArray floorFill()
{
    // Only sheet1 is rewritten; every other part is zipped back unchanged.
    auto parts = unzipParts(templateBytes());
    for (auto& [name, data] : parts) {
        if (name != "xl/worksheets/sheet1.xml")
            continue;
        pugi::xml_document doc;
        doc.load_buffer(data.data(), data.size());
        pugi::xml_node sheetData = doc.document_element().child("sheetData");
        std::vector<pugi::xml_node> rows;
        // Rows are collected before any removal, so the indices are the template's: rows[3] and
        // rows[4] are sheet rows 4 and 5.
        for (pugi::xml_node r : sheetData.children("row")) rows.push_back(r);
        pugi::xml_node footer1 = rows[5], footer2 = rows[6], last = rows[7];
        // Every new row is inserted before the first footer, so data rows and page-footer copies
        // land in order ahead of the original footer.
        pugi::xml_node tail = footer1;
        // Rows 4.. become the pages; the template's data rows go.
        sheetData.remove_child(rows[3]);
        sheetData.remove_child(rows[4]);
        const ReportData& d = detail();
        // xml:space="preserve" keeps leading and trailing spaces in the text.
        auto text = [](pugi::xml_node c, const QString& s) {
            c.append_attribute("t") = "inlineStr";
            pugi::xml_node t = c.append_child("is").append_child("t");
            t.append_attribute("xml:space") = "preserve";
            t.text().set(s.toUtf8().constData());
        };
        // r is the sheet row being written; the cell lambda captures it and the shared ref buffer
        // by reference.
        int r = kFirst;
        char ref[16];
        // Appends a cell with its reference, such as A4, and style 1.
        auto cell = [&](pugi::xml_node row, char col) {
            pugi::xml_node c = row.append_child("c");
            std::snprintf(ref, sizeof ref, "%c%d", col, r);
            c.append_attribute("r") = ref;
            c.append_attribute("s") = "1";
            return c;
        };
        for (int k = 0; k < kRows; ++k) {
            pugi::xml_node row = sheetData.insert_child_before("row", tail);
            row.append_attribute("r") = r;
            const QVariantList& v = d.rows[size_t(k)];
            text(cell(row, 'A'), v[0].toString());
            cell(row, 'B').append_child("v").text().set(v[1].toDouble());
            cell(row, 'C').append_child("v").text().set(v[2].toDouble());
            // The formula points at its own row, for example row 4 gives B4*C4.
            std::snprintf(ref, sizeof ref, "B%d*C%d", r, r);
            std::string f = ref;
            cell(row, 'D').append_child("f").text().set(f.c_str());
            text(cell(row, 'E'), v[3].toString());
            ++r;
            // After every 250th row except the last, the two footer rows are copied in. Worked
            // example: k = 249 leaves data in rows 4 to 253, so the copies take rows 254 and 255
            // and data resumes at 256. At k = 9999, k + 1 is not below kRows, so the original
            // footer closes the last page instead.
            if ((k + 1) % kPerPage == 0 && k + 1 < kRows) {
                for (pugi::xml_node src : {footer1, footer2}) {
                    pugi::xml_node copy = sheetData.insert_copy_before(src, tail);
                    copy.attribute("r").set_value(r);
                    // The copied cells keep their column letter, name[0], and take the new row
                    // number; this relies on single-letter columns.
                    for (pugi::xml_node c : copy.children("c")) {
                        std::string name = c.attribute("r").value();
                        std::snprintf(ref, sizeof ref, "%c%d", name[0], r);
                        c.attribute("r").set_value(ref);
                    }
                    ++r;
                }
            }
        }
        // The originals move to the end. With 39 copied pairs, r = 4 + 10000 + 78 = 10082, so the
        // footer takes rows 10082 and 10083 and the last line takes 10084.
        for (pugi::xml_node src : {footer1, footer2, last}) {
            src.attribute("r").set_value(r);
            for (pugi::xml_node c : src.children("c")) {
                std::string name = c.attribute("r").value();
                std::snprintf(ref, sizeof ref, "%c%d", name[0], r);
                c.attribute("r").set_value(ref);
            }
            ++r;
        }
        // Collects the saved document into a string; format_raw writes no indentation.
        struct W : pugi::xml_writer {
            std::string out;
            void write(const void* p, size_t n) override { out.append(static_cast<const char*>(p), n); }
        } w;
        doc.save(w, "", pugi::format_raw);
        // parts is bound by reference, so the rewritten sheet replaces its entry in place.
        data = std::move(w.out);
    }
    return zipParts(parts);
}

void BM_Fill_PugixmlFloor(benchmark::State& state)
{
    // Consuming the size keeps the fill from being optimised away.
    for (auto _ : state)
        benchmark::DoNotOptimize(floorFill().size());
}

void BM_Fill_Engine(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(engineFill().xlsx.size());
}

// Peak resident memory of one run in a child process of its own, in MB.
double peakMb(const std::function<void()>& work)
{
    // The child starts with a copy of the parent's pages, so its peak includes them; main
    // subtracts an idle child for that reason. _exit skips the exit handlers in the child.
    pid_t pid = fork();
    if (pid == 0) {
        work();
        _exit(0);
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
    return double(ru.ru_maxrss) / 1024.0;
}

class Reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            seconds[r.benchmark_name()] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
};

} // namespace

BENCHMARK(BM_Fill_PugixmlFloor)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_Fill_Engine)->Unit(benchmark::kMillisecond)->MinTime(3.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    (void)templateBytes();
    (void)detail();
    (void)header();
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto floor = reporter.seconds.find("BM_Fill_PugixmlFloor/min_time:3.000");
    auto engine = reporter.seconds.find("BM_Fill_Engine/min_time:3.000");
    if (floor != reporter.seconds.end() && engine != reporter.seconds.end())
        std::printf("\nReport fill of %d rows over %d pages: %.1f ms, bare pugixml %.1f ms: %.2fx the floor (target 1.5x)\n", kRows,
                    kRows / kPerPage, engine->second * 1e3, floor->second * 1e3, engine->second / floor->second);
    // Worked example: base 50, engine 150 and floor 90 give (150 − 50) / (90 − 50) = 2.5x. The 0.1
    // floor keeps the divisor positive.
    const double base = peakMb([] {});
    const double floorMb = peakMb([] { floorFill(); });
    const double engineMb = peakMb([] { engineFill(); });
    std::printf("Peak memory (resident, whole process; an idle child %.1f MB): engine %.1f MB, bare pugixml %.1f MB: %.2fx\n", base,
                engineMb, floorMb, (engineMb - base) / std::max(0.1, floorMb - base));

    // An empty path means soffice was not found, so the conversion is skipped.
    if (sofficeProgram().isEmpty()) {
        std::printf("PDF conversion: not measured, LibreOffice (soffice) is not installed\n");
    } else {
        // The directory, with the xlsx and the PDF inside it, is removed when it goes out of
        // scope.
        QTemporaryDir dir;
        const QString xlsx = dir.filePath(QStringLiteral("report.xlsx"));
        QFile f(xlsx);
        f.open(QIODevice::WriteOnly);
        f.write(engineFill().xlsx);
        f.close();
        QElapsedTimer t;
        // Only the conversion is timed, not the fill or the file write.
        t.start();
        try {
            const QString pdf = convertToPdf(xlsx, dir.path());
            const double ms = double(t.elapsed());
            std::printf("PDF conversion with soffice: %.0f ms, %d pages\n", ms, pdfPageCount(pdf));
        } catch (const ReportError& e) {
            std::printf("PDF conversion failed: %s\n", e.what());
        }
    }
    benchmark::Shutdown();
    return 0;
}
