// Requisitions (module 500117): a need for items at a location by a date, for a job order
// (制令计划) or not.  A requisition for a job takes only the materials the job's requirement
// run left to buy; on submission an item the job does not buy is refused, and from submission
// to approval requisitions that with the job's customer-supplied plans would bring more than
// the job requires are confirmed.
#include "core/Format.h"
#include "core/Services.h"
#include "forms/InvDocForms.h"
#include "engine/JobDocs.h"
#include "engine/Periods.h"
#include "forms/ModuleKit.h"

namespace kv {
namespace {

class TfrmPur_Req : public TqryBaseForm {
public:
    TfrmPur_Req(Session& s, int code) : TqryBaseForm(s, code)
    {
        from(u"Pur_ReqMain A left join Mf_Loc L on L.LocCode = A.locCode left join sys_Msg T on T.Class = 'ReqType' and T.Code = A.ReqType"_s);
        columns()
            .column(u"A.FDate"_s, u"要求货期"_s, 80)
            .column(u"A.locCode"_s, u"申请地点"_s, 60)
            .column(u"L.CDesc as LocName"_s, u"地点名称"_s, 90)
            .column(u"T.msgText as ReqTypeName"_s, u"来源类型"_s, 80)
            .column(u"A.PlnJob"_s, u"制令单号"_s, 100)
            .column(u"A.Remark"_s, u"备注"_s, 160);
        documentColumns();
        useCodeBox(u"地点："_s, u"select LocCode as Code, CDesc as Name from Mf_Loc order by LocCode"_s, u"A.locCode"_s);
        useDatePanel(u"A.FDate"_s, -30);
        sortBy(u"FDate"_s);
    }
};
KV_MODULE(500117, TfrmPur_Req);

// A document of quantity rows, as the supplies documents are.
class TfrmPur_ReqE : public TInvDocEditForm {
public:
    TfrmPur_ReqE(Session& s, int code) : TInvDocEditForm(s, code, u"数量"_s)
    {
        header()
            .field(u"FDate"_s, u"要求货期："_s, Ctl::Date).at(0, 0)
            .field(u"locCode"_s, u"申请地点："_s, Lookup::changeableLocations()).at(0, 1)
            .field(u"ReqType"_s, u"来源类型："_s, Lookup::catalogue(u"ReqType"_s)).at(1, 0)
            .field(u"PlnJob"_s, u"制令单号："_s, Lookup::query(jobsSql())).at(1, 1)
            .field(u"Remark"_s, u"备注："_s, Ctl::Memo).at(2, 0).span(2);
    }

protected:
    void FormShow() override
    {
        if (!isSetUp())
            BaseAddItemSearch(u"指定制令单上的物品"_s, JobItems);
        TEditBaseForm::FormShow();
    }

    void EditBaseDataSetNewRecord() override
    {
        EditBaseDataSet[u"ReqType"_s] = 0;
        EditBaseDataSet[u"FDate"_s] = GetServerDate(session()).addDays(3);
    }

    // For a job, the item search offers the materials it buys; otherwise every item.
    void BaseCalcMfCodeIndexSQLStr() override
    {
        BaseMfCodeIndexSQLStr = jobPurchaseItemsSql(EditBaseDataSet[u"PlnJob"_s].asString());
        TEditBaseForm::BaseCalcMfCodeIndexSQLStr();
    }

    void BaseEditItemDataSetBeforePost() override
    {
        TEditBaseForm::BaseEditItemDataSetBeforePost();
        if (BaseEditItemDataSet[u"Qty"_s].asFloat() <= 0)
            refuse(u"请输入正确数量或删除空行..."_s);
    }

    void EditSaveClick() override
    {
        DataSet& d = EditBaseDataSet;
        if (d[u"locCode"_s].asString().trimmed().isEmpty())
            refuse(u"请输入申请地点.."_s);
        if (d[u"FDate"_s].isNull())
            refuse(u"请输入要求货期.."_s);
        checkDeliveryDate(false);
        checkSourceNumber(session(), d[u"ReqType"_s].asInt() == 1, d[u"PlnJob"_s].asString(), u"来源类型为制令计划时必须输入制令单号.."_s,
                          u"来源类型为非制令计划时不可输入制令单号.."_s);
        TEditBaseForm::EditSaveClick();
    }

    // The delivery date lies in the open trading period as the database has it: told before the
    // save, decided inside it under the periods' lock.
    void checkDeliveryDate(bool hold)
    {
        if (EditBaseDataSet[u"FDate"_s].asDate() < currentStockOpenDate(session(), hold))
            refuse(u"要求货期必须在当前库存交易期之后.."_s);
    }
    void EditSaveInTransaction() override { checkDeliveryDate(true); }

    void DocActionCheck(int act) override
    {
        Session& s = session();
        const QString job = EditBaseDataSet[u"PlnJob"_s].asString().trimmed();
        if (EditBaseDataSet[u"ReqType"_s].asInt() != 1 || job.isEmpty())
            return;
        if (act == 12)
            if (const QString item = itemNotBoughtForJob(s, u"Pur_ReqItem"_s, BaseDocSid, job); !item.isEmpty())
                refuse(u"错误，制令单"_s + job + u"物料需求表中不需要请购"_s + item);
        ItemExcess e;
        if (comparesWithSource(act) && beyondJobRequirement(s, u"Pur_ReqMain"_s, u"Pur_ReqItem"_s, BaseDocSid, job, &e))
            continueOnYes(s, u"制令单"_s + job + u"上"_s + e.item + u"的数量为"_s + formatNumber(e.allowed) + u"，"_s + u"\n"_s
                                 + u"而至此请购及客供将有"_s + formatNumber(e.counted) + u"，确实要继续吗？"_s);
    }

private:
    // Approved jobs, newest first, with the customer of their order.
    static QString jobsSql()
    {
        return u"select A.docNum as Code, coalesce(G.CDesc, A.CusOrd, '') as Name from Pln_JobMain A "
               "left join Sal_CusOrdMain O on O.docNum = A.CusOrd left join Mf_Unit G on G.UnitCode = O.CusCode "
               "where A.docStatus = 7 order by A.docNum desc"_s;
    }

    DataSet JobItems;
};
KV_MODULE(500117, TfrmPur_ReqE);

} // namespace
} // namespace kv
