/*
 * Wires an edit form's item grid and item data set together and carries the grid's commands.
 * Registrations (header fields required before items, data sets to copy or unfilter, the item
 * search) are accepted only before the form is set up. attach() then installs the data set
 * callbacks and the grid's signal handlers, and buildPopup adds the context menu and keys. Row
 * commands go through ItemRows. cellEntered snapshots field, row and value so that columnExit and
 * checkRow run field formulas only after a real change. The copy flags keep new-row defaults off
 * copied rows.
 */
#include "forms/ItemGrid.h"
#include "forms/ReportPrint.h"

#include "core/DataSet.h"
#include "core/Db.h"
#include "core/Errors.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlText.h"
#include "forms/DBGrid.h"
#include "engine/Declare.h"
#include "forms/EditBaseForm.h"
#include "forms/FieldControls.h"
#include "engine/FieldValidation.h"
#include "forms/Helpers.h"
#include "engine/ItemRows.h"

#include <QtGui/QAction>
#include <QtGui/QShortcut>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>

namespace kv {

namespace {
// Each registration list holds at most 9 entries; the tenth raises a system error.
constexpr int kMaxRegistrations = 9;
// Item formula events (new row, copy).
constexpr int kItemNewRow = 5;
constexpr int kItemCopy = 9;

// Two nulls are equal and a null never equals a value; otherwise text is compared, so the int 5
// equals the string "5".
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.toString() == b.toString();
}
} // namespace

// The grid object is a child of the form and is deleted with it; the item data set must already
// exist here.
ItemGrid::ItemGrid(TEditBaseForm& form)
    : QObject(&form), form_(form), rows_(std::make_unique<ItemRows>(form.BaseEditItemDataSet))
{
}

ItemGrid::~ItemGrid() = default;

// ---------------------------------------------------------------- registrations

void ItemGrid::addBeforeItemsControl(const QString& field, const QString& label)
{
    // Calls made after set-up are ignored without a message.
    if (form_.isSetUp())
        return;
    if (int(beforeItems_.size()) >= kMaxRegistrations)
        RaiseSysError(form_.session(), form_.Tag(),
                      QStringLiteral("要求在从表输入数据前需先输入的主表字段数量已经超过") + QString::number(kMaxRegistrations) + QStringLiteral("个"), 1);
    beforeItems_.push_back({field, label});
}

void ItemGrid::addAutoCopyDataset(DataSet& ds, const QString& table, const QString& keyField, const QString& orderText, bool skipDocInfo)
{
    if (form_.isSetUp())
        return;
    if (int(autoCopy_.size()) >= kMaxRegistrations)
        RaiseSysError(form_.session(), form_.Tag(),
                      QStringLiteral("要求自动复制的数据集数量已经超过") + QString::number(kMaxRegistrations) + QStringLiteral("个"), 1);
    // Table and key are quoted as identifiers now; the order text is appended verbatim to the copy
    // query.
    autoCopy_.push_back({&ds, sql::identifier(table), sql::identifier(keyField), orderText, skipDocInfo});
}

void ItemGrid::addAutoFilterDataset(DataSet& ds)
{
    if (form_.isSetUp())
        return;
    // A data set without filter text is refused, since this list is only read by clearAutoFilters.
    if (ds.filterText().trimmed().isEmpty())
        RaiseSysError(form_.session(), form_.Tag(),
                      QStringLiteral("BaseAddAutoFilterDataset调用错误，传入的数据集") + ds.name() + QStringLiteral("没有设置过滤字符"), 1);
    if (int(autoFilter_.size()) >= kMaxRegistrations)
        RaiseSysError(form_.session(), form_.Tag(),
                      QStringLiteral("要求自动过滤的数据集数量已经超过") + QString::number(kMaxRegistrations) + QStringLiteral("个"), 1);
    autoFilter_.push_back(&ds);
}

namespace {
// One slot for the whole program, empty until setItemSearchDialog fills it; OpenItemSearch reports
// the search as unavailable while it is empty.
ItemSearchDialog& searchDialogSlot()
{
    static ItemSearchDialog slot;
    return slot;
}
} // namespace

void setItemSearchDialog(ItemSearchDialog dialog) { searchDialogSlot() = std::move(dialog); }
const ItemSearchDialog& itemSearchDialog() { return searchDialogSlot(); }

void ItemGrid::setItemSearch(const QString& title, DataSet& ds, const QString& searchText)
{
    if (form_.isSetUp())
        return;
    // One item search per window: a later registration takes the place of an earlier one.
    searchTitle_ = title;
    searchDataSet_ = &ds;
    searchText_ = searchText;
}

// ---------------------------------------------------------------- set-up

QString ItemGrid::lookupColumn(const ColumnDecl& d)
{
    // Returns the field a grid column should show. A lookup column over "mfSerID" gets the field
    // "qrymfSerID", backed by a list data set named "<items>_qrymfSerIDDataset". The plain name is
    // returned when the column has no lookup, the field is absent or the lookup SQL is blank.
    DataSet& items = form_.BaseEditItemDataSet;
    if (!d.lookup || !items.hasField(d.name))
        return d.name;
    const QString name = QStringLiteral("qry") + d.name;
    // An existing qry field is reused, so a second call opens no second list.
    if (items.hasField(name))
        return name;
    Session& s = form_.session();
    const QString sql = d.lookup.sql(s);
    if (sql.trimmed().isEmpty())
        return d.name;
    auto list = std::make_unique<DataSet>();
    list->setName(form_.BaseEditItemDataSet.name() + QStringLiteral("_") + name + QStringLiteral("Dataset"));
    list->open(s.db, sql);
    items.addLookupField(name, *list, {d.name}, {d.lookup.keyField}, d.lookup.nameField);
    // The list must live as long as the lookup field that reads it, so the grid keeps it.
    lookups_.push_back(std::move(list));
    return name;
}

void ItemGrid::attach()
{
    DataSet& ds = form_.BaseEditItemDataSet;
    DBGrid* grid = form_.BaseEditItemGrid;
    const int mfSerID = ds.findField(QStringLiteral("mfSerID"));
    // Without an mfSerID field of data type 1, searchKey_ stays empty and double-clicks never open
    // the item search.
    searchKey_ = mfSerID >= 0 && ds.fieldAt(mfSerID).dataType == 1 ? QStringLiteral("mfSerID") : QString();
    // The rows stand in the order of their numbers, whatever a title click would like.
    if (ds.hasField(QStringLiteral("Sn")))
        ds.setSort(QStringLiteral("Sn"));
    grid->setTitleSort(false);

    // Every append or insert is checked first, so a full grid refuses the new row before it
    // appears.
    ds.beforeInsert = [this](DataSet&) { checkRowLimit(); };
    // Copied rows (document or row copy) bring their own values, so defaults and new-row formulas
    // run only for rows typed afresh. The form's hook runs last and can override them.
    ds.onNewRecord = [this](DataSet& d) {
        if (d.hasField(QStringLiteral("Mid")))
            d[QStringLiteral("Mid")] = form_.BaseDocSid;
        if (d.hasField(QStringLiteral("Sn")))
            d[QStringLiteral("Sn")] = d.recordCount();
        if (!documentCopy_ && !rowCopy_) {
            fillItemColumnDefaults();
            runItemFormulas(kItemNewRow);
        }
        form_.BaseEditItemDataSetNewRecord();
    };
    // Posts that ItemRows makes itself skip the form's before-post check.
    ds.beforePost = [this](DataSet&) {
        if (!rows_->internalPost())
            form_.BaseEditItemDataSetBeforePost();
    };
    // The state is read before the cancel, because afterwards the record is no longer in insert
    // mode.
    ds.beforeCancel = [this](DataSet& d) { cancellingInsert_ = d.state() == DsState::Insert; };
    ds.afterCancel = [this](DataSet&) {
        // Only a cancelled user insert is passed on to ItemRows; the flag is reset in every case.
        if (cancellingInsert_ && !rows_->internalPost())
            rows_->afterCancelledInsert();
        cancellingInsert_ = false;
    };

    buildPopup();
    Session& s = form_.session();
    grid->setCopyEnabled(true, s.canCopyGridData);
    // A refused copy is routed to CopyGridText, which copies or refuses by the user's rights.
    connect(grid, &DBGrid::copyRefused, this, [this] { runCommand(form_.session(), [&] { copySelection(); }); });
    connect(grid, &DBGrid::editRefused, this, [this](const QString& m) { form_.session().prompter.message(m, MsgKind::Warning); });
    connect(grid, &DBGrid::activated, this, [this] { runCommand(form_.session(), [&] { form_.BaseEditItemGridDblClick(); }); });
    // A cell is entered with its row (once the row left has posted) or with its column.
    ds.afterScroll = [this](DataSet&) { cellEntered(); };
    // Row changes arrive through afterScroll, so this handles only a move between columns of the
    // same row: column exit while editing, then a new snapshot.
    connect(grid->view()->selectionModel(), &QItemSelectionModel::currentColumnChanged, this, [this](const QModelIndex& cur, const QModelIndex& prev) {
        if (!prev.isValid() || !cur.isValid() || cur.row() != prev.row())
            return;
        if (form_.IsEditing)
            runCommand(form_.session(), [&] { form_.BaseEditItemGridColExit(); });
        cellEntered();
    });
    // Entering and leaving the grid: focus moving between the grid (its cell editors included)
    // and the other controls of the window.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        DBGrid* g = form_.BaseEditItemGrid;
        if (!now || now->window() != &form_)
            return;
        const bool inside = now == g || g->isAncestorOf(now);
        if (inside == inGrid_)
            return;
        inGrid_ = inside;
        runCommand(form_.session(), [&] {
            if (inside)
                form_.BaseEditItemGridEnter();
            else
                form_.BaseEditItemGridExit();
        });
    });
}

void ItemGrid::buildPopup()
{
    DBGrid* grid = form_.BaseEditItemGrid;
    BaseEditItemPopupMenu = new QMenu(grid);
    BaseEditItemPopupMenu->setObjectName(QStringLiteral("BaseEditItemPopupMenu"));
    // Every menu command runs its member through runCommand under an object name.
    auto add = [this](QMenu* menu, const char* name, const QString& text, void (ItemGrid::*fn)()) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, fn] { runCommand(form_.session(), [&] { (this->*fn)(); }); });
        return a;
    };
    auto sub = [this](const char* name, const QString& text) {
        QMenu* m = BaseEditItemPopupMenu->addMenu(text);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    BaseItemPM_New = add(BaseEditItemPopupMenu, "BaseItemPM_New", QStringLiteral("新增行"), &ItemGrid::newRow);
    BaseItemPM_Insert = add(BaseEditItemPopupMenu, "BaseItemPM_Insert", QStringLiteral("插入行"), &ItemGrid::insertRow);
    BaseItemPM_Copy = sub("BaseItemPM_Copy", QStringLiteral("复制"));
    BaseItemPM_CopyRow = add(BaseItemPM_Copy, "BaseItemPM_CopyRow", QStringLiteral("复制当前行"), &ItemGrid::copyRow);
    BaseItemPM_CopyData = add(BaseItemPM_Copy, "BaseItemPM_CopyData", QStringLiteral("复制选定内容"), &ItemGrid::copySelection);
    BaseItemPM_Delete = add(BaseEditItemPopupMenu, "BaseItemPM_Delete", QStringLiteral("删除行"), &ItemGrid::deleteRow);
    BaseItemPM_Move = sub("BaseItemPM_Move", QStringLiteral("移动"));
    BaseItemPM_MoveUp = add(BaseItemPM_Move, "BaseItemPM_MoveUp", QStringLiteral("上移一行"), &ItemGrid::moveUp);
    BaseItemPM_MoveDown = add(BaseItemPM_Move, "BaseItemPM_MoveDown", QStringLiteral("下移一行"), &ItemGrid::moveDown);
    BaseEditItemPopupMenu->addSeparator();
    BaseItemPM_Print = BaseEditItemPopupMenu->addAction(QStringLiteral("打印"));
    BaseItemPM_Print->setObjectName(QStringLiteral("BaseItemPM_Print"));
    connect(BaseItemPM_Print, &QAction::triggered, this, [this] { runCommand(form_.session(), [&] { form_.DocumentPrint(); }); });
    BaseItemPM_Export = BaseEditItemPopupMenu->addAction(QStringLiteral("导出到Excel"));
    BaseItemPM_Export->setObjectName(QStringLiteral("BaseItemPM_Export"));
    connect(BaseItemPM_Export, &QAction::triggered, this, [this] {
        runCommand(form_.session(), [&] {
            const QString items = form_.module().ItemTblDesc.isEmpty() ? QStringLiteral("详表") : form_.module().ItemTblDesc;
            exportGrid(form_.session(), *form_.BaseEditItemGrid, form_.module().CDesc + QStringLiteral("-") + items);
        });
    });
    BaseItemPM_Layout = sub("BaseItemPM_Layout", QStringLiteral("窗格"));
    // Stored grid layouts come with their own module; until then there is none to clear.
    BaseItemPM_ClearLayout = BaseItemPM_Layout->addAction(QStringLiteral("清除窗格设置"));
    BaseItemPM_ClearLayout->setObjectName(QStringLiteral("BaseItemPM_ClearLayout"));
    BaseItemPM_FieldView = BaseItemPM_Layout->addAction(QStringLiteral("查看主表字段"));
    BaseItemPM_FieldView->setObjectName(QStringLiteral("BaseItemPM_FieldView"));
    connect(BaseItemPM_FieldView, &QAction::triggered, this, [this] {
        form_.session().prompter.message(QStringLiteral("查看主表字段窗口尚未开放.."), MsgKind::Info);
    });
    // Enabled states are refreshed each time the menu opens, since editing and row count change in
    // between.
    connect(BaseEditItemPopupMenu, &QMenu::aboutToShow, this, [this] { updatePopup(); });

    QTableView* view = grid->view();
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
        BaseEditItemPopupMenu->popup(view->viewport()->mapToGlobal(at));
    });
    // Keys of the grid: Ctrl+N a new row, Ctrl+Up and Ctrl+Down move the row (Ctrl+C copies,
    // as in every grid).
    struct Key {
        QKeySequence keys;
        void (ItemGrid::*fn)();
    } keys[] = {{QKeySequence(Qt::CTRL | Qt::Key_N), &ItemGrid::newRow},
                {QKeySequence(Qt::CTRL | Qt::Key_Up), &ItemGrid::moveUp},
                {QKeySequence(Qt::CTRL | Qt::Key_Down), &ItemGrid::moveDown}};
    for (const auto& k : keys) {
        auto* sc = new QShortcut(k.keys, grid);
        // Keys also work while a cell editor inside the grid has focus.
        sc->setContext(Qt::WidgetWithChildrenShortcut);
        // The member pointer is copied for the lambda, because `keys` is gone once buildPopup
        // returns.
        auto fn = k.fn;
        connect(sc, &QShortcut::activated, this, [this, fn] { runCommand(form_.session(), [&] { (this->*fn)(); }); });
    }
    updatePopup();
}

void ItemGrid::updatePopup()
{
    if (!BaseEditItemPopupMenu)
        return;
    // Row commands need the form editing and the grid writable; printing is offered only outside
    // that state.
    const bool editing = form_.IsEditing && !form_.BaseEditItemGrid->isReadOnly();
    const bool rows = hasRows();
    BaseItemPM_New->setEnabled(editing);
    BaseItemPM_Insert->setEnabled(editing);
    BaseItemPM_CopyRow->setEnabled(editing && rows);
    BaseItemPM_Delete->setEnabled(editing && rows);
    BaseItemPM_MoveUp->setEnabled(editing && rows);
    BaseItemPM_MoveDown->setEnabled(editing && rows);
    BaseItemPM_Print->setEnabled(!editing);
    BaseItemPM_CopyData->setVisible(form_.session().settings.sysAllowCopyGridData);
    BaseItemPM_ClearLayout->setEnabled(false);
}

// ---------------------------------------------------------------- row commands

bool ItemGrid::hasRows() const
{
    const DataSet& ds = form_.BaseEditItemDataSet;
    // A pending inserted row counts as a row, so a grid whose only row is being inserted still
    // offers delete and copy.
    return ds.active() && (ds.recordCount() > 0 || ds.state() == DsState::Insert);
}

QString ItemGrid::tabCaption() const
{
    // The first tab's text names the items in the row-limit message.
    return form_.BaseEditItemPage && form_.BaseEditItemPage->count() > 0 ? form_.BaseEditItemPage->tabText(0) : QStringLiteral("详表");
}

void ItemGrid::checkRowLimit() { CheckMaxRows(form_.session(), form_.BaseEditItemDataSet, form_.ItemMaxCount, tabCaption()); }

void ItemGrid::focusFirstColumn()
{
    DBGrid* grid = form_.BaseEditItemGrid;
    // The first visible column in grid order; nothing changes when none is visible.
    for (const auto& c : grid->columns())
        if (c.visible) {
            grid->setCurrentField(c.field);
            break;
        }
}

void ItemGrid::newRow()
{
    if (!form_.IsEditing)
        return;
    // The selection is cleared first, so no old selected cells remain beside the new row.
    form_.BaseEditItemGrid->view()->clearSelection();
    form_.BaseEditItemDataSet.append();
}

void ItemGrid::insertRow()
{
    if (!form_.IsEditing)
        return;
    // The limit before anything moves: a refused insert leaves the numbers as they were.
    checkRowLimit();
    // The rows' numbering is handled by ItemRows.
    rows_->insertBeforeCurrent();
    focusFirstColumn();
}

void ItemGrid::copyRow()
{
    DataSet& ds = form_.BaseEditItemDataSet;
    if (!form_.IsEditing || !hasRows())
        return;
    checkRowLimit();
    // A pending edit is posted so the copy takes the row's saved values.
    if (ds.editing())
        ds.post();
    // The flag keeps onNewRecord from filling defaults; it is reset on failure before the error
    // goes on. The item data set is passed both as target and as source.
    rowCopy_ = true;
    try {
        CopyDatasetByQryStr(form_.session(), form_.Tag(), ds, {}, false, QStringLiteral("Sn"), &ds, false);
    } catch (...) {
        rowCopy_ = false;
        throw;
    }
    rowCopy_ = false;
    // Copy formulas run once, after the new row exists.
    runItemFormulas(kItemCopy);
    focusFirstColumn();
}

void ItemGrid::deleteRow()
{
    if (!form_.IsEditing || !hasRows())
        return;
    rows_->deleteCurrent();
}

void ItemGrid::moveUp()
{
    if (form_.IsEditing)
        rows_->moveUp();
}

void ItemGrid::moveDown()
{
    if (form_.IsEditing)
        rows_->moveDown();
}

void ItemGrid::copySelection() { CopyGridText(form_.session(), *form_.BaseEditItemGrid); }

// ---------------------------------------------------------------- the row check

bool ItemGrid::itemsEnabled() const
{
    // Without an item table or with the detail panel disabled, checkRow does nothing.
    return !form_.module().ItemTblName.isEmpty() && form_.BaseItemDetail && form_.BaseItemDetail->isEnabled();
}

QString ItemGrid::currentTargetField() const
{
    // A lookup column is mapped to its key field, so changes are judged on the stored key, not the
    // shown name.
    DBGrid* grid = form_.BaseEditItemGrid;
    const QString field = grid->currentField();
    const QString key = grid->lookupKeyField(field);
    return key.isEmpty() ? field : key;
}

void ItemGrid::cellEntered()
{
    const DataSet& ds = form_.BaseEditItemDataSet;
    enteredField_ = currentTargetField();
    enteredRow_ = ds.row();
    const int f = enteredField_.isEmpty() ? -1 : ds.findField(enteredField_);
    // The value is invalid when there is no field or no current row.
    enteredValue_ = f >= 0 && ds.row() >= 0 ? ds.value(f) : QVariant();
}

void ItemGrid::checkRow()
{
    if (!itemsEnabled())
        return;
    Session& s = form_.session();
    DataSet& ds = form_.BaseEditItemDataSet;
    // On a document copy the copy formulas run at this check, since onNewRecord skipped them.
    if (documentCopy_)
        runItemFormulas(kItemCopy);
    // The focused column's field, when the user changed it in this row.
    const QString field = currentTargetField();
    // Field formulas run only when the focused field is the snapshot's field, in the same row,
    // with a changed value.
    if (const int f = field.isEmpty() ? -1 : ds.findField(field); f >= 0 && field == enteredField_ && ds.row() == enteredRow_
                                                                 && !sameValue(ds.value(f), enteredValue_))
        runItemFieldFormulas(field);
    runItemCalcFormulas();
    checkMandatoryItemColumns();
    if (form_.CheckItemKey)
        if (const QString why = itemKeyRefusal(ds, form_.BaseItemKeyFldName, form_.BaseItemKeyFldCDesc); !why.isEmpty())
            refuse(s, why);
    if (const QString why = itemQuantityRefusal(form_.module(), ds); !why.isEmpty())
        refuse(s, why);
    runItemCheckFormulas();
}

// ---------------------------------------------------------------- entering and leaving

void ItemGrid::gridEnter()
{
    if (!form_.IsEditing)
        return;
    DataSet& header = form_.EditBaseDataSet;
    // Each registered header field must be filled. A null or blank one shows a warning, focuses
    // its control and throws Abort before the grid can be used.
    for (const auto& b : beforeItems_) {
        const int f = header.findField(b.field);
        const QVariant v = f >= 0 && header.row() >= 0 ? header.value(f) : QVariant();
        if (v.isNull() || v.toString().trimmed().isEmpty()) {
            form_.session().prompter.message(QStringLiteral("请先输入") + b.label, MsgKind::Warning);
            if (QWidget* c = form_.control(b.field))
                c->setFocus();
            throw Abort{};
        }
    }
    form_.BaseCalcMfCodeIndexSQLStr();
    QTableView* view = form_.BaseEditItemGrid->view();
    const QModelIndex cur = view->currentIndex();
    // The current cell opens for editing at once when the model allows it.
    if (cur.isValid() && (view->model()->flags(cur) & Qt::ItemIsEditable))
        view->edit(cur);
}

void ItemGrid::gridExit()
{
    if (form_.IsEditing)
        lockBeforeItemsControls();
}

void ItemGrid::lockBeforeItemsControls()
{
    ControlBinder* binder = form_.binder();
    if (!binder)
        return;
    // Registered header controls stay editable only while editing and before any item row exists;
    // once rows exist they are locked.
    const bool free = form_.IsEditing && !hasRows();
    for (const auto& b : beforeItems_)
        binder->setEditing(b.field, free, form_.BaseDocSid == 0);
}

void ItemGrid::stateChanged()
{
    lockBeforeItemsControls();
    updatePopup();
}

void ItemGrid::columnExit()
{
    // The column's value changed since the column was entered: its input checks and
    // calculations, and with the fast setting those without a field.
    const DataSet& ds = form_.BaseEditItemDataSet;
    // Compares the field that was entered, not the current one, in the same row only.
    const int f = enteredField_.isEmpty() ? -1 : ds.findField(enteredField_);
    if (f < 0 || ds.row() != enteredRow_ || sameValue(ds.value(f), enteredValue_))
        return;
    runItemFieldFormulas(enteredField_);
    if (form_.session().settings.sysFastCalcFormula)
        runItemCalcFormulas();
}

void ItemGrid::doubleClick()
{
    if (!form_.IsEditing)
        return;
    DBGrid* grid = form_.BaseEditItemGrid;
    const QString column = grid->currentField();
    const QString key = grid->lookupKeyField(column);
    const GridColumn* c = grid->column(column);
    // Only an editable lookup column with a writable key field reacts.
    if (key.isEmpty() || !c || c->readOnly || form_.BaseEditItemDataSet.fieldDef(key).readOnly)
        return;
    if (!searchKey_.isEmpty() && key.compare(searchKey_, Qt::CaseInsensitive) == 0)
        OpenItemSearch();
    else
        OpenLookupWindow();
}

void ItemGrid::OpenItemSearch()
{
    Session& s = form_.session();
    const ItemSearchDialog& dialog = itemSearchDialog();
    if (!dialog) {
        s.prompter.message(QStringLiteral("物料检索功能尚未开放.."), MsgKind::Info);
        return;
    }
    DataSet& items = form_.BaseEditItemDataSet;
    const int key = items.findField(searchKey_);
    if (key < 0)
        return;
    // Without a row the search starts from 0.
    const int entry = items.row() >= 0 ? items.value(key).toInt() : 0;
    // The caller's list holds the item Sids in the field registered with it (its search text),
    // else in mfSerID or Sid.
    QString listKey = searchText_.trimmed();
    if (listKey.isEmpty() && searchDataSet_)
        listKey = searchDataSet_->hasField(QStringLiteral("mfSerID")) ? QStringLiteral("mfSerID") : QStringLiteral("Sid");
    // The current item goes to the dialog through the session and comes back the same way. The
    // slot is cleared afterwards. Example: entry 120 and chosen 120 writes nothing; chosen 0
    // writes nothing either.
    s.MfCodeIndexSid = entry;
    dialog(s, &form_, searchTitle_, searchDataSet_, listKey);
    const int chosen = s.MfCodeIndexSid;
    s.MfCodeIndexSid = 0;
    if (chosen != 0 && chosen != entry)
        items.setValue(key, chosen);
}

void ItemGrid::OpenLookupWindow()
{
    // Until the quick-select window exists, the column's own chooser opens in the cell.
    QTableView* view = form_.BaseEditItemGrid->view();
    const QModelIndex cur = view->currentIndex();
    if (!cur.isValid() || !(view->model()->flags(cur) & Qt::ItemIsEditable))
        return;
    view->edit(cur);
    if (auto* box = qobject_cast<QComboBox*>(view->indexWidget(cur)))
        box->showPopup();
}

void ItemGrid::reopenItemSearch()
{
    DataSet* ds = searchDataSet_;
    QString& pending = form_.BaseMfCodeIndexSQLStr;
    if (!ds) {
        pending.clear();
        return;
    }
    // The pending SQL replaces the list's SQL when it differs, and is cleared in every case.
    if (!pending.isEmpty() && pending != ds->sql())
        ds->setSql(pending);
    pending.clear();
    if (ds->sql().isEmpty())
        return;
    // The list reopens on its own database when it has one, else on the session's.
    ds->open(ds->db() ? *ds->db() : form_.session().db, ds->sql());
}

// ---------------------------------------------------------------- copies and filters

void ItemGrid::copyExtraDataSets(int sourceSid)
{
    // Each registered data set gets rows from "select * from <table> where <key> = ? <order>" with
    // the source document's sid bound. Example: "select * from Doc_Att where Mid = ? order by Sn".
    for (const auto& a : autoCopy_)
        CopyDatasetByQryStr(form_.session(), form_.Tag(), *a.ds,
                            QStringLiteral("select * from ") + a.table + QStringLiteral(" where ") + a.keyField + QStringLiteral(" = ? ") + a.orderText,
                            true, {}, nullptr, a.skipDocInfo, {sourceSid});
}

void ItemGrid::clearAutoFilters()
{
    // Inactive data sets are skipped; their filter text stays as it is.
    for (DataSet* ds : autoFilter_)
        if (ds->active())
            ds->clearFilter();
}

// ---------------------------------------------------------------- where administrators' customisations take part

// The formulas of an item event (new row, copy) run here; none exist yet.
void ItemGrid::runItemFormulas(int) {}
// The input checks and then the calculations for one item field.
void ItemGrid::runItemFieldFormulas(const QString&) {}
// The item calculations that depend on no particular field.
void ItemGrid::runItemCalcFormulas() {}
// The item input checks that depend on no particular field.
void ItemGrid::runItemCheckFormulas() {}
// User-defined item columns marked mandatory must have a value.
void ItemGrid::checkMandatoryItemColumns() {}
// The defaults of user-defined item columns on a new row.
void ItemGrid::fillItemColumnDefaults() {}

} // namespace kv
