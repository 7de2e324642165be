#pragma once
// The rules every field of an edit window obeys, whichever box or grid cell the value comes
// from: what a field may hold (text size, the key separator, the number range, the date
// range), how a user's typed text becomes a value, and the checks of an item row before it is
// posted (the item key, the stock and finance quantities).  Also the copy of rows from a query
// or from another data set's current row into a data set.  No widgets: windows call these and
// tests call them directly.
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace kv {

class DataSet;
class Session;
struct Field;
struct ModuleRecord;

// Flags of a data-set field's Tag.
inline constexpr int kFieldEnterOnce = 4;  // item column: entered while the row is new or the value empty
inline constexpr int kFieldKey = 64;       // key field: its text may not hold the separator "-)"
inline constexpr int kFieldByFormula = 128; // the value was last set by a formula

// Numbers users enter lie within ±this.
inline constexpr double kMaxInputNumber = 123456789012345.0;

// Why the field may not hold `v` (empty when it may): more characters than a text field's
// size, the separator "-)" in a key field, a number outside ±kMaxInputNumber.  Empty values
// always pass; dates are checked against the input range by CheckInputDate.
QString fieldValueRefusal(const Field& f, const QVariant& v);

// A user's text for a one-line text field: line breaks and other control characters become
// blanks, the whole trimmed.
QString oneLineText(const QString& text);

// What a user's text for field `field` of `ds` stands for: the value to store, or the message
// that refuses it.  Text fields are trimmed (one line), memo text is taken as it is, an empty
// number is null, a date without any digit is null; a number beyond the column's own range is
// refused with the range message.
struct TypedValue {
    QVariant value;
    QString refusal; // empty: store `value`
};
TypedValue typedFieldValue(const DataSet& ds, int field, const QString& text);

// Puts the rules on every data field of `ds` that has no validation or typed-text handler of
// its own: refusals show their message and stop the edit, and the value never reaches the
// data set.
void AttachFieldValidation(Session& s, DataSet& ds);

// The item key of the current row of `items`: it must have a value, and no other row may hold
// the same one (compared trimmed and ignoring case).  Returns the refusal, empty when the row
// passes.
QString itemKeyRefusal(const DataSet& items, const QString& keyField, const QString& keyDescription);

// The amount of finance documents and the quantity of stock documents on the current row of
// `items`, by the module's settings.  Returns the refusal, empty when the row passes.
QString itemQuantityRefusal(const ModuleRecord& m, const DataSet& items);

// Copies rows into `target` (open): the current row of `source` when given, else the rows of
// `query` (with `params` bound).  Each row is appended and every field that `target` has with
// the same data type, may change, is not `excludedField` and (with `skipDocInfo`) is not a
// document-information field takes the source's value; the row key Sid is never copied.  A
// row the target refuses stops the copy with "数据未通过检查，部分记录未能复制..".  With
// `manyRows` the target goes back to its first row; without it a query giving several rows is
// a design error.  A row copied within its own data set (`source` is `target`) is left unposted,
// waiting for the user's change like an appended row.
void CopyDatasetByQryStr(Session& s, int modCode, DataSet& target, const QString& query, bool manyRows,
                         const QString& excludedField, DataSet* source, bool skipDocInfo, const QVariantList& params = {});

} // namespace kv
