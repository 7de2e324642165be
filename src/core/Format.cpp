/*
 * Turns field values into text for grids and edit boxes. formatNumber picks one ';'-separated
 * section of a pattern by the sign of the value and passes it to formatSection, which splits the
 * section into prefix, digit part and suffix and rebuilds the number from a fixed-point rendering.
 * displayText and editText switch on the field's data-type code (1 numeric, 2 date-time, 3
 * boolean, 4 binary, anything else as text). They use formatNumber or the default formats when a
 * field has no display format of its own.
 */
#include "core/Format.h"

#include "core/DataSet.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <cmath>

namespace kv {

const QString kDefaultNumberFormat = QStringLiteral("0.######");
const QString kDefaultDateFormat = QStringLiteral("yyyy-MM-dd");

namespace {
// The digit part runs from the first to the last of '0', '#', '.' and ','; other characters
// between them stay inside it. A pattern with none of these comes back unchanged, whatever the
// value.
QString formatSection(double v, const QString& pat)
{
    // Split into prefix, number part and suffix.
    int first = -1, last = -1;
    for (int i = 0; i < pat.size(); ++i) {
        QChar c = pat[i];
        if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.') || c == QLatin1Char(',')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return pat;
    QString prefix = pat.left(first), num = pat.mid(first, last - first + 1), suffix = pat.mid(last + 1);
    // A '%' outside the digit part scales the value: 0.1234 with '0%' becomes 12.34, which is
    // rounded to "12%".
    if (suffix.contains(QLatin1Char('%')) || prefix.contains(QLatin1Char('%')))
        v *= 100;
    int dot = num.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? num : num.left(dot);
    QString fracPart = dot < 0 ? QString() : num.mid(dot + 1);
    const bool group = intPart.contains(QLatin1Char(','));
    const int minInt = int(intPart.count(QLatin1Char('0')));
    const int minFrac = int(fracPart.count(QLatin1Char('0')));
    const int maxFrac = minFrac + int(fracPart.count(QLatin1Char('#')));

    // The value is rounded to the most decimals the pattern allows, then trailing zeros are cut
    // down to the required count. With '#,##0.00', 1234567.5 gives "1234567.50", the integer part
    // becomes "1,234,567", and the result is "1,234,567.50".
    QString digits = QString::number(std::fabs(v), 'f', maxFrac);
    QString ip = digits, fp;
    int d = digits.indexOf(QLatin1Char('.'));
    if (d >= 0) {
        ip = digits.left(d);
        fp = digits.mid(d + 1);
    }
    while (fp.size() > minFrac && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    // A pattern with no '0' before the point drops the lone leading zero, so '#.00' shows 0.5 as
    // ".50".
    if (ip == QLatin1String("0") && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend(QLatin1Char('0'));
    if (group) {
        for (int i = int(ip.size()) - 3; i > 0; i -= 3)
            ip.insert(i, QLatin1Char(','));
    }
    QString out = ip;
    if (!fp.isEmpty())
        out += QLatin1Char('.') + fp;
    if (out.isEmpty())
        out = QStringLiteral("0");
    // The sign is written only when a non-zero digit survives rounding, so -0.001 with '0.##'
    // shows "0", not "-0".
    bool negative = v < 0 && out.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return prefix + (negative ? QStringLiteral("-") : QString()) + out + suffix;
}
} // namespace

QString formatNumber(double v, const QString& pattern)
{
    const QStringList sections = pattern.split(QLatin1Char(';'));
    // The negative section receives the magnitude and supplies its own sign marks: with '0;(0)',
    // -5 gives "(5)". Zero uses the third section only when one exists; otherwise it goes through
    // the first.
    if (v == 0 && sections.size() >= 3)
        return formatSection(0, sections[2]);
    if (v < 0 && sections.size() >= 2)
        return formatSection(-v, sections[1]);
    return formatSection(v, sections[0]);
}

QString displayText(const Field& f, const QVariant& v, bool showZeros)
{
    if (v.isNull())
        return {};
    switch (f.dataType) {
    case 1: {
        double d = v.toDouble();
        if (d == 0 && !showZeros)
            return {};
        // Integer variants print through toLongLong, so large values are not rounded through a
        // double; only an explicit display format sends them through formatNumber.
        if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
            return f.displayFormat.isEmpty() ? QString::number(v.toLongLong()) : formatNumber(d, f.displayFormat);
        return formatNumber(d, f.displayFormat.isEmpty() ? kDefaultNumberFormat : f.displayFormat);
    }
    case 2: {
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().toString(f.displayFormat.isEmpty() ? kDefaultDateFormat : f.displayFormat);
        if (v.typeId() == QMetaType::QTime)
            return v.toTime().toString(QStringLiteral("HH:mm:ss"));
        QDateTime dt = v.toDateTime();
        if (!f.displayFormat.isEmpty())
            return dt.toString(f.displayFormat);
        // A date-time at exactly midnight with no display format is shown as a date only.
        if (dt.time() == QTime(0, 0))
            return dt.toString(kDefaultDateFormat);
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case 3: return {};
    // A non-empty binary value shows only a fixed placeholder text.
    case 4: return v.toByteArray().isEmpty() ? QString() : QStringLiteral("(图片)");
    default: return v.toString();
    }
}

QString editText(const Field& f, const QVariant& v)
{
    if (v.isNull())
        return {};
    switch (f.dataType) {
    case 1:
        if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
            return QString::number(v.toLongLong());
        // The shortest round-trip form is used, so saving an unchanged edit gives back the same
        // double.
        return QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    case 2: {
        // Dates reuse displayText with the field's format removed, so they are always edited in
        // the default forms.
        Field plain = f;
        plain.displayFormat.clear();
        return displayText(plain, v);
    }
    case 3: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case 4: return {};
    default: return v.toString();
    }
}

} // namespace kv
