#pragma once
// Display of values: numbers in the "0.######" style of format patterns, dates "yyyy-MM-dd".
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace kv {

struct Field;

extern const QString kDefaultNumberFormat; // "0.######"
extern const QString kDefaultDateFormat;   // "yyyy-MM-dd"

// A number by a pattern: '0' a digit always shown, '#' a digit shown when not zero, ',' in the
// integer part groups thousands, '%' multiplies by 100, other characters are copied.  A
// pattern may have a second section after ';' for negative numbers and a third for zero.
QString formatNumber(double v, const QString& pattern = kDefaultNumberFormat);

// A field's value as a grid shows it (empty for null; booleans empty: they are check boxes).
QString displayText(const Field& f, const QVariant& v, bool showZeros = true);
// A field's value as a box or a grid cell offers it for editing: the plain value, whatever the
// display format (a percentage 0.1234 is edited as 0.1234), numbers without grouping and with
// every digit they have, dates "yyyy-MM-dd" (with the time when it is not midnight).
QString editText(const Field& f, const QVariant& v);

} // namespace kv
