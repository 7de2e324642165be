#pragma once
// TqryBaseForm: the list window every module is built on — a child of the main window that
// shows one query over the module's header table in a DBGrid, with optional filter panels
// above it (a date range, a code box, a Sid box, a check box) and a classification tree
// beside it, a quick filter edited in the main window, and a popup menu of document commands
// (New, Open, Copy, Delete, Print, Refresh, extended open of related documents) that the main
// window's tool bar and the edit window's extended buttons run.
//
// A concrete list window names its source (from) and declares its columns, from which the
// select list is made (the key A.Sid first); it switches on the panels it uses, each with the
// column it filters (useDatePanel, useCodeBox …), so that most windows need no condition
// builder.  The location and department rights of the user restrict every list whose module
// names those columns, without a line in the concrete window.  A window overrides the
// condition builder, the delete check or the popup handler only where it adds rules.  See
// forms/ModuleKit.h.
#include "core/DataSet.h"
#include "engine/Declare.h"
#include "engine/Module.h"
#include "engine/PriceFields.h"
#include "core/Services.h"

#include <QtCore/QDate>
#include <QtWidgets/QWidget>

class QAction;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class DBGrid;
class Session;

class TqryBaseForm : public QWidget {
    Q_OBJECT
public:
    TqryBaseForm(Session& s, int modCode, QWidget* parent = nullptr);
    ~TqryBaseForm() override;

    int Tag() const { return property("Tag").toInt(); }
    Session& session() const { return s_; }
    const ModuleRecord& module() const { return module_; }
    bool shownOnce() const { return shown_; }

    // ---------------------------------------------------------------- declaration
    // The FROM clause (alias A for the header table); the select list comes from the declared
    // columns, after the key.
    void from(const QString& source) { BaseQryFrom = source; }
    void setKey(const QString& item) { key_ = item; }
    // A select list and FROM clause written out whole (instead of from() and the columns).
    void setQuery(const QString& fields, const QString& from);
    ColumnsDecl& columns() { return columns_; }
    // The local sort the list opens with (fields, "DESC" after one to reverse it).
    void sortBy(const QString& spec) { initialSort_ = spec; }
    // The document columns every document list shows (number, status, who and when), after
    // the declared ones; with `names`, who is shown by the user's name instead of the code.
    void documentColumns(bool names = false);
    // Filter panels the window uses, each with the column it restricts (empty: the window's
    // condition builder uses the choice itself); the others stay hidden.  The date panel's
    // column defaults to the module's date column; its range runs from `fromDays` days before
    // the server's today (0: today) to today.
    void useDatePanel(const QString& column = {}, int fromDays = 0, bool byDate = true);
    void useDatePanel(const QDate& from, const QDate& to, bool byDate = true, const QString& column = {});
    void useCodeBox(const QString& label, const QString& sql, const QString& column = {}, const QString& iniValue = {});
    // A code box that keeps the rows whose column begins with the chosen code (a department
    // and the departments below it).
    void useCodePrefixBox(const QString& label, const QString& sql, const QString& column);
    void useSidBox(const QString& label, const QString& sql, const QString& column = {});
    // A one-click filter: `predicate` applies while the box is checked.
    void useCheckBox(const QString& label, bool checked, const QString& predicate = {});
    // A row of radio buttons, one chosen at a time: each choice's predicate applies while it is
    // chosen (an empty one filters nothing).  `checked` is the choice the list opens with.
    void useRadioGroup(const QStringList& texts, const QStringList& predicates, int checked);
    // The chosen radio button (-1 without a radio group).
    int radioIndex() const;
    void setRadioIndex(int index);
    // A classification tree beside the list: rows BaseLevelSid, BaseLevelName, BaseUpLevel;
    // the list column `field` holds the class (BaseLevelSid).
    void useClassTree(const QString& treeSql, const QString& field);
    // Hierarchical records: each row's BaseUpLevel holds the path of its parent.
    void useLevelTree();
    // A tree the window fills itself under a root captioned `rootText` (loadOwnTree) and
    // turns into a condition for the selected node (ownTreeCondition).
    void useOwnTree(const QString& rootText);
    // The rights filter: by default the module's location and department columns (as A.column)
    // restrict the list to the user's locations and departments.  A document between two
    // locations (the registry's second location column) is shown to the users of either: the
    // sending store approves it, the receiving location waits for it.  A window whose query
    // names them otherwise gives the expressions here; one that must show every row opts out,
    // and says why where it does.
    void rightsColumns(const QString& locColumn, const QString& deptColumn, const QString& secondLocColumn = {});
    void noRightsFilter() { rightsFilter_ = false; }
    // A control of the window's own in the top bar, after the filter panels.
    void addTopControl(QWidget* control);

    // ---------------------------------------------------------------- state
    QStringList BaseQryConditions; // predicates of the next query, one each
    QString BaseQryFields, BaseQryFrom, BaseQryWhere, BaseLastQryStr;
    QString BaseDocStatusList, BaseDocStatusText;
    QString SelectedCode;
    int SelectedSid = 0;
    bool FilterJoinOr = false;
    bool AllowCopyFile = true;     // the "复制当前文件" entry is offered
    // Rights of the user's group on the module.
    const ModuleRights& rights() const { return module_.rights; }
    // Prices and amounts hidden from the user (without the price right).
    const PriceRestriction& prices() const { return prices_; }

    DataSet BaseFormDataSet;
    DataSet BaseFilterDataSet;   // quick-filter rows, edited in the main window
    DataSet BaseFormGridSet;     // the filterable columns
    DataSet BaseQrySidDataSet;

    // ---------------------------------------------------------------- components
    DBGrid* BaseFormGrid = nullptr;
    QLabel* LabelRecCount = nullptr;
    QWidget* BaseDatePickerPanel = nullptr;
    QRadioButton* BaseRadioAll = nullptr;
    QRadioButton* BaseRadioByDate = nullptr;
    QDateTimeEdit* BaseDateTimePicker1 = nullptr;
    QDateTimeEdit* BaseDateTimePicker2 = nullptr;
    QPushButton* BaseQryButton = nullptr;
    QWidget* BaseCodePanel = nullptr;
    QLabel* BaseCodeLabel = nullptr;
    QComboBox* BaseCodeComboBox = nullptr;
    QWidget* BaseSidPanel = nullptr;
    QLabel* BaseSidLabel = nullptr;
    QComboBox* BaseSidComboBox = nullptr;
    QCheckBox* BaseCheckBox = nullptr;
    QWidget* BaseRadioPanel = nullptr;
    QList<QRadioButton*> BaseRadioButtons;
    QTreeWidget* BaseTreeView = nullptr;
    QSplitter* BaseSplitter = nullptr;
    QMenu* BaseFormPopupMenu = nullptr;
    QAction* BaseFormPM_New = nullptr;
    QAction* BaseFormPM_Open = nullptr;
    QAction* BaseFormPM_CopyData = nullptr;
    QAction* BaseFormPM_CopyFile = nullptr;
    QAction* BaseFormPM_Del = nullptr;
    QAction* BaseFormPM_Prn = nullptr;
    QAction* BaseFormPM_Export = nullptr;
    QAction* BaseFormPM_Import = nullptr;   // "导入": records from a file, for modules that offer it
    QAction* BaseFormPM_Refresh = nullptr;
    QMenu* BaseFormPM_Layout = nullptr;
    QMenu* BaseFormPM_ExtOpen = nullptr;

    bool byDate() const;
    QDate dateFrom() const;
    QDate dateTo() const;
    QDateTime timeFrom() const;
    QDateTime timeTo() const;

    // ---------------------------------------------------------------- operations
    QString composeSql() const;
    // The condition builder as every control runs it: the code and Sid boxes are read (a
    // typed code that names no item is refused), then BuildConditions.
    void runConditions(bool requery);
    // The status filter (comma list of status codes, their names): checked as numbers.
    void setDocStatusFilter(const QString& list, const QString& text);
    // Runs the composed query (the repeat guard asks when `ask`), then finds `locateSid`.
    void runQuery(bool ask, int locateSid = 0);
    void refreshKeepPos(int sid = 0);
    int currentSid() const;
    // The quick filter: the rows checked and turned into the data set's filter text.
    void checkFilterRow();
    QString quickFilterText() const;
    void applyQuickFilter();
    void addFilterRow();
    // Extended open: the related modules offered for the focused column.
    void prepareExtendedOpen();
    void extendedOpen(int relation);
    int relationCount() const { return int(relations_.size()); }

    // ---------------------------------------------------------------- hooks
    virtual void FormShow();
    virtual void FormClose();
    // The condition builder: overrides append to BaseQryConditions, then call the base.
    virtual void BuildConditions(bool requery);
    // Runs before every query of the list: a list over rows that a computation leaves in the
    // connection's tables computes them here, so that a refresh shows the figures of now.
    virtual void BeforeQuery() {}
    // Before a delete: refuse (a message, then stop) or call the base, which confirms.
    virtual void DeleteCheck();
    // The delete guard, inside the delete's transaction with the row locked: the refusal's
    // text, empty when the row may go.  The base runs the reference check of the registry's
    // relations (engine/DeleteGuard.h); overrides add their own and call it.  Shows nothing
    // itself: the transaction ends before the refusal is shown.
    virtual QString DeleteGuard();
    // A double-click or Enter on a row: the popup's default entry ("打开"), else the default
    // of the extended-open menu.
    void rowActivated();
    virtual void BaseFormPopupMenuPopup();
    // The window's own tree (useOwnTree): its nodes under the root, reloaded at every show,
    // and the condition of the selected node (empty: none).
    virtual void loadOwnTree(QTreeWidgetItem* root) { Q_UNUSED(root); }
    virtual QString ownTreeCondition(QTreeWidgetItem* node) const
    {
        Q_UNUSED(node);
        return {};
    }

    // ---------------------------------------------------------------- commands
    virtual void NewClick();
    virtual void OpenClick();
    virtual void CopyFileClick();
    virtual void CopyDataClick();
    virtual void DeleteClick();
    virtual void PrintClick();
    void ExportClick();
    // Records of the module from a .xlsx or .csv file: a preview of every row with its
    // errors, then all rows or none (engine/RecordImport.h).
    void ImportClick();
    virtual void RefreshClick();

Q_SIGNALS:
    void recordCountChanged();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void refuse(const QString& message) { kv::refuse(s_, message); }

private:
    struct Relation {
        int sid = 0, kind = 1, refModCode = 0;
        QString refModName, refTable, refField, mainField, msgText, replaceQuery, displayField;
        bool anyField = false;
    };
    void buildPanels();
    void buildPopup();
    void updateRecordCount();
    void applyColumns();
    void buildGridSet();
    void loadCodeBox();
    // Reads the code and SID boxes into SelectedCode and SelectedSid; returns the first box
    // whose typed text names no item (none: nullptr).
    QComboBox* readBoxChoices();
    void loadSidBox();
    void loadTree(QTreeWidgetItem* parent);
    QString treePath(QTreeWidgetItem* item) const;
    QString deriveSelectList() const;
    QStringList rightsConditions() const;
    void checkNewAllowed();
    QString referenceCheck();
    QVariant rowValue(const QString& field) const;

    Session& s_;
    ModuleRecord module_;
    PriceRestriction prices_;
    ColumnsDecl columns_;
    RepeatQueryState repeat_;
    bool shown_ = false;
    bool firstQuery_ = true;
    bool datePanel_ = false, codeBox_ = false, sidBox_ = false, checkBox_ = false;
    QString codeSql_, codeIni_, sidSql_, treeSql_, treeField_;
    QString codeColumn_, sidColumn_, dateColumn_, checkPredicate_;
    QStringList radioPredicates_;
    int dateFromDays_ = 0;
    bool dateRelative_ = false;
    QString key_ = QStringLiteral("A.Sid");
    bool rightsFilter_ = true;
    bool docJoin_ = false;
    QString initialSort_;
    QString locColumn_, deptColumn_, xLocColumn_;
    bool codePrefix_ = false;
    bool peopleJoin_ = false;
    int treeMode_ = 0; // 0 none, 1 hierarchical records, 2 classification tree, 3 the window's own
    QString ownTreeRoot_;
    std::vector<Relation> relations_;
    QBoxLayout* topLayout_ = nullptr;
    bool relationsPrepared_ = false;
    int lastOperator_ = 0;
};

} // namespace kv
