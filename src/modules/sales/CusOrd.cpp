// Customer orders (module 300110): what a customer ordered, at which prices in the order's
// currency, to be delivered by a date.  Delivery notes and returns refer to an approved order by
// its number.  Prices may come from the newest approved price list; submitting is refused for an
// amount of ten million or more, and a margin below the company's minimum is confirmed.
#include "core/Services.h"
#include "framework/ModuleKit.h"
#include "framework/DBGrid.h"
#include "framework/PricedDocForms.h"
#include "framework/TradeDocs.h"
#include "framework/ViewBaseForm.h"

#include <QtWidgets/QMenu>

namespace kv {
namespace {

constexpr int kOrders = 300110;

// The cost of an order's rows in the home currency, for those with the "Other" right.
class TfrmSal_CusOrdVCst : public TViewBaseForm {
public:
    TfrmSal_CusOrdVCst(Session& s, int code, int orderSid) : TViewBaseForm(s, code)
    {
        setWindowTitle(u"销售合约成本查看"_s);
        // No cost, no rate: the difference is shown, the rate is left empty.
        setQuery(u"select B.Sn, M.SerCode, M.CDesc, B.Qty, B.Up, A.Cur, C.CurRate, B.Qty*B.Up*C.CurRate as HomeAmt, "
                 "V.matUp*B.Qty as MatAmt, V.ProcUp*B.Qty as ProcAmt, V.totalUp*B.Qty as CstAmt, "
                 "B.Qty*B.Up*C.CurRate - coalesce(V.totalUp, 0)*B.Qty as DifAmt, "
                 "(B.Qty*B.Up*C.CurRate - V.totalUp*B.Qty) / nullif(V.totalUp*B.Qty, 0) as ProfitRate "
                 "from Sal_CusOrdItem B join Sal_CusOrdMain A on A.Sid = B.Mid left join Mf_ItemMast M on M.Sid = B.mfSerID "
                 "left join Mf_Cur C on C.CurCode = A.Cur left join Cst_v_MatCost V on V.mfSerID = B.mfSerID where B.Mid = ? order by B.Sn"_s,
                 {orderSid});
        columns()
            .column(u"SerCode"_s, u"物料编码"_s, 90).column(u"CDesc"_s, u"物料名称"_s, 120).column(u"Qty"_s, u"数量"_s, 70)
            .column(u"Up"_s, u"单价"_s, 70).column(u"Cur"_s, u"币种"_s, 50).column(u"CurRate"_s, u"汇率"_s, 60)
            .column(u"HomeAmt"_s, u"本币金额"_s, 90).column(u"MatAmt"_s, u"材料成本"_s, 90).column(u"ProcAmt"_s, u"加工成本"_s, 90)
            .column(u"CstAmt"_s, u"总成本"_s, 90).column(u"DifAmt"_s, u"差额"_s, 90).column(u"ProfitRate"_s, u"利润率"_s, 70);
    }
};

class TfrmSal_CusOrd : public TqryBaseForm {
public:
    TfrmSal_CusOrd(Session& s, int code) : TqryBaseForm(s, code)
    {
        from(u"Sal_CusOrdMain A left join Mf_Unit G on A.CusCode=G.UnitCode left join Mf_Cur C on A.Cur=C.CurCode "
             "left join (select Mid, sum(Qty*Up) as Amt from Sal_CusOrdItem group by Mid) B on B.Mid=A.Sid"_s);
        columns()
            .column(u"A.FDate"_s, u"交货日期"_s, 80)
            .column(u"A.CusCode"_s, u"客户"_s, 70)
            .column(u"G.CDesc as CusName"_s, u"客户名称"_s, 120)
            .column(u"A.CusPO"_s, u"客户订单号"_s, 100)
            .column(u"A.Cur"_s, u"币种"_s, 50)
            .column(u"B.Amt"_s, u"金额"_s, 90)
            .column(u"B.Amt*C.CurRate as HomeAmt"_s, u"本币金额"_s, 90)
            .column(u"(select CDesc from Mf_Cur where IsFixedCur limit 1) as HomeCur"_s, u"本币"_s, 50);
        documentColumns();
        useCodeBox(u"客户："_s, u"select UnitCode as Code, CDesc as Name from Mf_Unit where IsCus order by CDesc"_s, u"G.unitCode"_s);
        // Delivery dates lie ahead: the orders still to deliver are listed with the recent ones.
        const QDate today = GetServerDate(s);
        useDatePanel(today.addDays(-30), today.addDays(90), true, u"A.FDate"_s);
        sortBy(u"FDate"_s);
        CostViewAction = BaseFormPopupMenu->addAction(u"销售合约成本查看"_s, this, [this] { runCommand(session(), [&] { CostView(); }); });
        CostViewAction->setObjectName(u"CostViewAction"_s);
    }

    QAction* CostViewAction = nullptr;

    void CostView()
    {
        if (!rights().Other)
            kv::refuse(session(), u"错误，查看成本需要获得其它权限.."_s);
        const int sid = currentSid();
        if (sid <= 0)
            return;
        TfrmSal_CusOrdVCst view(session(), Tag(), sid);
        session().prompter.execModal(&view);
    }
};
KV_MODULE(kOrders, TfrmSal_CusOrd);

class TfrmSal_CusOrdE : public TPricedEditForm {
public:
    TfrmSal_CusOrdE(Session& s, int code) : TPricedEditForm(s, code, u"输入物品编码后从已审批的价目表中自动调入最新价格"_s, 4)
    {
        header()
            .field(u"CusCode"_s, u"客户："_s, partnerDetails(u"IsCus"_s)).at(0, 0)
            .field(u"CusPO"_s, u"客户订单号："_s).at(0, 1)
            .field(u"FDate"_s, u"交货日期："_s).at(0, 2)
            .field(u"qryCusAddr"_s, u"地址："_s).at(1, 0).span(2).readOnly()
            .field(u"qryContact"_s, u"联系人："_s).at(1, 2).readOnly()
            .field(u"qryTelNo"_s, u"电话："_s).at(2, 0).readOnly()
            .field(u"Cur"_s, u"结算币种："_s, tradeCurrencies()).at(2, 1)
            .field(u"PayTerm"_s, u"结算方式："_s, paymentTerms()).at(2, 2)
            .field(u"qryPayDays"_s, u"天数："_s).at(3, 0).readOnly()
            .field(u"FaClass"_s, u"会计科目："_s, accountingSubjects()).at(3, 1)
            .field(u"Remark"_s, u"包装规格及送货说明："_s, Ctl::Memo).at(5, 0).span(3);
    }

protected:
    void FormShow() override
    {
        if (!isSetUp()) {
            Session& s = session();
            Customers.open(s.db, partnerDetailsSql(u"IsCus"_s));
            Terms.open(s.db, u"select PTCode, PayDays from Mf_PayTerm"_s);
            DataSet& h = EditBaseDataSet;
            h.addLookupField(u"qryCusAddr"_s, Customers, {u"CusCode"_s}, {u"Code"_s}, u"Addr"_s);
            h.addLookupField(u"qryContact"_s, Customers, {u"CusCode"_s}, {u"Code"_s}, u"Contact"_s);
            h.addLookupField(u"qryTelNo"_s, Customers, {u"CusCode"_s}, {u"Code"_s}, u"TelNo"_s);
            h.addLookupField(u"qryPayDays"_s, Terms, {u"PayTerm"_s}, {u"PTCode"_s}, u"PayDays"_s);
        }
        TPricedEditForm::FormShow();
    }

    void EditBaseDataSetNewRecord() override { EditBaseDataSet[u"Cur"_s] = session().settings.FixedCur; }

    void EditSaveClick() override
    {
        auto blank = [this](const char* f) { return EditBaseDataSet[QLatin1String(f)].asString().trimmed().isEmpty(); };
        if (blank("CusCode"))
            refuse(u"请选择客户.."_s);
        if (blank("Cur"))
            refuse(u"请选择结算币种.."_s);
        if (blank("PayTerm"))
            refuse(u"请选择结算方式.."_s);
        if (EditBaseDataSet[u"FDate"_s].isNull())
            refuse(u"请输入交货日期.."_s);
        if (blank("CusPO"))
            refuse(u"请输入客户订单号.."_s);
        TPricedEditForm::EditSaveClick();
    }

    void DocActionCheck(int act) override { checkSaleAction(act, u"此订单金额超过一千万元，请先查正.."_s); }

    // The customer's currency and payment term replace what the order had.
    void headerChanged(const QString& field) override
    {
        TPricedEditForm::headerChanged(field);
        if (field.compare(u"CusCode"_s, Qt::CaseInsensitive) == 0 && Customers.locate(u"Code"_s, EditBaseDataSet[u"CusCode"_s].asString())) {
            EditBaseDataSet[u"Cur"_s] = Customers.value(u"Cur"_s);
            EditBaseDataSet[u"PayTerm"_s] = Customers.value(u"PayTerm"_s);
        }
    }

private:
    DataSet Customers, Terms;
};
KV_MODULE(kOrders, TfrmSal_CusOrdE);

} // namespace
} // namespace kv
