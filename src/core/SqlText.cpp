/*
 * Builds SQL text. It quotes values as literals, checks identifiers and rewrites SQL outside
 * quoted regions. literal() picks quoted(), quotedDateTime() or number() by the variant's type.
 * positionalParams() and replaceMacros() both drive rewriteCode() with a callback that sees each
 * unquoted position and may write a replacement for the characters it consumes.
 */
#include "core/SqlText.h"

#include "core/Errors.h"

#include <QtCore/QLocale>

namespace kv::sql {

QString quoted(const QString& text)
{
    // Such text is refused before any quoting starts, with error code 1.
    if (text.contains(QChar(0)) || !text.isValidUtf16())
        throw SysError(QStringLiteral("文本含有无法写入数据库的字符(空字符或无效编码).."), 1);
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('\'');
    // Each single quote is written twice, so O'Brien becomes 'O''Brien'.
    for (QChar c : text) {
        out += c;
        if (c == QLatin1Char('\''))
            out += c;
    }
    out += QLatin1Char('\'');
    return out;
}

QString quoted(const QDate& d)
{
    return QLatin1Char('\'') + d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
}

QString quotedDateTime(const QDateTime& dt)
{
    return QLatin1Char('\'') + dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char('\'');
}

QString number(double v)
{
    // Shortest round-trip form: 0.1 gives "0.1".
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString literal(const QVariant& v)
{
    // An invalid or null variant becomes the bare keyword NULL, never a quoted string.
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Every integer kind goes through toLongLong and is written as plain digits without
        // quotes.
        return QString::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return number(v.toDouble());
    case QMetaType::QDate:
        return quoted(v.toDate());
    case QMetaType::QDateTime:
        return quotedDateTime(v.toDateTime());
    default:
        // Any other type is quoted from its toString(), so it also passes the NUL and UTF-16
        // check.
        return quoted(v.toString());
    }
}

QString identifier(const QString& name)
{
    // At most one dot is allowed, and never as the first or last character: "a.b" passes, while
    // ".a", "a." and "a.b.c" throw.
    int dots = 0;
    bool ok = !name.isEmpty();
    for (int i = 0; ok && i < name.size(); ++i) {
        QChar c = name[i];
        if (c == QLatin1Char('.')) {
            ok = ++dots == 1 && i > 0 && i + 1 < name.size();
        } else if (!(c.isLetterOrNumber() || c == QLatin1Char('_'))) {
            ok = false;
        }
    }
    // An empty name sets ok to false, so name[0] is not read; a leading digit is rejected, so
    // "1abc" throws.
    if (!ok || name[0].isDigit())
        throw SysError(QStringLiteral("无效的表名或字段名：") + name, 1);
    return name;
}

namespace {
bool identChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Walks SQL text and copies it to the result: quoted strings, quoted identifiers, comments and
// dollar-quoted bodies as they are; at every other position `code` may write a replacement
// and return how many characters it consumed (0: the character is copied).
template <class Code>
QString rewriteCode(const QString& sql, Code code)
{
    QString out;
    out.reserve(sql.size() + 16);
    const int len = sql.size();
    for (int i = 0; i < len; ++i) {
        QChar c = sql[i];
        // Copies from i through the end of the terminator, or to the end of the text if none
        // follows, and leaves i on the last copied character for the loop's ++i.
        auto copyUntil = [&](const QString& end) {
            int j = sql.indexOf(end, i + 1);
            j = j < 0 ? len : j + int(end.size());
            out += QStringView(sql).mid(i, j - i);
            i = j - 1;
        };
        if (c == QLatin1Char('\'')) {
            // A quoted string; '' inside is an escaped quote and simply restarts the scan.
            copyUntil(QStringLiteral("'"));
        } else if (c == QLatin1Char('"')) {
            copyUntil(QStringLiteral("\""));
        } else if (c == QLatin1Char('-') && i + 1 < len && sql[i + 1] == QLatin1Char('-')) {
            copyUntil(QStringLiteral("\n"));
        } else if (c == QLatin1Char('/') && i + 1 < len && sql[i + 1] == QLatin1Char('*')) {
            copyUntil(QStringLiteral("*/"));
        } else if (c == QLatin1Char('$') && i + 1 < len && !(i > 0 && identChar(sql[i - 1]))
                   && (sql[i + 1] == QLatin1Char('$') || sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))) {
            // Dollar quoting: $tag$ … $tag$
            int j = i + 1;
            while (j < len && identChar(sql[j]))
                ++j;
            // With a closing '$' the whole $tag$ body up to the same tag is copied; otherwise only
            // the '$' is copied and scanning resumes after it.
            if (j < len && sql[j] == QLatin1Char('$')) {
                QString tag = sql.mid(i, j - i + 1);
                int end = sql.indexOf(tag, j + 1);
                end = end < 0 ? len : end + int(tag.size());
                out += QStringView(sql).mid(i, end - i);
                i = end - 1;
            } else {
                out += c;
            }
        } else if (const int used = code(sql, i, out); used > 0) {
            // The callback consumed `used` characters; one less is added because the loop
            // increments i.
            i += used - 1;
        } else {
            out += c;
        }
    }
    return out;
}
} // namespace

QString positionalParams(const QString& sql, int* count)
{
    int n = 0;
    QString out = rewriteCode(sql, [&n](const QString& text, int i, QString& to) {
        if (text[i] != QLatin1Char('?'))
            return 0;
        // Placeholders are numbered in order of appearance: "a = ? and b = ?" becomes "a = $1 and
        // b = $2".
        to += QLatin1Char('$') + QString::number(++n);
        return 1;
    });
    if (count)
        *count = n;
    return out;
}

QString replaceMacros(const QString& sql, const std::vector<std::pair<QString, QString>>& macros)
{
    return rewriteCode(sql, [&macros](const QString& text, int i, QString& to) {
        if (text[i] != QLatin1Char(':'))
            return 0;
        // A name is compared from the ':' itself, so it includes the colon; the first match in
        // vector order wins.
        for (const auto& [name, value] : macros) {
            const int n = int(name.size());
            const int end = i + n;
            // The character after the name must not be an identifier character, so ":ab" does not
            // match inside ":abc".
            if (end <= text.size() && QStringView(text).mid(i, n).compare(name, Qt::CaseInsensitive) == 0
                && (end == text.size() || !identChar(text[end]))) {
                to += value;
                return n;
            }
        }
        return 0;
    });
}

QString replaceNoCase(const QString& text, const QString& from, const QString& to)
{
    // An empty `from` returns the text unchanged.
    if (from.isEmpty())
        return text;
    QString out = text;
    return out.replace(from, to, Qt::CaseInsensitive);
}

} // namespace kv::sql
