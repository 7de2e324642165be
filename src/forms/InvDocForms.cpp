/*
 * Builds the windows that inventory documents share, plus two checks for supplies documents. The
 * list constructor assembles the from clause and the columns in one pass, because each location's
 * alias (L1, L2 …) serves both its name column and the department join. The filter methods then
 * add boxes over the same aliases A and G. The edit form declares the item columns and dates each
 * new header by the server. ConfirmSuppliesItemTypes questions the user once per offending item
 * and stops at the first answer that is not Yes.
 */
#include "forms/InvDocForms.h"

#include "core/Db.h"
#include "core/Errors.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlText.h"
#include "engine/JobDocs.h"

namespace kv {

TInvDocListForm::TInvDocListForm(Session& s, int code, const QString& table, const QString& dateTitle,
                                 const std::vector<InvDocLocation>& locations)
    : TqryBaseForm(s, code)
{
    // Header table alias A; every location adds a left join to Mf_Loc, so a header with an empty
    // location column still lists.
    QString source = sql::identifier(table) + QStringLiteral(" A");
    columns().column(QStringLiteral("A.FDate"), dateTitle, 80);
    for (size_t i = 0; i < locations.size(); ++i) {
        // Aliases count from 1: the first location joins as L1, the second as L2.
        const QString alias = QStringLiteral("L%1").arg(i + 1);
        const QString column = sql::identifier(locations[i].column);
        source += QStringLiteral(" left join Mf_Loc ") + alias + QStringLiteral(" on A.") + column + QStringLiteral("=") + alias + QStringLiteral(".LocCode");
        columns()
            .column(QStringLiteral("A.") + column, locations[i].title, 70)
            .column(alias + QStringLiteral(".CDesc as ") + sql::identifier(locations[i].nameField), locations[i].nameTitle, 100);
    }
    // The department comes from the last location's join; for two locations the clause ends "left
    // join zlDept G on L2.DeptCode=G.Code".
    if (!locations.empty())
        source += QStringLiteral(" left join zlDept G on L%1.DeptCode=G.Code").arg(locations.size());
    from(source);
    // These columns go after every location's pair, so the department and remark come last.
    columns()
        .column(QStringLiteral("G.Name as DeptName"), QStringLiteral("所属部门"), 90)
        .column(QStringLiteral("A.Remark"), QStringLiteral("备注"), 160);
    documentColumns(true);
    useDatePanel(QStringLiteral("A.FDate"), -30);
    sortBy(QStringLiteral("FDate"));
}

void TInvDocListForm::filterByLocation(const QString& label, const QString& column)
{
    // The box offers every location in code order; the chosen code is compared with A.<column>.
    useCodeBox(label, QStringLiteral("select LocCode as Code, CDesc as Name from Mf_Loc order by LocCode"),
               QStringLiteral("A.") + sql::identifier(column));
}

void TInvDocListForm::filterByDepartment()
{
    // The condition goes on G.Code, the department joined through the last location.
    useCodePrefixBox(QStringLiteral("部门："), QStringLiteral("select Code, Name from zlDept order by Code"), QStringLiteral("G.Code"));
}

TInvDocEditForm::TInvDocEditForm(Session& s, int code, const QString& qtyTitle) : TEditBaseForm(s, code)
{
    // Sn is shown but cannot be typed into; mfSerID is chosen through the items lookup.
    items()
        .column(QStringLiteral("Sn"), QStringLiteral("序号"), 40).readOnly()
        .column(QStringLiteral("mfSerID"), QStringLiteral("物料"), Lookup::items(), 120)
        .column(QStringLiteral("Qty"), qtyTitle, 90)
        .column(QStringLiteral("Remark"), QStringLiteral("备注"), 160);
}

// The module names the date field; the value comes from the server rather than the local clock.
void TInvDocEditForm::EditBaseDataSetNewRecord() { EditBaseDataSet[module().DateFldName] = GetServerDate(session()); }

bool isSuppliesCheckAction(int actCode)
{
    return comparesWithSource(actCode);
}

void ConfirmSuppliesItemTypes(Session& s, const QString& itemTable, int docSid, const QString& where)
{
    // Each item counts once, however many rows of the document (Mid = docSid) hold it; only types
    // 0 and 1 are listed, with their type caption from sys_Msg.
    Result r = s.db.run(QStringLiteral("select M.SerCode::text, M.CDesc, T.msgText from (select distinct mfSerID from ") + sql::identifier(itemTable)
                            + QStringLiteral(" where Mid = ?) B join Mf_ItemMast M on M.Sid = B.mfSerID "
                                             "left join sys_Msg T on T.Class = 'matType' and T.Code = M.Type "
                                             "where M.Type in (0, 1) order by M.SerCode"),
                        {docSid});
    // The questions come in SerCode order; the first answer other than Yes throws Abort, so later
    // items are not asked about.
    for (int i = 0; i < r.rows(); ++i)
        if (s.prompter.question(QStringLiteral("请注意物品") + r.text(i, 0) + QStringLiteral("(") + r.text(i, 1) + QStringLiteral(")属于") + r.text(i, 2).trimmed()
                                + where + QStringLiteral("\n确实需要继续吗？"))
            != Answer::Yes)
            throw Abort{};
}

} // namespace kv
