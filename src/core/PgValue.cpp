/*
 * Reads PostgreSQL's text output format. storeOf and dataTypeOf map a column's type oid to an
 * in-memory store kind and to the program's data-type code. The parse functions turn text into
 * integers, doubles, Julian day numbers, milliseconds of the day and milliseconds since 1970-01-01
 * on the wall clock. decode picks the parser for a store and returns a null QVariant whenever the
 * text does not parse.
 */
#include "core/PgValue.h"

#include <charconv>
#include <cstring>

namespace kv::pg {

namespace {
constexpr int64_t kMsPerDay = 86400000;
const int64_t kEpochJd = QDate(1970, 1, 1).toJulianDay();

// Reads exactly n decimal digits, with no sign or spaces: "07" gives 7, while "7:" fails and
// leaves out untouched.
bool digits(const char* s, int n, int& out)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}
} // namespace

Store storeOf(Oid type, Oid citextOid)
{
    switch (type) {
    case BOOLOID: return Store::Bool;
    case INT2OID:
    case INT4OID:
    case OIDOID: return Store::Int32;
    case INT8OID: return Store::Int64;
    case FLOAT4OID:
    case FLOAT8OID:
    case NUMERICOID:
    case MONEYOID: return Store::Double;
    case DATEOID: return Store::Date;
    case TIMESTAMPOID:
    case TIMESTAMPTZOID: return Store::DateTime;
    case TIMEOID: return Store::Time;
    case BYTEAOID: return Store::Bytes;
    default: (void)citextOid; return Store::Text;
    }
}

int dataTypeOf(Oid type, Oid citextOid, bool fromTableColumn)
{
    switch (type) {
    case BOOLOID: return 3;
    case INT2OID: case INT4OID: case INT8OID: case FLOAT4OID: case FLOAT8OID:
    case NUMERICOID: case MONEYOID: case OIDOID: return 1;
    case DATEOID: case TIMESTAMPOID: case TIMESTAMPTZOID: case TIMEOID: return 2;
    case BYTEAOID: return 4;
    // Unlimited text stored in a table is a memo; a text expression of a query is plain text.
    case TEXTOID: return fromTableColumn ? 5 : 0;
    case VARCHAROID: case BPCHAROID: case NAMEOID: return 0;
    // citext counts as text only when its oid was found (non-zero); any other unlisted type gets
    // code 9.
    default: return type == citextOid && citextOid != 0 ? 0 : 9;
    }
}

bool parseInt64(const char* s, int len, int64_t& out)
{
    auto r = std::from_chars(s, s + len, out);
    // The whole text must be consumed: "12a" fails rather than giving 12.
    return r.ec == std::errc() && r.ptr == s + len;
}

bool parseDouble(const char* s, int len, double& out)
{
    // Money text loses its '$' and group commas before parsing: "$1,234.56" becomes "1234.56".
    if (len > 0 && s[0] == '$') { // money: $1,234.56
        std::string t;
        for (int i = 1; i < len; ++i)
            if (s[i] != ',')
                t += s[i];
        return parseDouble(t.data(), int(t.size()), out);
    }
    auto r = std::from_chars(s, s + len, out);
    if (r.ec == std::errc() && r.ptr == s + len)
        return true;
    if (len == 3 && std::memcmp(s, "NaN", 3) == 0) {
        out = 0;
        return false;
    }
    return false;
}

bool parseDate(const char* s, int len, int32_t& jd)
{
    // YYYY-MM-DD (years beyond 9999 or BC dates are not representable: null)
    int y, m, d;
    // Only the exact 10-character form is accepted. A month 13, or day 31 of a 30-day month, fails
    // QDate's check and decodes as null.
    if (len != 10 || s[4] != '-' || s[7] != '-' || !digits(s, 4, y) || !digits(s + 5, 2, m) || !digits(s + 8, 2, d))
        return false;
    QDate date(y, m, d);
    if (!date.isValid())
        return false;
    jd = int32_t(date.toJulianDay());
    return true;
}

bool parseTime(const char* s, int len, int32_t& msecs)
{
    int h, mi, se;
    if (len < 8 || s[2] != ':' || s[5] != ':' || !digits(s, 2, h) || !digits(s + 3, 2, mi) || !digits(s + 6, 2, se))
        return false;
    int ms = 0;
    // Fraction digits are weighted 100, 10, 1 and then 0, so ".5" is 500 ms and ".123456" is 123
    // ms (truncated, not rounded).
    if (len > 8 && s[8] == '.') {
        int scale = 100;
        for (int i = 9; i < len && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10)
            ms += (s[i] - '0') * scale;
    }
    msecs = ((h * 60 + mi) * 60 + se) * 1000 + ms;
    return true;
}

bool parseDateTime(const char* s, int len, int64_t& msecs, bool withZone)
{
    int32_t jd, tm = 0;
    if (len < 10 || !parseDate(s, 10, jd))
        return false;
    int tzStart = len;
    if (len > 11) {
        // hh:mm:ss[.ffffff][+hh[:mm]]
        int i = 11;
        int end = i;
        // The time part ends at the first '+' or '-', where a zone offset starts, or else at the
        // end. Text of 10 or 11 characters has no time and means midnight.
        while (end < len && s[end] != '+' && s[end] != '-')
            ++end;
        tzStart = end;
        if (!parseTime(s + i, end - i, tm))
            return false;
    }
    int64_t local = (int64_t(jd) - kEpochJd) * kMsPerDay + tm;
    // Without withZone an offset is skipped. With it, "+05:30" gives 330 minutes, which are
    // subtracted to reach UTC, and the result is moved to the client's local wall clock. A bare
    // "+05" reads the minutes as 0.
    if (withZone && tzStart < len) {
        int sign = s[tzStart] == '-' ? -1 : 1;
        int hh = 0, mm = 0;
        if (!digits(s + tzStart + 1, 2, hh))
            return false;
        if (tzStart + 6 <= len && s[tzStart + 3] == ':')
            digits(s + tzStart + 4, 2, mm);
        int64_t utc = local - sign * int64_t(hh * 60 + mm) * 60000;
        // Shown in the client's wall clock.
        QDateTime l = QDateTime::fromMSecsSinceEpoch(utc, Qt::UTC).toLocalTime();
        local = (l.date().toJulianDay() - kEpochJd) * kMsPerDay + l.time().msecsSinceStartOfDay();
    }
    msecs = local;
    return true;
}

QByteArray parseBytea(const char* s, int len)
{
    // The hex form starting with a backslash and 'x' is decoded; any other text is copied as raw
    // bytes.
    if (len >= 2 && s[0] == '\\' && s[1] == 'x')
        return QByteArray::fromHex(QByteArray::fromRawData(s + 2, len - 2));
    return QByteArray(s, len);
}

QDateTime toDateTime(int64_t msecs)
{
    // Days are floored, not truncated, so -1 ms lands on the day before the epoch at 23:59:59.999
    // rather than at a negative time of day.
    int64_t days = msecs >= 0 ? msecs / kMsPerDay : -((-msecs + kMsPerDay - 1) / kMsPerDay);
    int ms = int(msecs - days * kMsPerDay);
    return QDateTime(QDate::fromJulianDay(days + kEpochJd), QTime::fromMSecsSinceStartOfDay(ms));
}

int64_t fromDateTime(const QDateTime& dt)
{
    // This inverts toDateTime, using the date and time as dt holds them.
    return (dt.date().toJulianDay() - kEpochJd) * kMsPerDay + dt.time().msecsSinceStartOfDay();
}

QVariant decode(Store st, const char* s, int len, bool withZone)
{
    switch (st) {
    // A boolean is true for text starting with 't' or '1'; anything else, including empty text, is
    // false.
    case Store::Bool: return QVariant(len > 0 && (s[0] == 't' || s[0] == '1'));
    case Store::Int32:
    case Store::Int64: {
        int64_t v;
        if (!parseInt64(s, len, v))
            return QVariant();
        if (st == Store::Int32)
            return QVariant(int(v));
        return QVariant(qlonglong(v));
    }
    case Store::Double: {
        double v;
        return parseDouble(s, len, v) ? QVariant(v) : QVariant();
    }
    case Store::Date: {
        int32_t jd;
        return parseDate(s, len, jd) ? QVariant(QDate::fromJulianDay(jd)) : QVariant();
    }
    case Store::DateTime: {
        int64_t ms;
        return parseDateTime(s, len, ms, withZone) ? QVariant(toDateTime(ms)) : QVariant();
    }
    case Store::Time: {
        int32_t ms;
        return parseTime(s, len, ms) ? QVariant(QTime::fromMSecsSinceStartOfDay(ms)) : QVariant();
    }
    case Store::Bytes: return QVariant(parseBytea(s, len));
    case Store::Text: return QVariant(QString::fromUtf8(s, len));
    }
    return QVariant();
}

} // namespace kv::pg
