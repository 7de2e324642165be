// Sales price lists (module 300010): prices of items in one currency from a date.  Customer
// orders take the newest approved price of an item from them; an item has one price a day, so
// submitting a list whose item is on another list of the same date is refused.
#include "core/Services.h"
#include "framework/ModuleKit.h"
#include "framework/TradeDocs.h"
#include "framework/Workflow.h"

namespace kv {
namespace {

constexpr int kPriceLists = 300010;

class TfrmSal_Cat : public TqryBaseForm {
public:
    TfrmSal_Cat(Session& s, int code) : TqryBaseForm(s, code)
    {
        from(u"Sal_CatMain A left join Mf_Cur C on A.Cur=C.CurCode"_s);
        columns()
            .column(u"A.FDate"_s, u"价格日期"_s, 80)
            .column(u"A.Cur"_s, u"币种"_s, 50)
            .column(u"C.CDesc as CurName"_s, u"币种名称"_s, 80)
            .column(u"A.Remark"_s, u"备注"_s, 200);
        documentColumns();
        useDatePanel(u"A.FDate"_s, -365);
        sortBy(u"FDate"_s);
    }

protected:
    // Only approved lists are prices; those being edited are found through the status filter.
    void BuildConditions(bool requery) override
    {
        if (BaseDocStatusList.isEmpty())
            BaseQryConditions << u"A.docStatus in (7, 8)"_s;
        TqryBaseForm::BuildConditions(requery);
    }
};
KV_MODULE(kPriceLists, TfrmSal_Cat);

class TfrmSal_CatE : public TEditBaseForm {
public:
    TfrmSal_CatE(Session& s, int code) : TEditBaseForm(s, code)
    {
        header()
            .field(u"FDate"_s, u"价格日期："_s).at(0, 0)
            .field(u"Cur"_s, u"币种："_s, tradeCurrencies()).at(0, 1)
            .field(u"Remark"_s, u"备注："_s).at(1, 0).span(2);
        items()
            .column(u"Sn"_s, u"序号"_s, 40).readOnly()
            .column(u"mfSerID"_s, u"物料"_s, Lookup::items(), 120)
            .column(u"Up"_s, u"单价"_s, 90)
            .column(u"Remark"_s, u"备注"_s, 160);
    }

protected:
    void EditBaseDataSetNewRecord() override
    {
        EditBaseDataSet[u"FDate"_s] = GetServerDate(session());
        EditBaseDataSet[u"Cur"_s] = session().settings.FixedCur;
    }

    void BaseEditItemDataSetBeforePost() override
    {
        TEditBaseForm::BaseEditItemDataSetBeforePost();
        if (BaseEditItemDataSet[u"Up"_s].asFloat() <= 0)
            refuse(u"请输入有效单价或者删除空行.."_s);
    }

    void DocActionInTransaction(const DocActionContext& c) override
    {
        if (c.actCode != 12)
            return;
        // Two lists of one date submitted at the same moment: one after the other.
        session().db.run(u"select pg_advisory_xact_lock(hashtextextended('Sal_CatMain/' || coalesce(FDate::text, ''), 0)) from Sal_CatMain where Sid = ?"_s,
                         {c.docSid});
        Result r = session().db.run(u"select M.CDesc, O.docNum from Sal_CatItem B join Sal_CatMain A on A.Sid = B.Mid "
                                    "join Sal_CatItem OB on OB.mfSerID = B.mfSerID join Sal_CatMain O on O.Sid = OB.Mid "
                                    "left join Mf_ItemMast M on M.Sid = B.mfSerID "
                                    "where A.Sid = ? and O.Sid <> A.Sid and O.FDate = A.FDate and O.docStatus < 9 order by B.Sn, O.docNum limit 1"_s,
                                    {c.docSid});
        if (r.rows())
            refuse(u"  物品"_s + r.text(0, 0) + u"已经存在于价目表"_s + r.text(0, 1) + u"中,"_s + u"\n"_s + u"同一物品一天内不应该有两个价格，请先查正.."_s);
    }
};
KV_MODULE(kPriceLists, TfrmSal_CatE);

} // namespace
} // namespace kv
