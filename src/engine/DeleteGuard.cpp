/*
 * Looks for documents of other modules that still refer to a row before the row is deleted, and
 * locks the rows that a document being saved refers to. Each relation from sys_ModRelation, or
 * from a registry column of sys_ModList, becomes a probe statement on the referring header table,
 * an item table, or both. All probes go to the server in one batch, and the hit with the lowest
 * relation position is returned with the referring document's number. When a transaction is open,
 * probes run under savepoints so that a refused statement does not abort it. A refused probe is
 * reported through the failure callback, which the public functions route to RaiseSysError naming
 * the module.
 */
#include "engine/DeleteGuard.h"

#include "core/Db.h"
#include "core/Errors.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlText.h"
#include "engine/Module.h"

namespace kv {

namespace {

// A column `col` (an SQL expression giving its name) of the table named by `tbl` exists.
QString columnExists(const QString& tbl, const QString& col)
{
    // Both arguments are SQL expressions, not literals, so each row tests its own table and column
    // names. A null answer counts as absent.
    return QStringLiteral("coalesce(korvane_column_exists(") + tbl + QStringLiteral(", ") + col + QStringLiteral("), false)");
}

// One branch of the combined probe: the referring document's number, or nothing.
struct Branch {
    // This is the position of the probe or relation the branch came from. A header branch and an
    // item branch may share it.
    int index = 0; // position of the probe
    QString sql;
    QVariant value;
};

QString docExpr(const ReferringRelation& r)
{
    // Without a document-number column the branch yields null text. The cast gives every branch a
    // text column that text(0, 1) reads.
    return r.docField.isEmpty() ? QStringLiteral("null::text") : QStringLiteral("A.") + sql::identifier(r.docField) + QStringLiteral("::text");
}

std::vector<Branch> branchesOf(const ReferringRelation& r, int index, const QVariant& value)
{
    std::vector<Branch> out;
    // Header branch: the referring column is on the main table itself.
    if (!r.mainField.isEmpty())
        out.push_back({index,
                       QStringLiteral("select ") + QString::number(index) + QStringLiteral(" as k, ") + docExpr(r) + QStringLiteral(" as doc from ")
                           + sql::identifier(r.mainTable) + QStringLiteral(" A where A.") + sql::identifier(r.mainField) + QStringLiteral("=? limit 1"),
                       value});
    // Item branch: item rows join their header through A.Sid=B.Mid, so the reported number comes
    // from the header. Each branch stops at its first row.
    if (!r.itemField.isEmpty() && !r.itemTable.isEmpty())
        out.push_back({index,
                       QStringLiteral("select ") + QString::number(index) + QStringLiteral(" as k, ") + docExpr(r) + QStringLiteral(" as doc from ")
                           + sql::identifier(r.itemTable) + QStringLiteral(" B join ") + sql::identifier(r.mainTable)
                           + QStringLiteral(" A on A.Sid=B.Mid where B.") + sql::identifier(r.itemField) + QStringLiteral("=? limit 1"),
                       value});
    return out;
}

// Sends the branches at once (one round trip, each statement planned as simply as a probe of
// its own); the hit of the lowest index.  When the server refuses one, the branches run again
// one by one, so that the failing relation can be named.
std::optional<std::pair<int, QString>> probe(Session& s, const std::vector<Branch>& branches,
                                             const std::function<void(int index, const DbError&)>& failed)
{
    // With no branches there is no round trip.
    if (branches.empty())
        return std::nullopt;
    std::vector<Db::Statement> batch;
    for (const auto& b : branches)
        batch.push_back({b.sql, {b.value}});
    std::vector<Result> results;
    try {
        results = s.db.runBatch(batch);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const DbError& e) {
        // Inside a transaction the failed statement aborted it: the branches run again each in
        // a savepoint of their own.
        const bool tx = s.db.inTransaction();
        if (tx)
            s.db.exec(QStringLiteral("rollback to savepoint kv_delete_guard"));
        for (const auto& b : branches) {
            try {
                if (tx)
                    s.db.exec(QStringLiteral("savepoint kv_delete_guard_branch"));
                Result one = s.db.run(b.sql, {b.value});
                if (tx)
                    s.db.exec(QStringLiteral("release savepoint kv_delete_guard_branch"));
                // Running the branches one by one returns the first hit in branch order, as the
                // batch would.
                if (one.rows() > 0)
                    return std::make_pair(b.index, one.text(0, 1));
            } catch (const ConnectionLost&) {
                throw;
            } catch (const DbError& one) {
                if (tx)
                    s.db.exec(QStringLiteral("rollback to savepoint kv_delete_guard_branch"));
                // If the callback returns instead of raising, the loop continues with the next
                // branch.
                failed(b.index, one);
            }
        }
        // This is reached only when no single branch hit and no callback raised. The batch's error
        // is then reported against the first branch's index.
        failed(branches.front().index, e);
        return std::nullopt;
    }
    // Results come back in branch order, so the first hit has the lowest index. For example, with
    // branches indexed 0, 0 and 1, a hit in relation 0's item branch wins over relation 1.
    for (size_t i = 0; i < results.size(); ++i)
        if (results[i].rows() > 0)
            return std::make_pair(branches[i].index, results[i].text(0, 1));
    return std::nullopt;
}

// The probe in a savepoint when a transaction is open, so that a refused statement leaves the
// transaction usable for the report (and the caller's rollback).
std::optional<std::pair<int, QString>> guardedProbe(Session& s, const std::vector<Branch>& branches,
                                                    const std::function<void(int index, const DbError&)>& failed)
{
    const bool tx = s.db.inTransaction();
    // Without the savepoint, a refused probe inside the caller's transaction would leave it
    // unusable for the error report and the rollback.
    if (tx)
        s.db.exec(QStringLiteral("savepoint kv_delete_guard"));
    auto hit = probe(s, branches, failed);
    if (tx)
        s.db.exec(QStringLiteral("release savepoint kv_delete_guard"));
    return hit;
}

} // namespace

std::vector<ReferringRelation> referringRelations(Session& s, int refModSid)
{
    // The case expressions give null when the named column is missing from the module's table, so
    // that field reads as empty. The document type name falls back to the module name when
    // sys_docNum has no non-blank name.
    Result r = s.db.run(QStringLiteral("select A.Sn, B.ModCode, B.CDesc, coalesce(nullif(btrim(N.CDesc), ''), B.CDesc), B.TblName, B.ItemTblName, "
                                       "B.DocFldName, case when ")
                            + columnExists(QStringLiteral("B.TblName"), QStringLiteral("A.MainFldName"))
                            + QStringLiteral(" then A.MainFldName end, case when coalesce(B.ItemTblName, '') <> '' and ")
                            + columnExists(QStringLiteral("B.ItemTblName"), QStringLiteral("A.ItemFldName"))
                            + QStringLiteral(" then A.ItemFldName end as ItemFld, A.RefFldName, A.msgText "
                                             "from sys_ModRelation A join sys_ModList B on A.Mid = B.Sid and A.RefModSid = ? "
                                             "left join sys_docNum N on N.ModCode = B.ModCode "
                                             "order by A.RefModSid, A.Sn, A.Sid"),
                        {refModSid});
    std::vector<ReferringRelation> out;
    for (int i = 0; i < r.rows(); ++i) {
        ReferringRelation rel;
        rel.sn = r.value(i, 0).toInt();
        rel.modCode = r.value(i, 1).toInt();
        rel.modName = r.text(i, 2).trimmed();
        rel.docTypeName = r.text(i, 3).trimmed();
        rel.mainTable = r.text(i, 4).trimmed();
        rel.itemTable = r.text(i, 5).trimmed();
        rel.docField = r.text(i, 6).trimmed();
        rel.mainField = r.text(i, 7).trimmed();
        rel.itemField = r.text(i, 8).trimmed();
        rel.refField = r.text(i, 9).trimmed();
        rel.msgText = r.text(i, 10).trimmed();
        if (rel.mainField.isEmpty() && rel.itemField.isEmpty())
            continue; // neither referring column exists (yet)
        out.push_back(rel);
    }
    return out;
}

std::optional<ReferenceHit> firstReferringDocument(Session& s, int modCode, const std::vector<ReferenceProbe>& probes)
{
    std::vector<Branch> branches;
    for (int i = 0; i < int(probes.size()); ++i) {
        const QVariant& v = probes[i].value;
        // Null, invalid and blank-text values cannot refer to anything and produce no branch. A
        // numeric zero is still probed.
        if (v.isNull() || !v.isValid() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
            continue;
        for (auto& b : branchesOf(probes[i].relation, i, v))
            branches.push_back(std::move(b));
    }
    auto hit = guardedProbe(s, branches, [&](int index, const DbError& e) {
        // The branch index equals the probe's position, so the failing relation can be named with
        // its sn.
        RaiseSysError(s, modCode, QStringLiteral("模块") + probes[index].relation.modName + QStringLiteral("的关系表引用到本模块,但检测过程无效,位置")
                                      + QString::number(probes[index].relation.sn) + QStringLiteral("\r\n") + QStringLiteral("服务器消息") + e.message(),
                      1);
    });
    if (!hit)
        return std::nullopt;
    return ReferenceHit{probes[hit->first].relation, hit->second};
}

std::optional<ReferenceHit> findReferencesToRow(Session& s, const ModuleRecord& m, int sid)
{
    const auto rels = referringRelations(s, m.Sid);
    if (rels.empty())
        return std::nullopt;
    // Each distinct referenced field, ignoring case, is selected once from the row being deleted.
    QStringList fields;
    for (const auto& r : rels)
        if (!fields.contains(r.refField, Qt::CaseInsensitive))
            fields << r.refField;
    QStringList select;
    for (const auto& f : fields)
        select << QStringLiteral("A.") + sql::identifier(f);
    Result row;
    try {
        row = s.db.run(QStringLiteral("select ") + select.join(QLatin1Char(',')) + QStringLiteral(" from ") + sql::identifier(m.TblName)
                           + QStringLiteral(" A where A.Sid=?"),
                       {sid});
    } catch (const ConnectionLost&) {
        throw;
    } catch (const DbError& e) {
        RaiseSysError(s, m.ModCode, QStringLiteral("其他模块的关系表引用到本模块,但引用的字段无效\r\n服务器消息") + e.message(), 1);
    }
    // If the row is gone, there is nothing to probe.
    if (row.rows() == 0)
        return std::nullopt;
    std::vector<ReferenceProbe> probes;
    for (const auto& r : rels) {
        // The field is always found because fields was built from these relations. Its position
        // picks the row's column.
        int col = 0;
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].compare(r.refField, Qt::CaseInsensitive) == 0) {
                col = i;
                break;
            }
        // Probes keep the relation order (by Sn), so the hit index maps back to its relation.
        probes.push_back({r, row.value(0, col)});
    }
    return firstReferringDocument(s, m.ModCode, probes);
}

QString referenceRefusal(const ReferenceHit& hit)
{
    return QStringLiteral("错误,此文件已经被模块") + hit.relation.modName + QStringLiteral("的文件在") + hit.relation.msgText + QStringLiteral("中引用了,位置:")
           + QStringLiteral("\r\n") + hit.docValue;
}

std::optional<ReferenceHit> findDocumentByRegistryColumn(Session& s, int ownModCode, const QStringList& registryColumns, const QString& code)
{
    if (code.trimmed().isEmpty() || registryColumns.isEmpty())
        return std::nullopt;
    // Only these sys_ModList columns are accepted, because their names are spliced into the
    // statement. Any other name throws SysError before a query runs.
    static const QStringList known = {QStringLiteral("UnitFldName"), QStringLiteral("LocFldName"), QStringLiteral("xLocFldName"),
                                      QStringLiteral("DeptFldName")};
    QStringList values;
    for (const QString& c : registryColumns) {
        if (!known.contains(c, Qt::CaseInsensitive))
            throw SysError(QStringLiteral("findDocumentByRegistryColumn: 无效的模块设置字段") + c, 1);
        // Each column becomes one VALUES row, so the lateral join yields one row per module and
        // registry column. A row is kept only when the registry value names a column that exists
        // in the module's table.
        values << QStringLiteral("(A.") + sql::identifier(c) + QStringLiteral(")");
    }
    // The statement keeps modules whose ModType is false and skips the caller's own module. The
    // session's AuthModFilter text is appended to the conditions.
    Result mods = s.db.run(QStringLiteral("select A.ModCode, A.CDesc, coalesce(nullif(btrim(N.CDesc), ''), A.CDesc), A.TblName, A.DocFldName, "
                                          "btrim(X.col) from sys_ModList A cross join lateral (values ")
                               + values.join(QLatin1Char(','))
                               + QStringLiteral(") X(col) left join sys_docNum N on N.ModCode = A.ModCode "
                                                "where A.ModType = false and A.ModCode <> ? and coalesce(btrim(X.col), '') <> '' and ")
                               + columnExists(QStringLiteral("A.TblName"), QStringLiteral("X.col")) + s.AuthModFilter
                               + QStringLiteral(" order by A.ModCode"),
                           {ownModCode});
    std::vector<ReferringRelation> rels;
    std::vector<Branch> branches;
    for (int i = 0; i < mods.rows(); ++i) {
        ReferringRelation r;
        r.modCode = mods.value(i, 0).toInt();
        r.modName = mods.text(i, 1).trimmed();
        r.docTypeName = mods.text(i, 2).trimmed();
        r.mainTable = mods.text(i, 3).trimmed();
        r.docField = mods.text(i, 4).trimmed();
        // The registry value is the referring header column. No item field is set, so each module
        // gets a header branch only.
        r.mainField = mods.text(i, 5).trimmed();
        rels.push_back(r);
        // The branch index i is the module's position in rels, which the callback and the result
        // use.
        for (auto& b : branchesOf(r, i, code.trimmed()))
            branches.push_back(std::move(b));
    }
    auto hit = guardedProbe(s, branches, [&](int index, const DbError& e) {
        RaiseSysError(s, ownModCode, QStringLiteral("模块") + rels[index].modName + QStringLiteral("的设置引用到本模块,但检测过程无效\r\n服务器消息") + e.message(),
                      1);
    });
    if (!hit)
        return std::nullopt;
    return ReferenceHit{rels[hit->first], hit->second};
}

bool lockRowForDelete(Session& s, const QString& table, int sid)
{
    // FOR UPDATE holds the row until the transaction ends. The result is false when the row no
    // longer exists.
    return s.db.run(QStringLiteral("select 1 from ") + sql::identifier(table) + QStringLiteral(" where Sid=? for update"), {sid}).rows() > 0;
}

void lockReferencedRows(Session& s, const ModuleRecord& m, const std::function<QVariant(const QString& field)>& headerValue)
{
    struct Lock {
        QString table, column, message;
        QVariant value;
    };
    std::vector<Lock> locks;
    // An empty field name means the module has no such column, so it yields empty text and no
    // lock.
    auto text = [&](const QString& field) { return field.isEmpty() ? QString() : headerValue(field).toString().trimmed(); };
    struct Master {
        QString field, table, column, what;
    } masters[] = {{m.LocFldName, QStringLiteral("Mf_Loc"), QStringLiteral("LocCode"), QStringLiteral("地点")},
                   {m.XLocFldName, QStringLiteral("Mf_Loc"), QStringLiteral("LocCode"), QStringLiteral("地点")},
                   {m.DeptFldName, QStringLiteral("zlDept"), QStringLiteral("Code"), QStringLiteral("部门")},
                   {m.UnitFldName, QStringLiteral("Mf_Unit"), QStringLiteral("UnitCode"), QStringLiteral("往来单位")}};
    for (const auto& ms : masters) {
        const QString v = text(ms.field);
        if (!v.isEmpty())
            locks.push_back({ms.table, ms.column, QStringLiteral("错误，在你编辑此文件的时候，") + ms.what + v + QStringLiteral("已经被删除.."), v});
    }
    // The relations of this module whose header column names a row of another module.
    Result rel = s.db.run(QStringLiteral("select A.MainFldName, B.TblName, A.RefFldName, A.msgText from sys_ModRelation A "
                                         "join sys_ModList B on A.RefModSid = B.Sid where A.Mid = ? and coalesce(A.MainFldName, '') <> '' "
                                         "and coalesce(B.TblName, '') <> '' and ")
                              + columnExists(QStringLiteral("B.TblName"), QStringLiteral("A.RefFldName")) + QStringLiteral(" order by A.Sn"),
                          {m.Sid});
    for (int i = 0; i < rel.rows(); ++i) {
        // The first column names the header field of this module that holds a key of the other
        // module's table.
        const QVariant v = headerValue(rel.text(i, 0).trimmed());
        if (v.isNull() || !v.isValid() || v.toString().trimmed().isEmpty())
            continue;
        locks.push_back({rel.text(i, 1).trimmed(), rel.text(i, 2).trimmed(),
                         QStringLiteral("错误此文件引用的") + sql::quoted(rel.text(i, 3).trimmed()) + QStringLiteral("已经不存在"), v});
    }
    if (locks.empty())
        return;
    // Tables the database does not have (yet) are no reference.
    QStringList tables;
    for (const auto& l : locks)
        tables << l.table.toLower();
    tables.removeDuplicates();
    // Names are compared in lower case, matching how pg_class stores unquoted identifiers. Only
    // tables visible on the search path count.
    Result have = s.db.run(QStringLiteral("select relname from pg_class where relname = any(string_to_array(?, ',')) and pg_table_is_visible(oid)"),
                           {tables.join(QLatin1Char(','))});
    QStringList existing;
    for (int i = 0; i < have.rows(); ++i)
        existing << have.text(i, 0);
    std::vector<Db::Statement> batch;
    std::vector<const Lock*> asked;
    for (const auto& l : locks) {
        if (!existing.contains(l.table.toLower()))
            continue;
        batch.push_back({QStringLiteral("select 1 from ") + sql::identifier(l.table) + QStringLiteral(" where ") + sql::identifier(l.column)
                             + QStringLiteral("=? for key share"),
                         {l.value}});
        asked.push_back(&l);
    }
    // Results are in batch order, and asked runs parallel to them.
    const auto results = s.db.runBatch(batch);
    for (size_t i = 0; i < results.size(); ++i)
        if (results[i].rows() == 0)
            refuse(s, asked[i]->message);
}

} // namespace kv
