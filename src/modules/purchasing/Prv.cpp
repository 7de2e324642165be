// Supplier goods settings (module 500113): the customer goods settings' twin for suppliers,
// with the purchase lead time and whether the supplier is the item's default one.  Where the
// settings maintain the item's default supplier and lead time (UsePurPrvInfoForMat), a setting
// that becomes the default writes them into the item and takes the flag from the item's other
// settings; one that loses it clears them.  Without approval this happens with the save, with
// approval when the setting is approved.
#include "core/Db.h"
#include "forms/Helpers.h"
#include "forms/ModuleKit.h"
#include "forms/TradeSetupForms.h"

namespace kv {
namespace {

const GoodsSettingSide kSupplierGoods{u"Pur_PrvMain"_s, u"Ven"_s,        u"IsVen"_s,             u"P.IsCertVen desc, P.CDesc"_s,
                                      u"供应商"_s,      u"采购提前期"_s, u"Pur_PrvMain_VenItem"_s};

class TfrmPur_Prv : public TradeGoodsSettingsForm {
public:
    TfrmPur_Prv(Session& s, int code) : TradeGoodsSettingsForm(s, code, kSupplierGoods)
    {
        columns().column(u"A.IsDefaultVen"_s, u"默认供应商"_s, 70);
        useCheckBox(u"只显示默认供应商"_s, false, u"A.IsDefaultVen"_s);
    }
};
KV_MODULE(500113, TfrmPur_Prv);

class TfrmPur_PrvE : public TradeGoodsSettingEditForm {
public:
    TfrmPur_PrvE(Session& s, int code) : TradeGoodsSettingEditForm(s, code, kSupplierGoods)
    {
        header().field(u"IsDefaultVen"_s, u"默认供应商"_s, Ctl::Check).at(4, 0);
    }

protected:
    bool maintained() const { return session().settings.UsePurPrvInfoForMat; }

    void EditBaseDataSetNewRecord() override { EditBaseDataSet[u"IsDefaultVen"_s] = false; }

    void FormShow() override
    {
        TradeGoodsSettingEditForm::FormShow();
        // Kept in the item itself: shown here, never changed.
        for (const char* f : {"IsDefaultVen", "VenPlanDay"}) {
            QWidget* c = control(QLatin1String(f));
            SetTagFlag(c, kTagOwnReadOnly, true);
            c->setToolTip(maintained() ? QString() : u"系统未启用供应商货物设置物料扩充信息，此处不可修改，.."_s);
            if (maintained())
                continue;
            SetReadOnlyState(c, true, false);
            SetTagFlag(c, kTagOwnReadOnly);
        }
    }

    void EditSaveClick() override
    {
        DataSet& d = EditBaseDataSet;
        const bool existing = BaseDocSid != 0 && !d.isEmpty();
        wasDefault_ = existing && d.originalValue(d.findField(u"IsDefaultVen"_s)).toBool();
        oldVen_ = existing ? d.originalValue(d.findField(u"VenCode"_s)).toString() : QString();
        // Another client moved the default since this window loaded the setting.
        if (IsEditing && existing && maintained() && !module().needApp
            && session().db.scalar(u"select IsDefaultVen from Pur_PrvMain where Sid = ?"_s, {BaseDocSid}).toBool() != wasDefault_)
            refuse(u"错误，其它用户也在修改默认供应商，当前记录已经变更，请重新打开此记录.."_s);
        TradeGoodsSettingEditForm::EditSaveClick();
    }

    void EditSaveInTransaction() override
    {
        if (!maintained() || module().needApp)
            return;
        DataSet& d = EditBaseDataSet;
        const int item = d[u"mfSerID"_s].asInt();
        lockItem(item);
        if (d[u"IsDefaultVen"_s].asBool())
            makeDefault(d[u"Sid"_s].asInt(), false);
        else if (wasDefault_)
            // Only the item's default that was this supplier's.
            session().db.exec(u"update Mf_ItemMast set PlanDay = null, DefaultVenCode = null where Sid = ? and "
                              "(DefaultVenCode is null or DefaultVenCode = ?)"_s,
                              {item, oldVen_});
    }

    void DocActionAfterStatus(int act) override
    {
        if (act != 57 || !maintained() || !module().needApp)
            return;
        lockItem(session().db.scalar(u"select mfSerID from Pur_PrvMain where Sid = ?"_s, {BaseDocSid}).toInt());
        if (session().db.scalar(u"select IsDefaultVen from Pur_PrvMain where Sid = ?"_s, {BaseDocSid}).toBool())
            makeDefault(BaseDocSid, true);
    }

private:
    // Settings of one item change its default one at a time.
    void lockItem(int item) { session().db.run(u"select 1 from Mf_ItemMast where Sid = ? for update"_s, {item}); }

    // The setting `sid` becomes its item's default: the item takes its supplier and lead time,
    // and the item's other settings (with `approvedOnly`, the approved ones) lose the flag.
    void makeDefault(int sid, bool approvedOnly)
    {
        Db& db = session().db;
        db.exec(u"update Mf_ItemMast as M set PlanDay = S.VenPlanDay, DefaultVenCode = S.VenCode from Pur_PrvMain S "
                "where S.Sid = ? and M.Sid = S.mfSerID"_s,
                {sid});
        db.exec(u"update Pur_PrvMain as O set IsDefaultVen = false from Pur_PrvMain S where S.Sid = ? and O.mfSerID = S.mfSerID "
                "and O.Sid <> S.Sid and O.IsDefaultVen"_s
                    + (approvedOnly ? u" and O.docStatus >= 7"_s : QString()),
                {sid});
    }

    bool wasDefault_ = false;
    QString oldVen_;
};
KV_MODULE(500113, TfrmPur_PrvE);

} // namespace
} // namespace kv
