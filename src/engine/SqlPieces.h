#pragma once
// Pieces of SQL text that windows compose from stored queries and current rows.
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kv {

class DataSet;

// A query as a derived table: "(" CRLF query CRLF ")".  PostgreSQL accepts ORDER BY inside a
// derived table, so no rewriting is needed.
QString WrapSubQuery(const QString& query);

// Replaces each placeholder ":" + field (or "::" + field with `doubleColon`) by the current
// row's value: null as NULL, numbers as they are, date-times quoted, text quoted unless
// `rawText`, booleans 1/0, binary values as the quoted "<Image>" + field.  A placeholder is a
// whole name: ":QtyOld" is the field QtyOld, never ":Qty" followed by "Old".  Placeholders
// with another number of colons, and names that are no field, are left as they are.
QString FillFieldParams(const DataSet& ds, const QString& text, bool doubleColon = false, bool rawText = false);

// The literal of one value as FillFieldParams writes it (`asWritten`: the placeholder's name).
QString fieldLiteral(const DataSet& ds, int field, bool rawText = false, const QString& asWritten = {});

} // namespace kv
