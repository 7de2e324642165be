/*
 * A modal, read-only grid dialog that runs one query each time it is shown and lists the rows.
 * setQuery and setUserQuery only store the SQL and pick how FormShow will load it. FormShow runs
 * on show through runCommand: it checks the Tag, loads BaseViewDataSet, then hides or relabels
 * columns against columns_. addDetailView adds an entry to a list window's popup menu that builds
 * a view through a factory and shows it modally for the list's current row.
 */
#include "framework/ViewBaseForm.h"

#include "core/DataSetModel.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlGuard.h"
#include "framework/QryBaseForm.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

namespace kv {

TViewBaseForm::TViewBaseForm(Session& s, int modCode, QWidget* parent) : QDialog(parent), s_(s)
{
    // The module code lives in the "Tag" property; FormShow rejects a Tag of 0.
    setProperty("Tag", modCode);
    setObjectName(QStringLiteral("TViewBaseForm%1").arg(modCode));
    setModal(true);
    BaseViewGrid = new QTableView(this);
    BaseViewGrid->setObjectName(QStringLiteral("BaseViewGrid"));
    BaseViewGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BaseViewGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    BaseViewGrid->verticalHeader()->setDefaultSectionSize(22);
    // The model reads BaseViewDataSet by address and is parented to this dialog, so both go away
    // together.
    model_ = new DataSetModel(&BaseViewDataSet, this);
    model_->setReadOnly(true);
    BaseViewGrid->setModel(model_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BaseViewGrid);
    resize(820, 520);
}

void TViewBaseForm::setQuery(const QString& sql, const QVariantList& params)
{
    sql_ = sql;
    params_ = params;
    // userQuery_ selects the load path in FormShow; parameter-bound SQL takes the open() branch.
    userQuery_ = false;
}

void TViewBaseForm::setUserQuery(const QString& sql)
{
    sql_ = sql;
    params_.clear();
    // User SQL is run without bound parameters, so any earlier parameters are dropped.
    userQuery_ = true;
}

void TViewBaseForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The base showEvent runs first, then the data is loaded through runCommand with the session.
    runCommand(s_, [&] { FormShow(); });
}

void TViewBaseForm::FormShow()
{
    if (Tag() == 0)
        RaiseSysError(s_, 0, QStringLiteral("不正确地使用了公共查看窗口...tag=0"), 1);
    // Without SQL, the grid stays empty and no query is run.
    if (sql_.isEmpty())
        return;
    if (userQuery_) {
        // The user SQL is run once through runUserSqlOrReport; its result is loaded into the data
        // set, which is attached to the same SQL text.
        Result r = runUserSqlOrReport(s_, Tag(), sql_, QStringLiteral("查询式错误..服务器消息:"));
        BaseViewDataSet.attach(s_.db, sql_);
        BaseViewDataSet.load(r);
    } else {
        BaseViewDataSet.open(s_.db, sql_, params_);
    }
    // With no columns_, every field shows. Otherwise only fields whose names match a column
    // (ignoring case) show, with its title. Example: a column "Amt" titled 金额 shows field "AMT"
    // under 金额 and hides field "Cur".
    for (int c = 0; c < BaseViewDataSet.fieldCount(); ++c) {
        bool shown = columns_.empty();
        for (const auto& d : columns_.columns())
            if (d.name.compare(BaseViewDataSet.fieldAt(c).name, Qt::CaseInsensitive) == 0) {
                shown = true;
                BaseViewDataSet.fieldAt(c).displayLabel = d.title;
            }
        BaseViewGrid->setColumnHidden(c, !shown);
    }
}

QAction* addDetailView(TqryBaseForm& list, const QString& caption, std::function<std::unique_ptr<TViewBaseForm>()> make)
{
    // The lambda holds its own copy of make and a reference to list; &list is the context object,
    // so the connection ends when the list is destroyed.
    QAction* a = list.BaseFormPopupMenu->addAction(caption, &list, [&list, make] {
        runCommand(list.session(), [&] {
            // With no current row, nothing opens.
            if (list.BaseFormDataSet.row() < 0)
                return;
            // The view lives only until the modal run returns and this lambda ends.
            const std::unique_ptr<TViewBaseForm> view = make();
            list.session().prompter.execModal(view.get());
        });
    });
    a->setObjectName(QStringLiteral("DetailAction"));
    return a;
}

} // namespace kv
