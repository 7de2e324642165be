/*
 * Reads one module's settings for the session's user group and keeps the built-in modules' window
 * table. readModule joins the registry row, its numbering record and the group's rights into one
 * query and copies each column into a ModuleRecord. Text values are trimmed, and null flags or
 * numbers become false or 0. The price-column helpers then work only on the record already read.
 */
#include "engine/Module.h"

#include "core/Db.h"
#include "core/Session.h"

namespace kv {

QStringList ModuleRecord::headerPriceColumns() const
{
    QStringList out;
    // Order is price A, amount A, price B, amount B; blank names are skipped, so a module with
    // only PrcFldNameA set gives one entry.
    for (const QString& f : {PrcFldNameA, AmtFldNameA, PrcFldNameB, AmtFldNameB})
        if (!f.trimmed().isEmpty())
            out << f.trimmed().toUpper();
    return out;
}

QStringList ModuleRecord::itemPriceColumns() const
{
    QStringList out;
    for (const QString& f : {ItemPrcFldNameA, ItemAmtFldNameA, ItemPrcFldNameB, ItemAmtFldNameB})
        if (!f.trimmed().isEmpty())
            out << f.trimmed().toUpper();
    return out;
}

// Example: 0 (also a null column read through toInt) or 1000 gives 999, while 50 stays 50.
int effectiveItemMaxCount(int stored) { return stored < 1 || stored > 999 ? 999 : stored; }

std::optional<ModuleRecord> readModule(Session& s, int modCode)
{
    // The left joins keep the registry row when the numbering record or the group's rights row is
    // absent; their columns then read null, which the helpers turn into false or 0. B.Sid is
    // aliased so it does not collide with A's Sid.
    Result r = s.db.run(QStringLiteral(
                            "select A.*, B.Sid as DocNumSid, B.needApp, B.NoCheckNeed, B.DocInFlowCanModify, B.DocInFlowCanDelete, "
                            "B.canResetStatus, B.IOType, B.VenIOType, B.FaType, B.FaClass, B.FaMainAmt, "
                            "C.Acs, C.Ins, C.Chg, C.Del, C.Prn, C.App, C.Chk, C.Prc, C.Other "
                            "from sys_ModList A left join sys_docNum B on A.ModCode = B.ModCode "
                            "left join sys_Authorize C on A.ModCode = C.ModCode and C.UserGrp = ? where A.ModCode = ?"),
                        {s.SysLogGrpCode, modCode});
    // More than one matching numbering or rights row also yields none, since only exactly one row
    // is accepted.
    if (r.rows() != 1)
        return std::nullopt;
    auto text = [&](const char* n) { return r.value(0, QLatin1String(n)).toString().trimmed(); };
    auto flag = [&](const char* n) { return r.value(0, QLatin1String(n)).toBool(); };
    auto number = [&](const char* n) { return r.value(0, QLatin1String(n)).toInt(); };
    ModuleRecord m;
    m.Sid = number("Sid");
    m.ModCode = number("ModCode");
    m.CDesc = text("CDesc");
    m.GrpCode = text("GrpCode");
    m.DocType = text("DocType");
    m.ModType = flag("ModType");
    m.IsSet = flag("IsSet");
    m.IsUserMod = flag("IsUserMod");
    m.TblName = text("TblName");
    m.ItemTblName = text("ItemTblName");
    m.ItemTblDesc = text("ItemTblDesc");
    m.ItemMaxCount = effectiveItemMaxCount(number("ItemMaxCount"));
    m.KeyFldName = text("KeyFldName");
    m.KeyFldCDesc = text("KeyFldCDesc");
    m.ItemKeyFldName = text("ItemKeyFldName");
    m.ItemKeyFldCDesc = text("ItemKeyFldCDesc");
    m.CheckKey = flag("CheckKey");
    m.CheckItemKey = flag("CheckItemKey");
    m.DocFldName = text("DocFldName");
    m.DateFldName = text("DateFldName");
    m.LocFldName = text("locFldName");
    m.XLocFldName = text("xLocFldName");
    m.UnitFldName = text("UnitFldName");
    m.DeptFldName = text("DeptFldName");
    m.PrcFldNameA = text("PrcFldNameA");
    m.AmtFldNameA = text("AmtFldNameA");
    m.PrcFldNameB = text("PrcFldNameB");
    m.AmtFldNameB = text("AmtFldNameB");
    m.ItemPrcFldNameA = text("ItemPrcFldNameA");
    m.ItemAmtFldNameA = text("ItemAmtFldNameA");
    m.ItemPrcFldNameB = text("ItemPrcFldNameB");
    m.ItemAmtFldNameB = text("ItemAmtFldNameB");
    m.UseExtendButton = flag("UseExtendButton");
    m.UseLevelControl = flag("UseLevelControl");
    m.BaseDocFilter = text("BaseDocFilter");
    m.BaseTreeQryStr = text("BaseTreeQryStr");
    m.BaseTreeFldName = text("BaseTreeFldName");
    // The numbering record's presence is judged by its key, since its flags may all be false.
    m.hasDocNum = !r.value(0, QStringLiteral("DocNumSid")).isNull();
    m.needApp = flag("needApp");
    m.NoCheckNeed = flag("NoCheckNeed");
    m.DocInFlowCanModify = flag("DocInFlowCanModify");
    m.DocInFlowCanDelete = flag("DocInFlowCanDelete");
    m.canResetStatus = flag("canResetStatus");
    m.IOType = number("IOType");
    m.VenIOType = number("VenIOType");
    m.FaType = number("FaType");
    m.FaClass = text("FaClass");
    m.FaMainAmt = flag("FaMainAmt");
    // Listed in ModuleRights' field order; without a rights row for the group every right is
    // false.
    m.rights = {flag("Acs"), flag("Ins"), flag("Chg"), flag("Del"), flag("Prn"), flag("App"), flag("Chk"), flag("Prc"), flag("Other")};
    return m;
}

const std::vector<BuiltInModule>& builtInModules()
{
    // Built once, on the first call, from the included table; the returned reference and pointers
    // into it stay valid for the program's life.
    static const std::vector<BuiltInModule> table = {
#include "engine/BuiltInModules.inc"
    };
    return table;
}

const BuiltInModule* builtInModule(int code)
{
    // Linear search; the first entry with the code wins, and nullptr means the code has no
    // built-in windows.
    for (const auto& m : builtInModules())
        if (m.code == code)
            return &m;
    return nullptr;
}

} // namespace kv
