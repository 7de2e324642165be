/*
 * A modal, read-only dialog that shows one main query and any number of extra captioned grids.
 * Each of these grids is a QTableView over a DataSet through a read-only DataSetModel. Queries and
 * column declarations are stored when set, but run only in FormShow, which showEvent calls on
 * every show. showColumns hides price columns for users without the price right, and shows either
 * all columns or only the declared ones. addDetailView attaches such a view to a list window's
 * popup menu and runs it modally for the current row.
 */
#include "forms/ViewBaseForm.h"

#include "core/DataSetModel.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlGuard.h"
#include "forms/QryBaseForm.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

namespace kv {

// The DataSet of an extra grid lives inside a heap-allocated Grid, so the model's pointer to it
// stays valid while extra_ grows.
struct TViewBaseForm::Grid {
    DataSet rows;
    QTableView* view = nullptr;
    QString sql;
    QVariantList params;
    ColumnsDecl columns;
};

namespace {

QTableView* newGrid(QWidget* parent, DataSet& rows, const QString& name)
{
    auto* g = new QTableView(parent);
    g->setObjectName(name);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->verticalHeader()->setDefaultSectionSize(22);
    // The model points at the DataSet it is given and does not hold it. The DataSet belongs to the
    // form or to its Grid.
    auto* model = new DataSetModel(&rows, g);
    model->setReadOnly(true);
    g->setModel(model);
    return g;
}

} // namespace

TViewBaseForm::~TViewBaseForm() = default;

TViewBaseForm::TViewBaseForm(Session& s, int modCode, QWidget* parent) : QDialog(parent), s_(s)
{
    setProperty("Tag", modCode);
    setObjectName(QStringLiteral("TViewBaseForm%1").arg(modCode));
    setModal(true);
    BaseViewGrid = newGrid(this, BaseViewDataSet, QStringLiteral("BaseViewGrid"));
    // newGrid always installs a DataSetModel, which this cast relies on.
    model_ = static_cast<DataSetModel*>(BaseViewGrid->model());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BaseViewGrid);
    resize(820, 520);
}

void TViewBaseForm::setQuery(const QString& sql, const QVariantList& params)
{
    sql_ = sql;
    params_ = params;
    userQuery_ = false;
}

void TViewBaseForm::setUserQuery(const QString& sql)
{
    sql_ = sql;
    params_.clear();
    userQuery_ = true;
}

ColumnsDecl& TViewBaseForm::addGrid(const QString& caption, const QString& sql, const QVariantList& params)
{
    auto g = std::make_unique<Grid>();
    g->sql = sql;
    g->params = params;
    auto* label = new QLabel(caption, this);
    // Extra grids are named from 2 upward: the first one added is BaseViewGrid2.
    g->view = newGrid(this, g->rows, QStringLiteral("BaseViewGrid%1").arg(extra_.size() + 2));
    layout()->addWidget(label);
    layout()->addWidget(g->view);
    extra_.push_back(std::move(g));
    return extra_.back()->columns;
}

// Zero or a negative number gives the main rows, and n gives extra grid n-1. A number past the
// extras makes at() throw std::out_of_range.
DataSet& TViewBaseForm::gridSet(int n) { return n <= 0 ? BaseViewDataSet : extra_.at(size_t(n - 1))->rows; }

void TViewBaseForm::showColumns(DataSet& ds, QTableView* grid, const ColumnsDecl& columns)
{
    for (int c = 0; c < ds.fieldCount(); ++c) {
        // Prices and amounts stay out of sight of users without the price right.
        if (prices_->hides(ds.fieldAt(c).name)) {
            grid->setColumnHidden(c, true);
            continue;
        }
        // An empty column declaration shows every column. Otherwise only declared columns, matched
        // case-insensitively, are shown and take the declared title.
        bool shown = columns.empty();
        for (const auto& d : columns.columns())
            if (d.name.compare(ds.fieldAt(c).name, Qt::CaseInsensitive) == 0) {
                shown = true;
                ds.fieldAt(c).displayLabel = d.title;
            }
        grid->setColumnHidden(c, !shown);
    }
}

void TViewBaseForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    runCommand(s_, [&] { FormShow(); });
}

void TViewBaseForm::FormShow()
{
    // A zero Tag is reported as a system error.
    if (Tag() == 0)
        RaiseSysError(s_, 0, QStringLiteral("不正确地使用了公共查看窗口...tag=0"), 1);
    // The price restriction is read once and kept for later shows.
    if (!prices_)
        prices_ = PriceRestriction::forModule(s_, Tag());
    // The extra grids are loaded even when the main query is empty, since that early return comes
    // after them.
    for (const auto& g : extra_) {
        g->rows.open(s_.db, g->sql, g->params);
        showColumns(g->rows, g->view, g->columns);
    }
    if (sql_.isEmpty())
        return;
    if (userQuery_) {
        Result r = runUserSqlOrReport(s_, Tag(), sql_, QStringLiteral("查询式错误..服务器消息:"));
        // The result from the guarded runner is loaded into the data set, which is attached to the
        // connection and SQL without running it a second time.
        BaseViewDataSet.attach(s_.db, sql_);
        BaseViewDataSet.load(r);
    } else {
        BaseViewDataSet.open(s_.db, sql_, params_);
    }
    showColumns(BaseViewDataSet, BaseViewGrid, columns_);
}

QAction* addDetailView(TqryBaseForm& list, const QString& caption, std::function<std::unique_ptr<TViewBaseForm>()> make,
                       const QString& objectName, const QString& otherRightRefusal)
{
    // The lambda holds the list by reference and make by value. The view is a local unique_ptr,
    // destroyed when execModal returns.
    QAction* a = list.BaseFormPopupMenu->addAction(caption, &list, [&list, make, otherRightRefusal] {
        runCommand(list.session(), [&] {
            // The right is checked before the row, so a user without the right is refused even
            // when no row is current.
            if (!otherRightRefusal.isEmpty() && !list.rights().Other)
                kv::refuse(list.session(), otherRightRefusal);
            if (list.BaseFormDataSet.row() < 0)
                return;
            if (const std::unique_ptr<TViewBaseForm> view = make())
                list.session().prompter.execModal(view.get());
        });
    });
    a->setObjectName(objectName);
    return a;
}

} // namespace kv
