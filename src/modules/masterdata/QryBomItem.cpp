// The component query of bills of materials (module 200271): every row of the stored
// hierarchies of approved bills, with the actual requirement per unit of the product.
#include "forms/ModuleKit.h"

namespace kv {
namespace {

// Lists each row of the stored component hierarchies joined to its bill, keeping only bills with
// status 7 or above, with the bill's product and customer. Each row shows the hierarchy position
// and level, the original quantity and wastage, and an actual quantity derived from the summed
// values. A checkbox can limit the rows to level 0. Customer and product boxes filter on the
// bill's customer Sid and the product code. Rows sort by bill number, then by position.
class TfrmMf_QryBomItem : public TqryBaseForm {
public:
    TfrmMf_QryBomItem(Session& s, int code) : TqryBaseForm(s, code)
    {
        from(u"MF_BomItemSnap A join Mf_BomMain B on B.Sid = A.Mid left join Mf_ItemMast P on P.Sid = B.mfSerID "
             "left join Mf_Unit C on C.Sid = B.CusSid"_s);
        BaseQryWhere = u"B.docStatus >= 7"_s;
        // The actual quantity is the summed quantity times one plus the summed wastage, cast to
        // numeric(18,6). For example, sumQty 2 and sumWastage 0.05 give 2 × 1.05 = 2.1.
        columns()
            .column(u"B.docNum"_s, u"BOM编号"_s, 100)
            .column(u"P.SerCode as mfSerCode"_s, u"产品编码"_s, 100)
            .column(u"P.CDesc as mfName"_s, u"产品名称"_s, 120)
            .column(u"B.MainVersion || '/' || B.Version as fullVersionStr"_s, u"版本"_s, 50)
            .column(u"C.CDesc as CustomerName"_s, u"客户"_s, 100)
            .column(u"A.Sn"_s, u"层次"_s, 90)
            .column(u"A.BomLevel"_s, u"层"_s, 30)
            .column(u"A.ItemCode"_s, u"物料编码"_s, 100)
            .column(u"A.qryItemName"_s, u"物料名称"_s, 120)
            .column(u"A.qryItemSpec"_s, u"规格"_s, 90)
            .column(u"A.qryItemEngUom"_s, u"工程单位"_s, 60)
            .column(u"A.orgQty"_s, u"用量"_s, 70)
            .column(u"A.orgWastage"_s, u"损耗率"_s, 60)
            .column(u"(A.sumQty * (A.sumWastage + 1))::numeric(18,6) as actQty"_s, u"实际用量"_s, 80)
            .column(u"A.qryRequireTypeName"_s, u"来源类型"_s, 60)
            .column(u"A.qryVendorName"_s, u"供应商"_s, 100)
            .column(u"A.curBomDocNum"_s, u"所属BOM"_s, 100);
        useCheckBox(u"只显示第一层"_s, false, u"A.BomLevel = 0"_s);
        useSidBox(u"客户："_s, u"select Sid, UnitCode as Code, CDesc as Name from Mf_Unit where IsCus order by UnitCode"_s, u"B.CusSid"_s);
        useCodeBox(u"产品："_s, u"select SerCode as Code, CDesc as Name from Mf_ItemMast where Type in (0, 1) order by SerCode"_s, u"P.SerCode"_s);
        sortBy(u"docNum, Sn"_s);
    }
};
KV_MODULE(200271, TfrmMf_QryBomItem);

} // namespace
} // namespace kv
