#pragma once
// TqryBaseForm: the list window every module is built on — a child of the main window that
// shows one query over the module's header table in a DBGrid, with optional filter panels
// above it (a date range, a code box, a Sid box, a check box) and a classification tree
// beside it, a quick filter edited in the main window, and a popup menu of document commands
// (New, Open, Copy, Delete, Print, Refresh, extended open of related documents) that the main
// window's tool bar and the edit window's extended buttons run.
//
// A concrete list window sets its query pieces (setQuery), declares its columns, switches on
// the panels it uses (useDatePanel, useCodeBox …), and overrides the condition builder, the
// delete check or the popup handler where it needs to.  See framework/Declare.h.
#include "core/DataSet.h"
#include "framework/Declare.h"
#include "framework/Module.h"
#include "core/Services.h"

#include <QtCore/QDate>
#include <QtWidgets/QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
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
    // The select list and the FROM clause (alias A for the header table).
    void setQuery(const QString& fields, const QString& from);
    ColumnsDecl& columns() { return columns_; }
    // Filter panels the window uses; the others stay hidden.
    void useDatePanel(const QDate& from, const QDate& to, bool byDate = true);
    void useCodeBox(const QString& label, const QString& sql, const QString& iniValue = {});
    void useSidBox(const QString& label, const QString& sql);
    void useCheckBox(const QString& label, bool checked);
    // A classification tree beside the list: rows BaseLevelSid, BaseLevelName, BaseUpLevel;
    // the list column `field` holds the class (BaseLevelSid).
    void useClassTree(const QString& treeSql, const QString& field);
    // Hierarchical records: each row's BaseUpLevel holds the path of its parent.
    void useLevelTree();

    // ---------------------------------------------------------------- state
    QStringList BaseQryConditions; // predicates of the next query, one each
    QString BaseQryFields, BaseQryFrom, BaseQryWhere, BaseLastQryStr;
    QString BaseDocStatusList, BaseDocStatusText;
    QString SelectedCode;
    int SelectedSid = 0;
    bool FilterJoinOr = false;
    bool AllowCopyFile = true;     // the "复制当前文件" entry is offered
    QStringList restrictedColumns; // upper-cased price and amount columns hidden from this user
    // Rights of the user's group on the module.
    const ModuleRights& rights() const { return module_.rights; }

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
    QDateEdit* BaseDateTimePicker1 = nullptr;
    QDateEdit* BaseDateTimePicker2 = nullptr;
    QPushButton* BaseQryButton = nullptr;
    QWidget* BaseCodePanel = nullptr;
    QLabel* BaseCodeLabel = nullptr;
    QComboBox* BaseCodeComboBox = nullptr;
    QWidget* BaseSidPanel = nullptr;
    QLabel* BaseSidLabel = nullptr;
    QComboBox* BaseSidComboBox = nullptr;
    QCheckBox* BaseCheckBox = nullptr;
    QTreeWidget* BaseTreeView = nullptr;
    QSplitter* BaseSplitter = nullptr;
    QMenu* BaseFormPopupMenu = nullptr;
    QAction* BaseFormPM_New = nullptr;
    QAction* BaseFormPM_Open = nullptr;
    QAction* BaseFormPM_CopyData = nullptr;
    QAction* BaseFormPM_CopyFile = nullptr;
    QAction* BaseFormPM_Del = nullptr;
    QAction* BaseFormPM_Prn = nullptr;
    QAction* BaseFormPM_Refresh = nullptr;
    QMenu* BaseFormPM_Layout = nullptr;
    QMenu* BaseFormPM_ExtOpen = nullptr;

    bool byDate() const;
    QDate dateFrom() const;
    QDate dateTo() const;

    // ---------------------------------------------------------------- operations
    QString composeSql() const;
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
    // Before a delete: refuse (a message, then stop) or call the base, which confirms.
    virtual void DeleteCheck();
    virtual void BaseFormPopupMenuPopup();

    // ---------------------------------------------------------------- commands
    virtual void NewClick();
    virtual void OpenClick();
    virtual void CopyFileClick();
    virtual void CopyDataClick();
    virtual void DeleteClick();
    virtual void PrintClick();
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
        QString refModName, refTable, refField, refLocField, refDeptField, mainField, msgText, replaceQuery, displayField;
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
    void checkNewAllowed();
    void referenceCheck();
    QVariant rowValue(const QString& field) const;

    Session& s_;
    ModuleRecord module_;
    ColumnsDecl columns_;
    RepeatQueryState repeat_;
    bool shown_ = false;
    bool firstQuery_ = true;
    bool datePanel_ = false, codeBox_ = false, sidBox_ = false, checkBox_ = false;
    QString codeSql_, codeIni_, sidSql_, treeSql_, treeField_;
    int treeMode_ = 0; // 0 none, 1 hierarchical records, 2 classification tree
    std::vector<Relation> relations_;
    bool relationsPrepared_ = false;
    int lastOperator_ = 0;
};

} // namespace kv
