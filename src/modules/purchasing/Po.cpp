// Purchase orders (module 500120): what is bought from a supplier, priced per purchase unit in
// the order's currency, to be delivered by a date, for a job order or not.  Receipts and
// returns refer to an approved order by its number.  Prices may come from the newest approved
// purchase price list; submitting is refused for an amount of ten million or more, and an order
// for a job only for the materials the job needs bought.  What the order shares with the
// customer order is in framework/PricedDocForms.
#include "core/Db.h"
#include "core/Session.h"
#include "framework/FieldControls.h"
#include "framework/ModuleKit.h"
#include "framework/PricedDocForms.h"
#include "core/SqlText.h"
#include "framework/TradeDocs.h"

namespace kv {
namespace {

constexpr int kOrders = 500120;

PricedDoc purchaseOrder()
{
    PricedDoc d{u"Pur_PoMain"_s, u"Pur_PoItem"_s, QString(), u"此PO金额超过一千万，请先查正.."_s};
    d.partner = supplierKind();
    d.payTermMissing = u"请选择计算方式.."_s;
    return d;
}

class TfrmPur_Po : public TPricedDocList {
public:
    TfrmPur_Po(Session& s, int code)
        : TPricedDocList(s, code, purchaseOrder(),
                         u"left join sys_Msg U on U.Class='unitStatus' and U.Code=G.Status "
                         "left join sys_Msg T on T.Class='PoType' and T.Code=A.PoType"_s)
    {
        customerColumns();
        columns()
            .column(u"U.msgText as VenStatus"_s, u"供应商状态"_s, 70)
            .column(u"A.PayTerm"_s, u"结算方式"_s, 70)
            .column(u"T.msgText as PoTypeText"_s, u"来源类型"_s, 80)
            .column(u"A.PlnJob"_s, u"制令单号"_s, 100);
        amountColumns(true);
        finish();
    }
};
KV_MODULE(kOrders, TfrmPur_Po);

class TfrmPur_PoE : public TPricedDocEdit {
public:
    TfrmPur_PoE(Session& s, int code) : TPricedDocEdit(s, code, purchaseOrder(), 4)
    {
        header()
            .field(u"PoType"_s, u"来源类型："_s, Lookup::catalogue(u"PoType"_s)).at(0, 1)
            .field(u"FaClass"_s, u"会计科目："_s, accountingSubjects()).at(3, 1)
            .field(u"plnJob"_s, u"制令单号："_s,
                   Lookup::query(u"select docNum as Code, docNum as Name from Pln_JobMain where docStatus = 7 order by docNum"_s))
            .at(3, 2)
            .field(u"Remark"_s, u"备注："_s, Ctl::Memo).at(5, 0).span(3);
    }

protected:
    void FormShow() override
    {
        if (!isSetUp())
            BaseAddItemSearch(u"指定制令单上的物品"_s, JobItems);
        TPricedDocEdit::FormShow();
    }

    // For a job; the currency comes with the supplier.
    void EditBaseDataSetNewRecord() override { EditBaseDataSet[u"PoType"_s] = 1; }

    // With a job the search offers its materials to be bought, otherwise every item.
    void BaseCalcMfCodeIndexSQLStr() override
    {
        const QString job = jobNum();
        QString q = u"select M.Sid, M.Sid as mfSerID, M.SerCode as Code, M.CDesc as Name, M.Model, M.Spec from Mf_ItemMast M"_s;
        if (!job.isEmpty())
            q += u" where M.Sid in (select mfSerID from Pln_v_JobItemSnap where RequireType = 0 and PlnJob = "_s + sql::quoted(job) + u")"_s;
        BaseMfCodeIndexSQLStr = q + u" order by M.SerCode"_s;
        TPricedDocEdit::BaseCalcMfCodeIndexSQLStr();
    }

    void CheckSaveMore() override
    {
        // An order without a type is taken as not for a job: it must not name one either.
        const bool forJob = EditBaseDataSet[u"PoType"_s].asInt() == 1;
        if (forJob && jobNum().isEmpty())
            refuse(u"来源类型为制令计划时必须输入制令单号.."_s);
        if (!forJob && !jobNum().isEmpty())
            refuse(u"来源类型为非制令计划时不可输入制令单号.."_s);
    }

    void DocActionCheck(int actCode) override
    {
        TPricedDocEdit::DocActionCheck(actCode);
        if (actCode != 12 || EditBaseDataSet[u"PoType"_s].asInt() != 1)
            return;
        Result r = session().db.run(u"select M.CDesc, M.SerCode::text from Pur_PoItem B join Mf_ItemMast M on M.Sid = B.mfSerID "
                                    "where B.Mid = ? and not exists (select 1 from Pln_v_JobItemSnap J where J.PlnJob = ? "
                                    "and J.RequireType = 0 and J.mfSerID = B.mfSerID) order by B.Sn limit 1"_s,
                                    {BaseDocSid, jobNum()});
        if (r.rows())
            refuse(u"错误，制令单"_s + jobNum() + u"物料需求表中不需要采购"_s + r.text(0, 0) + u"("_s + r.text(0, 1) + u")"_s);
    }

private:
    QString jobNum() { return EditBaseDataSet[u"plnJob"_s].asString().trimmed(); }

    DataSet JobItems;
};
KV_MODULE(kOrders, TfrmPur_PoE);

} // namespace
} // namespace kv
