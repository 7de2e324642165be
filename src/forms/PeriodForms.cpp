/*
 * Holds the windows of inventory and finance periods. The list offers freeze, enable, month-end
 * and the snapshot view in its popup, each enabled by the current row's status. Month-end opens a
 * dialog that must pre-check before it closes or creates a period. The dialog reports to the
 * engine through the callbacks of a MonthEndProgress. The snapshot view is a modal dialog of
 * tabbed grids that its creator fills page by page with addPage. Closing the list after the active
 * period changed closes the main window.
 */
#include "forms/PeriodForms.h"

#include "core/Constants.h"
#include "core/Errors.h"
#include "core/Services.h"
#include "core/Session.h"
#include "forms/DBGrid.h"
#include "engine/InvPeriods.h"
#include "forms/Windows.h"
#include "security/Rights.h"

#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

namespace kv {

namespace {
// The one format used for placeholders, for parsing typed dates and for showing period dates.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
}

// ---------------------------------------------------------------- list

TPeriodListForm::TPeriodListForm(Session& s, int code, const PeriodKind& k) : TqryBaseForm(s, code), k_(k)
{
    // Each action is inserted before the delete entry, so the four keep their order above it, with
    // the separator after them.
    auto add = [this](const char* name, const QString& text, void (TPeriodListForm::*fn)()) {
        QAction* a = new QAction(text, BaseFormPopupMenu);
        a->setObjectName(QLatin1String(name));
        BaseFormPopupMenu->insertAction(BaseFormPM_Del, a);
        connect(a, &QAction::triggered, this, [this, fn] { runCommand(session(), [&] { (this->*fn)(); }); });
        return a;
    };
    PM_Freeze = add("PM_Freeze", QStringLiteral("冻结"), &TPeriodListForm::FreezeClick);
    PM_Enable = add("PM_Enable", QStringLiteral("启用"), &TPeriodListForm::EnableClick);
    PM_MonthEnd = add("PM_MonthEnd", QStringLiteral("月结"), &TPeriodListForm::MonthEndClick);
    PM_View = add("PM_View", QStringLiteral("月结表"), &TPeriodListForm::ViewClick);
    BaseFormPopupMenu->insertSeparator(BaseFormPM_Del);
}

PeriodRow TPeriodListForm::listedRow() const
{
    PeriodRow row;
    const DataSet& d = BaseFormDataSet;
    // With no current row, a default row is returned, and callers test its sid before acting.
    if (d.isEmpty() || d.row() < 0)
        return row;
    row.sid = currentSid();
    row.status = d.value(k_.statusCol).toInt();
    row.name = d.value(k_.nameCol).toString().trimmed();
    row.start = d.value(k_.startCol).toDate();
    row.end = d.value(k_.endCol).toDate();
    row.crDate = d.value(QStringLiteral("CrDate")).toDateTime();
    row.docStatus = d.value(QStringLiteral("BaseDocStatus")).toInt();
    return row;
}

void TPeriodListForm::FormShow()
{
    TqryBaseForm::FormShow();
    // Where month-end creates periods, New and Open are hidden.
    for (QAction* a : {BaseFormPM_New, BaseFormPM_Open})
        a->setVisible(!monthEndCreates);
}

void TPeriodListForm::BaseFormPopupMenuPopup()
{
    TqryBaseForm::BaseFormPopupMenuPopup();
    // Disabled again after the base popup handler, which may enable them.
    if (monthEndCreates) {
        BaseFormPM_New->setEnabled(false);
        BaseFormPM_Open->setEnabled(false);
    }
    const PeriodRow row = listedRow();
    // Statuses as this code tests them: 1 can be frozen, 2 enabled, 1 or 2 closed by month-end,
    // and 3 has a snapshot to view.
    PM_Freeze->setEnabled(row.sid && row.status == 1);
    // A finance period prepared ahead is enabled like a frozen one.
    PM_Enable->setEnabled(row.sid && (row.status == 2 || (k_.finance && row.status == 4)));
    // Without any trading period the month-end creates the first one.
    const bool none = !k_.finance && BaseFormDataSet.isEmpty()
                      && session().db.run(QStringLiteral("select 1 from Inv_Session limit 1")).rows() == 0;
    // `none` allows month-end with no current row, only for the trading kind when Inv_Session is
    // empty.
    PM_MonthEnd->setEnabled(none || (row.sid && (row.status == 1 || row.status == 2)));
    PM_View->setEnabled(row.sid && row.status == 3);
}

void TPeriodListForm::freezeOrEnable(bool freeze)
{
    const PeriodRow row = listedRow();
    if (!row.sid)
        return;
    // The row read from the list is passed along. The refresh keeps the cursor on the same sid.
    setPeriodFrozen(session(), k_, row.sid, freeze, row);
    refreshKeepPos(row.sid);
}

void TPeriodListForm::FreezeClick() { freezeOrEnable(true); }
void TPeriodListForm::EnableClick() { freezeOrEnable(false); }

void TPeriodListForm::MonthEndClick()
{
    // The "chg" right on this form is required before the row is even read.
    CheckAuthority(session(), session().SysLogUserCode, QStringLiteral("chg"), Tag());
    const PeriodRow row = listedRow();
    // Only an active or frozen period closes; only a trading period is created here.
    if ((row.sid && row.status != 1 && row.status != 2) || (!row.sid && k_.finance))
        return;
    // The dialog from createMonthEnd is used as a TPeriodMonthEForm. It is given the row, sid 0
    // when creating, before running modally, and the list is refreshed afterwards whatever the
    // outcome.
    std::unique_ptr<QDialog> d(createMonthEnd());
    auto* form = static_cast<TPeriodMonthEForm*>(d.get());
    form->setPeriod(row);
    session().prompter.execModal(d.get());
    refreshKeepPos(row.sid);
}

void TPeriodListForm::ViewClick()
{
    CheckAuthority(session(), session().SysLogUserCode, QStringLiteral("acs"), Tag());
    const PeriodRow row = listedRow();
    if (!row.sid)
        return;
    std::unique_ptr<QDialog> d(createView());
    session().prompter.execModal(d.get());
}

void TPeriodListForm::DeleteClick()
{
    const PeriodRow row = listedRow();
    if (!row.sid)
        return;
    // Order: document right, the base delete check, the deletion, then a fresh query.
    CheckDocAuthority(session(), Tag(), row.sid, QStringLiteral("Del"));
    DeleteCheck();
    deletePeriod(session(), k_, row.sid, row);
    runQuery(false, 0);
}

void TPeriodListForm::FormClose()
{
    TqryBaseForm::FormClose();
    // The base close runs first. Only a change to the active period since logon warns and closes
    // the main window.
    if (!periodChangedSinceLogon(session(), k_))
        return;
    session().prompter.message(QStringLiteral("当前活跃") + k_.word + QStringLiteral("发生变更，系统需要重新启动.."), MsgKind::Warning);
    session().ui->closeMainWindow();
}

// ---------------------------------------------------------------- month-end dialog

TPeriodMonthEForm::TPeriodMonthEForm(Session& s, int code, const PeriodKind& k, const QString& caption) : s_(s), k_(k)
{
    // The form code is kept as the "Tag" property of this plain dialog.
    setProperty("Tag", code);
    setWindowTitle(caption);
    setModal(true);
    // Date boxes show the format as placeholder. The name box drops it and is read-only.
    auto box = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setPlaceholderText(kDateFormat);
        return e;
    };
    NameEdit = box("NameEdit");
    NameEdit->setPlaceholderText({});
    NameEdit->setReadOnly(true);
    StartEdit = box("StartEdit");
    EndEdit = box("EndEdit");
    EndLabel = new QLabel(QStringLiteral("终结日期："), this);
    // Shown only when month-end creates the first trading period.
    NoteLabel = new QLabel(QStringLiteral("这将创建第一个交易期，请确保开始时间早于已有库存文件"), this);
    NoteLabel->setObjectName(QStringLiteral("NoteLabel"));
    NoteLabel->setVisible(false);
    StepLabel = new QLabel(QStringLiteral("操作进度："), this);
    StepLabel->setObjectName(QStringLiteral("StepLabel"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setValue(0);
    LogList = new QListWidget(this);
    LogList->setObjectName(QStringLiteral("LogList"));
    LogList->setContextMenuPolicy(Qt::ActionsContextMenu);
    CopyAll = new QAction(QStringLiteral("复制全部"), LogList);
    CopyAll->setObjectName(QStringLiteral("CopyAll"));
    LogList->addAction(CopyAll);
    connect(CopyAll, &QAction::triggered, this, [this] { runCommand(s_, [&] { CopyAllClick(); }); });
    PreCheckButton = new QPushButton(QStringLiteral("&预处理"), this);
    PreCheckButton->setObjectName(QStringLiteral("PreCheckButton"));
    MonthEndButton = new QPushButton(QStringLiteral("月结"), this);
    MonthEndButton->setObjectName(QStringLiteral("MonthEndButton"));
    // Enabled only once the pre-check has succeeded.
    MonthEndButton->setEnabled(false);
    CancelButton = new QPushButton(QStringLiteral("取消"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(PreCheckButton, &QPushButton::clicked, this, [this] { runCommand(s_, [&] { PreCheckClick(); }); });
    connect(MonthEndButton, &QPushButton::clicked, this, [this] { runCommand(s_, [&] { MonthEndClick(); }); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(k.word + QStringLiteral("："), this), 0, 0);
    grid->addWidget(NameEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("开始日期："), this), 1, 0);
    grid->addWidget(StartEdit, 1, 1);
    grid->addWidget(EndLabel, 2, 0);
    grid->addWidget(EndEdit, 2, 1);
    auto* steps = new QHBoxLayout;
    steps->addWidget(StepLabel);
    steps->addWidget(ProgressBar, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PreCheckButton);
    buttons->addWidget(MonthEndButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(NoteLabel);
    layout->addLayout(steps);
    layout->addWidget(LogList, 1);
    layout->addLayout(buttons);
    resize(520, 420);
}

void TPeriodMonthEForm::setPeriod(const PeriodRow& row)
{
    row_ = row;
    // Creation happens only for the trading kind with no period row. Then only the start date is
    // asked for, the end is hidden and the note is shown.
    creating_ = row.sid == 0 && !k_.finance;
    if (creating_) {
        NameEdit->setText(QStringLiteral("正在创建"));
        StartEdit->clear();
        StartEdit->setReadOnly(false);
        EndLabel->setVisible(false);
        EndEdit->setVisible(false);
        NoteLabel->setVisible(true);
        return;
    }
    NameEdit->setText(row.name);
    StartEdit->setText(row.start.toString(kDateFormat));
    StartEdit->setReadOnly(true);
    // A finance period ends with its month; a trading period where the user says, today unless.
    if (k_.finance) {
        EndEdit->setText(row.end.toString(kDateFormat));
        EndEdit->setReadOnly(true);
    } else {
        // Typed dates are read again on both buttons.
        EndEdit->setText(GetServerDate(s_).toString(kDateFormat));
    }
}

void TPeriodMonthEForm::log(const QString& line)
{
    // Each line is stamped with server time. Pending input is processed, so the dialog repaints
    // during long engine steps.
    LogList->addItem(GetServerTime(s_).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + line);
    LogList->scrollToBottom();
    ProcessPendingInput(s_);
}

void TPeriodMonthEForm::stage(int n)
{
    // The label shows the stage as n of 3, and each stage starts the bar from empty.
    StepLabel->setText(QStringLiteral("操作进度(%1/3)：").arg(n));
    ProgressBar->setValue(0);
}

MonthEndProgress TPeriodMonthEForm::progress()
{
    MonthEndProgress p;
    p.log = [this](const QString& line) { log(line); };
    p.stage = [this](int n) { stage(n); };
    // The maximum stays at least 1. A total of 0 gives maximum 1 and value 0, an empty bar.
    p.step = [this](int done, int total) {
        ProgressBar->setMaximum(qMax(1, total));
        ProgressBar->setValue(done);
        ProcessPendingInput(s_);
    };
    return p;
}

void TPeriodMonthEForm::readDates(QDate& start, QDate& end)
{
    // An empty box and an unparsable or out-of-range date refuse with different messages, after
    // focusing the box. The range is InputMinDate to InputMaxDate by date.
    auto read = [this](QLineEdit* e, const QString& missing, const QString& invalid) {
        const QString text = e->text().trimmed();
        if (text.isEmpty()) {
            e->setFocus();
            refuse(s_, missing);
        }
        const QDate d = QDate::fromString(text, kDateFormat);
        if (!d.isValid() || d < InputMinDate().date() || d > InputMaxDate().date()) {
            e->setFocus();
            refuse(s_, invalid);
        }
        return d;
    };
    start = read(StartEdit, QStringLiteral("请输入开始日期.."), QStringLiteral("请输入有效的开始日期.."));
    if (creating_) {
        // Creating asks for one date, so the end equals the start.
        end = start;
        return;
    }
    end = read(EndEdit, QStringLiteral("请输入终结日期.."), QStringLiteral("请输入有效的终结日期.."));
    if (end < start)
        refuse(s_, QStringLiteral("终结日期不可早于开始日期.."));
}

bool TPeriodMonthEForm::firstFinancePeriod() const
{
    // The first finance period is the one with no Fa_Session row of smaller Sid.
    return k_.finance && s_.db.run(QStringLiteral("select 1 from Fa_Session where Sid < ? limit 1"), {row_.sid}).rows() == 0;
}

void TPeriodMonthEForm::PreCheckClick()
{
    QDate start, end;
    readDates(start, end);
    stage(1);
    // The first-period flag is set when creating or on the first finance period.
    monthEndPreCheck(s_, k_, start, end, creating_ || firstFinancePeriod(), progress());
    log(QStringLiteral("预处理完成.."));
    MonthEndButton->setEnabled(true);
    PreCheckButton->setEnabled(false);
    // The dates checked are locked, so month-end reads the same dates again. Pre-check runs once
    // per dialog.
    StartEdit->setReadOnly(true);
    EndEdit->setReadOnly(true);
    stage(2);
}

void TPeriodMonthEForm::MonthEndClick()
{
    // The month-end runs only on an explicit Yes.
    if (s_.prompter.question(QStringLiteral("确实要进行月结吗？")) != Answer::Yes)
        return;
    QDate start, end;
    readDates(start, end);
    if (creating_)
        createFirstInvPeriod(s_, start, progress());
    else
        closePeriod(s_, k_, row_.sid, end, progress(), row_);
    MonthEndButton->setEnabled(false);
    s_.prompter.message(QStringLiteral("月结完成.."));
    accept();
}

void TPeriodMonthEForm::CopyAllClick()
{
    QStringList lines;
    for (int i = 0; i < LogList->count(); ++i)
        lines << LogList->item(i)->text();
    // All log lines, oldest first, joined by newlines.
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------- snapshot view

TPeriodViewForm::TPeriodViewForm(Session& s, int code, const QString& caption) : s_(s)
{
    setProperty("Tag", code);
    setWindowTitle(caption);
    setModal(true);
    PeriodLabel = new QLabel(this);
    PeriodLabel->setObjectName(QStringLiteral("PeriodLabel"));
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PeriodLabel);
    layout->addWidget(Pages, 1);
    resize(860, 540);
}

void TPeriodViewForm::addPage(const QString& title, const QString& sql, const QVariantList& params, const std::vector<Column>& columns)
{
    // Each DataSet is heap-owned through sets_, so the pointers in pageData and the grid stay
    // valid as the vector grows.
    sets_.push_back(std::make_unique<DataSet>());
    DataSet* d = sets_.back().get();
    pageData.push_back(d);
    d->open(s_.db, sql, params);
    auto* grid = new DBGrid(Pages);
    // Named from the tab count before adding, so the first page's grid is PageGrid0.
    grid->setObjectName(QStringLiteral("PageGrid%1").arg(Pages->count()));
    std::vector<GridColumn> cols;
    // Only field, title and width carry over to the grid columns.
    for (const Column& c : columns) {
        GridColumn g;
        g.field = c.field;
        g.title = c.title;
        g.width = c.width;
        cols.push_back(g);
    }
    grid->setColumns(cols);
    grid->setDataSet(d);
    Pages->addTab(grid, title);
}

void TPeriodViewForm::setPeriod(const PeriodRow& row, const QString& nameLabel)
{
    // `nameLabel` comes before the period's name, followed by its start and end dates in
    // kDateFormat.
    PeriodLabel->setText(nameLabel + row.name + QStringLiteral("  开始日期：") + row.start.toString(kDateFormat) + QStringLiteral("  终结日期：")
                         + row.end.toString(kDateFormat));
}

} // namespace kv
