// The workbook: package in memory, active sheet as rows, and everything that moves with rows.
#include "reports/Xlsx.h"

#include <QtCore/QStringList>
#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace kv::reports {

namespace {

// The relationships namespace, declared as xmlns:r wherever an r:id or r:embed attribute is added.
const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kPkgRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kDrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
const char* const kANs = "http://schemas.openxmlformats.org/drawingml/2006/main";
// Relationship type URIs are this prefix plus a short name, such as "drawing" or "image" in
// `addRel`.
const char* const kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Written by `serialize` itself, because the document is saved with format_no_declaration.
const char* const kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Where the sheet's rows go in its serialised XML: a processing instruction, which no part as
// read can hold (instructions, comments and CDATA of the input are not kept, and text and
// attribute values are written escaped).
const char* const kRowsMarkerName = "kv-sheetdata";
// `save` finds this exact text in the serialised sheet and replaces it with `sheetDataXml()`. It
// must match how pugixml prints a processing instruction with the name kRowsMarkerName and no
// value.
const char* const kRowsMarker = "<?kv-sheetdata?>";
// parse_doctype keeps a DOCTYPE as a node so `load` can refuse it. parse_ws_pcdata_single keeps a
// text node made only of whitespace when it is an element's only child, so `<t> </t>` keeps its
// space.
const unsigned kParseFlags = pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol | pugi::parse_doctype
                             | pugi::parse_ws_pcdata_single;

// The order of a worksheet's children; new children go where the schema wants them.
const char* const kSheetOrder[] = {
    "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr",
    "sheetProtection", "protectedRanges", "scenarios", "autoFilter", "sortState", "dataConsolidate",
    "customSheetViews", "mergeCells", "phoneticPr", "conditionalFormatting", "dataValidations",
    "hyperlinks", "printOptions", "pageMargins", "pageSetup", "headerFooter", "rowBreaks", "colBreaks",
    "customProperties", "cellWatches", "ignoredErrors", "smartTags", "drawing", "legacyDrawing",
    "legacyDrawingHF", "drawingHF", "picture", "oleObjects", "controls", "webPublishItems",
    "tableParts", "extLst"};

// "x:row" gives "row" and "row" stays "row", so elements match whatever prefix the part uses.
std::string_view localName(const char* name)
{
    std::string_view s(name);
    size_t p = s.find(':');
    return p == std::string_view::npos ? s : s.substr(p + 1);
}

// Returns the first element child with that local name, or a null node. Called on a null node it
// also yields null, which lets calls be chained, as in child(child(a, "from"), "row").
pugi::xml_node child(pugi::xml_node n, std::string_view local)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c.name()) == local)
            return c;
    return {};
}

// All element children with that local name, in document order.
std::vector<pugi::xml_node> children(pugi::xml_node n, std::string_view local)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c.name()) == local)
            out.push_back(c);
    return out;
}

// An attribute by local name ("r:id" and "id" in the relationships namespace alike).
pugi::xml_attribute attrLocal(pugi::xml_node n, std::string_view local)
{
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (localName(a.name()) == local)
            return a;
    return {};
}

// Keeps the colon, "x:" or "", so it can be put straight in front of a local name.
std::string prefixOf(pugi::xml_node n)
{
    std::string_view s(n.name());
    size_t p = s.find(':');
    return p == std::string_view::npos ? std::string() : std::string(s.substr(0, p + 1));
}

// Parses a leading integer: "12" gives 12 and "12abc" also gives 12, since from_chars stops at the
// first non-digit. A null pointer, a leading space or "+", or a value out of int range gives the
// fallback.
int toInt(const char* s, int fallback = 0)
{
    int v = fallback;
    if (!s) return fallback;
    auto r = std::from_chars(s, s + std::strlen(s), v);
    return r.ec == std::errc() ? v : fallback;
}

// Succeeds only when the whole text is a number: "1.5" succeeds and "1.5x" fails.
bool toDouble(std::string_view s, double& v)
{
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

void appendInt(std::string& out, long long v)
{
    // 24 bytes hold any long long in decimal, sign included.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

std::string numberText(double v)
{
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// Raw format adds no indentation or newlines, so text and whitespace inside elements reach the
// output unchanged.
std::string serialize(const pugi::xml_document& doc)
{
    StringWriter w;
    w.out = kXmlDecl;
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(w.out);
}

// Keeps the children's markup (runs, <t> elements), because inline strings are stored as XML and
// written back inside <is>.
std::string innerXml(pugi::xml_node n)
{
    StringWriter w;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        c.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(w.out);
}

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// "xl/workbook.xml" gives "xl", and a name without a slash gives the package root "".
std::string dirOf(const std::string& path)
{
    size_t p = path.rfind('/');
    return p == std::string::npos ? std::string() : path.substr(0, p);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". The root "" gives "_rels/.rels", the
// package's own relationships read by `open`.
std::string relsPathOf(const std::string& part)
{
    size_t p = part.rfind('/');
    if (p == std::string::npos)
        return "_rels/" + part + ".rels";
    return part.substr(0, p) + "/_rels/" + part.substr(p + 1) + ".rels";
}

// A relationship target resolved against the folder of its source part.  Targets that climb
// out of the package are refused.
std::string resolveTarget(const std::string& baseDir, const std::string& target)
{
    std::vector<std::string> parts;
    // A target starting with "/" is taken from the package root. Otherwise it is joined to the
    // base folder: base "xl/worksheets" with "../drawings/drawing1.xml" gives
    // "xl/drawings/drawing1.xml". With base "xl", "../../a.xml" is refused.
    std::string path = !target.empty() && target[0] == '/' ? target.substr(1) : (baseDir.empty() ? target : baseDir + '/' + target);
    size_t start = 0;
    // `<=` also visits the empty segment after a trailing slash; empty and "." segments are
    // skipped.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string seg = path.substr(start, end - start);
        if (seg == "..") {
            if (parts.empty())
                throw XlsxError(QStringLiteral("关系目标越出了文件包：") + q(target));
            parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            if (seg.find('\\') != std::string::npos)
                throw XlsxError(QStringLiteral("关系目标无效：") + q(target));
            parts.push_back(seg);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

// Relative path from one folder to a part ("../media/image1.png").
std::string relativeTarget(const std::string& fromDir, const std::string& part)
{
    std::string from = fromDir, to = part;
    std::string prefix;
    while (!from.empty() && to.compare(0, from.size() + 1, from + '/') != 0) {
        prefix += "../";
        from = dirOf(from);
    }
    return prefix + (from.empty() ? to : to.substr(from.size() + 1));
}

// Lower-cases ASCII only, which is enough for the case-insensitive lookup of part names in
// `Impl::index`.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

} // namespace

// ---------------------------------------------------------------------------- escaping

void appendEscaped(std::string& out, std::string_view s)
{
    // Works on UTF-8 bytes, so multi-byte characters pass through unchanged. The single quote is
    // not escaped because every attribute written here uses double quotes.
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control characters that XML 1.0 cannot carry are written as the spreadsheet's
            // _xHHHH_ escape: byte 0x01 becomes "_x0001_".
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                static const char hex[] = "0123456789ABCDEF";
                out += "_x00";
                out += hex[c >> 4];
                out += hex[c & 15];
                out += '_';
            } else if (c == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_'
                       && std::all_of(s.begin() + i + 2, s.begin() + i + 6, [](char h) { return std::isxdigit(static_cast<unsigned char>(h)); })) {
                // A literal "_xHHHH_" would be read back as an escape.
                out += "_x005F_";
            } else {
                out += char(c);
            }
        }
    }
}

std::string xmlText(const QString& s)
{
    std::string out;
    // The text is escaped as UTF-8; `reserve` leaves a few bytes of room for entities.
    QByteArray u = s.toUtf8();
    out.reserve(size_t(u.size()) + 8);
    appendEscaped(out, std::string_view(u.constData(), size_t(u.size())));
    return out;
}

// ---------------------------------------------------------------------------- rows

Cell* Row::find(int col)
{
    // A binary search; it depends on `cells` staying sorted by column, which `at` and
    // `parseSheetData` keep.
    auto it = std::lower_bound(cells.begin(), cells.end(), col, [](const Cell& c, int v) { return c.col < v; });
    return it != cells.end() && it->col == col ? &*it : nullptr;
}

Cell& Row::at(int col)
{
    // A missing column is inserted at its sorted place, so order is kept. The returned reference
    // points into the vector, so a later insertion into the same row can move it.
    auto it = std::lower_bound(cells.begin(), cells.end(), col, [](const Cell& c, int v) { return c.col < v; });
    if (it != cells.end() && it->col == col)
        return *it;
    Cell c;
    c.col = col;
    return *cells.insert(it, std::move(c));
}

// ---------------------------------------------------------------------------- the package

struct Workbook::Impl {
    // Parts in package order; names as stored.
    std::vector<std::pair<std::string, std::string>> entries;
    // Keys are lower-cased so lookups ignore case, while `entries` keeps each name as stored for
    // writing back.
    std::unordered_map<std::string, size_t> index; // lower-cased name → entry

    struct Xml {
        std::string path;
        pugi::xml_document doc;
        bool dirty = false;
    };
    // Parsed parts keyed by lower-cased path. On save, only the dirty ones are serialised back
    // into `entries`.
    std::map<std::string, std::unique_ptr<Xml>> xml;

    std::string workbookPath, sheetPath, commentsPath, vmlPath, drawingPath, sheetName;
    // Used for every element added to the sheet, so new children share the namespace prefix of the
    // existing ones.
    std::string ns; // the sheet's element prefix ("" or "x:")
    Xml* sheet = nullptr;
    Xml* workbook = nullptr;
    Xml* comments = nullptr;
    Xml* drawing = nullptr;
    std::vector<pugi::xml_node> commentNodes; // by Comment id
    // `commentIds[i]` indexes `commentNodes` for `comments_[i]`. `save` erases entries from
    // `comments_` and `commentIds` together, so the two lists stay parallel.
    std::vector<size_t> commentIds;           // parallel to Workbook::comments_

    // References kept in the DOM that move with rows.
    struct Sqref { pugi::xml_attribute attr; std::vector<CellRange> ranges; };
    struct DomFormula { pugi::xml_node node; Formula f; };
    std::vector<Sqref> sqrefs;
    std::vector<DomFormula> formulas;
    // Row numbers in the drawing are zero-based; each row operation converts to one-based, shifts,
    // and converts back.
    std::vector<pugi::xml_node> anchorRows; // <xdr:row> nodes (0-based rows)
    std::vector<QString> sharedStrings;
    bool sharedLoaded = false;
    // Keyed by (original style, with time), so each pair adds at most one xf to the styles part.
    std::map<std::pair<int, bool>, int> dateStyles;

    bool has(const std::string& path) const { return index.count(lower(path)) > 0; }
    const std::string* bytes(const std::string& path) const
    {
        auto it = index.find(lower(path));
        return it == index.end() ? nullptr : &entries[it->second].second;
    }
    // An existing part keeps its place in package order and only its bytes change; a new part goes
    // to the end.
    void put(const std::string& path, std::string data)
    {
        auto it = index.find(lower(path));
        if (it != index.end()) {
            entries[it->second].second = std::move(data);
            return;
        }
        index[lower(path)] = entries.size();
        entries.emplace_back(path, std::move(data));
    }
    void remove(const std::string& path)
    {
        // Erasing shifts every later entry down by one, so the whole index is rebuilt. Any parsed
        // DOM of the part is dropped as well.
        auto it = index.find(lower(path));
        if (it == index.end())
            return;
        entries.erase(entries.begin() + long(it->second));
        index.clear();
        for (size_t i = 0; i < entries.size(); ++i)
            index[lower(entries[i].first)] = i;
        xml.erase(lower(path));
    }

    // Returns the cached DOM when one exists. A missing part returns null unless `create` is set.
    // Then a new document is made from `rootIfNew` and marked dirty, and an empty entry reserves
    // the name so `save` writes the part.
    Xml* load(const std::string& path, bool create = false, const char* rootIfNew = nullptr)
    {
        auto it = xml.find(lower(path));
        if (it != xml.end())
            return it->second.get();
        const std::string* data = bytes(path);
        if (!data && !create)
            return nullptr;
        auto x = std::make_unique<Xml>();
        x->path = path;
        if (data) {
            pugi::xml_parse_result r = x->doc.load_buffer(data->data(), data->size(), kParseFlags);
            // Invalid XML, a DOCTYPE or a document without a root element is refused with the
            // part's path in the message.
            if (!r)
                throw XlsxError(QStringLiteral("%1 不是有效的XML（%2）").arg(q(path), QString::fromLatin1(r.description())));
            for (pugi::xml_node n = x->doc.first_child(); n; n = n.next_sibling())
                if (n.type() == pugi::node_doctype)
                    throw XlsxError(QStringLiteral("%1 含有DOCTYPE声明，不予处理").arg(q(path)));
            if (!x->doc.document_element())
                throw XlsxError(QStringLiteral("%1 没有根元素").arg(q(path)));
        } else {
            x->doc.load_string(rootIfNew);
            x->dirty = true;
            put(path, {});
        }
        Xml* raw = x.get();
        xml[lower(path)] = std::move(x);
        return raw;
    }

    // Relationships of a part: (id, type, resolved target, external).
    struct Rel { std::string id, type, target; bool external = false; pugi::xml_node node; };
    // External targets are URIs, not parts, so they are not resolved and their `target` stays
    // empty. `node` is kept so `removeRel` can delete the element.
    std::vector<Rel> rels(const std::string& part, bool create = false)
    {
        std::vector<Rel> out;
        Xml* x = load(relsPathOf(part), create, "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>");
        if (!x)
            return out;
        for (pugi::xml_node r : children(x->doc.document_element(), "Relationship")) {
            Rel rel;
            rel.id = r.attribute("Id").value();
            rel.type = r.attribute("Type").value();
            rel.external = std::string_view(r.attribute("TargetMode").value()) == "External";
            rel.node = r;
            if (!rel.external)
                rel.target = resolveTarget(dirOf(part), r.attribute("Target").value());
            out.push_back(std::move(rel));
        }
        return out;
    }
    std::string addRel(const std::string& part, const std::string& type, const std::string& target)
    {
        // Creates the rels part when the source has none. The id is the lowest unused rIdN: with
        // rId1 and rId3 taken, the new id is rId2.
        auto existing = rels(part, true);
        Xml* x = load(relsPathOf(part));
        int n = 1;
        auto taken = [&](const std::string& id) {
            return std::any_of(existing.begin(), existing.end(), [&](const Rel& r) { return r.id == id; });
        };
        while (taken("rId" + std::to_string(n))) ++n;
        std::string id = "rId" + std::to_string(n);
        pugi::xml_node r = x->doc.document_element().append_child("Relationship");
        r.append_attribute("Id") = id.c_str();
        r.append_attribute("Type") = (std::string(kRelType) + type).c_str();
        // Stored relative to the source part's folder, which is the form `resolveTarget` reads
        // back.
        r.append_attribute("Target") = relativeTarget(dirOf(part), target).c_str();
        x->dirty = true;
        return id;
    }
    void removeRel(const std::string& part, const std::string& targetPath)
    {
        for (const Rel& r : rels(part))
            if (!r.external && lower(r.target) == lower(targetPath)) {
                r.node.parent().remove_child(r.node);
                load(relsPathOf(part))->dirty = true;
            }
    }

    Xml* contentTypes() { return load("[Content_Types].xml"); }
    // Adding the same part twice is a no-op; PartName is the part path with a leading "/".
    void addOverride(const std::string& part, const char* type)
    {
        Xml* ct = contentTypes();
        if (!ct) throw XlsxError(QStringLiteral("缺少 [Content_Types].xml"));
        pugi::xml_node root = ct->doc.document_element();
        for (pugi::xml_node o : children(root, "Override"))
            if (lower(o.attribute("PartName").value()) == lower("/" + part))
                return;
        pugi::xml_node o = root.append_child("Override");
        o.append_attribute("PartName") = ("/" + part).c_str();
        o.append_attribute("ContentType") = type;
        ct->dirty = true;
    }
    void removeOverride(const std::string& part)
    {
        Xml* ct = contentTypes();
        if (!ct) return;
        for (pugi::xml_node o : children(ct->doc.document_element(), "Override"))
            if (lower(o.attribute("PartName").value()) == lower("/" + part)) {
                ct->doc.document_element().remove_child(o);
                ct->dirty = true;
            }
    }
    // `ext` is compared with the lower-cased attribute, so callers pass it in lower case, as
    // `imageKind` returns it. Defaults are prepended, which keeps them ahead of the Overrides.
    void addDefault(const std::string& ext, const std::string& type)
    {
        Xml* ct = contentTypes();
        if (!ct) throw XlsxError(QStringLiteral("缺少 [Content_Types].xml"));
        pugi::xml_node root = ct->doc.document_element();
        for (pugi::xml_node o : children(root, "Default"))
            if (lower(o.attribute("Extension").value()) == ext)
                return;
        pugi::xml_node o = root.prepend_child("Default");
        o.append_attribute("Extension") = ext.c_str();
        o.append_attribute("ContentType") = type.c_str();
        ct->dirty = true;
    }
    // The lowest free number: "xl/media", "image", "png" gives image1.png, or image2.png when
    // image1.png exists in any case.
    std::string freeName(const std::string& folder, const std::string& stem, const std::string& ext)
    {
        for (int n = 1;; ++n) {
            std::string p = folder + "/" + stem + std::to_string(n) + "." + ext;
            if (!has(p)) return p;
        }
    }

    // Returns the existing child, or null when `create` is false. Otherwise it inserts before the
    // first sibling that comes later in kSheetOrder: a new "drawing" lands before an existing
    // "legacyDrawing" and after "pageSetup". Elements missing from the list are never chosen as
    // that sibling.
    pugi::xml_node sheetChild(std::string_view local, bool create)
    {
        pugi::xml_node root = sheet->doc.document_element();
        if (pugi::xml_node c = child(root, local); c || !create)
            return c;
        auto pos = [](std::string_view n) {
            for (size_t i = 0; i < std::size(kSheetOrder); ++i)
                if (n == kSheetOrder[i]) return int(i);
            return -1;
        };
        int want = pos(local);
        std::string name = ns + std::string(local);
        for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && pos(localName(c.name())) > want)
                return root.insert_child_before(name.c_str(), c);
        return root.append_child(name.c_str());
    }

    // Runs at most once. Each <si> becomes one entry in file order, so a cell's value "3" refers
    // to the fourth entry. Runs are concatenated, and phonetic text under <rPh> is left out.
    void loadSharedStrings()
    {
        if (sharedLoaded) return;
        sharedLoaded = true;
        for (const Rel& r : rels(workbookPath))
            if (r.type.ends_with("/sharedStrings") && !r.external)
                if (Xml* x = load(r.target))
                    for (pugi::xml_node si : children(x->doc.document_element(), "si")) {
                        std::string s;
                        for (pugi::xpath_node t : si.select_nodes(".//*[local-name()='t' and not(ancestor::*[local-name()='rPh'])]"))
                            s += t.node().text().get();
                        sharedStrings.push_back(q(s));
                    }
    }
};

namespace {

void readZip(const QByteArray& bytes, Workbook::Impl& d)
{
    // Checks the zip local-file signature before anything else, so other files are refused with a
    // clear message before libzip is asked.
    if (!bytes.startsWith(QByteArray("PK\x03\x04", 4)))
        throw XlsxError(QStringLiteral("不是xlsx文件（无法作为zip文件包打开）"));
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &ze);
    if (!src)
        throw XlsxError(QStringLiteral("无法读取文件"));
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &ze);
    if (!za) {
        zip_source_free(src);
        zip_error_fini(&ze);
        throw XlsxError(QStringLiteral("不是xlsx文件（无法作为zip文件包打开）"));
    }
    // Discards the archive on every exit from here on, including each throw below.
    struct Closer { zip_t* za; ~Closer() { zip_discard(za); } } closer{za};
    zip_int64_t n = zip_get_num_entries(za, 0);
    // The entry count, each entry's size and the total unpacked size are all capped by Workbook's
    // limits, so a small archive cannot unpack into unbounded memory.
    if (n < 0 || n > Workbook::kMaxEntries)
        throw XlsxError(QStringLiteral("文件包的条目数超过上限（%1）").arg(Workbook::kMaxEntries));
    int64_t total = 0;
    std::vector<char> buf(65536);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name)
            throw XlsxError(QStringLiteral("文件包条目无法读取"));
        std::string sname(name);
        // Folder entries carry no data and are skipped.
        if (sname.empty() || sname.back() == '/')
            continue;
        // `has` ignores case, so "xl/Workbook.xml" next to "xl/workbook.xml" counts as a
        // duplicate.
        if (d.has(sname))
            throw XlsxError(QStringLiteral("文件包含有重复的条目：") + q(sname));
        zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!f)
            throw XlsxError(QStringLiteral("文件包条目无法解压：") + q(sname));
        std::string data;
        for (;;) {
            zip_int64_t got = zip_fread(f, buf.data(), buf.size());
            if (got < 0) {
                zip_fclose(f);
                throw XlsxError(QStringLiteral("文件包条目已损坏：") + q(sname));
            }
            if (got == 0) break;
            total += got;
            // Checked before appending, so no entry grows past kMaxEntryBytes and the running
            // total never passes kMaxTotalBytes.
            if (int64_t(data.size()) + got > Workbook::kMaxEntryBytes || total > Workbook::kMaxTotalBytes) {
                zip_fclose(f);
                throw XlsxError(QStringLiteral("文件包解压后超过大小上限（%1 MB）").arg(Workbook::kMaxTotalBytes >> 20));
            }
            data.append(buf.data(), size_t(got));
        }
        zip_fclose(f);
        d.put(sname, std::move(data));
    }
}

QByteArray writeZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    zip_error_t ze;
    zip_error_init(&ze);
    // An empty buffer source receives the archive. `zip_source_keep` holds an extra reference so
    // the source outlives `zip_close` and its bytes can be read back below.
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!src)
        throw XlsxError(QStringLiteral("无法创建文件包"));
    zip_source_keep(src);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &ze);
    if (!za) {
        zip_source_free(src);
        throw XlsxError(QStringLiteral("无法创建文件包"));
    }
    // Entries are added in the given order, so the package order read in is kept. Each entry is
    // compressed with deflate at level 6.
    for (const auto& [name, data] : entries) {
        zip_source_t* s = zip_source_buffer(za, data.data(), data.size(), 0);
        zip_int64_t idx = s ? zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        if (idx < 0) {
            if (s) zip_source_free(s);
            zip_discard(za);
            zip_source_free(src);
            throw XlsxError(QStringLiteral("无法写入文件包条目：") + q(name));
        }
        zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 6);
    }
    if (zip_close(za) < 0) {
        zip_discard(za);
        zip_source_free(src);
        throw XlsxError(QStringLiteral("无法写入文件包"));
    }
    // Reads the finished archive back out of the kept source. A short read empties the result,
    // which is then reported as a failure.
    QByteArray out;
    if (zip_source_open(src) == 0) {
        zip_source_seek(src, 0, SEEK_END);
        zip_int64_t size = zip_source_tell(src);
        zip_source_seek(src, 0, SEEK_SET);
        out.resize(qsizetype(size));
        zip_int64_t got = zip_source_read(src, out.data(), zip_uint64_t(size));
        if (got != size) out.clear();
        zip_source_close(src);
    }
    zip_source_free(src);
    if (out.isEmpty())
        throw XlsxError(QStringLiteral("无法写入文件包"));
    return out;
}

} // namespace

// Packs the parts as given, in order, with the same settings as `save`.
QByteArray zipParts(const std::vector<std::pair<std::string, std::string>>& parts)
{
    return writeZip(parts);
}

// Unpacks under the same limits and checks as `open`, returning the parts in archive order.
std::vector<std::pair<std::string, std::string>> unzipParts(const QByteArray& zip)
{
    Workbook::Impl d;
    readZip(zip, d);
    return d.entries;
}

// ---------------------------------------------------------------------------- opening

Workbook::Workbook() : d(std::make_unique<Impl>()) {}
Workbook::~Workbook() = default;

QString Workbook::sheetName() const
{
    return q(d->sheetName);
}

void Workbook::open(const QByteArray& xlsx)
{
    // Every piece of state is reset, so one Workbook can open several templates in turn.
    d = std::make_unique<Impl>();
    rows_.clear();
    merges_.clear();
    comments_.clear();
    breaks_.clear();
    formulaCells_ = 0;
    readZip(xlsx, *d);
    if (!d->has("[Content_Types].xml"))
        throw XlsxError(QStringLiteral("缺少 [Content_Types].xml，不是xlsx文件"));

    // The main workbook part is found through the package relationships, not by a fixed path; the
    // last officeDocument relationship wins.
    for (const auto& r : d->rels(""))
        if (r.type.ends_with("/officeDocument") && !r.external)
            d->workbookPath = r.target;
    if (d->workbookPath.empty() || !(d->workbook = d->load(d->workbookPath)))
        throw XlsxError(QStringLiteral("找不到工作簿（xl/workbook.xml）"));
    pugi::xml_node wb = d->workbook->doc.document_element();

    int active = 0;
    if (pugi::xml_node v = child(child(wb, "bookViews"), "workbookView"))
        active = toInt(v.attribute("activeTab").value(), 0);
    auto sheets = children(child(wb, "sheets"), "sheet");
    if (sheets.empty())
        throw XlsxError(QStringLiteral("工作簿中没有工作表"));
    // A missing or out-of-range activeTab falls back to the first sheet.
    if (active < 0 || active >= int(sheets.size()))
        active = 0;
    // `attrLocal` finds r:id whatever prefix the workbook uses for the relationships namespace.
    std::string rid = attrLocal(sheets[size_t(active)], "id").value();
    d->sheetName = sheets[size_t(active)].attribute("name").value();
    for (const auto& r : d->rels(d->workbookPath))
        if (r.id == rid && !r.external)
            d->sheetPath = r.target;
    if (d->sheetPath.empty() || !(d->sheet = d->load(d->sheetPath)))
        throw XlsxError(QStringLiteral("找不到当前工作表"));
    pugi::xml_node root = d->sheet->doc.document_element();
    if (localName(root.name()) != "worksheet")
        throw XlsxError(QStringLiteral("当前工作表不是普通工作表"));
    d->ns = prefixOf(root);

    // The shared strings are read now, so a damaged table refuses the template at once.
    d->loadSharedStrings();
    pugi::xml_node sheetData = d->sheetChild("sheetData", true);
    parseSheetData(sheetData);
    // From here on the rows live only in `rows_`. The DOM keeps a single marker where `save` puts
    // them back.
    while (sheetData.first_child())
        sheetData.remove_child(sheetData.first_child());
    sheetData.append_child(pugi::node_pi).set_name(kRowsMarkerName);

    for (pugi::xml_node mc : children(child(root, "mergeCells"), "mergeCell")) {
        CellRange r;
        if (parseRange(mc.attribute("ref").value(), r))
            merges_.push_back(r);
    }
    if (pugi::xml_node rb = child(root, "rowBreaks"))
        for (pugi::xml_node b : children(rb, "brk")) {
            // A brk id of N means a break after row N, so the new page starts at row N + 1, which
            // is what PageBreak.row holds. `save` writes row - 1 back. Id 0 is ignored.
            int id = toInt(b.attribute("id").value(), -1);
            if (id >= 1 && id < kMaxRows)
                breaks_.push_back({id + 1, std::string_view(b.attribute("man").value()) == "1" || std::string_view(b.attribute("man").value()) == "true"});
        }
    std::sort(breaks_.begin(), breaks_.end(), [](const PageBreak& a, const PageBreak& b) { return a.row < b.row; });

    // References in the sheet's own DOM.
    auto addSqref = [&](pugi::xml_attribute a) {
        if (!a) return;
        Impl::Sqref s;
        s.attr = a;
        std::string_view v(a.value());
        size_t start = 0;
        while (start < v.size()) {
            size_t end = v.find(' ', start);
            if (end == std::string_view::npos) end = v.size();
            CellRange r;
            if (end > start && parseRange(v.substr(start, end - start), r))
                s.ranges.push_back(r);
            start = end + 1;
        }
        d->sqrefs.push_back(std::move(s));
    };
    // Only formulas stored as a plain text child are tracked; anything else is left untouched.
    auto addFormula = [&](pugi::xml_node n) {
        if (!n) return;
        pugi::xml_node t = n.first_child();
        if (!t || t.type() != pugi::node_pcdata) return;
        d->formulas.push_back({t, Formula::parse(t.value(), d->sheetName)});
    };
    for (pugi::xml_node cf : children(root, "conditionalFormatting")) {
        addSqref(cf.attribute("sqref"));
        for (pugi::xml_node rule : children(cf, "cfRule"))
            for (pugi::xml_node f : children(rule, "formula"))
                addFormula(f);
    }
    for (pugi::xml_node dv : children(child(root, "dataValidations"), "dataValidation")) {
        addSqref(dv.attribute("sqref"));
        addFormula(child(dv, "formula1"));
        addFormula(child(dv, "formula2"));
    }
    for (pugi::xml_node h : children(child(root, "hyperlinks"), "hyperlink"))
        addSqref(h.attribute("ref"));
    if (pugi::xml_node af = child(root, "autoFilter"))
        addSqref(af.attribute("ref"));
    // Workbook-level names are parsed against the active sheet's name, so their references into
    // this sheet move with its rows.
    for (pugi::xml_node dn : children(child(wb, "definedNames"), "definedName"))
        addFormula(dn);

    // Comments and drawings of the sheet.
    for (const auto& r : d->rels(d->sheetPath)) {
        if (r.external) continue;
        if (r.type.ends_with("/comments")) d->commentsPath = r.target;
        else if (r.type.ends_with("/vmlDrawing")) {
            // The VML part named by the sheet's legacyDrawing wins; without a match, the first VML
            // relationship is used.
            if (std::string(attrLocal(child(root, "legacyDrawing"), "id").value()) == r.id || d->vmlPath.empty())
                d->vmlPath = r.target;
        } else if (r.type.ends_with("/drawing")) d->drawingPath = r.target;
    }
    if (!d->commentsPath.empty() && (d->comments = d->load(d->commentsPath))) {
        for (pugi::xml_node c : children(child(d->comments->doc.document_element(), "commentList"), "comment")) {
            Comment cm;
            const char* ref = c.attribute("ref").value();
            // A comment whose position does not parse refuses the template rather than being
            // dropped.
            if (!parseCellName(ref, cm.row, cm.col))
                throw XlsxError(QStringLiteral("批注的位置“%1”不在工作表内").arg(q(ref)));
            std::string text;
            for (pugi::xpath_node t : c.select_nodes(".//*[local-name()='t' and not(ancestor::*[local-name()='rPh'])]"))
                text += t.node().text().get();
            cm.text = q(text);
            d->commentIds.push_back(d->commentNodes.size());
            d->commentNodes.push_back(c);
            comments_.push_back(cm);
        }
    }
    // Both corner rows of every two-cell or one-cell anchor are collected, so inserted and deleted
    // rows move pictures too. An absoluteAnchor has no from/to row and is left where it is.
    if (!d->drawingPath.empty())
        if ((d->drawing = d->load(d->drawingPath)))
            for (pugi::xml_node a = d->drawing->doc.document_element().first_child(); a; a = a.next_sibling())
                for (const char* end : {"from", "to"})
                    if (pugi::xml_node row = child(child(a, end), "row"))
                        d->anchorRows.push_back(row);
}

void Workbook::create(const QString& sheetName)
{
    // The name is escaped here because it is pasted straight into the workbook XML.
    std::string name = xmlText(sheetName);
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml", std::string(kXmlDecl) +
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
             "</Types>"},
        {"_rels/.rels", std::string(kXmlDecl) +
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
             "</Relationships>"},
        {"xl/workbook.xml", std::string(kXmlDecl) +
             "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<bookViews><workbookView activeTab=\"0\"/></bookViews><sheets><sheet name=\"" + name + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", std::string(kXmlDecl) +
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
             "</Relationships>"},
        {"xl/styles.xml", std::string(kXmlDecl) +
             "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
             "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"WenQuanYi Micro Hei\"/></font></fonts>"
             "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
             "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
             "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
             "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
             "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
             "</styleSheet>"},
        {"xl/worksheets/sheet1.xml", std::string(kXmlDecl) +
             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetData/>"
             "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>"},
    };
    // The minimal package is zipped and then opened, so a new workbook is set up by exactly the
    // same code as a template.
    Impl tmp;
    for (auto& [n, data] : parts)
        tmp.put(n, std::move(data));
    open(writeZip(tmp.entries));
}

// Reads the sheet's rows into `rows_`. A row without "r" follows the previous row, and a cell
// without "r" follows the previous cell. Row attributes are kept as escaped text, except r and
// spans; spans is dropped because columns may change.
void Workbook::parseSheetData(pugi::xml_node sheetData)
{
    struct Pending { int row, col, si; };
    std::vector<Pending> pending;
    std::unordered_map<int, std::tuple<int, int, Formula>> masters;
    int r = 0;
    for (pugi::xml_node rn = sheetData.first_child(); rn; rn = rn.next_sibling()) {
        if (rn.type() != pugi::node_element || localName(rn.name()) != "row")
            continue;
        // For example, rows r="3" then an unnumbered row give 3 and 4.
        r = rn.attribute("r") ? toInt(rn.attribute("r").value(), -1) : r + 1;
        if (r < 1 || r > kMaxRows)
            throw XlsxError(QStringLiteral("工作表的行号超出范围"));
        ensureRows(r);
        Row& row = rows_[size_t(r - 1)];
        row.present = true;
        for (pugi::xml_attribute a = rn.first_attribute(); a; a = a.next_attribute()) {
            std::string_view n(a.name());
            if (n == "r" || n == "spans") continue;
            row.attrs += ' ';
            row.attrs += n;
            row.attrs += "=\"";
            appendEscaped(row.attrs, a.value());
            row.attrs += '"';
        }
        int col = 0;
        for (pugi::xml_node cn = rn.first_child(); cn; cn = cn.next_sibling()) {
            if (cn.type() != pugi::node_element || localName(cn.name()) != "c")
                continue;
            int rr, cc;
            if (cn.attribute("r") && parseCellName(cn.attribute("r").value(), rr, cc))
                col = cc;
            else if (cn.attribute("r"))
                throw XlsxError(QStringLiteral("单元格位置“%1”不在工作表内").arg(q(cn.attribute("r").value())));
            else
                ++col;
            if (col < 1 || col > kMaxCols)
                throw XlsxError(QStringLiteral("单元格位置超出工作表范围"));
            Cell cell;
            cell.col = col;
            for (pugi::xml_attribute a = cn.first_attribute(); a; a = a.next_attribute()) {
                std::string_view n(a.name());
                if (n == "r") continue;
                if (n == "s") { cell.style = toInt(a.value(), -1); continue; }
                if (n == "t") {
                    // Only the schema's cell types; anything else reads as a number.
                    std::string_view t(a.value());
                    // Any other t value is dropped, so the cell is written back as a number.
                    if (t == "b" || t == "d" || t == "e" || t == "inlineStr" || t == "s" || t == "str")
                        cell.type = std::string(t);
                    continue;
                }
                cell.extraAttrs += ' ';
                cell.extraAttrs += n;
                cell.extraAttrs += "=\"";
                appendEscaped(cell.extraAttrs, a.value());
                cell.extraAttrs += '"';
            }
            for (pugi::xml_node part = cn.first_child(); part; part = part.next_sibling()) {
                std::string_view pn = localName(part.name());
                // The cached value of a formula is read too, but it is not written back while the
                // cell keeps its formula.
                if (pn == "v") cell.value = part.text().get();
                else if (pn == "is") cell.inlineXml = innerXml(part);
                else if (pn == "f") {
                    std::string_view ft(part.attribute("t").value());
                    for (pugi::xml_attribute a = part.first_attribute(); a; a = a.next_attribute()) {
                        std::string_view n(a.name());
                        // t, si and ref describe sharing and array ranges, which are rebuilt on
                        // output, so only the other attributes are kept.
                        if (n == "t" || n == "si" || n == "ref") continue;
                        cell.fAttrs += ' ';
                        cell.fAttrs += n;
                        cell.fAttrs += "=\"";
                        appendEscaped(cell.fAttrs, a.value());
                        cell.fAttrs += '"';
                    }
                    if (ft == "shared") {
                        int si = toInt(part.attribute("si").value(), -1);
                        // The cell whose <f> holds text is the master of its group. Every member,
                        // the master included, goes to `pending` and is resolved after all rows
                        // are read.
                        if (*part.text().get())
                            masters[si] = {r, col, Formula::parse(part.text().get(), d->sheetName)};
                        pending.push_back({r, col, si});
                    } else if (ft == "dataTable") {
                        // What-if tables are kept as their values.
                    } else {
                        cell.formula = Formula::parse(part.text().get(), d->sheetName);
                        if (ft == "array") {
                            // The array range is kept only when it parses. Otherwise the formula
                            // stays as an ordinary one.
                            cell.arrayFormula = parseRange(part.attribute("ref").value(), cell.arrayRef);
                        }
                    }
                }
            }
            if (cell.formula) ++formulaCells_;
            // Cells normally arrive in ascending columns and are appended. A repeated column
            // replaces the earlier cell; an out-of-order one is inserted at its sorted place.
            if (!row.cells.empty() && row.cells.back().col >= col) {
                if (Cell* same = row.find(col)) *same = std::move(cell);
                else row.at(col) = std::move(cell);
            } else {
                row.cells.push_back(std::move(cell));
            }
        }
    }
    // Shared formulas become formulas of their own cells.
    for (const Pending& p : pending) {
        // A member whose si has no master keeps no formula.
        auto it = masters.find(p.si);
        Cell* c = rows_[size_t(p.row - 1)].find(p.col);
        if (!c || it == masters.end())
            continue;
        auto& [mr, mc, f] = it->second;
        c->formula = f;
        // For example, a master at C2 and a member at C5 give offset(3, 0); the master itself gets
        // offset(0, 0).
        c->formula->offset(p.row - mr, p.col - mc);
        ++formulaCells_;
    }
}

void Workbook::ensureRows(int r)
{
    // New rows are empty and not present, so they produce no XML until something is written to
    // them.
    if (r > int(rows_.size()))
        rows_.resize(size_t(r));
}

Row& Workbook::rowAt(int r)
{
    // Throws outside 1..kMaxRows, and grows `rows_` up to r, so callers may write beyond the last
    // row read.
    if (r < 1 || r > kMaxRows)
        throw XlsxError(QStringLiteral("行号超出工作表范围"));
    ensureRows(r);
    return rows_[size_t(r - 1)];
}

int Workbook::lastUsedRow() const
{
    // A row counts as used when it was in the file or has cells; 0 means the sheet has none.
    for (int r = int(rows_.size()); r >= 1; --r)
        if (rows_[size_t(r - 1)].present || !rows_[size_t(r - 1)].cells.empty())
            return r;
    return 0;
}

const Cell* Workbook::cell(int r, int c) const
{
    if (r < 1 || r > int(rows_.size()))
        return nullptr;
    // `find` exists only in a non-const form; this call does not change the row.
    return const_cast<Row&>(rows_[size_t(r - 1)]).find(c);
}

QString Workbook::cellText(int r, int c) const
{
    const Cell* cell = this->cell(r, c);
    if (!cell)
        return {};
    // Shared strings are looked up by index, and a bad index gives an empty string.
    if (cell->type == "s") {
        d->loadSharedStrings();
        int i = toInt(cell->value.c_str(), -1);
        return i >= 0 && i < int(d->sharedStrings.size()) ? d->sharedStrings[size_t(i)] : QString();
    }
    // The stored inline XML is wrapped and parsed again to join the text of its <t> runs.
    if (cell->type == "inlineStr") {
        pugi::xml_document doc;
        std::string x = "<is>" + cell->inlineXml + "</is>";
        doc.load_buffer(x.data(), x.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
        std::string s;
        for (pugi::xpath_node t : doc.select_nodes("//*[local-name()='t']"))
            s += t.node().text().get();
        return q(s);
    }
    // A formula cell with no cached value reads as "=" plus its formula text. Otherwise the raw
    // value is returned, which gives "1"/"0" for booleans.
    if (cell->value.empty() && cell->formula)
        return QStringLiteral("=") + q(cell->formula->text());
    return q(cell->value);
}

QString Workbook::cellFormula(int r, int c) const
{
    const Cell* cell = this->cell(r, c);
    return cell && cell->formula ? q(cell->formula->text()) : QString();
}

Cell& Workbook::writable(int r, int c)
{
    // Checks the column here; `rowAt` checks the row.
    if (c < 1 || c > kMaxCols)
        throw XlsxError(QStringLiteral("列号超出工作表范围"));
    Row& row = rowAt(r);
    row.present = true;
    // Empties the cell but keeps its style and its other attributes, so written values take on the
    // template's formatting. `formulaCells_` drops by one when a formula is removed.
    Cell& cell = row.at(c);
    if (cell.formula) {
        cell.formula.reset();
        --formulaCells_;
    }
    cell.arrayFormula = false;
    cell.fAttrs.clear();
    cell.inlineXml.clear();
    cell.value.clear();
    cell.type.clear();
    return cell;
}

void Workbook::setNumber(int r, int c, double v)
{
    // NaN and infinity have no place in a sheet, so the cell is cleared instead.
    if (!std::isfinite(v)) {
        clearValue(r, c);
        return;
    }
    writable(r, c).value = numberText(v);
}

void Workbook::setText(int r, int c, const QString& text)
{
    Cell& cell = writable(r, c);
    cell.type = "inlineStr";
    // xml:space="preserve" keeps leading and trailing spaces of the text.
    cell.inlineXml = "<t xml:space=\"preserve\">" + xmlText(text) + "</t>";
}

void Workbook::setBool(int r, int c, bool v)
{
    Cell& cell = writable(r, c);
    cell.type = "b";
    cell.value = v ? "1" : "0";
}

void Workbook::setFormula(int r, int c, const QString& f)
{
    Cell& cell = writable(r, c);
    cell.formula = Formula::parse(f.toStdString(), d->sheetName);
    ++formulaCells_;
}

void Workbook::clearValue(int r, int c)
{
    // Never creates a cell: an absent cell is already empty.
    if (r >= 1 && r <= int(rows_.size()) && rows_[size_t(r - 1)].find(c))
        writable(r, c);
}

// ---------------------------------------------------------------------------- row operations

void Workbook::insertRows(int at, int count)
{
    if (count <= 0)
        return;
    if (at < 1 || at > kMaxRows)
        throw XlsxError(QStringLiteral("插入行的位置超出工作表范围"));
    // The first check stops used rows from being pushed past kMaxRows. The second stops the
    // inserted rows themselves from reaching past it, even below the last used row.
    int last = lastUsedRow();
    if (last >= at && int64_t(last) + count > kMaxRows)
        throw XlsxError(QStringLiteral("插入行后超出了工作表的最大行数（%1）").arg(kMaxRows));
    if (int64_t(at) + count > kMaxRows + 1LL)
        throw XlsxError(QStringLiteral("插入行后超出了工作表的最大行数（%1）").arg(kMaxRows));
    applyInsert(at, count);
}

void Workbook::applyInsert(int at, int count)
{
    // Rows are inserted into `rows_` only when at lies within it; beyond the last row there is
    // nothing to move.
    if (at - 1 < int(rows_.size()))
        rows_.insert(rows_.begin() + (at - 1), size_t(count), Row{});
    // Rows pushed past kMaxRows are dropped.
    if (rows_.size() > size_t(kMaxRows))
        rows_.resize(size_t(kMaxRows));
    // The scan of every cell is skipped when the sheet has no formula cells.
    if (formulaCells_ > 0)
        for (Row& row : rows_)
            for (Cell& c : row.cells)
                if (c.formula) {
                    c.formula->insertRows(at, count);
                    if (c.arrayFormula) {
                        if (c.arrayRef.r1 >= at) c.arrayRef.r1 += count;
                        if (c.arrayRef.r2 >= at) c.arrayRef.r2 += count;
                    }
                }
    // Rows at or below at move down by count; rows above stay. For example, at = 10 and count = 3
    // take 10 to 13 and leave 9 as it is.
    auto shift = [&](int& r) { if (r >= at) r += count; };
    for (CellRange& m : merges_) { shift(m.r1); shift(m.r2); }
    for (Comment& c : comments_) shift(c.row); // removed ones too: harmless
    for (PageBreak& b : breaks_) shift(b.row);
    for (auto& s : d->sqrefs)
        for (CellRange& r : s.ranges) { shift(r.r1); shift(r.r2); r.r2 = std::min(r.r2, kMaxRows); r.r1 = std::min(r.r1, kMaxRows); }
    for (auto& f : d->formulas) f.f.insertRows(at, count);
    // The drawing is marked dirty because its anchor rows are changed in the DOM just below.
    if (d->drawing && !d->anchorRows.empty())
        d->drawing->dirty = true;
    for (pugi::xml_node n : d->anchorRows) {
        int r = toInt(n.text().get(), 0) + 1;
        shift(r);
        // Anchor rows are one-based while shifted, then clamped and stored zero-based again.
        n.text().set(std::min(r, kMaxRows) - 1);
    }
}

void Workbook::deleteRows(int at, int count)
{
    if (count <= 0 || at < 1)
        return;
    applyDelete(at, count);
}

void Workbook::applyDelete(int at, int count)
{
    // end is the first row after the deleted block.
    const int end = at + count;
    if (at - 1 < int(rows_.size())) {
        auto first = rows_.begin() + (at - 1);
        auto last = end - 1 < int(rows_.size()) ? rows_.begin() + (end - 1) : rows_.end();
        // Formula cells in the deleted rows are counted out before they go, so `formulaCells_`
        // stays exact.
        for (auto it = first; it != last; ++it)
            for (Cell& c : it->cells)
                if (c.formula) --formulaCells_;
        rows_.erase(first, last);
    }
    if (formulaCells_ > 0)
        for (Row& row : rows_)
            for (Cell& c : row.cells)
                if (c.formula) c.formula->deleteRows(at, count);
    // Areas shrink; areas wholly deleted go.  Returns false when the area is gone.
    auto area = [&](int& r1, int& r2) {
        // For example, at = 5 and count = 2 remove rows 5 and 6 (end = 7). A range 5..6 vanishes,
        // 4..8 becomes 4..6, 6..9 becomes 5..7 and 3..5 becomes 3..4.
        if (r1 >= at && r2 < end) return false;
        if (r1 >= end) r1 -= count; else if (r1 >= at) r1 = at;
        if (r2 >= end) r2 -= count; else if (r2 >= at) r2 = at - 1;
        return r1 <= r2;
    };
    // A merge that shrinks to a single cell is dropped too, since it no longer merges anything.
    std::erase_if(merges_, [&](CellRange& m) { return !area(m.r1, m.r2) || (m.r1 == m.r2 && m.c1 == m.c2); });
    // Comments of deleted rows go when the workbook is saved; until then they keep their
    // place in the list, so that callers' indexes stay valid.
    for (Comment& c : comments_) {
        if (c.row >= at && c.row < end) c.remove = true;
        else if (c.row >= end) c.row -= count;
    }
    std::erase_if(breaks_, [&](PageBreak& b) {
        if (b.row >= at && b.row < end) return true;
        if (b.row >= end) b.row -= count;
        return false;
    });
    for (auto& s : d->sqrefs)
        std::erase_if(s.ranges, [&](CellRange& r) { return !area(r.r1, r.r2); });
    for (auto& f : d->formulas) f.f.deleteRows(at, count);
    if (d->drawing && !d->anchorRows.empty())
        d->drawing->dirty = true;
    for (pugi::xml_node n : d->anchorRows) {
        int r = toInt(n.text().get(), 0) + 1;
        // An anchor inside the deleted rows moves to at, the row that follows the deleted block
        // after deletion; it is never below row 1.
        if (r >= end) r -= count; else if (r >= at) r = at;
        n.text().set(std::max(r, 1) - 1);
    }
}

// Replaces the target row with a copy of `from`. Formulas are offset by the row distance and their
// cached values cleared, so they are computed again. Array formulas become ordinary ones, and the
// cached result types str, e and b go with the cleared values. `formulaCells_` is adjusted for the
// cells lost and gained.
void Workbook::copyRowInto(const Row& from, int fromRow, int toRow, bool series)
{
    Row& to = rowAt(toRow);
    for (Cell& c : to.cells)
        if (c.formula) --formulaCells_;
    to.present = from.present || !from.cells.empty();
    to.attrs = from.attrs;
    to.cells = from.cells;
    const int dr = toRow - fromRow;
    for (Cell& c : to.cells) {
        if (c.formula) {
            ++formulaCells_;
            c.formula->offset(dr, 0);
            c.value.clear();
            if (c.arrayFormula) {
                c.arrayFormula = false;
            }
            if (c.type == "str" || c.type == "e" || c.type == "b") c.type.clear();
        } else if (series && c.type.empty() && !c.value.empty()) {
            double v;
            if (toDouble(c.value, v))
                c.value = numberText(v + dr);
        }
    }
}

void Workbook::fillSeries(int src, int first, int last)
{
    if (src < 1 || first < 1 || last < first || last > kMaxRows)
        throw XlsxError(QStringLiteral("填充的行超出工作表范围"));
    // A copy, because `rowAt` inside `copyRowInto` may grow `rows_` and move the source row.
    const Row from = src <= int(rows_.size()) ? rows_[size_t(src - 1)] : Row{};
    std::vector<CellRange> rowMerges;
    for (const CellRange& m : merges_)
        if (m.r1 == src && m.r2 == src)
            rowMerges.push_back(m);
    // Merges lying wholly in the filled rows are dropped, except those starting on src. Then each
    // single-row merge of src is copied into every filled row. A merge of src that spans several
    // rows is not copied.
    std::erase_if(merges_, [&](const CellRange& m) { return m.r1 >= first && m.r2 <= last && m.r1 != src; });
    for (int r = first; r <= last; ++r) {
        if (r == src)
            continue;
        copyRowInto(from, src, r, true);
        for (CellRange m : rowMerges) {
            m.r1 = m.r2 = r;
            merges_.push_back(m);
        }
    }
}

void Workbook::copyRows(int src, int count, int dest)
{
    if (count <= 0)
        return;
    if (src < 1 || dest < 1 || int64_t(dest) + count - 1 > kMaxRows)
        throw XlsxError(QStringLiteral("复制的行超出工作表范围"));
    // The block is copied first, so an overlapping destination still receives the original rows.
    std::vector<Row> block;
    for (int i = 0; i < count; ++i)
        block.push_back(src + i <= int(rows_.size()) ? rows_[size_t(src + i - 1)] : Row{});
    std::vector<CellRange> blockMerges;
    // Only merges lying wholly inside the block go with it, shifted by dest - src.
    for (const CellRange& m : merges_)
        if (m.r1 >= src && m.r2 < src + count)
            blockMerges.push_back(m);
    for (int i = 0; i < count; ++i)
        copyRowInto(block[size_t(i)], src + i, dest + i, false);
    for (CellRange m : blockMerges) {
        m.r1 += dest - src;
        m.r2 += dest - src;
        merges_.push_back(m);
    }
    // Pictures and shapes lying wholly in the block are copied with it.
    if (!d->drawing)
        return;
    pugi::xml_node wsDr = d->drawing->doc.document_element();
    std::vector<pugi::xml_node> anchors;
    for (pugi::xml_node a = wsDr.first_child(); a; a = a.next_sibling()) {
        pugi::xml_node from = child(child(a, "from"), "row"), to = child(child(a, "to"), "row");
        if (!from || localName(a.name()) == "absoluteAnchor")
            continue;
        // An anchor without a "to" corner counts as occupying its "from" row only.
        const int r1 = from.text().as_int() + 1, r2 = to ? to.text().as_int() + 1 : r1;
        if (r1 >= src && r2 < src + count)
            anchors.push_back(a);
    }
    int id = 1;
    // New shape ids start above the highest cNvPr id in the drawing, so the copies do not reuse
    // ids.
    for (pugi::xpath_node n : wsDr.select_nodes(".//*[local-name()='cNvPr']"))
        id = std::max(id, n.node().attribute("id").as_int() + 1);
    for (pugi::xml_node a : anchors) {
        pugi::xml_node copy = wsDr.append_copy(a);
        for (const char* end : {"from", "to"})
            if (pugi::xml_node row = child(child(copy, end), "row")) {
                // The copies' rows are added to `anchorRows`, so later row operations move them as
                // well.
                row.text().set(row.text().as_int() + (dest - src));
                d->anchorRows.push_back(row);
            }
        for (pugi::xpath_node n : copy.select_nodes(".//*[local-name()='cNvPr']"))
            n.node().attribute("id").set_value(id++);
    }
    if (!anchors.empty())
        d->drawing->dirty = true;
}

void Workbook::addRowBreak(int beforeRow)
{
    // A break before row 1 would begin an empty page, so it is ignored, as is one past the sheet.
    if (beforeRow <= 1 || beforeRow > kMaxRows)
        return;
    // Kept sorted by row, with no duplicates; the break is marked manual.
    auto it = std::lower_bound(breaks_.begin(), breaks_.end(), beforeRow, [](const PageBreak& b, int v) { return b.row < v; });
    if (it != breaks_.end() && it->row == beforeRow)
        return;
    breaks_.insert(it, {beforeRow, true});
}

const CellRange* Workbook::mergeAt(int r, int c) const
{
    // Returns the first merge in the list that contains the cell.
    for (const CellRange& m : merges_)
        if (m.contains(r, c))
            return &m;
    return nullptr;
}

// ---------------------------------------------------------------------------- sheet settings

void Workbook::setShowZeros(bool show)
{
    // Creates sheetViews and a sheetView when the sheet has none, so the setting always has an
    // element to live on.
    pugi::xml_node views = d->sheetChild("sheetViews", true);
    pugi::xml_node view = child(views, "sheetView");
    if (!view) {
        view = views.append_child((d->ns + "sheetView").c_str());
        view.append_attribute("workbookViewId") = "0";
    }
    pugi::xml_attribute a = view.attribute("showZeros");
    if (!a) a = view.append_attribute("showZeros");
    a = show ? "1" : "0";
}

bool Workbook::showZeros() const
{
    pugi::xml_node view = child(child(d->sheet->doc.document_element(), "sheetViews"), "sheetView");
    std::string_view v(view.attribute("showZeros").value());
    // A missing attribute means zeros are shown.
    return !(v == "0" || v == "false");
}

void Workbook::setColumnWidth(int col, double width)
{
    pugi::xml_node cols = d->sheetChild("cols", true);
    // Each call appends a new col element for that single column.
    pugi::xml_node c = cols.append_child((d->ns + "col").c_str());
    c.append_attribute("min") = col;
    c.append_attribute("max") = col;
    c.append_attribute("width") = width;
    c.append_attribute("customWidth") = "1";
}

int Workbook::addCellStyle(const QString& numberFormat, bool bold)
{
    std::string stylesPath;
    for (const auto& r : d->rels(d->workbookPath))
        if (r.type.ends_with("/styles") && !r.external)
            stylesPath = r.target;
    Impl::Xml* x = stylesPath.empty() ? nullptr : d->load(stylesPath);
    if (!x)
        throw XlsxError(QStringLiteral("工作簿没有样式"));
    x->dirty = true;
    pugi::xml_node root = x->doc.document_element();
    int fmtId = 0;
    if (!numberFormat.isEmpty()) {
        // Common formats map to their built-in ids, so they need no numFmt entry.
        static const std::pair<const char*, int> builtin[] = {{"0", 1}, {"0.00", 2}, {"#,##0", 3}, {"#,##0.00", 4}, {"0%", 9}, {"0.00%", 10}};
        std::string code = numberFormat.toStdString();
        for (auto [b, id] : builtin)
            if (code == b) fmtId = id;
        if (!fmtId) {
            pugi::xml_node fmts = child(root, "numFmts");
            if (!fmts) fmts = root.prepend_child("numFmts");
            // Custom format ids start at 164. A new one takes one above the highest existing id;
            // an identical code reuses its id.
            int maxId = 163;
            for (pugi::xml_node f : children(fmts, "numFmt")) {
                maxId = std::max(maxId, toInt(f.attribute("numFmtId").value()));
                if (code == f.attribute("formatCode").value()) fmtId = toInt(f.attribute("numFmtId").value());
            }
            if (!fmtId) {
                fmtId = maxId + 1;
                pugi::xml_node f = fmts.append_child("numFmt");
                f.append_attribute("numFmtId") = fmtId;
                f.append_attribute("formatCode") = code.c_str();
                fmts.remove_attribute("count");
            }
        }
    }
    int fontId = 0;
    if (bold) {
        pugi::xml_node fonts = child(root, "fonts");
        auto list = children(fonts, "font");
        // The bold font is a copy of the first font with <b> added. Its index is the old font
        // count.
        pugi::xml_node f = fonts.append_copy(list.empty() ? pugi::xml_node() : list.front());
        if (!f) f = fonts.append_child("font");
        f.prepend_child("b");
        fontId = int(list.size());
        fonts.remove_attribute("count");
    }
    pugi::xml_node xfs = child(root, "cellXfs");
    // The new xf is appended, so its index equals the previous count, and that index is the style
    // id returned.
    int id = int(children(xfs, "xf").size());
    pugi::xml_node xf = xfs.append_child("xf");
    xf.append_attribute("numFmtId") = fmtId;
    xf.append_attribute("fontId") = fontId;
    xf.append_attribute("fillId") = 0;
    xf.append_attribute("borderId") = 0;
    xf.append_attribute("xfId") = 0;
    if (fmtId) xf.append_attribute("applyNumberFormat") = 1;
    if (bold) xf.append_attribute("applyFont") = 1;
    xfs.remove_attribute("count");
    return id;
}

int Workbook::dateStyle(int style, bool withTime)
{
    auto key = std::make_pair(style, withTime);
    // Cached per (style, withTime), so repeated date cells share one new xf.
    if (auto it = d->dateStyles.find(key); it != d->dateStyles.end())
        return it->second;
    std::string stylesPath;
    for (const auto& r : d->rels(d->workbookPath))
        if (r.type.ends_with("/styles") && !r.external)
            stylesPath = r.target;
    Impl::Xml* x = stylesPath.empty() ? nullptr : d->load(stylesPath);
    pugi::xml_node root = x ? x->doc.document_element() : pugi::xml_node();
    pugi::xml_node xfs = child(root, "cellXfs");
    // A workbook without cellXfs keeps the cell's style unchanged.
    if (!xfs)
        return d->dateStyles[key] = style;
    auto list = children(xfs, "xf");
    // A cell without a style (-1), or with an index out of range, is based on the first xf.
    pugi::xml_node xf = style >= 0 && size_t(style) < list.size() ? list[size_t(style)] : (list.empty() ? pugi::xml_node() : list.front());
    const int fmt = xf ? toInt(xf.attribute("numFmtId").value(), 0) : 0;
    // Built-in date and time formats, and custom codes with day or year outside quotes.
    bool isDate = (fmt >= 14 && fmt <= 22) || (fmt >= 45 && fmt <= 47) || (fmt >= 27 && fmt <= 36) || (fmt >= 50 && fmt <= 58);
    pugi::xml_node fmts = child(root, "numFmts");
    if (!isDate && fmt >= 164)
        for (pugi::xml_node f : children(fmts, "numFmt"))
            if (toInt(f.attribute("numFmtId").value()) == fmt) {
                // For example, "[$-409]d-mmm" skips the bracket and finds d, so it is a date
                // format. "0.00" has neither y nor d and is not one.
                std::string code = lower(f.attribute("formatCode").value());
                bool quoted = false;
                for (size_t i = 0; i < code.size(); ++i) {
                    if (code[i] == '"') quoted = !quoted;
                    else if (code[i] == '[') { size_t e = code.find(']', i); if (e == std::string::npos) break; i = e; }
                    else if (!quoted && (code[i] == 'y' || code[i] == 'd')) isDate = true;
                }
            }
    if (isDate)
        return d->dateStyles[key] = style;
    // A non-date style gets a copy of its xf with a yyyy-mm-dd format, or yyyy-mm-dd hh:mm:ss for
    // a time, so the date shows as a date while the other formatting is kept.
    const std::string code = withTime ? "yyyy-mm-dd hh:mm:ss" : "yyyy-mm-dd";
    int id = 0;
    if (!fmts) fmts = root.prepend_child((prefixOf(root) + "numFmts").c_str());
    int maxId = 163;
    for (pugi::xml_node f : children(fmts, "numFmt")) {
        maxId = std::max(maxId, toInt(f.attribute("numFmtId").value()));
        if (code == f.attribute("formatCode").value()) id = toInt(f.attribute("numFmtId").value());
    }
    if (!id) {
        id = maxId + 1;
        pugi::xml_node f = fmts.append_child((prefixOf(root) + "numFmt").c_str());
        f.append_attribute("numFmtId") = id;
        f.append_attribute("formatCode") = code.c_str();
    }
    fmts.remove_attribute("count");
    fmts.prepend_attribute("count") = unsigned(children(fmts, "numFmt").size());
    pugi::xml_node copy = xf ? xfs.append_copy(xf) : xfs.append_child((prefixOf(root) + "xf").c_str());
    if (!copy.attribute("numFmtId")) copy.append_attribute("numFmtId");
    copy.attribute("numFmtId") = id;
    if (!copy.attribute("applyNumberFormat")) copy.append_attribute("applyNumberFormat");
    copy.attribute("applyNumberFormat") = "1";
    xfs.remove_attribute("count");
    xfs.prepend_attribute("count") = unsigned(list.size() + 1);
    x->dirty = true;
    // The copy was appended after the list.size() existing xfs, so that number is its index.
    return d->dateStyles[key] = int(list.size());
}

// ---------------------------------------------------------------------------- pictures

QString Workbook::imageKind(const QByteArray& b, int* width, int* height)
{
    // Reads past the end return 0, so short or truncated data never reads outside the buffer.
    auto u8 = [&](qsizetype i) { return i < b.size() ? static_cast<unsigned char>(b[i]) : 0u; };
    auto be16 = [&](qsizetype i) { return int(u8(i) << 8 | u8(i + 1)); };
    auto le16 = [&](qsizetype i) { return int(u8(i) | u8(i + 1) << 8); };
    auto be32 = [&](qsizetype i) { return int64_t(u8(i)) << 24 | u8(i + 1) << 16 | u8(i + 2) << 8 | u8(i + 3); };
    auto le32 = [&](qsizetype i) { return int32_t(u8(i) | u8(i + 1) << 8 | u8(i + 2) << 16 | uint32_t(u8(i + 3)) << 24); };
    int w = 0, h = 0;
    QString kind;
    // PNG stores width and height big-endian at offsets 16 and 20 of the IHDR header. GIF stores
    // its screen size little-endian at 6 and 8.
    if (b.size() >= 24 && b.startsWith("\x89PNG\r\n\x1a\n") && b.mid(12, 4) == "IHDR") {
        w = int(be32(16)), h = int(be32(20));
        kind = QStringLiteral("png");
    } else if (b.size() >= 10 && (b.startsWith("GIF87a") || b.startsWith("GIF89a"))) {
        w = le16(6), h = le16(8);
        kind = QStringLiteral("gif");
    } else if (b.size() >= 26 && b.startsWith("BM") && le32(14) >= 12) {
        // A negative BMP height means rows stored top-down, so the absolute value is the height.
        w = le32(18), h = std::abs(le32(22));
        kind = QStringLiteral("bmp");
    } else if (b.size() >= 4 && u8(0) == 0xFF && u8(1) == 0xD8 && u8(2) == 0xFF) {
        // Walk the segments to a start-of-frame marker for the size.
        qsizetype i = 2;
        while (i + 9 < b.size()) {
            if (u8(i) != 0xFF) break;
            unsigned m = u8(i + 1);
            // These markers stand alone without a length field and are stepped over.
            if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) { i += 2; continue; }
            // Start-of-frame segments carry the height at 5 and the width at 7 from the marker.
            // The three excluded codes are not frame headers.
            if ((m >= 0xC0 && m <= 0xCF) && m != 0xC4 && m != 0xC8 && m != 0xCC) {
                h = be16(i + 5), w = be16(i + 7);
                kind = QStringLiteral("jpeg");
                break;
            }
            // Any other segment is skipped by its length, which counts its own two bytes; a length
            // below 2 stops the walk.
            int len = be16(i + 2);
            if (len < 2) break;
            i += 2 + len;
        }
    }
    // Only the four recognised formats with sizes from 1 to 65535 pixels are accepted; anything
    // else gives an empty kind.
    if (kind.isEmpty() || w <= 0 || h <= 0 || w > 65535 || h > 65535)
        return {};
    if (width) *width = w;
    if (height) *height = h;
    return kind;
}

void Workbook::addPicture(const CellRange& over, const QByteArray& bytes)
{
    QString kind = imageKind(bytes);
    if (kind.isEmpty())
        throw XlsxError(QStringLiteral("字段内容不是图片（PNG、JPEG、GIF或BMP）"));
    if (over.r1 < 1 || over.c1 < 1 || over.r2 > kMaxRows || over.c2 > kMaxCols)
        throw XlsxError(QStringLiteral("图片位置超出工作表范围"));
    pugi::xml_node root = d->sheet->doc.document_element();

    // Geometry in pixels: column widths in characters of 7 pixels, row heights in points.
    pugi::xml_node fmt = child(root, "sheetFormatPr");
    // Column widths are in characters of 7 pixels and row heights in points at 96 dpi. The
    // defaults, 9.140625 characters and 15 points, give 64 and 20 pixels.
    double defWidth = fmt.attribute("defaultColWidth") ? fmt.attribute("defaultColWidth").as_double() : 9.140625;
    double defHeight = fmt.attribute("defaultRowHeight") ? fmt.attribute("defaultRowHeight").as_double() : 15.0;
    auto colPx = [&](int c) {
        double w = defWidth;
        for (pugi::xml_node cn : children(child(root, "cols"), "col"))
            if (c >= cn.attribute("min").as_int() && c <= cn.attribute("max").as_int() && cn.attribute("width"))
                w = cn.attribute("width").as_double();
        return std::max(2, int(w * 7 + 0.5));
    };
    auto rowPx = [&](int r) {
        double h = defHeight;
        if (r <= int(rows_.size())) {
            const std::string& a = rows_[size_t(r - 1)].attrs;
            size_t p = a.find(" ht=\"");
            // A row's height comes from the ht attribute kept in its stored attribute text.
            if (p != std::string::npos) toDouble(std::string_view(a).substr(p + 5, a.find('"', p + 5) - p - 5), h);
        }
        return std::max(2, int(h * 96.0 / 72.0 + 0.5));
    };
    // 9525 EMU per pixel at 96 dpi.
    const long long emu = 9525;
    // The picture is inset by one pixel on each side, so its size is the covered area less 2
    // pixels. The loops stop at 256 columns and 1000 rows.
    long long cx = -2, cy = -2;
    for (int c = over.c1; c <= over.c2 && c - over.c1 < 256; ++c) cx += colPx(c);
    for (int r = over.r1; r <= over.r2 && r - over.r1 < 1000; ++r) cy += rowPx(r);

    // The sheet's drawing, made when the sheet has none.
    if (!d->drawing) {
        // A sheet without a drawing gets a new drawing part, its content-type override, a
        // relationship from the sheet and a <drawing r:id> element.
        d->drawingPath = d->freeName("xl/drawings", "drawing", "xml");
        d->drawing = d->load(d->drawingPath, true,
                             "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                             "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"/>");
        d->addOverride(d->drawingPath, "application/vnd.openxmlformats-officedocument.drawing+xml");
        std::string rid = d->addRel(d->sheetPath, "drawing", d->drawingPath);
        pugi::xml_node dr = d->sheetChild("drawing", true);
        // The r prefix is declared on the drawing element when the sheet's root does not already
        // declare it.
        if (!root.attribute("xmlns:r") && prefixOf(dr).empty())
            dr.append_attribute("xmlns:r") = kRelNs;
        dr.append_attribute("r:id") = rid.c_str();
    }
    d->drawing->dirty = true;
    pugi::xml_node wsDr = d->drawing->doc.document_element();
    std::string p = prefixOf(wsDr);
    // A drawing whose root has no prefix gets "xdr:" declared, so every element added below
    // carries a known prefix.
    if (p.empty()) {
        p = "xdr:";
        if (!wsDr.attribute("xmlns:xdr")) wsDr.append_attribute("xmlns:xdr") = kDrawingNs;
    }
    if (!wsDr.attribute("xmlns:a")) wsDr.append_attribute("xmlns:a") = kANs;
    if (!wsDr.attribute("xmlns:r")) wsDr.append_attribute("xmlns:r") = kRelNs;

    std::string ext = kind.toStdString();
    // The image is stored under a free name with a default content type for its extension, and it
    // is linked from the drawing by a new relationship.
    std::string media = d->freeName("xl/media", "image", ext);
    d->put(media, std::string(bytes.constData(), size_t(bytes.size())));
    d->addDefault(ext, "image/" + ext);
    std::string rid = d->addRel(d->drawingPath, "image", media);

    int id = 1;
    for (pugi::xpath_node n : wsDr.select_nodes(".//*[local-name()='cNvPr']"))
        id = std::max(id, n.node().attribute("id").as_int() + 1);

    auto el = [&](pugi::xml_node parent, const char* name) { return parent.append_child((p + name).c_str()); };
    auto ael = [&](pugi::xml_node parent, const char* name) { return parent.append_child((std::string("a:") + name).c_str()); };
    pugi::xml_node anchor = el(wsDr, "twoCellAnchor");
    anchor.append_attribute("editAs") = "oneCell";
    auto corner = [&](const char* name, int col, long long colOff, int row, long long rowOff) {
        pugi::xml_node n = el(anchor, name);
        el(n, "col").text().set(col);
        el(n, "colOff").text().set(colOff);
        pugi::xml_node rn = el(n, "row");
        rn.text().set(row);
        el(n, "rowOff").text().set(rowOff);
        d->anchorRows.push_back(rn);
    };
    // The top-left corner sits one pixel into the first cell. The bottom-right corner sits on the
    // last pixel of the last cell, so the picture fills the area without touching its borders.
    corner("from", over.c1 - 1, emu, over.r1 - 1, emu);
    corner("to", over.c2 - 1, (colPx(over.c2) - 1) * emu, over.r2 - 1, (rowPx(over.r2) - 1) * emu);
    pugi::xml_node pic = el(anchor, "pic");
    pugi::xml_node nv = el(pic, "nvPicPr");
    pugi::xml_node cnv = el(nv, "cNvPr");
    cnv.append_attribute("id") = id;
    cnv.append_attribute("name") = ("Picture " + std::to_string(id)).c_str();
    ael(el(nv, "cNvPicPr"), "picLocks").append_attribute("noChangeAspect") = "1";
    pugi::xml_node fill = el(pic, "blipFill");
    ael(fill, "blip").append_attribute("r:embed") = rid.c_str();
    ael(ael(fill, "stretch"), "fillRect");
    pugi::xml_node sp = el(pic, "spPr");
    pugi::xml_node xfrm = ael(sp, "xfrm");
    pugi::xml_node off = ael(xfrm, "off");
    off.append_attribute("x") = 0;
    off.append_attribute("y") = 0;
    pugi::xml_node extn = ael(xfrm, "ext");
    extn.append_attribute("cx") = std::max(1LL, cx) * emu;
    extn.append_attribute("cy") = std::max(1LL, cy) * emu;
    pugi::xml_node geom = ael(sp, "prstGeom");
    geom.append_attribute("prst") = "rect";
    ael(geom, "avLst");
    el(anchor, "clientData");
}

// Lists the drawing's picture anchors with one-based rows and columns. An anchor without a "to"
// corner covers one cell, and `target` is the resolved media path of the picture's embed
// relationship.
std::vector<PictureInfo> Workbook::pictures() const
{
    std::vector<PictureInfo> out;
    if (!d->drawing)
        return out;
    auto rels = d->rels(d->drawingPath);
    for (pugi::xml_node a = d->drawing->doc.document_element().first_child(); a; a = a.next_sibling()) {
        pugi::xml_node pic = child(a, "pic");
        if (!pic) continue;
        PictureInfo info;
        pugi::xml_node from = child(a, "from"), to = child(a, "to");
        info.anchor.c1 = child(from, "col").text().as_int() + 1;
        info.anchor.r1 = child(from, "row").text().as_int() + 1;
        info.anchor.c2 = to ? child(to, "col").text().as_int() + 1 : info.anchor.c1;
        info.anchor.r2 = to ? child(to, "row").text().as_int() + 1 : info.anchor.r1;
        pugi::xpath_node blip = pic.select_node(".//*[local-name()='blip']");
        std::string rid = attrLocal(blip.node(), "embed").value();
        for (const auto& r : rels)
            if (r.id == rid) info.target = q(r.target);
        out.push_back(info);
    }
    return out;
}

QByteArray Workbook::part(const QString& path) const
{
    std::string p = path.toStdString();
    // A dirty part is serialised from its DOM; for the sheet that text shows the row marker, not
    // the rows. Otherwise the stored bytes are returned, or empty when there is no such part.
    if (auto it = d->xml.find(lower(p)); it != d->xml.end() && it->second->dirty) {
        std::string s = serialize(it->second->doc);
        return QByteArray(s.data(), qsizetype(s.size()));
    }
    const std::string* b = d->bytes(p);
    return b ? QByteArray(b->data(), qsizetype(b->size())) : QByteArray();
}

// ---------------------------------------------------------------------------- saving

std::string Workbook::sheetDataXml() const
{
    std::string out;
    out.reserve(rows_.size() * 64);
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        // Rows that were neither read nor written produce nothing.
        if (!row.present && row.cells.empty())
            continue;
        const int r = int(i + 1);
        out += "<row r=\"";
        appendInt(out, r);
        out += '"';
        // The kept row attributes are already escaped, so they are appended as they are.
        out += row.attrs;
        if (row.cells.empty()) {
            out += "/>";
            continue;
        }
        out += '>';
        std::string rowNum = std::to_string(r);
        for (const Cell& c : row.cells) {
            out += "<c r=\"";
            // Each cell's reference is rebuilt from its column and the row number, so moved cells
            // carry their new address.
            out += columnName(c.col);
            out += rowNum;
            out += '"';
            if (c.style >= 0) {
                out += " s=\"";
                appendInt(out, c.style);
                out += '"';
            }
            if (!c.type.empty()) {
                out += " t=\"";
                out += c.type;
                out += '"';
            }
            out += c.extraAttrs;
            // A cell with no formula, value or inline text becomes a self-closing <c/>, which
            // keeps its style.
            if (!c.formula && c.value.empty() && c.inlineXml.empty()) {
                out += "/>";
                continue;
            }
            out += '>';
            if (c.formula) {
                out += "<f";
                if (c.arrayFormula) {
                    out += " t=\"array\" ref=\"";
                    out += rangeName(c.arrayRef);
                    out += '"';
                }
                out += c.fAttrs;
                out += '>';
                appendEscaped(out, c.formula->text());
                out += "</f>";
            }
            // A formula cell is written without a cached value, so its result is computed when the
            // file is opened.
            if (!c.value.empty() && !c.formula) {
                out += "<v>";
                appendEscaped(out, c.value);
                out += "</v>";
            }
            // Inline text is written only for inlineStr cells.
            if (!c.inlineXml.empty() && c.type == "inlineStr") {
                out += "<is>";
                out += c.inlineXml;
                out += "</is>";
            }
            out += "</c>";
        }
        out += "</row>";
    }
    return out;
}

QByteArray Workbook::save()
{
    pugi::xml_node root = d->sheet->doc.document_element();
    const std::string& ns = d->ns;

    // Dimension, merged cells, page breaks.
    int maxCol = 0, minCol = kMaxCols, lastRow = 0, firstRow = 0;
    // The dimension covers rows with cells, from the lowest to the highest column used. For
    // example, rows 3 to 10 with columns B to F give "B3:F10"; an empty sheet gives "A1".
    for (size_t i = 0; i < rows_.size(); ++i)
        if (!rows_[i].cells.empty()) {
            if (!firstRow) firstRow = int(i + 1);
            lastRow = int(i + 1);
            minCol = std::min(minCol, rows_[i].cells.front().col);
            maxCol = std::max(maxCol, rows_[i].cells.back().col);
        }
    pugi::xml_node dim = d->sheetChild("dimension", true);
    dim.remove_attribute("ref");
    dim.append_attribute("ref") = lastRow ? rangeName({firstRow, minCol, lastRow, maxCol}).c_str() : "A1";

    // mergeCells and rowBreaks are rebuilt from `merges_` and `breaks_`, so the DOM's old copies
    // are removed first.
    if (pugi::xml_node mc = child(root, "mergeCells"))
        root.remove_child(mc);
    if (!merges_.empty()) {
        pugi::xml_node mc = d->sheetChild("mergeCells", true);
        mc.append_attribute("count") = unsigned(merges_.size());
        for (const CellRange& m : merges_)
            mc.append_child((ns + "mergeCell").c_str()).append_attribute("ref") = rangeName(m).c_str();
    }
    if (pugi::xml_node rb = child(root, "rowBreaks"))
        root.remove_child(rb);
    if (!breaks_.empty()) {
        pugi::xml_node rb = d->sheetChild("rowBreaks", true);
        int manual = 0;
        for (const PageBreak& b : breaks_) manual += b.manual;
        rb.append_attribute("count") = unsigned(breaks_.size());
        rb.append_attribute("manualBreakCount") = manual;
        for (const PageBreak& b : breaks_) {
            pugi::xml_node brk = rb.append_child((ns + "brk").c_str());
            // Stored as the row before the break; max is the last zero-based column, so the break
            // spans the whole width.
            brk.append_attribute("id") = b.row - 1;
            brk.append_attribute("max") = kMaxCols - 1;
            if (b.manual) brk.append_attribute("man") = "1";
        }
    }
    for (auto& s : d->sqrefs) {
        std::string v;
        for (const CellRange& r : s.ranges) {
            if (!v.empty()) v += ' ';
            v += rangeName(r);
        }
        // An emptied range list is written as "A1", because the attribute cannot be left empty.
        s.attr.set_value(v.empty() ? "A1" : v.c_str());
    }
    // Only formulas that hold references are rewritten; their text may have moved with rows.
    for (auto& f : d->formulas)
        if (f.f.hasRefs) {
            f.node.set_value(f.f.text().c_str());
            d->workbook->dirty = true;
        }

    // Comments and their shapes: the shapes are made again from the comments, so they always
    // agree with them.
    if (d->comments) {
        // Comments marked for removal leave the DOM and both parallel lists here. The rest get
        // their ref rewritten from their current row and column.
        for (size_t i = 0; i < comments_.size();) {
            pugi::xml_node n = d->commentNodes[d->commentIds[i]];
            if (comments_[i].remove) {
                n.parent().remove_child(n);
                comments_.erase(comments_.begin() + long(i));
                d->commentIds.erase(d->commentIds.begin() + long(i));
                continue;
            }
            n.attribute("ref").set_value(cellName(comments_[i].row, comments_[i].col).c_str());
            ++i;
        }
        const bool any = !comments_.empty();
        d->comments->dirty = true;
        // Once no comment is left, the comments part, its VML, their relationships, its content
        // type and the legacyDrawing element are all removed.
        if (!any) {
            d->removeRel(d->sheetPath, d->commentsPath);
            d->removeOverride(d->commentsPath);
            d->remove(d->commentsPath);
            d->comments = nullptr;
            if (!d->vmlPath.empty()) {
                d->removeRel(d->sheetPath, d->vmlPath);
                d->remove(d->vmlPath);
                if (pugi::xml_node ld = child(root, "legacyDrawing"))
                    root.remove_child(ld);
            }
        } else if (!d->vmlPath.empty()) {
            // The VML is rebuilt with one hidden note shape per remaining comment, anchored from
            // that comment's zero-based row and column. Shape ids count up from 1025.
            std::string v =
                "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
                "<o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"1\"/></o:shapelayout>"
                "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" path=\"m,l,21600r21600,l21600,xe\">"
                "<v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/></v:shapetype>";
            int id = 1025;
            for (const Comment& c : comments_) {
                if (c.remove) continue;
                int r0 = c.row - 1, c0 = c.col - 1;
                v += "<v:shape id=\"_x0000_s" + std::to_string(id++) +
                     "\" type=\"#_x0000_t202\" style=\"position:absolute;margin-left:60pt;margin-top:2pt;width:108pt;height:60pt;z-index:1;visibility:hidden\" "
                     "fillcolor=\"#ffffe1\" o:insetmode=\"auto\"><v:fill color2=\"#ffffe1\"/><v:shadow on=\"t\" color=\"black\" obscured=\"t\"/>"
                     "<v:path o:connecttype=\"none\"/><v:textbox style=\"mso-direction-alt:auto\"><div style=\"text-align:left\"></div></v:textbox>"
                     "<x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/><x:Anchor>" +
                     std::to_string(c0 + 1) + ", 15, " + std::to_string(std::max(0, r0 - 1)) + ", 2, " + std::to_string(c0 + 3) + ", 15, " +
                     std::to_string(r0 + 3) + ", 16</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>" + std::to_string(r0) +
                     "</x:Row><x:Column>" + std::to_string(c0) + "</x:Column></x:ClientData></v:shape>";
            }
            v += "</xml>";
            d->put(d->vmlPath, std::move(v));
            // The stored text is now the part's content. Its DOM is dropped so the loop below
            // cannot write an older version over it.
            d->xml.erase(lower(d->vmlPath));
        }
    }

    // The calculation chain names cells that have moved: it goes, and formulas are computed
    // again when the workbook is opened.
    pugi::xml_node wb = d->workbook->doc.document_element();
    // Removes every calcChain part together with its relationship and content type.
    for (const auto& r : d->rels(d->workbookPath))
        if (r.type.ends_with("/calcChain") && !r.external) {
            d->removeRel(d->workbookPath, r.target);
            d->removeOverride(r.target);
            d->remove(r.target);
        }
    {
        pugi::xml_node calc = child(wb, "calcPr");
        if (!calc) {
            // The list runs backwards through the elements that follow calcPr, so the last one
            // found is the earliest in the document, and calcPr goes just before it.
            const char* after[] = {"extLst", "fileRecoveryPr", "webPublishObjects", "smartTagTypes", "smartTagPr",
                                   "webPublishing", "customWorkbookViews", "oleSize"};
            pugi::xml_node before;
            for (const char* a : after)
                if (pugi::xml_node n = child(wb, a)) before = n;
            std::string name = prefixOf(wb) + "calcPr";
            calc = before ? wb.insert_child_before(name.c_str(), before) : wb.append_child(name.c_str());
            calc.append_attribute("calcId") = "0";
        }
        // fullCalcOnLoad makes the opening program compute every formula, which replaces the
        // cached values removed above.
        if (!calc.attribute("fullCalcOnLoad")) calc.append_attribute("fullCalcOnLoad") = "1";
        else calc.attribute("fullCalcOnLoad") = "1";
        d->workbook->dirty = true;
    }
    d->sheet->dirty = true;

    // Parts in the DOM go back as text; the sheet's rows are written straight into it.
    for (auto& [key, x] : d->xml) {
        // Only dirty parts are serialised. In the sheet's text, the marker is replaced by the rows
        // as they are now.
        if (!x->dirty) continue;
        std::string text = serialize(x->doc);
        if (x.get() == d->sheet) {
            size_t p = text.find(kRowsMarker);
            if (p != std::string::npos) text.replace(p, std::strlen(kRowsMarker), sheetDataXml());
        }
        d->put(x->path, std::move(text));
    }
    // The package is written in its original order, with new parts at the end.
    QByteArray out = writeZip(d->entries);
    // The DOM stays usable: the sheet keeps its marker for another save.
    return out;
}

} // namespace kv::reports
