#include "core/DataSetFilter.h"

#include "core/Errors.h"

#include <QtCore/QRegularExpression>

namespace kv {

namespace {

enum class Tok { End, LParen, RParen, And, Or, Not, Is, Null, Like, Op, Name, String, Number, Bool };

struct Token {
    Tok kind;
    QString text;
};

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
        if (c == QLatin1Char('[')) {
            int end = s_.indexOf(QLatin1Char(']'), i_ + 1);
            if (end < 0)
                fail(QStringLiteral("缺少 ]"));
            QString name = s_.mid(i_ + 1, end - i_ - 1);
            i_ = end + 1;
            return {Tok::Name, name};
        }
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
        if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.')) && i_ + 1 < s_.size()
                            && (s_[i_ + 1].isDigit() || s_[i_ + 1] == QLatin1Char('.')))) {
            int start = i_++;
            while (i_ < s_.size() && (s_[i_].isDigit() || s_[i_] == QLatin1Char('.') || s_[i_] == QLatin1Char('e')
                                      || s_[i_] == QLatin1Char('E')))
                ++i_;
            return {Tok::Number, s_.mid(start, i_ - start)};
        }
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

    [[noreturn]] void fail(const QString& why) const
    {
        throw Refusal(QStringLiteral("过滤条件错误：") + why + QStringLiteral("\r\n") + s_);
    }

private:
    QString s_;
    int i_ = 0;
};

using Pred = DataSet::RowPredicate;

class Parser {
public:
    Parser(const DataSet& ds, const QString& text) : ds_(ds), lex_(text) { advance(); }

    Pred parse()
    {
        Pred p = orExpr();
        if (tok_.kind != Tok::End)
            lex_.fail(QStringLiteral("多余的内容 ") + tok_.text);
        return p;
    }

private:
    void advance() { tok_ = lex_.next(); }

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
                bool isNull = v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
                return negate ? !isNull : isNull;
            };
        }
        bool negateLike = false;
        if (tok_.kind == Tok::Not) {
            negateLike = true;
            advance();
            if (tok_.kind != Tok::Like)
                lex_.fail(QStringLiteral("NOT 之后需要 LIKE"));
        }
        if (tok_.kind == Tok::Like) {
            advance();
            QString pattern = literalText();
            QString rx;
            for (QChar c : pattern) {
                if (c == QLatin1Char('%') || c == QLatin1Char('*'))
                    rx += QStringLiteral(".*");
                else if (c == QLatin1Char('_'))
                    rx += QLatin1Char('.');
                else
                    rx += QRegularExpression::escape(QString(c));
            }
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
                lit = ds_.coerce(field, t);
            } catch (const Refusal& e) {
                lex_.fail(e.message());
            }
        }
        const bool text = ds_.fieldAt(field).store == pg::Store::Text || ds_.fieldAt(field).kind == FieldKind::Lookup;
        return [field, op, lit, text](const DataSet& d, int r) {
            QVariant v = d.physValue(r, field);
            if (v.isNull() || lit.isNull())
                return op == QLatin1String("=") ? v.isNull() && lit.isNull()
                                                : (op == QLatin1String("<>") ? v.isNull() != lit.isNull() : false);
            int c;
            if (text) {
                c = v.toString().compare(lit.toString(), Qt::CaseInsensitive);
            } else {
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
            if (op == QLatin1String("="))
                return c == 0;
            if (op == QLatin1String("<>"))
                return c != 0;
            if (op == QLatin1String("<"))
                return c < 0;
            if (op == QLatin1String(">"))
                return c > 0;
            if (op == QLatin1String("<="))
                return c <= 0;
            return c >= 0;
        };
    }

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

DataSet::RowPredicate compileFilter(const DataSet& ds, const QString& text)
{
    return Parser(ds, text).parse();
}

} // namespace kv
