#pragma once
// Decoding of PostgreSQL's text output into the program's values, shared by Db results and the
// column stores of DataSet.  Dates are kept as Julian day numbers and date-times as
// milliseconds since 1970-01-01 00:00 of the same wall clock (no time zone: the schema's
// date-time columns are plain timestamps, the server's local time as GetDate() gave it).
#include <QtCore/QDateTime>
#include <QtCore/QVariant>
#include <cstdint>

typedef unsigned int Oid;

namespace kv::pg {

// Type oids of the built-in types the program reads.
enum : Oid {
    BOOLOID = 16, BYTEAOID = 17, NAMEOID = 19, INT8OID = 20, INT2OID = 21, INT4OID = 23,
    TEXTOID = 25, OIDOID = 26, FLOAT4OID = 700, FLOAT8OID = 701, MONEYOID = 790,
    BPCHAROID = 1042, VARCHAROID = 1043, DATEOID = 1082, TIMEOID = 1083,
    TIMESTAMPOID = 1114, TIMESTAMPTZOID = 1184, NUMERICOID = 1700
};

// How a column is stored and which data-type code (0 text, 1 numeric, 2 date-time, 3 boolean,
// 4 binary, 5 memo, 9 other) it has.
enum class Store : uint8_t { Text, Int32, Int64, Double, Bool, Date, DateTime, Time, Bytes };

Store storeOf(Oid type, Oid citextOid);
int dataTypeOf(Oid type, Oid citextOid, bool fromTableColumn);

bool parseInt64(const char* s, int len, int64_t& out);
bool parseDouble(const char* s, int len, double& out);
bool parseDate(const char* s, int len, int32_t& julianDay);
bool parseTime(const char* s, int len, int32_t& msecs);
bool parseDateTime(const char* s, int len, int64_t& msecs, bool withZone);
QByteArray parseBytea(const char* s, int len);

QDateTime toDateTime(int64_t msecs);
int64_t fromDateTime(const QDateTime& dt);

// A value of the given store as a QVariant from the server's text.
QVariant decode(Store st, const char* s, int len, bool withZone = false);

} // namespace kv::pg
