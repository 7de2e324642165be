/*
 * Compiles a filter text into a DataSet::RowPredicate once, so testing a row needs no further
 * parsing. The Lexer produces tokens on demand, and the Parser pulls them with one token of
 * lookahead, building by recursive descent a tree of lambdas that each take a data set and a row
 * index. Field names are resolved to indexes and literals coerced to the field's type while
 * parsing. Every error is thrown as a Refusal through Lexer::fail. LIKE uses the byte-level
 * LikeMatcher where the pattern allows, and a regular expression otherwise.
 */
#include "core/DataSetFilter.h"

#include "core/Errors.h"

#include <QtCore/QRegularExpression>
#include <optional>
#include <string>
#include <vector>

namespace kv {

namespace {

// A like pattern whose wildcards are only "%" and "*" and whose letters, beyond ASCII, have no
// case (Chinese text, digits, signs): matched on the stored UTF-8 bytes, ASCII letters folded,
// which gives what the general matcher gives, many times faster.  Patterns with "_" (one
// character) or with letters of other scripts that have case take the general matcher.
struct LikeMatcher {
    // Empty only when the pattern is made of wildcards alone, which then matches any text; a
    // pattern without wildcards gives exactly one part, empty for an empty pattern, so that one
    // matches only empty text.
    std::vector<std::string> parts; // the literal runs between wildcards, ASCII lower-cased
    // A leading wildcard clears anchoredStart and a trailing one clears anchoredEnd; the single
    // pattern "%" clears both.
    bool anchoredStart = true, anchoredEnd = true;

    // Splits the pattern at each wildcard, returning nullopt where the fast path could differ from
    // the general matcher. Example: "ab%cd" gives parts {"ab","cd"} anchored at both ends, and
    // "%A%" gives {"a"} anchored at neither. toLower only changes ASCII letters here, because
    // cased letters beyond ASCII were already rejected.
    static std::optional<LikeMatcher> make(const QString& pattern)
    {
        LikeMatcher m;
        QString run;
        bool any = false;
        for (int i = 0; i < pattern.size(); ++i) {
            const QChar c = pattern[i];
            if (c == QLatin1Char('_'))
                return std::nullopt;
            if (c.unicode() >= 128 && (c.isLower() || c.isUpper() || c.isTitleCase()))
                return std::nullopt;
            if (c == QLatin1Char('%') || c == QLatin1Char('*')) {
                if (i == 0)
                    m.anchoredStart = false;
                if (i == pattern.size() - 1)
                    m.anchoredEnd = false;
                if (!run.isEmpty())
                    m.parts.push_back(run.toLower().toStdString());
                run.clear();
                any = true;
                continue;
            }
            run += c;
        }
        if (!run.isEmpty() || !any)
            m.parts.push_back(run.toLower().toStdString());
        return m;
    }

    // Only A–Z are folded; bytes of multi-byte UTF-8 sequences are all 0x80 or above and pass
    // unchanged.
    static char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
    // The caller ensures s has at least part.size() bytes; part is already lower-case, so only s
    // is folded.
    static bool same(const char* s, const std::string& part)
    {
        for (size_t i = 0; i < part.size(); ++i)
            if (fold(s[i]) != part[i])
                return false;
        return true;
    }

    // pos marks the first byte not yet consumed. An anchored first part must sit at byte 0, and an
    // anchored last part at n - len but not before pos, so parts never overlap. Middle parts take
    // their leftmost occurrence, which leaves the most room for the rest. Example: parts {"a","a"}
    // anchored at both ends on the text "a" (n = 1): the first part sets pos = 1, the last needs
    // at = 0 >= 1 and fails.
    bool match(const char* s, int n) const
    {
        int pos = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::string& p = parts[i];
            const int len = int(p.size());
            const bool first = i == 0, last = i == parts.size() - 1;
            if (first && anchoredStart) {
                if (len > n || !same(s, p))
                    return false;
                pos = len;
                if (last && anchoredEnd)
                    return len == n;
                continue;
            }
            if (last && anchoredEnd) {
                const int at = n - len;
                return at >= pos && same(s + at, p);
            }
            // For an unanchored part, scan from pos for its first occurrence, testing the first
            // byte before the full comparison.
            int found = -1;
            for (int at = pos; at + len <= n; ++at)
                if (fold(s[at]) == p[0] && same(s + at, p)) {
                    found = at;
                    break;
                }
            if (found < 0)
                return false;
            pos = found + len;
        }
        return true;
    }
};

enum class Tok { End, LParen, RParen, And, Or, Not, Is, Null, Like, Op, Name, String, Number, Bool };

struct Token {
    Tok kind;
    QString text;
};

// Each next() call consumes exactly one token from the filter text by advancing i_; once the text
// is exhausted, every further call returns End.
class Lexer {
public:
    explicit Lexer(const QString& t) : s_(t) {}

    Token next()
    {
        while (i_ < s_.size() && s_[i_].isSpace())
            ++i_;
        if (i_ >= s_.size())
            return {Tok::End, {}};
        QChar c = s_[i_];
        if (c == QLatin1Char('(')) {
            ++i_;
            return {Tok::LParen, QStringLiteral("(")};
        }
        if (c == QLatin1Char(')')) {
            ++i_;
            return {Tok::RParen, QStringLiteral(")")};
        }
        // A bracketed name runs to the first ']' with no escape, so it may hold spaces or operator
        // characters but never ']'.
        if (c == QLatin1Char('[')) {
            int end = s_.indexOf(QLatin1Char(']'), i_ + 1);
            if (end < 0)
                fail(QStringLiteral("缺少 ]"));
            QString name = s_.mid(i_ + 1, end - i_ - 1);
            i_ = end + 1;
            return {Tok::Name, name};
        }
        // Strings open with ' or # and close on the same character. A doubled quote stands for one
        // quote only inside '...', so 'it''s' gives it's, while a # string ends at its next #.
        if (c == QLatin1Char('\'') || c == QLatin1Char('#')) {
            QChar q = c;
            QString v;
            ++i_;
            for (;;) {
                if (i_ >= s_.size())
                    fail(QStringLiteral("字符串缺少结束引号"));
                if (s_[i_] == q) {
                    if (q == QLatin1Char('\'') && i_ + 1 < s_.size() && s_[i_ + 1] == q) {
                        v += q;
                        i_ += 2;
                        continue;
                    }
                    ++i_;
                    break;
                }
                v += s_[i_++];
            }
            return {Tok::String, v};
        }
        // Takes one character from <>=! and at most one more from <>=, then checks the result
        // against the accepted list. "!=" becomes "<>" so the parser sees one spelling. Example:
        // "=<" and a lone "!" are rejected.
        if (QStringLiteral("<>=!").contains(c)) {
            QString op(c);
            ++i_;
            if (i_ < s_.size() && QStringLiteral("<>=").contains(s_[i_])) {
                op += s_[i_];
                ++i_;
            }
            if (op == QLatin1String("!="))
                op = QStringLiteral("<>");
            if (!QStringList{QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"), QStringLiteral(">"),
                             QStringLiteral("<="), QStringLiteral(">=")}
                     .contains(op))
                fail(QStringLiteral("无效的比较符 ") + op);
            return {Tok::Op, op};
        }
        // A sign or dot starts a number only when a digit or dot follows it, so "-5" is a number.
        // The scan accepts only digits, dots and e/E, and whether the text is a valid number is
        // left to the field's coerce.
        if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.')) && i_ + 1 < s_.size()
                            && (s_[i_ + 1].isDigit() || s_[i_ + 1] == QLatin1Char('.')))) {
            int start = i_++;
            while (i_ < s_.size() && (s_[i_].isDigit() || s_[i_] == QLatin1Char('.') || s_[i_] == QLatin1Char('e')
                                      || s_[i_] == QLatin1Char('E')))
                ++i_;
            return {Tok::Number, s_.mid(start, i_ - start)};
        }
        // Keywords are matched in any case. Booleans are passed on lower-cased, and every other
        // word is a bare field name kept as typed.
        if (c.isLetter() || c == QLatin1Char('_')) {
            int start = i_;
            while (i_ < s_.size() && (s_[i_].isLetterOrNumber() || s_[i_] == QLatin1Char('_')))
                ++i_;
            QString w = s_.mid(start, i_ - start);
            QString lw = w.toLower();
            if (lw == QLatin1String("and"))
                return {Tok::And, w};
            if (lw == QLatin1String("or"))
                return {Tok::Or, w};
            if (lw == QLatin1String("not"))
                return {Tok::Not, w};
            if (lw == QLatin1String("is"))
                return {Tok::Is, w};
            if (lw == QLatin1String("null"))
                return {Tok::Null, w};
            if (lw == QLatin1String("like"))
                return {Tok::Like, w};
            if (lw == QLatin1String("true") || lw == QLatin1String("false"))
                return {Tok::Bool, lw};
            return {Tok::Name, w};
        }
        fail(QStringLiteral("无法识别的字符 ") + c);
    }

    // Appends the whole filter text after a line break. Because it is [[noreturn]], next() and
    // Parser::literalText can end without a return.
    [[noreturn]] void fail(const QString& why) const
    {
        throw Refusal(QStringLiteral("过滤条件错误：") + why + QStringLiteral("\r\n") + s_);
    }

private:
    QString s_;
    int i_ = 0;
};

using Pred = DataSet::RowPredicate;

// Each rule starts with tok_ on its first token and leaves tok_ on the first token it did not use,
// which is why the constructor advances before any rule runs.
class Parser {
public:
    Parser(const DataSet& ds, const QString& text) : ds_(ds), lex_(text) { advance(); }

    // Anything left over after a complete expression, such as a stray ')', is an error rather than
    // ignored.
    Pred parse()
    {
        Pred p = orExpr();
        if (tok_.kind != Tok::End)
            lex_.fail(QStringLiteral("多余的内容 ") + tok_.text);
        return p;
    }

private:
    void advance() { tok_ = lex_.next(); }

    // OR has the lowest precedence and is folded to the left, so "a or b and c" becomes a || (b &&
    // c). Each step wraps the previous predicate, by value, in a new lambda.
    Pred orExpr()
    {
        Pred left = andExpr();
        while (tok_.kind == Tok::Or) {
            advance();
            Pred right = andExpr();
            left = [left, right](const DataSet& d, int r) { return left(d, r) || right(d, r); };
        }
        return left;
    }

    Pred andExpr()
    {
        Pred left = unary();
        while (tok_.kind == Tok::And) {
            advance();
            Pred right = unary();
            left = [left, right](const DataSet& d, int r) { return left(d, r) && right(d, r); };
        }
        return left;
    }

    // NOT applies to the next unary alone and may repeat. A parenthesis restarts at orExpr and
    // must be closed.
    Pred unary()
    {
        if (tok_.kind == Tok::Not) {
            advance();
            Pred inner = unary();
            return [inner](const DataSet& d, int r) { return !inner(d, r); };
        }
        if (tok_.kind == Tok::LParen) {
            advance();
            Pred inner = orExpr();
            if (tok_.kind != Tok::RParen)
                lex_.fail(QStringLiteral("缺少 )"));
            advance();
            return inner;
        }
        return condition();
    }

    // The field is resolved to an index here, once. The returned lambdas capture only values
    // (index, matcher, regex, literal), never the parser or ds_, so the predicate stays valid
    // after the Parser is gone.
    Pred condition()
    {
        if (tok_.kind != Tok::Name)
            lex_.fail(QStringLiteral("需要字段名，遇到 ") + tok_.text);
        const QString name = tok_.text;
        const int field = ds_.findField(name);
        if (field < 0)
            lex_.fail(QStringLiteral("字段不存在 ") + name);
        advance();
        if (tok_.kind == Tok::Is) {
            advance();
            bool negate = false;
            if (tok_.kind == Tok::Not) {
                negate = true;
                advance();
            }
            if (tok_.kind != Tok::Null)
                lex_.fail(QStringLiteral("IS 之后需要 NULL"));
            advance();
            return [field, negate](const DataSet& d, int r) {
                QVariant v = d.physValue(r, field);
                // An empty string counts as null too, so IS NULL also matches blank text cells.
                bool isNull = v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
                return negate ? !isNull : isNull;
            };
        }
        bool negateLike = false;
        // After a field name, NOT is accepted only as part of NOT LIKE; IS NOT NULL was already
        // handled above.
        if (tok_.kind == Tok::Not) {
            negateLike = true;
            advance();
            if (tok_.kind != Tok::Like)
                lex_.fail(QStringLiteral("NOT 之后需要 LIKE"));
        }
        if (tok_.kind == Tok::Like) {
            advance();
            const QString pattern = literalText();
            if (auto fast = LikeMatcher::make(pattern)) {
                // Stored text is matched where it lies; other values through their text.
                return [field, m = *fast, negateLike](const DataSet& d, int r) {
                    const char* p = nullptr;
                    int n = 0;
                    bool hit;
                    // When physUtf8 succeeds, its bytes p and n are matched in place; otherwise
                    // the value's text is encoded to UTF-8. A null value returns false before
                    // negation, so neither LIKE nor NOT LIKE selects it.
                    if (d.physUtf8(r, field, p, n)) {
                        hit = m.match(p, n);
                    } else {
                        const QVariant v = d.physValue(r, field);
                        if (v.isNull())
                            return false;
                        const QByteArray u = v.toString().toUtf8();
                        hit = m.match(u.constData(), int(u.size()));
                    }
                    return negateLike ? !hit : hit;
                };
            }
            // % and * become .*, _ becomes ., and every other character is escaped, so regex
            // characters are taken literally. Example: "A_1%" becomes A.1.*
            QString rx;
            for (QChar c : pattern) {
                if (c == QLatin1Char('%') || c == QLatin1Char('*'))
                    rx += QStringLiteral(".*");
                else if (c == QLatin1Char('_'))
                    rx += QLatin1Char('.');
                else
                    rx += QRegularExpression::escape(QString(c));
            }
            // The anchored pattern requires the whole value to match. DotMatchesEverything lets _
            // and % also cover line breaks.
            QRegularExpression re(QRegularExpression::anchoredPattern(rx),
                                  QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
            return [field, re, negateLike](const DataSet& d, int r) {
                QVariant v = d.physValue(r, field);
                if (v.isNull())
                    return false;
                bool m = re.match(v.toString()).hasMatch();
                return negateLike ? !m : m;
            };
        }
        if (tok_.kind != Tok::Op)
            lex_.fail(QStringLiteral("需要比较符，遇到 ") + tok_.text);
        const QString op = tok_.text;
        advance();
        QVariant lit;
        if (tok_.kind == Tok::Null) {
            advance();
        } else {
            QString t = literalText();
            try {
                // The literal is converted to the field's type once. A Refusal from coerce is
                // rethrown through fail so that it carries the filter text.
                lit = ds_.coerce(field, t);
            } catch (const Refusal& e) {
                lex_.fail(e.message());
            }
        }
        // Text-stored and Lookup fields compare as strings, ignoring case, whatever type the
        // literal was coerced to.
        const bool text = ds_.fieldAt(field).store == pg::Store::Text || ds_.fieldAt(field).kind == FieldKind::Lookup;
        // The operator is read once, not for every row.
        enum Op { Eq, Ne, Lt, Gt, Le, Ge };
        const Op o = op == QLatin1String("=") ? Eq
                     : (op == QLatin1String("<>") || op == QLatin1String("!=")) ? Ne
                     : op == QLatin1String("<") ? Lt
                     : op == QLatin1String(">") ? Gt
                     : op == QLatin1String("<=") ? Le
                                                 : Ge;
        // Numbers and flags are compared as stored, without a QVariant for every row.
        bool numeric = false;
        double litNumber = 0;
        // The numeric shortcut needs a non-text field and a literal that coerce made a number or
        // bool; litNumber is its double form. If physNumber fails for a row, that row falls
        // through to the QVariant path.
        if (!text && !lit.isNull()) {
            const auto t = lit.typeId();
            numeric = t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Double || t == QMetaType::Bool
                      || t == QMetaType::UInt || t == QMetaType::ULongLong;
            litNumber = lit.toDouble();
        }
        return [field, o, lit, text, numeric, litNumber](const DataSet& d, int r) {
            double x = 0;
            if (numeric && d.physNumber(r, field, x)) {
                switch (o) {
                case Eq: return x == litNumber;
                case Ne: return x != litNumber;
                case Lt: return x < litNumber;
                case Gt: return x > litNumber;
                case Le: return x <= litNumber;
                case Ge: return x >= litNumber;
                }
            }
            QVariant v = d.physValue(r, field);
            // Null rules: = is true only when both sides are null, <> only when exactly one is,
            // and the ordering operators are false. Example: [Qty] > 5 on a null cell is false,
            // and [Qty] <> null on 3 is true.
            if (v.isNull() || lit.isNull())
                return o == Eq ? v.isNull() && lit.isNull() : (o == Ne ? v.isNull() != lit.isNull() : false);
            int c;
            if (text) {
                c = v.toString().compare(lit.toString(), Qt::CaseInsensitive);
            } else {
                // Values QVariant cannot order make every operator false, <> included.
                QPartialOrdering po = QVariant::compare(v, lit);
                if (po == QPartialOrdering::Less)
                    c = -1;
                else if (po == QPartialOrdering::Greater)
                    c = 1;
                else if (po == QPartialOrdering::Equivalent)
                    c = 0;
                else
                    return false;
            }
            switch (o) {
            case Eq: return c == 0;
            case Ne: return c != 0;
            case Lt: return c < 0;
            case Gt: return c > 0;
            case Le: return c <= 0;
            case Ge: return c >= 0;
            }
            return false;
        };
    }

    // Booleans become "1" or "0" for coerce. A NULL token is an error here, so callers that allow
    // NULL check for it first.
    QString literalText()
    {
        if (tok_.kind == Tok::String || tok_.kind == Tok::Number || tok_.kind == Tok::Bool) {
            QString t = tok_.kind == Tok::Bool ? (tok_.text == QLatin1String("true") ? QStringLiteral("1") : QStringLiteral("0"))
                                               : tok_.text;
            advance();
            return t;
        }
        lex_.fail(QStringLiteral("需要比较值，遇到 ") + tok_.text);
    }

    const DataSet& ds_;
    Lexer lex_;
    Token tok_;
};

} // namespace

// The Parser is a temporary; either parse() throws a Refusal at the first problem, or the
// predicate it returns holds no reference to the parser.
DataSet::RowPredicate compileFilter(const DataSet& ds, const QString& text)
{
    return Parser(ds, text).parse();
}

} // namespace kv
