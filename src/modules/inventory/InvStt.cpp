// Stock counts (module 700160): the counted quantity of items at one location on a day, the
// base from which the stock computation starts again.  An item stands on one count per
// location and day; the list's "差异" shows the count against the book stock of its day.
#include "core/Db.h"
#include "forms/InvDocForms.h"
#include "forms/ModuleKit.h"
#include "engine/Stock.h"
#include "forms/ViewBaseForm.h"

#include <QtGui/QAction>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMenu>

namespace kv {
namespace {

constexpr int kCounts = 700160;

// The book stock of the count's location as at its day, without the counts of that day, item
// by item against the counted quantity.
class TfrmInv_SttVDif : public TViewBaseForm {
public:
    TfrmInv_SttVDif(Session& s, int code) : TViewBaseForm(s, code)
    {
        setWindowTitle(u"帐实差异查看"_s);
        allItems = new QCheckBox(u"显示此地点全部物品"_s, this);
        allItems->setObjectName(u"AllItemsCheckBox"_s);
        static_cast<QBoxLayout*>(layout())->insertWidget(0, allItems);
        connect(allItems, &QCheckBox::toggled, this, [this] { runCommand(session(), [&] { FormShow(); }); });
        columns()
            .column(u"SerCode"_s, u"物料编码"_s)
            .column(u"CDesc"_s, u"物料名称"_s)
            .column(u"BasUom"_s, u"单位"_s)
            .column(u"smQty"_s, u"帐面数"_s)
            .column(u"SttQty"_s, u"盘点数"_s)
            .column(u"unAppQty"_s, u"未审批数"_s)
            .column(u"difQty"_s, u"差异数"_s);
    }
    int countSid = 0;
    QCheckBox* allItems = nullptr;

    void FormShow() override
    {
        Session& s = session();
        Result head = s.db.run(u"select locCode::text, FDate from Inv_SttMain where Sid = ?"_s, {countSid});
        if (head.rows() != 1)
            kv::refuse(s, u"错误，文件已经不存在(可能是被其他用户删除)，请刷新列表窗口.."_s);
        CalcInvCurStock(s, head.text(0, 0), StockCountBase, {}, 0, head.value(0, 1).toDate());
        setQuery(u"select coalesce(A.mfSerID, B.mfSerID) as mfSerID, M.SerCode, M.CDesc, M.BasUom, A.smQty, B.SttQty, A.unAppQty, "
                 "coalesce(B.SttQty, 0) - coalesce(A.smQty, 0) as difQty "
                 "from (select mfSerID, sum(Qty) as smQty, sum(unAppQty) as unAppQty from Inv_CurStock group by mfSerID) A "
                 "full join (select mfSerID, sum(Qty) as SttQty from Inv_SttItem where Mid = ? group by mfSerID) B on A.mfSerID = B.mfSerID "
                 "left join Mf_ItemMast M on M.Sid = coalesce(A.mfSerID, B.mfSerID) "_s
                     + (allItems->isChecked() ? QString() : u"where B.mfSerID is not null "_s) + u"order by M.SerCode"_s,
                 {countSid});
        TViewBaseForm::FormShow();
    }
};

class TfrmInv_Stt : public TInvDocListForm {
public:
    TfrmInv_Stt(Session& s, int code)
        : TInvDocListForm(s, code, u"Inv_SttMain"_s, u"盘点日期"_s, {{u"locCode"_s, u"盘点地点"_s, u"LocName"_s, u"地点名称"_s}})
    {
        filterByDepartment();
        BaseFormPM_Dif = BaseFormPopupMenu->addAction(u"差异"_s);
        connect(BaseFormPM_Dif, &QAction::triggered, this, [this] { runCommand(session(), [&] { DifClick(); }); });
    }
    QAction* BaseFormPM_Dif = nullptr;

    void BaseFormPopupMenuPopup() override
    {
        TqryBaseForm::BaseFormPopupMenuPopup();
        BaseFormPM_Dif->setEnabled(!BaseFormDataSet.isEmpty());
    }
    void DifClick()
    {
        if (BaseFormDataSet.isEmpty())
            return;
        TfrmInv_SttVDif view(session(), Tag());
        view.countSid = currentSid();
        session().prompter.execModal(&view);
    }
};
KV_MODULE(kCounts, TfrmInv_Stt);

class TfrmInv_SttE : public TInvDocEditForm {
public:
    TfrmInv_SttE(Session& s, int code) : TInvDocEditForm(s, code, u"盘点数量"_s)
    {
        header()
            .field(u"FDate"_s, u"盘点日期："_s).at(0, 0)
            .field(u"locCode"_s, u"盘点地点："_s, Lookup::changeableLocations()).at(0, 1)
            .field(u"Remark"_s, u"备注："_s).at(1, 0).span(2);
    }

protected:
    // Two counts of one location on one day would both be the base of the same item's stock.
    void DocActionCheck(int actCode) override
    {
        if (actCode != 12)
            return;
        Result r = session().db.run(u"select M.CDesc, O.docNum from Inv_SttMain C join Inv_SttMain O on O.locCode = C.locCode and O.FDate = C.FDate "
                                    "and O.Sid <> C.Sid and O.docStatus < 9 join Inv_SttItem B on B.Mid = O.Sid join Mf_ItemMast M on M.Sid = B.mfSerID "
                                    "where C.Sid = ? and B.mfSerID in (select mfSerID from Inv_SttItem where Mid = C.Sid) "
                                    "order by M.SerCode, O.docNum limit 1"_s,
                                    {BaseDocSid});
        if (r.rows() > 0)
            refuse(u"物料"_s + r.text(0, 0) + u"已经存在于盘点表"_s + r.text(0, 1) + u"中,\n相同地点同一天内不能有两个以上盘点表中有同一物料，请先查正.."_s);
    }
};
KV_MODULE(kCounts, TfrmInv_SttE);

} // namespace
} // namespace kv
