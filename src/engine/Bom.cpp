#include "engine/Bom.h"

#include "core/Db.h"
#include "core/Errors.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlText.h"

namespace kv {

namespace {

const QString kWork = QString::fromLatin1(kBomSnapWork);

// The columns the builder writes, in the work table and the stored one alike.
const QString kSnapColumns =
    QStringLiteral("Mid, Sn, ItemMfSerID, ItemCode, orgQty, orgWastage, sumQty, sumWastage, BomLevel, RequireType, Vendor, Remark, "
                   "curBomDocNum, curBomSid, ParentSn, hasSubBom, chgAfterApp, qryItemName, qryItemModel, qryItemSpec, qryItemColor, "
                   "qryItemEngUom, qryMFClassName, qryVendorName, qryRequireTypeName");

// The rows one level below the rows of level `level`: each row whose item has a bill of its
// own contributes that bill's rows, H being the parent row, V the sub-bill, I its row and M its
// item (PM the parent's item, for the messages).
QString nextLevelFrom()
{
    return QStringLiteral(" from ") + kWork
           + QStringLiteral(" H join Mf_v_BomForItem V on V.mfSerID = H.ItemMfSerID join MF_BomItem I on I.Mid = V.Sid "
                            "left join Mf_ItemMast M on M.Sid = I.mfSerID left join Mf_ItemMast PM on PM.Sid = H.ItemMfSerID");
}

// The columns every inserted row carries besides its quantities: whether its item has a bill
// of its own, and the names shown with it, over the row I and its item M.  Joined as the rows
// are inserted: updating them afterwards would write every row twice.
const QString kNameColumns = QStringLiteral(", hasSubBom, qryItemName, qryItemModel, qryItemSpec, qryItemColor, qryItemEngUom, "
                                            "qryMFClassName, qryVendorName, qryRequireTypeName");
const QString kNameValues = QStringLiteral(", SB.Sid is not null, M.CDesc, M.Model, M.Spec, K.CDesc, coalesce(U.CDesc, M.EngUom::text), "
                                           "C.CDesc, N.CDesc, R.msgText");
const QString kNameJoins = QStringLiteral(" left join Mf_v_BomForItem SB on SB.mfSerID = I.mfSerID left join Mf_Color K on K.ColCode = M.Color "
                                          "left join Mf_Uom U on U.UomCode = M.EngUom left join MF_ItemClass C on C.SerCode = M.mfClass "
                                          "left join Mf_Unit N on N.UnitCode = I.Vendor "
                                          "left join sys_Msg R on R.Class = 'mfRequireType' and R.Code = I.requireType");

// A line number as a path step: three digits at least, never cut (lpad would cut a longer
// number and make two lines one).
QString padded(const QString& column)
{
    return QStringLiteral("lpad(") + column + QStringLiteral("::text, greatest(3, length(") + column + QStringLiteral("::text)), '0')");
}

QString plainNumber(const QString& numericText)
{
    QString t = numericText;
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    return t;
}

// The path of the first cycle through the bill's structure (item codes joined by "→"), empty
// when there is none.  Each step follows the bill the builder would explode the item with, and
// stops at an item already on its path, so the search ends whatever the data hold.  A bill
// naming the same sub-assembly on several rows is one step: the paths grow with the distinct
// bills, not with the rows.
QString cyclePath(Session& s, int bomSid)
{
    Result r = s.db.run(
        QStringLiteral("with recursive T(bom, path, cyc) as ("
                       " select B.Sid, array[B.mfSerID], false from Mf_BomMain B where B.Sid = ?"
                       " union all"
                       " select E.child, T.path || E.item, E.item = any(T.path)"
                       " from T cross join lateral (select distinct I.mfSerID as item, V.Sid as child from MF_BomItem I"
                       " join Mf_v_BomForItem V on V.mfSerID = I.mfSerID where I.Mid = T.bom) E"
                       " where not T.cyc)"
                       " select (select string_agg(M.SerCode::text, '→' order by u.ord) from unnest(T.path) with ordinality u(id, ord)"
                       " left join Mf_ItemMast M on M.Sid = u.id) from T where T.cyc limit 1"),
        {bomSid});
    return r.rows() > 0 ? r.text(0, 0) : QString();
}

// The explosion one level at a time, each level from the rows of the one above, down to
// `maxLevel` levels, stopping at the first level that fails in the database (an overflow of the
// cumulative quantity) with the message naming it.
void buildByLevels(Session& s, int bomSid, const QString& columns, int maxLevel)
{
    s.db.exec(QStringLiteral("delete from ") + kWork);
    // Level 0: the bill's own rows.
    s.db.exec(QStringLiteral("insert into ") + kWork + columns + QStringLiteral("select B.Sid, ") + padded(QStringLiteral("I.Sn"))
                  + QStringLiteral(", I.mfSerID, M.SerCode, I.Qty, coalesce(I.Wastage, 0), I.Qty, coalesce(I.Wastage, 0), 0, I.requireType, "
                                   "I.Vendor, I.Remark, B.docNum, B.Sid, '0'")
                  + kNameValues
                  + QStringLiteral(" from MF_BomItem I join Mf_BomMain B on B.Sid = I.Mid left join Mf_ItemMast M on M.Sid = I.mfSerID")
                  + kNameJoins + QStringLiteral(" where I.Mid = ?"),
              {bomSid});
    for (int level = 0;; ++level) {
        if (level >= maxLevel - 1) {
            Result first = s.db.run(QStringLiteral("select PM.CDesc") + nextLevelFrom() + QStringLiteral(" where H.BomLevel = ? order by H.Sn, I.Sn limit 1"),
                                    {level});
            if (first.rows() > 0)
                s.prompter.message(QStringLiteral("请注意，BOM已经超出最大层数限制..") + QString::number(maxLevel) + QStringLiteral(",当前物料是")
                                       + first.text(0, 0) + QStringLiteral("\nBOM将不会再往下展开"),
                                   MsgKind::Warning);
            break;
        }
        // Quantities multiply exactly: the cumulative figures are rounded once, by whoever
        // reads them into a quantity.
        QString error;
        qint64 added = 0;
        const bool ok = s.db.tryExec(
            QStringLiteral("insert into ") + kWork + columns + QStringLiteral("select H.Mid, H.Sn || '-' || ") + padded(QStringLiteral("I.Sn"))
                + QStringLiteral(", I.mfSerID, M.SerCode, I.Qty, coalesce(I.Wastage, 0), H.sumQty * I.Qty, "
                                 "(H.sumWastage + 1) * (coalesce(I.Wastage, 0) + 1) - 1, ?, I.requireType, I.Vendor, I.Remark, V.docNum, V.Sid, H.Sn")
                + kNameValues + nextLevelFrom() + kNameJoins + QStringLiteral(" where H.BomLevel = ?"),
            {level + 1, level}, &error, &added);
        if (!ok) {
            Result big = s.db.run(QStringLiteral("select PM.CDesc, M.CDesc, M.SerCode::text, (H.sumQty * I.Qty)::text") + nextLevelFrom()
                                      + QStringLiteral(" where H.BomLevel = ? order by abs(H.sumQty * I.Qty) desc nulls last limit 1"),
                                  {level});
            const auto col = [&](int c) { return big.rows() > 0 ? big.text(0, c) : QString(); };
            s.prompter.message(QStringLiteral("请注意，展开BOM到层次") + QString::number(level + 1)
                                   + QStringLiteral("时发生错误，BOM将不会再往下展开\n请检查物料用量是否过大\n当前物品") + col(0)
                                   + QStringLiteral("，最大用量的物料") + col(1) + QStringLiteral("(") + col(2) + QStringLiteral(")，用量")
                                   + plainNumber(col(3)) + QStringLiteral("\n系统信息\n") + error,
                               MsgKind::Warning);
            break;
        }
        if (added == 0)
            break;
    }
}

} // namespace

void BuildBomSnapshot(Session& s, int bomSid, bool save)
{
    Result head = s.db.run(QStringLiteral("select Sid from Mf_BomMain where Sid = ?"), {bomSid});
    if (head.rows() == 0)
        refuse(s, QStringLiteral("错误，文件已经不存在(可能是被其他用户删除)，请刷新列表窗口.."));
    // A bill that holds its own product somewhere below it has no finite structure.
    const QString cycle = cyclePath(s, bomSid);
    if (!cycle.isEmpty())
        refuse(s, QStringLiteral("请注意，BOM中的物料循环引用了自身：") + cycle + QStringLiteral("，无法展开层次结构.."));

    s.db.exec(QStringLiteral("drop table if exists pg_temp.") + kWork);
    // Without the stored table's indexes (the work table is written level by level and read
    // whole), with its checks, which stop a level whose quantities outgrow a quantity.
    s.db.exec(QStringLiteral("create temp table ") + kWork + QStringLiteral(" (like MF_BomItemSnap including defaults including identity including constraints)"));
    const QString columns = QStringLiteral("(Mid, Sn, ItemMfSerID, ItemCode, orgQty, orgWastage, sumQty, sumWastage, BomLevel, RequireType, "
                                           "Vendor, Remark, curBomDocNum, curBomSid, ParentSn")
                            + kNameColumns + QStringLiteral(") ");
    const int maxLevel = qMax(1, s.settings.MaxBomLevel);
    // Every level at once, in one statement.  Quantities multiply exactly: the cumulative
    // figures are rounded once, by whoever reads them into a quantity.
    const QString step = padded(QStringLiteral("I.Sn"));
    if (s.db.tryExec(QStringLiteral("insert into ") + kWork + columns
                         + QStringLiteral("with recursive T as (select B.Sid as Mid, ") + step
                         + QStringLiteral(" as Sn, I.mfSerID, I.Qty as orgQty, coalesce(I.Wastage, 0) as orgWastage, I.Qty::numeric as sumQty, "
                                          "coalesce(I.Wastage, 0)::numeric as sumWastage, 0 as BomLevel, I.requireType, I.Vendor, I.Remark, "
                                          "B.docNum as curBomDocNum, B.Sid as curBomSid, '0'::text as ParentSn "
                                          "from MF_BomItem I join Mf_BomMain B on B.Sid = I.Mid where I.Mid = ? "
                                          "union all select T.Mid, T.Sn || '-' || ")
                         + step
                         + QStringLiteral(", I.mfSerID, I.Qty, coalesce(I.Wastage, 0), T.sumQty * I.Qty, (T.sumWastage + 1) * (coalesce(I.Wastage, 0) + 1) - 1, "
                                          "T.BomLevel + 1, I.requireType, I.Vendor, I.Remark, V.docNum, V.Sid, T.Sn "
                                          "from T join Mf_v_BomForItem V on V.mfSerID = T.mfSerID join MF_BomItem I on I.Mid = V.Sid "
                                          "where T.BomLevel < ?) "
                                          "select I.Mid, I.Sn, I.mfSerID, M.SerCode, I.orgQty, I.orgWastage, I.sumQty, I.sumWastage, I.BomLevel, "
                                          "I.requireType, I.Vendor, I.Remark, I.curBomDocNum, I.curBomSid, I.ParentSn")
                         + kNameValues + QStringLiteral(" from T I left join Mf_ItemMast M on M.Sid = I.mfSerID") + kNameJoins,
                     {bomSid, maxLevel - 1})) {
        Result first = s.db.run(QStringLiteral("select PM.CDesc") + nextLevelFrom() + QStringLiteral(" where H.BomLevel = ? order by H.Sn, I.Sn limit 1"),
                                {maxLevel - 1});
        if (first.rows() > 0)
            s.prompter.message(QStringLiteral("请注意，BOM已经超出最大层数限制..") + QString::number(maxLevel) + QStringLiteral(",当前物料是")
                                   + first.text(0, 0) + QStringLiteral("\nBOM将不会再往下展开"),
                               MsgKind::Warning);
    } else {
        // A level's quantities outgrew a quantity: built again level by level, to keep the
        // levels that fit and to name the one that does not.
        buildByLevels(s, bomSid, columns, maxLevel);
    }
    if (!save)
        return;

    Transaction tx(s.db);
    s.db.exec(QStringLiteral("delete from MF_BomItemSnap where Mid = ?"), {bomSid});
    s.db.exec(QStringLiteral("insert into MF_BomItemSnap(") + kSnapColumns + QStringLiteral(") select ") + kSnapColumns + QStringLiteral(" from ")
              + kWork + QStringLiteral(" order by Sn"));
    s.db.exec(QStringLiteral("delete from MF_BomMainSnap where BomSid = ?"), {bomSid});
    // One row per bill in the tree, hung where its rows first hang; the top bill even without rows.
    s.db.exec(QStringLiteral("insert into MF_BomMainSnap(BomSid, DocSid, SnapDateTime, DocNum, mfSerID, mfSerCode, MainVersion, Version, "
                             "ExeDate, CrDate, AppDate, ChkDate, ByProdMfSerID, ByProdMFCode, ByProdRate, chgAfterApp, FirstParentSn, "
                             "CustomerName, qryMfName, qryMfModel, qryMfSpec, qryMfClass, qryMfColor, qryMfBasUom, QryMFWt, qryCrBy, "
                             "qryAppBy, qryChkBy, qryByProdName, qryByProUom) "
                             "select ?, B.Sid, korvane_now(), B.docNum, B.mfSerID, M.SerCode, B.MainVersion, B.Version, B.ExeDate, B.CrDate, "
                             "B.AppDate, B.ChkDate, B.ByProdMfSerID, P.SerCode, B.ByProdRate, false, D.FirstParentSn, CU.CDesc, M.CDesc, "
                             "M.Model, M.Spec, C.CDesc, K.CDesc, coalesce(U.CDesc, M.BasUom::text), M.Wt, UC.CDesc, UA.CDesc, UK.CDesc, "
                             "P.CDesc, coalesce(PU.CDesc, P.BasUom::text) "
                             "from (select curBomSid as Sid, min(ParentSn) as FirstParentSn from ")
              + kWork
              + QStringLiteral(" group by curBomSid union select ?::integer, '0') D join Mf_BomMain B on B.Sid = D.Sid "
                               "left join Mf_ItemMast M on M.Sid = B.mfSerID left join MF_ItemClass C on C.SerCode = M.mfClass "
                               "left join Mf_Color K on K.ColCode = M.Color left join Mf_Uom U on U.UomCode = M.BasUom "
                               "left join Mf_Unit CU on CU.Sid = B.CusSid left join sys_User UC on UC.UserCode = B.CrBy "
                               "left join sys_User UA on UA.UserCode = B.AppBy left join sys_User UK on UK.UserCode = B.ChkBy "
                               "left join Mf_ItemMast P on P.Sid = B.ByProdMfSerID left join Mf_Uom PU on PU.UomCode = P.BasUom "
                               "order by D.FirstParentSn, B.Sid"),
              {bomSid, bomSid});
    s.db.exec(QStringLiteral("delete from MF_BomProcSnap where Mid = ?"), {bomSid});
    s.db.exec(QStringLiteral("insert into MF_BomProcSnap(Mid, Sn, ProcMfSerID, ProcCode, ProcName, ProcTime, ProcRate, ProcCurCode, Remark) "
                             "select ?, P.Sn, B.mfSerID, P.ProCode, P.CDesc, P.PTime, P.StdRate, B.ProcCurCode, P.Remark "
                             "from Mf_BomProc P join Mf_BomMain B on B.Sid = P.Mid "
                             "where P.Mid in (select DocSid from MF_BomMainSnap where BomSid = ?) order by B.Sid, P.Sn"),
              {bomSid, bomSid});
    tx.commit();
}

bool CreateDosageFromBom(Session& s, int modCode, int docId, bool silent, const QString& bomColumn, const QString& sourceTable, int calType,
                         const QDate& date, QString* lastError)
{
    if (calType != 0 && calType != 1)
        RaiseSysError(s, modCode, QStringLiteral("无效的CreateDosageFromBom调用，calType:") + QString::number(calType), 1);
    QString source = sourceTable.trimmed();
    if (source.isEmpty()) {
        source = s.db.scalar(QStringLiteral("select ItemTblName from sys_ModList where ModCode = ?"), {modCode}).toString().trimmed();
        if (source.isEmpty())
            RaiseSysError(s, modCode,
                          QStringLiteral("无效的CreateDosageFromBom调用，指定代码") + QString::number(modCode)
                              + QStringLiteral("的模块没有正确设置ItemTblName"),
                          1);
    }
    const QString src = sql::identifier(source);
    // Emptied first: a refused call leaves no rows of an earlier one for the caller to read.
    for (const char* t : {"Bom_Dosage", "Bom_byProduct", "Bom_DosageNode", "Bom_DosageWork"})
        s.db.exec(QStringLiteral("drop table if exists pg_temp.") + QLatin1String(t));
    s.db.exec(QStringLiteral("create temp table Bom_Dosage (like Tpl_BomDosage including defaults)"));
    s.db.exec(QStringLiteral("create temp table Bom_byProduct (like Tpl_BomDosage including defaults)"));

    // The bills each source row matches: approved, with a stored snapshot of their own.
    QString match = QStringLiteral(" B.mfSerID = A.mfSerID and B.docStatus >= 7 "
                                   "and exists (select 1 from MF_BomMainSnap S where S.BomSid = B.Sid and S.DocSid = B.Sid)");
    QVariantList params;
    if (!bomColumn.trimmed().isEmpty()) {
        match += QStringLiteral(" and B.docNum = A.") + sql::identifier(bomColumn.trimmed()) + QStringLiteral("::text");
    } else if (date.isValid()) {
        match += QStringLiteral(" and B.ExeDate::date <= ?::date and coalesce(B.ExpiryDate::date, '9999-12-31') > ?::date");
        params << date << date;
    } else {
        match += QStringLiteral(" and B.ExpiryDate is null");
    }
    const QString rows = QStringLiteral(" from ") + src + QStringLiteral(" A left join Mf_BomMain B on") + match
                         + QStringLiteral(" where (?::integer = 0 or A.Mid = ?::integer)");
    QVariantList rowParams = params;
    rowParams << docId << docId;

    // Every item must have the number of bills its mode needs; the first that has not stops all.
    const QString countSql = QStringLiteral("select M.SerCode::text, M.CDesc, count(distinct B.Sid) from ") + src
                             + QStringLiteral(" A left join Mf_ItemMast M on M.Sid = A.mfSerID left join Mf_BomMain B on") + match
                             + QStringLiteral(" where (?::integer = 0 or A.Mid = ?::integer) group by A.mfSerID, M.SerCode, M.CDesc "
                                              "order by min(A.Mid), min(A.Sn)");
    Result c = s.db.run(countSql, rowParams);
    for (int i = 0; i < c.rows(); ++i) {
        const int n = c.value(i, 2).toInt();
        if (calType == 0 ? n == 1 : n < 2)
            continue;
        const QString text = QStringLiteral("物品") + c.text(i, 0) + QStringLiteral("(") + c.text(i, 1)
                             + (date.isValid() && bomColumn.trimmed().isEmpty()
                                    ? QStringLiteral(")在") + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("时有效BOM文件个数为")
                                    : QStringLiteral(")的有效BOM文件个数为"))
                             + QString::number(n) + QStringLiteral("，无法计算物料用量");
        if (lastError)
            *lastError = text;
        if (!silent)
            s.prompter.message(text, MsgKind::Warning);
        return false;
    }
    if (lastError)
        lastError->clear();

    const QString perUnit = calType == 0 ? QStringLiteral("B.orgQty * (1 + B.orgWastage)") : QStringLiteral("B.sumQty * (1 + B.sumWastage)");
    const QString pad = padded(QStringLiteral("A.Sn"));
    const QString columns = QStringLiteral("Mid, Sn, mfSerID, mfSerCode, mfName, ItemMfSerID, ItemCode, ItemName, Qty, BomDocNum, BomVersion, "
                                           "BomExeDate, BomExpiryDate, BomLevel, RequireType, Vendor, hasSubBom, ParentSn, BomQrgQty, BomOrgWastage");
    try {
        Transaction tx(s.db);
        s.db.exec(QStringLiteral("create temp table Bom_DosageNode as select A.Mid, A.Sn, A.mfSerID, A.Qty::numeric as Qty, B.Sid as BomSid")
                      + rows + QStringLiteral(" and B.Sid is not null"),
                  rowParams);
        // Quantities are worked out exactly and rounded once, when they are written out: a
        // deep chain of rates then gives the figure computed by hand.  Whole units where the
        // item is counted so, level by level from the top, each level computed from its
        // parent's rounded-up quantity.  Only a parent counted in whole units or kept in a unit
        // other than its engineering one makes a row differ from the product of its figures:
        // without one among the bills used, each row is rounded as it is written; with one, the
        // rows are chained level by level in a work table first.
        const bool chained = calType == 1
                             && s.db.scalar(QStringLiteral("select exists (select 1 from MF_BomItemSnap B join Mf_ItemMast M on M.Sid = B.ItemMfSerID "
                                                           "where B.Mid in (select BomSid from Bom_DosageNode) and B.hasSubBom "
                                                           "and (M.BasUomMustInt or coalesce(M.EngUomRate, 1) <> 1))"))
                                    .toBool();
        if (chained) {
            s.db.exec(QStringLiteral("create temp table Bom_DosageWork (like Tpl_BomDosage)"));
            s.db.exec(QStringLiteral("alter table Bom_DosageWork alter column Qty type numeric"));
        }
        const QString qty = QStringLiteral("A.Qty * ") + perUnit + QStringLiteral(" * coalesce(M.EngUomRate, 1)");
        // Each source row times each snapshot row of its bill (the direct components only in
        // single-level mode), in the component's stock unit.
        s.db.exec(QStringLiteral("insert into ") + (chained ? QStringLiteral("Bom_DosageWork(") : QStringLiteral("Bom_Dosage(")) + columns
                  + QStringLiteral(") select A.Mid, ") + pad + QStringLiteral(" || '-' || B.Sn, A.mfSerID, P.SerCode, P.CDesc, B.ItemMfSerID, M.SerCode, M.CDesc, ")
                  + (chained ? qty : QStringLiteral("case when M.BasUomMustInt then ceiling(") + qty + QStringLiteral(") else ") + qty + QStringLiteral(" end"))
                  + QStringLiteral(", N.docNum, N.MainVersion || '/' || N.Version, N.ExeDate, N.ExpiryDate, "
                                   "B.BomLevel + 1, B.RequireType, B.Vendor, B.hasSubBom, ")
                  + pad
                  + QStringLiteral(" || case when B.ParentSn = '0' then '' else '-' || B.ParentSn end, B.orgQty, B.orgWastage "
                                   "from Bom_DosageNode A join Mf_BomMain N on N.Sid = A.BomSid "
                                   "join MF_BomItemSnap B on B.Mid = A.BomSid")
                  + (calType == 0 ? QStringLiteral(" and B.ParentSn = '0'") : QString())
                  + QStringLiteral(" left join Mf_ItemMast P on P.Sid = A.mfSerID left join Mf_ItemMast M on M.Sid = B.ItemMfSerID"));
        if (chained) {
            Result levels = s.db.run(QStringLiteral("select min(BomLevel), max(BomLevel) from Bom_DosageWork where BomLevel > 0"));
            if (!levels.isNull(0, 0)) {
                const int m = levels.value(0, 0).toInt(), top = levels.value(0, 1).toInt();
                s.db.exec(QStringLiteral("update Bom_DosageWork as D set Qty = ceiling(D.Qty) from Mf_ItemMast M "
                                         "where M.Sid = D.ItemMfSerID and M.BasUomMustInt and D.BomLevel = ?"),
                          {m});
                for (int g = m + 1; g <= top; ++g)
                    s.db.exec(QStringLiteral("update Bom_DosageWork as C set Qty = case when X.mustInt then ceiling(X.q) else X.q end "
                                             "from (select C2.ctid as id, P.Qty * C2.BomQrgQty * coalesce(M.EngUomRate, 1) * (1 + C2.BomOrgWastage) as q, "
                                             "coalesce(M.BasUomMustInt, false) as mustInt "
                                             "from Bom_DosageWork C2 join Bom_DosageWork P on P.Mid = C2.Mid and P.Sn = C2.ParentSn "
                                             "left join Mf_ItemMast M on M.Sid = C2.ItemMfSerID where C2.BomLevel = ?) X where C.ctid = X.id"),
                              {g});
            }
            s.db.exec(QStringLiteral("insert into Bom_Dosage(") + columns + QStringLiteral(") select ") + columns
                      + QStringLiteral(" from Bom_DosageWork"));
        }
        // By-products of the matched bills.
        s.db.exec(QStringLiteral("insert into Bom_byProduct(Mid, Sn, mfSerID, mfSerCode, mfName, ItemMfSerID, ItemCode, ItemName, Qty, BomDocNum, "
                                 "BomVersion, BomExeDate, BomExpiryDate, BomLevel, ParentSn, BomQrgQty, BomOrgWastage) "
                                 "select A.Mid, ")
                  + pad
                  + QStringLiteral(", A.mfSerID, P.SerCode, P.CDesc, S.ByProdMfSerID, BP.SerCode, BP.CDesc, A.Qty * S.ByProdRate, N.docNum, "
                                   "N.MainVersion || '/' || N.Version, N.ExeDate, N.ExpiryDate, 0, S.FirstParentSn, S.ByProdRate, 0 "
                                   "from Bom_DosageNode A join Mf_BomMain N on N.Sid = A.BomSid "
                                   "join MF_BomMainSnap S on S.BomSid = A.BomSid and S.DocSid = A.BomSid "
                                   "left join Mf_ItemMast P on P.Sid = A.mfSerID left join Mf_ItemMast BP on BP.Sid = S.ByProdMfSerID "
                                   "where S.ByProdMfSerID is not null order by A.Mid, A.Sn"));
        // All levels: the source rows themselves head their trees, made where they have rows
        // below them (looked up in one pass, not once per source row).
        if (calType == 1)
            s.db.exec(QStringLiteral("insert into Bom_Dosage(Mid, Sn, mfSerID, mfSerCode, mfName, ItemMfSerID, ItemCode, ItemName, Qty, BomLevel, "
                                     "hasSubBom, ParentSn, BomQrgQty, BomOrgWastage) "
                                     "select A.Mid, ")
                          + pad + QStringLiteral(", A.mfSerID, P.SerCode, P.CDesc, A.mfSerID, P.SerCode, P.CDesc, A.Qty, 0, D.Mid is not null, '0', 1, 0 from ")
                          + src
                          + QStringLiteral(" A left join Mf_ItemMast P on P.Sid = A.mfSerID left join (select distinct Mid, ParentSn from Bom_Dosage "
                                           "where BomLevel = 1) D on D.Mid = A.Mid and D.ParentSn = ")
                          + pad + QStringLiteral(" where (?::integer = 0 or A.Mid = ?::integer)"),
                      {docId, docId});
        s.db.exec(QStringLiteral("drop table Bom_DosageNode"));
        s.db.exec(QStringLiteral("drop table if exists pg_temp.Bom_DosageWork"));
        tx.commit();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const DbError& e) {
        // Our own transaction is undone; a caller's stays for the caller to end.
        s.prompter.message(QStringLiteral("计算物料用量时发生错误，操作被中止，请检查BOM中物料用量或副产品量太大了\n系统信息：") + e.message(),
                           MsgKind::Error);
        throw Abort{};
    }
    return true;
}

void CompareBomSnapshots(Session& s, int sidA, int sidB, int latestSid)
{
    if (sidA == sidB)
        refuse(s, QStringLiteral("所选版本和原版本相同，不能比较.."));
    if (sidA == 0 || sidB == 0)
        BuildBomSnapshot(s, latestSid, false);
    for (const auto& [table, sid] : {std::pair{QStringLiteral("ItemSnapA"), sidA}, std::pair{QStringLiteral("ItemSnapB"), sidB}}) {
        s.db.exec(QStringLiteral("drop table if exists pg_temp.") + table);
        if (sid == 0)
            s.db.exec(QStringLiteral("create temp table ") + table + QStringLiteral(" as select * from ") + kWork);
        else
            s.db.exec(QStringLiteral("create temp table ") + table + QStringLiteral(" as select * from MF_BomItemSnap where Mid = ?"), {sid});
    }
    s.db.exec(QStringLiteral("drop table if exists pg_temp.Bom_Compare"));
    // Per item code: what it takes in each structure, summed over its occurrences.
    s.db.exec(QStringLiteral(
        "create temp table Bom_Compare as "
        "with A as (select ItemCode, max(ItemMfSerID) as Item, max(qryItemName) as ItemName, max(qryItemEngUom) as Uom, sum(orgQty) as Qty, "
        "avg(orgWastage) as Wastage from ItemSnapA group by ItemCode), "
        "B as (select ItemCode, max(ItemMfSerID) as Item, max(qryItemName) as ItemName, max(qryItemEngUom) as Uom, sum(orgQty) as Qty, "
        "avg(orgWastage) as Wastage from ItemSnapB group by ItemCode), "
        "D as (select 1 as Kind, A.ItemCode, A.ItemName, A.Qty as QtyDiff, A.Wastage as WastageDiff from A where not exists "
        "(select 1 from B where B.ItemCode = A.ItemCode) "
        "union all select 2, B.ItemCode, B.ItemName, -B.Qty, -B.Wastage from B where not exists (select 1 from A where A.ItemCode = B.ItemCode) "
        "union all select 3, A.ItemCode, A.ItemName, null, null from A join B on B.ItemCode = A.ItemCode where A.Uom is distinct from B.Uom "
        "union all select 4, A.ItemCode, A.ItemName, A.Qty - B.Qty, A.Wastage - B.Wastage from A join B on B.ItemCode = A.ItemCode "
        "where A.Qty <> B.Qty or A.Wastage <> B.Wastage) "
        "select Kind, (array['删除的物料', '新增加物料', '修改用量单位', '修改用量或损耗'])[Kind] as KindName, ItemCode, ItemName, "
        "QtyDiff, WastageDiff from D order by Kind, ItemCode"));
}

} // namespace kv
