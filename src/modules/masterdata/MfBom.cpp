// Bills of materials (module 200250): for one product the components per unit with their
// wastage, the processing steps with their times and prices, and an optional by-product.
// Versions pass the status workflow; approving one voids the versions it replaces from its
// start date.  Submitting needs a stored, current hierarchy (engine/Bom.h).
#include "core/Db.h"
#include "core/SqlText.h"
#include "engine/Bom.h"
#include "forms/DBGrid.h"
#include "forms/FieldControls.h"
#include "forms/ItemClassTree.h"
#include "forms/ModuleKit.h"
#include "engine/Numbering.h"
#include "forms/PageRows.h"
#include "forms/RadioFilter.h"
#include "security/Rights.h"

#include <QtCore/QTimer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace kv {
namespace {

// Provides a query form that lists bills of materials and an edit form that maintains one bill
// with its component rows and process rows. The list form filters by item class, product type and
// status group. On each row change it loads the stored hierarchy into three tabs, where it can
// also be rebuilt, read fresh or compared between versions. The edit form checks the header and
// process rows before saving and proposes the next version when a product is chosen. Around the
// status workflow it requires a current stored hierarchy before the code 12 action. After each
// status change it stamps or clears the snapshot's check and approval fields.
constexpr int kBom = 200250;

class TfrmMF_BOM : public TqryBaseForm {
public:
    TfrmMF_BOM(Session& s, int code) : TqryBaseForm(s, code)
    {
        // The product, customer and by-product joins are all left joins, so a bill still lists
        // when any of them is missing.
        from(u"Mf_BomMain A left join Mf_ItemMast B on A.mfSerID=B.Sid left join Mf_Unit C on A.CusSid=C.Sid "
             "left join Mf_ItemMast P on A.ByProdMfSerID=P.Sid"_s);
        columns()
            .column(u"B.SerCode as mfSerCode"_s, u"产品编码"_s, 110)
            .column(u"B.CDesc as mfName"_s, u"产品名称"_s, 140)
            .column(u"B.Model as mfModel"_s, u"型号"_s, 80)
            .column(u"B.Spec as mfSpec"_s, u"规格"_s, 100)
            .column(u"A.MainVersion || '/' || A.Version as fullVersionStr"_s, u"版本"_s, 50)
            .column(u"A.ExeDate"_s, u"开始执行日期"_s, 90)
            .column(u"C.CDesc as CustomerName"_s, u"客户"_s, 100)
            .column(u"P.CDesc as ByProdName"_s, u"副产品"_s, 100)
            .column(u"A.ByProdRate"_s, u"副产品率"_s, 70);
        documentColumns();
        // The fourth choice has an empty condition and is the default (index 3), so every status
        // is shown at first.
        useRadioGroup({u"已生效"_s, u"未生效"_s, u"已失效"_s, u"全部"_s},
                      {u"A.docStatus in (7,8)"_s, u"A.docStatus not in(7,8,9)"_s, u"A.docStatus=9"_s, QString()}, 3);
        // Picking another class node reruns the query with the new tree condition.
        addItemClassTreeRefresh(s, BaseTreeView, [this] { runConditions(true); });
        sortBy(u"mfSerCode"_s);
        // Its third choice adds no condition; see BuildConditions.
        TypeGroup = addRadioFilter(*this, u"RadioGroupType"_s, {u"成品"_s, u"半成品"_s, u"全部"_s});
        auto* panel = findChild<QWidget*>(u"Panel1"_s);
        auto* row = static_cast<QHBoxLayout*>(panel->layout());
        // The two buttons are appended to Panel1's horizontal layout, which is therefore assumed
        // to be a QHBoxLayout.
        for (const auto& [name, text, fn] : {std::tuple{u"BomUpdate"_s, u"更新"_s, &TfrmMF_BOM::UpdateHierarchyClick},
                                             std::tuple{u"BomRead"_s, u"读取"_s, &TfrmMF_BOM::ReadLatestClick}}) {
            auto* b = new QPushButton(text, panel);
            b->setObjectName(name);
            // The init-capture copies the member pointer into the lambda. The tuple it is bound to
            // lives in an initializer list whose array ends with the loop, so a reference capture
            // would dangle by the time a button is clicked.
            connect(b, &QPushButton::clicked, this, [this, fn = fn] { runCommand(session(), [&] { (this->*fn)(); }); });
            row->addWidget(b);
        }
        // Needs to run after the base constructor has given the form its vertical layout, which
        // buildPages casts and extends.
        buildPages();
    }

    void FormShow() override
    {
        // The class tree is filled only on the first show; later shows keep the user's node.
        if (!shownOnce())
            loadItemClassTree(session(), BaseTreeView);
        TqryBaseForm::FormShow();
        BaseTreeView->setVisible(true);
    }

    void BuildConditions(bool requery) override
    {
        // Restricts the list to the product class of the selected tree node, using the product's
        // SerType and upCode.
        BaseQryConditions << itemClassNodeSql(session(), itemClassNode(BaseTreeView->currentItem()), u"B.SerType"_s, u"B.upCode"_s);
        // Choices 0 and 1 map directly to B.Type=0 and B.Type=1; choice 2 adds nothing, so both
        // types show.
        if (const int t = TypeGroup.choice(); t == 0 || t == 1)
            BaseQryConditions << u"B.Type="_s + QString::number(t);
        TqryBaseForm::BuildConditions(requery);
    }

    // "更新": stores the current row's hierarchy, while the bill is still being edited.
    void UpdateHierarchyClick()
    {
        Session& s = session();
        const int sid = currentSid();
        if (sid == 0)
            refuse(u"没有文件.."_s);
        // Requires the change right on this module before anything is touched.
        CheckAuthority(s, s.SysLogUserCode, u"Chg"_s, Tag(), 0, {}, true, false, {});
        const QString num = BaseFormDataSet.value(u"docNum"_s).toString().trimmed();
        if (s.prompter.question(u"确实需要更新"_s + num + u"的层次结构吗？"_s) != Answer::Yes)
            throw Abort{};
        // The status is reread from the database rather than the grid row, so a bill moved on by
        // another user since the list was loaded is still refused unless it is in status 1.
        if (s.db.scalar(u"select docStatus from Mf_BomMain where Sid = ?"_s, {sid}).toInt() != 1)
            refuse(u"只有编辑状态中的文件方可更新层次结构，选定的文件已经不在编辑状态中.."_s);
        // true makes the build store the hierarchy under this bill; ReadLatestClick passes false.
        BuildBomSnapshot(s, sid, true);
        s.prompter.message(u"BOM信息更新完毕.."_s);
    }

    // "读取": the latest structure of the current row, built without storing it.
    void ReadLatestClick()
    {
        const int sid = currentSid();
        if (sid == 0)
            refuse(u"没有文件.."_s);
        BuildBomSnapshot(session(), sid, false);
        // actQty is derived here, not stored: sumQty 2 with sumWastage 0.05 gives 2 × 1.05 = 2.1.
        // The rows come from the work table the unstored build just filled.
        Latest.open(session().db, u"select *, sumQty * (sumWastage + 1) as actQty from "_s + QString::fromLatin1(kBomSnapWork) + u" order by Sn"_s);
        // Index 1 is the "最新结构" tab, given by the order of addTab calls in buildPages.
        BomPages->setCurrentIndex(1);
    }

    // The stored hierarchy, its snapshot time (with the hint when an item changed since), and
    // the versions to compare, for the current row; on each row change, after a short pause,
    // and not again for the same row as saved at the same time.
    void loadCurrent()
    {
        Session& s = session();
        const int sid = currentSid();
        const QDateTime crDate = BaseFormDataSet.isEmpty() ? QDateTime() : BaseFormDataSet.value(u"CrDate"_s).toDateTime();
        // Skips reloading when both the row and its CrDate are unchanged, so a save that alters
        // CrDate reloads the same row.
        if (sid == loadedSid_ && crDate == loadedCrDate_)
            return;
        loadedSid_ = sid;
        loadedCrDate_ = crDate;
        Hierarchy.open(s.db, u"select *, sumQty * (sumWastage + 1) as actQty from MF_BomItemSnap where Mid = ? order by Sn"_s, {sid});
        // The flag is true when the head snapshot or any of its item snapshots has chgAfterApp
        // set. It drives the warning appended to the time.
        Result head = s.db.run(u"select to_char(SnapDateTime, 'YYYY-MM-DD HH24:MI:SS'), chgAfterApp or exists (select 1 from MF_BomItemSnap "
                               "where Mid = ? and chgAfterApp) from MF_BomMainSnap where BomSid = ? and DocSid = ?"_s,
                               {sid, sid, sid});
        // With no snapshot row the label is cleared rather than showing a stale time.
        SnapInfo->setText(head.rows() == 0 ? QString()
                                           : u"层次结构保存时间："_s + head.text(0, 0)
                                                 + (head.value(0, 1).toBool() ? u"  请注意：此BOM层次结构保存后所引用的物料有变更"_s : QString()));
        // Both combos get the same list: every version of this row's product that has its own
        // snapshot, ordered by main and minor version, plus "最新结构" with data 0 last.
        for (QComboBox* c : {VersionA, VersionB}) {
            c->clear();
            Result v = s.db.run(u"select B.Sid, B.MainVersion || '/' || B.Version from Mf_BomMain B where B.mfSerID = "
                                "(select mfSerID from Mf_BomMain where Sid = ?) and exists (select 1 from MF_BomMainSnap S "
                                "where S.BomSid = B.Sid and S.DocSid = B.Sid) order by B.MainVersion, B.Version"_s,
                                {sid});
            for (int i = 0; i < v.rows(); ++i)
                c->addItem(v.text(i, 1), v.value(i, 0));
            c->addItem(u"最新结构"_s, 0);
        }
    }

    // "比较": the two chosen versions of the current row's product.
    void CompareClick()
    {
        const int sid = currentSid();
        if (sid == 0)
            refuse(u"没有文件.."_s);
        // The combo data are bill Sids, or 0 for the "最新结构" entry. The current row's Sid is passed
        // as the third argument.
        CompareBomSnapshots(session(), VersionA->currentData().toInt(), VersionB->currentData().toInt(), sid);
        Compare.open(session().db, u"select * from Bom_Compare order by Kind, ItemCode"_s);
        BomPages->setCurrentIndex(2);
    }

    // Latest, Hierarchy and Compare back the three tabs' grids; Latest and Compare are reopened
    // only by the buttons.
    DataSet Latest, Hierarchy, Compare;
    RadioFilter TypeGroup;
    QTabWidget* BomPages = nullptr;
    QLabel* SnapInfo = nullptr;
    QComboBox *VersionA = nullptr, *VersionB = nullptr;

private:
    // Starts at -1, which no row Sid equals, so the first loadCurrent always loads, even for an
    // empty list (Sid 0).
    int loadedSid_ = -1;
    QDateTime loadedCrDate_;

    // Builds the grid shared by the stored and the latest tab, so both show the same columns,
    // including the derived actQty.
    static DBGrid* snapGrid(QWidget* parent, DataSet& ds)
    {
        auto* g = new DBGrid(parent);
        g->setDataSet(&ds);
        for (const GridColumn& c : {GridColumn{u"Sn"_s, u"层次"_s, 110}, GridColumn{u"ItemCode"_s, u"物料编码"_s, 100},
                                    GridColumn{u"qryItemName"_s, u"物料名称"_s, 120}, GridColumn{u"qryItemSpec"_s, u"规格"_s, 90},
                                    GridColumn{u"qryItemEngUom"_s, u"工程单位"_s, 60}, GridColumn{u"orgQty"_s, u"用量"_s, 70},
                                    GridColumn{u"orgWastage"_s, u"损耗率"_s, 60}, GridColumn{u"actQty"_s, u"实际用量"_s, 80},
                                    GridColumn{u"qryRequireTypeName"_s, u"来源类型"_s, 60}, GridColumn{u"qryVendorName"_s, u"供应商"_s, 100},
                                    GridColumn{u"curBomDocNum"_s, u"所属BOM"_s, 100}})
            g->addColumn(c);
        return g;
    }

    void buildPages()
    {
        // Tab order is relied on by index: 0 stored hierarchy, 1 latest structure, 2 version
        // comparison.
        BomPages = new QTabWidget(this);
        BomPages->setObjectName(u"BomPages"_s);
        auto* stored = new QWidget(BomPages);
        auto* sl = new QVBoxLayout(stored);
        SnapInfo = new QLabel(stored);
        SnapInfo->setObjectName(u"SnapInfo"_s);
        sl->addWidget(SnapInfo);
        sl->addWidget(snapGrid(stored, Hierarchy));
        BomPages->addTab(stored, u"层次结构"_s);
        BomPages->addTab(snapGrid(BomPages, Latest), u"最新结构"_s);
        auto* cmp = new QWidget(BomPages);
        auto* cl = new QVBoxLayout(cmp);
        auto* bar = new QHBoxLayout;
        VersionA = new QComboBox(cmp);
        VersionA->setObjectName(u"VersionA"_s);
        VersionB = new QComboBox(cmp);
        VersionB->setObjectName(u"VersionB"_s);
        auto* go = new QPushButton(u"比较"_s, cmp);
        go->setObjectName(u"BomCompare"_s);
        // Runs CompareClick through runCommand, as the toolbar buttons do.
        connect(go, &QPushButton::clicked, this, [this] { runCommand(session(), [&] { CompareClick(); }); });
        for (QWidget* w : {static_cast<QWidget*>(VersionA), static_cast<QWidget*>(VersionB), static_cast<QWidget*>(go)})
            bar->addWidget(w);
        bar->addStretch();
        cl->addLayout(bar);
        auto* g = new DBGrid(cmp);
        g->setDataSet(&Compare);
        for (const GridColumn& c : {GridColumn{u"KindName"_s, u"变更类型"_s, 100}, GridColumn{u"ItemCode"_s, u"物料编码"_s, 100},
                                    GridColumn{u"ItemName"_s, u"物料名称"_s, 120}, GridColumn{u"QtyDiff"_s, u"用量差异"_s, 80},
                                    GridColumn{u"WastageDiff"_s, u"损耗差异"_s, 80}})
            g->addColumn(c);
        cl->addWidget(g);
        BomPages->addTab(cmp, u"版本比较"_s);
        static_cast<QVBoxLayout*>(layout())->addWidget(BomPages);
        // The single-shot timer is restarted on every scroll, so while the user moves quickly
        // through rows only the row reached 300 ms after the last move is loaded.
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(300);
        connect(timer, &QTimer::timeout, this, [this] { runCommand(session(), [&] { loadCurrent(); }); });
        BaseFormDataSet.afterScroll = [timer](DataSet&) { timer->start(); };
    }
};
KV_MODULE(kBom, TfrmMF_BOM);

class TfrmMF_BomE : public TEditBaseForm {
public:
    TfrmMF_BomE(Session& s, int code) : TEditBaseForm(s, code)
    {
        const QString proc = u"加工工序"_s;
        header()
            .field(u"mfSerID"_s, u"产品编码："_s, Lookup::query(u"select Sid as Code, SerCode || ' ' || CDesc as Name from Mf_ItemMast "
                                                             "where Type in (0, 1) order by SerCode"_s))
            .at(0, 0).tag(kTagNewOnly)
            .field(u"CusSid"_s, u"客户："_s, Lookup::query(u"select Sid as Code, CDesc as Name from Mf_Unit where IsCus order by UnitCode"_s))
            .at(0, 1)
            .field(u"MainVersion"_s, u"主版本号："_s).at(1, 0)
            .field(u"Version"_s, u"次版本号："_s).at(1, 1)
            .field(u"ExeDate"_s, u"文件开始执行日期："_s, Ctl::Date).at(2, 0)
            .field(u"ProcCurCode"_s, u"工序工价币种："_s, Lookup::currencies()).at(2, 1)
            .field(u"ByProdMfSerID"_s, u"副产品："_s, Lookup::query(u"select Sid as Code, SerCode || ' ' || CDesc as Name from Mf_ItemMast "
                                                                 "where IsByProduct order by SerCode"_s))
            .at(3, 0)
            .field(u"ByProdRate"_s, u"副产品率："_s).at(3, 1)
            .field(u"Spec"_s, u"说明："_s, Ctl::Memo).at(4, 0).span(2)
            .ownPage(proc);
        items()
            .column(u"Sn"_s, u"序号"_s, 40).readOnly()
            .column(u"mfSerID"_s, u"物料"_s, Lookup::query(u"select Sid, SerCode as Code, CDesc as Name from Mf_ItemMast where not IsMould order by SerCode"_s, u"Sid"_s), 120)
            .column(u"Qty"_s, u"用量"_s, 80)
            .column(u"Wastage"_s, u"损耗率"_s, 70)
            .column(u"requireType"_s, u"来源类型"_s, Lookup::catalogue(u"mfRequireType"_s), 70)
            .column(u"Vendor"_s, u"供应商"_s, Lookup::vendors(), 90)
            .column(u"UnitWtG"_s, u"单重(克)"_s, 70).readOnly()
            .column(u"calTotEngWt"_s, u"重量(克)"_s, 80).readOnly()
            .column(u"Remark"_s, u"备注"_s, 120);
    }

    // Process rows live in Mf_BomProc and are linked to the header by Mid.
    PageRows Proc{*this, u"Mf_BomProc"_s, u"Mid"_s, u"ProcDataSet"_s};
    DataSet Items;

    void FormShow() override
    {
        Session& s = session();
        // The item list, lookup and calc fields, handlers and process grid are set up once. Later
        // shows only reload the process rows.
        if (!isSetUp()) {
            Items.setName(u"ItemsDataSet"_s);
            // WtG scales Wt by 1000 and by EngUomRate, taken as 1 when null: Wt 0.02 with no rate
            // gives 20.
            Items.open(s.db, u"select Sid, SerCode, CDesc, DefaultVenCode, Wt * 1000 * coalesce(EngUomRate, 1) as WtG from Mf_ItemMast "
                             "where not IsMould order by SerCode"_s);
            DataSet& it = BaseEditItemDataSet;
            it.addLookupField(u"UnitWtG"_s, Items, {u"mfSerID"_s}, {u"Sid"_s}, u"WtG"_s);
            it.addCalcField(u"calTotEngWt"_s, 1);
            // The line weight is quantity times unit weight, for example Qty 3 × UnitWtG 12.5 =
            // 37.5.
            it.onCalcFields = [](DataSet& d) { d[u"calTotEngWt"_s] = d[u"Qty"_s].asFloat() * d[u"UnitWtG"_s].asFloat(); };
            // The component's default vendor fills an empty vendor.
            it.onFieldChange = [this](DataSet& d, const Field& f) {
                // The vendor is filled only when it is blank and the chosen Sid is found in Items,
                // so a vendor the user typed is never overwritten.
                if (f.name.compare(u"mfSerID"_s, Qt::CaseInsensitive) == 0 && d[u"Vendor"_s].asString().trimmed().isEmpty()
                    && Items.locate(u"Sid"_s, d[u"mfSerID"_s].value()))
                    d[u"Vendor"_s] = Items.value(u"DefaultVenCode"_s);
            };
            BaseAddItemSearch(u"选择物料"_s, Items);
            Proc.check = [this](DataSet& p) { checkProcRow(p); };
            // Opens the process rows empty (Mid 0) so the auto-copy below has a dataset to
            // register.
            Proc.load(0);
            BaseAddAutoCopyDataset(Proc.rows, u"Mf_BomProc"_s, u"Mid"_s, u"order by Sn"_s);
            setUp();
            // The prices only for users with the price right.
            Proc.build(u"加工工序"_s, u"ProcGrid"_s,
                       {GridColumn{u"Sn"_s, u"序号"_s, 40}, GridColumn{u"ProCode"_s, u"工序代码"_s, 80}, GridColumn{u"CDesc"_s, u"工序名称"_s, 120},
                        GridColumn{u"PTime"_s, u"工序时间(秒)"_s, 80}, GridColumn{u"StdRate"_s, u"工价"_s, 70, module().rights.Prc},
                        GridColumn{u"Remark"_s, u"备注"_s, 120}});
        }
        // A copy's process rows are added to the empty set by the base's copy.
        Proc.load(BaseDocSid);
        TEditBaseForm::FormShow();
        // UniqueConnection keeps repeated shows from connecting fieldEdited more than once.
        connect(binder(), &ControlBinder::fieldEdited, this, &TfrmMF_BomE::fieldEdited, Qt::UniqueConnection);
    }

protected:
    void EditBaseDataSetNewRecord() override
    {
        // New bills start with the fixed currency from settings and version A/0. A/0 is also what
        // fieldEdited proposes for a product with no bills.
        EditBaseDataSet[u"ProcCurCode"_s] = session().settings.FixedCur.trimmed();
        EditBaseDataSet[u"MainVersion"_s] = u"A"_s;
        EditBaseDataSet[u"Version"_s] = 0;
    }

    void BaseEditItemDataSetNewRecord() override { BaseEditItemDataSet[u"requireType"_s] = 0; }

    void BaseEditItemDataSetBeforePost() override
    {
        // A quantity of zero or below is refused, e.g. 0 makes the user enter an amount or delete
        // the line.
        if (!(BaseEditItemDataSet[u"Qty"_s].asFloat() > 0))
            refuse(u"请输入正确的物料用量或删除空行.."_s);
        TEditBaseForm::BaseEditItemDataSetBeforePost();
    }

    void EditSaveClick() override
    {
        // checkHeader runs only while editing, and any refusal it raises stops the save before the
        // base runs.
        if (IsEditing)
            checkHeader();
        TEditBaseForm::EditSaveClick();
        // After a successful save the process rows are reloaded under BaseDocSid, so the grid
        // shows the stored rows.
        if (SavedOk)
            Proc.load(BaseDocSid);
    }

    // The process rows are saved under the header's Sid, read at that point.
    void EditSaveInTransaction() override { Proc.save(EditBaseDataSet[u"Sid"_s].asInt()); }

    QString UniqueViolationText(const QString& constraint, const QStringList& columns) override
    {
        // The database's unique version constraint yields the same text as checkHeader's own
        // duplicate check.
        if (constraint.compare(u"Mf_BomMain_Version"_s, Qt::CaseInsensitive) == 0)
            return versionTakenText();
        return TEditBaseForm::UniqueViolationText(constraint, columns);
    }

    void EditCancelClick() override
    {
        TEditBaseForm::EditCancelClick();
        // Process edits are dropped after the base cancel, so they do not outlive the header's
        // cancel.
        Proc.cancel();
    }

    void DocActionGridDblClick() override
    {
        Session& s = session();
        // Only the code 12 action outside editing is checked; other actions go straight to the
        // base.
        if (ActionCode() == 12 && !IsEditing) {
            Result snap = s.db.run(u"select SnapDateTime from MF_BomMainSnap where BomSid = ? and DocSid = ?"_s, {BaseDocSid, BaseDocSid});
            if (snap.rows() == 0)
                refuse(u"BOM提交复核时先要保存层次结构信息.."_s);
            // A snapshot older than the bill's CrDate is refused, so the bill must be resaved into
            // the hierarchy via "更新" after any change.
            if (snap.value(0, 0).toDateTime() < EditBaseDataSet[u"CrDate"_s].value().toDateTime())
                refuse(u"BOM提交复核时先要更新层次结构信息.."_s);
            // A start date before the server's date only asks; answering anything but Yes aborts
            // the action.
            if (EditBaseDataSet[u"ExeDate"_s].value().toDate() < GetServerDate(s)
                && s.prompter.question(u"请注意：BOM文件的开始执行日期已过，需要继续吗？"_s) != Answer::Yes)
                throw Abort{};
        }
        TEditBaseForm::DocActionGridDblClick();
    }

    // The stored hierarchy follows the bill's check and approval; an approved version voids
    // the versions of the product still in force at its start date.
    void DocActionAfterStatus(int act) override
    {
        Session& s = session();
        const QVariant product = EditBaseDataSet[u"mfSerID"_s].value();
        // The user's display name is looked up from sys_User by code inside each update.
        const QString user = u"(select CDesc from sys_User where UserCode = ?)"_s;
        // The snapshot is matched on this bill as both BomSid and DocSid and on its current
        // product.
        const QString snap = u" where BomSid = ? and DocSid = ? and mfSerID = ?"_s;
        switch (act) {
        case 24:
            s.db.exec(u"update MF_BomMainSnap set ChkDate = korvane_now(), qryChkBy = "_s + user + snap, {s.SysLogUserCode, BaseDocSid, BaseDocSid, product});
            break;
        case 41:
            s.db.exec(u"update MF_BomMainSnap set ChkDate = null, qryChkBy = null"_s + snap, {BaseDocSid, BaseDocSid, product});
            break;
        case 57:
            // Every other version of the same product at status 7 or above whose expiry falls
            // after this bill's start date (a null expiry counts as 9999-12-31) is set to status
            // 9. Its expiry becomes this bill's start date. Versions already ending on or before
            // that date are left alone.
            s.db.exec(u"update Mf_BomMain set docStatus = 9, ExpiryDate = B.ExeDate from Mf_BomMain B where B.Sid = ? "
                      "and Mf_BomMain.mfSerID = B.mfSerID and Mf_BomMain.Sid <> B.Sid and Mf_BomMain.docStatus >= 7 "
                      "and coalesce(Mf_BomMain.ExpiryDate, '9999-12-31') > B.ExeDate"_s,
                      {BaseDocSid});
            s.db.exec(u"update MF_BomMainSnap set AppDate = korvane_now(), qryAppBy = "_s + user + snap, {s.SysLogUserCode, BaseDocSid, BaseDocSid, product});
            break;
        case 71:
            // Clears both the check and the approval stamps together.
            s.db.exec(u"update MF_BomMainSnap set ChkDate = null, qryChkBy = null, AppDate = null, qryAppBy = null"_s + snap,
                      {BaseDocSid, BaseDocSid, product});
            break;
        default: break;
        }
    }

private:
    // A process row needs its code, its name and a time; its price, where the user sees
    // prices, is not negative.
    void checkProcRow(DataSet& p)
    {
        if (p[u"ProCode"_s].asString().trimmed().isEmpty())
            refuse(u"请输入工序代码或删除空行.."_s);
        if (p[u"CDesc"_s].asString().trimmed().isEmpty())
            refuse(u"请输入工序名称或删除空行.."_s);
        if (!(p[u"PTime"_s].asFloat() > 0))
            refuse(u"请输入正确的工序时间或删除空行.."_s);
        // The price is checked only for users with the price right, the same right that shows the
        // StdRate column.
        if (module().rights.Prc && p[u"StdRate"_s].asFloat() < 0)
            refuse(u"工价不可小于零.."_s);
    }

    QString versionTakenText() const
    {
        const DataSet& d = EditBaseDataSet;
        // Main and minor are joined without a separator, e.g. "B" and 4 give "B4", quoted.
        return u"此物品已经有版本为"_s + sql::quoted(d.value(u"MainVersion"_s).toString().trimmed() + d.value(u"Version"_s).toString())
               + u"的文件，不可以重复.."_s;
    }

    // Choosing the product proposes the next version of its bills.
    void fieldEdited(const QString& field)
    {
        // Reacts only to the product field and only while editing; other edits are ignored.
        if (field.compare(u"mfSerID"_s, Qt::CaseInsensitive) != 0 || !IsEditing)
            return;
        runCommand(session(), [&] {
            Session& s = session();
            // Takes the highest other version of the same product, excluding this bill's Sid, by
            // main then minor, descending.
            Result r = s.db.run(u"select MainVersion, Version from Mf_BomMain where mfSerID = ? and Sid <> ? "
                                "order by MainVersion desc, Version desc limit 1"_s,
                                {EditBaseDataSet[u"mfSerID"_s].value(), BaseDocSid});
            if (r.rows() > 0) {
                // Proposes the same main version with the next minor: a latest B/3 yields B/4,
                // with a hint that an existing bill can be copied.
                EditBaseDataSet[u"MainVersion"_s] = r.text(0, 0);
                EditBaseDataSet[u"Version"_s] = r.value(0, 1).toInt() + 1;
                binder()->refresh();
                s.prompter.message(u"请注意：数据库内已经有的BOM，可以复制成为新的版本.."_s);
            } else {
                EditBaseDataSet[u"MainVersion"_s] = u"A"_s;
                EditBaseDataSet[u"Version"_s] = 0;
                binder()->refresh();
            }
        });
    }

    // The save's checks in their order; the number is drawn with the product's code.
    void checkHeader()
    {
        Session& s = session();
        // Pending control edits are committed and posted first, so the checks read what the user
        // typed.
        binder()->commitPending();
        DataSet& d = EditBaseDataSet;
        if (d.editing())
            d.post();
        if (d[u"mfSerID"_s].isNull())
            refuse(u"产品编码不可以空置.."_s);
        const bool byProduct = !d[u"ByProdMfSerID"_s].isNull(), rate = !d[u"ByProdRate"_s].isNull();
        // The by-product and its rate go together: one without the other is refused, and a rate
        // must be above zero.
        if (byProduct && !rate)
            refuse(u"请输入副产品率.."_s);
        if (rate && !byProduct)
            refuse(u"请选择副产品.."_s);
        if (rate && !(d[u"ByProdRate"_s].asFloat() > 0))
            refuse(u"副产品率必需大于零.."_s);
        const QString main = d[u"MainVersion"_s].asString().trimmed();
        if (main.isEmpty())
            refuse(u"主版本号不可以为空.."_s);
        // The main version must be one capital letter: "AB" or "a" is refused.
        if (main.size() != 1 || main[0] < u'A' || main[0] > u'Z')
            refuse(u"主版本号必需是A到Z之间的一位字母.."_s);
        if (d[u"Version"_s].isNull() || d[u"Version"_s].asString().trimmed().isEmpty())
            refuse(u"次版本号不可以为空.."_s);
        // The minor version must be 0 to 9, so 10 is refused.
        const int minor = d[u"Version"_s].asInt();
        if (minor < 0 || minor > 9)
            refuse(u"次版本号必需在0到9之间.."_s);
        if (d[u"ExeDate"_s].isNull())
            refuse(u"请输入文件开始执行日期.."_s);
        // The process rows are posted so an unsaved row counts in the emptiness test below.
        if (Proc.rows.editing())
            Proc.rows.post();
        // The process currency is needed only when process rows exist. The header page holding it
        // is selected before the refusal.
        if (!Proc.rows.isEmpty() && d[u"ProcCurCode"_s].asString().trimmed().isEmpty()) {
            selectHeaderPage(u"加工工序"_s);
            refuse(u"请选择工序工价币种.."_s);
        }
        // A document number is generated only when none is set, from the product's SerCode as
        // text.
        if (d[u"docNum"_s].asString().trimmed().isEmpty()) {
            const QString code = s.db.scalar(u"select SerCode::text from Mf_ItemMast where Sid = ?"_s, {d[u"mfSerID"_s].value()}).toString();
            d[u"docNum"_s] = GenerateDocNum(s, Tag(), code);
        }
        // Looks for another bill of the same product with the same main and minor version,
        // excluding this one's Sid.
        if (s.db.run(u"select 1 from Mf_BomMain where mfSerID = ? and MainVersion = ? and Version = ? and Sid <> ? limit 1"_s,
                     {d[u"mfSerID"_s].value(), main, minor, BaseDocSid})
                .rows()
            > 0)
            refuse(versionTakenText());
        // Posts again because setting docNum may have left the header in edit.
        if (d.editing())
            d.post();
    }
};
KV_MODULE(kBom, TfrmMF_BomE);

} // namespace
} // namespace kv
