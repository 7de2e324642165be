#pragma once
// Fields and texts every document shares: fields added to a data set at run time (display
// lookups, user-defined columns), the history text of a document, and the checks of a comment.
#include <QtCore/QString>
#include <memory>
#include <vector>

namespace kv {

class DataSet;
class Session;

// Adds a field to `ds` (which must already have fields; an empty name does nothing) when it
// is missing: data-type code 0 text of `size`, 1 numeric, 2 date-time, 3 boolean, 4 binary,
// 5 memo.  With `addLookup`, also a lookup field that shows `resultField` of the row of the
// lookup data set whose `keyField` equals the field's value: named "baseQry" + name when a
// lookup data set is given and `isBaseQuery`, "tmpQx" + name without one, else "tmpQx" + name
// + "_" + result field.  Without a lookup data set one is opened over `lookupSql` (system
// variables replaced) on the session's connection and kept in `owned`.  Returns the lookup
// field's name (empty without lookup).
QString AddFieldToDataset(Session& s, DataSet& ds, int dataType, const QString& name, bool isBaseQuery, DataSet* lookup,
                          int size, int tag, const QString& lookupSql, const QString& resultField, const QString& keyField,
                          bool addLookup, std::vector<std::unique_ptr<DataSet>>& owned);

// The history text with a new entry first: the user (code or name by the settings) and the
// server time " YYYYMMDD hh:mm:ss", then the action and the comment ("无" when empty); cut to
// the settings' longest history with a note that older entries were left out.
QString AddDocHistory(Session& s, const QString& comment, const QString& action, const QString& oldHistory);

// A comment longer than the settings allow is refused (never cut).
void CheckDocMemo(Session& s, const QString& comment);

// The document-information columns (number, status, history, stamps and the status texts of
// list queries), any letter case.
bool IsDocInfoField(const QString& name);

} // namespace kv
