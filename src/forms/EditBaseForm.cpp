/*
 * Provides the shared modal edit window for a module's documents: header controls at fixed places,
 * an optional item grid, right-hand pages with document information, history, comment and status
 * actions, and command buttons. setUp, run on the first FormShow, reads the module row named by
 * the window's Tag, opens both data sets empty to learn their fields and builds the window.
 * FormShow then loads, copies or starts a document. Modify checks period, status, rights and the
 * change lock. Save checks the input, writes header then items in one transaction and reloads.
 * done and closed release the session's hold and locks, and refresh the list.
 */
#include "forms/EditBaseForm.h"
#include "forms/ReportPrint.h"

#include "core/Db.h"
#include "core/Errors.h"
#include "core/Session.h"
#include "core/SqlText.h"
#include "forms/DBGrid.h"
#include "engine/DeleteGuard.h"
#include "engine/DocFields.h"
#include "forms/FieldControls.h"
#include "engine/FieldValidation.h"
#include "forms/HeaderControls.h"
#include "forms/Helpers.h"
#include "forms/ItemGrid.h"
#include "engine/ItemRows.h"
#include "engine/Locks.h"
#include "engine/Periods.h"
#include "engine/Numbering.h"
#include "engine/RecordImport.h"
#include "forms/Windows.h"
#include "security/Rights.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QShortcut>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

namespace kv {

// The module code is kept in the Tag property, which Tag() reads back in setUp and in every later
// check. Only the two helper objects are made here; the window itself is built by setUp.
TEditBaseForm::TEditBaseForm(Session& s, int modCode, QWidget* parent) : QDialog(parent), s_(s)
{
    setProperty("Tag", modCode);
    setObjectName(QStringLiteral("TEditBaseForm%1").arg(modCode));
    setModal(true);
    EditBaseDataSet.setName(QStringLiteral("EditBaseDataSet"));
    BaseEditItemDataSet.setName(QStringLiteral("BaseEditItemDataSet"));
    itemGrid_ = new ItemGrid(*this);
    headerControls_ = new HeaderControls(*this);
}

TEditBaseForm::~TEditBaseForm()
{
    // A closed window has let the session go already; its deletion may come later than the
    // session (a window deleted when the event loop next runs).
    if (!closed_ && s_.ActiveEditForm == this)
        s_.ActiveEditForm = nullptr;
}

// Null until buildWindow creates the binder, so before that every field has no control.
QWidget* TEditBaseForm::control(const QString& field) const { return binder_ ? binder_->control(field) : nullptr; }

// Must be called before setUp builds the window. buildHeader and buildItems read these values to
// add the named page and to place the item grid at rect inside it, instead of below the header.
void TEditBaseForm::itemsOnPage(const QString& page, const QRect& rect)
{
    itemsPage_ = page;
    itemsRect_ = rect;
}

// With a single untabbed header, the whole panel is the page for any caption. With tabs, a page
// matches on its tab text or its object name, and no match gives null.
QWidget* TEditBaseForm::headerPage(const QString& caption) const
{
    auto* tabs = qobject_cast<QTabWidget*>(EditBaseDataPanel);
    if (!tabs)
        return EditBaseDataPanel;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == caption || tabs->widget(i)->objectName() == caption)
            return tabs->widget(i);
    return nullptr;
}

void TEditBaseForm::selectHeaderPage(const QString& caption)
{
    if (auto* tabs = qobject_cast<QTabWidget*>(EditBaseDataPanel))
        if (QWidget* page = headerPage(caption))
            tabs->setCurrentWidget(page);
}

// Returns a null QVariant for an empty name, for a field the header lacks, or when the data set
// has no current row. Callers can therefore ask for optional module fields, such as an unset date
// field, without checking first.
QVariant TEditBaseForm::headerValue(const QString& field) const
{
    return field.isEmpty() || !EditBaseDataSet.hasField(field) || EditBaseDataSet.row() < 0 ? QVariant() : EditBaseDataSet.value(field);
}

QString TEditBaseForm::headerText(const QString& field) const { return headerValue(field).toString().trimmed(); }

// ---------------------------------------------------------------- set-up

void TEditBaseForm::setUp()
{
    // FormShow calls this on every show; the window is built only once.
    if (setUp_)
        return;
    const int code = Tag();
    if (code == 0)
        RaiseSysError(s_, 0, QStringLiteral("不正确地使用了公共编辑窗口...tag=0"), 1);
    // The module row must name its header table, key field and document field, because all later
    // SQL is built from these names.
    auto m = readModule(s_, code);
    if (!m || m->TblName.isEmpty() || m->KeyFldName.isEmpty() || m->DocFldName.isEmpty())
        RaiseSysError(s_, code,
                      QStringLiteral("模块") + QString::number(code) + QStringLiteral("没有在ModList中正确设置TblName,KeyFldName,DocFldName"), 1);
    module_ = *m;
    // header_ and items_ hold the declared fields of the header and item data sets, and they must
    // be filled before setUp. A module with an item table needs item declarations as well.
    if (header_.fields().empty())
        RaiseSysError(s_, code, QStringLiteral("此模块主数据集EditBaseDataset没有预设字段.."), 1);
    if (!module_.ItemTblName.isEmpty() && items_.empty())
        RaiseSysError(s_, code, QStringLiteral("此模块从表数据集BaseEditItemDataset没有预设字段.."), 1);
    applyModuleSettings();
    // The data sets take their fields from the tables, so the controls know their types.
    EditBaseDataSet.open(s_.db, QStringLiteral("select * from ") + sql::identifier(module_.TblName) + QStringLiteral(" where 1=2"));
    if (!module_.ItemTblName.isEmpty())
        BaseEditItemDataSet.open(s_.db, QStringLiteral("select * from ") + sql::identifier(module_.ItemTblName) + QStringLiteral(" where 1=2"));
    // Key and document columns may not hold the system's separator.
    for (const QString& f : {module_.KeyFldName, module_.DocFldName})
        if (const int fi = EditBaseDataSet.findField(f); fi >= 0)
            SetTagFlag(EditBaseDataSet.fieldAt(fi), 64);
    // Lookups and user columns are added before buildWindow, which creates controls only for
    // fields the data set already has.
    addDisplayLookups();
    loadUserColumns();
    buildWindow();
    loadActions();
    // What a field may hold and how typed text becomes its value, in header and items alike.
    AttachFieldValidation(s_, EditBaseDataSet);
    if (!module_.ItemTblName.isEmpty())
        AttachFieldValidation(s_, BaseEditItemDataSet);
    // Picture controls, stored control settings, the tab-stop pass and headerControls_ come after
    // field validation and after every control exists.
    setUpPictureControls();
    applyControlSettings();
    SetReadOnlyTabStop(EditBaseDataPanel);
    headerControls_->attach();
    // Set only after every step has returned, so the early return at the top skips only a
    // completed set-up.
    setUp_ = true;
}

// Copies the module row into the window's settings. The key field names are upper-cased so that
// the comparisons below and in UniqueViolationText match whatever case ModList uses.
void TEditBaseForm::applyModuleSettings()
{
    const int code = Tag();
    // The extended buttons (new, copy, delete, prior, next) are used only when the module allows
    // them and the window was opened from a list.
    UseExtendButton = module_.UseExtendButton && s_.OpenedFromList;
    ItemMaxCount = module_.ItemMaxCount;
    BaseKeyFldName = module_.KeyFldName.toUpper();
    BaseKeyFldCDesc = module_.KeyFldCDesc;
    BaseItemKeyFldName = module_.ItemKeyFldName.toUpper();
    BaseItemKeyFldCDesc = module_.ItemKeyFldCDesc;
    CheckKey = module_.CheckKey;
    CheckItemKey = module_.CheckItemKey;
    UseDocNumKey = module_.UseDocNumKey();
    // Key checks are switched off for DOCNUM and SID header keys, and for SID and SN item keys,
    // before the completeness checks. Such modules therefore need no key description.
    if (BaseKeyFldName == QLatin1String("DOCNUM") || BaseKeyFldName == QLatin1String("SID"))
        CheckKey = false;
    if (CheckKey && (BaseKeyFldName.isEmpty() || BaseKeyFldCDesc.isEmpty()))
        RaiseSysError(s_, code, QStringLiteral("此模块要求检测主表关键字段,但却没有设置BaseKeyFldName或BaseKeyFldCDesc"), 1);
    if (BaseItemKeyFldName == QLatin1String("SID") || BaseItemKeyFldName == QLatin1String("SN"))
        CheckItemKey = false;
    if (CheckItemKey && (BaseItemKeyFldName.isEmpty() || BaseItemKeyFldCDesc.isEmpty()))
        RaiseSysError(s_, code, QStringLiteral("此模块要求检测从表关键字段,但却没有设置BaseItemKeyFldName或BaseItemKeyFldCDesc"), 1);
    // A module with a non-zero IOType needs date and location fields, and one with a non-zero
    // VenIOType needs date and unit fields. Save and checkReferences then require their values.
    if (module_.IOType != 0 && (module_.DateFldName.isEmpty() || module_.LocFldName.isEmpty()))
        RaiseSysError(s_, code, QStringLiteral("模块") + QString::number(code) + QStringLiteral("影响库存，但却没有在ModList中设置日期或地点字段"), 1);
    if (module_.VenIOType != 0 && (module_.DateFldName.isEmpty() || module_.UnitFldName.isEmpty()))
        RaiseSysError(s_, code, QStringLiteral("模块") + QString::number(code) + QStringLiteral("影响加工商库存，但却没有在ModList中设置日期或往来单位字段"),
                      1);
    // Decides which header and item fields are hidden in controls and grid, and which are passed
    // as restricted to the reports.
    prices_ = PriceRestriction(module_);
}

void TEditBaseForm::addDisplayLookups()
{
    // The names the document information shows, and those of the references most documents
    // carry; the session's lists serve every window.
    if (!s_.UserList.active())
        s_.openLogonLists();
    struct Display {
        QString field;
        DataSet* list;
        QString key, result;
    } displays[] = {
        {QStringLiteral("CrBy"), &s_.UserList, QStringLiteral("UserCode"), QStringLiteral("CDesc")},
        {QStringLiteral("ChkBy"), &s_.UserList, QStringLiteral("UserCode"), QStringLiteral("CDesc")},
        {QStringLiteral("AppBy"), &s_.UserList, QStringLiteral("UserCode"), QStringLiteral("CDesc")},
        {QStringLiteral("docStatus"), &s_.DocStatusList, QStringLiteral("Code"), QStringLiteral("msgText")},
        {module_.LocFldName, &s_.LocationList, QStringLiteral("LocCode"), QStringLiteral("CDesc")},
        {module_.XLocFldName, &s_.LocationList, QStringLiteral("LocCode"), QStringLiteral("CDesc")},
        {QStringLiteral("Cur"), &s_.CurrencyList, QStringLiteral("CurCode"), QStringLiteral("CDesc")},
        {QStringLiteral("PayTerm"), &s_.PayTermList, QStringLiteral("PTCode"), QStringLiteral("CDesc")},
        {QStringLiteral("FaClass"), &s_.FaClassList, QStringLiteral("FaCode"), QStringLiteral("CDesc")},
    };
    // Entries whose field is empty (for example a module without a second location) or absent from
    // the header are skipped. Each added field shows the list's result column for the header's key
    // value, with lookups_ passed along.
    for (const auto& d : displays)
        if (!d.field.isEmpty() && EditBaseDataSet.hasField(d.field))
            AddFieldToDataset(s_, EditBaseDataSet, EditBaseDataSet.fieldDef(d.field).dataType, d.field, true, d.list, 0, 0, {}, d.result, d.key,
                              true, lookups_);
}

// The header panel comes first with the items below it or on a header page, then the information
// pages on the right and the buttons at the bottom. buildHeader must run before buildItems,
// because an item grid on a header page needs that page to exist.
void TEditBaseForm::buildWindow()
{
    setWindowTitle(module_.CDesc);
    auto* main = new QVBoxLayout(this);
    auto* middle = new QHBoxLayout;
    EditBaseDocPanel = new QWidget(this);
    EditBaseDocPanel->setObjectName(QStringLiteral("EditBaseDocPanel"));
    auto* docLayout = new QVBoxLayout(EditBaseDocPanel);
    docLayout->setContentsMargins(0, 0, 0, 0);
    // binder_ must exist before buildHeader, which creates every header control through it.
    binder_ = new ControlBinder(s_, EditBaseDataSet, this);
    buildHeader();
    docLayout->addWidget(EditBaseDataPanel);
    buildItems();
    // When the items sit on a header page, the grid is a child of that page placed by rect, so the
    // document panel gets only a stretch.
    if (itemsPage_.isEmpty())
        docLayout->addWidget(BaseEditItemPage, 1);
    else
        docLayout->addStretch(1);
    middle->addWidget(EditBaseDocPanel, 1);
    buildInfo();
    middle->addWidget(BasePageControl);
    main->addLayout(middle, 1);
    actionBar_ = new QWidget(this);
    actionBar_->setObjectName(QStringLiteral("BaseEditActionPanel"));
    layoutButtons();
    main->addWidget(actionBar_);

    // Documents without approval: what the workflow would show goes, or is greyed.
    const bool history = module_.MustApp() || !s_.settings.NoHisIfNoAppNeed;
    if (!module_.MustApp()) {
        DocActionGrid->setEnabled(false);
        DocActionGrid->setToolTip(QStringLiteral("此类文件不需要审批流程操作.."));
    }
    // The same test as at the end of EditSaveClick. A window that closes itself after every save
    // gets no Ctrl hint.
    const bool closesItself = !module_.MustApp() && s_.settings.CloseAfterSaveIfNoAppNeed && !UseExtendButton;
    if (!closesItself)
        EditSave->setToolTip(EditSave->toolTip() + QStringLiteral("(按住Ctrl键，点击保存后可自动退出)"));
    if (history) {
        EditBaseMemo->setToolTip(QStringLiteral("最多可以输入") + QString::number(s_.settings.MaxDocMemoLen) + QStringLiteral("个字符"));
    } else {
        EditBaseMemo->setReadOnly(true);
        EditBaseMemo->setEnabled(false);
        EditBaseMemo->setToolTip(QStringLiteral("此类文件的操作记录已经被停用,不能使用评述.."));
        if (BasedocHistroy)
            BasedocHistroy->setToolTip(QStringLiteral("此类文件的操作记录已经被停用.."));
    }
    if (s_.settings.HideDocInfoIfNoAppNeed && !module_.MustApp()) {
        // No workflow: the document information, the actions and the comment are not shown,
        // and with the extra-content page hidden as well the right-hand pages go entirely.
        BasePageControl->setTabVisible(BasePageControl->indexOf(BaseDocInfo), false);
        BasePageControl->setTabVisible(BasePageControl->indexOf(BaseAddInfo), false);
        BasePageControl->setVisible(false);
    }
    // The number is generated; typing one is for the built-in administrator at most.
    if (BasedocNum) {
        BasedocNum->setProperty("Tag", kTagOwnReadOnly | kTagKeepGrey);
        BasedocNum->setToolTip(s_.settings.ProhibitChangeDocNum ? QStringLiteral("系统管理员禁止修改文件编号..")
                                                                : QStringLiteral("非内置管理员sys不可修改文件编号.."));
    }
    // The width is at least 760. Otherwise it is the header panel's width plus 290 when the
    // 250-wide right pages show, or 40 when they are hidden. For example, a 600-wide panel with
    // the pages visible gives 890.
    resize(std::max(760, EditBaseDataPanel->minimumSizeHint().width() + (BasePageControl->isVisible() ? 290 : 40)), 560);
}

// Each declared field goes on the page it names. One page and no item page gives a plain panel;
// anything else gives one tab per page.
void TEditBaseForm::buildHeader()
{
    const QStringList pages = header_.pages();
    const HeaderGrid& g = binder_->grid();
    // A page's height is the lowest control bottom plus 10, with the item rect counting on its own
    // page. Auto fields whose data type is 5 are measured as Ctl::Memo controls. For example,
    // controls ending at 180 and 230 give 240.
    auto pageHeight = [&](const QString& page) {
        int h = 0;
        for (const auto& f : header_.fields())
            if (f.page == page) {
                FieldDecl placed = f;
                if (placed.kind == Ctl::Auto) {
                    const int fi = EditBaseDataSet.findField(f.name);
                    if (fi >= 0 && EditBaseDataSet.fieldAt(fi).dataType == 5)
                        placed.kind = Ctl::Memo;
                }
                h = std::max(h, g.controlRect(placed).bottom() + 10);
            }
        if (page == itemsPage_ && !itemsPage_.isEmpty())
            h = std::max(h, itemsRect_.bottom() + 10);
        return h;
    };
    auto fill = [&](QWidget* page, const QString& name) {
        for (const auto& f : header_.fields())
            if (f.page == name) {
                QWidget* w = binder_->create(f, page);
                // Prices and amounts stay out of sight of users without the price right.
                if (prices_.hides(f.name)) {
                    w->setVisible(false);
                    if (QLabel* l = binder_->label(f.name))
                        l->setVisible(false);
                }
            }
        // Controls sit at absolute places: the page is as wide as the rightmost of them (the
        // window sizes itself from it, so the right-hand pages never cover a control).
        int right = 0;
        for (QWidget* child : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            right = std::max(right, child->geometry().right());
        if (page == headerPage(itemsPage_) || name == itemsPage_)
            right = std::max(right, itemsRect_.right());
        // The minimum width is 12 past the rightmost child edge; for example, a control ending at
        // x=500 gives 512.
        page->setMinimumSize(right + 12, pageHeight(name));
    };
    if (pages.size() <= 1 && itemsPage_.isEmpty()) {
        EditBaseDataPanel = new QWidget(this);
        fill(EditBaseDataPanel, pages.value(0));
    } else {
        auto* tabs = new QTabWidget(this);
        QStringList all = pages;
        // The items' page gets a tab even when no header field is placed on it.
        if (!itemsPage_.isEmpty() && !all.contains(itemsPage_))
            all << itemsPage_;
        for (const auto& p : all) {
            auto* page = new QWidget(tabs);
            page->setObjectName(p);
            fill(page, p);
            // An unnamed page shows a default caption but keeps its empty object name, so
            // headerPage still finds it by an empty caption.
            tabs->addTab(page, p.isEmpty() ? QStringLiteral("基本资料") : p);
        }
        EditBaseDataPanel = tabs;
    }
    EditBaseDataPanel->setObjectName(QStringLiteral("EditBaseDataPanel"));
}

// The item grid is created even for modules without an item table, because SetViewMode and
// printReports use BaseEditItemGrid unconditionally. For such modules it is hidden at the end.
void TEditBaseForm::buildItems()
{
    // For an item page, headerPage returns the tab that buildHeader created for itemsPage_.
    QWidget* host = itemsPage_.isEmpty() ? EditBaseDocPanel : headerPage(itemsPage_);
    BaseEditItemPage = new QTabWidget(host);
    BaseEditItemPage->setObjectName(QStringLiteral("BaseEditItemPage"));
    BaseItemDetail = new QWidget(BaseEditItemPage);
    BaseItemDetail->setObjectName(QStringLiteral("BaseItemDetail"));
    auto* l = new QVBoxLayout(BaseItemDetail);
    l->setContentsMargins(0, 0, 0, 0);
    BaseEditItemGrid = new DBGrid(BaseItemDetail);
    BaseEditItemGrid->setObjectName(QStringLiteral("BaseEditItemGrid"));
    l->addWidget(BaseEditItemGrid);
    BaseEditItemPage->addTab(BaseItemDetail, module_.ItemTblDesc.isEmpty() ? QStringLiteral("详表") : module_.ItemTblDesc);
    if (!itemsPage_.isEmpty())
        BaseEditItemPage->setGeometry(itemsRect_);
    BaseEditItemGrid->setDataSet(&BaseEditItemDataSet);
    BaseEditItemGrid->setHiddenFields([this](const QString& f) { return prices_.hides(f); });
    std::vector<GridColumn> cols;
    // Each declared item column copies its title, read-only flag and tag bits onto the field and
    // becomes a grid column. Declarations naming a field the item table lacks are dropped.
    for (const auto& d : items_.columns()) {
        const int fi = BaseEditItemDataSet.findField(d.name);
        if (fi < 0)
            continue;
        Field& f = BaseEditItemDataSet.fieldAt(fi);
        f.displayLabel = d.title;
        f.readOnly = d.readOnly;
        f.tag |= d.tag;
        GridColumn c;
        // The grid column may show a field other than the stored one, as itemGrid_->lookupColumn
        // decides from the declaration.
        c.field = itemGrid_->lookupColumn(d);
        c.title = d.title;
        c.width = d.width;
        c.visible = d.visible;
        c.readOnly = d.readOnly;
        cols.push_back(c);
    }
    BaseEditItemGrid->setColumns(cols);
    // Read-only until SetViewMode enters edit mode.
    BaseEditItemGrid->setReadOnly(true);
    if (!module_.ItemTblName.isEmpty())
        itemGrid_->attach();
    BaseEditItemPage->setVisible(!module_.ItemTblName.isEmpty());
}

// Builds the right-hand pages: document information (number, status, users and dates, history,
// comment, actions) and the extra-content page.
void TEditBaseForm::buildInfo()
{
    BasePageControl = new QTabWidget(this);
    BasePageControl->setObjectName(QStringLiteral("BasePageControl"));
    BasePageControl->setFixedWidth(250);
    BaseDocInfo = new QWidget(BasePageControl);
    BaseDocInfo->setObjectName(QStringLiteral("BaseDocInfo"));
    auto* infoLayout = new QVBoxLayout(BaseDocInfo);
    auto* boxes = new QWidget(BaseDocInfo);
    infoBinder_ = new ControlBinder(s_, EditBaseDataSet, this);
    // Users by name unless the settings ask for their codes.
    const bool codes = s_.settings.ShowUserCodeInDocInfo;
    // Uses the baseQry-prefixed field when it exists and codes are not wanted; otherwise it uses
    // the raw user-code field.
    auto user = [&](const char* field) {
        const QString f = QLatin1String(field);
        return codes || !EditBaseDataSet.hasField(QStringLiteral("baseQry") + f) ? f : QStringLiteral("baseQry") + f;
    };
    struct InfoBox {
        QLineEdit** box;
        const char* object;
        QString field;
        const char* label;
    } infoBoxes[] = {{&BasedocNum, "BasedocNum", QStringLiteral("docNum"), "编号:"},
                     {&BaseDocStatus, "BaseDocStatus", QStringLiteral("baseQrydocStatus"), "状态:"},
                     {&BaseEditCrBy, "BaseEditCrBy", user("CrBy"), "编辑人:"},
                     {&BaseEditCrDate, "BaseEditCrDate", QStringLiteral("CrDate"), "日期:"},
                     {&BaseEditChkBy, "BaseEditChkBy", user("ChkBy"), "复核人:"},
                     {&BaseEditChkDate, "BaseEditChkDate", QStringLiteral("ChkDate"), "日期:"},
                     {&BaseEditAppBy, "BaseEditAppBy", user("AppBy"), "批准人:"},
                     {&BaseEditAppDate, "BaseEditAppDate", QStringLiteral("AppDate"), "日期:"},
                     // last, so that its absence outside status 9 leaves no gap
                     {&BaseEditExpDate, "BaseEditExpDate", QStringLiteral("ExpiryDate"), "失效日期:"}};
    // Boxes are stacked 26 pixels apart in the order listed, and fields the table lacks are
    // skipped, so row counts only the boxes made. For example, the third box made sits at y=56.
    int row = 0;
    for (const auto& b : infoBoxes) {
        if (!EditBaseDataSet.hasField(b.field))
            continue;
        FieldDecl d;
        d.name = b.field;
        d.label = QString::fromUtf8(b.label);
        d.kind = Ctl::Edit;
        d.rect = QRect(72, 4 + row * 26, 152, 22);
        d.tag = kTagOwnReadOnly | kTagKeepGrey;
        auto* w = qobject_cast<QLineEdit*>(infoBinder_->create(d, boxes));
        w->setObjectName(QLatin1String(b.object));
        w->setReadOnly(true);
        *b.box = w;
        if (QLabel* l = infoBinder_->label(d.name))
            l->setGeometry(4, 7 + row * 26, 64, 18);
        ++row;
    }
    if (BasedocNum)
        BasedocNum->setToolTip(QStringLiteral("会自动生成,不要修改"));
    if (BaseEditExpDate)
        BaseEditExpDate->setStyleSheet(QStringLiteral("color: red"));
    // Leaves room for every box made: 8 plus 26 per row, so nine boxes need 242.
    boxes->setMinimumHeight(8 + row * 26);
    infoLayout->addWidget(boxes);
    if (EditBaseDataSet.hasField(QStringLiteral("docHis"))) {
        infoLayout->addWidget(new QLabel(QStringLiteral("文件操作记录"), BaseDocInfo));
        BasedocHistroy = new QPlainTextEdit(BaseDocInfo);
        BasedocHistroy->setObjectName(QStringLiteral("BasedocHistroy"));
        BasedocHistroy->setReadOnly(true);
        BasedocHistroy->setToolTip(QStringLiteral("操作历史记录无法修改"));
        infoLayout->addWidget(BasedocHistroy, 1);
    }
    EditBaseGroupBox = new QGroupBox(QStringLiteral("评述"), BaseDocInfo);
    EditBaseGroupBox->setObjectName(QStringLiteral("EditBaseGroupBox"));
    auto* memoLayout = new QVBoxLayout(EditBaseGroupBox);
    EditBaseMemo = new QPlainTextEdit(EditBaseGroupBox);
    EditBaseMemo->setObjectName(QStringLiteral("EditBaseMemo"));
    EditBaseMemo->setMaximumHeight(56);
    memoLayout->addWidget(EditBaseMemo);
    infoLayout->addWidget(EditBaseGroupBox);
    BaseEditActionBox = new QGroupBox(QStringLiteral("可选操作"), BaseDocInfo);
    BaseEditActionBox->setObjectName(QStringLiteral("BaseEditActionBox"));
    auto* actionLayout = new QVBoxLayout(BaseEditActionBox);
    DocActionGrid = new DBGrid(BaseEditActionBox);
    DocActionGrid->setObjectName(QStringLiteral("DocActionGrid"));
    DocActionGrid->setMaximumHeight(110);
    // Activating an action row runs the status action through runCommand, so its refusals are
    // handled like a button's.
    connect(DocActionGrid, &DBGrid::activated, this, [this] { runCommand(s_, [&] { DocActionGridDblClick(); }); });
    actionLayout->addWidget(DocActionGrid);
    infoLayout->addWidget(BaseEditActionBox);
    BasePageControl->addTab(BaseDocInfo, QStringLiteral("文件信息"));

    BaseAddInfo = new QWidget(BasePageControl);
    BaseAddInfo->setObjectName(QStringLiteral("BaseAddInfo"));
    auto* addLayout = new QVBoxLayout(BaseAddInfo);
    addLayout->setContentsMargins(0, 0, 0, 0);
    BaseEditScrollBox = new QScrollArea(BaseAddInfo);
    BaseEditScrollBox->setObjectName(QStringLiteral("BaseEditScrollBox"));
    addLayout->addWidget(BaseEditScrollBox);
    BasePageControl->addTab(BaseAddInfo, QStringLiteral("附加内容"));
    // The extra content holds user-defined columns; without any the page is not shown.
    BasePageControl->setTabVisible(BasePageControl->indexOf(BaseAddInfo), false);
}

// All nine buttons are always created, because other methods enable, disable and test them.
// Without extended buttons, only modify, save, print and restore are laid out at a fixed size, and
// the rest are hidden.
void TEditBaseForm::layoutButtons()
{
    auto* bar = new QHBoxLayout(actionBar_);
    bar->setSpacing(2);
    auto make = [&](QPushButton*& b, const char* name, const QString& text, const QString& hint) {
        b = new QPushButton(text, actionBar_);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setAutoDefault(false);
    };
    make(EditModify, "EditModify", QStringLiteral("修改"), QStringLiteral("点击进入修改状态(F4).."));
    make(EditSave, "EditSave", QStringLiteral("保存"), QStringLiteral("保存文件(F2).."));
    make(EditCancel, "EditCancel", QStringLiteral("恢复"), QStringLiteral("撤销修改，恢复原来数据(F5).."));
    make(EditPrint, "EditPrint", QStringLiteral("打印"), QStringLiteral("打印文件(F6).."));
    make(EditNew, "EditNew", QStringLiteral("新建"), QStringLiteral("新建文件(F3).."));
    make(EditCopy, "EditCopy", QStringLiteral("复制"), QStringLiteral("复制文件(F12).."));
    make(EditDelete, "EditDelete", QStringLiteral("删除"), QStringLiteral("删除文件(F10).."));
    make(EditPrior, "EditPrior", QStringLiteral("上一"), QStringLiteral("跳到上一文件(F7).."));
    make(EditNext, "EditNext", QStringLiteral("下一"), QStringLiteral("跳到下一文件(F8).."));
    LabelRecCount = new QLabel(QStringLiteral("0/0"), actionBar_);
    LabelRecCount->setObjectName(QStringLiteral("LabelRecCount"));
    bar->addStretch();
    if (UseExtendButton) {
        for (QPushButton* b : {EditModify, EditSave, EditCancel, EditPrint, EditNew, EditCopy, EditDelete, EditPrior, EditNext})
            bar->addWidget(b);
        bar->addWidget(LabelRecCount);
    } else {
        for (QPushButton* b : {EditModify, EditSave, EditPrint, EditCancel}) {
            b->setFixedSize(80, 30);
            bar->addWidget(b);
        }
        for (QWidget* w : std::initializer_list<QWidget*>{EditNew, EditCopy, EditDelete, EditPrior, EditNext, LabelRecCount})
            w->setVisible(false);
    }
    bar->addStretch();
    // The filter records the modifiers of the mouse release on Save, which the click handler below
    // reads.
    EditSave->installEventFilter(this);

    struct Key {
        QPushButton* button;
        Qt::Key key;
        std::function<void()> fn;
    } keys[] = {{EditModify, Qt::Key_F4, [this] { EditModifyClick(); }}, {EditSave, Qt::Key_F2, [this] { EditSaveClick(); }},
                {EditCancel, Qt::Key_F5, [this] { EditCancelClick(); }}, {EditPrint, Qt::Key_F6, [this] { EditPrintClick(); }},
                {EditNew, Qt::Key_F3, [this] { EditNewClick(); }},       {EditCopy, Qt::Key_F12, [this] { EditCopyClick(); }},
                {EditDelete, Qt::Key_F10, [this] { EditDeleteClick(); }}, {EditPrior, Qt::Key_F7, [this] { EditPriorClick(); }},
                {EditNext, Qt::Key_F8, [this] { EditNextClick(); }}};
    for (const auto& k : keys) {
        QPushButton* b = k.button;
        auto fn = k.fn;
        // A click and its function key both go through runButton, but only a click can set
        // closeAfterSave_. That flag is cleared again once the command has returned.
        connect(b, &QPushButton::clicked, this, [this, b, fn] {
            // Save clicked with Ctrl held closes the window after a save that ran to its end.
            closeAfterSave_ = b == EditSave
                              && ((saveClickModifiers_ | QGuiApplication::keyboardModifiers()) & Qt::ControlModifier);
            // Cleared so that a later click without a mouse release, such as one from the
            // keyboard, does not reuse stale modifiers.
            saveClickModifiers_ = {};
            runButton(b, fn);
            closeAfterSave_ = false;
        });
        // Function keys act without Shift, Ctrl or Alt only, and only on a button that could
        // take the focus.
        auto* sc = new QShortcut(QKeySequence(k.key), this);
        connect(sc, &QShortcut::activated, this, [this, b, fn] {
            if (b->isVisible() && b->isEnabled())
                runButton(b, fn);
        });
    }
}

void TEditBaseForm::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        // While editing, Enter goes on to the next control (grids and memos keep their own
        // Enter); it never closes the window by a default button.
        QWidget* f = focusWidget();
        // A focused button gets the dialog's standard Enter handling.
        if (qobject_cast<QAbstractButton*>(f)) {
            QDialog::keyPressEvent(e);
            return;
        }
        // In view mode, Enter is swallowed without moving the focus.
        if (IsEditing && f && !qobject_cast<QAbstractItemView*>(f) && !qobject_cast<QPlainTextEdit*>(f))
            focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TEditBaseForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == EditSave && e->type() == QEvent::MouseButtonRelease)
        saveClickModifiers_ = static_cast<QMouseEvent*>(e)->modifiers();
    // The base result is returned, so the release still reaches the button.
    return QDialog::eventFilter(watched, e);
}

void TEditBaseForm::runButton(QPushButton* b, const std::function<void()>& fn)
{
    // The button takes the focus first, so an edit still in a control reaches the data set.
    QWidget* before = focusWidget();
    // commitPending pushes the focused control's text into the data set before the focus moves.
    // The focus returns afterwards, except after New or when the command hid or closed the window.
    binder_->commitPending();
    b->setFocus();
    runCommand(s_, fn);
    if (before && b != EditNew && isVisible())
        before->setFocus();
}

// ---------------------------------------------------------------- show

void TEditBaseForm::FormShow()
{
    // Marks this window as the session's active edit form and current document before set-up, so
    // code run while loading sees them. A BaseDocSid of 0 means a new document, which is copied
    // when the session names a copy source.
    s_.ActiveEditForm = this;
    s_.CurDocSid = BaseDocSid;
    setUp();
    if (BaseDocSid != 0) {
        runFormulas(FormulaEvent::Open);
        loadDocument(true);
        SetViewMode(true);
    } else {
        if (s_.CopySourceSid != 0)
            copyDocument();
        else
            newDocument();
        SetViewMode(false);
    }
    // Runs on every path, so the action grid and the expiry box follow the loaded, copied or new
    // status.
    afterHeaderPosted();
    if (!BasePreviewMode)
        runLayoutFormulas();
    ShowRecCount(s_, Tag());
    // Showing must leave no transaction open; one that is still open is reported as a system
    // error.
    if (s_.db.inTransaction())
        RaiseSysError(s_, Tag(), QStringLiteral("此编辑窗口打开时已启用事务模式,将造成数据丢失并影响其他人使用"), 1);
}

// Reloads header and items by Sid. CheckRepeatQuery runs only when guardRepeats is set, which
// FormShow passes and the reloads after a save do not.
void TEditBaseForm::loadDocument(bool guardRepeats)
{
    if (guardRepeats)
        CheckRepeatQuery(s_, Tag(), repeat_, false, QStringLiteral("文件编辑窗口"));
    EditBaseDataSet.open(s_.db, QStringLiteral("select * from ") + sql::identifier(module_.TblName) + QStringLiteral(" where Sid = ?"),
                         {BaseDocSid});
    // An empty result means the row is gone since the list was read.
    if (EditBaseDataSet.isEmpty())
        refuse(QStringLiteral("错误，文件已经不存在(可能是被其他用户删除)，请刷新列表窗口.."));
    if (!module_.ItemTblName.isEmpty()) {
        // The document's items are read through Mid, in Sn order.
        BaseEditItemDataSet.open(s_.db,
                                 QStringLiteral("select * from ") + sql::identifier(module_.ItemTblName) + QStringLiteral(" where Mid = ? order by Sn"),
                                 {BaseDocSid});
        if (!itemGridLoaded_) {
            // The first load: the stored layout's columns that still exist, the restricted
            // ones hidden.
            itemGridLoaded_ = true;
            loadItemGridLayout();
            PruneGridColumns(*BaseEditItemGrid);
        }
    }
    if (BasedocHistroy)
        BasedocHistroy->setPlainText(EditBaseDataSet[QStringLiteral("docHis")].asString());
}

void TEditBaseForm::copyDocument()
{
    // The header and items of the source, as a new document: its own number, status and
    // stamps come with its save.
    EditBaseDataSet.open(s_.db, QStringLiteral("select * from ") + sql::identifier(module_.TblName) + QStringLiteral(" where 1=2"));
    // The header is opened empty first, so the copied values land in an unsaved record shaped like
    // this table.
    CopyDatasetByQryStr(s_, Tag(), EditBaseDataSet, QStringLiteral("select * from ") + sql::identifier(module_.TblName) + QStringLiteral(" where Sid = ?"),
                        false, {}, nullptr, true, {s_.CopySourceSid});
    if (EditBaseDataSet.isEmpty())
        refuse(QStringLiteral("错误，文件已经不存在(可能是被其他用户删除)，请刷新列表窗口.."));
    if (!module_.ItemTblName.isEmpty()) {
        BaseEditItemDataSet.open(s_.db, QStringLiteral("select * from ") + sql::identifier(module_.ItemTblName) + QStringLiteral(" where 1=2"));
        // Copy mode is on only while the source items are copied. It is switched off again on any
        // exception before that exception is rethrown.
        itemGrid_->setDocumentCopy(true);
        try {
            CopyDatasetByQryStr(s_, Tag(), BaseEditItemDataSet,
                                QStringLiteral("select * from ") + sql::identifier(module_.ItemTblName) + QStringLiteral(" where Mid = ? order by Sn"), true, {},
                                nullptr, false, {s_.CopySourceSid});
            itemGrid_->copyExtraDataSets(s_.CopySourceSid);
        } catch (...) {
            itemGrid_->setDocumentCopy(false);
            throw;
        }
        itemGrid_->setDocumentCopy(false);
    } else {
        // Without an item table, the extra data sets are still copied from the source.
        itemGrid_->copyExtraDataSets(s_.CopySourceSid);
    }
    if (BasedocHistroy)
        BasedocHistroy->clear();
    runFormulas(FormulaEvent::Copy);
}

// Opens both data sets empty and appends one header record. Defaults are filled in before the
// customisation hook and the new-document formulas run.
void TEditBaseForm::newDocument()
{
    EditBaseDataSet.open(s_.db, QStringLiteral("select * from ") + sql::identifier(module_.TblName) + QStringLiteral(" where 1=2"));
    if (!module_.ItemTblName.isEmpty())
        BaseEditItemDataSet.open(s_.db, QStringLiteral("select * from ") + sql::identifier(module_.ItemTblName) + QStringLiteral(" where 1=2"));
    EditBaseDataSet.append();
    if (module_.FaType > 0 && EditBaseDataSet.hasField(QStringLiteral("FaClass")))
        EditBaseDataSet[QStringLiteral("FaClass")] = module_.FaClass;
    // The user's default location, where the user may create and change documents there.
    if (!module_.LocFldName.isEmpty() && EditBaseDataSet.hasField(module_.LocFldName)) {
        // The default is taken only when exactly one row comes back, meaning the user has a
        // default location and holds both change and insert rights for it.
        Result r = s_.db.run(QStringLiteral("Select A.defLocCode from sys_User A join sys_AuthorizeLoc B on A.UserCode=B.UserCode and "
                                            "A.defLocCode=B.locCode and B.Chg and B.Ins and A.UserCode=?"),
                             {s_.SysLogUserCode});
        if (r.rows() == 1)
            EditBaseDataSet[module_.LocFldName] = r.value(0, 0);
    }
    if (BasedocHistroy)
        BasedocHistroy->clear();
    EditBaseDataSetNewRecord();
    runFormulas(FormulaEvent::NewDocument);
}

void TEditBaseForm::afterHeaderPosted()
{
    // The expiry date only for invalidated documents; the action grid follows the status.
    filterActions();
    // Status is 0 when the header lacks docStatus or has no current row.
    const int status = headerValue(QStringLiteral("docStatus")).toInt();
    if (BaseEditExpDate) {
        BaseEditExpDate->setVisible(status == 9);
        if (QLabel* l = infoBinder_->label(QStringLiteral("ExpiryDate")))
            l->setVisible(status == 9);
    }
}

// ---------------------------------------------------------------- state

void TEditBaseForm::SetViewMode(bool viewing)
{
    // The title says new for Sid 0 and otherwise view or modify. Restore is enabled only for an
    // existing document that is being edited.
    const bool isNew = BaseDocSid == 0;
    setWindowTitle(module_.CDesc + (isNew ? QStringLiteral("...新增") : viewing ? QStringLiteral("...检视") : QStringLiteral("...修改")));
    IsEditing = !viewing;
    binder_->setEditing(!viewing, isNew);
    SetReadOnlyState(BaseEditScrollBox, viewing, isNew);
    if (BasedocNum) {
        // Only the built-in administrator may type a number, and not when the settings forbid it.
        const bool editable = !viewing && s_.isSysUser() && !s_.settings.ProhibitChangeDocNum;
        BasedocNum->setReadOnly(!editable);
    }
    BaseEditItemGrid->setReadOnly(viewing);
    EditSave->setEnabled(!viewing);
    EditCancel->setEnabled(!viewing && !isNew);
    // Navigation, print and the other commands work only while viewing; save and restore work only
    // while editing.
    for (QPushButton* b : {EditModify, EditPrint, EditNew, EditCopy, EditDelete, EditPrior, EditNext})
        b->setEnabled(viewing);
    itemGrid_->stateChanged();
    headerControls_->stateChanged();
}

QString TEditBaseForm::comment() const { return EditBaseMemo ? EditBaseMemo->toPlainText().trimmed() : QString(); }

void TEditBaseForm::retakeAccessLock()
{
    // Takes the document's "acs" lock again; this runs after a save that keeps the window open and
    // after a restore.
    CheckDocLock(s_, Tag(), BaseDocSid, QStringLiteral("acs"), false, true, false, {}, 0, module_.TblName);
}

// ---------------------------------------------------------------- modify

void TEditBaseForm::EditModifyClick()
{
    if (IsEditing)
        refuse(QStringLiteral("当前已在编辑状态，不能再执行操作"));
    // The period check uses the document date, or an invalid date when the module has no date
    // field.
    const QDate docDate = module_.DateFldName.isEmpty() ? QDate() : headerValue(module_.DateFldName).toDate();
    checkDocumentPeriod(s_, module_, docDate, PeriodUse::Modify, false);
    const int statusField = EditBaseDataSet.findField(QStringLiteral("docStatus"));
    // The status is the original value as loaded from the database, not any unsaved change.
    const int status = statusField >= 0 ? EditBaseDataSet.originalValue(statusField).toInt() : 0;
    if (status == 9)
        refuse(QStringLiteral("当前文件已经失效，不可修改.."));
    // When documents may change inside the workflow, only status 9 blocks. Otherwise, status 2
    // must be withdrawn first, and statuses 4, 5, 7 and 8, plus 6 unless the module needs no
    // check, are refused. The refusal names the status from the session's list, or gives its
    // number when the list is closed.
    if (!module_.DocInFlowCanModify) {
        if (status == 2)
            refuse(QStringLiteral("请先撤回已经提交复核的文件.."));
        if (status == 4 || status == 5 || status == 7 || status == 8 || (status == 6 && !module_.NoCheckNeed)) {
            const QString text = s_.DocStatusList.active()
                                     ? s_.DocStatusList.lookup({QStringLiteral("Code")}, {status}, QStringLiteral("msgText")).toString()
                                     : QString::number(status);
            refuse(QStringLiteral("当前文件状态为") + sql::quoted(text) + QStringLiteral("不可以修改.."));
        }
    }
    // The document's own location and department, as stored.
    CheckDocAuthority(s_, Tag(), BaseDocSid, QStringLiteral("Chg"), windowAuthorityLevel(Tag()));
    runFormulas(FormulaEvent::BeforeModify);
    // The change lock, which also refuses when another client changed the document since it
    // was loaded.
    // Tables without the stamp columns cannot tell a change.
    const int dateField = EditBaseDataSet.findField(QStringLiteral("CrDate"));
    // With a CrDate column, the loaded status and the original CrDate go to the lock check.
    // Without one, 0 and a null time are passed.
    const int loadedStatus = dateField >= 0 ? status : 0;
    const QDateTime crDate = loadedStatus != 0 ? EditBaseDataSet.originalValue(dateField).toDateTime() : QDateTime();
    CheckDocLock(s_, Tag(), BaseDocSid, QStringLiteral("chg"), true, false, false, crDate, loadedStatus, module_.TblName);
    EditBaseDataSet.edit();
    SetViewMode(false);
}

// ---------------------------------------------------------------- save

void TEditBaseForm::saveFailed(const QString& text)
{
    // The save's writes are undone, the user's input stays in the window for another try, and
    // the failure is told and logged; a refused statement is no reason to end the program.
    try {
        // Database errors from the rollback and the event log are swallowed, so that a second
        // failure does not hide the message or the Abort.
        BaseTransaction(s_, 2);
    } catch (const DbError&) {
    }
    s_.prompter.message(text, MsgKind::Error);
    try {
        WriteEventLog(s_, Tag(), QStringLiteral("Err"), BaseDocSid, text);
    } catch (const DbError&) {
    }
    // Abort unwinds out of EditSaveClick. The callers of saveFailed have already run undoSave.
    throw Abort{};
}

void TEditBaseForm::checkUniqueKey()
{
    // The header key unique within the table.
    if (CheckKey && EditBaseDataSet.hasField(module_.KeyFldName)) {
        // The same rule as the import's (engine/RecordImport.h).
        const QString taken = keyTakenText(s_, module_.TblName, module_.KeyFldName, BaseKeyFldCDesc, BaseDocSid, headerText(module_.KeyFldName));
        if (!taken.isEmpty())
            refuse(taken);
    }
}

// Called by save after the field checks. It checks required references, the key's uniqueness, that
// master rows still exist, and that documents named through sys_ModRelation still exist; the first
// failure refuses the save.
void TEditBaseForm::checkReferences()
{
    const bool stock = module_.IOType != 0 || module_.VenIOType != 0;
    // Required reference columns.
    auto required = [&](const QString& field, const QString& message) {
        if (!field.isEmpty() && EditBaseDataSet.hasField(field) && headerText(field).isEmpty())
            refuse(message);
    };
    required(module_.LocFldName, stock ? QStringLiteral("错误，请输入库存地点..") : QStringLiteral("错误，请输入地点.."));
    required(module_.XLocFldName, stock ? QStringLiteral("错误，请输入库存目的地点..") : QStringLiteral("错误，请输入从地点.."));
    // For stock modules, the source and target locations may not be equal under a case-insensitive
    // comparison, so "wh1" and "WH1" are refused.
    if (stock && !module_.LocFldName.isEmpty() && !module_.XLocFldName.isEmpty()
        && headerText(module_.LocFldName).compare(headerText(module_.XLocFldName), Qt::CaseInsensitive) == 0)
        refuse(QStringLiteral("错误，请库存源地点和目的地点重复.."));
    required(module_.UnitFldName, module_.VenIOType != 0 ? QStringLiteral("错误，请输入加工商..") : QStringLiteral("错误，请输入往来单位.."));
    required(module_.DeptFldName, QStringLiteral("错误，请输入部门.."));
    checkUniqueKey();
    // The master records the document names must still exist.
    struct Master {
        QString field, table, column, what;
    } masters[] = {{module_.LocFldName, QStringLiteral("Mf_Loc"), QStringLiteral("LocCode"), QStringLiteral("地点")},
                   {module_.XLocFldName, QStringLiteral("Mf_Loc"), QStringLiteral("LocCode"), QStringLiteral("地点")},
                   {module_.DeptFldName, QStringLiteral("zlDept"), QStringLiteral("Code"), QStringLiteral("部门")},
                   {module_.UnitFldName, QStringLiteral("Mf_Unit"), QStringLiteral("UnitCode"), QStringLiteral("往来单位")},
                   {module_.FaType > 0 ? QStringLiteral("FaClass") : QString(), QStringLiteral("Fa_Class"), QStringLiteral("FaCode"),
                    QStringLiteral("会计科目")}};
    // A master check is skipped for an empty field, an empty value, or a table that to_regclass
    // does not find under its lower-case name.
    for (const auto& m : masters) {
        const QString value = headerText(m.field);
        if (m.field.isEmpty() || value.isEmpty() || s_.db.scalar(QStringLiteral("select to_regclass(?)"), {m.table.toLower()}).isNull())
            continue;
        // The table and column come from the fixed list above; only the value is bound.
        if (s_.db.run(QStringLiteral("select 1 from ") + m.table + QStringLiteral(" where ") + m.column + QStringLiteral("=? limit 1"), {value}).rows() == 0)
            refuse(QStringLiteral("错误，在你编辑此文件的时候，") + m.what + value + QStringLiteral("已经被删除.."));
    }
    // The documents this one refers to through the module's relations.
    Result rel = s_.db.run(QStringLiteral("select A.Sn, A.MainFldName, A.msgText, B.TblName, A.RefFldName from sys_ModRelation A "
                                          "join sys_ModList B on A.RefModSid = B.Sid where A.Mid = ? and coalesce(A.MainFldName,'') <> '' "
                                          "and exists (select 1 from information_schema.columns c where lower(c.table_name) = lower(?) "
                                          "and lower(c.column_name) = lower(A.MainFldName)) order by A.Sn"),
                           {module_.Sid, module_.TblName});
    for (int i = 0; i < rel.rows(); ++i) {
        const QString field = rel.text(i, 1).trimmed();
        if (!EditBaseDataSet.hasField(field))
            RaiseSysError(s_, Tag(), QStringLiteral("此模块的关系表无效\r\n位置") + rel.text(i, 0) + QStringLiteral("\r\n") + QStringLiteral("主表字段") + field
                                         + QStringLiteral("无效"),
                          1);
        const QVariant value = headerValue(field);
        if (value.isNull() || value.toString().trimmed().isEmpty())
            continue;
        Result hit;
        // A lost connection is rethrown unchanged. Any other database error means the relation
        // names a bad table or column, and it is raised with the server's message.
        try {
            hit = s_.db.run(QStringLiteral("select 1 from ") + sql::identifier(rel.text(i, 3).trimmed()) + QStringLiteral(" where ")
                                + sql::identifier(rel.text(i, 4).trimmed()) + QStringLiteral("=? limit 1"),
                            {value});
        } catch (const ConnectionLost&) {
            throw;
        } catch (const DbError& e) {
            RaiseSysError(s_, Tag(), QStringLiteral("此模块的关系表无效\r\n位置") + rel.text(i, 0) + QStringLiteral("\r\n") + QStringLiteral("服务器消息:")
                                         + QStringLiteral("\r\n") + e.message(),
                          1);
        }
        if (hit.rows() == 0)
            refuse(QStringLiteral("错误此文件引用的") + sql::quoted(rel.text(i, 2)) + QStringLiteral("已经不存在"));
    }
}

// Resolves a unique index name to its column names through the PostgreSQL catalogs, in the index's
// column order. An empty name gives an empty list.
QStringList TEditBaseForm::uniqueColumns(const QString& constraint)
{
    QStringList out;
    if (constraint.isEmpty())
        return out;
    Result r = s_.db.run(QStringLiteral("select a.attname from pg_class i join pg_index x on x.indexrelid = i.oid "
                                        "join pg_attribute a on a.attrelid = x.indrelid and a.attnum = any(x.indkey) "
                                        "where i.relname = ? and pg_table_is_visible(i.oid) order by array_position(x.indkey::int2[], a.attnum)"),
                         {constraint});
    for (int i = 0; i < r.rows(); ++i)
        out << r.text(i, 0);
    return out;
}

// The key field alone gives the duplicate-key message, and docNum alone gives the number message.
// Anything else gives an empty text, which leaves the general save failure.
QString TEditBaseForm::UniqueViolationText(const QString&, const QStringList& columns)
{
    if (columns.size() == 1 && !BaseKeyFldName.isEmpty() && columns.first().compare(BaseKeyFldName, Qt::CaseInsensitive) == 0
        && !BaseKeyFldCDesc.isEmpty())
        return QStringLiteral("已经有") + BaseKeyFldCDesc + QStringLiteral("为") + sql::quoted(headerText(module_.KeyFldName))
               + QStringLiteral("的记录,不可以重复..");
    if (columns.size() == 1 && columns.first().compare(QLatin1String("docNum"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("文件编号重复，请删除文件编号以便重新生成..");
    return {};
}

// The save posts pending input, runs the save formulas and checks, draws the number, and stamps
// and extends the history. It then writes header and items in one transaction, reloads, and
// returns to view mode.
void TEditBaseForm::EditSaveClick()
{
    if (!IsEditing)
        refuse(QStringLiteral("当前未在编辑状态，不能执行保存操作"));
    SavedOk = false;
    const bool closeAfter = closeAfterSave_;
    binder_->commitPending();
    if (EditBaseDataSet.editing())
        EditBaseDataSet.post();
    if (BaseEditItemDataSet.active() && BaseEditItemDataSet.editing())
        BaseEditItemDataSet.post();
    runSaveFormulas();
    const QString memo = comment();
    CheckDocMemo(s_, memo);
    // isNew chooses between the insert and change rights, the history word and the event-log code.
    const bool isNew = BaseDocSid == 0;
    // The right to create or change, for the location and department the document will have.
    CheckAuthority(s_, s_.SysLogUserCode, isNew ? QStringLiteral("Ins") : QStringLiteral("Chg"), Tag(), windowAuthorityLevel(Tag()),
                   headerText(module_.DeptFldName), true, false, headerText(module_.LocFldName));
    // Finance documents.
    if (module_.FaType > 0) {
        // Finance modules need, in this order: an account class, a valid date when a date field is
        // set, a currency, an Amt above zero when FaMainAmt is set, and a payment term for FaType
        // 4 or 5. The first one missing refuses the save.
        if (EditBaseDataSet.hasField(QStringLiteral("FaClass")) && headerText(QStringLiteral("FaClass")).isEmpty())
            refuse(QStringLiteral("错误,请输入(财务文件的)会计科目.."));
        const QDate date = module_.DateFldName.isEmpty() ? QDate() : headerValue(module_.DateFldName).toDate();
        if (!module_.DateFldName.isEmpty() && !date.isValid())
            refuse(QStringLiteral("错误,请输入(财务文件的)收支日期.."));
        if (EditBaseDataSet.hasField(QStringLiteral("Cur")) && headerText(QStringLiteral("Cur")).isEmpty())
            refuse(QStringLiteral("错误,请输入(财务文件)资金币种.."));
        if (module_.FaMainAmt && EditBaseDataSet.hasField(QStringLiteral("Amt")) && headerValue(QStringLiteral("Amt")).toDouble() <= 0)
            refuse(QStringLiteral("错误,财务文件的金额必须大于零.."));
        if ((module_.FaType == 4 || module_.FaType == 5) && (!EditBaseDataSet.hasField(QStringLiteral("PayTerm")) || headerText(QStringLiteral("PayTerm")).isEmpty()))
            refuse(QStringLiteral("错误,此为财务收支预算文件,必须输入输入PayTerm(结算方式)字段.."));
    }
    // Stock documents.
    if ((module_.IOType != 0 || module_.VenIOType != 0) && !module_.DateFldName.isEmpty() && EditBaseDataSet.hasField(module_.DateFldName)) {
        // Stock modules refuse an empty or invalid date before checkReferences runs.
        const QDate date = headerValue(module_.DateFldName).toDate();
        if (!date.isValid())
            refuse(QStringLiteral("错误，请输入日期.."));
    }
    checkReferences();
    // The number: drawn now, before the save's transaction, so the counter stays advanced even
    // when the save fails, and the number stays in the record for the next attempt.
    if (EditBaseDataSet.hasField(QStringLiteral("docNum")) && headerText(QStringLiteral("docNum")).isEmpty()) {
        // With UseDocNumKey, the header key's value goes into the number's key code; otherwise the
        // key code is empty.
        const QString key = UseDocNumKey ? headerText(module_.KeyFldName) : QString();
        EditBaseDataSet[QStringLiteral("docNum")] = GenerateDocNum(s_, Tag(), keyCodeFor(UseDocNumKey ? module_.KeyFldName : QString(), key));
    }
    // Any other row of the table with the same number, whether typed or drawn, refuses the save
    // before the transaction starts.
    if (EditBaseDataSet.hasField(QStringLiteral("docNum"))
        && s_.db.run(QStringLiteral("select Sid from ") + sql::identifier(module_.TblName) + QStringLiteral(" where Sid<>? and docNum=? limit 1"),
                     {BaseDocSid, headerText(QStringLiteral("docNum"))})
                   .rows()
               > 0)
        refuse(QStringLiteral("文件编号重复，请删除文件编号以便重新生成.."));
    // Stamps and history.
    if (!module_.DocInFlowCanModify && EditBaseDataSet.hasField(QStringLiteral("docStatus")))
        EditBaseDataSet[QStringLiteral("docStatus")] = 1;
    if (EditBaseDataSet.hasField(QStringLiteral("CrBy")))
        EditBaseDataSet[QStringLiteral("CrBy")] = s_.SysLogUserCode;
    // CrBy and CrDate are set on every save, new or changed, with CrDate taken from the server's
    // clock.
    if (EditBaseDataSet.hasField(QStringLiteral("CrDate")))
        EditBaseDataSet[QStringLiteral("CrDate")] = GetServerTime(s_);
    // The history as it was: a save that does not commit (a write the database refuses, a
    // failed item row, a refusal inside the transaction) leaves it so, and the next attempt
    // adds its line once.
    const bool hasHistory = EditBaseDataSet.hasField(QStringLiteral("docHis"));
    const QVariant historyBefore = headerValue(QStringLiteral("docHis"));
    // A line is added only when the window keeps history, the same test buildWindow uses for the
    // comment box. The line carries the comment and the new or modify word.
    if (hasHistory && (module_.MustApp() || !s_.settings.NoHisIfNoAppNeed))
        EditBaseDataSet[QStringLiteral("docHis")] =
            AddDocHistory(s_, memo, isNew ? QStringLiteral("新增") : QStringLiteral("修改"), headerValue(QStringLiteral("docHis")).toString());
    // The header is posted before the transaction, so applyUpdates writes the stamped record.
    EditBaseDataSet.post();
    // Every failure path below uses this. The item controls come back on first, so the grid is
    // usable after a failure inside the item loop.
    auto undoSave = [&] {
        if (BaseEditItemDataSet.controlsDisabled())
            BaseEditItemDataSet.enableControls();
        if (s_.db.inTransaction())
            BaseTransaction(s_, 2);
        if (hasHistory && headerValue(QStringLiteral("docHis")) != historyBefore) {
            EditBaseDataSet[QStringLiteral("docHis")] = historyBefore;
            if (EditBaseDataSet.editing())
                EditBaseDataSet.post();
        }
    };

    // The save must open its own transaction; one already open is reported as a system error.
    if (s_.db.inTransaction())
        RaiseSysError(s_, Tag(), QStringLiteral("此编辑窗口保存时已经启用事务模式，造成不能使用基类的储存事务"), 1);
    BaseTransaction(s_, 0);
    try {
        // The date's period as the database has it now, held until the save commits.
        checkDocumentPeriod(s_, module_, module_.DateFldName.isEmpty() ? QDate() : headerValue(module_.DateFldName).toDate(),
                            PeriodUse::Save, true);
        EditBaseDataSet.applyUpdates(module_.TblName, QStringLiteral("Sid"));
    } catch (const ConnectionLost&) {
        throw;
    } catch (const ConcurrencyError&) {
        undoSave();
        refuse(QStringLiteral("错误,当前文件已经被其他用户变更,请重新打开文件"));
    } catch (const DbError& e) {
        undoSave();
        // A value the database keeps unique (a code, a name) that another client saved first:
        // the check before the save could not see it.  Told as that check would have told it.
        if (e.isUniqueViolation()) {
            // The violated constraint's columns choose the message. An empty text falls through to
            // saveFailed.
            const QString text = UniqueViolationText(e.constraint(), uniqueColumns(e.constraint()));
            if (!text.isEmpty())
                refuse(text);
        }
        saveFailed(QStringLiteral("保存主表数据时发生错误，系统信息：") + e.message());
    } catch (...) {
        undoSave();
        throw;
    }
    // Read back after the header write; every item row is linked to this value through Mid.
    const int sid = EditBaseDataSet[QStringLiteral("Sid")].asInt();
    try {
        // The master rows the document names stay until it is committed (engine/DeleteGuard.h).
        lockReferencedRows(s_, module_, [this](const QString& f) { return headerValue(f); });
        // Items are written only for a new document or when an item row changed. Controls are
        // disabled while the cursor walks the rows.
        if (BaseEditItemDataSet.active() && (isNew || BaseEditItemDataSet.hasChanges())) {
            BaseEditItemDataSet.disableControls();
            {
                // The rows were checked as they were entered; taking the document's key is no
                // entry of the user's.
                const ItemRows::Internal keyOnly(itemGrid_->rows());
                // Every row gets the header's Sid as Mid. For example, a row holding 0 in a
                // document saved as Sid 80 is set to 80.
                for (BaseEditItemDataSet.first(); !BaseEditItemDataSet.eof(); BaseEditItemDataSet.next())
                    if (BaseEditItemDataSet[QStringLiteral("Mid")].asInt() != sid)
                        BaseEditItemDataSet[QStringLiteral("Mid")] = sid;
                if (BaseEditItemDataSet.editing())
                    BaseEditItemDataSet.post();
            }
            BaseEditItemDataSet.enableControls();
            BaseEditItemDataSet.applyUpdates(module_.ItemTblName, QStringLiteral("Sid"));
        }
        // Runs inside the transaction, before the event log and the after-save formulas. The
        // commit follows only if all of them succeed.
        EditSaveInTransaction();
        WriteEventLog(s_, Tag(), isNew ? QStringLiteral("Ins") : QStringLiteral("Chg"), sid, headerText(module_.DocFldName),
                      headerText(QStringLiteral("docNum")));
        // After-save formulas run inside the transaction, so one that refuses rolls the whole save
        // back.
        runFormulas(FormulaEvent::AfterSave);
        BaseTransaction(s_, 1);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const ConcurrencyError&) {
        undoSave();
        refuse(QStringLiteral("错误,当前文件已经被其他用户变更,请重新打开文件"));
    } catch (const DbError& e) {
        undoSave();
        saveFailed(QStringLiteral("保存从表数据时发生错误，系统信息：") + e.message());
    } catch (...) {
        // A refusal inside the transaction (a row check, the window's own writes) undoes the
        // whole save; the input stays in the window for another try.
        undoSave();
        throw;
    }
    // After the commit, the window adopts the Sid and clears the copy source so a later show does
    // not copy again. It then reloads without the repeat guard.
    BaseDocSid = sid;
    s_.CurDocSid = sid;
    s_.CopySourceSid = 0;
    loadDocument(false);
    // Runs after the commit, so its delete is outside the save's transaction; it reloads again
    // when it removed rows.
    removeDeletedItems();
    SetViewMode(true);
    afterHeaderPosted();
    // DocChanged makes every later close return Accepted. ListNeedsRefresh is handed to
    // RefreshListAfterEdit by address.
    DocChanged = true;
    ListNeedsRefresh = true;
    runLayoutFormulas();
    SavedOk = true;
    RefreshListAfterEdit(s_, Tag(), BaseDocSid, &ListNeedsRefresh, true);
    const bool closesItself = !module_.MustApp() && s_.settings.CloseAfterSaveIfNoAppNeed && !UseExtendButton;
    // A Ctrl save or a self-closing module ends with accept(). done lets that through without
    // asking, since SetViewMode has already left edit mode.
    if (closeAfter || closesItself) {
        accept();
        return;
    }
    // A window that stays open takes the access lock back and empties the comment for the next
    // save.
    retakeAccessLock();
    EditBaseMemo->clear();
}

// ---------------------------------------------------------------- cancel, print, extended buttons

void TEditBaseForm::EditCancelClick()
{
    if (!IsEditing)
        refuse(QStringLiteral("当前未在编辑状态，不能执行复原操作"));
    // Any answer other than Yes throws Abort and leaves the edits in place.
    if (s_.prompter.question(QStringLiteral("确实要放弃当前修改,恢复原有数据吗？")) != Answer::Yes)
        throw Abort{};
    // Unsaved header and item changes are discarded, both in the current record and in the cached
    // updates. View mode and the status display are then restored.
    itemGrid_->clearAutoFilters();
    if (EditBaseDataSet.editing())
        EditBaseDataSet.cancel();
    EditBaseDataSet.cancelUpdates();
    if (BaseEditItemDataSet.active()) {
        if (BaseEditItemDataSet.editing())
            BaseEditItemDataSet.cancel();
        BaseEditItemDataSet.cancelUpdates();
    }
    SetViewMode(true);
    afterHeaderPosted();
    runLayoutFormulas();
    retakeAccessLock();
    EditBaseMemo->clear();
}

void TEditBaseForm::EditPrintClick()
{
    if (IsEditing)
        refuse(QStringLiteral("当前已在编辑状态，不能执行打印操作"));
    DocumentPrint();
}

void TEditBaseForm::DocumentPrint()
{
    if (IsEditing)
        refuse(QStringLiteral("请先保存文件.."));
    // Printing needs the Prn right and the "prn" lock. printReports counts the reports printed and
    // exported, and only a non-zero count runs its after-formulas and refreshes the list.
    CheckDocAuthority(s_, Tag(), BaseDocSid, QStringLiteral("Prn"));
    runFormulas(FormulaEvent::BeforePrint);
    CheckDocLock(s_, Tag(), BaseDocSid, QStringLiteral("prn"), true, false, true, {}, 0, module_.TblName);
    int printed = 0, exported = 0;
    printReports(printed, exported);
    // The formulas after printing and after exporting, each in a transaction of its own.
    for (const auto& [count, event] : {std::pair{printed, FormulaEvent::AfterPrint}, std::pair{exported, FormulaEvent::AfterExport}}) {
        if (count == 0)
            continue;
        BaseTransaction(s_, 0);
        try {
            runFormulas(event);
            BaseTransaction(s_, 1);
        } catch (...) {
            if (s_.db.inTransaction())
                BaseTransaction(s_, 2);
            throw;
        }
    }
    if (printed > 0 || exported > 0)
        RefreshListAfterEdit(s_, Tag(), BaseDocSid, &ListNeedsRefresh, false);
}

void TEditBaseForm::EditNewClick()
{
    if (IsEditing)
        refuse(QStringLiteral("当前已在编辑状态，不能执行新建文件操作"));
    // The action codes passed here are 1 for delete, 2 new, 3 copy, 4 prior and 5 next. Each is
    // refused while editing.
    TryToDoExtendedButtonAction(s_, *this, 2, QStringLiteral("新建文件"));
}

void TEditBaseForm::EditCopyClick()
{
    if (IsEditing)
        refuse(QStringLiteral("当前已在编辑状态，不能执行复制文件操作"));
    TryToDoExtendedButtonAction(s_, *this, 3, QStringLiteral("复制文件"));
}

void TEditBaseForm::EditDeleteClick()
{
    if (IsEditing)
        refuse(QStringLiteral("当前已在编辑状态，不能执行文件删除操作"));
    TryToDoExtendedButtonAction(s_, *this, 1, QStringLiteral("删除文件"));
}

void TEditBaseForm::EditPriorClick()
{
    if (IsEditing)
        refuse(QStringLiteral("当前已在编辑状态，不能跳到上一文件"));
    TryToDoExtendedButtonAction(s_, *this, 4, QStringLiteral("跳到上一文件"));
}

void TEditBaseForm::EditNextClick()
{
    if (IsEditing)
        refuse(QStringLiteral("当前已在编辑状态，不能跳到下一文件"));
    TryToDoExtendedButtonAction(s_, *this, 5, QStringLiteral("跳到下一文件"));
}

// ---------------------------------------------------------------- closing

bool TEditBaseForm::askToSave()
{
    // Returns whether closing may go on. Not editing or a No answer gives true, Yes gives the
    // save's outcome, and any other answer stops the close.
    if (!IsEditing)
        return true;
    switch (s_.prompter.question(QStringLiteral("文件编辑中,需要保存吗？"), true)) {
    case Answer::Yes:
        EditSave->setFocus();
        // SavedOk is cleared at the start of the save and set at its end, so it tells whether the
        // save got through.
        runCommand(s_, [&] { EditSaveClick(); });
        return SavedOk;
    case Answer::No: return true;
    default: return false;
    }
}

// Every close passes through here, and once the window is closed further calls only close the
// dialog. While editing, a close other than accept asks to save. A save that closes the window
// re-enters here through accept, so the outer call then stops.
void TEditBaseForm::done(int r)
{
    if (closed_) {
        QDialog::done(DocChanged ? QDialog::Accepted : r);
        return;
    }
    // Esc and the close button ask while editing; a save that closes the window does not.
    if (IsEditing && r != QDialog::Accepted) {
        if (!askToSave())
            return;
        if (closed_) // the save closed the window itself
            return;
    }
    // Leaving without saving discards any unsaved header and item changes.
    if (IsEditing) {
        if (EditBaseDataSet.editing())
            EditBaseDataSet.cancel();
        EditBaseDataSet.cancelUpdates();
        if (BaseEditItemDataSet.active())
            BaseEditItemDataSet.cancelUpdates();
        IsEditing = false;
    }
    closed();
    // A window that changed data closes with the OK result, whatever closed it.
    QDialog::done(DocChanged ? QDialog::Accepted : r);
}

void TEditBaseForm::closed()
{
    // Runs once per window. It releases the session's hold on the window, the copy source and the
    // locks, reports a transaction left open, and refreshes the list. Failures of these steps are
    // caught, so they do not stop the close.
    if (closed_)
        return;
    closed_ = true;
    if (s_.ActiveEditForm == this)
        s_.ActiveEditForm = nullptr;
    s_.CopySourceSid = 0;
    // The session keeps this window's Sid as its current document after the window closes.
    s_.CurDocSid = BaseDocSid;
    // A closed window leaves no document lock behind.
    try {
        if (s_.ConnectionAlive)
            ReleaseDocLocks(s_, false);
    } catch (const DbError&) {
    }
    if (s_.db.inTransaction()) {
        try {
            RaiseSysError(s_, Tag(), QStringLiteral("此编辑窗口关闭时尚启用事务模式,将造成数据丢失并影响其他人使用"), 1);
        } catch (const Abort&) {
        }
    }
    try {
        RefreshListAfterEdit(s_, Tag(), BaseDocSid, &ListNeedsRefresh, true);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- item grid and header controls

void TEditBaseForm::BaseAddBeforeItemsControl(const QString& field, const QString& label) { itemGrid_->addBeforeItemsControl(field, label); }

void TEditBaseForm::BaseAddAutoCopyDataset(DataSet& ds, const QString& table, const QString& keyField, const QString& orderText, bool skipDocInfo)
{
    itemGrid_->addAutoCopyDataset(ds, table, keyField, orderText, skipDocInfo);
}

void TEditBaseForm::BaseAddAutoFilterDataset(DataSet& ds) { itemGrid_->addAutoFilterDataset(ds); }

void TEditBaseForm::BaseAddItemSearch(const QString& title, DataSet& ds, const QString& searchText)
{
    itemGrid_->setItemSearch(title, ds, searchText);
}

// These calls forward to itemGrid_, which owns the item grid's row checks, search and focus
// handling. The enter and exit calls for header controls go to headerControls_.
void TEditBaseForm::BaseEditItemDataSetBeforePost() { itemGrid_->checkRow(); }
void TEditBaseForm::BaseCalcMfCodeIndexSQLStr() { itemGrid_->reopenItemSearch(); }
void TEditBaseForm::BaseEditItemGridEnter() { itemGrid_->gridEnter(); }
void TEditBaseForm::BaseEditItemGridExit() { itemGrid_->gridExit(); }
void TEditBaseForm::BaseEditItemGridColExit() { itemGrid_->columnExit(); }
void TEditBaseForm::BaseEditItemGridDblClick() { itemGrid_->doubleClick(); }
void TEditBaseForm::CheckDBControlEnter(QWidget* control) { headerControls_->enter(control); }
void TEditBaseForm::CheckDBControlExit(QWidget* control) { headerControls_->exit(control); }

// ---------------------------------------------------------------- where customisations take part

void TEditBaseForm::removeDeletedItems()
{
    // Items removed from the item master while the document was edited leave the document,
    // and the user is told how many.
    if (!CheckItemKey || BaseItemKeyFldName != QLatin1String("MFSERID") || module_.ItemTblName.isEmpty()
        || s_.db.scalar(QStringLiteral("select to_regclass('mf_itemmast')")).isNull())
        return;
    // Runs only for modules that check the MFSERID item key, and only when the item master table
    // exists. One statement deletes this document's rows whose mfSerID no longer names a
    // Mf_ItemMast row; for example, 2 removed rows give a warning naming 2, followed by a reload.
    const qint64 removed = s_.db.exec(QStringLiteral("delete from ") + sql::identifier(module_.ItemTblName)
                                          + QStringLiteral(" where mfSerID not in (select Sid from Mf_ItemMast) and Mid = ?"),
                                      {BaseDocSid});
    if (removed == 0)
        return;
    s_.prompter.message(QStringLiteral("请注意，在你编辑此文件的时候，有") + QString::number(removed) + QStringLiteral("种物料编码已经被删除")
                            + QStringLiteral("\r\n") + QStringLiteral("这些物料已经从此文件中自动移除.."),
                        MsgKind::Warning);
    loadDocument(false);
}

// Administrators' formulas of the event run here (inside the save's transaction for the
// after-save event); none exist yet.
void TEditBaseForm::runFormulas(FormulaEvent) {}
// The formulas that lay the window out (read-only and hidden controls).
void TEditBaseForm::runLayoutFormulas() {}
// Before a save: the calculations and input checks that depend on no particular field, and
// the mandatory user-defined columns.
void TEditBaseForm::runSaveFormulas() {}
// The module's formulas of a status action, which may refuse it.
void TEditBaseForm::runActionFormulas(int) {}
// User-defined columns: their fields, controls on the extra-content page and item columns.
void TEditBaseForm::loadUserColumns() {}
// Stored control settings (positions, sizes, captions) of this module's edit window.
void TEditBaseForm::applyControlSettings() {}
// The item grid's stored layout.
void TEditBaseForm::loadItemGridLayout() {}
// Picture fields: their context menu (load, save, view) and size limits.
void TEditBaseForm::setUpPictureControls() {}
// The module's report templates, filled from this document; counts the reports printed and
// exported.
void TEditBaseForm::printReports(int& printed, int& exported)
{
    // The window's grid and header go to printModRpt, with the price-restricted header and item
    // fields marked so that reports leave them out. The printed and exported counts come back in
    // the request.
    ReportPrintRequest r;
    r.modCode = Tag();
    r.kind = 1;
    r.grid = BaseEditItemGrid;
    r.header = &EditBaseDataSet;
    r.restrictedHeader = prices_.among(EditBaseDataSet.fieldNames());
    r.restrictedDetail = prices_.among(BaseEditItemDataSet.fieldNames());
    printModRpt(s_, r);
    printed = r.printed;
    exported = r.exported;
}

} // namespace kv
