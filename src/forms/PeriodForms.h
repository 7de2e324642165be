#pragma once
// The windows of the periods, shared by the trading periods (700110) and the accounting
// periods (900100): the list with its freeze, enable, month-end, snapshot and delete commands,
// the month-end dialog that drives the month-end of engine/Periods.h stage by stage, and the
// snapshot view with one page per grouping.  A module names its query, its columns and pages.
#include "core/DataSet.h"
#include "engine/Periods.h"
#include "forms/QryBaseForm.h"

#include <QtWidgets/QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace kv {

class DBGrid;

class TPeriodListForm : public TqryBaseForm {
public:
    TPeriodListForm(Session& s, int code, const PeriodKind& k);
    const PeriodKind& kind() const { return k_; }
    // Periods that only the month-end creates: the list neither creates nor opens one.
    bool monthEndCreates = false;

    QAction* PM_Freeze = nullptr;
    QAction* PM_Enable = nullptr;
    QAction* PM_MonthEnd = nullptr;
    QAction* PM_View = nullptr;

    void FormShow() override;
    void BaseFormPopupMenuPopup() override;
    void DeleteClick() override;
    // The session's figures rest on the period recorded at logon: when it changed, the program
    // has to start again.
    void FormClose() override;

    void FreezeClick();
    void EnableClick();
    void MonthEndClick();
    void ViewClick();

    // The listed row as loaded (sid 0: none).
    PeriodRow listedRow() const;

protected:
    // The module's month-end dialog and snapshot view.
    virtual QDialog* createMonthEnd() = 0;
    virtual QDialog* createView() = 0;

private:
    void freezeOrEnable(bool freeze);
    const PeriodKind& k_;
};

class TPeriodMonthEForm : public QDialog {
public:
    TPeriodMonthEForm(Session& s, int code, const PeriodKind& k, const QString& caption);

    // The period to close, as the list loaded it; without one (sid 0) the dialog creates the
    // first trading period from the start date typed.
    void setPeriod(const PeriodRow& row);
    bool creating() const { return creating_; }

    QLineEdit* NameEdit = nullptr;
    QLineEdit* StartEdit = nullptr;
    QLineEdit* EndEdit = nullptr;
    QLabel* EndLabel = nullptr;
    QLabel* NoteLabel = nullptr;
    QLabel* StepLabel = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QListWidget* LogList = nullptr;
    QAction* CopyAll = nullptr;
    QPushButton* PreCheckButton = nullptr;
    QPushButton* MonthEndButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void PreCheckClick();
    void MonthEndClick();
    void CopyAllClick();

private:
    void log(const QString& line);
    void stage(int n);
    MonthEndProgress progress();
    // The dates typed, checked in order; refuses with the first fault.
    void readDates(QDate& start, QDate& end);
    bool firstFinancePeriod() const;

    Session& s_;
    const PeriodKind& k_;
    PeriodRow row_;
    bool creating_ = false;
};

// The closing snapshot of a period: its name and dates above one page per grouping.
class TPeriodViewForm : public QDialog {
public:
    TPeriodViewForm(Session& s, int code, const QString& caption);
    struct Column {
        QString field, title;
        int width = 0;
    };
    // A page showing `sql` (bound `params`) with the columns given.
    void addPage(const QString& title, const QString& sql, const QVariantList& params, const std::vector<Column>& columns);
    void setPeriod(const PeriodRow& row, const QString& nameLabel);

    QLabel* PeriodLabel = nullptr;
    QTabWidget* Pages = nullptr;
    std::vector<DataSet*> pageData;

private:
    Session& s_;
    std::vector<std::unique_ptr<DataSet>> sets_;
};

} // namespace kv
