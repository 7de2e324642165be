// The price list query (module 300015): per item, its price on the newest approved price list
// dated on or before the chosen date (the last day of the date panel), with the list's currency,
// rate and the price in the home currency.  Newest is the latest date, then the latest row, as
// customer orders take it.
#include "core/Services.h"
#include "framework/Helpers.h"
#include "framework/ModuleKit.h"

namespace kv {
namespace {

class TfrmSal_CatQry : public TqryBaseForm {
public:
    TfrmSal_CatQry(Session& s, int code) : TqryBaseForm(s, code)
    {
        from(prices(GetServerDate(s)));
        columns()
            .column(u"M.SerCode"_s, u"物料编码"_s, 90)
            .column(u"M.CDesc as ItemName"_s, u"物料名称"_s, 140)
            .column(u"A.FDate"_s, u"价格日期"_s, 80)
            .column(u"A.docNum"_s, u"价目表"_s, 100)
            .column(u"A.Up"_s, u"单价"_s, 80)
            .column(u"A.Cur"_s, u"币种"_s, 50)
            .column(u"C.CurRate"_s, u"汇率"_s, 60)
            .column(u"A.Up*C.CurRate as HomeUp"_s, u"本币单价"_s, 80);
        // The date panel's last day is the date of the prices; it restricts no column itself.
        useDatePanel(QString(), 0);
        sortBy(u"SerCode"_s);
    }

protected:
    void BuildConditions(bool requery) override
    {
        BaseQryFrom = prices(dateTo());
        TqryBaseForm::BuildConditions(requery);
    }

private:
    static QString prices(const QDate& date)
    {
        return u"(select distinct on (B.mfSerID) B.Sid, B.mfSerID, B.Up, A.FDate, A.Cur, A.docNum from Sal_CatItem B "
               "join Sal_CatMain A on A.Sid = B.Mid where A.docStatus in (7, 8) and B.Up is not null and A.FDate <= "_s
               + QuotedDateStr(date) + u" order by B.mfSerID, A.FDate desc, B.Sid desc) A "
                                       "left join Mf_ItemMast M on M.Sid = A.mfSerID left join Mf_Cur C on C.CurCode = A.Cur"_s;
    }
};
KV_MODULE(300015, TfrmSal_CatQry);

} // namespace
} // namespace kv
