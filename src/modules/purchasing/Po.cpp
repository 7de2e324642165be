// Purchase orders (module 500120): what is bought from a supplier, priced per purchase unit in
// the order's currency, to be delivered by a date, for a job order or not.  Receipts and
// returns refer to an approved order by its number.  Prices may come from the newest approved
// purchase price list; submitting is refused for an amount of ten million or more, and an order
// for a job only for the materials the job needs bought.  From submission to approval an order
// that with the others brings more than was requisitioned (or, for a job without approved
// requisitions, than the job requires) is confirmed.  What the order shares with the customer
// order is in forms/PricedDocForms, what it shares with the requisition in
// engine/JobDocs.
#include "core/Db.h"
#include "core/Format.h"
#include "core/Session.h"
#include "forms/FieldControls.h"
#include "engine/JobDocs.h"
#include "forms/ModuleKit.h"
#include "forms/PricedDocForms.h"
#include "engine/TradeDocs.h"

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
        BaseMfCodeIndexSQLStr = jobPurchaseItemsSql(jobNum());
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

    // After the cap, an order for a job holds only what the job buys; from submission to approval
    // what is ordered is held against what was requisitioned, or for a job without approved
    // requisitions against what the job requires.
    void DocActionCheck(int actCode) override
    {
        TPricedDocEdit::DocActionCheck(actCode);
        Session& s = session();
        const bool forJob = EditBaseDataSet[u"PoType"_s].asInt() == 1;
        const QString job = jobNum();
        if (forJob && actCode == 12)
            if (const QString item = itemNotBoughtForJob(s, u"Pur_PoItem"_s, BaseDocSid, job); !item.isEmpty())
                refuse(u"错误，制令单"_s + job + u"物料需求表中不需要采购"_s + item);
        if (!comparesWithSource(actCode) || (forJob && job.isEmpty()))
            return;
        ItemExcess e;
        if (!forJob) {
            if (firstItemBeyond(s, u"Pur_PoItem"_s, BaseDocSid, aroundThisOrder(u"Pur_Po"_s, u"PoType"_s, false),
                                aroundThisOrder(u"Pur_Req"_s, u"ReqType"_s, true), &e))
                continueOnYes(s, u"按库存单位计算，非制令计划物料"_s + e.item + u"在此PO前后30天内的请购量为"_s + formatNumber(e.allowed) + u"，\n"_s
                                     + u"而包括此采购单将有"_s + formatNumber(e.counted) + u"("_s + e.unit + u")，确实要继续吗？"_s);
            return;
        }
        if (s.db.scalar(u"select exists (select 1 from Pur_ReqMain where PlnJob = ? and docStatus in (7, 8))"_s, {job}).toBool()) {
            const ItemQuantities requisitioned{u"select B.mfSerID, B.Qty from Pur_ReqItem B join Pur_ReqMain A on A.Sid = B.Mid "
                                               "where A.PlnJob = ? and A.docStatus in (7, 8)"_s,
                                               {job}};
            if (firstItemBeyond(s, u"Pur_PoItem"_s, BaseDocSid, jobDocQuantities(u"Pur_PoMain"_s, u"Pur_PoItem"_s, BaseDocSid, job), requisitioned, &e))
                continueOnYes(s, u"按库存单位计算，此采购单相应的制令单至今累计请购物料"_s + e.item + u"数量为"_s + formatNumber(e.allowed) + u"，\n"_s
                                     + u"而包括此采购单将有"_s + formatNumber(e.counted) + u"("_s + e.unit + u")，确实要继续吗？"_s);
            return;
        }
        continueOnYes(s, u"未能找到该制令单相应的请购单，确实要继续吗？"_s);
        if (beyondJobRequirement(s, u"Pur_PoMain"_s, u"Pur_PoItem"_s, BaseDocSid, job, &e))
            continueOnYes(s, u"按库存单位计算，制令单"_s + job + u"上"_s + e.item + u"的需求数量为"_s + formatNumber(e.allowed) + u"\n"_s
                                 + u"而至此采购及客供将有"_s + formatNumber(e.counted) + u"("_s + e.unit + u")，确实要继续吗？"_s);
    }

private:
    // The rows of the documents of `stem` not for a job (type column `type` 0) that are not void
    // and dated less than 30 days either side of this order: the approved ones only, or with
    // this order whatever its status.
    ItemQuantities aroundThisOrder(const QString& stem, const QString& type, bool approvedOnly)
    {
        ItemQuantities q{u"select B.mfSerID, B.Qty from "_s + stem + u"Item B join "_s + stem + u"Main A on A.Sid = B.Mid where (A."_s + type
                             + u" = 0 and A.docStatus "_s + (approvedOnly ? u"in (7, 8)"_s : u"< 9"_s)
                             + u" and abs(A.FDate::date - (select FDate::date from Pur_PoMain where Sid = ?)) < 30)"_s,
                         {BaseDocSid}};
        if (!approvedOnly) {
            q.sql += u" or A.Sid = ?"_s;
            q.params << BaseDocSid;
        }
        return q;
    }

    QString jobNum() { return EditBaseDataSet[u"plnJob"_s].asString().trimmed(); }

    DataSet JobItems;
};
KV_MODULE(kOrders, TfrmPur_PoE);

} // namespace
} // namespace kv
