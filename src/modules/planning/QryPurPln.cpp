// The purchase plan of the jobs (module 400430): per approved job and item the requirements to
// buy, against the job's purchase orders and customer-supplied plans (approved quantities
// netted, pending ones shown) and its purchase requests (shown, not netted); open = required −
// ordered − supplied.  The documents are read from Pln_v_JobPurDocs, to which purchasing adds
// its rows (forms/JobPlans.h).
#include "forms/JobPlans.h"
#include "forms/ModuleKit.h"

namespace kv {
namespace {

const QString kDocs = u"Pln_v_JobPurDocs"_s;

class TfrmPln_QryPurPlnVDetail : public TJobPlanDetail {
public:
    TfrmPln_QryPurPlnVDetail(Session& s, int code, const QString& job, int item)
        : TJobPlanDetail(s, code, u"查看备料计划明细"_s, kDocs, job, item)
    {
        addDocuments(QString(), {u"Pur"_s, u"Cpm"_s}, {u"采购定单"_s, u"客供计划单"_s}, u"供应商/客户"_s, true);
        addDocuments(u"请购单"_s, {u"Req"_s}, {u"请购单"_s}, u"仓库"_s, false);
        addSources();
    }
};

class TfrmPln_QryPurPln : public TJobPlanQueryForm {
public:
    TfrmPln_QryPurPln(Session& s, int code)
        : TJobPlanQueryForm(s, code,
                            {0, kDocs,
                             {{u"Pur"_s, u"PurQty"_s, u"unAppPurQty"_s}, {u"Cpm"_s, u"CpmQty"_s, u"unAppCpmQty"_s},
                              {u"Req"_s, u"ReqQty"_s, u"unAppReqQty"_s}},
                             u"X.PlnQty - X.PurQty - X.CpmQty"_s, u"X.unAppPurQty + X.unAppCpmQty"_s},
                            u"查看备料计划明细"_s)
    {
        columns()
            .column(u"A.PurQty"_s, u"采购数量"_s, 80)
            .column(u"A.CpmQty"_s, u"客供数量"_s, 80)
            .column(u"A.UnAppQty"_s, u"未审批数量"_s, 80)
            .column(u"A.ReqQty"_s, u"请购数量"_s, 80)
            .column(u"A.unAppReqQty"_s, u"未审批请购数量"_s, 90);
        closeColumns();
    }

    TViewBaseForm* makeDetail(const QString& job, int item) override { return new TfrmPln_QryPurPlnVDetail(session(), Tag(), job, item); }
};
KV_MODULE(400430, TfrmPln_QryPurPln);

} // namespace
} // namespace kv
