/*
 * Builds SQL text from the current row of a DataSet. FillFieldParams scans the text once, turning
 * each colon run followed by a word into a field lookup, and fieldLiteral writes the matched value
 * according to the field's data type.
 */
#include "engine/SqlPieces.h"

#include "core/DataSet.h"
#include "core/SqlText.h"

namespace kv {

QString WrapSubQuery(const QString& query) { return QStringLiteral("(\r\n") + query + QStringLiteral("\r\n)"); }

QString fieldLiteral(const DataSet& ds, int field, bool rawText, const QString& asWritten)
{
    const Field& f = ds.fieldAt(field);
    const QVariant v = ds.value(field);
    if (v.isNull())
        return QStringLiteral("NULL");
    // Types 1 and 2 pick their form by the variant's runtime type: a double goes through
    // sql::number and other values are written as integers; a QDate is quoted as a date, anything
    // else as a date-time.
    switch (f.dataType) {
    case 1:
        if (v.typeId() == QMetaType::Double)
            return sql::number(v.toDouble());
        return QString::number(v.toLongLong());
    case 2:
        if (v.typeId() == QMetaType::QDate)
            return sql::quoted(v.toDate());
        return sql::quotedDateTime(v.toDateTime());
    case 3: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // The binary value itself is never written, only the placeholder's name, or the field's name
    // when none is passed.
    case 4: return sql::quoted(QStringLiteral("<Image>") + (asWritten.isEmpty() ? f.name : asWritten));
    default: return rawText ? v.toString() : sql::quoted(v.toString());
    }
}

QString FillFieldParams(const DataSet& ds, const QString& text, bool doubleColon, bool rawText)
{
    const int colons = doubleColon ? 2 : 1;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto wordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    while (i < n) {
        if (text[i] != QLatin1Char(':')) {
            out += text[i++];
            continue;
        }
        qsizetype j = i;
        // The whole colon run is consumed, so in single-colon mode "::Qty" is a run of two and
        // stays as written rather than matching ":Qty".
        while (j < n && text[j] == QLatin1Char(':'))
            ++j;
        qsizetype k = j;
        while (k < n && wordChar(text[k]))
            ++k;
        // Example: without doubleColon, ":QtyOld" gives j−i = 1 and the name "QtyOld"; a name that
        // is no field gives −1.
        const int found = (j - i == colons && k > j) ? ds.findField(text.mid(j, k - j)) : -1;
        // When the dataset is inactive or has no rows, even matched placeholders are left as
        // written.
        if (found >= 0 && ds.active() && !ds.isEmpty()) {
            out += fieldLiteral(ds, found, rawText, text.mid(j, k - j));
        } else {
            // Copies the colons and the name unchanged; a lone ":" followed by a non-word
            // character copies only itself.
            out += QStringView(text).mid(i, k - i);
        }
        i = k;
    }
    return out;
}

} // namespace kv
