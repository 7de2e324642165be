/*
 * Runs the common edit dialog of a document module. setUp reads the module record, opens both data
 * sets empty to learn their fields, and builds the header controls, the item grid, the information
 * side panel and the button bar. FormShow then loads the document BaseDocSid, or appends a new
 * record when it is 0. Modify, Save and Cancel move the window between viewing and editing through
 * setEditing and CheckDocLock, while New, Copy, Delete, Prior and Next go through
 * TryToDoExtendedButtonAction. The window shares its state with the Session (the active edit form,
 * the current document Sid, the copy source), and closed() clears that state once when the dialog
 * ends.
 */
#include "framework/EditBaseForm.h"

#include "core/DataSetModel.h"
#include "core/Db.h"
#include "core/Errors.h"
#include "core/SqlText.h"
#include "framework/FieldControls.h"
#include "framework/Locks.h"
#include "framework/Numbering.h"
#include "framework/Windows.h"
#include "security/Rights.h"
#include "core/Session.h"

#include <QtGui/QShortcut>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

namespace kv {

// The module code is kept in the "Tag" property, which Tag() reads back; setUp raises a system
// error for a code of 0.
TEditBaseForm::TEditBaseForm(Session& s, int modCode, QWidget* parent) : QDialog(parent), s_(s)
{
    setProperty("Tag", modCode);
    setObjectName(QStringLiteral("TEditBaseForm%1").arg(modCode));
    setModal(true);
}

TEditBaseForm::~TEditBaseForm()
{
    // The session's active form is cleared only while it still points here, so another form made
    // active meanwhile is kept.
    if (s_.ActiveEditForm == this)
        s_.ActiveEditForm = nullptr;
}

// Until setUp has built the binder, this returns nullptr for every field.
QWidget* TEditBaseForm::control(const QString& field) const { return binder_ ? binder_->control(field) : nullptr; }

void TEditBaseForm::setUp()
{
    // FormShow calls setUp on every show; only the first call does the work.
    if (setUp_)
        return;
    const int code = Tag();
    if (code == 0)
        RaiseSysError(s_, 0, QStringLiteral("不正确地使用了公共编辑窗口...tag=0"), 1);
    // The module record must name its table, key field and document field; a missing record or any
    // of the three left empty raises a system error carrying the module code.
    auto m = readModule(s_, code);
    if (!m || m->TblName.isEmpty() || m->KeyFldName.isEmpty() || m->DocFldName.isEmpty())
        RaiseSysError(s_, code,
                      QStringLiteral("模块") + QString::number(code) + QStringLiteral("没有在ModList中正确设置TblName,KeyFldName,DocFldName"), 1);
    module_ = *m;
    // Both must hold: a module with the flag set, but whose window was not opened from the list,
    // gets the four-button bar.
    UseExtendButton = module_.UseExtendButton && s_.OpenedFromList;
    ItemMaxCount = module_.ItemMaxCount;
    // The data sets get their fields from the tables, so the controls know their types.
    EditBaseDataSet.open(s_.db, QStringLiteral("select * from ") + sql::identifier(module_.TblName) + QStringLiteral(" where 1=2"));
    // Without an item table, the item data set is never opened and stays inactive; Save and Cancel
    // check active() for that reason.
    if (!module_.ItemTblName.isEmpty())
        BaseEditItemDataSet.open(s_.db, QStringLiteral("select * from ") + sql::identifier(module_.ItemTblName) + QStringLiteral(" where 1=2"));
    buildWindow();
    setUp_ = true;
}

void TEditBaseForm::buildWindow()
{
    setWindowTitle(module_.CDesc);
    auto* main = new QVBoxLayout(this);
    auto* middle = new QHBoxLayout;
    auto* docPanel = new QWidget(this);
    docPanel->setObjectName(QStringLiteral("EditBaseDocPanel"));
    auto* docLayout = new QVBoxLayout(docPanel);
    docLayout->setContentsMargins(0, 0, 0, 0);
    // The binder must exist before buildHeader, which creates its controls through it and sets
    // EditBaseDataPanel, used on the next line.
    binder_ = new ControlBinder(s_, EditBaseDataSet, this);
    buildHeader();
    docLayout->addWidget(EditBaseDataPanel);

    BaseEditItemPage = new QTabWidget(docPanel);
    BaseEditItemPage->setObjectName(QStringLiteral("BaseEditItemPage"));
    BaseEditItemGrid = new QTableView(BaseEditItemPage);
    BaseEditItemGrid->setObjectName(QStringLiteral("BaseEditItemGrid"));
    BaseEditItemGrid->verticalHeader()->setDefaultSectionSize(22);
    itemModel_ = new DataSetModel(&BaseEditItemDataSet, this);
    BaseEditItemGrid->setModel(itemModel_);
    BaseEditItemPage->addTab(BaseEditItemGrid, module_.ItemTblDesc.isEmpty() ? QStringLiteral("详表") : module_.ItemTblDesc);
    BaseEditItemPage->widget(0)->setObjectName(QStringLiteral("BaseItemDetail"));
    // The item tab is built even without an item table, so BaseEditItemGrid and itemModel_ are
    // never null for setEditing; it is only hidden.
    BaseEditItemPage->setVisible(!module_.ItemTblName.isEmpty());
    for (int c = 0; c < BaseEditItemDataSet.fieldCount(); ++c) {
        const Field& f = BaseEditItemDataSet.fieldAt(c);
        // With no declared columns, every field except Sid and Mid is shown. Once any column is
        // declared, only the declared fields are shown, each taking its declared title and
        // read-only flag, and its width when that is above 0. Names are matched without regard to
        // case.
        bool shown = items_.empty() ? f.name.compare(QLatin1String("Sid"), Qt::CaseInsensitive) != 0
                                          && f.name.compare(QLatin1String("Mid"), Qt::CaseInsensitive) != 0
                                    : false;
        for (const auto& decl : items_.columns())
            if (decl.name.compare(f.name, Qt::CaseInsensitive) == 0) {
                shown = true;
                BaseEditItemDataSet.fieldAt(c).displayLabel = decl.title;
                BaseEditItemDataSet.fieldAt(c).readOnly = decl.readOnly;
                if (decl.width > 0)
                    BaseEditItemGrid->setColumnWidth(c, decl.width);
            }
        // A user without the module's Prc right never sees a price column, even a declared one;
        // the field name is compared upper-cased.
        if (!module_.rights.Prc && module_.itemPriceColumns().contains(f.name.toUpper()))
            shown = false;
        BaseEditItemGrid->setColumnHidden(c, !shown);
    }
    docLayout->addWidget(BaseEditItemPage, 1);
    middle->addWidget(docPanel, 1);

    // Document information and the comment.
    BasePageControl = new QTabWidget(this);
    BasePageControl->setObjectName(QStringLiteral("BasePageControl"));
    BasePageControl->setFixedWidth(240);
    auto* info = new QWidget(BasePageControl);
    info->setObjectName(QStringLiteral("BaseDocInfo"));
    auto* infoLayout = new QVBoxLayout(info);
    auto* fields = new QWidget(info);
    infoBinder_ = new ControlBinder(s_, EditBaseDataSet, this);
    // Each entry gives an object name, a header field and its label. Entries whose field the table
    // lacks are skipped, so the shown rows stay packed together.
    struct InfoField {
        const char* object;
        const char* field;
        const char* label;
    } infoFields[] = {{"BasedocNum", "docNum", "编号:"},      {"BaseEditExpDate", "ExpiryDate", "失效日期:"},
                      {"BaseEditCrBy", "CrBy", "编辑人:"},    {"BaseEditCrDate", "CrDate", "日期:"},
                      {"BaseEditChkBy", "ChkBy", "复核人:"},  {"BaseEditChkDate", "ChkDate", "日期:"},
                      {"BaseEditAppBy", "AppBy", "批准人:"},  {"BaseEditAppDate", "AppDate", "日期:"}};
    int row = 0;
    for (const auto& f : infoFields) {
        if (!EditBaseDataSet.hasField(QLatin1String(f.field)))
            continue;
        FieldDecl d;
        d.name = QLatin1String(f.field);
        d.label = QString::fromUtf8(f.label);
        d.kind = Ctl::Edit;
        // Rows are 26 pixels apart. The third shown field (row 2) gets its edit at y=58 and its
        // label at y=61, and eight rows give the panel a minimum height of 12+8*26=220.
        d.rect = QRect(70, 6 + row * 26, 150, 22);
        d.tag = kTagOwnReadOnly | kTagKeepGrey;
        QWidget* w = infoBinder_->create(d, fields);
        w->setObjectName(QLatin1String(f.object));
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setReadOnly(true);
        if (QLabel* l = infoBinder_->label(d.name))
            l->setGeometry(4, 9 + row * 26, 62, 18);
        ++row;
    }
    fields->setMinimumHeight(12 + row * 26);
    infoLayout->addWidget(fields);
    // The history box exists only when the table has a docHis column; otherwise BasedocHistroy
    // stays null, and loadDocument checks for that.
    if (EditBaseDataSet.hasField(QStringLiteral("docHis"))) {
        infoLayout->addWidget(new QLabel(QStringLiteral("文件操作记录"), info));
        BasedocHistroy = new QPlainTextEdit(info);
        BasedocHistroy->setObjectName(QStringLiteral("BasedocHistroy"));
        BasedocHistroy->setReadOnly(true);
        BasedocHistroy->setToolTip(QStringLiteral("操作历史记录无法修改"));
        infoLayout->addWidget(BasedocHistroy, 1);
    }
    auto* memoBox = new QGroupBox(QStringLiteral("评述"), info);
    memoBox->setObjectName(QStringLiteral("EditBaseGroupBox"));
    auto* memoLayout = new QVBoxLayout(memoBox);
    EditBaseMemo = new QPlainTextEdit(memoBox);
    EditBaseMemo->setObjectName(QStringLiteral("EditBaseMemo"));
    EditBaseMemo->setMaximumHeight(60);
    memoLayout->addWidget(EditBaseMemo);
    infoLayout->addWidget(memoBox);
    BasePageControl->addTab(info, QStringLiteral("文件信息"));
    auto* extra = new QWidget(BasePageControl);
    extra->setObjectName(QStringLiteral("BaseAddInfo"));
    BasePageControl->addTab(extra, QStringLiteral("附加内容"));
    middle->addWidget(BasePageControl);
    main->addLayout(middle, 1);

    actionBar_ = new QWidget(this);
    actionBar_->setObjectName(QStringLiteral("BaseEditActionPanel"));
    layoutButtons();
    main->addWidget(actionBar_);
    // The width is the header panel's hint plus 280, with a floor of 760: a hint of 600 gives 880,
    // and a hint of 400 gives 760.
    resize(std::max(760, EditBaseDataPanel->sizeHint().width() + 280), 560);
}

void TEditBaseForm::buildHeader()
{
    const QStringList pages = header_.pages();
    const HeaderGrid& g = binder_->grid();
    // pageHeight takes the lowest bottom edge among the page's control rectangles and adds a
    // 10-pixel margin; a page with no fields gets 0.
    auto pageHeight = [&](const QString& page) {
        int h = 0;
        for (const auto& f : header_.fields())
            if (f.page == page) {
                FieldDecl placed = f;
                // An Auto field whose data-set field has data type 5 is measured as a Memo, so its
                // rectangle comes from the grid as a memo's. A name not found in the data set
                // stays Auto.
                if (placed.kind == Ctl::Auto) {
                    const int fi = EditBaseDataSet.findField(f.name);
                    if (fi >= 0 && EditBaseDataSet.fieldAt(fi).dataType == 5)
                        placed.kind = Ctl::Memo;
                }
                h = std::max(h, g.controlRect(placed).bottom() + 10);
            }
        return h;
    };
    auto fill = [&](QWidget* page, const QString& name) {
        for (const auto& f : header_.fields())
            if (f.page == name)
                binder_->create(f, page);
        page->setMinimumHeight(pageHeight(name));
    };
    // With at most one page, the fields go on a plain widget; otherwise each page gets a tab, and
    // a page with an empty name is titled 基本资料.
    if (pages.size() <= 1) {
        EditBaseDataPanel = new QWidget(this);
        fill(EditBaseDataPanel, pages.value(0));
    } else {
        auto* tabs = new QTabWidget(this);
        for (const auto& p : pages) {
            auto* page = new QWidget(tabs);
            page->setObjectName(p);
            fill(page, p);
            tabs->addTab(page, p.isEmpty() ? QStringLiteral("基本资料") : p);
        }
        EditBaseDataPanel = tabs;
    }
    EditBaseDataPanel->setObjectName(QStringLiteral("EditBaseDataPanel"));
}

void TEditBaseForm::layoutButtons()
{
    auto* bar = new QHBoxLayout(actionBar_);
    bar->setSpacing(2);
    auto make = [&](QPushButton*& b, const char* name, const QString& text, const QString& hint) {
        b = new QPushButton(text, actionBar_);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        // With autoDefault off, a button does not become the dialog's default when it takes focus,
        // so Enter in a field does not press it.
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
    // The extended bar shows all nine buttons and the record counter. Otherwise only Modify, Save,
    // Print and Cancel appear, in that order and at 80 by 30 pixels, and the other five buttons
    // and the counter are hidden.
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
        connect(b, &QPushButton::clicked, this, [this, b, fn] { runButton(b, fn); });
        auto* sc = new QShortcut(QKeySequence(k.key), this);
        // A key acts only while its button is visible and enabled. F3 therefore does nothing on
        // the four-button bar, and F2 does nothing outside editing, since setEditing disables Save
        // then.
        connect(sc, &QShortcut::activated, this, [this, b, fn] {
            if (b->isVisible() && b->isEnabled())
                runButton(b, fn);
        });
    }
}

void TEditBaseForm::runButton(QPushButton* b, const std::function<void()>& fn)
{
    // The button takes the focus first, so an edit still in a control reaches the data set.
    QWidget* before = focusWidget();
    binder_->commitPending();
    b->setFocus();
    runCommand(s_, fn);
    // Focus goes back to where it was unless the button was New, or unless the command left the
    // window hidden, as Cancel on a new document does by rejecting the dialog.
    if (before && b != EditNew && isVisible())
        before->setFocus();
}

void TEditBaseForm::FormShow()
{
    setUp();
    // The session now points to this window and its document; closed() clears both when the window
    // ends.
    s_.ActiveEditForm = this;
    s_.CurDocSid = BaseDocSid;
    loadDocument();
    ShowRecCount(s_, Tag());
}

void TEditBaseForm::loadDocument()
{
    EditBaseDataSet.open(s_.db, QStringLiteral("select * from ") + sql::identifier(module_.TblName) + QStringLiteral(" where Sid = ?"),
                         {BaseDocSid});
    // Items are read by Mid in Sn order, the same order EditSaveClick renumbers as 1..n.
    if (!module_.ItemTblName.isEmpty())
        BaseEditItemDataSet.open(s_.db,
                                 QStringLiteral("select * from ") + sql::identifier(module_.ItemTblName) + QStringLiteral(" where Mid = ? order by Sn"),
                                 {BaseDocSid});
    if (BasedocHistroy)
        BasedocHistroy->setPlainText(EditBaseDataSet.isEmpty() ? QString() : EditBaseDataSet[QStringLiteral("docHis")].asString());
    // A new document starts in editing state, with the hook's defaults on the appended record. An
    // existing Sid that returns no row gets the deleted-document message.
    if (BaseDocSid == 0) {
        EditBaseDataSet.append();
        EditBaseDataSetNewRecord();
        setEditing(true);
    } else {
        if (EditBaseDataSet.isEmpty())
            refuse(QStringLiteral("此文件已经被删除或不存在.."));
        setEditing(false);
    }
}

void TEditBaseForm::setEditing(bool on)
{
    IsEditing = on;
    binder_->setEditing(on, BaseDocSid == 0);
    // Modify is enabled only when viewing, and Save and Cancel only when editing; all other
    // buttons are enabled only when viewing.
    EditModify->setEnabled(!on);
    EditSave->setEnabled(on);
    EditCancel->setEnabled(on);
    for (QPushButton* b : {EditPrint, EditNew, EditCopy, EditDelete, EditPrior, EditNext})
        b->setEnabled(!on);
    BaseEditItemGrid->setEditTriggers(on ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    itemModel_->setReadOnly(!on);
}

void TEditBaseForm::EditModifyClick()
{
    // Modify, Print, New, Copy, Delete, Prior and Next are each refused while editing; Save and
    // Cancel are refused while not editing.
    if (IsEditing)
        refuse(QStringLiteral("当前已在编辑状态，不能再执行操作"));
    CheckAuthority(s_, s_.SysLogUserCode, QStringLiteral("Chg"), Tag(), windowAuthorityLevel(Tag()));
    // The change lock, which also refuses when another client changed the document since it
    // was loaded.
    const int statusField = EditBaseDataSet.findField(QStringLiteral("docStatus"));
    const int dateField = EditBaseDataSet.findField(QStringLiteral("CrDate"));
    // Status and creation date are the loaded values (originalValue), and are used only when the
    // table has both docStatus and CrDate. If either field is missing the status is 0, and with
    // status 0 the date stays null.
    const int status = statusField >= 0 && dateField >= 0 ? EditBaseDataSet.originalValue(statusField).toInt() : 0;
    const QDateTime crDate = status != 0 ? EditBaseDataSet.originalValue(dateField).toDateTime() : QDateTime();
    CheckDocLock(s_, Tag(), BaseDocSid, QStringLiteral("chg"), true, false, false, crDate, status, module_.TblName);
    EditBaseDataSet.edit();
    setEditing(true);
}

void TEditBaseForm::EditSaveClick()
{
    if (!IsEditing)
        refuse(QStringLiteral("当前未在编辑状态，不能执行保存操作"));
    SavedOk = false;
    // Pending edits in both data sets are posted first, so the docNum test below reads the current
    // value.
    EditBaseDataSet.post();
    if (BaseEditItemDataSet.active())
        BaseEditItemDataSet.post();
    // An empty number is drawn now, before the save's transaction: the counter stays advanced
    // even when the save fails, and the number stays in the record for the next attempt.
    if (EditBaseDataSet.hasField(QStringLiteral("docNum")) && EditBaseDataSet[QStringLiteral("docNum")].asString().trimmed().isEmpty()) {
        // The key code comes from the trimmed value of the key field. It is an empty string when
        // KeyFldName is empty or is not a field of the table.
        const QString key = module_.KeyFldName.isEmpty() || !EditBaseDataSet.hasField(module_.KeyFldName)
                                ? QString()
                                : EditBaseDataSet[module_.KeyFldName].asString().trimmed();
        EditBaseDataSet[QStringLiteral("docNum")] = GenerateDocNum(s_, Tag(), keyCodeFor(module_.KeyFldName, key));
        EditBaseDataSet.post();
        // A drawn number already used by a document with another Sid is refused, and the message
        // asks for the number to be cleared so a later save draws a new one.
        if (s_.db.run(QStringLiteral("select Sid from ") + sql::identifier(module_.TblName) + QStringLiteral(" where Sid<>? and docNum=?"),
                      {BaseDocSid, EditBaseDataSet[QStringLiteral("docNum")].asString()})
                .rows()
            > 0)
            refuse(QStringLiteral("文件编号重复，请删除文件编号以便重新生成.."));
    }
    {
        Transaction tx(s_.db);
        // When the table has both fields, CrBy and CrDate are overwritten on every save, with the
        // server's time.
        if (EditBaseDataSet.hasField(QStringLiteral("CrBy")) && EditBaseDataSet.hasField(QStringLiteral("CrDate"))) {
            EditBaseDataSet[QStringLiteral("CrBy")] = s_.SysLogUserCode;
            EditBaseDataSet[QStringLiteral("CrDate")] = GetServerTime(s_);
            EditBaseDataSet.post();
        }
        EditBaseDataSet.applyUpdates(module_.TblName, QStringLiteral("Sid"));
        // BaseDocSid is read back from the record after the write, and the items below take that
        // value as Mid.
        BaseDocSid = EditBaseDataSet[QStringLiteral("Sid")].asInt();
        if (BaseEditItemDataSet.active() && BaseEditItemDataSet.hasChanges()) {
            int sn = 0;
            // Items are renumbered in grid order, so rows with Sn 1, 3, 7 become 1, 2, 3; only
            // differing values are assigned. Controls are disabled during the walk.
            BaseEditItemDataSet.disableControls();
            for (BaseEditItemDataSet.first(); !BaseEditItemDataSet.eof(); BaseEditItemDataSet.next()) {
                ++sn;
                if (BaseEditItemDataSet[QStringLiteral("Mid")].asInt() != BaseDocSid)
                    BaseEditItemDataSet[QStringLiteral("Mid")] = BaseDocSid;
                if (BaseEditItemDataSet.hasField(QStringLiteral("Sn")) && BaseEditItemDataSet[QStringLiteral("Sn")].asInt() != sn)
                    BaseEditItemDataSet[QStringLiteral("Sn")] = sn;
            }
            BaseEditItemDataSet.post();
            BaseEditItemDataSet.enableControls();
            BaseEditItemDataSet.applyUpdates(module_.ItemTblName, QStringLiteral("Sid"));
        }
        tx.commit();
    }
    SavedOk = true;
    // DocChanged makes done() end the dialog as Accepted, even if it is closed later some other
    // way.
    DocChanged = true;
    ListNeedsRefresh = true;
    s_.CurDocSid = BaseDocSid;
    s_.CopySourceSid = 0;
    // After the save, the window reloads the stored document, returns to viewing and calls
    // CheckDocLock with "acs", the same call Cancel makes.
    loadDocument();
    CheckDocLock(s_, Tag(), BaseDocSid, QStringLiteral("acs"), false, true, false, {}, 0, module_.TblName);
    RefreshListAfterEdit(s_, Tag(), BaseDocSid, &ListNeedsRefresh, true);
}

void TEditBaseForm::EditCancelClick()
{
    if (!IsEditing)
        refuse(QStringLiteral("当前未在编辑状态，不能执行复原操作"));
    EditBaseDataSet.cancelUpdates();
    if (BaseEditItemDataSet.active())
        BaseEditItemDataSet.cancelUpdates();
    // A cancelled new document has nothing to show. Editing is switched off first, so done() finds
    // no edits to undo, and the dialog is rejected.
    if (BaseDocSid == 0) {
        setEditing(false);
        reject();
        return;
    }
    loadDocument();
    CheckDocLock(s_, Tag(), BaseDocSid, QStringLiteral("acs"), false, true, false, {}, 0, module_.TblName);
}

void TEditBaseForm::EditPrintClick()
{
    if (IsEditing)
        refuse(QStringLiteral("当前已在编辑状态，不能执行打印操作"));
    CheckAuthority(s_, s_.SysLogUserCode, QStringLiteral("Prn"), Tag());
    s_.prompter.message(QStringLiteral("本模块的报表打印功能尚未开放.."), MsgKind::Info);
}

void TEditBaseForm::EditNewClick()
{
    if (IsEditing)
        refuse(QStringLiteral("当前已在编辑状态，不能执行新建文件操作"));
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

void TEditBaseForm::done(int r)
{
    // A window that changed data closes with the OK result, whatever closed it.
    if (IsEditing && r != QDialog::Accepted) {
        // Closing while editing, by any result other than Accepted, drops the pending changes in
        // both data sets.
        EditBaseDataSet.cancelUpdates();
        if (BaseEditItemDataSet.active())
            BaseEditItemDataSet.cancelUpdates();
        IsEditing = false;
    }
    closed();
    // For example, a document saved and then closed with Escape returns Accepted.
    QDialog::done(DocChanged ? QDialog::Accepted : r);
}

void TEditBaseForm::closed()
{
    // closed_ lets the body run once, though done() and the modal loop may both call it.
    if (closed_)
        return;
    closed_ = true;
    if (s_.ActiveEditForm == this)
        s_.ActiveEditForm = nullptr;
    // A closed window leaves no document lock behind.
    try {
        // Locks are released only on a live connection. A DbError while releasing is swallowed, so
        // the session fields below are still cleared.
        if (s_.ConnectionAlive)
            ReleaseDocLocks(s_, false);
    } catch (const DbError&) {
    }
    s_.CurDocSid = 0;
    s_.CopySourceSid = 0;
}

} // namespace kv
