// Customer goods settings (module 300013): for one customer and item, the customer's own number
// and name of the item, the agreed price in a currency, the customer's ordering lead time and
// the minimum order.  One setting per customer and item among those not void.
#include "framework/ModuleKit.h"
#include "framework/ItemClassTree.h"
#include "framework/TradeDocs.h"

#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>

namespace kv {
namespace {

constexpr int kSettings = 300013;

class TfrmSal_Cln : public TqryBaseForm {
public:
    TfrmSal_Cln(Session& s, int code) : TqryBaseForm(s, code)
    {
        from(u"Sal_ClnMain A left join Mf_ItemMast B on A.mfSerID=B.Sid left join Mf_Unit G on A.CusCode=G.UnitCode"_s);
        columns()
            .column(u"B.SerCode as mfSerCode"_s, u"物料编码"_s, 90)
            .column(u"B.CDesc as mfName"_s, u"物料名称"_s, 120)
            .column(u"A.CusCode"_s, u"客户"_s, 70)
            .column(u"G.CDesc as CusName"_s, u"客户名称"_s, 120)
            .column(u"A.CusMfCode"_s, u"客户货号"_s, 90)
            .column(u"A.CusMfName"_s, u"客户品名"_s, 120)
            .column(u"A.CusPrc"_s, u"单价"_s, 80)
            .column(u"A.Cur"_s, u"币种"_s, 50)
            .column(u"A.CusPlanDay"_s, u"订购提前期"_s, 70)
            .column(u"A.CusMoq"_s, u"MOQ"_s, 70)
            .column(u"A.Remark"_s, u"备注"_s, 150);
        documentColumns();
        useCodeBox(u"客户："_s, u"select UnitCode as Code, CDesc as Name from Mf_Unit where IsCus order by CDesc"_s, u"A.CusCode"_s);
        useSidBox(u"物料："_s, u"select Sid, SerCode as Code, CDesc as Name from Mf_ItemMast order by SerCode"_s, u"A.mfSerID"_s);
        addItemClassTreeRefresh(s, BaseTreeView, [this] { runConditions(true); });
        sortBy(u"mfSerCode"_s);
    }

    void FormShow() override
    {
        if (!shownOnce())
            loadItemClassTree(session(), BaseTreeView);
        TqryBaseForm::FormShow();
        BaseTreeView->setVisible(true);
    }

    void BuildConditions(bool requery) override
    {
        BaseQryConditions << itemClassNodeSql(session(), itemClassNode(BaseTreeView->currentItem()), u"B.SerType"_s, u"B.upCode"_s);
        TqryBaseForm::BuildConditions(requery);
    }
};
KV_MODULE(kSettings, TfrmSal_Cln);

class TfrmSal_ClnE : public TEditBaseForm {
public:
    TfrmSal_ClnE(Session& s, int code) : TEditBaseForm(s, code)
    {
        header()
            .field(u"mfSerID"_s, u"物料："_s, Lookup::items()).at(0, 0)
            .field(u"CusCode"_s, u"客户："_s, partnerDetails(u"IsCus"_s)).at(0, 1)
            .field(u"CusMfCode"_s, u"客户货号："_s).at(1, 0)
            .field(u"CusMfName"_s, u"客户品名："_s).at(1, 1)
            .field(u"CusPlanDay"_s, u"订购提前期："_s).at(2, 0)
            .field(u"CusMoq"_s, u"MOQ："_s).at(2, 1)
            .field(u"Remark"_s, u"备注："_s).at(3, 0).span(2)
            .field(u"CusPrc"_s, u"单价："_s).page(u"价格"_s).at(0, 0)
            .field(u"Cur"_s, u"币种："_s, tradeCurrencies()).page(u"价格"_s).at(0, 1);
    }

protected:
    void FormShow() override
    {
        if (!isSetUp()) {
            Customers.open(session().db, partnerDetailsSql(u"IsCus"_s));
            // Leaving the customer box takes the customer's currency.
            EditBaseDataSet.onFieldChange = [this](DataSet& d, const Field& f) {
                if (IsEditing && f.name.compare(u"CusCode"_s, Qt::CaseInsensitive) == 0
                    && Customers.locate(u"Code"_s, d[u"CusCode"_s].asString()))
                    d[u"Cur"_s] = Customers.value(u"Cur"_s);
            };
            setUp();
        }
        TEditBaseForm::FormShow();
        // The agreed price is for those who may see prices.
        if (auto* tabs = qobject_cast<QTabWidget*>(EditBaseDataPanel))
            tabs->setTabVisible(tabs->indexOf(headerPage(u"价格"_s)), module().rights.Prc);
    }

    void EditSaveClick() override
    {
        DataSet& d = EditBaseDataSet;
        auto blank = [&](const char* f) { return d[QLatin1String(f)].asString().trimmed().isEmpty(); };
        if (d[u"mfSerID"_s].isNull())
            refuse(u"请输入物料.."_s);
        if (blank("CusCode"))
            refuse(u"请选择客户.."_s);
        if (blank("Cur"))
            refuse(u"请选择币种.."_s);
        if (d[u"CusPlanDay"_s].asFloat() < 0)
            refuse(u"订购提前期不可小于零.."_s);
        if (d[u"CusPrc"_s].asFloat() < 0)
            refuse(u"单价不可小于零.."_s);
        if (d[u"CusMoq"_s].asFloat() < 0)
            refuse(u"MOQ不可小于零.."_s);
        if (session().db.scalar(u"select exists(select 1 from Sal_ClnMain where CusCode = ? and mfSerID = ? and docStatus < 9 and Sid <> ?)"_s,
                                {d[u"CusCode"_s].asString().trimmed(), d[u"mfSerID"_s].asInt(), BaseDocSid})
                .toBool())
            refuse(kTaken);
        TEditBaseForm::EditSaveClick();
    }

    // Another client saved the same customer and item first.
    QString UniqueViolationText(const QString& constraint, const QStringList& columns) override
    {
        if (constraint.compare(u"Sal_ClnMain_CusItem"_s, Qt::CaseInsensitive) == 0)
            return kTaken;
        return TEditBaseForm::UniqueViolationText(constraint, columns);
    }

private:
    static inline const QString kTaken = u"错误，此客户已经有该物料的货物设定，不可重复.."_s;
    DataSet Customers;
};
KV_MODULE(kSettings, TfrmSal_ClnE);

} // namespace
} // namespace kv
