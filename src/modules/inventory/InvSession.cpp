// Trading periods (module 700110): the list of periods with their status, the month-end
// dialog that closes one (or creates the first) and the view of a closed period's stock.
// Periods come only from the month-end: nothing is created, opened or copied from the list.
#include "forms/ModuleKit.h"
#include "forms/PeriodForms.h"

namespace kv {
namespace {

// The month-end dialog for the inventory period kind, which the list below opens through
// createMonthEnd; it adds only the period kind and its caption to the base dialog.
class TfrmInv_SessionMonthE : public TPeriodMonthEForm {
public:
    TfrmInv_SessionMonthE(Session& s, int code) : TPeriodMonthEForm(s, code, PeriodKind::inventory(), u"库存月结"_s)
    {
        setObjectName(u"TfrmInv_SessionMonthE"_s);
    }
};

class TfrmInv_SessionView : public TPeriodViewForm {
public:
    // Builds four read-only pages over one closed period's snapshots, each query bound to the
    // listed row's sid so that only that period's rows are shown.
    TfrmInv_SessionView(Session& s, int code, const PeriodRow& row) : TPeriodViewForm(s, code, u"查看月结表"_s)
    {
        setObjectName(u"TfrmInv_SessionView"_s);
        setPeriod(row, u"交易期："_s);
        // The seven item columns come first in both by-item selects, so their "group by 1, 2, 3,
        // 4, 5, 6, 7" groups on exactly these and sums only Qty.
        const QString item = u"M.SerCode, M.CDesc, M.Model, M.Spec, T.msgText as TypeName, F.CDesc as ClassName, M.BasUom"_s;
        // Every join hangs off the alias S, so both snapshot tables are aliased S below; type and
        // class are left-joined so an item without them still appears.
        const QString joins = u" join Mf_ItemMast M on M.Sid = S.mfSerID left join sys_Msg T on T.Class = 'matType' and M.Type = T.Code"
                              " left join Mf_ItemClass F on M.mfClass = F.SerCode"_s;
        const std::vector<Column> items{{u"SerCode"_s, u"物料编码"_s, 110}, {u"CDesc"_s, u"名称"_s, 140}, {u"Model"_s, u"型号"_s, 90},
                                        {u"Spec"_s, u"规格"_s, 110}, {u"TypeName"_s, u"物料类型"_s, 60}, {u"ClassName"_s, u"物料类别"_s, 90},
                                        {u"BasUom"_s, u"库存单位"_s, 60}, {u"Qty"_s, u"数量"_s, 90}};
        // Takes its lead columns by value and appends the shared item columns, giving the same
        // order as the select lists, where the lead columns come before item.
        auto with = [&](std::vector<Column> lead) {
            lead.insert(lead.end(), items.begin(), items.end());
            return lead;
        };
        // One row per item, summing Qty over all locations of the period's snapshot.
        addPage(u"本公司(按物料分)"_s,
                u"select "_s + item + u", sum(S.Qty) as Qty from Inv_SessionSnap S"_s + joins + u" where S.Mid = ? group by 1, 2, 3, 4, 5, 6, 7 order by M.SerCode"_s,
                {row.sid}, items);
        // Unsummed snapshot rows, so an item held at three locations shows three rows here and one
        // row on the page above.
        addPage(u"本公司(按地点分)"_s,
                u"select S.Locus, L.CDesc as LocName, D.Name as DeptName, "_s + item + u", S.Qty from Inv_SessionSnap S"_s + joins
                    + u" left join Mf_Loc L on L.LocCode = S.Locus left join zlDept D on D.Code = L.DeptCode where S.Mid = ? "
                      "order by S.Locus, M.SerCode"_s,
                {row.sid}, with({{u"Locus"_s, u"库存地点"_s, 70}, {u"LocName"_s, u"地点名称"_s, 100}, {u"DeptName"_s, u"所属部门"_s, 90}}));
        // The same item totals taken from the subcontractor snapshot table instead of the
        // company's own.
        addPage(u"委外(按物料分)"_s,
                u"select "_s + item + u", sum(S.Qty) as Qty from Inv_SessionVenSnap S"_s + joins + u" where S.Mid = ? group by 1, 2, 3, 4, 5, 6, 7 order by M.SerCode"_s,
                {row.sid}, items);
        // Vendor name and status are left-joined, so a vendor code missing from Mf_Unit still
        // lists its quantities.
        addPage(u"委外(按加工商分)"_s,
                u"select S.Vendor, V.CDesc as VenName, U.msgText as VenStatus, "_s + item + u", S.Qty from Inv_SessionVenSnap S"_s + joins
                    + u" left join Mf_Unit V on V.UnitCode = S.Vendor left join sys_Msg U on U.Class = 'unitStatus' and V.Status = U.Code "
                      "where S.Mid = ? order by S.Vendor, M.SerCode"_s,
                {row.sid}, with({{u"Vendor"_s, u"加工商"_s, 70}, {u"VenName"_s, u"加工商名称"_s, 100}, {u"VenStatus"_s, u"交易状态"_s, 70}}));
    }
};

class TfrmInv_Session : public TPeriodListForm {
public:
    TfrmInv_Session(Session& s, int code) : TPeriodListForm(s, code, PeriodKind::inventory())
    {
        // The status text comes from sys_Msg class 'invStatus'; the left join keeps a period whose
        // status code has no message.
        from(u"Inv_Session A left join sys_Msg S on S.Class = 'invStatus' and A.InvStatus = S.Code"_s);
        columns()
            .column(u"A.CDesc"_s, u"交易期"_s, 100)
            .column(u"A.OpenDate"_s, u"开始日期"_s, 90)
            .column(u"A.CloseDate"_s, u"终结日期"_s, 90)
            .column(u"S.msgText as StatusName"_s, u"状态"_s, 60)
            .hidden(u"A.InvStatus"_s);
        documentColumns();
        sortBy(u"OpenDate"_s);
        monthEndCreates = true;
        AllowCopyFile = false;
    }

protected:
    // Each call builds a fresh month-end dialog with this module's code taken from Tag().
    QDialog* createMonthEnd() override { return new TfrmInv_SessionMonthE(session(), Tag()); }
    // The view is built from the row currently listed, and its sid selects which snapshot rows the
    // pages show.
    QDialog* createView() override { return new TfrmInv_SessionView(session(), Tag(), listedRow()); }
};
KV_MODULE(700110, TfrmInv_Session);

} // namespace
} // namespace kv
