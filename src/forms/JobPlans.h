#pragma once
// The planning queries of the requirement run: per approved job and item what the run says is
// to be bought (type 0) or made (type 1), against the documents that name the job in their
// PlnJob column, and what is still open.  The documents come from the schema views
// Pln_v_JobPurDocs and Pln_v_JobMakeDocs (one row per job, item and document row, Kind telling
// which document); each document module adds its rows there, and the queries count them
// without a change here.  Beside them the item's stock now, which is shown, not netted: the
// run and the plans are per job.
#include "forms/QryBaseForm.h"
#include "forms/ViewBaseForm.h"

namespace kv {

struct JobPlanSide {
    int requireType;           // 0 bought, 1 made
    QString docsView;          // Pln_v_JobPurDocs or Pln_v_JobMakeDocs
    // Per document kind the columns of its approved and pending quantities (empty: none).
    struct Kind {
        QString kind, appColumn, unAppColumn;
    };
    std::vector<Kind> kinds;
    QString diffQty;           // the open quantity over the line's columns (X.PlnQty, X.PurQty …)
    QString unAppQty;          // the pending quantity shown, or empty
};

// One row per approved or unapproved-but-not-void job and item of the side: Sid (a running
// number), PlnJob, mfSerID, PlnQty, the kinds' columns, UnAppQty and diffQty.
QString jobPlanLinesSql(const JobPlanSide& side);

// The list both planning queries are: approved jobs (docStatus 7, 8) with the job's date,
// order and customer, the item, the requirement, the side's columns (declared by the module
// after the base's), the stock now and the open quantity; a date range on the job date, a
// customer box, "只显示未完成的" (open quantity above zero) and the detail from the popup.
class TJobPlanQueryForm : public TqryBaseForm {
public:
    TJobPlanQueryForm(Session& s, int code, JobPlanSide side, const QString& detailCaption);
    // Opens the detail of the current row, made by makeDetail.
    QAction* DetailAction = nullptr;
    const QString& stockTable() const { return stock_; }

protected:
    virtual TViewBaseForm* makeDetail(const QString& job, int item) = 0;
    // The stock of the items the side needs, computed before every query.
    void BeforeQuery() override;
    // After the module's own columns: the stock and the open quantity.
    void closeColumns();

private:
    JobPlanSide side_;
    QString stock_;
};

// The detail of one job and item: the documents of the given kinds (Kind names shown through
// `kindNames`), approved and pending apart, and below them where the requirement comes from
// (the job's run rows that need the item: product, bill, level and quantity).
class TJobPlanDetail : public TViewBaseForm {
public:
    TJobPlanDetail(Session& s, int code, const QString& caption, const QString& docsView, const QString& job, int item);
    // A grid of the documents of `kinds` (their captions, same order) with their partner or
    // location column captioned `partnerTitle`.
    void addDocuments(const QString& gridCaption, const QStringList& kinds, const QStringList& kindNames, const QString& partnerTitle,
                      bool first);
    // The last grid: the job's run rows that need the item.
    void addSources();

private:
    QString docsView_, job_;
    int item_;
};

} // namespace kv
