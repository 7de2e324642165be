#pragma once
// TEditBaseForm: the edit window every document module is built on — a modal dialog that
// shows one document (a header record and, for most modules, item rows in a grid) with its
// document information, history, comment and status actions, and takes it through its life:
// new, copy, view, modify, save, cancel, print; New, Copy, Delete, Prior and Next act through
// the module's list window.
//
// A concrete edit window declares its header fields and item columns in its constructor and
// overrides only the hooks it needs, calling the base where the base work is wanted (see
// forms/ModuleKit.h):
//
//   class TfrmMf_CurE : public TEditBaseForm {
//   public:
//       TfrmMf_CurE(Session& s, int code) : TEditBaseForm(s, code)
//       {
//           header().field(u"CurCode"_s, u"货币代码："_s).at(0, 0).tag(kTagNewOnly)
//                   .field(u"CDesc"_s, u"货币名称："_s).at(0, 1);
//       }
//   protected:
//       void EditSaveClick() override
//       {
//           if (EditBaseDataSet[u"CDesc"_s].asString().trimmed().isEmpty())
//               refuse(u"请输入货币名称.."_s);
//           TEditBaseForm::EditSaveClick();
//       }
//   };
#include "core/DataSet.h"
#include "core/Services.h"
#include "engine/Declare.h"
#include "engine/Module.h"
#include "engine/PriceFields.h"

#include <QtWidgets/QDialog>
#include <memory>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;

namespace kv {

class ControlBinder;
class DBGrid;
class HeaderControls;
class ItemGrid;
class Session;
struct DocActionContext;

// The events at which administrators' formulas run in an edit window.
enum class FormulaEvent { Open = 1, AfterSave = 2, NewDocument = 5, Copy = 9, BeforeModify = 13, BeforePrint = 12, AfterPrint = 7,
                          AfterExport = 8 };

class TEditBaseForm : public QDialog {
    Q_OBJECT
public:
    TEditBaseForm(Session& s, int modCode, QWidget* parent = nullptr);
    ~TEditBaseForm() override;

    int Tag() const { return property("Tag").toInt(); }
    Session& session() const { return s_; }
    const ModuleRecord& module() const { return module_; }

    // ---------------------------------------------------------------- declarations
    HeaderDecl& header() { return header_; }
    ColumnsDecl& items() { return items_; }
    // The item grid on a page of the header instead of below it (at the declared rectangle).
    void itemsOnPage(const QString& page, const QRect& rect);

    DataSet EditBaseDataSet;
    DataSet BaseEditItemDataSet;
    // The status actions of the module's workflow, filtered to those of the current status.
    DataSet DocActionDataSet;

    // ---------------------------------------------------------------- window state
    int BaseDocSid = 0;
    bool BasePreviewMode = false;
    bool IsEditing = false;
    bool DocChanged = false;
    bool ListNeedsRefresh = false;
    bool SavedOk = false;
    bool UseExtendButton = false;
    int ItemMaxCount = 999;
    QString BaseKeyFldName, BaseKeyFldCDesc, BaseItemKeyFldName, BaseItemKeyFldCDesc; // upper case
    bool CheckKey = false, CheckItemKey = false, UseDocNumKey = false;
    // Prices and amounts hidden from the user (without the price right), in the header, the
    // items and the printout.
    const PriceRestriction& prices() const { return prices_; }
    bool modalRunning = false; // shown modally by ShowEditForm

    // ---------------------------------------------------------------- components
    QWidget* EditBaseDocPanel = nullptr;
    QWidget* EditBaseDataPanel = nullptr;
    QTabWidget* BaseEditItemPage = nullptr;
    QWidget* BaseItemDetail = nullptr;
    DBGrid* BaseEditItemGrid = nullptr;
    QTabWidget* BasePageControl = nullptr;
    QWidget* BaseDocInfo = nullptr;
    QWidget* BaseAddInfo = nullptr;
    QScrollArea* BaseEditScrollBox = nullptr;
    QLineEdit *BasedocNum = nullptr, *BaseDocStatus = nullptr, *BaseEditExpDate = nullptr, *BaseEditCrBy = nullptr,
              *BaseEditCrDate = nullptr, *BaseEditChkBy = nullptr, *BaseEditChkDate = nullptr, *BaseEditAppBy = nullptr,
              *BaseEditAppDate = nullptr;
    QPlainTextEdit* BasedocHistroy = nullptr;
    QGroupBox* EditBaseGroupBox = nullptr;
    QPlainTextEdit* EditBaseMemo = nullptr;
    QGroupBox* BaseEditActionBox = nullptr;
    DBGrid* DocActionGrid = nullptr;
    QPushButton *EditModify = nullptr, *EditSave = nullptr, *EditCancel = nullptr, *EditPrint = nullptr, *EditNew = nullptr,
                *EditCopy = nullptr, *EditDelete = nullptr, *EditPrior = nullptr, *EditNext = nullptr;
    QLabel* LabelRecCount = nullptr;
    ControlBinder* binder() const { return binder_; }
    QWidget* control(const QString& field) const;
    // The page of the header panel with the caption (the panel itself when it has no pages).
    QWidget* headerPage(const QString& caption) const;
    void selectHeaderPage(const QString& caption);

    // ---------------------------------------------------------------- life
    // Set-up, once, at the first show (FormShow calls it): module, controls, buttons.
    void setUp();
    bool isSetUp() const { return setUp_; }
    // The window's session state is let go (the active window, the current document, the
    // copy source, its document locks); runs once, when the dialog ends or when its modal
    // loop returns, whichever comes first.
    void closed();
    // Viewing or editing: caption, read-only state of the header, buttons.
    void SetViewMode(bool viewing);
    // The user's comment for the history, checked against its longest length.
    QString comment() const;

    // ---------------------------------------------------------------- hooks
    // Each show loads the document BaseDocSid (0: a new one, copied from CopySourceSid when
    // that is set).
    virtual void FormShow();
    virtual void EditModifyClick();
    virtual void EditSaveClick();
    virtual void EditCancelClick();
    virtual void EditPrintClick();
    // Defaults of a new header (the row is appended and current).
    virtual void EditBaseDataSetNewRecord() {}
    // Runs the status action of the action grid's current row: overrides refuse particular
    // actions first (ActionCode()) and call the base, which checks, confirms and writes.
    virtual void DocActionGridDblClick();
    int ActionCode() const;
    // The module's own checks of an action: refusals, and questions whose No stops it.  The
    // base runs them once the action may run at all (the module needs approval, the document
    // is not being edited) and before its own checks, so a module states only its rule.
    virtual void DocActionCheck(int actCode) { Q_UNUSED(actCode); }
    // Inside the action's transaction, after the availability checks and before the status is
    // written: the window's own checks that must see what other clients committed up to this
    // moment (they take their locks here, held until the action commits).  A refusal rolls the
    // action back.
    virtual void DocActionInTransaction(const DocActionContext& context) { Q_UNUSED(context); }
    // Inside the status action's transaction, after the new status is written: writes of the
    // window that must stand or fall with the action.  A refusal undoes the action.
    virtual void DocActionAfterStatus(int actCode) { Q_UNUSED(actCode); }
    // Before an item row is posted: refuse with a message to keep the row in editing.
    // The base checks the row (item key, stock and finance quantities): call it.
    virtual void BaseEditItemDataSetBeforePost();
    // A new item row, after the base gave it Mid and the next Sn.
    virtual void BaseEditItemDataSetNewRecord() {}
    // Inside the save's transaction, after the header and items are written: writes of the
    // window that must stand or fall with the document.  A refusal rolls the whole save back.
    virtual void EditSaveInTransaction() {}
    // The save's header write broke a unique index of the table (another client saved the same
    // value first): the refusal that tells the user, empty for the general save failure.
    // `columns` are the index's columns.  The base knows the module's key column (the key
    // check's text) and the document number; overrides add the window's own unique columns.
    virtual QString UniqueViolationText(const QString& constraint, const QStringList& columns);

    // ---------------------------------------------------------------- item grid and fields
    // (forms/ItemGrid.h, forms/HeaderControls.h)
    ItemGrid* itemGrid() const { return itemGrid_; }
    // Registrations of the show handler, made before the inherited FormShow (ignored after
    // the first set-up): a header field to fill before any item row (at most 9), an extra data
    // set filled by the document copy from `table` by `keyField` (at most 9), an extra data
    // set whose filter Cancel switches off (at most 9), the item search (one).
    void BaseAddBeforeItemsControl(const QString& field, const QString& label);
    void BaseAddAutoCopyDataset(DataSet& ds, const QString& table, const QString& keyField, const QString& orderText,
                                bool skipDocInfo = false);
    void BaseAddAutoFilterDataset(DataSet& ds);
    void BaseAddItemSearch(const QString& title, DataSet& ds, const QString& searchText = {});
    // The query the item search data set takes at its next re-opening (then cleared).
    QString BaseMfCodeIndexSQLStr;
    // Each time the item grid is entered while editing: re-opens the item search data set.
    virtual void BaseCalcMfCodeIndexSQLStr();
    virtual void BaseEditItemGridEnter();
    virtual void BaseEditItemGridExit();
    virtual void BaseEditItemGridColExit();
    virtual void BaseEditItemGridDblClick();
    // Entering and leaving a header data control while editing.
    void CheckDBControlEnter(QWidget* control);
    void CheckDBControlExit(QWidget* control);
    // The document's print (the item popup's entry; the print button after its guard).
    void DocumentPrint();

    // The extended buttons (they act through the list window).
    void EditNewClick();
    void EditCopyClick();
    void EditDeleteClick();
    void EditPriorClick();
    void EditNextClick();

protected:
    void refuse(const QString& message) { kv::refuse(s_, message); }
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // The save button clicked with Ctrl: close after a save that ran to its end.
    bool closeAfterSave_ = false;
    Qt::KeyboardModifiers saveClickModifiers_;

private:
    void buildWindow();
    void buildHeader();
    void buildItems();
    void buildInfo();
    void layoutButtons();
    void applyModuleSettings();
    void addDisplayLookups();
    void loadDocument(bool guardRepeats);
    void copyDocument();
    void newDocument();
    void afterHeaderPosted();
    void loadActions();
    void filterActions();
    void runButton(QPushButton* b, const std::function<void()>& fn);
    void retakeAccessLock();
    [[noreturn]] void saveFailed(const QString& text);
    void checkReferences();
    QStringList uniqueColumns(const QString& constraint);
    void checkUniqueKey();
    bool askToSave();
    QVariant headerValue(const QString& field) const;
    QString headerText(const QString& field) const;

    // The places where administrators' customisations take part (formulas, user-defined
    // columns, control settings, stored grid layouts, reports, pictures).
    void runFormulas(FormulaEvent event);
    void runLayoutFormulas();
    void runSaveFormulas();
    void runActionFormulas(int actCode);
    void removeDeletedItems();
    void loadUserColumns();
    void applyControlSettings();
    void loadItemGridLayout();
    void setUpPictureControls();
    void printReports(int& printed, int& exported);

    Session& s_;
    ModuleRecord module_;
    PriceRestriction prices_;
    HeaderDecl header_;
    ColumnsDecl items_;
    QString itemsPage_;
    QRect itemsRect_;
    ControlBinder* binder_ = nullptr;
    ControlBinder* infoBinder_ = nullptr;
    ItemGrid* itemGrid_ = nullptr;
    HeaderControls* headerControls_ = nullptr;
    QWidget* actionBar_ = nullptr;
    std::vector<std::unique_ptr<DataSet>> lookups_;
    bool setUp_ = false;
    bool closed_ = false;
    bool itemGridLoaded_ = false;
    RepeatQueryState repeat_;
};

} // namespace kv
