#pragma once
// Filter panels that many query lists offer alike: the item box, and the choice between
// approved documents, those not yet approved, and both.
#include <QtCore/QString>

namespace kv {

class TqryBaseForm;

// The item box ("物料："): every item by code; the list keeps the rows whose `column` is the
// chosen item's Sid.
void useItemBox(TqryBaseForm& list, const QString& column);
// "已审批" (status 7 or 8), "未审批" (below 7) and "全部" on the status column `column`; the
// list opens on the approved ones.  A list over documents that are not void shows no void
// document under any choice.
void useApprovalChoice(TqryBaseForm& list, const QString& column);

} // namespace kv
