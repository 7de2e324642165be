/*
 * Keeps a document's second table in a DataSet shown on a grid on a header page. build wires the
 * row hooks and the three buttons. load, save and cancel are called from the window's own hooks.
 * numbered() lazily creates an ItemRows over the same rows, which does inserting and deleting at a
 * position. Its internal posts are told apart from user posts, so the row check sees only the
 * latter.
 */
#include "forms/PageRows.h"

#include "core/Errors.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlText.h"
#include "forms/EditBaseForm.h"
#include "engine/ItemRows.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace kv {

PageRows::PageRows(TEditBaseForm& form, const QString& table, const QString& keyField, const QString& name)
    : form_(form), table_(table), keyField_(keyField)
{
    rows.setName(name);
}

PageRows::~PageRows() = default;

// Created on first use and owned here, so it lives as long as `rows`.
ItemRows& PageRows::numbered()
{
    if (!numbered_)
        numbered_ = std::make_unique<ItemRows>(rows);
    return *numbered_;
}

void PageRows::build(const QString& page, const QString& gridName, const std::vector<GridColumn>& columns)
{
    // Posts made internally by ItemRows skip the user check, so only rows the user entered are
    // checked.
    rows.beforePost = [this](DataSet& d) {
        if (!numbered().internalPost() && check)
            check(d);
    };
    // A new row takes the document's BaseDocSid and, when Sn is empty, the data set's record
    // count.
    rows.onNewRecord = [this](DataSet& d) {
        d[keyField_] = form_.BaseDocSid;
        if (d[QStringLiteral("Sn")].isNull())
            d[QStringLiteral("Sn")] = d.recordCount();
    };
    QWidget* p = form_.headerPage(page);
    auto* l = new QVBoxLayout(p);
    grid = new DBGrid(p);
    grid->setObjectName(gridName);
    grid->setDataSet(&rows);
    for (const GridColumn& c : columns)
        grid->addColumn(c);
    l->addWidget(grid);
    auto* buttons = new QHBoxLayout;
    // "StepGrid" gives the stem "Step", so the buttons are named StepNew, StepInsert and
    // StepDelete.
    const QString stem = gridName.endsWith(QStringLiteral("Grid")) ? gridName.chopped(4) : gridName;
    for (const auto& [suffix, text, fn] : {std::tuple{QStringLiteral("New"), QStringLiteral("新增行"), &PageRows::newRow},
                                           std::tuple{QStringLiteral("Insert"), QStringLiteral("插入行"), &PageRows::insertRow},
                                           std::tuple{QStringLiteral("Delete"), QStringLiteral("删除行"), &PageRows::deleteRow}}) {
        auto* b = new QPushButton(text, p);
        b->setObjectName(stem + suffix);
        QObject::connect(b, &QPushButton::clicked, p, [this, fn = fn] { runCommand(form_.session(), [&] { (this->*fn)(); }); });
        buttons->addWidget(b);
    }
    buttons->addStretch();
    l->addLayout(buttons);
}

void PageRows::load(int docSid)
{
    rows.open(form_.session().db,
              QStringLiteral("select * from ") + sql::identifier(table_) + QStringLiteral(" where ") + sql::identifier(keyField_)
                  + QStringLiteral(" = ? order by Sn"),
              {docSid});
}

void PageRows::save(int docSid)
{
    // The Internal guard holds for the whole save, so the key rewrite and post below skip the user
    // check. Every row gets `docSid`, which covers rows entered before a new document had its Sid.
    // The rows are then written in one batch keyed on Sid.
    const ItemRows::Internal keyOnly(numbered());
    for (rows.first(); !rows.eof(); rows.next())
        if (rows[keyField_].asInt() != docSid)
            rows[keyField_] = docSid;
    if (rows.editing())
        rows.post();
    rows.applyUpdates(table_, QStringLiteral("Sid"));
}

void PageRows::cancel()
{
    if (rows.editing())
        rows.cancel();
    rows.cancelUpdates();
}

void PageRows::editable()
{
    // Outside editing, row commands abort silently. A pending row is posted first, so its check
    // runs before rows move.
    if (!form_.IsEditing)
        throw Abort{};
    if (rows.editing())
        rows.post();
}

void PageRows::newRow()
{
    editable();
    rows.append();
}

void PageRows::insertRow()
{
    editable();
    // Controls are disabled around the shift that ItemRows does, then enabled again.
    rows.disableControls();
    numbered().insertBeforeCurrent();
    rows.enableControls();
}

void PageRows::deleteRow()
{
    editable();
    // On an empty grid, delete does nothing beyond the post in editable().
    if (!rows.isEmpty())
        numbered().deleteCurrent();
}

} // namespace kv
