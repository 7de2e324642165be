/*
 * Builds one list over the item rows of a side's documents and of its returns. Both parts of a
 * union read the same columns from their stem's Main and Item tables. The outer query adds the
 * status text, the location name, the item and the currency rate through left joins, so a row with
 * no match still shows. The constructor then sets the columns, the filters by item, date and
 * approval, and the order by date and number.
 */
#include "forms/FreeDocLines.h"

#include "core/SqlText.h"
#include "forms/ListFilters.h"
#include "engine/TradeDocs.h"

namespace kv {

using namespace Qt::StringLiterals;

TFreeDocLinesQuery::TFreeDocLinesQuery(Session& s, int code, const FreeDocLines& side) : TqryBaseForm(s, code)
{
    const PartnerKind& k = side.kind;
    const QString partner = k.prefix + u"Name"_s;
    // The quantity column is named by the partner kind, so a side that prices per purchase unit
    // lists that quantity.
    const QString qty = sql::identifier(k.qtyField);
    // Document and return rows share one key: even for documents, odd for returns.
    const auto part = [&](int odd, const QString& stem, const QString& name) -> QString {
        // Item row Sid 5 becomes 10 in the documents part and 11 in the returns part, so the union
        // never repeats a key.
        return u"select B.Sid * 2 + "_s + QString::number(odd) + u" as Sid, "_s + sql::quoted(name) + u"::varchar as DocType, A.FDate, A.docNum, "
               "A.docStatus, A.LocCode, A."_s + partner + u", A.Cur, B.mfSerID, B."_s + qty + u", B.Up from "_s + sql::identifier(stem + u"Main"_s)
               + u" A join "_s + sql::identifier(stem + u"Item"_s) + u" B on B.Mid = A.Sid where A.docStatus < 9"_s;
    };
    // The union gets the alias A, so the columns below name its fields through A, not the base
    // tables.
    from(u"("_s + part(0, side.stem, side.name) + u" union all "_s + part(1, side.backStem, side.backName)
         + u") A left join sys_Msg S on S.Class = 'docStatus' and S.Code = A.docStatus left join Mf_Loc L on L.LocCode = A.LocCode "
           "left join Mf_ItemMast M on M.Sid = A.mfSerID left join Mf_Cur C on C.CurCode = A.Cur"_s);
    columns()
        .column(u"A.DocType"_s, u"单据类型"_s, 70)
        .column(u"A.FDate"_s, u"日期"_s, 80)
        .column(u"A.docNum"_s, u"文件编号"_s, 100)
        .column(u"S.msgText as docStatusName"_s, u"文件状态"_s, 70)
        .column(u"A.LocCode"_s, u"库存地点"_s, 70)
        .column(u"L.CDesc as LocName"_s, u"地点名称"_s, 90)
        .column(u"A."_s + partner, k.caption, 120)
        .column(u"M.SerCode"_s, u"物料编码"_s, 90)
        .column(u"M.CDesc as ItemName"_s, u"物料名称"_s, 120)
        .column(u"A."_s + qty, k.purchaseUnits() ? u"采购数量"_s : u"数量"_s, 80)
        .column(u"A.Up"_s, u"单价"_s, 80)
        .column(u"A.Cur"_s, u"币种"_s, 50)
        .column(u"C.CurRate"_s, u"汇率"_s, 60)
        .column(u"A.Up*C.CurRate as HomeUp"_s, u"本币单价"_s, 80)
        .hidden(u"A.mfSerID"_s);
    useItemBox(*this, u"A.mfSerID"_s);
    useDatePanel(u"A.FDate"_s, -30);
    useApprovalChoice(*this, u"A.docStatus"_s);
    sortBy(u"FDate, docNum"_s);
}

} // namespace kv
