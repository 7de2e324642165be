/*
 * Two shared filter panels that only call the list's panel builders: an item box that matches the
 * item's Sid, and an approval radio group whose third choice adds no condition.
 */
#include "forms/ListFilters.h"

#include "forms/QryBaseForm.h"

namespace kv {

void useItemBox(TqryBaseForm& list, const QString& column)
{
    list.useSidBox(QStringLiteral("物料："), QStringLiteral("select Sid, SerCode as Code, CDesc as Name from Mf_ItemMast order by SerCode"), column);
}

void useApprovalChoice(TqryBaseForm& list, const QString& column)
{
    // The last argument, 0, opens the group on its first choice, the approved documents.
    list.useRadioGroup({QStringLiteral("已审批"), QStringLiteral("未审批"), QStringLiteral("全部")},
                       {column + QStringLiteral(" in (7, 8)"), column + QStringLiteral(" < 7"), QString()}, 0);
}

} // namespace kv
