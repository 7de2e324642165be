/*
 * Builds the list window on one query over a module's header table, shown read-only in a grid with
 * a popup menu of document commands. The first show runs FormShow, which reads the module record,
 * fills in default query pieces, builds the WHERE clause and runs the query. Query text is kept in
 * BaseQryFields, BaseQryFrom and BaseQryWhere; composeSql joins them with the module's filter, and
 * runQuery loads the result into BaseFormDataSet and keeps the grid's row and the record count in
 * step with it. Commands run through runCommand and operate on the row under currentSid.
 */
#include "framework/QryBaseForm.h"

#include "core/DataSetModel.h"
#include "core/Db.h"
#include "core/Errors.h"
#include "framework/Windows.h"
#include "security/Rights.h"
#include "shell/Session.h"
#include "shell/SqlGuard.h"
#include "shell/ui/MenuActions.h"
#include "core/SqlText.h"

#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

namespace kv {

TqryBaseForm::TqryBaseForm(Session& s, int modCode, QWidget* parent) : QWidget(parent), s_(s)
{
    // The module code lives in the "Tag" property and is read back through Tag(); FormShow refuses
    // a code of 0.
    setProperty("Tag", modCode);
    setObjectName(QStringLiteral("TqryBaseForm%1").arg(modCode));
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(6, 2, 6, 2);
    LabelRecCount = new QLabel(QStringLiteral("共0条记录"), top);
    LabelRecCount->setObjectName(QStringLiteral("LabelRecCount"));
    topLayout->addStretch();
    topLayout->addWidget(LabelRecCount);

    BaseFormGrid = new QTableView(this);
    BaseFormGrid->setObjectName(QStringLiteral("BaseFormGrid"));
    BaseFormGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    BaseFormGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    BaseFormGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BaseFormGrid->verticalHeader()->setDefaultSectionSize(22);
    BaseFormGrid->verticalHeader()->hide();
    BaseFormGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    BaseFormGrid->installEventFilter(this);
    model_ = new DataSetModel(&BaseFormDataSet, this);
    model_->setReadOnly(true);
    BaseFormGrid->setModel(model_);
    connect(BaseFormGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        // Moving the data set only when the row differs avoids a second move when runQuery itself
        // selects the located row at the end of a query.
        if (cur.isValid() && cur.row() != BaseFormDataSet.row())
            runCommand(s_, [&] { BaseFormDataSet.moveTo(cur.row()); });
        updateRecordCount();
    });
    connect(BaseFormGrid, &QTableView::doubleClicked, this, [this] { RunMenuAction(s_, BaseFormPopupMenu->defaultAction(), true); });
    connect(BaseFormGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        BaseFormPopupMenu->popup(BaseFormGrid->viewport()->mapToGlobal(p));
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(BaseFormGrid);
    buildPopup();
    resize(900, 560);
}

TqryBaseForm::~TqryBaseForm() = default;

void TqryBaseForm::buildPopup()
{
    BaseFormPopupMenu = new QMenu(this);
    BaseFormPopupMenu->setObjectName(QStringLiteral("BaseFormPopupMenu"));
    // Actions with a key are also added to the form with a widget-with-children context, so Ctrl+N
    // and F5 work whenever focus is anywhere inside this window. Every command runs through
    // runCommand.
    auto add = [this](const char* name, const QString& text, void (TqryBaseForm::*fn)(), const QKeySequence& key = {}) {
        QAction* a = BaseFormPopupMenu->addAction(text);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        connect(a, &QAction::triggered, this, [this, fn] { runCommand(s_, [&] { (this->*fn)(); }); });
        return a;
    };
    BaseFormPM_Open = add("BaseFormPM_Open", QStringLiteral("打开"), &TqryBaseForm::OpenClick);
    // Open is the default action, so it is what a double-click and the Enter key run.
    BaseFormPopupMenu->setDefaultAction(BaseFormPM_Open);
    BaseFormPM_New = add("BaseFormPM_New", QStringLiteral("新建"), &TqryBaseForm::NewClick, QKeySequence(Qt::CTRL | Qt::Key_N));
    BaseFormPM_CopyFile = add("BaseFormPM_CopyFile", QStringLiteral("复制当前文件"), &TqryBaseForm::CopyFileClick);
    BaseFormPM_CopyData = BaseFormPopupMenu->addAction(QStringLiteral("复制选择内容"));
    BaseFormPM_CopyData->setObjectName(QStringLiteral("BaseFormPM_CopyData"));
    BaseFormPM_Del = add("BaseFormPM_Del", QStringLiteral("删除"), &TqryBaseForm::DeleteClick);
    BaseFormPopupMenu->addSeparator();
    BaseFormPM_Prn = add("BaseFormPM_Prn", QStringLiteral("打印"), &TqryBaseForm::PrintClick);
    BaseFormPM_Refresh = add("BaseFormPM_Refresh", QStringLiteral("刷新"), &TqryBaseForm::RefreshClick, QKeySequence(Qt::Key_F5));
    BaseFormPM_ExtOpen = BaseFormPopupMenu->addMenu(QStringLiteral("扩展"));
    BaseFormPM_ExtOpen->setObjectName(QStringLiteral("BaseFormPM_ExtOpen"));
    // The extended-open submenu starts hidden, and the popup handler hides it again whenever the
    // list is empty.
    BaseFormPM_ExtOpen->menuAction()->setVisible(false);
    connect(BaseFormPopupMenu, &QMenu::aboutToShow, this, [this] { runCommand(s_, [&] { BaseFormPopupMenuPopup(); }); });
}

void TqryBaseForm::setQuery(const QString& fields, const QString& from)
{
    BaseQryFields = fields;
    BaseQryFrom = from;
}

void TqryBaseForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // FormShow runs on the first show only; later shows of the same window do not query again.
    if (shown_)
        return;
    shown_ = true;
    runCommand(s_, [&] { FormShow(); });
}

bool TqryBaseForm::eventFilter(QObject* watched, QEvent* e)
{
    // Enter in the grid acts as a double-click; the Delete key deletes.
    if (watched == BaseFormGrid && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Returning true consumes the key so the table view does not also handle it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RunMenuAction(s_, BaseFormPopupMenu->defaultAction(), true);
            return true;
        }
        if (key == Qt::Key_Delete) {
            RunMenuAction(s_, BaseFormPM_Del, false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TqryBaseForm::closeEvent(QCloseEvent* e)
{
    runCommand(s_, [&] { FormClose(); });
    if (windowHost())
        windowHost()->setActiveModuleForm(true, this);
    QWidget::closeEvent(e);
}

void TqryBaseForm::FormClose() {}

void TqryBaseForm::FormShow()
{
    const int code = Tag();
    if (code == 0)
        RaiseSysError(s_, 0, QStringLiteral("不正确地使用了公共查询窗口...tag=0"), 1);
    auto m = readModule(s_, code);
    if (!m)
        RaiseSysError(s_, code, QStringLiteral("模块") + QString::number(code) + QStringLiteral("没有在ModList中找到设置.."), 1);
    module_ = *m;
    // Without the Prc right, the module's header price columns are recorded here and hidden by
    // applyColumns.
    if (!module_.rights.Prc)
        restrictedColumns = module_.headerPriceColumns();
    const bool doc = module_.isDocumentModule();
    if (doc && (module_.TblName.isEmpty() || module_.KeyFldName.isEmpty() || module_.DocFldName.isEmpty()))
        RaiseSysError(s_, code,
                      QStringLiteral("基本管理模块") + QString::number(code) + QStringLiteral("没有在ModList中正确设置TblName,KeyFldName,DocFldName"), 1);
    // Empty query pieces get defaults: for a document module the header joined to its status names
    // and the document columns, otherwise every column of the header table.
    if (BaseQryFrom.trimmed().isEmpty())
        BaseQryFrom = doc ? module_.TblName + QStringLiteral(" A left Join sys_Msg B on A.docStatus=B.Code and B.Class='docStatus'")
                          : module_.TblName + QStringLiteral(" A");
    setWindowTitle(module_.CDesc);
    if (BaseQryFields.trimmed().isEmpty())
        BaseQryFields = doc ? QStringLiteral("A.Sid,A.docNum,A.docStatus,B.msgText as docStatusName,A.CrBy,A.CrDate,A.ChkBy,A.ChkDate,"
                                             "A.AppBy,A.AppDate,A.ExpiryDate")
                            : QStringLiteral("A.*");
    // The checks run in this order, so BaseSn ends up first. For example, "A.*" on a non-document
    // module becomes "' ' as BaseSn,A.*".
    if (doc && !BaseQryFields.contains(QLatin1String("BaseDocStatus"), Qt::CaseInsensitive))
        BaseQryFields.prepend(QStringLiteral("A.DocStatus as BaseDocStatus,"));
    if (!BaseQryFields.contains(QLatin1String("BaseSn"), Qt::CaseInsensitive))
        BaseQryFields.prepend(QStringLiteral("' ' as BaseSn,"));
    // New, Open, Delete and Copy are offered only for document modules.
    for (QAction* a : {BaseFormPM_New, BaseFormPM_Open, BaseFormPM_Del, BaseFormPM_CopyFile})
        a->setVisible(doc);
    BaseFormPM_CopyData->setVisible(s_.settings.sysAllowCopyGridData);
    BuildConditions(false);
    runQuery(false, 0);
}

void TqryBaseForm::BuildConditions(bool requery)
{
    QString where;
    // Each part is wrapped in parentheses followed by "AND", and the trailing "AND" is chopped
    // off. For example, status list "1,2" and one condition "A.Cur='RMB'" give "(A.DOCSTATUS
    // IN(1,2))AND(A.Cur='RMB')".
    if (!BaseDocStatusList.trimmed().isEmpty())
        where += QStringLiteral("(A.DOCSTATUS IN(") + BaseDocStatusList + QStringLiteral("))AND");
    for (const auto& c : BaseQryConditions)
        where += QStringLiteral("(") + c + QStringLiteral(")AND");
    if (!where.isEmpty())
        where.chop(3);
    BaseQryWhere = where;
    // The conditions are consumed by each build, so an override must append them again on every
    // call before calling this base.
    BaseQryConditions.clear();
    // A requery happens only when the composed SQL differs from the last one run, and it keeps the
    // current Sid selected.
    if (requery && composeSql() != BaseLastQryStr)
        runQuery(false, currentSid());
}

QString TqryBaseForm::composeSql() const
{
    QString w = BaseQryWhere.trimmed();
    const QString filter = ReplaceSysLogMacros(s_, module_.BaseDocFilter);
    if (!filter.trimmed().isEmpty())
        w = w.isEmpty() ? filter : QStringLiteral("(") + w + QStringLiteral(") AND (") + filter + QStringLiteral(")");
    QString sql = QStringLiteral("SELECT ") + BaseQryFields + QStringLiteral(" FROM ") + BaseQryFrom;
    if (!w.isEmpty())
        sql += QStringLiteral(" WHERE ") + w;
    return sql;
}

void TqryBaseForm::runQuery(bool ask, int locateSid)
{
    // The repeat guard may ask before running again when `ask` is set; RefreshClick passes true,
    // while internal requeries pass false.
    CheckRepeatQuery(s_, Tag(), repeat_, ask, QStringLiteral("文件列表窗口"));
    const QString sql = composeSql();
    LabelRecCount->setText(QStringLiteral("查询中,请稍候...     "));
    Result r;
    try {
        r = runUserSql(s_, sql);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const DbError& e) {
        RaiseSysError(s_, Tag(), QStringLiteral("打开列表窗口的查询式时发生错误\r\n系统消息：") + e.message(), 1);
    }
    BaseFormDataSet.attach(s_.db, sql);
    BaseFormDataSet.load(r);
    // Columns are laid out after the first load only, because that is when the field list is first
    // known.
    if (firstQuery_) {
        firstQuery_ = false;
        applyColumns();
    }
    if (locateSid > 0 && BaseFormDataSet.hasField(QStringLiteral("Sid")))
        BaseFormDataSet.locate(QStringLiteral("Sid"), locateSid);
    if (BaseFormDataSet.row() >= 0)
        BaseFormGrid->selectRow(BaseFormDataSet.row());
    // The stored text is what BuildConditions compares against to skip an unchanged requery.
    BaseLastQryStr = sql;
    repeat_.lastRun = QDateTime::currentDateTime();
    updateRecordCount();
}

void TqryBaseForm::applyColumns()
{
    const int n = BaseFormDataSet.fieldCount();
    for (int c = 0; c < n; ++c) {
        const Field& f = BaseFormDataSet.fieldAt(c);
        // With no declared columns, every field except Sid and BaseDocStatus shows. With
        // declarations, only the declared ones show, with their titles and widths.
        bool visible = columns_.empty() ? f.name.compare(QLatin1String("Sid"), Qt::CaseInsensitive) != 0
                                              && f.name.compare(QLatin1String("BaseDocStatus"), Qt::CaseInsensitive) != 0
                                        : false;
        for (const auto& decl : columns_.columns())
            if (decl.name.compare(f.name, Qt::CaseInsensitive) == 0) {
                visible = true;
                BaseFormDataSet.fieldAt(c).displayLabel = decl.title;
                if (decl.width > 0)
                    BaseFormGrid->setColumnWidth(c, decl.width);
            }
        if (f.name.compare(QLatin1String("BaseSn"), Qt::CaseInsensitive) == 0) {
            visible = true;
            BaseFormDataSet.fieldAt(c).displayLabel = QStringLiteral("序号");
            BaseFormGrid->setColumnWidth(c, 40);
        }
        // Restricted columns are hidden even when declared; the names are compared upper-cased.
        if (restrictedColumns.contains(f.name.toUpper()))
            visible = false;
        BaseFormGrid->setColumnHidden(c, !visible);
    }
    // Declared columns come in their declared order.
    int to = 0;
    if (int sn = BaseFormDataSet.findField(QStringLiteral("BaseSn")); sn >= 0)
        BaseFormGrid->horizontalHeader()->moveSection(BaseFormGrid->horizontalHeader()->visualIndex(sn), to++);
    for (const auto& decl : columns_.columns()) {
        const int c = BaseFormDataSet.findField(decl.name);
        if (c >= 0)
            BaseFormGrid->horizontalHeader()->moveSection(BaseFormGrid->horizontalHeader()->visualIndex(c), to++);
    }
}

void TqryBaseForm::updateRecordCount()
{
    const int n = BaseFormDataSet.recordCount();
    LabelRecCount->setText(n == 0 ? QStringLiteral("当前记录0/0")
                                  : QStringLiteral("当前记录") + QString::number(BaseFormDataSet.recNo()) + QStringLiteral("/")
                                        + QString::number(n));
    Q_EMIT recordCountChanged();
}

void TqryBaseForm::refreshKeepPos(int sid)
{
    runQuery(false, sid > 0 ? sid : currentSid());
}

int TqryBaseForm::currentSid() const
{
    const int f = BaseFormDataSet.findField(QStringLiteral("Sid"));
    // Returns 0 when the result has no Sid field or there is no current row; callers treat 0 as no
    // document.
    return f >= 0 && BaseFormDataSet.row() >= 0 ? BaseFormDataSet.value(f).toInt() : 0;
}

void TqryBaseForm::BaseFormPopupMenuPopup()
{
    const bool rows = !BaseFormDataSet.isEmpty();
    const bool doc = module_.isDocumentModule();
    BaseFormPM_Prn->setEnabled(rows);
    BaseFormPM_Open->setEnabled(rows && doc);
    BaseFormPM_CopyFile->setEnabled(rows && doc);
    BaseFormPM_Del->setEnabled(rows && doc);
    BaseFormPM_New->setEnabled(doc);
    // This handler only hides the extended-open menu; it does not show it here.
    if (!rows)
        BaseFormPM_ExtOpen->menuAction()->setVisible(false);
}

bool TqryBaseForm::DeleteCheck()
{
    // Any answer other than Yes refuses the delete.
    return s_.prompter.question(QStringLiteral("确实要删除当前文件吗？")) == Answer::Yes;
}

void TqryBaseForm::NewClick()
{
    CheckAuthority(s_, s_.SysLogUserCode, QStringLiteral("Ins"), Tag(), windowAuthorityLevel(Tag()));
    OpenEditForm(s_, Tag(), 0, false, true);
    // CopyFileClick sets the copy source just before calling this, and it is reset once the edit
    // window has been opened, so a later plain New starts without a source.
    s_.CopySourceSid = 0;
}

void TqryBaseForm::CopyFileClick()
{
    s_.CopySourceSid = currentSid();
    NewClick();
}

void TqryBaseForm::OpenClick()
{
    if (BaseFormDataSet.isEmpty())
        return;
    CheckAuthority(s_, s_.SysLogUserCode, QStringLiteral("Acs"), Tag());
    OpenEditForm(s_, Tag(), currentSid(), false, true);
}

void TqryBaseForm::DeleteClick()
{
    if (BaseFormDataSet.isEmpty())
        return;
    CheckAuthority(s_, s_.SysLogUserCode, QStringLiteral("Del"), Tag(), windowAuthorityLevel(Tag()));
    // A refusal ends the command with Abort, before anything is deleted.
    if (!DeleteCheck())
        throw Abort{};
    const int sid = currentSid();
    Transaction tx(s_.db);
    // Item rows (by Mid) go before the header (by Sid), together with the event log entry, all in
    // one transaction.
    if (!module_.ItemTblName.isEmpty())
        s_.db.exec(QStringLiteral("delete from ") + sql::identifier(module_.ItemTblName) + QStringLiteral(" where Mid = ?"), {sid});
    s_.db.exec(QStringLiteral("delete from ") + sql::identifier(module_.TblName) + QStringLiteral(" where Sid = ?"), {sid});
    WriteEventLog(s_, Tag(), QStringLiteral("del"), sid, QStringLiteral("删除文件"));
    tx.commit();
    const int row = BaseFormDataSet.row();
    runQuery(false, 0);
    if (!BaseFormDataSet.isEmpty())
        BaseFormDataSet.moveTo(std::min(row, BaseFormDataSet.recordCount() - 1));
    updateRecordCount();
}

void TqryBaseForm::PrintClick()
{
    s_.prompter.message(QStringLiteral("本模块的报表打印功能尚未开放.."), MsgKind::Info);
}

// `ask` is true here, so the repeat guard may ask before a manual refresh; the current document
// stays selected.
void TqryBaseForm::RefreshClick() { runQuery(true, currentSid()); }

} // namespace kv
