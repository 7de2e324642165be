// The production plan of the jobs (module 400435): per approved job and item the requirements
// to make (the job's products among them), against the job's subcontract orders (approved
// quantities netted, pending ones shown) and its production schedules; open = required −
// subcontracted − scheduled.  The documents are read from Pln_v_JobMakeDocs, to which
// subcontracting and scheduling add their rows (forms/JobPlans.h).
#include "forms/JobPlans.h"
#include "forms/ModuleKit.h"

namespace kv {
namespace {

const QString kDocs = u"Pln_v_JobMakeDocs"_s;

class TfrmPln_QryJobPlnVDetail : public TJobPlanDetail {
public:
    TfrmPln_QryJobPlnVDetail(Session& s, int code, const QString& job, int item)
        : TJobPlanDetail(s, code, u"查看制令单生产计划明细"_s, kDocs, job, item)
    {
        addDocuments(QString(), {u"Sbc"_s, u"Sch"_s}, {u"委外加工单"_s, u"生产排期"_s}, u"加工商/地点"_s, true);
        addSources();
    }
};

class TfrmPln_QryJobPln : public TJobPlanQueryForm {
public:
    TfrmPln_QryJobPln(Session& s, int code)
        : TJobPlanQueryForm(s, code,
                            {1, kDocs, {{u"Sbc"_s, u"SbQty"_s, u"unAppSbQty"_s}, {u"Sch"_s, u"SchAppQty"_s, u"SchUnAppQty"_s}},
                             u"X.PlnQty - X.SbQty - X.SchAppQty - X.SchUnAppQty"_s, u"X.unAppSbQty"_s},
                            u"查看制令单生产计划明细"_s)
    {
        columns()
            .column(u"A.SbQty"_s, u"委外数量"_s, 80)
            .column(u"A.unAppSbQty"_s, u"未审批委外数量"_s, 90)
            .column(u"(A.SchAppQty + A.SchUnAppQty)::numeric(18,6) as SchQty"_s, u"排期数量"_s, 80);
        closeColumns();
    }

    TViewBaseForm* makeDetail(const QString& job, int item) override { return new TfrmPln_QryJobPlnVDetail(session(), Tag(), job, item); }
};
KV_MODULE(400435, TfrmPln_QryJobPln);

} // namespace
} // namespace kv
