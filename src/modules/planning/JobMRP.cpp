// The material requirement run (module 400152): the approved job quantities still open and the
// queue waiting for the run, the stored requirements per job and product with the components
// below a requirement, and the run rows, summed or one per run.  The queue, the run and undoing
// a run row are engine/JobMrp's; the window keeps the run's module lock from its first
// change until it closes.
#include "core/Format.h"
#include "core/Services.h"
#include "core/SqlText.h"
#include "forms/DBGrid.h"
#include "engine/JobMrp.h"
#include "forms/ModuleKit.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

namespace kv {
namespace {

// A plain widget with read-only grids on three tabs: open job quantities with the waiting queue,
// stored requirements with their components, and run rows. loadAll reloads every tab for the job
// chosen in JobFilter, or for all jobs when the first entry is chosen. Queue, unqueue, undo and
// run call the engine and then reload. Each of these, and Modify, takes the module lock first and
// keeps it until release runs on close or destruction. Queue rows become editable only after
// Modify, and each change to Qty or mfBom is written at once.
class TfrmPln_JobMRP : public QWidget {
public:
    // The module number is stored as the Tag property. Buttons trigger the same QActions, so
    // clicks and actions share one path.
    TfrmPln_JobMRP(Session& s, int code) : s_(s)
    {
        setObjectName(u"TfrmPln_JobMRP"_s);
        setProperty("Tag", code);
        setWindowTitle(u"物料需求计划管理"_s);
        auto* main = new QVBoxLayout(this);
        auto* bar = new QHBoxLayout;
        bar->addWidget(new QLabel(u"制令单号："_s, this));
        JobFilter = new QComboBox(this);
        JobFilter->setObjectName(u"JobFilter"_s);
        bar->addWidget(JobFilter);
        // Run and Modify get buttons. Queue, unqueue and undo are reached by Ctrl+double-click on
        // their grids.
        RunAction = action(u"MRP运算"_s, u"RunAction"_s, [this] { RunClick(); });
        ModifyAction = action(u"修改"_s, u"ModifyAction"_s, [this] { ModifyClick(); });
        for (QAction* a : {RunAction, ModifyAction}) {
            auto* b = new QPushButton(a->text(), this);
            connect(b, &QPushButton::clicked, a, &QAction::trigger);
            bar->addWidget(b);
        }
        bar->addStretch();
        main->addLayout(bar);

        Pages = new QTabWidget(this);
        Pages->setObjectName(u"MrpPages"_s);
        // Not yet computed: the open quantities above, the queue below.
        auto* open = new QWidget(Pages);
        auto* ol = new QVBoxLayout(open);
        OpenGrid = grid(open, OpenSet, u"OpenGrid"_s, {{u"PlnJob"_s, u"制令单"_s, 100}, {u"SerCode"_s, u"物料编码"_s, 100}, {u"CDesc"_s, u"物料名称"_s, 120},
                                        {u"JobQty"_s, u"制令数"_s, 70}, {u"MrpQty"_s, u"已运算数"_s, 70}, {u"QueuedQty"_s, u"待运算数"_s, 70},
                                        {u"OpenQty"_s, u"未运算数"_s, 70}, {u"CurBom"_s, u"BOM"_s, 100}});
        ol->addWidget(OpenGrid);
        ol->addWidget(new QLabel(u"待处理的项目"_s, open));
        QueueGrid = grid(open, QueueSet, u"QueueGrid"_s, {{u"PlnJob"_s, u"制令单"_s, 100}, {u"SerCode"_s, u"物料编码"_s, 100}, {u"CDesc"_s, u"物料名称"_s, 120},
                                          {u"Qty"_s, u"待运算数"_s, 70}, {u"mfBom"_s, u"BOM"_s, 100}});
        ol->addWidget(QueueGrid);
        Progress = new QListWidget(open);
        Progress->setObjectName(u"Progress"_s);
        Progress->setMaximumHeight(80);
        ol->addWidget(Progress);
        Pages->addTab(open, u"未运算的项目"_s);
        // The requirements, and below them the components of the selected one.
        auto* res = new QWidget(Pages);
        auto* rl = new QVBoxLayout(res);
        ResultCaption = new QLabel(res);
        ResultCaption->setObjectName(u"ResultCaption"_s);
        rl->addWidget(ResultCaption);
        ResultGrid = grid(res, ResultSet, u"ResultGrid"_s, {{u"PlnJob"_s, u"制令单"_s, 100}, {u"ProdCode"_s, u"产品编码"_s, 100}, {u"ItemCode"_s, u"物料编码"_s, 100},
                                           {u"ItemName"_s, u"物料名称"_s, 120}, {u"Qty"_s, u"数量"_s, 80}, {u"Uom"_s, u"单位"_s, 50},
                                           {u"Color"_s, u"颜色"_s, 60}, {u"TypeName"_s, u"需求类型"_s, 60}});
        rl->addWidget(ResultGrid);
        ChildCaption = new QLabel(u"下级物料列表"_s, res);
        ChildCaption->setObjectName(u"ChildCaption"_s);
        rl->addWidget(ChildCaption);
        rl->addWidget(grid(res, ChildSet, u"ChildGrid"_s, {{u"ItemCode"_s, u"物料编码"_s, 100}, {u"ItemName"_s, u"物料名称"_s, 120},
                                           {u"Qty"_s, u"数量"_s, 80}, {u"TypeName"_s, u"需求类型"_s, 60}}));
        Pages->addTab(res, u"物料需求列表"_s);
        // Computed: the run rows.
        auto* done = new QWidget(Pages);
        auto* dl = new QVBoxLayout(done);
        ByRunTime = new QCheckBox(u"按运算时间检视"_s, done);
        ByRunTime->setObjectName(u"ByRunTime"_s);
        dl->addWidget(ByRunTime);
        DoneGrid = grid(done, DoneSet, u"DoneGrid"_s, {{u"PlnJob"_s, u"制令单"_s, 100}, {u"SerCode"_s, u"物料编码"_s, 100}, {u"CDesc"_s, u"物料名称"_s, 120},
                                        {u"mfBom"_s, u"BOM"_s, 100}, {u"Qty"_s, u"数量"_s, 80}, {u"MrpDateTime"_s, u"运算时间"_s, 130}});
        dl->addWidget(DoneGrid);
        Pages->addTab(done, u"已运算的项目"_s);
        main->addWidget(Pages);

        QueueAction = action(u"加入待处理的项目"_s, u"QueueAction"_s, [this] { QueueClick(); });
        DeleteQueueAction = action(u"删除待处理的项目"_s, u"DeleteQueueAction"_s, [this] { DeleteQueueClick(); });
        UndoAction = action(u"还原为未运算"_s, u"UndoAction"_s, [this] { UndoClick(); });
        // With Ctrl held, double-clicking an open row queues it, a queue row deletes it, and a run
        // row undoes it.
        ctrlDoubleClick(OpenGrid, QueueAction);
        ctrlDoubleClick(QueueGrid, DeleteQueueAction);
        ctrlDoubleClick(DoneGrid, UndoAction);
        QueueGrid->setReadOnly(true);
        // A changed queue row is written at once; a refused change shows the row as stored.
        QueueSet.onFieldChange = [this](DataSet&, const Field& f) {
            // loading_ is true while loadQueue opens the set, so filling the grid writes nothing.
            // Field names are compared without regard to case, and fields other than Qty and mfBom
            // are ignored.
            if (loading_ || (f.name.compare(u"Qty"_s, Qt::CaseInsensitive) != 0 && f.name.compare(u"mfBom"_s, Qt::CaseInsensitive) != 0))
                return;
            const int sid = QueueSet.value(u"Sid"_s).toInt();
            runCommand(s_, [&] {
                try {
                    changeQueueRow(s_, sid, QueueSet.value(u"Qty"_s), QueueSet.value(u"mfBom"_s).toString());
                } catch (...) {
                    // The reload is deferred to the event loop because this runs inside the set's
                    // own field-change handler. The exception is then rethrown to runCommand.
                    QTimer::singleShot(0, this, [this] { runCommand(s_, [&] { loadQueue(); }); });
                    throw;
                }
            });
        };
        // Moving in the requirements reloads the components of the new row.
        ResultSet.afterScroll = [this](DataSet&) { runCommand(s_, [&] { loadChildren(); }); };
        connect(ByRunTime, &QCheckBox::toggled, this, [this] { runCommand(s_, [&] { loadDone(); }); });
        // Choosing a job reloads every grid but not the job list itself.
        connect(JobFilter, &QComboBox::activated, this, [this] { runCommand(s_, [&] { loadAll(); }); });
        // The jobs load first, so the combo's first entry, for all jobs, is current when loadAll
        // calls job().
        loadJobs();
        loadAll();
    }

    // The destructor releases as well, covering destruction without a close event. release does
    // nothing when the lock is not held.
    ~TfrmPln_JobMRP() override { release(); }

    DataSet OpenSet, QueueSet, ResultSet, ChildSet, DoneSet, Jobs;
    QComboBox* JobFilter = nullptr;
    QCheckBox* ByRunTime = nullptr;
    QTabWidget* Pages = nullptr;
    DBGrid *OpenGrid = nullptr, *QueueGrid = nullptr, *ResultGrid = nullptr, *DoneGrid = nullptr;
    QLabel *ResultCaption = nullptr, *ChildCaption = nullptr;
    QListWidget* Progress = nullptr;
    QAction *RunAction = nullptr, *ModifyAction = nullptr, *QueueAction = nullptr, *DeleteQueueAction = nullptr, *UndoAction = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        // The lock is dropped only when the window closes, never when an action ends.
        runCommand(s_, [&] { release(); });
        QWidget::closeEvent(e);
    }

private:
    // Each action wraps its function in runCommand, so every trigger, from a button or a
    // double-click, goes through the same call. The action is owned by this widget.
    QAction* action(const QString& text, const QString& name, std::function<void()> fn)
    {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, fn] { runCommand(s_, fn); });
        addAction(a);
        return a;
    }
    // Builds a read-only grid bound to ds, with the columns in the given order.
    static DBGrid* grid(QWidget* parent, DataSet& ds, const QString& name, const std::vector<GridColumn>& columns)
    {
        auto* g = new DBGrid(parent);
        g->setObjectName(name);
        g->setDataSet(&ds);
        g->setReadOnly(true);
        for (const GridColumn& c : columns)
            g->addColumn(c);
        return g;
    }
    // A double-click without Ctrl does nothing.
    void ctrlDoubleClick(DBGrid* g, QAction* a)
    {
        connect(g, &DBGrid::activated, this, [a] {
            if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
                a->trigger();
        });
    }
    // Index 0 is the entry for all jobs, giving an empty string; any other index gives the
    // document number stored as the item's data.
    QString job() const { return JobFilter->currentIndex() > 0 ? JobFilter->currentData().toString() : QString(); }
    // The rows of one job, or of all: `column` names the job.
    QString jobCondition(const QString& column) const
    {
        // With a job, gives the column, " = ", and the quoted number; with none, gives true, so a
        // caller's "where" still parses.
        return job().isEmpty() ? u"true"_s : column + u" = "_s + sql::quoted(job());
    }

    void loadJobs()
    {
        // Offers only status-7 jobs, newest number first. Clearing and refilling makes the first
        // entry, for all jobs, current again.
        Jobs.open(s_.db, u"select docNum from Pln_JobMain where docStatus = 7 order by docNum desc"_s);
        JobFilter->clear();
        JobFilter->addItem(u"全部"_s, QString());
        for (Jobs.first(); !Jobs.eof(); Jobs.next())
            JobFilter->addItem(Jobs.value(u"docNum"_s).toString(), Jobs.value(u"docNum"_s));
    }
    void loadAll()
    {
        // The requirements group result rows by job, product, component and type. Sid is the
        // lowest grouped row's Sid, and Nodes lists every grouped row as Mid:Sn, which
        // loadChildren matches against ParentSn.
        OpenSet.open(s_.db, jobOpenQuantitiesSql(job()));
        loadQueue();
        ResultSet.open(s_.db, u"select min(R.Sid) as Sid, P.PlnJob, P.mfSerID, PM.SerCode as ProdCode, PM.CDesc as ProdName, R.ItemMfSerID, "
                              "M.SerCode as ItemCode, M.CDesc as ItemName, sum(R.Qty) as Qty, M.BasUom as Uom, M.Color, R.RequireType, "
                              "T.msgText as TypeName, string_agg(R.Mid || ':' || R.Sn, ',') as Nodes "
                              "from Pln_JobMrpResult R join Pln_JobMrp P on P.Sid = R.Mid left join Mf_ItemMast M on M.Sid = R.ItemMfSerID "
                              "left join Mf_ItemMast PM on PM.Sid = P.mfSerID left join sys_Msg T on T.Class = 'PlnRequireType' and T.Code = R.RequireType "
                              "where "_s
                                  + jobCondition(u"P.PlnJob"_s)
                                  + u" group by P.PlnJob, P.mfSerID, PM.SerCode, PM.CDesc, R.ItemMfSerID, M.SerCode, M.CDesc, M.BasUom, M.Color, "
                                    "R.RequireType, T.msgText order by P.PlnJob desc, PM.SerCode, M.SerCode"_s);
        // Children depend on the current requirement, so they load after ResultSet.
        loadChildren();
        loadDone();
    }
    void loadQueue()
    {
        // Guards the field-change handler while the set is filled. An exception from open would
        // leave the flag set.
        loading_ = true;
        QueueSet.open(s_.db, u"select Q.Sid, Q.PlnJob, Q.mfSerID, M.SerCode, M.CDesc, Q.Qty, Q.mfBom from Pln_JobToBeMrp Q "
                             "left join Mf_ItemMast M on M.Sid = Q.mfSerID where "_s
                                 + jobCondition(u"Q.PlnJob"_s) + u" order by Q.Sid"_s);
        loading_ = false;
    }
    void loadChildren()
    {
        // With no requirement, the children are opened from a query with the same columns but no
        // rows, and both captions show no records.
        if (ResultSet.isEmpty()) {
            ResultCaption->setText(u"无记录"_s);
            ChildCaption->setText(u"无记录"_s);
            ChildSet.open(s_.db, u"select null::text as ItemCode, null::text as ItemName, null::numeric as Qty, null::text as TypeName where 1=2"_s);
            return;
        }
        const QString qty = formatNumber(ResultSet.value(u"Qty"_s).toDouble());
        const QString unit = ResultSet.value(u"Uom"_s).toString();
        const QString item = ResultSet.value(u"ItemName"_s).toString();
        // Example caption: job J1, product P needs 12 pcs of item X, with the type name. The
        // children query's first parameter is the requirement type and must equal 1, so a
        // requirement of any other type lists no children.
        ResultCaption->setText(u"制令单"_s + ResultSet.value(u"PlnJob"_s).toString() + u"上生产"_s + ResultSet.value(u"ProdName"_s).toString()
                               + u"需要"_s + qty + unit + item + u"("_s + ResultSet.value(u"TypeName"_s).toString() + u")"_s);
        // The rows whose parent is one of this requirement's rows, within the same run rows.
        ChildSet.open(s_.db, u"select M.SerCode as ItemCode, M.CDesc as ItemName, sum(R.Qty) as Qty, T.msgText as TypeName "
                             "from Pln_JobMrpResult R left join Mf_ItemMast M on M.Sid = R.ItemMfSerID "
                             "left join sys_Msg T on T.Class = 'PlnRequireType' and T.Code = R.RequireType "
                             "where ?::integer = 1 and (R.Mid::text || ':' || R.ParentSn) = any(string_to_array(?, ',')) "
                             "group by M.SerCode, M.CDesc, R.RequireType, T.msgText order by M.SerCode"_s,
                     {ResultSet.value(u"RequireType"_s).toInt(), ResultSet.value(u"Nodes"_s).toString()});
        // An empty child list sets the caption to no records.
        ChildCaption->setText(ChildSet.isEmpty() ? u"无记录"_s : qty + unit + item + u"需要的下级物料"_s);
    }
    void loadDone()
    {
        const QString where = u" where "_s + jobCondition(u"P.PlnJob"_s);
        // Unchecked: one row per job, product and bill, with the summed quantity, the latest run
        // time and no Sid. Checked: one row per run with its Sid, which UndoClick needs.
        DoneSet.open(s_.db, ByRunTime->isChecked()
                                ? u"select P.Sid, P.PlnJob, P.mfSerID, M.SerCode, M.CDesc, P.mfBom, P.Qty, P.MrpDateTime from Pln_JobMrp P "
                                  "left join Mf_ItemMast M on M.Sid = P.mfSerID"_s
                                      + where + u" order by P.MrpDateTime desc, P.Sn"_s
                                : u"select P.PlnJob, P.mfSerID, M.SerCode, M.CDesc, P.mfBom, sum(P.Qty) as Qty, max(P.MrpDateTime) as MrpDateTime "
                                  "from Pln_JobMrp P left join Mf_ItemMast M on M.Sid = P.mfSerID"_s
                                      + where + u" group by P.PlnJob, P.mfSerID, M.SerCode, M.CDesc, P.mfBom order by P.PlnJob desc, M.SerCode"_s);
    }

    void lock()
    {
        // locked_ is set only after takeJobMrpLock returns, so a failed take leaves it false.
        takeJobMrpLock(s_);
        locked_ = true;
    }
    void release()
    {
        if (locked_)
            releaseJobMrpLock(s_);
        locked_ = false;
    }

    void QueueClick()
    {
        // The lock is taken even when there is nothing to queue, and it is kept until close.
        lock();
        if (OpenSet.isEmpty())
            return;
        queueJobItem(s_, OpenSet.value(u"PlnJob"_s).toString(), OpenSet.value(u"mfSerID"_s).toInt());
        loadAll();
    }
    void ModifyClick()
    {
        lock();
        // Editing stays enabled until the window closes; changes are written by the handler set in
        // the constructor.
        QueueGrid->setReadOnly(false);
        QueueGrid->setToolTip(u"按Ctrl键，双击删除"_s);
    }
    void DeleteQueueClick()
    {
        lock();
        if (QueueSet.isEmpty())
            return;
        deleteQueueRow(s_, QueueSet.value(u"Sid"_s).toInt());
        loadAll();
    }
    void UndoClick()
    {
        // Undo needs the per-run rows, since the summed view has no Sid.
        if (!ByRunTime->isChecked())
            refuse(s_, u"请先选中按运算时间检视.."_s);
        lock();
        if (DoneSet.isEmpty())
            return;
        undoJobMrpRow(s_, DoneSet.value(u"Sid"_s).toInt());
        loadAll();
    }
    void RunClick()
    {
        lock();
        Progress->clear();
        // offending stays 0 unless the run reports a queue Sid. On failure that queue row is made
        // current before the exception is rethrown.
        int offending = 0;
        try {
            // Progress lines are added to the list as the run reports them.
            RunJobMrp(s_, [this](const QString& t) { Progress->addItem(t); }, &offending);
        } catch (...) {
            if (offending)
                QueueSet.locate(u"Sid"_s, offending);
            throw;
        }
        // After a run the job list is reread, which resets the filter to all jobs, and then every
        // grid reloads.
        loadJobs();
        loadAll();
    }

    Session& s_;
    bool locked_ = false, loading_ = false;
};
KV_MODULE(400152, TfrmPln_JobMRP);

} // namespace
} // namespace kv
