#pragma once
// The item grid of an edit window: its popup menu and keys, the row commands, the check of a
// row before it is posted, what happens when the grid is entered and left and when a column is
// left, the double-click on a lookup column, and the registrations a concrete window makes for
// its items (header fields to fill before items, extra data sets copied with the document or
// unfiltered on cancel, the item search).  TEditBaseForm owns one and calls it from its hooks;
// the numbering itself is ItemRows (non-widget).
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace kv {

class DataSet;
class Session;

// The item search dialog "物料检索", which the item master provides: shown modally over
// `parent` with the caption suffix, the caller's item list (may be null) and the field of that
// list holding item Sids.  Session::MfCodeIndexSid carries the item to start on in and the
// chosen item out (unchanged by a cancel after the dialog has read it).
using ItemSearchDialog = std::function<void(Session&, QWidget* parent, const QString& suffix, DataSet* items, const QString& keyField)>;
void setItemSearchDialog(ItemSearchDialog dialog);
const ItemSearchDialog& itemSearchDialog();
class ItemRows;
class TEditBaseForm;
struct ColumnDecl;

class ItemGrid : public QObject {
    Q_OBJECT
public:
    explicit ItemGrid(TEditBaseForm& form);
    ~ItemGrid() override;

    // ---------------------------------------------------------------- registrations
    // Made by the concrete window's show handler before the base's; ignored after the first
    // set-up.  Each kind has its limit (a design error beyond it).
    void addBeforeItemsControl(const QString& field, const QString& label);
    void addAutoCopyDataset(DataSet& ds, const QString& table, const QString& keyField, const QString& orderText, bool skipDocInfo);
    void addAutoFilterDataset(DataSet& ds);
    void setItemSearch(const QString& title, DataSet& ds, const QString& searchText);
    DataSet* itemSearchDataSet() const { return searchDataSet_; }
    const QString& itemSearchTitle() const { return searchTitle_; }
    const QString& itemSearchText() const { return searchText_; }
    // The item key the item search writes: mfSerID when the items have it as a number.
    const QString& itemSearchKey() const { return searchKey_; }

    // ---------------------------------------------------------------- set-up
    // The field a declared item column shows: a lookup column gets a lookup field "qry" + its
    // key field over the rows of its lookup.
    QString lookupColumn(const ColumnDecl& d);
    // Once the grid exists: the data set's handlers, the popup menu, the keys, focus tracking.
    void attach();
    ItemRows& rows() { return *rows_; }

    // ---------------------------------------------------------------- popup menu
    QMenu* BaseEditItemPopupMenu = nullptr;
    QAction* BaseItemPM_New = nullptr;
    QAction* BaseItemPM_Insert = nullptr;
    QMenu* BaseItemPM_Copy = nullptr;
    QAction* BaseItemPM_CopyRow = nullptr;
    QAction* BaseItemPM_CopyData = nullptr;
    QAction* BaseItemPM_Delete = nullptr;
    QMenu* BaseItemPM_Move = nullptr;
    QAction* BaseItemPM_MoveUp = nullptr;
    QAction* BaseItemPM_MoveDown = nullptr;
    QAction* BaseItemPM_Print = nullptr;
    QAction* BaseItemPM_Export = nullptr;
    QMenu* BaseItemPM_Layout = nullptr;
    QAction* BaseItemPM_ClearLayout = nullptr;
    QAction* BaseItemPM_FieldView = nullptr;
    // The entries' states for the window's state and rows.
    void updatePopup();

    // ---------------------------------------------------------------- row commands
    void newRow();
    void insertRow();
    void copyRow();
    void deleteRow();
    void moveUp();
    void moveDown();
    void copySelection();

    // ---------------------------------------------------------------- the base work of the hooks
    void checkRow();
    void gridEnter();
    void gridExit();
    void columnExit();
    void doubleClick();
    void reopenItemSearch();
    // The item search dialog for the current row's item.
    void OpenItemSearch();
    // The chooser of the current lookup column.
    void OpenLookupWindow();

    // The header fields to fill before items: read-only once items exist (or while a row is
    // being inserted), editable otherwise; always read-only while viewing.
    void lockBeforeItemsControls();
    // The window changed between viewing and editing.
    void stateChanged();
    // A document copy: the rows it appends are the copy's, not new rows of the user.
    void setDocumentCopy(bool on) { documentCopy_ = on; }
    // The extra data sets registered for copying, filled from the source document.
    void copyExtraDataSets(int sourceSid);
    // Cancel: the registered extra data sets lose their filters.
    void clearAutoFilters();

private:
    void buildPopup();
    void focusFirstColumn();
    void cellEntered();
    QString currentTargetField() const;
    bool itemsEnabled() const;
    bool hasRows() const;
    QString tabCaption() const;
    void checkRowLimit();
    // Places where administrators' formulas for items run.
    void runItemFormulas(int event);
    void runItemFieldFormulas(const QString& field);
    void runItemCalcFormulas();
    void runItemCheckFormulas();
    void checkMandatoryItemColumns();
    void fillItemColumnDefaults();

    TEditBaseForm& form_;
    std::unique_ptr<ItemRows> rows_;
    std::vector<std::unique_ptr<DataSet>> lookups_;
    struct BeforeItems {
        QString field, label;
    };
    std::vector<BeforeItems> beforeItems_;
    struct AutoCopy {
        DataSet* ds;
        QString table, keyField, orderText;
        bool skipDocInfo;
    };
    std::vector<AutoCopy> autoCopy_;
    std::vector<DataSet*> autoFilter_;
    DataSet* searchDataSet_ = nullptr;
    QString searchTitle_, searchText_, searchKey_;
    bool documentCopy_ = false;
    bool rowCopy_ = false;
    bool cancellingInsert_ = false;
    bool inGrid_ = false;
    // The focused cell's field and value when its row or column was entered.
    QString enteredField_;
    QVariant enteredValue_;
    int enteredRow_ = -1;
};

} // namespace kv
