#pragma once
// TqryBaseForm: the list window every module is built on — a child of the main window that
// shows one query over the module's header table, with a popup menu of document commands
// (New, Open, Copy, Delete, Print, Refresh) that the main window's tool bar and the edit
// window's extended buttons run.  A concrete list window sets its query pieces (setQuery),
// declares its columns, and overrides the condition builder, the delete check or the popup
// handler where it needs to.  See framework/Declare.h for the whole pattern.
#include "core/DataSet.h"
#include "framework/Declare.h"
#include "framework/Module.h"
#include "shell/Services.h"

#include <QtWidgets/QWidget>

class QAction;
class QLabel;
class QMenu;
class QTableView;

namespace kv {

class DataSetModel;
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

    // Query pieces: the select list and the FROM clause (alias A for the header table).
    void setQuery(const QString& fields, const QString& from);
    ColumnsDecl& columns() { return columns_; }
    QStringList BaseQryConditions; // predicates of the next query, one each
    QString BaseQryFields, BaseQryFrom, BaseQryWhere, BaseLastQryStr;
    QString BaseDocStatusList, BaseDocStatusText;
    bool FilterJoinOr = false;

    DataSet BaseFormDataSet;
    DataSet BaseFilterDataSet;
    QTableView* BaseFormGrid = nullptr;
    QLabel* LabelRecCount = nullptr;
    QMenu* BaseFormPopupMenu = nullptr;
    QAction* BaseFormPM_New = nullptr;
    QAction* BaseFormPM_Open = nullptr;
    QAction* BaseFormPM_CopyData = nullptr;
    QAction* BaseFormPM_CopyFile = nullptr;
    QAction* BaseFormPM_Del = nullptr;
    QAction* BaseFormPM_Prn = nullptr;
    QAction* BaseFormPM_Refresh = nullptr;
    QMenu* BaseFormPM_ExtOpen = nullptr;
    QStringList restrictedColumns; // upper-cased price and amount columns hidden from this user

    // The SQL the next query runs.
    QString composeSql() const;
    // Runs the composed query (the repeat guard asks when `ask`), then finds `locateSid`.
    void runQuery(bool ask, int locateSid = 0);
    // Runs the query again keeping the position (on `sid` when given).
    void refreshKeepPos(int sid = 0);
    int currentSid() const;

    // ---------------------------------------------------------------- hooks
    // First show: module, defaults, conditions, query.  Overrides set their pieces first,
    // then call the base.
    virtual void FormShow();
    virtual void FormClose();
    // The condition builder: overrides append to BaseQryConditions, then call the base.
    virtual void BuildConditions(bool requery);
    // Before a delete: false stops it.  The base asks for confirmation.
    virtual bool DeleteCheck();
    // Before the popup menu shows: the base enables its entries by rows and rights.
    virtual void BaseFormPopupMenuPopup();

    // ---------------------------------------------------------------- commands
    virtual void NewClick();
    virtual void OpenClick();
    virtual void CopyFileClick();
    virtual void DeleteClick();
    virtual void PrintClick();
    virtual void RefreshClick();

Q_SIGNALS:
    void recordCountChanged();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void refuse(const QString& message) { kv::refuse(s_, message); }

private:
    void buildPopup();
    void updateRecordCount();
    void applyColumns();

    Session& s_;
    ModuleRecord module_;
    ColumnsDecl columns_;
    DataSetModel* model_ = nullptr;
    RepeatQueryState repeat_;
    bool shown_ = false;
    bool firstQuery_ = true;
};

} // namespace kv
