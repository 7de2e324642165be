// Purchases without an order (module 500135): goods bought into a stock location from a
// supplier written down as free text, priced per purchase unit like an order's rows.  Its
// numbering record makes the stock computation count it as a receipt.  Prices may come from the
// newest approved purchase price list; submitting is refused for ten million or more, and each
// step of the workflow asks about a price above the price list's on the purchase's date.  Its
// list compares the rows' prices with the price list.
#include "core/Db.h"
#include "core/Errors.h"
#include "core/Format.h"
#include "core/Session.h"
#include "forms/ModuleKit.h"
#include "forms/PricedDocForms.h"

namespace kv {
namespace {

constexpr int kPurchases = 500135;

// A row's price in the home currency and the item's newest approved price-list price dated on
// or before the purchase, in the home currency; the home currency is the first parameter.
QString listPriceRows()
{
    return u"select B.Sn, M.SerCode::text as SerCode, M.CDesc, B.mfSerID, B.PurQty, "
           "round(B.Up * nullif(RC.CurRate, 0) / nullif(HC.CurRate, 0), 6)::float8 as HomeUp, P.Up::float8 as ListUp, "
           "(round(B.Up * nullif(RC.CurRate, 0) / nullif(HC.CurRate, 0), 6) - P.Up)::float8 as DifUp "
           "from Pur_NRcvItem B join Pur_NRcvMain A on A.Sid = B.Mid left join Mf_ItemMast M on M.Sid = B.mfSerID "
           "left join Mf_Cur RC on RC.CurCode = A.Cur left join Mf_Cur HC on HC.CurCode = ? "
           "left join lateral (select round(LI.Up * nullif(LC.CurRate, 0) / nullif(HC.CurRate, 0), 6) as Up from Pur_CatItem LI "
           "join Pur_CatMain L on L.Sid = LI.Mid left join Mf_Cur LC on LC.CurCode = L.Cur where LI.mfSerID = B.mfSerID "
           "and L.docStatus in (7, 8) and LI.Up is not null and L.FDate <= A.FDate order by L.FDate desc, LI.Sid desc limit 1) P on true "
           "where B.Mid = ? order by B.Sn"_s;
}

class TfrmPur_NRcvVCst : public TViewBaseForm {
public:
    TfrmPur_NRcvVCst(Session& s, int code, int docSid) : TViewBaseForm(s, code)
    {
        setWindowTitle(u"采购收货标准价格比较"_s);
        setQuery(listPriceRows(), {s.settings.FixedCur, docSid});
        columns()
            .column(u"SerCode"_s, u"物料编码"_s, 90).column(u"CDesc"_s, u"物料名称"_s, 120).column(u"PurQty"_s, u"采购数量"_s, 70)
            .column(u"HomeUp"_s, u"本币单价"_s, 80).column(u"ListUp"_s, u"价目表单价"_s, 80).column(u"DifUp"_s, u"差额"_s, 80);
    }
};

class TfrmPur_NRcv : public TFreePartnerList {
public:
    TfrmPur_NRcv(Session& s, int code) : TFreePartnerList(s, code, supplierKind(), u"Pur_NRcv"_s, u"收货日期"_s)
    {
        PriceViewAction = addDocumentView(*this, u"采购收货标准价格比较"_s, u"错误，查看标准价目需要获得其它权限.."_s, u"PriceViewAction"_s,
                                          [this](int sid) { return std::make_unique<TfrmPur_NRcvVCst>(session(), Tag(), sid); });
    }

    QAction* PriceViewAction = nullptr;
};
KV_MODULE(kPurchases, TfrmPur_NRcv);

class TfrmPur_NRcvE : public TFreePartnerEditForm {
public:
    TfrmPur_NRcvE(Session& s, int code)
        : TFreePartnerEditForm(s, code, supplierKind(),
                               FreeDoc{supplierKind().listPriceCaption, u"收货日期："_s, u"RecBy"_s, u"收货人："_s, u"请输入收货日期.."_s,
                                       u"此收货单金额超过一千万，请先查正.."_s})
    {
    }

protected:
    // The cap, then on every step a price above the price list's is questioned.
    void DocActionCheck(int act) override
    {
        TFreePartnerEditForm::DocActionCheck(act);
        if (act != 12 && act != 24 && act != 32 && act != 45 && act != 57 && act != 65)
            return;
        Session& s = session();
        Result r = s.db.run(u"select * from ("_s + listPriceRows() + u") X where X.HomeUp > X.ListUp + 0.0000001 order by X.Sn limit 1"_s,
                            {s.settings.FixedCur, BaseDocSid});
        if (r.rows()
            && s.prompter.question(u"按本币计算,此单中物品"_s + r.text(0, 2) + u"("_s + r.text(0, 1) + u")价格为"_s + formatNumber(r.value(0, 5).toDouble())
                                   + u"，高于采购价目表中的价格"_s + formatNumber(r.value(0, 6).toDouble()) + u"\r\n确实要继续吗？"_s)
                   != Answer::Yes)
            throw Abort{};
    }
};
KV_MODULE(kPurchases, TfrmPur_NRcvE);

} // namespace
} // namespace kv
