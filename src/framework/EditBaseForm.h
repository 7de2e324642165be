#pragma once
// TEditBaseForm: the edit window every document module is built on — a modal dialog that
// shows one document (a header record and, for most modules, item rows in a grid) with its
// document information, and takes it through modify, save and cancel; New, Copy, Delete,
// Prior and Next act through the module's list window.  A concrete edit window declares its
// header fields and item columns in its constructor and overrides the hooks it needs (see
// framework/Declare.h).
#include "core/DataSet.h"
#include "framework/Declare.h"
#include "framework/Module.h"
#include "core/Services.h"

#include <QtWidgets/QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace kv {

class ControlBinder;
class DataSetModel;
class Session;

class TEditBaseForm : public QDialog {
    Q_OBJECT
public:
    TEditBaseForm(Session& s, int modCode, QWidget* parent = nullptr);
    ~TEditBaseForm() override;

    int Tag() const { return property("Tag").toInt(); }
    Session& session() const { return s_; }
    const ModuleRecord& module() const { return module_; }

    // Declarations (constructor of the concrete window).
    HeaderDecl& header() { return header_; }
    ColumnsDecl& items() { return items_; }

    DataSet EditBaseDataSet;
    DataSet BaseEditItemDataSet;

    // Window state.
    int BaseDocSid = 0;
    bool BasePreviewMode = false;
    bool IsEditing = false;
    bool DocChanged = false;
    bool ListNeedsRefresh = false;
    bool SavedOk = false;
    bool UseExtendButton = false;
    bool modalRunning = false; // shown modally by ShowEditForm
    // The window's session state is let go (the active window, its document locks); runs
    // once, when the dialog ends or when its modal loop returns, whichever comes first.
    void closed();
    int ItemMaxCount = 999;

    // Components.
    QWidget* EditBaseDataPanel = nullptr;
    QTabWidget* BaseEditItemPage = nullptr;
    QTableView* BaseEditItemGrid = nullptr;
    QTabWidget* BasePageControl = nullptr;
    QPlainTextEdit* BasedocHistroy = nullptr;
    QPlainTextEdit* EditBaseMemo = nullptr;
    QPushButton *EditModify = nullptr, *EditSave = nullptr, *EditCancel = nullptr, *EditPrint = nullptr, *EditNew = nullptr,
                *EditCopy = nullptr, *EditDelete = nullptr, *EditPrior = nullptr, *EditNext = nullptr;
    QLabel* LabelRecCount = nullptr;
    ControlBinder* binder() const { return binder_; }
    QWidget* control(const QString& field) const;

    // Set-up, once before the first show (ShowEditForm calls it): module, controls, buttons.
    void setUp();
    bool isSetUp() const { return setUp_; }

    // ---------------------------------------------------------------- hooks
    // Each show loads the document BaseDocSid (0: a new one).
    virtual void FormShow();
    virtual void EditModifyClick();
    virtual void EditSaveClick();
    virtual void EditCancelClick();
    virtual void EditPrintClick();
    // Defaults of a new header.
    virtual void EditBaseDataSetNewRecord() {}

    // The extended buttons (they act through the list window).
    void EditNewClick();
    void EditCopyClick();
    void EditDeleteClick();
    void EditPriorClick();
    void EditNextClick();

protected:
    void refuse(const QString& message) { kv::refuse(s_, message); }
    void done(int r) override;

private:
    bool closed_ = false;
    void buildWindow();
    void buildHeader();
    void layoutButtons();
    void setEditing(bool on);
    void loadDocument();
    void runButton(QPushButton* b, const std::function<void()>& fn);

    Session& s_;
    ModuleRecord module_;
    HeaderDecl header_;
    ColumnsDecl items_;
    ControlBinder* binder_ = nullptr;
    ControlBinder* infoBinder_ = nullptr;
    DataSetModel* itemModel_ = nullptr;
    QWidget* actionBar_ = nullptr;
    bool setUp_ = false;
};

} // namespace kv
