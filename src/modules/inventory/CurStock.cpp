// The stock position (module 700410): the stock of every item now or on a date, summed over all
// locations ("全部") or per location with the location's department, approved and pending apart,
// with the item's safety stock, lead time and weight.  "明细" lists the rows an item's figure is
// made of (查看交易明细).
#include "core/SqlText.h"
#include "forms/DBGrid.h"
#include "forms/ModuleKit.h"
#include "engine/Stock.h"
#include "forms/StockLists.h"

#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMenu>

namespace kv {
namespace {

constexpr int kCurStock = 700410;

class TfrmInv_CurStockVDetail : public TStockDetailView {
public:
    TfrmInv_CurStockVDetail(Session& s, TStockQueryForm& list, int item, const QString& loc)
        : TStockDetailView(s, kCurStock, list, item, loc)
    {
        setObjectName(u"TfrmInv_CurStockVDetail"_s);
    }
};

class TfrmInv_CurStock : public TStockQueryForm {
public:
    TfrmInv_CurStock(Session& s, int code) : TStockQueryForm(s, code, false, StockNormal, u"Inv_CurStockResult"_s)
    {
        setKey(u"A.mfSerID as Sid"_s);
        from(source(false, false));
        columns()
            .column(u"B.SerCode"_s, u"物料编号"_s, 100)
            .column(u"B.CDesc as ItemName"_s, u"物料名称"_s, 130)
            .column(u"B.Spec"_s, u"规格"_s, 100)
            .column(u"C.CDesc as ClassName"_s, u"物料类别"_s, 80)
            .column(u"K.CDesc as ColorName"_s, u"颜色"_s, 50)
            .column(u"B.BasUom"_s, u"单位"_s, 45)
            .column(u"A.Locus"_s, u"库存地点"_s, 70)
            .column(u"L.CDesc as LocName"_s, u"地点名称"_s, 105)
            .column(u"D.Name as DeptName"_s, u"所属部门"_s, 80)
            .column(u"A.Qty"_s, u"库存数量"_s, 80)
            .column(u"A.unAppQty"_s, u"待审批数量"_s, 80)
            .column(u"B.SafeQty"_s, u"安全库存"_s, 70)
            .column(u"B.PlanDay"_s, u"采购提前期"_s, 70)
            .column(u"B.Wt"_s, u"单位重量"_s, 65)
            .column(u"A.Qty*B.Wt as TotalWt"_s, u"总重量"_s, 75);
        useRadioGroup({u"按物料分"_s, u"按地点分"_s}, {}, 0);
        useHolderBox(u"库存地点："_s, u"select LocCode as Code, CDesc as Name from Mf_Loc where LocCode"_s + s.AuthLocFilter + u" order by LocCode"_s);
        useItemBox(u"A.mfSerID"_s);
        useStockDate();
        useCheckBox(u"仅列出有库存的"_s, false, u"A.Qty Is not Null"_s);
        // A second one-click filter beside the base's.
        BelowSafety = new QCheckBox(u"低于安全库存"_s);
        BelowSafety->setObjectName(u"BelowSafetyCheck"_s);
        addTopControl(BelowSafety);
        connect(BelowSafety, &QCheckBox::toggled, this, [this] {
            if (shownOnce())
                runCommand(session(), [&] { runConditions(true); });
        });
        sortBy(u"SerCode, Locus"_s);
        PM_Detail = new QAction(u"明细"_s, this);
        PM_Detail->setObjectName(u"BaseFormPM_Detail"_s);
        BaseFormPopupMenu->insertAction(BaseFormPopupMenu->actions().value(0), PM_Detail);
        BaseFormPopupMenu->setDefaultAction(PM_Detail);
        connect(PM_Detail, &QAction::triggered, this, [this] { runCommand(session(), [&] { DetailClick(); }); });
    }
    QCheckBox* BelowSafety = nullptr;
    QAction* PM_Detail = nullptr;

    void DetailClick()
    {
        if (BaseFormDataSet.isEmpty())
            return;
        TfrmInv_CurStockVDetail view(session(), *this, currentSid(), BaseFormDataSet.value(u"Locus"_s).toString());
        session().prompter.execModal(&view);
    }

protected:
    void BuildConditions(bool requery) override
    {
        from(source(radioIndex() == 1, BelowSafety->isChecked()));
        if (BelowSafety->isChecked())
            BaseQryConditions << u"coalesce(A.Qty,0)<coalesce(B.SafeQty,0)"_s;
        TStockQueryForm::BuildConditions(requery);
        showLocationColumns();
    }
    void FormShow() override
    {
        TStockQueryForm::FormShow();
        showLocationColumns();
    }
    // The location's name and department only where there is one location per row.
    void showLocationColumns()
    {
        for (const QString& f : {u"LocName"_s, u"DeptName"_s})
            BaseFormGrid->setColumnVisible(f, radioIndex() == 1);
    }
    // Summed over the locations the user may see (or the one chosen), per item or per item and
    // location.  Below safety stock, per item, every item with a safety stock counts, also
    // one without any stock row: it is the one most short of all.
    QString source(bool perLocation, bool everyItem) const
    {
        const QString over = holder().isEmpty() ? u"'全部'"_s : sql::quoted(holder());
        const QString sums = u"select mfSerID, "_s + (perLocation ? u"Locus::text"_s : over + u"::text"_s)
                             + u" as Locus, sum(Qty) as Qty, sum(unAppQty) as unAppQty from Inv_CurStockResult where Locus"_s
                             + session().AuthLocFilter + u" group by mfSerID"_s + (perLocation ? u", Locus"_s : QString());
        const QString rows = perLocation || !everyItem
                                 ? sums
                                 : u"select I.Sid as mfSerID, "_s + over + u"::text as Locus, S.Qty, S.unAppQty from Mf_ItemMast I left join ("_s + sums
                                       + u") S on S.mfSerID=I.Sid"_s;
        return u"("_s + rows
               + u") A left join Mf_ItemMast B on B.Sid=A.mfSerID left join MF_ItemClass C on C.SerCode=B.mfClass "
                 "left join Mf_Color K on K.ColCode=B.Color left join Mf_Loc L on L.LocCode=A.Locus left join zlDept D on D.Code=L.DeptCode"_s;
    }
    void BaseFormPopupMenuPopup() override
    {
        TStockQueryForm::BaseFormPopupMenuPopup();
        PM_Detail->setEnabled(!BaseFormDataSet.isEmpty());
    }
};
KV_MODULE(kCurStock, TfrmInv_CurStock);

} // namespace
} // namespace kv
