// Job orders (module 400150): what is to be produced, either for an approved customer order
// (销售计划) or for stock (非销售计划).  A job for an order takes only the order's items; on
// submission an item the order does not hold is refused, and from submission to approval a job
// that with the order's other jobs would plan more than was ordered is confirmed.  The list
// shows, for the current job, the bills its products were computed with and its requirements.
#include "core/Format.h"
#include "core/Services.h"
#include "core/SqlText.h"
#include "forms/DBGrid.h"
#include "engine/JobDocs.h"
#include "forms/ModuleKit.h"
#include "engine/TradeDocs.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

namespace kv {
namespace {

// Registers a list form and an edit form for job orders under the same module number, both on
// Pln_JobMain. The list joins each job to its customer order by document number and to that
// order's customer. As the cursor moves, it reloads the current job's bills and summed
// requirements from two snapshot views into tabs below. The edit form takes a date, a source type,
// an order chosen among status-7 orders, and item rows whose search offers the order's items or
// every item. For a job of source type 1 with an order, a document action can refuse items missing
// from the order and asks for confirmation when the order's jobs together plan beyond it.
constexpr int kJobs = 400150;

// Names the order tables and then the job tables for itemNotOnOrder. It is built once on first use
// and returned by reference.
const OrderFlow& flow()
{
    static const OrderFlow f{u"Sal_CusOrdMain"_s, u"Sal_CusOrdItem"_s, u"Pln_JobMain"_s, u"Pln_JobItem"_s, {}, {}};
    return f;
}

// An item of the job that the order's jobs that are not void (this one included) would plan
// beyond the order's quantity; false when none.
bool plannedBeyondOrder(Session& s, int jobSid, const QString& order, QString* item, double* ordered, double* planned)
{
    // mine takes each product of this job with its first position. ord sums the order's quantities
    // per product over order headers below status 9. pln sums, per product, every job naming the
    // order below status 9, plus this job whatever its status. Only this job's products are
    // compared, and the first by position whose planned sum exceeds the ordered sum is returned; a
    // product absent from the order counts as ordered 0. Example: ordered 100, another job plans
    // 60 and this one 50, so 110 > 100 returns that product.
    Result r = s.db.run(u"with mine as (select mfSerID, min(Sn) as Sn from Pln_JobItem where Mid = ? group by mfSerID), "
                        "ord as (select B.mfSerID, sum(B.Qty) as Qty from Sal_CusOrdItem B join Sal_CusOrdMain A on A.Sid = B.Mid "
                        "where A.docNum = ? and A.docStatus < 9 group by B.mfSerID), "
                        "pln as (select B.mfSerID, sum(B.Qty) as Qty from Pln_JobItem B join Pln_JobMain A on A.Sid = B.Mid "
                        "where A.CusOrd = ? and (A.docStatus < 9 or A.Sid = ?) group by B.mfSerID) "
                        "select coalesce(M.CDesc, '') || '(' || coalesce(M.SerCode::text, '') || ')', coalesce(O.Qty, 0)::float8, P.Qty::float8 "
                        "from mine J join pln P on P.mfSerID = J.mfSerID left join ord O on O.mfSerID = J.mfSerID "
                        "left join Mf_ItemMast M on M.Sid = J.mfSerID where P.Qty > coalesce(O.Qty, 0) order by J.Sn limit 1"_s,
                        {jobSid, order, order, jobSid});
    // No row means every product of this job is within the order, or the job has no items.
    if (!r.rows())
        return false;
    *item = r.text(0, 0);
    *ordered = r.value(0, 1).toDouble();
    *planned = r.value(0, 2).toDouble();
    return true;
}

// Besides the base list, owns the two detail data sets and the label that loadCurrent fills.
class TfrmPln_Job : public TqryBaseForm {
public:
    TfrmPln_Job(Session& s, int code) : TqryBaseForm(s, code)
    {
        // Jobs join their order by document number and the customer by code, not by Sid. Left
        // joins keep stock jobs that have no order. The source type name comes from the jobType
        // catalogue in sys_Msg.
        from(u"Pln_JobMain A left join Sal_CusOrdMain O on O.docNum = A.CusOrd left join Mf_Unit G on G.UnitCode = O.CusCode "
             "left join sys_Msg T on T.Class = 'jobType' and T.Code = A.jobType"_s);
        columns()
            .column(u"A.FDate"_s, u"制令日期"_s, 80)
            .column(u"T.msgText as jobTypeName"_s, u"来源类型"_s, 80)
            .column(u"A.CusOrd"_s, u"销售合约"_s, 100)
            .column(u"G.CDesc as CusName"_s, u"客户名称"_s, 120);
        documentColumns();
        useDatePanel(u"A.FDate"_s, -30);
        // Approved jobs that still have a product not computed in full.
        useCheckBox(u"只显示未完成MRP运算的已审批制令单"_s, false,
                    u"A.docStatus in (7, 8) and exists (select 1 from Pln_JobItem I where I.Mid = A.Sid and I.Qty > "
                    "coalesce((select sum(P.Qty) from Pln_JobMrp P where P.PlnJob = A.docNum and P.mfSerID = I.mfSerID), 0))"_s);
        sortBy(u"FDate"_s);
        // Runs last, because it adds the tabs to the layout the base form built and hooks
        // BaseFormDataSet's scroll.
        buildDetail();
    }

    // Created in buildDetail. loadCurrent writes to it, so it must not run before buildDetail.
    QLabel* SnapInfo = nullptr;
    DataSet Boms, Requirements;

    // The bills and requirements of the current job.
    void loadCurrent()
    {
        Session& s = session();
        // With the set closed or empty, the Sid is 0: both queries still run, return no rows, and
        // the label reports that no job is selected.
        const int sid = BaseFormDataSet.active() && !BaseFormDataSet.isEmpty() ? currentSid() : 0;
        Boms.open(s.db, u"select V.mfSerID, M.SerCode, M.CDesc, V.BomDocNum, V.BomVersion, V.BomExeDate, V.BomExpiryDate "
                        "from Pln_v_JobMainSnap V left join Mf_ItemMast M on M.Sid = V.mfSerID where V.Mid = ? order by M.SerCode, V.BomDocNum"_s,
                  {sid});
        Requirements.open(s.db, u"select M.SerCode, M.CDesc, M.Spec, sum(V.Qty) as Qty, V.RequireType, T.msgText as RequireTypeName "
                                "from Pln_v_JobItemSnap V left join Mf_ItemMast M on M.Sid = V.mfSerID "
                                "left join sys_Msg T on T.Class = 'PlnRequireType' and T.Code = V.RequireType where V.Mid = ? "
                                "group by M.SerCode, M.CDesc, M.Spec, V.RequireType, T.msgText order by M.SerCode, V.RequireType"_s,
                          {sid});
        // Three cases: no job; a job whose snapshot has no requirements, shown as not computed;
        // otherwise an empty label.
        SnapInfo->setText(sid <= 0 ? u"无选中制令单"_s : Requirements.isEmpty() ? u"(未做MRP运算)"_s : QString());
    }

private:
    void buildDetail()
    {
        // The tabs and grids are children of this form and are deleted with it. The grids only
        // point at the member data sets.
        auto* pages = new QTabWidget(this);
        pages->setObjectName(u"JobPages"_s);
        auto* req = new QWidget(pages);
        auto* rl = new QVBoxLayout(req);
        SnapInfo = new QLabel(req);
        SnapInfo->setObjectName(u"SnapInfo"_s);
        rl->addWidget(SnapInfo);
        auto* rg = new DBGrid(req);
        rg->setObjectName(u"JobRequirements"_s);
        rg->setDataSet(&Requirements);
        for (const GridColumn& c : {GridColumn{u"SerCode"_s, u"物料编码"_s, 100}, GridColumn{u"CDesc"_s, u"物料名称"_s, 120},
                                    GridColumn{u"Spec"_s, u"规格"_s, 90}, GridColumn{u"Qty"_s, u"需求数量"_s, 80},
                                    GridColumn{u"RequireTypeName"_s, u"需求类型"_s, 70}})
            rg->addColumn(c);
        rl->addWidget(rg);
        pages->addTab(req, u"物料需求"_s);
        auto* bg = new DBGrid(pages);
        bg->setDataSet(&Boms);
        for (const GridColumn& c : {GridColumn{u"SerCode"_s, u"产品编码"_s, 100}, GridColumn{u"CDesc"_s, u"产品名称"_s, 120},
                                    GridColumn{u"BomDocNum"_s, u"BOM"_s, 100}, GridColumn{u"BomVersion"_s, u"版本"_s, 60},
                                    GridColumn{u"BomExeDate"_s, u"执行日期"_s, 80}, GridColumn{u"BomExpiryDate"_s, u"失效日期"_s, 80}})
            bg->addColumn(c);
        pages->addTab(bg, u"BOM版本"_s);
        // Placed below the list in the base form's layout, which this cast takes to be a
        // QVBoxLayout.
        static_cast<QVBoxLayout*>(layout())->addWidget(pages);
        // Two small queries per row: the list of jobs is short enough to follow the cursor.
        BaseFormDataSet.afterScroll = [this](DataSet&) { runCommand(session(), [&] { loadCurrent(); }); };
    }
};
// The list and the edit form share kJobs, so both are registered under 400150.
KV_MODULE(kJobs, TfrmPln_Job);

class TfrmPln_JobE : public TEditBaseForm {
public:
    TfrmPln_JobE(Session& s, int code) : TEditBaseForm(s, code)
    {
        // qryCusName is read-only. It is filled by the lookup field FormShow adds, matching CusOrd
        // to an order code in Orders.
        header()
            .field(u"FDate"_s, u"制令日期："_s, Ctl::Date).at(0, 0)
            .field(u"jobType"_s, u"来源类型："_s, Lookup::catalogue(u"jobType"_s)).at(0, 1)
            .field(u"CusOrd"_s, u"销售合约："_s, Lookup::query(ordersSql())).at(1, 0)
            .field(u"qryCusName"_s, u"客户："_s).at(1, 1).readOnly()
            .field(u"Remark"_s, u"备注："_s, Ctl::Memo).at(2, 0).span(2);
        items()
            .column(u"Sn"_s, u"序号"_s, 40).readOnly()
            .column(u"mfSerID"_s, u"物料"_s, Lookup::items(), 120)
            .column(u"Qty"_s, u"数量"_s, 80)
            .column(u"Remark"_s, u"备注"_s, 160);
    }

protected:
    // The customer lookup and the item search are set up only on the first show, before the base
    // FormShow runs. OrderItems is handed to the item search.
    void FormShow() override
    {
        if (!isSetUp()) {
            Orders.open(session().db, ordersSql());
            EditBaseDataSet.addLookupField(u"qryCusName"_s, Orders, {u"CusOrd"_s}, {u"Code"_s}, u"Name"_s);
            BaseAddItemSearch(u"指定销售合约上的物品"_s, OrderItems);
        }
        TEditBaseForm::FormShow();
    }

    // A new job defaults to the server's date and source type 1, so it needs an order before it
    // can be saved.
    void EditBaseDataSetNewRecord() override
    {
        EditBaseDataSet[u"FDate"_s] = GetServerDate(session());
        EditBaseDataSet[u"jobType"_s] = 1;
    }

    // For an order, the item search offers its items; for stock, every item.
    void BaseCalcMfCodeIndexSQLStr() override
    {
        // The order number is spliced into the text through sql::quoted. An order not at status 7
        // offers no items. The stock branch gives a null quantity; the order branch gives each
        // line's ordered quantity in line order, so an item on two lines appears twice.
        const QString order = EditBaseDataSet[u"CusOrd"_s].asString().trimmed();
        BaseMfCodeIndexSQLStr = order.isEmpty()
                                    ? u"select M.Sid, M.Sid as mfSerID, M.SerCode as Code, M.CDesc as Name, M.Model, M.Spec, null::numeric as Qty "
                                      "from Mf_ItemMast M order by M.SerCode"_s
                                    : u"select M.Sid, M.Sid as mfSerID, M.SerCode as Code, M.CDesc as Name, M.Model, M.Spec, B.Qty "
                                      "from Sal_CusOrdItem B join Sal_CusOrdMain A on A.Sid = B.Mid join Mf_ItemMast M on M.Sid = B.mfSerID "
                                      "where A.docStatus = 7 and A.docNum = "_s
                                          + sql::quoted(order) + u" order by B.Sn"_s;
        // The base call comes after the text is set, so it works with the new query.
        TEditBaseForm::BaseCalcMfCodeIndexSQLStr();
    }

    void BaseEditItemDataSetBeforePost() override
    {
        // The base checks run first. Then a zero or negative quantity refuses the row, asking the
        // user to enter one or delete the line.
        TEditBaseForm::BaseEditItemDataSetBeforePost();
        if (BaseEditItemDataSet[u"Qty"_s].asFloat() <= 0)
            refuse(u"请输入数量或删除空行.."_s);
    }

    void EditSaveClick() override
    {
        // Checks the date first, then the pairing of source type and order: type 1 requires an
        // order, and any other type forbids one, each with its message. Only then does the base
        // save run.
        if (EditBaseDataSet[u"FDate"_s].isNull())
            refuse(u"请输入制令日期.."_s);
        checkSourceNumber(session(), EditBaseDataSet[u"jobType"_s].asInt() == 1, EditBaseDataSet[u"CusOrd"_s].asString(),
                          u"来源类型为销售计划时必须输入销售合约号.."_s, u"来源类型为非计划时不可输入销售合约号.."_s);
        TEditBaseForm::EditSaveClick();
    }

    void DocActionCheck(int act) override
    {
        Session& s = session();
        const QString order = EditBaseDataSet[u"CusOrd"_s].asString().trimmed();
        // Stock jobs and jobs without an order skip both checks below.
        if (EditBaseDataSet[u"jobType"_s].asInt() != 1 || order.isEmpty())
            return;
        // Only for action 12: the first product of this job missing from the order stops the
        // action with that product's name.
        if (act == 12)
            if (const QString item = itemNotOnOrder(s, flow(), BaseDocSid, order); !item.isEmpty())
                refuse(u"错误，销售合约"_s + order + u"中不需要"_s + item);
        QString item;
        double ordered = 0, planned = 0;
        // For actions that comparesWithSource selects, a product planned beyond the order asks
        // whether to go on. For example, ordered 100 against planned 110 shows both numbers.
        if (comparesWithSource(act) && plannedBeyondOrder(s, BaseDocSid, order, &item, &ordered, &planned))
            continueOnYes(s, u"销售合约"_s + order + u"上"_s + item + u"的数量为"_s + formatNumber(ordered) + u"，"_s + u"\n"_s
                                 + u"而包括本工作单将有"_s + formatNumber(planned) + u"，确实要继续吗？"_s);
    }

private:
    // Approved orders with their customer.
    static QString ordersSql()
    {
        // Order code and customer name. Used for the CusOrd lookup and, through Orders, for the
        // customer name field.
        return u"select A.docNum as Code, G.CDesc as Name from Sal_CusOrdMain A left join Mf_Unit G on G.UnitCode = A.CusCode "
               "where A.docStatus = 7 order by A.docNum"_s;
    }

    // Orders feeds the customer lookup; OrderItems backs the item search.
    DataSet Orders, OrderItems;
};
KV_MODULE(kJobs, TfrmPln_JobE);

} // namespace
} // namespace kv
