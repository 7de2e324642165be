// The process query of bills of materials (module 200270): the processing steps of every bill
// in the stored hierarchies with their cost per unit of the product in the home currency.
// Users without the price right see neither prices nor costs (the registry row names them).
#include "forms/ModuleKit.h"

namespace kv {
namespace {

class TfrmMf_QryBomProc : public TqryBaseForm {
public:
    TfrmMf_QryBomProc(Session& s, int code) : TqryBaseForm(s, code)
    {
        from(u"Cst_v_BomProc A left join Mf_ItemMast P on P.Sid = A.mfSerID left join Mf_Unit C on C.Sid = A.CusSid"_s);
        columns()
            .column(u"A.docNum"_s, u"BOM编号"_s, 100)
            .column(u"P.SerCode as mfSerCode"_s, u"产品编码"_s, 100)
            .column(u"P.CDesc as mfName"_s, u"产品名称"_s, 120)
            .column(u"C.CDesc as CustomerName"_s, u"客户"_s, 100)
            .column(u"A.MfCode"_s, u"加工物料编码"_s, 100)
            .column(u"A.MfName"_s, u"加工物料名称"_s, 120)
            .column(u"A.ProcCode"_s, u"工序代码"_s, 70)
            .column(u"A.ProcName"_s, u"工序名称"_s, 100)
            .column(u"A.ProcTime"_s, u"工序时间(秒)"_s, 80)
            .column(u"A.Qty"_s, u"数量"_s, 70)
            .column(u"A.ProcRate"_s, u"工价"_s, 70)
            .column(u"A.ProcCurCode"_s, u"币种"_s, 50)
            .column(u"A.Amount"_s, u"工序成本"_s, 80)
            .hidden(u"A.BomLevel"_s);
        useRadioGroup({u"已生效"_s, u"全部"_s}, {u"A.docStatus in (7,8)"_s, QString()}, 0);
        useCheckBox(u"只显示第一层"_s, false, u"A.BomLevel = 0"_s);
        useSidBox(u"客户："_s, u"select Sid, UnitCode as Code, CDesc as Name from Mf_Unit where IsCus order by UnitCode"_s, u"A.CusSid"_s);
        useCodeBox(u"产品："_s, u"select SerCode as Code, CDesc as Name from Mf_ItemMast where Type in (0, 1) order by SerCode"_s, u"P.SerCode"_s);
        sortBy(u"docNum, BomLevel"_s);
    }
};
KV_MODULE(200270, TfrmMf_QryBomProc);

} // namespace
} // namespace kv
