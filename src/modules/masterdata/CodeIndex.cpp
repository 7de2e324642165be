// The item search "物料检索" (TfrmMf_CodeIndex): the dialog the edit windows' item grids open
// to pick an item.  It loads the items once (all of them, or those of the caller's list) and
// filters the loaded rows on every keystroke, radio click and tree selection, so typing never
// waits for the server.  One dialog per session, made on first use.
#include "core/Db.h"
#include "core/Prompter.h"
#include "core/SqlText.h"
#include "forms/DBGrid.h"
#include "forms/Helpers.h"
#include "forms/ItemClassTree.h"
#include "forms/ItemGrid.h"
#include "forms/ModuleKit.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace kv {
namespace {

// The items with what the boxes filter on (and the class they are filed under, for the tree).
QString baseSql(Session& s)
{
    // to_regclass yields null when no mf_color table exists; the select then gives a null
    // colorName and skips the join, so the column list, and with it the grid and the filter on
    // ColorName, is the same either way.
    const bool colours = !s.db.scalar(u"select to_regclass('mf_color')"_s).isNull();
    return u"Select A.Sid,A.SerCode,A.Sertype,A.CDesc,F.CDesc as mfClassName,A.Model,A.Spec,A.IsMould,A.IsByProduct,A.IsConsMat,A.Type,"_s
           + (colours ? u"I.CDesc as colorName"_s : u"null::text as colorName"_s)
           + u",A.UpCode from MF_ItemMast A left join MF_ItemClass F on A.mfClass=F.serCode"_s
           + (colours ? u" left join MF_Color I on A.Color=I.colCode"_s : QString());
}

class TfrmMf_CodeIndex : public QDialog {
public:
    // Builds the widgets only; nothing is read from the server until run.
    explicit TfrmMf_CodeIndex(Session& s) : s_(s)
    {
        setObjectName(u"TfrmMf_CodeIndex"_s);
        setWindowTitle(kCaption);
        auto* main = new QVBoxLayout(this);
        auto* boxes = new QGridLayout;
        const QStringList labels{u"编码："_s, u"名称："_s, u"型号："_s, u"规格："_s, u"类别："_s, u"颜色："_s};
        const QStringList names{u"EditCode"_s, u"EditName"_s, u"EditModel"_s, u"EditSpec"_s, u"EditClass"_s, u"EditColor"_s};
        // Six boxes in two rows of three, a label and a box per cell: box 4 lands in row 1,
        // columns 2 and 3. The box order must match the column list in filterText.
        for (int i = 0; i < 6; ++i) {
            auto* e = new QLineEdit(this);
            e->setObjectName(names[i]);
            boxes->addWidget(new QLabel(labels[i], this), i / 3, (i % 3) * 2);
            boxes->addWidget(e, i / 3, (i % 3) * 2 + 1);
            // Each keystroke refilters the rows already loaded; no query is sent to the server.
            connect(e, &QLineEdit::textChanged, this, [this] { applyFilter(); });
            Edits.push_back(e);
        }
        main->addLayout(boxes);
        auto* radios = new QHBoxLayout;
        // Defaults: match "contains", every type (id 4), every flag (id 3). The ids are the button
        // positions that filterText switches on.
        ModeGroup = group(u"RadioGroupMode"_s, {u"包含"_s, u"开头以"_s}, 0, radios);
        TypeGroup = group(u"RadioGroupType"_s, {u"成品"_s, u"半成品"_s, u"原料"_s, u"服务"_s, u"全部"_s}, 4, radios);
        FlagGroup = group(u"RadioGroupFlag"_s, {u"行政用品"_s, u"副产品 "_s, u"模具"_s, u"全部 "_s}, 3, radios);
        main->addLayout(radios);
        auto* split = new QSplitter(this);
        ClassTree = new QTreeWidget(split);
        ClassTree->setObjectName(u"ClassTree"_s);
        ClassTree->setHeaderHidden(true);
        SetTreeViewEvents(ClassTree);
        // A change of tree node refilters the same way the boxes do.
        connect(ClassTree, &QTreeWidget::currentItemChanged, this, [this] { applyFilter(); });
        Grid = new DBGrid(split);
        Grid->setObjectName(u"GridItems"_s);
        Grid->setDataSet(&Items);
        Grid->setColumns(gridColumns());
        connect(Grid, &DBGrid::activated, this, [this] { choose(); });
        split->setSizes({200, 700});
        main->addWidget(split, 1);
        auto* buttons = new QHBoxLayout;
        LabelCount = new QLabel(this);
        LabelCount->setObjectName(u"LabelRecCount"_s);
        buttons->addWidget(LabelCount);
        buttons->addStretch();
        ButtonClear = button(u"ButtonClear"_s, u"清除所有条件"_s, buttons, [this] { clearConditions(); });
        // Refresh reloads from the server, then reapplies the current conditions, which a reload
        // would otherwise drop.
        ButtonRefresh = button(u"ButtonRefresh"_s, u"刷新"_s, buttons, [this] {
            Items.requery();
            applyFilter();
        });
        ButtonOk = button(u"ButtonOk"_s, u"确定选中"_s, buttons, [this] { choose(); });
        main->addLayout(buttons);
        Items.setName(u"MfCodeIndexDataSet"_s);
        resize(960, 600);
    }

    // Shown for an item grid: the items of the caller's list, or all.  The item to start on
    // comes in Session::MfCodeIndexSid and the chosen one goes out there.
    void run(const QString& suffix, DataSet* caller, const QString& keyField)
    {
        // The class tree is loaded on the first run only and kept for later runs.
        if (ClassTree->topLevelItemCount() == 0)
            loadItemClassTree(s_, ClassTree);
        const QString sql = narrowedSql(caller, keyField);
        // The rows are reopened only when the query text changed or the set is closed; otherwise
        // the loaded rows and the current filter stay as they were.
        if (sql != lastSql_ || !Items.active()) {
            Items.open(s_.db, sql);
            lastSql_ = sql;
            applyFilter();
        }
        setWindowTitle(suffix.isEmpty() ? kCaption : kCaption + u"("_s + suffix + u")"_s);
        // After positioning on the starting item the value is reset to 0, so if the dialog is
        // closed without choosing, the caller reads 0; choose writes the picked Sid.
        if (s_.MfCodeIndexSid != 0)
            Items.locate(u"Sid"_s, s_.MfCodeIndexSid);
        s_.MfCodeIndexSid = 0;
        updateCount();
        s_.prompter.execModal(this);
    }

    // The filter of the conditions as they stand.
    QString filterText() const
    {
        QString f;
        const ItemClassNode n = itemClassNode(ClassTree->currentItem());
        // A top node filters on SerType and a class node on its subtree. Any other node gives the
        // always-true "(Sid<>0)", so each later condition can simply append " And ...".
        if (n.kind == ItemClassNode::Top)
            f = u"(SerType = "_s + QString::number(n.serType) + u")"_s;
        else if (n.kind == ItemClassNode::Class)
            f = itemClassSubtreeFilter(s_, u"UpCode"_s, n.code);
        else
            f = u"(Sid<>0)"_s;
        const QStringList columns{u"SerCode"_s, u"CDesc"_s, u"Model"_s, u"Spec"_s, u"MfClassName"_s, u"ColorName"_s};
        const bool contains = ModeGroup->checkedId() == 0;
        for (int i = 0; i < 6; ++i) {
            const QString text = Edits[i]->text();
            // A box holding only '*' and '%' counts as empty: "**%" adds the true "(Sid<>0)" and
            // no like.
            if (QString(text).remove(QLatin1Char('*')).remove(QLatin1Char('%')).isEmpty()) {
                f += u" And (Sid<>0)"_s;
                continue;
            }
            // "AB" gives "%AB%" in contains mode and "AB%" in starts-with mode; wildcards the user
            // typed stay in the pattern.
            const QString pattern = (contains ? u"%"_s : QString()) + text + u"%"_s;
            f += u" And ("_s + columns[i] + u" like "_s + sql::quoted(pattern) + u")"_s;
        }
        // Buttons 0 to 3 filter on Type 0 to 3; button 4, "all", adds nothing.
        if (const int t = TypeGroup->checkedId(); t >= 0 && t < 4)
            f += u" And (Type="_s + QString::number(t) + u")"_s;
        switch (FlagGroup->checkedId()) {
        case 0: f += u" And (IsConsMat=1)"_s; break;
        case 1: f += u" And (IsByProduct=1)"_s; break;
        case 2: f += u" And (IsMould=1)"_s; break;
        default: break;
        }
        return f;
    }

    // The signals are blocked so clearing six boxes and the tree does not refilter each time; the
    // filter is then dropped at once, showing every loaded row. The match mode is left as it is.
    void clearConditions()
    {
        for (QLineEdit* e : Edits) {
            const QSignalBlocker block(e);
            e->clear();
        }
        TypeGroup->button(4)->setChecked(true);
        FlagGroup->button(3)->setChecked(true);
        {
            const QSignalBlocker block(ClassTree);
            if (ClassTree->topLevelItemCount() > 0)
                ClassTree->setCurrentItem(ClassTree->topLevelItem(0));
        }
        Items.clearFilter();
        updateCount();
    }

    // The rows loaded by run, filtered on the client by applyFilter.
    DataSet Items;
    DBGrid* Grid = nullptr;
    QTreeWidget* ClassTree = nullptr;
    std::vector<QLineEdit*> Edits;
    QButtonGroup *ModeGroup = nullptr, *TypeGroup = nullptr, *FlagGroup = nullptr;
    QLabel* LabelCount = nullptr;
    QPushButton *ButtonClear = nullptr, *ButtonRefresh = nullptr, *ButtonOk = nullptr;

private:
    inline static const QString kCaption = u"物料检索"_s;

    // With no caller the search covers all items; a closed caller set or a bad key field shows a
    // warning and also falls back to all items.
    QString narrowedSql(DataSet* caller, const QString& keyField)
    {
        const QString kBaseSql = baseSql(s_);
        if (!caller)
            return kBaseSql;
        if (!caller->active()) {
            s_.prompter.message(u"请注意，MfCodeIndex调用错误，指定的数据集"_s + caller->name() + u"未打开，请联系开发人员"_s, MsgKind::Warning);
            return kBaseSql;
        }
        const int key = caller->findField(keyField);
        if (key < 0 || caller->fieldAt(key).dataType != 1) {
            s_.prompter.message(u"请注意，MfCodeIndex调用错误，指定数据集"_s + caller->name() + u"的索引字段"_s + keyField
                                    + u"不存在或类型不是数值型，请联系开发人员"_s,
                                MsgKind::Warning);
            return kBaseSql;
        }
        // The distinct items of the caller's rows as they are filtered now; the numbers are
        // written out, so an unchanged list is an unchanged query and is not run again.
        std::vector<qint64> sids;
        sids.reserve(caller->recordCount());
        for (int i = 0; i < caller->recordCount(); ++i) {
            const QVariant v = caller->rowValue(i, key);
            if (!v.isNull())
                sids.push_back(v.toLongLong());
        }
        std::sort(sids.begin(), sids.end());
        sids.erase(std::unique(sids.begin(), sids.end()), sids.end());
        QString list;
        for (qint64 sid : sids)
            list += (list.isEmpty() ? QString() : u","_s) + QString::number(sid);
        return kBaseSql + (sids.empty() ? u" where false"_s : u" where A.Sid in ("_s + list + u")"_s);
    }

    void applyFilter()
    {
        // Until run has opened the set, changes to the conditions are only kept and are applied at
        // the next open.
        if (!Items.active())
            return;
        Items.setFilterText(filterText());
        updateCount();
    }

    void updateCount() { LabelCount->setText(u"共"_s + QString::number(Items.active() ? Items.recordCount() : 0) + u"条记录"_s); }

    void choose()
    {
        // Needs a current row; it hands the Sid back through the session, and accept ends
        // execModal in run.
        if (!Items.active() || Items.isEmpty() || Items.row() < 0)
            return;
        s_.MfCodeIndexSid = Items[u"Sid"_s].asInt();
        accept();
    }

    // Each button's id is its position in texts, which is what filterText's checkedId tests rely
    // on.
    QButtonGroup* group(const QString& name, const QStringList& texts, int checked, QHBoxLayout* into)
    {
        auto* box = new QGroupBox(this);
        box->setObjectName(name);
        auto* l = new QHBoxLayout(box);
        auto* g = new QButtonGroup(box);
        for (int i = 0; i < texts.size(); ++i) {
            auto* b = new QRadioButton(texts[i], box);
            g->addButton(b, i);
            l->addWidget(b);
        }
        g->button(checked)->setChecked(true);
        connect(g, &QButtonGroup::idClicked, this, [this] { applyFilter(); });
        into->addWidget(box);
        return g;
    }

    QPushButton* button(const QString& name, const QString& text, QHBoxLayout* into, std::function<void()> fn)
    {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // Each button's action runs through runCommand with this session.
        connect(b, &QPushButton::clicked, this, [this, fn] { runCommand(s_, fn); });
        into->addWidget(b);
        return b;
    }

    static std::vector<GridColumn> gridColumns()
    {
        std::vector<GridColumn> cols;
        auto add = [&](const QString& f, const QString& t, int w) {
            GridColumn c;
            c.field = f;
            c.title = t;
            c.width = w;
            cols.push_back(c);
        };
        add(u"SerCode"_s, u"编码"_s, 110);
        add(u"CDesc"_s, u"名称"_s, 150);
        add(u"Model"_s, u"型号"_s, 90);
        add(u"Spec"_s, u"规格"_s, 120);
        add(u"mfClassName"_s, u"类别"_s, 90);
        add(u"colorName"_s, u"颜色"_s, 60);
        return cols;
    }

    Session& s_;
    QString lastSql_;
};

void runItemSearch(Session& s, QWidget*, const QString& suffix, DataSet* items, const QString& keyField)
{
    // One dialog per session, kept in MfCodeIndexForm; if that pointer is empty or holds another
    // form, a new dialog is made and stored there.
    auto* dialog = dynamic_cast<TfrmMf_CodeIndex*>(s.MfCodeIndexForm.data());
    if (!dialog) {
        dialog = new TfrmMf_CodeIndex(s);
        s.MfCodeIndexForm = dialog;
    }
    dialog->run(suffix, items, keyField);
}

// Registers runItemSearch as the item search at static initialization, so the item grids can open
// it.
[[maybe_unused]] const bool kvItemSearch = (setItemSearchDialog(&runItemSearch), true);

} // namespace
} // namespace kv
