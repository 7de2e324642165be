// Non-contract returns (module 300135): goods a customer without an order brings back into a
// stock location, priced like the sale they came from.  Its numbering record makes the stock
// computation count it as a receipt.  The price may come from the item's last approved
// non-contract sale; submitting is refused for ten million or more, and each step of the
// workflow warns about an item never sold that way, about more returned in the period than was
// sold, and about a return price above the last sale price.
#include "core/Db.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "core/Session.h"
#include "framework/ModuleKit.h"
#include "framework/PricedDocForms.h"
#include "framework/TradeDocs.h"

namespace kv {
namespace {

constexpr int kReturns = 300135;

class TfrmSal_NRet : public TFreeCustomerList {
public:
    TfrmSal_NRet(Session& s, int code) : TFreeCustomerList(s, code, u"Sal_NRet"_s, u"退货日期"_s) {}
};
KV_MODULE(kReturns, TfrmSal_NRet);

// Approved non-contract sales, newest by date and then by row.
PriceSource lastSales(bool newestRowFirst)
{
    PriceSource p{u"Sal_NDnMain"_s, u"Sal_NDnItem"_s};
    p.newestKeyFirst = newestRowFirst;
    return p;
}

class TfrmSal_NRetE : public TFreeCustomerEditForm {
public:
    TfrmSal_NRetE(Session& s, int code)
        : TFreeCustomerEditForm(s, code, u"输入物品编码后自动从最后一次销售记录中调入价格"_s, u"退货日期："_s, u"RetBy"_s, u"退货人："_s)
    {
    }

protected:
    void EditSaveClick() override { saveChecked(u"请输入退货日期.."_s); }

    QString autoPriceRefusal() override
    {
        return EditBaseDataSet[u"Cur"_s].asString().trimmed().isEmpty() || EditBaseDataSet[u"FDate"_s].isNull() ? u"请先选择结算币种并输入日期.."_s
                                                                                                                  : QString();
    }

    // The last sale on or before the return date; of one date, the first row.
    QVariant autoPriceOf(int item) override
    {
        return newestPrice(session(), lastSales(false), item, EditBaseDataSet[u"Cur"_s].asString(), EditBaseDataSet[u"FDate"_s].value().toDate());
    }

    void DocActionCheck(int act) override
    {
        if (act == 12)
            checkAmountCap(session(), module().ItemTblName, BaseDocSid, u"此单金额超过一千万元，请先查正.."_s);
        if (act == 12 || act == 24 || act == 57)
            warn();
    }

private:
    void confirm(const QString& what)
    {
        if (session().prompter.question(u"警告!\n"_s + what + u"\n确实需要继续"_s + actionText() + u"该文件吗？"_s) != Answer::Yes)
            throw Abort{};
    }

    void warn()
    {
        Session& s = session();
        Result never = s.db.run(u"select M.SerCode::text, M.CDesc from Sal_NRetItem B join Mf_ItemMast M on M.Sid = B.mfSerID "
                                "where B.Mid = ? and not exists (select 1 from Sal_NDnItem SI join Sal_NDnMain S on S.Sid = SI.Mid "
                                "where S.docStatus in (7, 8) and SI.mfSerID = B.mfSerID) order by B.Sn limit 1"_s,
                                {BaseDocSid});
        if (never.rows()) {
            confirm(u"物品"_s + never.text(0, 0) + u"("_s + never.text(0, 1) + u")并没有非合约销售记录"_s);
            return;
        }
        // Within the period (all of time without one): what the returns that are not void take
        // back against what approved sales gave out.
        const QDate from = s.InvOpenDate.isValid() ? s.InvOpenDate : QDate(1753, 1, 1);
        Result over = s.db.run(u"with mine as (select mfSerID, min(Sn) as Sn from Sal_NRetItem where Mid = ? group by mfSerID) "
                               "select M.SerCode::text, M.CDesc, R.Qty::float8, coalesce(S.Qty, 0)::float8 from mine I "
                               "join Mf_ItemMast M on M.Sid = I.mfSerID "
                               "join lateral (select sum(RI.Qty) as Qty from Sal_NRetItem RI join Sal_NRetMain RA on RA.Sid = RI.Mid "
                               "where RI.mfSerID = I.mfSerID and RA.docStatus < 9 and RA.FDate >= ?) R on true "
                               "left join lateral (select sum(SI.Qty) as Qty from Sal_NDnItem SI join Sal_NDnMain SA on SA.Sid = SI.Mid "
                               "where SI.mfSerID = I.mfSerID and SA.docStatus in (7, 8) and SA.FDate >= ?) S on true "
                               "where R.Qty > coalesce(S.Qty, 0) order by I.Sn limit 1"_s,
                               {BaseDocSid, from, from});
        if (over.rows())
            confirm(u"在本核算期内,物品"_s + over.text(0, 0) + u"("_s + over.text(0, 1) + u")包括本单总共将退货数"_s
                    + formatNumber(over.value(0, 2).toDouble()) + u",大于已销售量"_s + formatNumber(over.value(0, 3).toDouble()));
        // Each row's price against the item's last sale up to the return date, both in the home
        // currency; the last sale is the latest date, then the latest row.
        const QString home = s.settings.FixedCur;
        Result rows = s.db.run(u"select M.SerCode::text, M.CDesc, B.mfSerID, round(B.Up * nullif(RC.CurRate, 0) / nullif(HC.CurRate, 0), 6)::float8, A.FDate "
                               "from Sal_NRetItem B join Sal_NRetMain A on A.Sid = B.Mid join Mf_ItemMast M on M.Sid = B.mfSerID "
                               "left join Mf_Cur RC on RC.CurCode = A.Cur left join Mf_Cur HC on HC.CurCode = ? "
                               "where B.Mid = ? order by B.Sn"_s,
                               {home, BaseDocSid});
        for (int i = 0; i < rows.rows(); ++i) {
            if (rows.isNull(i, 3))
                continue;
            const QVariant last = newestPrice(s, lastSales(true), rows.value(i, 2).toInt(), home, rows.value(i, 4).toDate());
            const double price = rows.value(i, 3).toDouble();
            if (!last.isNull() && price > last.toDouble() + 0.0000001) {
                confirm(u"按本币计算，此单物品"_s + rows.text(i, 0) + u"("_s + rows.text(i, 1) + u")退货价为"_s + formatNumber(price)
                        + u"，大于上次销售价格"_s + formatNumber(last.toDouble()));
                return;
            }
        }
    }
};
KV_MODULE(kReturns, TfrmSal_NRetE);

} // namespace
} // namespace kv
