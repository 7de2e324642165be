#pragma once
// The rows of a second table of a document, kept on a page of the edit window's header (a
// bill's processing steps): a grid with "新增行", "插入行" and "删除行", the rows numbered 1…n
// in their column Sn, each checked before it is posted, written under the document's key inside
// the save's transaction, read again after a save and discarded when the edit is cancelled.
// The window calls load, save and cancel from its own hooks; the rest is here.
#include "core/DataSet.h"
#include "forms/DBGrid.h"

#include <functional>
#include <memory>
#include <vector>

namespace kv {

class ItemRows;
class TEditBaseForm;

class PageRows {
public:
    // `table` holds the rows, `keyField` the document's Sid; `name` names the data set.
    PageRows(TEditBaseForm& form, const QString& table, const QString& keyField, const QString& name);
    ~PageRows();

    DataSet rows;
    DBGrid* grid = nullptr;
    // The row check, run before a row the user entered is posted: refuse() keeps it editing.
    std::function<void(DataSet&)> check;

    // The grid and its buttons on the header page `page`, with the grid's object name.
    void build(const QString& page, const QString& gridName, const std::vector<GridColumn>& columns);
    // The rows of document `docSid` (0: none), in their order.
    void load(int docSid);
    // Inside the save's transaction: the rows under `docSid`, written in one batch.
    void save(int docSid);
    void cancel();

    void newRow();
    void insertRow();
    void deleteRow();

private:
    ItemRows& numbered();
    void editable();

    TEditBaseForm& form_;
    QString table_, keyField_;
    std::unique_ptr<ItemRows> numbered_;
};

} // namespace kv
