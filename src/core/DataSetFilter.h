#pragma once
// Filter texts for DataSet::setFilterText, in the form the quick filter writes them:
//
//   ([Qty] > 5) and ([Code] like '%A%') or not ([Memo] is null)
//
// Conditions compare a field ([name] or a bare name) with a literal: 'text' (quotes doubled),
// a number, true/false, or a date as 'YYYY-MM-DD[ hh:mm:ss]'.  Operators: = <> != < > <= >=,
// like (with % or * as wildcards, _ for one character), is null, is not null.  Text compares
// without regard to case.  AND binds tighter than OR; parentheses and NOT group.
#include "core/DataSet.h"

namespace kv {

// Throws Refusal naming the problem when the text is not a valid filter for the data set.
DataSet::RowPredicate compileFilter(const DataSet& ds, const QString& text);

} // namespace kv
