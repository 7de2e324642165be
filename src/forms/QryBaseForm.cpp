/*
 * Runs a module's list window. A top row of panels (date range, code box, SID box, check box,
 * radio group), an optional tree, and a grid of query rows with a popup of commands. The owner
 * declares the query and panels through setQuery and the use… calls before the window is shown.
 * The first show runs FormShow, which reads the module's registry entry, fills in the default
 * FROM, fields, rights and date columns, loads the boxes and the tree, and runs the first query.
 * Afterwards every panel change goes through runConditions, BuildConditions, composeSql and
 * runQuery. shown_ keeps the signal handlers from querying until that first show has finished.
 */
#include "forms/QryBaseForm.h"

#include "engine/PriceFields.h"
#include "forms/ReportPrint.h"

#include "core/Db.h"
#include "core/Errors.h"
#include "core/SqlText.h"
#include "forms/DBGrid.h"
#include "engine/DeleteGuard.h"
#include "engine/DocFields.h"
#include "forms/Helpers.h"
#include "engine/Locks.h"
#include "engine/RecordImport.h"
#include "engine/SqlPieces.h"
#include "forms/ViewBaseForm.h"
#include "forms/Windows.h"
#include "security/Rights.h"
#include "core/Session.h"
#include "core/SqlGuard.h"
#include "shell/ui/MenuActions.h"

#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace kv {

namespace {
// Item data role for a tree node's full level path (FullLevelSn). Qt::UserRole holds the node's
// key (StateIndex). The root has no path, so treePath gives it an empty string.
constexpr int kPathRole = Qt::UserRole + 1;

// The code part of a box item "Code-)Name".
QString codeOf(const QString& item)
{
    // "A01-)Widget" gives "A01". Text without the "-)" separator is taken whole, so a plain code
    // "A01" also gives "A01".
    const int cut = item.indexOf(QStringLiteral("-)"));
    return (cut >= 0 ? item.left(cut) : item).trimmed();
}

// The item of a code or SID box whose code is the typed text (any letter case); -1 for none.
// An empty box means the first item, "全部".
int typedItem(const QComboBox* box)
{
    // Example: items "全部", "A01-)x", "b02" and typed text "B02-)y". codeOf gives "B02", which
    // matches item 2 regardless of case, so the result is 2. Typing 全部 matches item 0.
    const QString typed = codeOf(box->currentText());
    if (typed.isEmpty())
        return 0;
    for (int i = 0; i < box->count(); ++i)
        if (codeOf(box->itemText(i)).compare(typed, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
} // namespace

// The Tag property carries the module code that Tag() reads. It is set before buildPopup, which
// asks importDef(Tag()) whether the Import command is shown.
TqryBaseForm::TqryBaseForm(Session& s, int modCode, QWidget* parent) : QWidget(parent), s_(s)
{
    setProperty("Tag", modCode);
    setObjectName(QStringLiteral("TqryBaseForm%1").arg(modCode));
    buildPanels();
    buildPopup();

    // Quick-filter rows and the filterable columns, in the shape of their template tables.
    BaseFilterDataSet.addField(QStringLiteral("Sid"), 1);
    BaseFilterDataSet.addField(QStringLiteral("colFldCode"), 0, 50).displayLabel = QStringLiteral("比较字段");
    BaseFilterDataSet.addField(QStringLiteral("joinCode"), 0, 10);
    BaseFilterDataSet.addField(QStringLiteral("operatorCode"), 1).displayLabel = QStringLiteral("比  较");
    BaseFilterDataSet.addField(QStringLiteral("inputValue"), 0, 100).displayLabel = QStringLiteral("对比值");
    BaseFilterDataSet.createDataSet();
    // Every quick-filter row is checked as it is posted. A Refusal from checkFilterRow keeps the
    // row from being posted.
    BaseFilterDataSet.beforePost = [this](DataSet&) { checkFilterRow(); };
    // One row per grid column the quick filter may compare. buildGridSet fills it after each
    // column setup, and addFilterRow and checkFilterRow look it up by colFldCode.
    BaseFormGridSet.addField(QStringLiteral("colIndex"), 1);
    BaseFormGridSet.addField(QStringLiteral("colFldCode"), 0, 50);
    BaseFormGridSet.addField(QStringLiteral("colDataType"), 1);
    BaseFormGridSet.addField(QStringLiteral("colTitleAndName"), 0, 100);
    BaseFormGridSet.addField(QStringLiteral("IsShow"), 3);
    BaseFormGridSet.createDataSet();
    resize(960, 600);
}

TqryBaseForm::~TqryBaseForm() = default;

// ---------------------------------------------------------------- building

void TqryBaseForm::buildPanels()
{
    // topLayout_ is kept so addTopControl can insert a window's own controls into this row later.
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(6, 2, 6, 2);
    topLayout_ = topLayout;

    BaseDatePickerPanel = new QWidget(top);
    BaseDatePickerPanel->setObjectName(QStringLiteral("BaseDatePickerPanel"));
    auto* dl = new QHBoxLayout(BaseDatePickerPanel);
    dl->setContentsMargins(0, 0, 0, 0);
    BaseRadioAll = new QRadioButton(QStringLiteral("全部"), BaseDatePickerPanel);
    BaseRadioByDate = new QRadioButton(QStringLiteral("按日期"), BaseDatePickerPanel);
    // By date is the default; useDatePanel can switch to All before the first show without running
    // a query, because shown_ is still false.
    BaseRadioByDate->setChecked(true);
    BaseDateTimePicker1 = new QDateTimeEdit(BaseDatePickerPanel);
    BaseDateTimePicker2 = new QDateTimeEdit(BaseDatePickerPanel);
    BaseDateTimePicker1->setObjectName(QStringLiteral("BaseDateTimePicker1"));
    BaseDateTimePicker2->setObjectName(QStringLiteral("BaseDateTimePicker2"));
    for (QDateTimeEdit* d : {BaseDateTimePicker1, BaseDateTimePicker2}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        LimitDatePicker(d);
    }
    BaseQryButton = new QPushButton(QStringLiteral("查询"), BaseDatePickerPanel);
    BaseQryButton->setObjectName(QStringLiteral("BaseQryButton"));
    dl->addWidget(BaseRadioAll);
    dl->addWidget(BaseRadioByDate);
    dl->addWidget(BaseDateTimePicker1);
    dl->addWidget(new QLabel(QStringLiteral("至"), BaseDatePickerPanel));
    dl->addWidget(BaseDateTimePicker2);
    dl->addWidget(BaseQryButton);
    // Picker 1 may not pass picker 2, nor the reverse.
    connect(BaseDateTimePicker1, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) {
        if (d > BaseDateTimePicker2->dateTime())
            BaseDateTimePicker2->setDateTime(d);
    });
    connect(BaseDateTimePicker2, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) {
        if (d < BaseDateTimePicker1->dateTime())
            BaseDateTimePicker1->setDateTime(d);
    });
    // Before the first show, a change (for example from useDatePanel) only enables or disables the
    // pickers and runs no query.
    connect(BaseRadioByDate, &QRadioButton::toggled, this, [this](bool on) {
        BaseDateTimePicker1->setEnabled(on);
        BaseDateTimePicker2->setEnabled(on);
        if (shown_)
            runCommand(s_, [&] { runConditions(true); });
    });
    // runConditions(false) only rebuilds BaseQryWhere; the explicit runQuery then always runs,
    // even with unchanged SQL. ask=true goes to CheckRepeatQuery, and the current row is kept by
    // its Sid.
    connect(BaseQryButton, &QPushButton::clicked, this, [this] {
        runCommand(s_, [&] {
            runConditions(false);
            runQuery(true, currentSid());
        });
    });
    topLayout->addWidget(BaseDatePickerPanel);

    // The code and SID boxes: a label and an editable box; choosing an item or typing a code
    // and pressing Enter selects the first item with that code, then refreshes (the condition
    // builder refuses a code that names no item).
    auto codeBox = [&](QWidget*& panel, QLabel*& label, QComboBox*& box, const char* name, const QString& caption, int minWidth) {
        panel = new QWidget(top);
        panel->setObjectName(QLatin1String(name) + QStringLiteral("Panel"));
        auto* l = new QHBoxLayout(panel);
        l->setContentsMargins(0, 0, 0, 0);
        label = new QLabel(caption, panel);
        box = new QComboBox(panel);
        box->setObjectName(QLatin1String(name) + QStringLiteral("ComboBox"));
        box->setEditable(true);
        // Typed text never becomes an item. The items stay exactly "全部" plus the loaded rows, and
        // readBoxChoices relies on that: SID item k is row k-1 of BaseQrySidDataSet.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumWidth(minWidth);
        l->addWidget(label);
        l->addWidget(box);
        // The lambda needs the box pointer's value; the reference parameter `box` would not
        // outlive this call.
        QComboBox* b = box;
        // A found item replaces the typed text (typing "a01" shows "A01-)…"). Text that names no
        // item is left as typed, and runConditions then refuses it.
        auto onChosen = [this, b] {
            if (!shown_)
                return;
            runCommand(s_, [&] {
                const int found = typedItem(b);
                if (found >= 0)
                    b->setCurrentIndex(found);
                runConditions(true);
            });
        };
        connect(box, &QComboBox::activated, this, onChosen);
        // Enter in the box's line edit counts the same as choosing an item from the list.
        connect(box->lineEdit(), &QLineEdit::returnPressed, this, onChosen);
        topLayout->addWidget(panel);
    };
    codeBox(BaseCodePanel, BaseCodeLabel, BaseCodeComboBox, "BaseCode", QStringLiteral("编号："), 140);
    codeBox(BaseSidPanel, BaseSidLabel, BaseSidComboBox, "BaseSid", QStringLiteral("SID："), 160);

    BaseCheckBox = new QCheckBox(top);
    BaseCheckBox->setObjectName(QStringLiteral("BaseCheckBox"));
    // useCheckBox sets the initial state with signals blocked, so only a user's toggle after the
    // first show requeries.
    connect(BaseCheckBox, &QCheckBox::toggled, this, [this] {
        if (shown_)
            runCommand(s_, [&] { runConditions(true); });
    });
    topLayout->addWidget(BaseCheckBox);
    BaseRadioPanel = new QWidget(top);
    BaseRadioPanel->setObjectName(QStringLiteral("BaseRadioPanel"));
    // Stays hidden until FormShow finds that useRadioGroup added buttons.
    BaseRadioPanel->setVisible(false);
    auto* radioLayout = new QHBoxLayout(BaseRadioPanel);
    radioLayout->setContentsMargins(6, 0, 0, 0);
    topLayout->addWidget(BaseRadioPanel);
    // The row always ends with this stretch and the record counter. addTopControl relies on that
    // and inserts at count()-2.
    topLayout->addStretch();
    LabelRecCount = new QLabel(QStringLiteral("共0条记录"), top);
    LabelRecCount->setObjectName(QStringLiteral("LabelRecCount"));
    topLayout->addWidget(LabelRecCount);

    BaseSplitter = new QSplitter(this);
    BaseSplitter->setObjectName(QStringLiteral("BaseSplitter"));
    BaseTreeView = new QTreeWidget(BaseSplitter);
    BaseTreeView->setObjectName(QStringLiteral("BaseTreeView"));
    BaseTreeView->setHeaderHidden(true);
    SetTreeViewEvents(BaseTreeView);
    // FormShow makes the root current before shown_ is set, so filling the tree runs no query.
    connect(BaseTreeView, &QTreeWidget::currentItemChanged, this, [this] {
        if (shown_)
            runCommand(s_, [&] { runConditions(true); });
    });
    BaseFormGrid = new DBGrid(BaseSplitter);
    BaseFormGrid->setObjectName(QStringLiteral("BaseFormGrid"));
    BaseFormGrid->setDataSet(&BaseFormDataSet);
    // The first column, BaseSn when the query has it, stays in place while scrolling sideways.
    BaseFormGrid->setFrozenColumns(1);
    BaseFormGrid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(BaseFormGrid, &DBGrid::activated, this, [this] { runCommand(s_, [&] { rowActivated(); }); });
    connect(BaseFormGrid, &DBGrid::currentRowChanged, this, [this] { updateRecordCount(); });
    // The Delete key goes through the popup's Delete action, so the same command and its checks
    // run as from the menu.
    connect(BaseFormGrid, &DBGrid::deleteRequested, this, [this] { RunMenuAction(s_, BaseFormPM_Del, false); });
    connect(BaseFormGrid, &DBGrid::copyRefused, this, [this] { runCommand(s_, [&] { CopyGridText(s_, *BaseFormGrid); }); });
    connect(BaseFormGrid->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        BaseFormPopupMenu->popup(BaseFormGrid->view()->viewport()->mapToGlobal(p));
    });
    // The grid, at splitter index 1, takes any extra width; the tree keeps its size.
    BaseSplitter->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(BaseSplitter, 1);
}

void TqryBaseForm::buildPopup()
{
    BaseFormPopupMenu = new QMenu(this);
    BaseFormPopupMenu->setObjectName(QStringLiteral("BaseFormPopupMenu"));
    // An action with a shortcut is also added to the window itself, so Ctrl+N and F5 work anywhere
    // inside it without opening the menu. Every command runs inside runCommand.
    auto add = [this](QMenu* menu, const char* name, const QString& text, void (TqryBaseForm::*fn)(), const QKeySequence& key = {}) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        connect(a, &QAction::triggered, this, [this, fn] { runCommand(s_, [&] { (this->*fn)(); }); });
        return a;
    };
    BaseFormPM_Open = add(BaseFormPopupMenu, "BaseFormPM_Open", QStringLiteral("打开"), &TqryBaseForm::OpenClick);
    // rowActivated runs the menu's default action, so a double-clicked row opens its document.
    BaseFormPopupMenu->setDefaultAction(BaseFormPM_Open);
    BaseFormPM_New = add(BaseFormPopupMenu, "BaseFormPM_New", QStringLiteral("新建"), &TqryBaseForm::NewClick, QKeySequence(Qt::CTRL | Qt::Key_N));
    QMenu* copy = BaseFormPopupMenu->addMenu(QStringLiteral("复制"));
    copy->setObjectName(QStringLiteral("BaseFormPM_Copy"));
    BaseFormPM_CopyFile = add(copy, "BaseFormPM_CopyFile", QStringLiteral("复制当前文件"), &TqryBaseForm::CopyFileClick);
    BaseFormPM_CopyData = add(copy, "BaseFormPM_CopyData", QStringLiteral("复制选择内容"), &TqryBaseForm::CopyDataClick);
    BaseFormPM_Import = add(BaseFormPopupMenu, "BaseFormPM_Import", QStringLiteral("导入"), &TqryBaseForm::ImportClick);
    // Shown only when an import definition exists for this module's code.
    BaseFormPM_Import->setVisible(importDef(Tag()) != nullptr);
    BaseFormPM_Del = add(BaseFormPopupMenu, "BaseFormPM_Del", QStringLiteral("删除"), &TqryBaseForm::DeleteClick);
    BaseFormPopupMenu->addSeparator();
    BaseFormPM_Prn = add(BaseFormPopupMenu, "BaseFormPM_Prn", QStringLiteral("打印"), &TqryBaseForm::PrintClick);
    BaseFormPM_Export = add(BaseFormPopupMenu, "BaseFormPM_Export", QStringLiteral("导出到Excel"), &TqryBaseForm::ExportClick);
    BaseFormPM_Refresh = add(BaseFormPopupMenu, "BaseFormPM_Refresh", QStringLiteral("刷新"), &TqryBaseForm::RefreshClick, QKeySequence(Qt::Key_F5));
    BaseFormPM_Layout = BaseFormPopupMenu->addMenu(QStringLiteral("窗格"));
    BaseFormPM_Layout->setObjectName(QStringLiteral("BaseFormPM_Layout"));
    QAction* clearLayout = BaseFormPM_Layout->addAction(QStringLiteral("清除窗格设置"));
    clearLayout->setObjectName(QStringLiteral("BaseFormPM_ClearLayout"));
    clearLayout->setEnabled(false); // no stored layout yet
    BaseFormPM_ExtOpen = BaseFormPopupMenu->addMenu(QStringLiteral("扩展"));
    BaseFormPM_ExtOpen->setObjectName(QStringLiteral("BaseFormPM_ExtOpen"));
    // Right before the menu opens, the items are enabled for the current rows and the 扩展 submenu
    // is rebuilt for the focused column.
    connect(BaseFormPopupMenu, &QMenu::aboutToShow, this, [this] { runCommand(s_, [&] { BaseFormPopupMenuPopup(); }); });
}

// ---------------------------------------------------------------- declaration

void TqryBaseForm::setQuery(const QString& fields, const QString& from)
{
    // Empty strings are allowed: FormShow then puts in the module's table and a default field
    // list.
    BaseQryFields = fields;
    BaseQryFrom = from;
}

// The range is worked out at the first show from the server's date, as today+min(fromDays,0) up to
// today. Example: -30 gives the 30 days before today through today. A positive value counts as 0,
// so the range is today only.
void TqryBaseForm::useDatePanel(const QString& column, int fromDays, bool isByDate)
{
    datePanel_ = true;
    dateColumn_ = column;
    dateRelative_ = true;
    dateFromDays_ = fromDays;
    (isByDate ? BaseRadioByDate : BaseRadioAll)->setChecked(true);
}

// Picker 2 is set first, and the pickers always keep picker 1 ≤ picker 2. With from ≤ to both end
// exactly as given; with from > to, picker 2 is dragged up to `from`.
void TqryBaseForm::useDatePanel(const QDate& from, const QDate& to, bool isByDate, const QString& column)
{
    datePanel_ = true;
    dateColumn_ = column;
    dateRelative_ = false;
    BaseDateTimePicker2->setDate(to);
    BaseDateTimePicker1->setDate(from);
    (isByDate ? BaseRadioByDate : BaseRadioAll)->setChecked(true);
}

// `iniValue` picks the first loaded code equal to it (any letter case) when the box is filled;
// empty means 全部.
void TqryBaseForm::useCodeBox(const QString& label, const QString& sql, const QString& column, const QString& iniValue)
{
    codeBox_ = true;
    BaseCodeLabel->setText(label);
    codeSql_ = sql;
    codeColumn_ = column;
    codeIni_ = iniValue;
}

// The chosen code then matches every code that begins with it, through a like condition in
// BuildConditions.
void TqryBaseForm::useCodePrefixBox(const QString& label, const QString& sql, const QString& column)
{
    useCodeBox(label, sql, column);
    codePrefix_ = true;
}

void TqryBaseForm::useSidBox(const QString& label, const QString& sql, const QString& column)
{
    sidBox_ = true;
    BaseSidLabel->setText(label);
    sidSql_ = sql;
    sidColumn_ = column;
}

// With signals blocked, the toggled handler does not requery here, even if this is called after
// the window was shown.
void TqryBaseForm::useCheckBox(const QString& label, bool checked, const QString& predicate)
{
    checkBox_ = true;
    checkPredicate_ = predicate;
    BaseCheckBox->setText(label);
    const bool was = BaseCheckBox->blockSignals(true);
    BaseCheckBox->setChecked(checked);
    BaseCheckBox->blockSignals(was);
}

// Calling again replaces the earlier buttons. `checked` out of range leaves every button
// unchecked, and radioIndex then gives -1, which adds no condition.
void TqryBaseForm::useRadioGroup(const QStringList& texts, const QStringList& predicates, int checked)
{
    qDeleteAll(BaseRadioButtons);
    BaseRadioButtons.clear();
    radioPredicates_ = predicates;
    for (int i = 0; i < texts.size(); ++i) {
        auto* b = new QRadioButton(texts[i], BaseRadioPanel);
        b->setObjectName(QStringLiteral("BaseRadio%1").arg(i));
        b->setChecked(i == checked);
        BaseRadioPanel->layout()->addWidget(b);
        BaseRadioButtons << b;
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on && shown_)
                runCommand(s_, [&] { runConditions(true); });
        });
    }
    // A button without a predicate gets an empty one; BuildConditions skips empty predicates.
    while (radioPredicates_.size() < texts.size())
        radioPredicates_ << QString();
}

int TqryBaseForm::radioIndex() const
{
    for (int i = 0; i < BaseRadioButtons.size(); ++i)
        if (BaseRadioButtons[i]->isChecked())
            return i;
    return -1;
}

void TqryBaseForm::setRadioIndex(int index)
{
    if (index >= 0 && index < BaseRadioButtons.size())
        BaseRadioButtons[index]->setChecked(true);
}

// Controls added this way appear in call order after the built-in panels.
void TqryBaseForm::addTopControl(QWidget* control)
{
    // Before the stretch that keeps the row counter at the right.
    control->setParent(topLayout_->parentWidget());
    topLayout_->insertWidget(topLayout_->count() - 2, control);
}

// Naming a location column here also keeps FormShow from adding the module's second location
// column (rightsFromRegistry).
void TqryBaseForm::rightsColumns(const QString& locColumn, const QString& deptColumn, const QString& secondLocColumn)
{
    locColumn_ = locColumn;
    deptColumn_ = deptColumn;
    xLocColumn_ = secondLocColumn;
}

// With `names` the people columns show user descriptions through the kvCrBy/kvChkBy/kvAppBy joins
// that FormShow adds; without it they show the stored codes. The status text always needs the
// kvDocStatus join.
void TqryBaseForm::documentColumns(bool names)
{
    auto who = [&](const QString& column, const QString& title) {
        if (names)
            columns().column(QStringLiteral("kv") + column + QStringLiteral(".CDesc as ") + column + QStringLiteral("Name"), title, 70);
        else
            columns().column(QStringLiteral("A.") + column, title, 70);
    };
    columns().column(QStringLiteral("A.docNum"), QStringLiteral("文件编号"), 100)
        .column(QStringLiteral("kvDocStatus.msgText as docStatusName"), QStringLiteral("文件状态"), 70);
    who(QStringLiteral("CrBy"), QStringLiteral("编辑人"));
    columns().column(QStringLiteral("A.CrDate"), QStringLiteral("编辑时间"), 130);
    who(QStringLiteral("ChkBy"), QStringLiteral("复核人"));
    columns().column(QStringLiteral("A.ChkDate"), QStringLiteral("复核时间"), 130);
    who(QStringLiteral("AppBy"), QStringLiteral("审批人"));
    columns().column(QStringLiteral("A.AppDate"), QStringLiteral("审批时间"), 130)
        .column(QStringLiteral("A.ExpiryDate"), QStringLiteral("失效时间"), 130);
    docJoin_ = true;
    peopleJoin_ = names;
}

// Tree modes: 0 none, 1 the module table's own BaseUpLevel levels, 2 classes from `treeSql`, 3
// nodes and conditions supplied by loadOwnTree and ownTreeCondition.
void TqryBaseForm::useClassTree(const QString& treeSql, const QString& field)
{
    treeMode_ = 2;
    treeSql_ = treeSql;
    treeField_ = field;
}

void TqryBaseForm::useLevelTree() { treeMode_ = 1; }

void TqryBaseForm::useOwnTree(const QString& rootText)
{
    treeMode_ = 3;
    ownTreeRoot_ = rootText;
}

// Without a date panel this is false even though the by-date radio is checked by default.
bool TqryBaseForm::byDate() const { return datePanel_ && BaseRadioByDate->isChecked(); }
QDate TqryBaseForm::dateFrom() const { return BaseDateTimePicker1->date(); }
QDate TqryBaseForm::dateTo() const { return BaseDateTimePicker2->date(); }
QDateTime TqryBaseForm::timeFrom() const { return BaseDateTimePicker1->dateTime(); }
QDateTime TqryBaseForm::timeTo() const { return BaseDateTimePicker2->dateTime(); }

// ---------------------------------------------------------------- show and close

void TqryBaseForm::showEvent(QShowEvent* e)
{
    // FormShow runs once. shown_ becomes true only after it, so handlers fired while it fills
    // boxes and the tree do not requery.
    QWidget::showEvent(e);
    if (shown_)
        return;
    runCommand(s_, [&] { FormShow(); });
    shown_ = true;
}

void TqryBaseForm::closeEvent(QCloseEvent* e)
{
    // The host is told about the closing window after FormClose has run.
    runCommand(s_, [&] { FormClose(); });
    if (windowHost())
        windowHost()->setActiveModuleForm(true, this);
    QWidget::closeEvent(e);
}

void TqryBaseForm::FormClose() {}

void TqryBaseForm::FormShow()
{
    // Everything the list needs from the module registry is read here, so the use… declarations
    // must all come before the first show.
    const int code = Tag();
    // The panels the window does not use stay hidden; an unused tree takes no room.
    SetControlVisible(s_, BaseDatePickerPanel, datePanel_);
    SetControlVisible(s_, BaseCheckBox, checkBox_);
    SetControlVisible(s_, BaseRadioPanel, !BaseRadioButtons.isEmpty());
    BaseDateTimePicker1->setEnabled(BaseRadioByDate->isChecked());
    BaseDateTimePicker2->setEnabled(BaseRadioByDate->isChecked());
    if (codeBox_ && codeSql_.trimmed().isEmpty()) {
        SetControlVisible(s_, BaseCodePanel, false);
        RaiseSysError(s_, code, QStringLiteral("此模块使用了BaseCodeComBoBox但却没有设置BaseCodeComBoxQryStr\r\n该组合框将不可用"), 1);
    }
    SetControlVisible(s_, BaseCodePanel, codeBox_);
    if (codeBox_)
        loadCodeBox();
    if (sidBox_ && sidSql_.trimmed().isEmpty()) {
        SetControlVisible(s_, BaseSidPanel, false);
        RaiseSysError(s_, code, QStringLiteral("此模块使用了BaseSidComBoBox但却没有设置BaseSidComBoxQryStr\r\n该组合框将不可用"), 1);
    }
    SetControlVisible(s_, BaseSidPanel, sidBox_);
    if (sidBox_)
        loadSidBox();
    if (code == 0)
        RaiseSysError(s_, 0, QStringLiteral("不正确地使用了公共查询窗口...tag=0"), 1);
    // The module's registry entry; a missing one is reported through RaiseSysError.
    auto m = readModule(s_, code);
    if (!m)
        RaiseSysError(s_, code, QStringLiteral("模块") + QString::number(code) + QStringLiteral("没有在ModList中找到设置.."), 1);
    module_ = *m;
    // Decides which price and amount fields the grid hides and which are withheld from printing.
    prices_ = PriceRestriction(module_);
    const bool doc = module_.isDocumentModule();
    if (doc && (module_.TblName.isEmpty() || module_.KeyFldName.isEmpty() || module_.DocFldName.isEmpty()))
        RaiseSysError(s_, code,
                      QStringLiteral("基本管理模块") + QString::number(code) + QStringLiteral("没有在ModList中正确设置TblName,KeyFldName,DocFldName"), 1);
    // The default FROM of a document module joins the status messages as B, which the default
    // field list's B.msgText needs.
    const bool defaultFrom = BaseQryFrom.trimmed().isEmpty();
    if (defaultFrom)
        BaseQryFrom = doc ? sql::identifier(module_.TblName) + QStringLiteral(" A left Join sys_Msg B on A.docStatus=B.Code and B.Class='docStatus'")
                          : sql::identifier(module_.TblName) + QStringLiteral(" A");
    // documentColumns' join has its own alias, so it cannot clash with a B that a window's own
    // FROM already uses.
    if (docJoin_)
        BaseQryFrom += QStringLiteral(" left join sys_Msg kvDocStatus on A.docStatus=kvDocStatus.Code and kvDocStatus.Class='docStatus'");
    if (peopleJoin_)
        for (const char* who : {"CrBy", "ChkBy", "AppBy"})
            BaseQryFrom += QStringLiteral(" left join sys_User kv%1 on A.%1=kv%1.UserCode").arg(QLatin1String(who));
    setWindowTitle(module_.CDesc);
    // Order of choice: declared columns give the select list, a document module gets its fixed
    // document columns, any other module selects A.*.
    if (BaseQryFields.trimmed().isEmpty())
        BaseQryFields = !columns_.empty() ? deriveSelectList()
                        : doc ? QStringLiteral("A.Sid,A.docNum,A.docStatus,B.msgText as docStatusName,A.CrBy,A.CrDate,A.ChkBy,A.ChkDate,"
                                               "A.AppBy,A.AppDate,A.ExpiryDate")
                              : QStringLiteral("A.*");
    // The rights columns: the module's, on the header table, unless the window named others.
    const bool rightsFromRegistry = locColumn_.isEmpty();
    if (locColumn_.isEmpty() && !module_.LocFldName.isEmpty())
        locColumn_ = QStringLiteral("A.") + sql::identifier(module_.LocFldName);
    if (xLocColumn_.isEmpty() && !module_.XLocFldName.isEmpty() && rightsFromRegistry)
        xLocColumn_ = QStringLiteral("A.") + sql::identifier(module_.XLocFldName);
    if (deptColumn_.isEmpty() && !module_.DeptFldName.isEmpty())
        deptColumn_ = QStringLiteral("A.") + sql::identifier(module_.DeptFldName);
    // The date panel: the module's date column unless the window named one; a range relative
    // to the server's date; pickers with the time of day when the query asks for times.
    if (datePanel_) {
        if (dateColumn_.isEmpty() && !module_.DateFldName.isEmpty())
            dateColumn_ = QStringLiteral("A.") + sql::identifier(module_.DateFldName);
        // Only a written-out query (no date column) carries :BaseQueryTime tokens. composeSql
        // fills them with the pickers' times, so the pickers then show hours and minutes.
        const bool times = dateColumn_.isEmpty() && (BaseQryFrom.contains(QLatin1String(":BaseQueryTime"), Qt::CaseInsensitive)
                                                     || BaseQryFields.contains(QLatin1String(":BaseQueryTime"), Qt::CaseInsensitive));
        if (times)
            for (QDateTimeEdit* d : {BaseDateTimePicker1, BaseDateTimePicker2})
                d->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        // Example: fromDays -7 sets 7 days before the server date 00:00 through the server date,
        // ending at 23:59 when times are shown.
        if (dateRelative_) {
            const QDate today = GetServerDate(s_);
            BaseDateTimePicker2->setDateTime(QDateTime(today, times ? QTime(23, 59) : QTime(0, 0)));
            BaseDateTimePicker1->setDateTime(QDateTime(today.addDays(std::min(dateFromDays_, 0)), QTime(0, 0)));
        }
    }
    // DeleteClick reads BaseDocStatus, and the automatic columns hide it. Because it is prepended
    // before BaseSn, BaseSn ends up first in the select list.
    if (doc && !BaseQryFields.contains(QLatin1String("BaseDocStatus"), Qt::CaseInsensitive))
        BaseQryFields.prepend(QStringLiteral("A.DocStatus as BaseDocStatus,"));
    if (!BaseQryFields.contains(QLatin1String("BaseSn"), Qt::CaseInsensitive))
        BaseQryFields.prepend(QStringLiteral("' ' as BaseSn,"));
    // The level tree's conditions filter on BaseUpLevel, so each row needs it.
    if (treeMode_ == 1 && !BaseQryFields.contains(QLatin1String("BaseUpLevel"), Qt::CaseInsensitive))
        BaseQryFields += QStringLiteral(",A.BaseUpLevel");
    // Tree.
    BaseTreeView->setVisible(treeMode_ != 0);
    if (treeMode_ != 0) {
        // The root carries key 0 and no path. While it is current, BuildConditions adds no
        // condition for tree modes 1 and 2, so the whole list shows.
        BaseTreeView->clear();
        auto* root = new QTreeWidgetItem(BaseTreeView, QStringList{treeMode_ == 3 ? ownTreeRoot_ : module_.CDesc});
        root->setData(0, Qt::UserRole, 0);
        if (treeMode_ == 3)
            loadOwnTree(root);
        else
            loadTree(root);
        root->setExpanded(true);
        BaseTreeView->setMinimumWidth(100);
        BaseSplitter->setSizes({180, 800});
        BaseTreeView->setCurrentItem(root);
    }
    // Popup.
    for (QAction* a : {BaseFormPM_New, BaseFormPM_Open, BaseFormPM_Del})
        a->setVisible(doc);
    BaseFormPM_CopyFile->setVisible(doc && AllowCopyFile);
    BaseFormPM_CopyData->setVisible(s_.settings.sysAllowCopyGridData);
    // The 复制 submenu is hidden when both of its items are.
    if (auto* copy = BaseFormPopupMenu->findChild<QMenu*>(QStringLiteral("BaseFormPM_Copy")))
        copy->menuAction()->setVisible(BaseFormPM_CopyData->isVisible() || BaseFormPM_CopyFile->isVisible());
    BaseFormPM_Layout->menuAction()->setVisible(s_.canSetGridFormat);
    // The grid.
    BaseFormGrid->setShowZeros(s_.settings.sysDisplayZeros);
    BaseFormGrid->setCopyEnabled(s_.settings.sysAllowCopyGridData, s_.canCopyGridData);
    BaseFormGrid->setToolTip(QString());
    // The first query: conditions are built without querying, then exactly one query runs.
    runConditions(false);
    runQuery(false, 0);
}

QString TqryBaseForm::deriveSelectList() const
{
    // The key expression comes first. A declared column with the key's field name is not repeated,
    // and a column without an expression adds nothing to the SQL.
    QStringList items{key_};
    const QString keyField = fieldNameOf(key_);
    for (const auto& c : columns_.columns())
        if (c.name.compare(keyField, Qt::CaseInsensitive) != 0 && !c.expr.isEmpty())
            items << c.expr;
    return items.join(QLatin1Char(','));
}

void TqryBaseForm::loadCodeBox()
{
    BaseCodeComboBox->clear();
    BaseCodeComboBox->addItem(QStringLiteral("全部"));
    // The window's SQL is wrapped as a subquery KK and rows with a null Code are dropped.
    Result r = runUserSqlOrReport(s_, Tag(), QStringLiteral("Select * From ") + WrapSubQuery(codeSql_) + QStringLiteral(" KK Where Code is not null"),
                                  BaseCodeLabel->text() + QStringLiteral("的查询式无效..服务器消息:"));
    const int code = r.column(QStringLiteral("Code")), name = r.column(QStringLiteral("Name"));
    int selected = 0;
    for (int i = 0; i < r.rows(); ++i) {
        const QString c = r.text(i, code), n = name >= 0 ? r.text(i, name) : QString();
        // Item text is "Code-)Name", or just the code when there is no Name column or the name is
        // empty.
        BaseCodeComboBox->addItem(n.isEmpty() ? c : c + QStringLiteral("-)") + n);
        // i+1 because item 0 is 全部. The first code equal to codeIni_ (any letter case) wins, and
        // SelectedCode stays empty when none does.
        if (!selected && !codeIni_.isEmpty() && c.compare(codeIni_, Qt::CaseInsensitive) == 0)
            selected = i + 1;
    }
    BaseCodeComboBox->setCurrentIndex(selected);
    SelectedCode = selected ? codeOf(BaseCodeComboBox->currentText()) : QString();
}

void TqryBaseForm::loadSidBox()
{
    BaseSidComboBox->clear();
    BaseSidComboBox->addItem(QStringLiteral("全部"));
    // Rows need both Sid and Code. The rows are kept in BaseQrySidDataSet in item order, so
    // readBoxChoices maps item k to row k-1 to get its Sid.
    const QString sql = QStringLiteral("Select * From ") + WrapSubQuery(sidSql_) + QStringLiteral(" KK Where Sid is not null And Code is not null");
    BaseQrySidDataSet.load(runUserSqlOrReport(s_, Tag(), sql, BaseSidLabel->text() + QStringLiteral("的查询式无效..服务器消息:")));
    BaseQrySidDataSet.attach(s_.db, sql);
    const int code = BaseQrySidDataSet.findField(QStringLiteral("Code")), name = BaseQrySidDataSet.findField(QStringLiteral("Name"));
    for (int r = 0; r < BaseQrySidDataSet.recordCount(); ++r) {
        const QString c = BaseQrySidDataSet.rowValue(r, code).toString();
        const QString n = name >= 0 ? BaseQrySidDataSet.rowValue(r, name).toString() : QString();
        BaseSidComboBox->addItem(n.isEmpty() ? c : c + QStringLiteral("-)") + n);
    }
    BaseSidComboBox->setCurrentIndex(0);
    SelectedSid = 0;
}

// ---------------------------------------------------------------- tree

QString TqryBaseForm::treePath(QTreeWidgetItem* item) const { return item ? item->data(0, kPathRole).toString() : QString(); }

void TqryBaseForm::loadTree(QTreeWidgetItem* parent)
{
    // Each node's path is its parent's path, "-", and its key: a top node with key 12 has path
    // "12", and its child with key 40 has "12-40". The root's empty path selects top nodes, whose
    // BaseUpLevel is null or empty. The method queries once per node and recurses into each child.
    const QString path = treePath(parent);
    const QString parentCond = path.isEmpty() ? QStringLiteral("(coalesce(BaseUpLevel,'')='')")
                                              : QStringLiteral("(BaseUpLevel=") + sql::quoted(path) + QStringLiteral(")");
    QString sql;
    if (treeMode_ == 1) {
        // Mode 1 uses the module table's own rows, limited by the module's document filter and the
        // user's location and department rights. Each node shows the row's document field.
        QString where = QStringLiteral("(1=1) And ");
        const QString filter = ReplaceSysLogMacros(s_, module_.BaseDocFilter);
        if (!filter.trimmed().isEmpty())
            where += QStringLiteral("(") + filter + QStringLiteral(") And ");
        if (!module_.LocFldName.isEmpty())
            where += QStringLiteral("(") + sql::identifier(module_.LocFldName) + s_.AuthLocFilter + QStringLiteral(") And ");
        if (!module_.DeptFldName.isEmpty())
            where += QStringLiteral("(") + sql::identifier(module_.DeptFldName) + s_.AuthDeptFilter + QStringLiteral(") And ");
        sql = QStringLiteral("Select Sid as StateIndex,") + sql::identifier(module_.DocFldName)
              + QStringLiteral("::text as NodeStr,coalesce(BaseUpLevel,'')||(Case When coalesce(BaseUpLevel,'')='' Then '' Else '-' End)||Sid::text as FullLevelSn From ")
              + sql::identifier(module_.TblName) + QStringLiteral(" A Where ") + where + parentCond + QStringLiteral(" Order By ")
              + sql::identifier(module_.DocFldName);
    } else {
        // Mode 2 expects the window's tree SQL to give BaseLevelSid, BaseLevelName and BaseUpLevel
        // per class.
        sql = QStringLiteral("Select BaseLevelSid as StateIndex,BaseLevelName as NodeStr,BaseUpLevel,coalesce(BaseUpLevel,'')||(Case When "
                             "coalesce(BaseUpLevel,'')='' Then '' Else '-' End)||BaseLevelSid::text as FullLevelSn From ")
              + WrapSubQuery(ReplaceSysLogMacros(s_, treeSql_)) + QStringLiteral("A Where ") + parentCond;
    }
    Result r = runUserSqlOrReport(s_, Tag(), sql, QStringLiteral("加载模块扩展设置中指定的树形目录时发生错误，系统消息：\r\n"));
    for (int i = 0; i < r.rows(); ++i) {
        auto* item = new QTreeWidgetItem(parent, QStringList{r.value(i, QStringLiteral("NodeStr")).toString()});
        item->setData(0, Qt::UserRole, r.value(i, QStringLiteral("StateIndex")));
        item->setData(0, kPathRole, r.value(i, QStringLiteral("FullLevelSn")));
        loadTree(item);
    }
}

// ---------------------------------------------------------------- conditions and query

QComboBox* TqryBaseForm::readBoxChoices()
{
    // The code box is checked before the SID box, so the code box is reported first. Index 0 (全部
    // or empty text) and an unknown text both leave SelectedCode empty and SelectedSid 0; only an
    // unknown text is returned.
    QComboBox* invalid = nullptr;
    if (codeBox_) {
        const int found = typedItem(BaseCodeComboBox);
        SelectedCode = found > 0 ? codeOf(BaseCodeComboBox->itemText(found)) : QString();
        if (found < 0)
            invalid = BaseCodeComboBox;
    }
    if (sidBox_) {
        const int found = typedItem(BaseSidComboBox);
        SelectedSid = found > 0 ? BaseQrySidDataSet.rowValue(found - 1, BaseQrySidDataSet.findField(QStringLiteral("Sid"))).toInt() : 0;
        if (found < 0 && !invalid)
            invalid = BaseSidComboBox;
    }
    return invalid;
}

void TqryBaseForm::runConditions(bool requery)
{
    // The boxes are read before any condition builder uses their choice.
    QComboBox* bad = readBoxChoices();
    // Before the first show a bad box is passed over and its filter is simply not applied. After
    // it, the box gets the focus and the refusal names its label without the colon (编号： gives 编号).
    if (bad && shown_) {
        BaseQryConditions.clear();
        bad->setFocus();
        QLabel* label = bad == BaseCodeComboBox ? BaseCodeLabel : BaseSidLabel;
        refuse(QStringLiteral("请输入有效") + QString(label->text()).remove(QStringLiteral("：")).remove(QLatin1Char(':'))
               + QStringLiteral("或保留空白.."));
    }
    BuildConditions(requery);
}

void TqryBaseForm::setDocStatusFilter(const QString& list, const QString& text)
{
    // The list becomes part of the query text: nothing but status numbers may be in it.
    QStringList codes;
    // Example: "1, 3,,9" becomes "1,3,9". A part that is not an integer, such as "1 or 1=1",
    // raises an error, because the list goes into the SQL text as it is.
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int code = part.trimmed().toInt(&ok);
        if (!ok)
            RaiseSysError(s_, Tag(), QStringLiteral("无效的文件状态过滤条件：") + list, 1);
        codes << QString::number(code);
    }
    BaseDocStatusList = codes.join(QLatin1Char(','));
    BaseDocStatusText = text;
}

void TqryBaseForm::BuildConditions(bool requery)
{
    // The panels that name the column they filter.
    if (codeBox_ && !codeColumn_.isEmpty() && !SelectedCode.isEmpty() && codePrefix_) {
        // The code is matched as it is: its own % and _ match nothing else.
        QString prefix = SelectedCode;
        // The backslash is escaped first so the escapes added after it are not doubled. Example:
        // code "A_1" gives like 'A\_1%', so the underscore matches only itself.
        prefix.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('%'), QStringLiteral("\\%")).replace(QLatin1Char('_'), QStringLiteral("\\_"));
        BaseQryConditions << codeColumn_ + QStringLiteral(" like ") + sql::quoted(prefix + QLatin1Char('%'));
    } else if (codeBox_ && !codeColumn_.isEmpty() && !SelectedCode.isEmpty())
        BaseQryConditions << codeColumn_ + QStringLiteral("=") + sql::quoted(SelectedCode);
    if (sidBox_ && !sidColumn_.isEmpty() && SelectedSid != 0)
        BaseQryConditions << sidColumn_ + QStringLiteral("=") + QString::number(SelectedSid);
    // A half-open range: col ≥ from and col < the day after `to`, so rows with any time on the
    // last day are included.
    if (byDate() && !dateColumn_.isEmpty())
        BaseQryConditions << QStringLiteral("(") + dateColumn_ + QStringLiteral(">=") + QuotedDateStr(dateFrom()) + QStringLiteral(")And(")
                                 + dateColumn_ + QStringLiteral("<") + QuotedDateStr(dateTo().addDays(1)) + QStringLiteral(")");
    if (checkBox_ && !checkPredicate_.isEmpty() && BaseCheckBox->isChecked())
        BaseQryConditions << checkPredicate_;
    if (const int radio = radioIndex(); radio >= 0 && !radioPredicates_.value(radio).trimmed().isEmpty())
        BaseQryConditions << radioPredicates_.value(radio);
    // The tree's node restricts the list to its subtree.
    if (treeMode_ == 3 && BaseTreeView->currentItem()) {
        const QString c = ownTreeCondition(BaseTreeView->currentItem());
        if (!c.isEmpty())
            BaseQryConditions << c;
    } else if (treeMode_ != 0 && BaseTreeView->currentItem() && BaseTreeView->currentItem()->parent()) {
        const QString path = treePath(BaseTreeView->currentItem());
        const QString key = BaseTreeView->currentItem()->data(0, Qt::UserRole).toString();
        // Example: node path "12" matches rows whose BaseUpLevel is "12" (direct children) or
        // begins with "12-" (deeper levels).
        if (treeMode_ == 1)
            BaseQryConditions << QStringLiteral("(A.BaseUpLevel Like ") + sql::quoted(path + QStringLiteral("-%")) + QStringLiteral(")Or(A.BaseUpLevel=")
                                     + sql::quoted(path) + QStringLiteral(")");
        else
            BaseQryConditions << QStringLiteral("A.") + sql::identifier(treeField_) + QStringLiteral(" In (Select BaseLevelSid From ")
                                     + WrapSubQuery(ReplaceSysLogMacros(s_, treeSql_)) + QStringLiteral("ZZ Where((BaseLevelSid=")
                                     + sql::quoted(key) + QStringLiteral("::integer)Or(BaseUpLevel Like ") + sql::quoted(path + QStringLiteral("-%"))
                                     + QStringLiteral(")Or(BaseUpLevel=") + sql::quoted(path) + QStringLiteral(")))");
    }
    QString where;
    // setDocStatusFilter checks the list again on every build, because BaseDocStatusList may have
    // been set without it.
    if (!BaseDocStatusList.trimmed().isEmpty()) {
        setDocStatusFilter(BaseDocStatusList, BaseDocStatusText);
        where += QStringLiteral("(A.DOCSTATUS IN(") + BaseDocStatusList + QStringLiteral("))AND");
    }
    // A filter that puts no condition (a tree's root) adds none.
    for (const auto& c : BaseQryConditions)
        if (!c.trimmed().isEmpty())
            where += QStringLiteral("(") + c + QStringLiteral(")AND");
    // Removes the trailing "AND". Example: "(A.DOCSTATUS IN(1,3))AND(x=1)".
    if (!where.isEmpty())
        where.chop(3);
    BaseQryWhere = where;
    // BaseQryConditions holds one build's conditions only; the next build starts again from the
    // panels.
    BaseQryConditions.clear();
    // Only SQL that differs from the last run queries again, so choosing the same item twice costs
    // nothing.
    if (requery && composeSql() != BaseLastQryStr)
        runQuery(false, currentSid());
}

// Location and department limits of the current user. With two location columns, a row shows if
// either column is within the user's locations. With rightsFilter_ off the list is not limited.
QStringList TqryBaseForm::rightsConditions() const
{
    QStringList out;
    if (!rightsFilter_)
        return out;
    if (!locColumn_.isEmpty() && !xLocColumn_.isEmpty())
        out << QStringLiteral("(") + locColumn_ + s_.AuthLocFilter + QStringLiteral(") or (") + xLocColumn_ + s_.AuthLocFilter + QStringLiteral(")");
    else if (!locColumn_.isEmpty())
        out << locColumn_ + s_.AuthLocFilter;
    if (!deptColumn_.isEmpty())
        out << deptColumn_ + s_.AuthDeptFilter;
    return out;
}

QString TqryBaseForm::composeSql() const
{
    QStringList parts;
    if (!BaseQryWhere.trimmed().isEmpty())
        parts << BaseQryWhere.trimmed();
    const QString filter = ReplaceSysLogMacros(s_, module_.BaseDocFilter);
    if (!filter.trimmed().isEmpty())
        parts << filter;
    parts << rightsConditions();
    // A single part goes in unwrapped. Several are joined as "(where) AND (filter) AND (rights)".
    QString w = parts.size() == 1 ? parts.first() : QString();
    if (parts.size() > 1)
        w = QStringLiteral("(") + parts.join(QStringLiteral(") AND (")) + QStringLiteral(")");
    QString sql = QStringLiteral("SELECT ") + BaseQryFields + QStringLiteral(" FROM ") + BaseQryFrom;
    if (!w.isEmpty())
        sql += QStringLiteral(" WHERE ") + w;
    // The :BaseQuery… tokens are replaced only for a written-out query, that is, a date panel with
    // no column.
    if (datePanel_ && dateColumn_.isEmpty()) {
        // The date and time tokens of a written-out query; quoted values already in the text
        // are never touched.
        sql = sql::replaceMacros(sql, {{QStringLiteral(":BaseQueryDateA"), sql::quoted(dateFrom())},
                                       {QStringLiteral(":BaseQueryDateB"), sql::quoted(dateTo())},
                                       {QStringLiteral(":BaseQueryTimeA"), sql::quoted(timeFrom().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))},
                                       {QStringLiteral(":BaseQueryTimeB"), sql::quoted(timeTo().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))}});
    }
    return sql;
}

void TqryBaseForm::runQuery(bool ask, int locateSid)
{
    // CheckRepeatQuery decides about repeating a query (`ask` comes from the user's command).
    // repeat_.lastRun is updated at the end of this method.
    CheckRepeatQuery(s_, Tag(), repeat_, ask, QStringLiteral("文件列表窗口"));
    const QString sql = composeSql();
    LabelRecCount->setText(QStringLiteral("查询中,请稍候...     "));
    BeforeQuery();
    Result r = runUserSqlOrReport(s_, Tag(), sql, QStringLiteral("打开列表窗口的查询式时发生错误\r\n系统消息："));
    // The local sort is taken before loading replaces the rows, and set again afterwards.
    const QString sort = BaseFormDataSet.sort();
    BaseFormDataSet.attach(s_.db, sql);
    BaseFormDataSet.load(r);
    // The columns depend on the fields the query returns, so they are built from the first result
    // only. The initial sort is also applied only then.
    if (firstQuery_) {
        firstQuery_ = false;
        applyColumns();
        if (!initialSort_.isEmpty() && !BaseFormDataSet.isEmpty()) {
            BaseFormDataSet.setSort(initialSort_);
            BaseFormDataSet.first();
        }
    }
    // The grid's sort markers stay: the local sort is applied again.
    if (!sort.isEmpty()) {
        // A sort on a field the new result lacks is dropped without a message.
        try {
            BaseFormDataSet.setSort(sort);
        } catch (const SysError&) {
        }
    }
    // The quick filter as it stands now (none when its rows were cleared).
    applyQuickFilter();
    // The previous row is found again by Sid. 0, or a result without a Sid field, leaves the
    // loaded position.
    if (locateSid > 0 && BaseFormDataSet.hasField(QStringLiteral("Sid")))
        BaseFormDataSet.locate(QStringLiteral("Sid"), locateSid);
    // BuildConditions compares against this to skip a query whose SQL has not changed.
    BaseLastQryStr = sql;
    repeat_.lastRun = QDateTime::currentDateTime();
    updateRecordCount();
}

void TqryBaseForm::applyColumns()
{
    // Declared columns (pruned to the fields that exist), else one per field.
    DBGrid* g = BaseFormGrid;
    std::vector<GridColumn> cols;
    GridColumn sn;
    sn.field = QStringLiteral("BaseSn");
    sn.title = QStringLiteral("序号");
    sn.width = 40;
    // BaseSn comes first only when the query returns it. Later it is the first column that
    // buildGridSet skips.
    if (BaseFormDataSet.hasField(QStringLiteral("BaseSn")))
        cols.push_back(sn);
    if (!columns_.empty()) {
        for (const auto& d : columns_.columns()) {
            // Hidden columns are values for the window's commands, not for the grid.
            if (!d.visible || !BaseFormDataSet.hasField(d.name) || d.name.compare(QLatin1String("BaseSn"), Qt::CaseInsensitive) == 0)
                continue;
            GridColumn c;
            c.field = d.name;
            c.title = d.title;
            c.width = d.width;
            cols.push_back(c);
        }
    } else {
        for (int f = 0; f < BaseFormDataSet.fieldCount(); ++f) {
            const Field& field = BaseFormDataSet.fieldAt(f);
            if (field.name.compare(QLatin1String("BaseSn"), Qt::CaseInsensitive) == 0)
                continue;
            GridColumn c;
            c.field = field.name;
            c.title = field.label();
            // Automatic columns hide the key and the internal status and level fields. Non-numeric
            // fields (type other than 1) are centred.
            c.visible = field.name.compare(QLatin1String("Sid"), Qt::CaseInsensitive) != 0
                        && field.name.compare(QLatin1String("BaseDocStatus"), Qt::CaseInsensitive) != 0
                        && field.name.compare(QLatin1String("BaseUpLevel"), Qt::CaseInsensitive) != 0;
            if (field.dataType != 1)
                c.alignment = int(Qt::AlignCenter);
            cols.push_back(c);
        }
    }
    g->setColumns(cols);
    // Declared columns are only pruned. Automatic ones are normalised by the shared grid helper.
    if (columns_.empty())
        NormaliseGridColumns(*g);
    else
        PruneGridColumns(*g);
    // Prices and amounts without the price right, and the document information of modules
    // without approval.
    g->setHiddenFields([this](const QString& f) { return prices_.hides(f); });
    if (module_.isDocumentModule() && s_.settings.HideDocInfoIfNoAppNeed && !module_.needApp)
        for (const auto& c : g->columns())
            if (IsDocInfoField(c.field))
                g->setColumnVisible(c.field, false);
    // The quick filter's column list must follow the grid's final columns, so it is rebuilt last.
    buildGridSet();
}

void TqryBaseForm::buildGridSet()
{
    // The columns the quick filter may compare: visible, after the first, of a simple type.
    BaseFormGridSet.createDataSet();
    const auto& cols = BaseFormGrid->columns();
    for (size_t i = 1; i < cols.size(); ++i) {
        if (!cols[i].visible)
            continue;
        const int f = BaseFormDataSet.findField(cols[i].field);
        if (f < 0 || BaseFormDataSet.fieldAt(f).dataType >= 4)
            continue;
        BaseFormGridSet.appendRecord({int(i), cols[i].field, BaseFormDataSet.fieldAt(f).dataType,
                                      cols[i].title.isEmpty() ? cols[i].field : cols[i].title,
                                      !(module_.isDocumentModule() && IsDocInfoField(cols[i].field))});
    }
    BaseFormGridSet.setSort(QStringLiteral("IsShow DESC, colIndex"));
}

void TqryBaseForm::updateRecordCount()
{
    const int n = BaseFormDataSet.recordCount();
    // Example: the third of ten rows shows "当前记录3/10"; an empty list shows 0/0.
    LabelRecCount->setText(n == 0 ? QStringLiteral("当前记录0/0")
                                  : QStringLiteral("当前记录") + QString::number(BaseFormDataSet.recNo()) + QStringLiteral("/")
                                        + QString::number(n));
    Q_EMIT recordCountChanged();
}

// A positive `sid` is located after the query; otherwise the current row is kept.
void TqryBaseForm::refreshKeepPos(int sid) { runQuery(false, sid > 0 ? sid : currentSid()); }

int TqryBaseForm::currentSid() const
{
    const int f = BaseFormDataSet.findField(QStringLiteral("Sid"));
    // 0 when the result has no Sid field or no current row.
    return f >= 0 && BaseFormDataSet.row() >= 0 ? BaseFormDataSet.value(f).toInt() : 0;
}

QVariant TqryBaseForm::rowValue(const QString& field) const
{
    const int f = BaseFormDataSet.findField(field);
    return f >= 0 && BaseFormDataSet.row() >= 0 ? BaseFormDataSet.value(f) : QVariant();
}

// ---------------------------------------------------------------- quick filter

void TqryBaseForm::addFilterRow()
{
    // Each new row takes the operator of the last checked row. Only the first row is filled from
    // the grid: the focused column, if the quick filter may compare it, and that column's value in
    // the current row.
    const bool first = BaseFilterDataSet.isEmpty();
    BaseFilterDataSet.append();
    BaseFilterDataSet[QStringLiteral("operatorCode")] = lastOperator_;
    if (first) {
        // The focused column and its value in the current row.
        const QString field = BaseFormGrid->currentField();
        const int f = BaseFormDataSet.findField(field);
        if (f >= 0 && BaseFormGridSet.lookup({QStringLiteral("colFldCode")}, {field}, QStringLiteral("colFldCode")).isValid()) {
            BaseFilterDataSet[QStringLiteral("colFldCode")] = field;
            const QVariant v = rowValue(field);
            // A boolean becomes "1" or "0", the only values checkFilterRow accepts for type 3.
            if (!v.isNull())
                BaseFilterDataSet[QStringLiteral("inputValue")] =
                    BaseFormDataSet.fieldAt(f).dataType == 3 ? QString(v.toBool() ? QStringLiteral("1") : QStringLiteral("0"))
                                                             : v.toString();
        }
    }
}

namespace {
struct OperatorInfo {
    QString text;  // the operator in filter text ("=", "like", "is null" …)
    QString name;
};
OperatorInfo operatorInfo(const DataSet& list, int code)
{
    // OperatorTypeList rows hold the code in column 0, the operator text in 1 and its name in 2.
    // An unknown code gives empty text and name.
    for (int r = 0; r < list.recordCount(); ++r)
        if (list.rowValue(r, 0).toInt() == code)
            return {list.rowValue(r, 1).toString().trimmed(), list.rowValue(r, 2).toString()};
    return {};
}
} // namespace

void TqryBaseForm::checkFilterRow()
{
    DataSet& row = BaseFilterDataSet;
    const QString field = row[QStringLiteral("colFldCode")].asString().trimmed();
    if (field.isEmpty())
        throw Refusal(QStringLiteral("请选择字段.."));
    if (row[QStringLiteral("operatorCode")].isNull())
        throw Refusal(QStringLiteral("请选择比较关系.."));
    const int op = row[QStringLiteral("operatorCode")].asInt();
    // Saved before the other checks, so even a refused row sets the default for the next new row.
    lastOperator_ = op;
    const int f = BaseFormDataSet.findField(field);
    if (f < 0)
        throw Refusal(QStringLiteral("请选择字段.."));
    const Field& fld = BaseFormDataSet.fieldAt(f);
    const QString title = BaseFormGridSet.lookup({QStringLiteral("colFldCode")}, {field}, QStringLiteral("colTitleAndName")).toString();
    const QString column = title.isEmpty() ? field : title;
    const OperatorInfo info = operatorInfo(s_.OperatorTypeList, op);
    const QString value = row[QStringLiteral("inputValue")].asString();
    // Codes 6 and 61 match part of the value (quickFilterText wraps it in % on both sides, or adds
    // a trailing % for 61). They are only for field types 0 and 5, and the value must keep a
    // character once % and * are removed: "%*" is refused, "ab%" passes.
    if (op == 6 || op == 61) {
        if (fld.dataType != 0 && fld.dataType != 5)
            throw Refusal(column + QStringLiteral("不能进行比较操作") + sql::quoted(info.name));
        QString rest = value;
        rest.remove(QLatin1Char('%')).remove(QLatin1Char('*'));
        if (rest.isEmpty())
            throw Refusal(QStringLiteral("至少需要输入一个非%或*的字符用于和 ") + column + QStringLiteral(" 进行") + info.name + QStringLiteral("比较.."));
    }
    // Codes 7 and 8 take no value. Every other code checks the value against the field type: a
    // number for 1, "yyyy-MM-dd" with or without "HH:mm:ss" for 2, and exactly 1 or 0 for 3.
    if (op != 7 && op != 8) {
        bool ok = true;
        QString type;
        switch (fld.dataType) {
        case 1:
            value.trimmed().toDouble(&ok);
            type = QStringLiteral("数值");
            break;
        case 2:
            ok = QDate::fromString(value.trimmed(), QStringLiteral("yyyy-MM-dd")).isValid()
                 || QDateTime::fromString(value.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid();
            type = QStringLiteral("日期时间");
            break;
        case 3:
            ok = value.trimmed() == QLatin1String("1") || value.trimmed() == QLatin1String("0");
            type = QStringLiteral("1或0(布尔值)");
            break;
        default: break;
        }
        if (!ok)
            throw Refusal(column + QStringLiteral("必需为") + type);
    }
}

QString TqryBaseForm::quickFilterText() const
{
    QString text;
    for (int r = 0; r < BaseFilterDataSet.recordCount(); ++r) {
        const QString field = BaseFilterDataSet.rowValue(r, 1).toString().trimmed();
        const int op = BaseFilterDataSet.rowValue(r, 3).toInt();
        const QString value = BaseFilterDataSet.rowValue(r, 4).toString();
        const int f = BaseFormDataSet.findField(field);
        // Rows without a column, or naming a field the current result lacks, add nothing.
        if (field.isEmpty() || f < 0)
            continue;
        const OperatorInfo info = operatorInfo(s_.OperatorTypeList, op);
        const int type = BaseFormDataSet.fieldAt(f).dataType;
        QString literal;
        // Codes 7 and 8 add no value. Codes 6 and 61 get their % wildcards. Types 0, 2 and 5 are
        // quoted. Anything else goes in trimmed and unquoted.
        if (op == 7 || op == 8)
            literal = QString();
        else if (op == 6)
            literal = sql::quoted(QStringLiteral("%") + value + QStringLiteral("%"));
        else if (op == 61)
            literal = sql::quoted(value + QStringLiteral("%"));
        else if (type == 0 || type == 2 || type == 5)
            literal = sql::quoted(value);
        else
            literal = value.trimmed();
        // Every row gets the same join word (FilterJoinOr picks OR for all). Example, with an
        // operator text ">" in the list: rows (Qty, 5) and (Price, 2) give "([Qty] > 5) AND
        // ([Price] > 2)".
        text += (FilterJoinOr ? QStringLiteral("OR") : QStringLiteral("AND")) + QStringLiteral(" ([") + field + QStringLiteral("] ")
                + info.text + (literal.isEmpty() ? QString() : QStringLiteral(" ") + literal) + QStringLiteral(") ");
    }
    // The leading join word goes.
    if (text.startsWith(QLatin1String("AND")))
        text = text.mid(3);
    else if (text.startsWith(QLatin1String("OR")))
        text = text.mid(2);
    return text.trimmed();
}

void TqryBaseForm::applyQuickFilter()
{
    // A row still being edited is posted first, so it counts and passes checkFilterRow.
    BaseFilterDataSet.post();
    const QString text = quickFilterText();
    // Unchanged filter text leaves the dataset unfiltered again and the counter untouched.
    if (text == BaseFormDataSet.filterText())
        return;
    BaseFormDataSet.setFilterText(text);
    updateRecordCount();
}

// ---------------------------------------------------------------- popup

void TqryBaseForm::BaseFormPopupMenuPopup()
{
    // Print needs rows. Open, Copy file and Delete need rows in a document module. New and Import
    // need only a document module.
    const bool rows = !BaseFormDataSet.isEmpty();
    const bool doc = module_.isDocumentModule();
    BaseFormPM_Prn->setEnabled(rows);
    BaseFormPM_Open->setEnabled(rows && doc);
    BaseFormPM_CopyFile->setEnabled(rows && doc);
    BaseFormPM_Del->setEnabled(rows && doc);
    BaseFormPM_New->setEnabled(doc);
    BaseFormPM_Import->setEnabled(doc);
    prepareExtendedOpen();
}

void TqryBaseForm::rowActivated()
{
    // The enabled state is refreshed first, because the popup may never have been opened for these
    // rows.
    BaseFormPopupMenuPopup();
    QAction* open = BaseFormPopupMenu->defaultAction();
    if (open && open->isVisible() && open->isEnabled()) {
        RunMenuAction(s_, open, true);
        return;
    }
    // Lists whose rows are not opened here (query modules) open the related document.
    if (BaseFormPM_ExtOpen->menuAction()->isVisible())
        if (QAction* ext = BaseFormPM_ExtOpen->defaultAction(); ext && ext->isEnabled())
            RunMenuAction(s_, ext, true);
}

void TqryBaseForm::prepareExtendedOpen()
{
    // The relations are read once per window. Direct relations (kind 1) come first, in their Sn
    // order, then the cascaded ones (kind 2).
    if (!relationsPrepared_) {
        relationsPrepared_ = true;
        auto read = [&](const QString& sql, const QVariantList& params, int kind, const QString& mainField, const QString& cascadeFrom) {
            Result r = s_.db.run(sql, params);
            for (int i = 0; i < r.rows(); ++i) {
                Relation rel;
                rel.kind = kind;
                rel.sid = r.value(i, QStringLiteral("Sid")).toInt();
                rel.refModCode = r.value(i, QStringLiteral("RefModCode")).toInt();
                rel.refModName = r.text(i, r.column(QStringLiteral("RefModName")));
                rel.refTable = r.text(i, r.column(QStringLiteral("RefTblName"))).trimmed();
                rel.refField = r.text(i, r.column(QStringLiteral("RefFldName"))).trimmed();
                rel.mainField = mainField.isEmpty() ? r.text(i, r.column(QStringLiteral("MainFldName"))).trimmed() : mainField;
                rel.msgText = r.text(i, r.column(QStringLiteral("msgText")));
                rel.replaceQuery = r.text(i, r.column(QStringLiteral("ReplaceQryStr")));
                if (!cascadeFrom.isEmpty())
                    rel.replaceQuery = sql::replaceNoCase(rel.replaceQuery, QStringLiteral(":") + cascadeFrom, QStringLiteral(":") + mainField);
                rel.anyField = r.value(i, QStringLiteral("anyFieldPublish")).toBool();
                rel.displayField = rel.mainField;
                relations_.push_back(rel);
            }
        };
        const QString base = QStringLiteral(
            "select R.Sid, M.ModCode as RefModCode, M.CDesc as RefModName, M.TblName as RefTblName, R.RefFldName, "
            "R.MainFldName, R.msgText, R.ReplaceQryStr, R.anyFieldPublish from sys_ModRelation R "
            "join sys_ModList M on R.RefModSid = M.Sid and M.IsSet where ");
        read(base + QStringLiteral("R.Mid = ? order by R.Sn"), {module_.Sid}, 1, QString(), QString());
        // The count is taken before cascading, so relations added by cascading are not cascaded
        // again.
        const size_t direct = relations_.size();
        for (size_t i = 0; i < direct; ++i) {
            const Relation d = relations_[i];
            Result m = s_.db.run(QStringLiteral("select Sid from sys_ModList where ModCode = ?"), {d.refModCode});
            // A target module code that does not name exactly one module adds no cascaded
            // relations.
            if (m.rows() != 1)
                continue;
            Result casc = s_.db.run(QStringLiteral("select MainFldName from sys_ModRelation where Mid = ? and canCascade"), {m.value(0, 0)});
            // Each cascaded relation of the target is opened from this list's own field
            // (d.mainField). Its replace query's ":<field>" parameter is renamed to match, so
            // FillFieldParams fills it from this list's row.
            for (int c = 0; c < casc.rows(); ++c)
                read(base + QStringLiteral("R.Mid = ? and R.canCascade and R.MainFldName = ? order by R.Sn"),
                     {m.value(0, 0), casc.text(c, 0)}, 2, d.mainField, casc.text(c, 0));
        }
    }
    BaseFormPM_ExtOpen->clear();
    const QString focused = BaseFormGrid->currentField();
    const bool rows = !BaseFormDataSet.isEmpty();
    int lastKind = 0;
    QAction* defaultAction = nullptr;
    bool defaultIsFocused = false;
    for (size_t i = 0; i < relations_.size(); ++i) {
        const Relation& rel = relations_[i];
        // An entry shows if its relation is published for any field, or if it belongs to the
        // focused column.
        if (!(rel.anyField || (!focused.isEmpty() && rel.displayField.compare(focused, Qt::CaseInsensitive) == 0)))
            continue;
        if (lastKind && rel.kind != lastKind)
            BaseFormPM_ExtOpen->addSeparator();
        lastKind = rel.kind;
        QAction* a = BaseFormPM_ExtOpen->addAction(QStringLiteral("打开") + rel.msgText);
        a->setObjectName(QStringLiteral("ExtOpen%1").arg(rel.sid));
        // Enabled when there are rows and either a replace query or a non-blank value in the
        // relation's field.
        a->setEnabled(rows && (!rel.replaceQuery.trimmed().isEmpty() || !rowValue(rel.mainField).toString().trimmed().isEmpty()));
        const int index = int(i);
        connect(a, &QAction::triggered, this, [this, index] { runCommand(s_, [&] { extendedOpen(index); }); });
        const bool forFocused = rel.displayField.compare(focused, Qt::CaseInsensitive) == 0;
        // The first entry is the default unless a later one belongs to the focused column; the
        // first such entry then wins.
        if (!defaultAction || (forFocused && !defaultIsFocused)) {
            defaultAction = a;
            defaultIsFocused = forFocused;
        }
    }
    BaseFormPM_ExtOpen->setDefaultAction(defaultAction);
    // Without rows or entries the submenu is hidden, and rowActivated then opens nothing through
    // it.
    BaseFormPM_ExtOpen->menuAction()->setVisible(rows && !BaseFormPM_ExtOpen->isEmpty());
}

void TqryBaseForm::extendedOpen(int index)
{
    if (index < 0 || index >= int(relations_.size()))
        return;
    const Relation& rel = relations_[size_t(index)];
    // A relation with a replace query opens a modal view of that query, with the current row's
    // values filled into its :field parameters.
    if (!rel.replaceQuery.trimmed().isEmpty()) {
        const QString sql = FillFieldParams(BaseFormDataSet, ReplaceSysLogMacros(s_, rel.replaceQuery));
        auto* view = new TViewBaseForm(s_, rel.refModCode, this);
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->setWindowTitle(rel.msgText);
        view->setObjectName(QStringLiteral("ExtOpenView%1").arg(rel.sid));
        view->setUserQuery(sql);
        s_.prompter.execModal(view);
        return;
    }
    const QVariant value = rowValue(rel.mainField);
    // Otherwise the target row is looked up by the relation's field equal to this row's value, and
    // exactly one row must match.
    Result r = s_.db.run(QStringLiteral("Select Sid from ") + sql::identifier(rel.refTable) + QStringLiteral(" Where ")
                             + sql::identifier(rel.refField) + QStringLiteral(" = ?"),
                         {value});
    if (r.rows() != 1)
        refuse(QStringLiteral("模块") + module_.CDesc + QStringLiteral("的关系表错误，扩展打开目标模块") + rel.refModName + QStringLiteral("时发现")
               + QString::number(r.rows()) + QStringLiteral("个记录的字段") + rel.refField + QStringLiteral("值为") + value.toString());
    try {
        // The referred document's own location and department decide, as on every way in.
        openDocument(s_, rel.refModCode, r.value(0, 0).toInt(), false);
    } catch (const Abort&) {
    }
    // The list is queried again, keeping the current row, after opening another module's document;
    // opening this module's own type leaves it as is.
    if (rel.refModCode != Tag())
        runQuery(false, currentSid());
}

// ---------------------------------------------------------------- commands

void TqryBaseForm::checkNewAllowed()
{
    // A document that touches the accounts (FaType 1 to 3) needs accounting period status 1. One
    // that touches stock needs trading period status 1.
    if (module_.FaType >= 1 && module_.FaType <= 3 && s_.FaSessionStatus != 1)
        refuse(QStringLiteral("错误!此文件影响实际财务，但是当前核算期..") + s_.FaSessionMemo + QStringLiteral("..的状态为") + s_.FaSessionStatusName);
    if (module_.IOType != 0 && s_.InvSessionStatus != 1)
        refuse(QStringLiteral("错误!此文件影响库存，但是当前交易期..") + s_.InvSessionName + QStringLiteral("..的状态为") + s_.InvSessionStatusName);
    // A document that touches a processor's stock needs a unit field in the registry and an open
    // trading period.
    if (module_.VenIOType != 0) {
        if (module_.UnitFldName.isEmpty())
            RaiseSysError(s_, Tag(), QStringLiteral("模块设置此文件影响加工商库存,但是没有设置UnitFldName字段.."), 1);
        if (s_.InvSessionStatus != 1)
            refuse(QStringLiteral("错误!此文件影响加工商库存，但是当前交易期..") + s_.InvSessionName + QStringLiteral("..的状态为") + s_.InvSessionStatusName);
    }
    // Location and department rights each need at least one place where the user may create
    // (Ins=1), before the module's own create right is checked.
    if (!module_.LocFldName.isEmpty()
        && s_.db.run(QStringLiteral("Select locCode from Sys_AuthorizeLoc where Ins=1 and UserCode=? limit 1"), {s_.SysLogUserCode}).rows() == 0)
        refuse(QStringLiteral("此类文件受地点权限控制,而你没有任何地点的新建权限.."));
    if (!module_.DeptFldName.isEmpty()
        && s_.db.run(QStringLiteral("Select DeptCode from Sys_AuthorizeDept where Ins=1 and UserCode=? limit 1"), {s_.SysLogUserCode}).rows() == 0)
        refuse(QStringLiteral("此类文件受部门权限控制,而你没有任何部门的新建权限.."));
    CheckAuthority(s_, s_.SysLogUserCode, QStringLiteral("Ins"), Tag(), windowAuthorityLevel(Tag()));
}

namespace {
// The copy source belongs to one command: however the new document ends (saved, refused before
// it opened, cancelled), the next New starts empty.
struct CopySourceReset {
    // Reference to the session's copy source, set back to 0 when the guard goes out of scope.
    int& sid;
    ~CopySourceReset() { sid = 0; }
};
} // namespace

void TqryBaseForm::NewClick()
{
    // A plain New always starts empty, even if an earlier command left a copy source behind.
    const CopySourceReset reset{s_.CopySourceSid};
    checkNewAllowed();
    OpenEditForm(s_, Tag(), 0, false, true);
}

void TqryBaseForm::CopyFileClick()
{
    if (BaseFormDataSet.isEmpty())
        return;
    // The source needs the access right and must pass the lock check before it becomes the copy
    // source.
    CheckDocAuthority(s_, Tag(), currentSid(), QStringLiteral("Acs"));
    CheckDocLock(s_, Tag(), currentSid(), QStringLiteral("acs"), true, false, true, {}, 0, module_.TblName);
    s_.CopySourceSid = currentSid();
    // Declared after the source is set, so it is cleared again however the nested New ends.
    const CopySourceReset reset{s_.CopySourceSid};
    NewClick();
}

void TqryBaseForm::OpenClick()
{
    if (BaseFormDataSet.isEmpty())
        return;
    openDocument(s_, Tag(), currentSid(), true);
}

void TqryBaseForm::CopyDataClick() { CopyGridText(s_, *BaseFormGrid); }

void TqryBaseForm::DeleteCheck()
{
    const QString doc = module_.DocFldName.isEmpty() ? QString() : rowValue(module_.DocFldName).toString().trimmed();
    // Any answer but Yes aborts the delete. The question names the window and the row's document
    // field value.
    if (s_.prompter.question(QStringLiteral("确实要删除..") + windowTitle() + doc + QStringLiteral("吗？")) != Answer::Yes)
        throw Abort{};
}

QString TqryBaseForm::referenceCheck()
{
    // Every relation of another module that refers to this one: a document there that still
    // names this row refuses the delete (engine/DeleteGuard.h).
    std::vector<ReferenceProbe> probes;
    for (const ReferringRelation& r : referringRelations(s_, module_.Sid)) {
        // A referring relation whose field is not in this list is a registry error: the module
        // name and the relation's position are reported.
        if (!BaseFormDataSet.hasField(r.refField))
            RaiseSysError(s_, Tag(), QStringLiteral("模块") + r.modName + QStringLiteral("的关系表引用到本模块,但引用的字段") + r.refField
                                         + QStringLiteral("无效,位置") + QString::number(r.sn),
                          1);
        probes.push_back({r, rowValue(r.refField)});
    }
    // The first document found that still refers to the row gives the refusal text; none gives an
    // empty string.
    const auto hit = firstReferringDocument(s_, Tag(), probes);
    return hit ? referenceRefusal(*hit) : QString();
}

QString TqryBaseForm::DeleteGuard() { return referenceCheck(); }

void TqryBaseForm::DeleteClick()
{
    if (BaseFormDataSet.isEmpty())
        return;
    const int sid = currentSid();
    CheckDocAuthority(s_, Tag(), sid, QStringLiteral("Del"), windowAuthorityLevel(Tag()));
    // When the module does not allow deleting documents in flow, only statuses 1, 3 and 9 may be
    // deleted (editing, rejected at checking, expired).
    if (!module_.DocInFlowCanDelete && BaseFormDataSet.hasField(QStringLiteral("BaseDocStatus"))) {
        const int status = rowValue(QStringLiteral("BaseDocStatus")).toInt();
        if (status != 1 && status != 3 && status != 9)
            refuse(QStringLiteral("错误!\r\n此类文件只可删除状态为编辑中、被驳回复核、已失效的文件.."));
    }
    DeleteCheck();
    // The row as listed: a document changed or locked by another client meanwhile is refused.
    // Lists that show neither the status nor CrDate cannot tell a change.
    const QString statusField = BaseFormDataSet.hasField(QStringLiteral("BaseDocStatus")) ? QStringLiteral("BaseDocStatus")
                                                                                          : QStringLiteral("docStatus");
    const bool listed = BaseFormDataSet.hasField(statusField) && BaseFormDataSet.hasField(QStringLiteral("CrDate"));
    const int listedStatus = listed ? rowValue(statusField).toInt() : 0;
    const QDateTime listedDate = listed ? rowValue(QStringLiteral("CrDate")).toDateTime() : QDateTime();
    CheckDocLock(s_, Tag(), sid, QStringLiteral("del"), true, false, false, listedDate, listedStatus, module_.TblName);
    {
        // From here this client holds the delete lock: whatever ends the command, deleted or
        // refused, lets it go, so no other client is kept from the document.
        const DocLocksRelease release{s_};
        const QString docValue = module_.DocFldName.isEmpty() ? QString() : rowValue(module_.DocFldName).toString();
        const QString docNum = BaseFormDataSet.hasField(QStringLiteral("docNum")) ? rowValue(QStringLiteral("docNum")).toString() : QString();
        Transaction tx(s_.db);
        // The row is locked before the guard looks: a document saved meanwhile either came
        // first (the guard sees it) or waits and then finds the row gone.  A refusal lets the
        // lock go before its message is shown.
        QString refusal;
        if (!lockRowForDelete(s_, module_.TblName, sid))
            refusal = QStringLiteral("错误，文件已经不存在(可能是被其他用户删除)，请刷新列表窗口..");
        else
            refusal = DeleteGuard();
        if (!refusal.isEmpty()) {
            // Rolled back only when this transaction owns it, so the lock is released before the
            // message.
            if (tx.owns())
                s_.db.rollback();
            refuse(refusal);
        }
        // Item rows (by Mid) are deleted before the header row (by Sid), in the same transaction
        // as the event log entry.
        if (!module_.ItemTblName.isEmpty())
            s_.db.exec(QStringLiteral("delete from ") + sql::identifier(module_.ItemTblName) + QStringLiteral(" where Mid = ?"), {sid});
        s_.db.exec(QStringLiteral("delete from ") + sql::identifier(module_.TblName) + QStringLiteral(" where Sid = ?"), {sid});
        WriteEventLog(s_, Tag(), QStringLiteral("del"), sid, docValue, docNum);
        tx.commit();
    }
    // Keeps the cursor near the deleted row. Example: deleting row 4 of 5 (0-based, the last)
    // leaves 4 rows, so the cursor moves to row 3.
    const int row = BaseFormDataSet.row();
    runQuery(false, 0);
    if (!BaseFormDataSet.isEmpty())
        BaseFormDataSet.moveTo(std::min(row, BaseFormDataSet.recordCount() - 1));
    updateRecordCount();
}

void TqryBaseForm::ExportClick() { exportGrid(s_, *BaseFormGrid, module_.CDesc); }

void TqryBaseForm::PrintClick()
{
    ReportPrintRequest r;
    r.modCode = Tag();
    r.kind = 0;
    r.detail = &BaseFormDataSet;
    // Fields the price right withholds are passed along, so the report leaves them out as the grid
    // does.
    r.restrictedDetail = prices_.among(BaseFormDataSet.fieldNames());
    printModRpt(s_, r);
}

namespace {

// The rows of a file to import with their errors; "确定" only when no row has one.
class TfrmImportPreview : public QDialog {
public:
    TfrmImportPreview(const QString& caption, const QString& file, const ImportResult& r, QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("TfrmImportPreview"));
        setWindowTitle(caption);
        auto* layout = new QVBoxLayout(this);
        // Error rows are counted once, for the summary and for whether 确定 can be pressed.
        const int bad = r.errorRows();
        auto* head = new QLabel(file + QStringLiteral("：共") + QString::number(r.rows.size()) + QStringLiteral("行")
                                    + (bad > 0 ? QStringLiteral("，其中") + QString::number(bad) + QStringLiteral("行有错误，不能导入..") : QString()),
                                this);
        head->setObjectName(QStringLiteral("ImportSummary"));
        layout->addWidget(head);
        if (!r.unknownColumns.isEmpty()) {
            auto* warn = new QLabel(QStringLiteral("警告：以下列无法识别，不会导入：") + r.unknownColumns.join(QStringLiteral("，")), this);
            warn->setObjectName(QStringLiteral("ImportWarning"));
            warn->setWordWrap(true);
            layout->addWidget(warn);
        }
        Rows = new QTableWidget(int(r.rows.size()), 3, this);
        Rows->setObjectName(QStringLiteral("ImportRows"));
        Rows->setHorizontalHeaderLabels({QStringLiteral("行号"), QStringLiteral("代码"), QStringLiteral("错误")});
        Rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
        Rows->horizontalHeader()->setStretchLastSection(true);
        for (int i = 0; i < int(r.rows.size()); ++i) {
            Rows->setItem(i, 0, new QTableWidgetItem(QString::number(r.rows[size_t(i)].line)));
            Rows->setItem(i, 1, new QTableWidgetItem(r.rows[size_t(i)].code));
            Rows->setItem(i, 2, new QTableWidgetItem(r.rows[size_t(i)].errors.join(QStringLiteral("；"))));
        }
        layout->addWidget(Rows);
        auto* buttons = new QDialogButtonBox(this);
        Ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
        Ok->setObjectName(QStringLiteral("OkButton"));
        // Accepting needs at least one row and no row with an error.
        Ok->setEnabled(bad == 0 && !r.rows.empty());
        buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        resize(760, 480);
    }
    QTableWidget* Rows = nullptr;
    QPushButton* Ok = nullptr;
};

// A long file shows how far the check or the import has come, and may be stopped there.
ImportResult importShowingProgress(Session& s, int modCode, const SheetTable& sheet, const std::vector<std::pair<QString, QString>>& titles,
                                   const QString& file, bool commit, QWidget* parent)
{
    // The range is the sheet's row count, and the callback can change it. The bar appears only
    // when the work takes longer than 700 ms.
    QProgressDialog bar((commit ? QStringLiteral("正在导入") : QStringLiteral("正在检查")) + file + QStringLiteral(".."), QStringLiteral("取消"), 0,
                        int(sheet.rows.size()), parent);
    bar.setObjectName(QStringLiteral("ImportProgress"));
    bar.setWindowTitle(QStringLiteral("导入"));
    bar.setWindowModality(Qt::WindowModal);
    bar.setMinimumDuration(700);
    return importRecords(s, modCode, sheet, titles, file, commit, [&bar](int done, int total) {
        bar.setMaximum(total);
        bar.setValue(done);
        // Returning false once 取消 was pressed asks importRecords to stop.
        return !bar.wasCanceled();
    });
}

} // namespace

void TqryBaseForm::ImportClick()
{
    if (!importDef(Tag()))
        RaiseSysError(s_, Tag(), QStringLiteral("此模块不能导入数据"), 1);
    // Importing creates records, so the same period and create-right checks as New apply first.
    checkNewAllowed();
    const QString path = s_.prompter.openFileName(QStringLiteral("导入"), QString(), QStringLiteral("Excel/CSV (*.xlsx *.csv)"));
    if (path.isEmpty())
        return;
    const SheetTable sheet = readSheetFile(s_, path);
    const QString file = QFileInfo(path).fileName();
    if (sheet.rows.empty())
        refuse(QStringLiteral("文件") + file + QStringLiteral("中没有可以导入的数据.."));
    // Titles as the list shows them, so that an exported list comes back.
    std::vector<std::pair<QString, QString>> titles;
    for (const GridColumn& c : BaseFormGrid->columns())
        if (!c.title.isEmpty())
            titles.emplace_back(c.title, c.field);
    // First pass with commit false: every row is checked and nothing is written.
    const ImportResult preview = importShowingProgress(s_, Tag(), sheet, titles, file, false, this);
    if (preview.cancelled)
        return;
    TfrmImportPreview dialog(QStringLiteral("导入") + module_.CDesc, file, preview, this);
    // Rows with errors stop the import even when the dialog was accepted.
    if (s_.prompter.execModal(&dialog) != QDialog::Accepted || preview.errorRows() > 0)
        return;
    // Second pass with commit true writes the rows. The preview's result is not reused; the sheet
    // is processed again.
    const ImportResult done = importShowingProgress(s_, Tag(), sheet, titles, file, true, this);
    if (done.cancelled) {
        s_.prompter.message(QStringLiteral("导入已取消，没有写入任何记录.."));
        return;
    }
    // Nothing was written: the report is listed and the command aborts.
    if (!done.written) {
        // Another client changed the table between the preview and the import.
        s_.prompter.messageList(QStringLiteral("错误信息.."), done.report(), true, false);
        throw Abort{};
    }
    // The list is queried again keeping the current row, then the number of imported rows is
    // reported.
    runQuery(true, currentSid());
    s_.prompter.message(QStringLiteral("已成功导入") + QString::number(done.rows.size()) + QStringLiteral("条记录.."));
}

// F5 and 刷新 always query again (ask true) and keep the current row by Sid.
void TqryBaseForm::RefreshClick() { runQuery(true, currentSid()); }

} // namespace kv
