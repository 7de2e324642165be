/*
 * Builds a small .xlsx workbook in memory for tests. The chained setters record cells, comments,
 * merges, sizes and a print area in plain containers. parts() turns that state into (path, XML)
 * pairs for one sheet. build() zips those pairs. The comment, relationship and drawing parts
 * appear only when at least one comment was added, and extraParts can replace or add any part by
 * path.
 */
#pragma once
// Small report templates made in code: cells, comments (with their legacy shapes), merged
// ranges, row heights and a print area, written as an .xlsx package.
#include "reports/Xlsx.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kvtest {

struct TemplateBuilder {
    // One cell's content. With number set, text is written raw inside <v>. With formula set, it
    // goes inside <f>. Otherwise non-empty text becomes an inline string and empty text gives a
    // blank cell. style indexes the cellXfs list in styles.xml: 0 is default, 1 is two-decimal
    // format with thin border, 2 is thin border only.
    struct C { std::string text; bool number = false; bool formula = false; int style = 0; };
    // The map orders keys by row, then column, which gives parts() the ascending row-major order
    // the sheet needs. Setting the same cell again replaces its earlier content.
    std::map<std::pair<int, int>, C> cells;          // (row, col)
    // Duplicates are kept and written in insertion order.
    std::vector<std::pair<std::string, std::string>> comments; // (ref, text)
    // Range strings such as "A1:C1", copied into the sheet without escaping.
    std::vector<std::string> merges;
    // Row → height. A row that has a height but no cells still gets a <row> element.
    std::map<int, double> heights;
    std::map<int, double> widths;                     // column (1-based) → width in characters
    // Written unescaped after the escaped sheet name and '!'.
    std::string printArea;                            // "$A$1:$F$20"
    std::string sheetName = "Sheet1";
    // (path, content) pairs that override a generated part with the same path, or are appended.
    std::vector<std::pair<std::string, std::string>> extraParts;
    // Raw XML placed after pageMargins and before any legacyDrawing element.
    std::string sheetExtra;                           // XML appended before </worksheet>'s tail

    TemplateBuilder& text(int r, int c, std::string s, int style = 0) { cells[{r, c}] = {std::move(s), false, false, style}; return *this; }
    // 17 significant digits in 'g' form keep the double exact on read-back, e.g. 0.1 is stored as
    // "0.10000000000000001".
    TemplateBuilder& number(int r, int c, double v, int style = 0) { cells[{r, c}] = {QString::number(v, 'g', 17).toStdString(), true, false, style}; return *this; }
    TemplateBuilder& formula(int r, int c, std::string f, int style = 0) { cells[{r, c}] = {std::move(f), false, true, style}; return *this; }
    // Clears any earlier content of the cell but keeps a style, e.g. a bordered empty cell.
    TemplateBuilder& styled(int r, int c, int style) { cells[{r, c}] = {"", false, false, style}; return *this; }
    // The (row, col) pair is turned into a reference here, so comments store only the reference
    // string.
    TemplateBuilder& comment(int r, int c, std::string s) { comments.emplace_back(kv::reports::cellName(r, c), std::move(s)); return *this; }
    TemplateBuilder& merge(std::string ref) { merges.push_back(std::move(ref)); return *this; }

    // XML-escapes text via appendEscaped. Used for cell text, formulas, the sheet name and comment
    // text.
    static std::string esc(const std::string& s)
    {
        std::string o;
        kv::reports::appendEscaped(o, s);
        return o;
    }

    // Emits parts in a fixed order: content types, package rels, workbook, workbook rels, styles,
    // sheet, the comment parts when present, then extras.
    std::vector<std::pair<std::string, std::string>> parts() const
    {
        const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
        std::vector<std::pair<std::string, std::string>> p;
        std::string ct = decl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                                "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
                                "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                                "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                                "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
        // The comments override is listed only when the comments part below is also produced.
        if (!comments.empty())
            ct += "<Override PartName=\"/xl/comments1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml\"/>";
        ct += "</Types>";
        p.emplace_back("[Content_Types].xml", ct);
        p.emplace_back("_rels/.rels", decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                                             "</Relationships>");
        // The sheet's r:id rId1 must match the worksheet relationship in
        // xl/_rels/workbook.xml.rels.
        std::string wb = decl + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                "<bookViews><workbookView activeTab=\"0\"/></bookViews><sheets><sheet name=\"" + esc(sheetName) +
                         "\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
        // localSheetId 0 scopes the print area to the only sheet. For example, "Sheet1" with
        // "$A$1:$F$20" gives "Sheet1!$A$1:$F$20".
        if (!printArea.empty())
            wb += "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">" + esc(sheetName) + "!" + printArea + "</definedName></definedNames>";
        wb += "</workbook>";
        p.emplace_back("xl/workbook.xml", wb);
        p.emplace_back("xl/_rels/workbook.xml.rels",
                       decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                              "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
                              "</Relationships>");
        // Fixed stylesheet: one font, the two fills the format requires, and a plain and a thin
        // border. Its three cellXfs are the only valid values of C::style.
        p.emplace_back("xl/styles.xml",
                       decl + "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                              "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"WenQuanYi Micro Hei\"/></font></fonts>"
                              "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
                              "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
                              "<border><left style=\"thin\"/><right style=\"thin\"/><top style=\"thin\"/><bottom style=\"thin\"/><diagonal/></border></borders>"
                              "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
                              "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                              "<xf numFmtId=\"2\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyBorder=\"1\" applyNumberFormat=\"1\"/>"
                              "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyBorder=\"1\"/></cellXfs>"
                              "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>");
        std::string sh = decl + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>";
        // One <col> element per column. std::to_string prints six decimals, e.g. 12.5 becomes
        // "12.500000".
        if (!widths.empty()) {
            sh += "<cols>";
            for (const auto& [c, w] : widths)
                sh += "<col min=\"" + std::to_string(c) + "\" max=\"" + std::to_string(c) + "\" width=\"" + std::to_string(w) + "\" customWidth=\"1\"/>";
            sh += "</cols>";
        }
        sh += "<sheetData>";
        // currentRow 0 means no row is open yet, so closeRow emits </row> only after a row has
        // been started. An empty sheet gets no row tags.
        int currentRow = 0;
        auto closeRow = [&] { if (currentRow) sh += "</row>"; };
        // The union of rows that hold cells or have a height, visited in ascending order.
        std::map<int, bool> rowsWithCells;
        for (const auto& [rc, c] : cells) rowsWithCells[rc.first] = true;
        for (const auto& [r, h] : heights) rowsWithCells[r] = true;
        for (const auto& [r, unused] : rowsWithCells) {
            closeRow();
            currentRow = r;
            sh += "<row r=\"" + std::to_string(r) + "\"";
            if (auto h = heights.find(r); h != heights.end())
                sh += " ht=\"" + std::to_string(h->second) + "\" customHeight=\"1\"";
            sh += ">";
            // lower_bound({r, 0}) jumps to the first cell of row r. The loop stops at the first
            // key from a later row.
            for (auto it = cells.lower_bound({r, 0}); it != cells.end() && it->first.first == r; ++it) {
                const C& c = it->second;
                std::string ref = kv::reports::cellName(r, it->first.second);
                // The s attribute is left out for style 0, the default xf.
                sh += "<c r=\"" + ref + "\"" + (c.style ? " s=\"" + std::to_string(c.style) + "\"" : std::string());
                // Formulas are written with no cached value. Numeric text needs no escaping
                // because it comes from QString::number.
                if (c.formula) sh += "><f>" + esc(c.text) + "</f></c>";
                else if (c.number) sh += "><v>" + c.text + "</v></c>";
                else if (!c.text.empty()) sh += " t=\"inlineStr\"><is><t>" + esc(c.text) + "</t></is></c>";
                else sh += "/>";
            }
        }
        // Closes the last open row, if any.
        closeRow();
        sh += "</sheetData>";
        if (!merges.empty()) {
            // The count attribute equals the number of ranges written.
            sh += "<mergeCells count=\"" + std::to_string(merges.size()) + "\">";
            for (const auto& m : merges) sh += "<mergeCell ref=\"" + m + "\"/>";
            sh += "</mergeCells>";
        }
        sh += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>";
        sh += sheetExtra;
        // rId2 refers to the VML drawing relationship in sheet1.xml.rels written below.
        if (!comments.empty()) sh += "<legacyDrawing r:id=\"rId2\"/>";
        sh += "</worksheet>";
        p.emplace_back("xl/worksheets/sheet1.xml", sh);
        if (!comments.empty()) {
            p.emplace_back("xl/worksheets/_rels/sheet1.xml.rels",
                           decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                  "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" Target=\"../comments1.xml\"/>"
                                  "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing\" Target=\"../drawings/vmlDrawing1.vml\"/>"
                                  "</Relationships>");
            // A single author, "t", is shared by every comment through authorId 0.
            std::string cm = decl + "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><authors><author>t</author></authors><commentList>";
            for (const auto& [ref, t] : comments)
                cm += "<comment ref=\"" + ref + "\" authorId=\"0\"><text><r><t>" + esc(t) + "</t></r></text></comment>";
            cm += "</commentList></comments>";
            p.emplace_back("xl/comments1.xml", cm);
            // The VML drawing is an empty root with no shapes.
            p.emplace_back("xl/drawings/vmlDrawing1.vml", "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\"></xml>");
        }
        // Each extra overwrites any part with the same path in place, keeping that part's
        // position; otherwise it is appended. If two extras share a path, the first is appended
        // and the second then overwrites it.
        for (const auto& e : extraParts) {
            bool replaced = false;
            for (auto& q : p)
                if (q.first == e.first) { q.second = e.second; replaced = true; }
            if (!replaced) p.push_back(e);
        }
        return p;
    }

    // Zips the generated parts with zipParts and returns the archive bytes.
    QByteArray build() const { return kv::reports::zipParts(parts()); }
};

} // namespace kvtest
