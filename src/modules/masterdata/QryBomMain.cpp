// The cost query of bills of materials (module 200275): per bill with a stored hierarchy the
// material cost of its leaves, the cost of the processes of every bill in it, and their total,
// in the home currency (schema views Cst_v_BomItem, Cst_v_BomProc, Cst_v_BomCost).  A bill with
// a leaf of unknown unit cost has no material cost and no total.  The detail lists both views
// for the current bill.  Users without the price right see neither costs nor prices.
#include "forms/ModuleKit.h"
#include "forms/ViewBaseForm.h"


namespace kv {
namespace {

class TfrmMf_QryBomMainVDetail : public TViewBaseForm {
public:
    TfrmMf_QryBomMainVDetail(Session& s, int code, int bom, bool prices) : TViewBaseForm(s, code)
    {
        setWindowTitle(u"产品成本信息查看"_s);
        setQuery(u"select Sn, BomLevel, ItemCode, ItemName, EngUom, Qty, Up, Amount from Cst_v_BomItem where Mid = ? order by Sn"_s, {bom});
        columns().column(u"Sn"_s, u"层次"_s).column(u"ItemCode"_s, u"物料编码"_s).column(u"ItemName"_s, u"物料名称"_s).column(u"Qty"_s, u"用量"_s);
        ColumnsDecl& proc = addGrid(u"加工工序"_s,
                                    u"select MfCode, MfName, ProcCode, ProcName, ProcTime, Qty, ProcRate, ProcCurCode, Amount from Cst_v_BomProc "
                                    "where Mid = ? order by BomLevel, MfCode, Sn"_s,
                                    {bom});
        proc.column(u"MfCode"_s, u"加工物料编码"_s).column(u"MfName"_s, u"加工物料名称"_s).column(u"ProcCode"_s, u"工序代码"_s)
            .column(u"ProcName"_s, u"工序名称"_s).column(u"ProcTime"_s, u"工序时间(秒)"_s).column(u"Qty"_s, u"数量"_s);
        if (prices) {
            columns().column(u"Up"_s, u"单位成本"_s).column(u"Amount"_s, u"材料成本"_s);
            proc.column(u"ProcRate"_s, u"工价"_s).column(u"ProcCurCode"_s, u"币种"_s).column(u"Amount"_s, u"工序成本"_s);
        }
    }
};

class TfrmMf_QryBomMain : public TqryBaseForm {
public:
    TfrmMf_QryBomMain(Session& s, int code) : TqryBaseForm(s, code)
    {
        from(u"Mf_BomMain A join Cst_v_BomCost K on K.Mid = A.Sid left join Mf_ItemMast B on B.Sid = A.mfSerID "
             "left join Mf_Unit C on C.Sid = A.CusSid"_s);
        columns()
            .column(u"A.docNum"_s, u"BOM编号"_s, 100)
            .column(u"B.SerCode as mfSerCode"_s, u"产品编码"_s, 100)
            .column(u"B.CDesc as mfName"_s, u"产品名称"_s, 120)
            .column(u"B.Spec as mfSpec"_s, u"规格"_s, 90)
            .column(u"A.MainVersion || '/' || A.Version as fullVersionStr"_s, u"版本"_s, 50)
            .column(u"A.ExeDate"_s, u"开始执行日期"_s, 90)
            .column(u"C.CDesc as CustomerName"_s, u"客户"_s, 100)
            .column(u"K.MatAmt"_s, u"材料成本"_s, 80)
            .column(u"K.ProcAmt"_s, u"工序成本"_s, 80)
            .column(u"(K.MatAmt + K.ProcAmt)::numeric(18,6) as TotAmt"_s, u"总成本"_s, 80)
            .hidden(u"A.docStatus"_s);
        useRadioGroup({u"成品"_s, u"半成品"_s, u"全部"_s}, {u"B.Type = 0"_s, u"B.Type = 1"_s, QString()}, 0);
        useCheckBox(u"只显示已生效的BOM"_s, true, u"A.docStatus in (7,8)"_s);
        useSidBox(u"客户："_s, u"select Sid, UnitCode as Code, CDesc as Name from Mf_Unit where IsCus order by UnitCode"_s, u"A.CusSid"_s);
        useCodeBox(u"产品："_s, u"select SerCode as Code, CDesc as Name from Mf_ItemMast where Type in (0, 1) order by SerCode"_s, u"B.SerCode"_s);
        sortBy(u"mfSerCode, fullVersionStr"_s);
        DetailAction = addDetailView(*this, u"产品成本信息查看"_s,
                                     [this] { return std::make_unique<TfrmMf_QryBomMainVDetail>(session(), Tag(), currentSid(), rights().Prc); });
    }

    QAction* DetailAction = nullptr;
};
KV_MODULE(200275, TfrmMf_QryBomMain);

} // namespace
} // namespace kv
