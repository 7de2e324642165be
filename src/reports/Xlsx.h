#pragma once
// A workbook (.xlsx) opened for filling: the zip package held in memory, the active worksheet
// as a row model, its comments, drawings and the references that move with its rows.
//
// Only what report templates need is modelled.  Every row operation (insert, delete, series
// fill, copy of a block) moves, like a spreadsheet program does, the cells below with their
// styles and formulas, the merged ranges, comments, drawing anchors, page breaks, conditional
// formats, data validations, hyperlinks, the auto filter and the sheet's defined names (the
// print area among them).  Parts the model does not know are written back untouched.
//
// Reading refuses what a hostile file could use: a package over the size or entry limits, XML
// with a DOCTYPE, relationship targets that leave the package.  Failures throw XlsxError with
// a text that names the problem; the report engine adds the template's name.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

namespace kv::reports {

class XlsxError : public std::runtime_error {
public:
    explicit XlsxError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const noexcept { return text_; }

private:
    QString text_;
};

constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;

struct CellRange {
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0; // 1-based, inclusive
    bool contains(int r, int c) const { return r >= r1 && r <= r2 && c >= c1 && c <= c2; }
    bool operator==(const CellRange&) const = default;
};

// "B3" → row 3, column 2; false for anything else (or outside the sheet).
bool parseCellName(std::string_view s, int& row, int& col);
bool parseRange(std::string_view s, CellRange& out);   // "A1:B2" or "A1"
std::string cellName(int row, int col);
std::string columnName(int col);
std::string rangeName(const CellRange& r);

// A formula split into text and references, so that row operations adjust numbers rather than
// parse text again.
struct Formula {
    struct Seg {
        enum Kind : uint8_t { Text, Ref, RowArea } kind = Text;
        std::string text;          // Text: the text; Ref/RowArea: the sheet qualifier ("Sheet1!")
        int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        bool ar1 = false, ac1 = false, ar2 = false, ac2 = false; // absolute ($) parts
        bool area = false;         // r2/c2 present
        bool bad = false;          // became #REF!
    };
    std::vector<Seg> segs;
    bool hasRefs = false;

    // Splits `text`; references qualified with another sheet's name stay text.
    static Formula parse(std::string_view text, const std::string& sheetName);
    std::string text() const;
    void insertRows(int at, int count);
    void deleteRows(int at, int count);
    void offset(int rows, int cols); // relative references move (copying, filling)
};

struct Cell {
    int col = 0;
    int style = -1;          // s
    std::string type;        // t ("" number, s, str, inlineStr, b, e, d)
    std::string value;       // <v>
    std::string inlineXml;   // inner XML of <is> as read (already escaped)
    std::string extraAttrs;  // other attributes, raw
    std::string fAttrs;      // attributes of <f> other than t="shared"/si/ref (raw)
    std::optional<Formula> formula;
    bool arrayFormula = false;
    CellRange arrayRef;
};

struct Row {
    bool present = false;
    std::string attrs;       // attributes other than r and spans, raw
    std::vector<Cell> cells; // ordered by column
    Cell* find(int col);
    Cell& at(int col);       // created when missing
};

struct Comment {
    int row = 0, col = 0;
    QString text;            // all runs, as written
    bool remove = false;     // goes when the workbook is saved (also set for deleted rows)
};

struct PageBreak {
    int row = 0;             // the break is before this row
    bool manual = true;
};

// A picture placed on the sheet, as read back (tests and callers that check output).
struct PictureInfo {
    CellRange anchor;        // from/to cells, 1-based
    QString target;          // package path of the image
};

class Workbook {
public:
    // Limits of a package: entries and the total bytes they expand to.
    static constexpr int kMaxEntries = 4000;
    static constexpr int64_t kMaxTotalBytes = 256LL << 20;
    static constexpr int64_t kMaxEntryBytes = 128LL << 20;

    Workbook();
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Opens the package and its active worksheet.  Throws XlsxError.
    void open(const QByteArray& xlsx);
    // A new workbook of one empty sheet (exports).
    void create(const QString& sheetName);
    QByteArray save();

    QString sheetName() const;

    // ---- cells (1-based)
    int rowCount() const { return int(rows_.size()); }   // last row that exists (present or not)
    int lastUsedRow() const;
    Row* row(int r) { return r >= 1 && r <= int(rows_.size()) ? &rows_[r - 1] : nullptr; }
    Row& rowAt(int r);                                    // created when missing
    const Cell* cell(int r, int c) const;
    // The text of a cell as displayed without formatting: shared and inline strings resolved,
    // numbers as stored, a formula's text with "=" when there is no value.
    QString cellText(int r, int c) const;
    QString cellFormula(int r, int c) const;              // without "=", empty when none
    void setNumber(int r, int c, double v);
    void setText(int r, int c, const QString& text);
    void setBool(int r, int c, bool v);
    void setFormula(int r, int c, const QString& formulaWithoutEquals);
    void clearValue(int r, int c);

    // ---- row operations
    void insertRows(int at, int count);         // empty rows before row `at`
    void deleteRows(int at, int count);
    // Copies row `src` over rows first..last (each a copy made as a series fill: formulas
    // adjusted, numbers continued by one per row, row format and single-row merges copied).
    void fillSeries(int src, int first, int last);
    // Copies rows src..src+count-1 over dest.. (formulas adjusted, merges copied).
    void copyRows(int src, int count, int dest);
    void addRowBreak(int beforeRow);
    const std::vector<PageBreak>& rowBreaks() const { return breaks_; }
    const std::vector<CellRange>& merges() const { return merges_; }
    const CellRange* mergeAt(int r, int c) const;

    // ---- comments
    std::vector<Comment>& comments() { return comments_; }

    // ---- pictures
    // Places an image over a range, inset by one pixel on each side; `bytes` must be a PNG,
    // JPEG, GIF or BMP image (else XlsxError).
    void addPicture(const CellRange& over, const QByteArray& bytes);
    std::vector<PictureInfo> pictures() const;
    QByteArray part(const QString& path) const;           // a package part, empty when none

    // ---- sheet settings
    void setShowZeros(bool show);
    bool showZeros() const;
    void setColumnWidth(int col, double width);

    // Styles of exports: a cell format with a number format code (and bold).
    int addCellStyle(const QString& numberFormat, bool bold);
    // A date written into a cell of the given style: the style itself when its number format
    // shows dates, else a copy of it that shows "yyyy-mm-dd" (with the time when withTime).
    int dateStyle(int style, bool withTime);

    // Kind of image, by its header: "png", "jpeg", "gif", "bmp", or empty.  Sets width and
    // height in pixels when known.
    static QString imageKind(const QByteArray& bytes, int* width = nullptr, int* height = nullptr);

    struct Impl; // the package and the sheet's DOM

private:
    std::unique_ptr<Impl> d;
    std::vector<Row> rows_;
    std::vector<CellRange> merges_;
    std::vector<Comment> comments_;
    std::vector<PageBreak> breaks_;
    int formulaCells_ = 0;

    void parseSheetData(pugi::xml_node sheetData);
    void ensureRows(int r);
    void applyInsert(int at, int count);
    void applyDelete(int at, int count);
    Cell& writable(int r, int c);
    void copyRowInto(const Row& from, int fromRow, int toRow, bool series);
    std::string sheetDataXml() const;
};

// A zip package from parts (name, bytes), and back (the reading limits of Workbook apply).
QByteArray zipParts(const std::vector<std::pair<std::string, std::string>>& parts);
std::vector<std::pair<std::string, std::string>> unzipParts(const QByteArray& zip);

// Escapes text for XML content and attributes, and encodes characters XML cannot hold the way
// spreadsheet files do (_xHHHH_).
std::string xmlText(const QString& s);
void appendEscaped(std::string& out, std::string_view s);

} // namespace kv::reports
