// Cell names and formulas split into text and references.
#include "reports/Xlsx.h"

#include <charconv>

namespace kv::reports {

namespace {

// Counts as a name or reference character any letter, digit, '_', '.', '$', '\\', '?' or byte at
// or above 0x80, so a UTF-8 sheet name is read as one token.
bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isTokenChar(char c)
{
    return isAlpha(c) || isDigit(c) || c == '_' || c == '.' || c == '$' || c == '\\' || c == '?'
        || static_cast<unsigned char>(c) >= 0x80;
}

// Case-insensitive only for ASCII letters; other bytes must match exactly. It compares a sheet
// qualifier with the formula's own sheet name.
bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// "$AB$12" at s[i]: column and row with their '$'.  Returns the length read, 0 when none.
size_t readCell(std::string_view s, size_t i, int& row, int& col, bool& absRow, bool& absCol)
{
    // Example "$AB$12": absCol is set, c = 1*26 + 2 = 28, absRow is set, r = 12, and the length
    // returned is 6.
    size_t j = i;
    absCol = j < s.size() && s[j] == '$';
    if (absCol) ++j;
    int c = 0, letters = 0;
    // The loop may read a fourth letter so that the check below rejects names like "ABCD1" instead
    // of reading "ABC" and stopping.
    while (j < s.size() && isAlpha(s[j]) && letters < 4) {
        // Clearing bit 0x20 upper-cases an ASCII letter, so 'a' and 'A' both map to 1.
        c = c * 26 + ((s[j] & ~0x20) - 'A' + 1);
        ++j;
        ++letters;
    }
    if (letters == 0 || letters > 3)
        return 0;
    absRow = j < s.size() && s[j] == '$';
    if (absRow) ++j;
    int r = 0, digits = 0;
    // Capping at 8 digits keeps r within int range before the kMaxRows check.
    while (j < s.size() && isDigit(s[j]) && digits < 8) {
        r = r * 10 + (s[j] - '0');
        ++j;
        ++digits;
    }
    if (digits == 0 || r < 1 || r > kMaxRows || c < 1 || c > kMaxCols)
        return 0;
    row = r;
    col = c;
    return j - i;
}

// Reads one side of a whole-row area such as "$3:5". It has no column letters, so "A:C" is never
// read as a reference.
size_t readRowNumber(std::string_view s, size_t i, int& row, bool& abs)
{
    size_t j = i;
    abs = j < s.size() && s[j] == '$';
    if (abs) ++j;
    int r = 0, digits = 0;
    while (j < s.size() && isDigit(s[j]) && digits < 8) {
        r = r * 10 + (s[j] - '0');
        ++j;
        ++digits;
    }
    if (digits == 0 || r < 1 || r > kMaxRows)
        return 0;
    row = r;
    return j - i;
}

// A reference must be followed by the end, or by a character that cannot continue a name. A
// following '(' means a function name such as "LOG10(", and a following '!' means a sheet name.
bool endsToken(std::string_view s, size_t j) { return j >= s.size() || (!isTokenChar(s[j]) && s[j] != '(' && s[j] != '!'); }

// A reference at s[i]; fills seg and returns its length, 0 when there is none.
size_t readRef(std::string_view s, size_t i, Formula::Seg& seg)
{
    int r, c;
    bool ar, ac;
    if (size_t n = readCell(s, i, r, c, ar, ac)) {
        seg.kind = Formula::Seg::Ref;
        seg.r1 = r, seg.c1 = c, seg.ar1 = ar, seg.ac1 = ac;
        size_t j = i + n;
        // If the second cell fails, the colon is left unread and the first cell stands alone, so
        // "A1:B" yields the reference A1.
        if (j < s.size() && s[j] == ':') {
            int r2, c2;
            bool ar2, ac2;
            if (size_t m = readCell(s, j + 1, r2, c2, ar2, ac2); m && endsToken(s, j + 1 + m)) {
                seg.area = true;
                seg.r2 = r2, seg.c2 = c2, seg.ar2 = ar2, seg.ac2 = ac2;
                return j + 1 + m - i;
            }
        }
        return endsToken(s, j) ? j - i : 0;
    }
    // A row area is tried only after no cell matches, and only when a colon follows the first row
    // number.
    if (size_t n = readRowNumber(s, i, r, ar); n && i + n < s.size() && s[i + n] == ':') {
        int r2;
        bool ar2;
        if (size_t m = readRowNumber(s, i + n + 1, r2, ar2); m && endsToken(s, i + n + 1 + m)) {
            seg.kind = Formula::Seg::RowArea;
            seg.area = true;
            seg.r1 = r, seg.ar1 = ar, seg.r2 = r2, seg.ar2 = ar2;
            return n + 1 + m;
        }
    }
    return 0;
}

void appendInt(std::string& out, int v)
{
    // 16 bytes hold any int, sign included.
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

} // namespace

// Uses base 26 with no zero digit. Example 28: (27)%26 = 1 gives 'B', col becomes 1, then 'A' is
// prepended, giving "AB". Returns an empty string for col <= 0.
std::string columnName(int col)
{
    std::string s;
    while (col > 0) {
        int m = (col - 1) % 26;
        s.insert(s.begin(), char('A' + m));
        col = (col - 1) / 26;
    }
    return s;
}

std::string cellName(int row, int col)
{
    std::string s = columnName(col);
    appendInt(s, row);
    return s;
}

std::string rangeName(const CellRange& r)
{
    // A one-cell range prints as the bare cell name.
    if (r.r1 == r.r2 && r.c1 == r.c2)
        return cellName(r.r1, r.c1);
    return cellName(r.r1, r.c1) + ':' + cellName(r.r2, r.c2);
}

bool parseCellName(std::string_view s, int& row, int& col)
{
    bool ar, ac;
    // '$' markers are accepted but discarded, and the whole string must be the cell name.
    size_t n = readCell(s, 0, row, col, ar, ac);
    return n && n == s.size();
}

bool parseRange(std::string_view s, CellRange& out)
{
    // With a second colon the right part contains ':' and fails to parse.
    size_t colon = s.find(':');
    if (colon == std::string_view::npos) {
        if (!parseCellName(s, out.r1, out.c1))
            return false;
        out.r2 = out.r1, out.c2 = out.c1;
        return true;
    }
    if (!parseCellName(s.substr(0, colon), out.r1, out.c1) || !parseCellName(s.substr(colon + 1), out.r2, out.c2))
        return false;
    // The corners are normalised, so "C5:A2" gives r1=2, r2=5, c1=1, c2=3.
    if (out.r1 > out.r2) std::swap(out.r1, out.r2);
    if (out.c1 > out.c2) std::swap(out.c1, out.c2);
    return true;
}

// Scans left to right. Everything that is not a reference to `sheet` goes into `text`, and each
// such reference becomes its own segment. A reference counts when it is unqualified or its
// qualifier matches `sheet` ignoring case. A reference segment keeps its qualifier in seg.text, so
// text() rebuilds the original spelling.
Formula Formula::parse(std::string_view s, const std::string& sheet)
{
    Formula f;
    std::string text;
    // Runs before each reference segment is pushed so that text and references keep their order.
    auto flush = [&] {
        if (!text.empty()) {
            Seg g;
            g.text = std::move(text);
            f.segs.push_back(std::move(g));
            text.clear();
        }
    };
    // A reference after a qualifier (or none); references of other sheets stay text.
    auto tryRef = [&](size_t& i, bool mine, std::string_view qualifier) {
        Seg seg;
        size_t n = readRef(s, i, seg);
        if (!n)
            return false;
        if (!mine) {
            // References to other sheets are copied as text, so row edits and offsets never move
            // them.
            text.append(qualifier);
            text.append(s.substr(i, n));
        } else {
            flush();
            seg.text = std::string(qualifier);
            f.segs.push_back(std::move(seg));
            // Lets the editing methods return at once for formulas with no references of their
            // own.
            f.hasRefs = true;
        }
        i += n;
        return true;
    };
    size_t i = 0, n = s.size();
    while (i < n) {
        char c = s[i];
        // In a string literal a doubled quote is an escape. An unterminated literal takes the rest
        // of the formula.
        if (c == '"') {
            size_t j = i + 1;
            while (j < n) {
                if (s[j] == '"') {
                    if (j + 1 < n && s[j + 1] == '"') { j += 2; continue; }
                    break;
                }
                ++j;
            }
            // j + 1 steps past the closing quote, and min clamps it when the literal is
            // unterminated.
            j = std::min(j + 1, n);
            text.append(s.substr(i, j - i));
            i = j;
            continue;
        }
        if (c == '[') {
            // Structured references and external workbooks: never this sheet's cells.
            size_t j = i;
            // Depth counting keeps nested brackets together. An unbalanced '[' consumes the rest
            // of the formula as text.
            int depth = 0;
            while (j < n) {
                if (s[j] == '[') ++depth;
                else if (s[j] == ']' && --depth == 0) { ++j; break; }
                ++j;
            }
            // An external workbook's sheet ("[1]Sheet1!A1") stays text with its reference.
            size_t k = j;
            while (k < n && (isTokenChar(s[k]) || s[k] == '\'')) ++k;
            if (k < n && s[k] == '!') {
                text.append(s.substr(i, k + 1 - i));
                i = k + 1;
                Seg dummy;
                if (size_t m = readRef(s, i, dummy)) { text.append(s.substr(i, m)); i += m; }
                continue;
            }
            text.append(s.substr(i, j - i));
            i = j;
            continue;
        }
        // In a quoted sheet name, '' is one apostrophe in the name. An unclosed quote makes the
        // rest of the formula text and ends the scan.
        if (c == '\'') {
            size_t j = i + 1;
            std::string name;
            while (j < n) {
                if (s[j] == '\'') {
                    if (j + 1 < n && s[j + 1] == '\'') { name += '\''; j += 2; continue; }
                    break;
                }
                name += s[j++];
            }
            if (j >= n) {
                text.append(s.substr(i));
                break;
            }
            if (j + 1 < n && s[j + 1] == '!') {
                std::string_view q = s.substr(i, j + 2 - i);
                i = j + 2;
                if (!tryRef(i, iequals(name, sheet), q))
                    text.append(q);
                continue;
            }
            // A quoted name not followed by '!' is kept as plain text.
            text.append(s.substr(i, j + 1 - i));
            i = j + 1;
            continue;
        }
        // A bare token can be a sheet qualifier, a sheet span, a function name, a reference or
        // some other name.
        if (isTokenChar(c)) {
            size_t j = i;
            while (j < n && isTokenChar(s[j])) ++j;
            if (j < n && s[j] == '!') {
                std::string_view q = s.substr(i, j + 1 - i);
                bool mine = iequals(s.substr(i, j - i), sheet);
                i = j + 1;
                if (!tryRef(i, mine, q))
                    text.append(q);
                continue;
            }
            if (j < n && s[j] == ':' ) {
                // "Sheet1:Sheet3!A1" spans sheets: leave it alone.
                size_t k = j + 1;
                while (k < n && isTokenChar(s[k])) ++k;
                // The whole "first:last!" qualifier, plus any reference after it, is copied as
                // text.
                if (k < n && s[k] == '!' && k > j + 1) {
                    Seg tmp;
                    size_t m = readRef(s, i, tmp);
                    if (!m || i + m < k) {
                        text.append(s.substr(i, k + 1 - i));
                        i = k + 1;
                        if (size_t r = readRef(s, i, tmp)) { text.append(s.substr(i, r)); i += r; }
                        continue;
                    }
                }
            }
            // The name is kept as text; the '(' is handled on the next pass by the
            // single-character branch.
            if (j < n && s[j] == '(') {
                text.append(s.substr(i, j - i));
                i = j;
                continue;
            }
            // Tokens that are not references, such as defined names or "TRUE", fall through and
            // become text.
            if (tryRef(i, true, {}))
                continue;
            text.append(s.substr(i, j - i));
            i = j;
            continue;
        }
        // Operators, spaces, commas and parentheses pass through one character at a time.
        text += c;
        ++i;
    }
    flush();
    return f;
}

std::string Formula::text() const
{
    std::string out;
    for (const Seg& g : segs) {
        if (g.kind == Seg::Text) {
            out += g.text;
            continue;
        }
        // For references this is the qualifier, and a bad reference prints as that qualifier
        // followed by "#REF!".
        out += g.text;
        if (g.bad) {
            out += "#REF!";
            continue;
        }
        if (g.kind == Seg::RowArea) {
            if (g.ar1) out += '$';
            appendInt(out, g.r1);
            out += ':';
            if (g.ar2) out += '$';
            appendInt(out, g.r2);
            continue;
        }
        if (g.ac1) out += '$';
        out += columnName(g.c1);
        if (g.ar1) out += '$';
        appendInt(out, g.r1);
        if (g.area) {
            out += ':';
            if (g.ac2) out += '$';
            out += columnName(g.c2);
            if (g.ar2) out += '$';
            appendInt(out, g.r2);
        }
    }
    return out;
}

// Moves every row number at or past `at` down by `count`, whatever its '$' markers. Example:
// inserting 2 at row 5 turns A5 into A7 and A3:A6 into A3:A8, and leaves A4 unchanged. Past
// kMaxRows a segment becomes bad and is skipped from then on.
void Formula::insertRows(int at, int count)
{
    if (!hasRefs)
        return;
    for (Seg& g : segs) {
        if (g.kind == Seg::Text || g.bad)
            continue;
        if (g.r1 >= at) g.r1 += count;
        if (g.area && g.r2 >= at) g.r2 += count;
        if (g.r1 > kMaxRows || (g.area && g.r2 > kMaxRows))
            g.bad = true;
    }
}

void Formula::deleteRows(int at, int count)
{
    if (!hasRefs)
        return;
    // The deleted band is [at, end); deleting 3 at 5 removes rows 5–7.
    const int end = at + count;
    for (Seg& g : segs) {
        if (g.kind == Seg::Text || g.bad)
            continue;
        if (!g.area) {
            if (g.r1 >= at && g.r1 < end) g.bad = true;
            else if (g.r1 >= end) g.r1 -= count;
            continue;
        }
        // An area lying wholly inside the band is lost. Otherwise its ends are clamped: with rows
        // 5–7 deleted, A4:A9 becomes A4:A6, A6:A9 becomes A5:A6 and A2:A6 becomes A2:A4.
        if (g.r1 >= at && g.r2 < end) {
            g.bad = true;
            continue;
        }
        if (g.r1 >= end) g.r1 -= count;
        else if (g.r1 >= at) g.r1 = at;
        if (g.r2 >= end) g.r2 -= count;
        else if (g.r2 >= at) g.r2 = at - 1;
    }
}

// Moves only the parts without '$', as when a formula is copied. offset(2,1) turns A$1:B3 into
// B$1:C5. Row areas ignore cols, and any end pushed outside the sheet marks the segment bad.
void Formula::offset(int rows, int cols)
{
    if (!hasRefs)
        return;
    for (Seg& g : segs) {
        if (g.kind == Seg::Text || g.bad)
            continue;
        if (!g.ar1) g.r1 += rows;
        if (g.area && !g.ar2) g.r2 += rows;
        if (g.kind == Seg::Ref) {
            if (!g.ac1) g.c1 += cols;
            if (g.area && !g.ac2) g.c2 += cols;
        }
        auto outside = [](int r, int c, bool hasCol) {
            return r < 1 || r > kMaxRows || (hasCol && (c < 1 || c > kMaxCols));
        };
        bool hasCol = g.kind == Seg::Ref;
        if (outside(g.r1, g.c1, hasCol) || (g.area && outside(g.r2, g.c2, hasCol)))
            g.bad = true;
    }
}

} // namespace kv::reports
