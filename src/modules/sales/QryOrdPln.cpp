// The order plan (module 300420): per item of the approved customer orders, the quantity
// ordered, what approved job orders for that order plan of it, what job orders not yet approved
// would add, and what is left to plan; and per row, the job orders behind it.
#include "forms/ModuleKit.h"
#include "forms/OrderDocForms.h"
#include "forms/ViewBaseForm.h"

#include <memory>

namespace kv {
namespace {

// What the detail shows of a job order beside its planned quantity, each a column computed
// from the job's row J (Sid, docNum, FDate, docStatus, and the item mfSerID).  The documents
// planned against a job (its schedules with their first and last dates, its approved
// subcontract orders, purchase orders and material documents) come here as their tables come,
// one entry each, e.g.
//   {u"(select min(S.FDate) from Pln_v_Sch S where S.PlnJob = J.docNum and S.docStatus < 9)"_s, u"SchFirst"_s, u"最早排程"_s, 80}
struct JobColumn {
    QString expr, name, title;
    int width;
};
const std::vector<JobColumn>& jobColumns()
{
    static const std::vector<JobColumn> c;
    return c;
}

// The job orders of one order and item that are not void, with what each plans of the item.
class TfrmSal_QryOrdPlnVDetail : public TViewBaseForm {
public:
    TfrmSal_QryOrdPlnVDetail(Session& s, int code, const QString& order, int item) : TViewBaseForm(s, code)
    {
        setWindowTitle(u"查看工作计划"_s);
        QString extra;
        for (const JobColumn& c : jobColumns())
            extra += u", "_s + c.expr + u" as "_s + c.name;
        setQuery(u"select J.docNum, J.FDate, S.msgText as docStatusName, J.Qty"_s + extra
                     + u" from (select A.Sid, A.docNum, A.FDate, A.docStatus, B.mfSerID, sum(B.Qty) as Qty from Pln_JobMain A "
                       "join Pln_JobItem B on B.Mid = A.Sid where A.CusOrd = ? and B.mfSerID = ? and A.docStatus < 9 "
                       "group by A.Sid, A.docNum, A.FDate, A.docStatus, B.mfSerID) J "
                       "left join sys_Msg S on S.Class = 'docStatus' and S.Code = J.docStatus order by J.FDate, J.docNum"_s,
                 {order, item});
        ColumnsDecl& cols = columns()
                                .column(u"docNum"_s, u"制令单"_s, 100)
                                .column(u"FDate"_s, u"制令日期"_s, 80)
                                .column(u"docStatusName"_s, u"文件状态"_s, 70)
                                .column(u"Qty"_s, u"计划数量"_s, 80);
        for (const JobColumn& c : jobColumns())
            cols.column(c.name, c.title, c.width);
    }
};

// An order holding an item on two rows plans it once: the rows are summed per item.
class TfrmSal_QryOrdPln : public TOrderItemQuery {
public:
    TfrmSal_QryOrdPln(Session& s, int code)
        : TOrderItemQuery(
              s, code,
              {u"(select O.Sid, O.CusOrd, O.mfSerID, O.ordQty, coalesce(P.appQty, 0) as plnQty, coalesce(P.unAppQty, 0) as unAppPlnQty, "
               "O.ordQty - coalesce(P.appQty, 0) as diffQty from (select min(B.Sid) as Sid, A.docNum as CusOrd, B.mfSerID, "
               "sum(B.Qty) as ordQty from Sal_CusOrdItem B join Sal_CusOrdMain A on A.Sid = B.Mid where A.docStatus in (7, 8) "
               "group by A.docNum, B.mfSerID) O left join "_s
                   + orderDocQuantities(u"Pln_Job"_s) + u" P on P.CusOrd = O.CusOrd and P.mfSerID = O.mfSerID)"_s,
               u"in (7, 8)"_s,
               {{u"A.ordQty"_s, u"订单数量"_s, 80},
                {u"A.plnQty"_s, u"已计划数量"_s, 80},
                {u"A.unAppPlnQty"_s, u"未审批计划数量"_s, 90},
                {u"A.diffQty"_s, u"未计划数量"_s, 80}},
               u"只显示未计划完的"_s,
               u"A.diffQty > 0"_s,
               u"查看工作计划"_s,
               [](Session& s, int code, const QString& order, int item) { return std::make_unique<TfrmSal_QryOrdPlnVDetail>(s, code, order, item); }})
    {
    }
};
KV_MODULE(300420, TfrmSal_QryOrdPln);

} // namespace
} // namespace kv
