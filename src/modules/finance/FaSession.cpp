// Accounting periods (module 900100): one calendar month each, prepared ahead in the edit
// window (only the very first start is typed), closed by the month-end, which stores the funds
// per currency and makes the next prepared month the active one.  A saved period is not
// changed any more: its days are what the payroll and the funds of the month rest on.
#include "core/Services.h"
#include "forms/ModuleKit.h"
#include "forms/PeriodForms.h"

#include <QtWidgets/QLabel>

namespace kv {
namespace {

// The month after the latest period; none before the first period.
QDate proposedStart(Session& s)
{
    // An empty table yields a null max, and so an invalid date, which marks the first period. A
    // latest start on the first of a month gives the first of the following month.
    const QVariant latest = s.db.scalar(u"select max(Date0) from Fa_Session"_s);
    return latest.isNull() ? QDate() : latest.toDate().addMonths(1);
}

// The edit window for one period; only new periods are saved, and modifying is refused.
class TfrmFa_SessionE : public TEditBaseForm {
public:
    TfrmFa_SessionE(Session& s, int code) : TEditBaseForm(s, code)
    {
        header()
            .field(u"Date0"_s, u"开始日期："_s, Ctl::Date).at(0, 0).tag(kTagNewOnly)
            .field(u"Date1"_s, u"终结日期："_s, Ctl::Date).at(0, 1).readOnly()
            .field(u"Memo"_s, u"名称："_s).at(1, 0)
            .field(u"AllDays"_s, u"天数："_s).at(1, 1).readOnly()
            .field(u"FaStatus"_s, u"状态："_s, Lookup::catalogue(u"FaStatus"_s)).at(2, 0).readOnly()
            .field(u"GzIsEnd"_s, u"薪资已结算"_s, Ctl::Check).at(2, 1).readOnly();
    }
    QLabel* FirstNote = nullptr;

protected:
    void FormShow() override
    {
        TEditBaseForm::FormShow();
        // The first period is a new document with no period before it.
        const bool first = BaseDocSid == 0 && !proposedStart(session()).isValid();
        // The note label is built on the first show, then only shown or hidden.
        if (!FirstNote) {
            FirstNote = new QLabel(u"这是第一个核算期，如果现有财务文件早于此核算期的开始日期，将无法月结"_s, headerPage({}));
            FirstNote->setObjectName(u"FirstNote"_s);
            FirstNote->setGeometry(10, 110, 560, 20);
        }
        FirstNote->setVisible(first);
        // Only the first period's start is chosen; every later one follows the latest.
        if (BaseDocSid == 0 && !first)
            control(u"Date0"_s)->setEnabled(false);
    }
    void EditBaseDataSetNewRecord() override
    {
        // Defaults to the proposed month, or to the first of the server's current month when no
        // period exists.
        const QDate next = proposedStart(session());
        const QDate today = GetServerDate(session());
        setMonth(next.isValid() ? next : QDate(today.year(), today.month(), 1));
        EditBaseDataSet[u"FaStatus"_s] = 4;
        EditBaseDataSet[u"GzIsEnd"_s] = false;
    }
    // A period is never modified once saved.
    void EditModifyClick() override { refuse(u"不能修改核算期.."_s); }
    void EditSaveClick() override
    {
        if (BaseDocSid != 0)
            refuse(u"不能修改核算期.."_s);
        // Pending edits are posted so that value() reads the typed start.
        if (EditBaseDataSet.editing())
            EditBaseDataSet.post();
        const QDate next = proposedStart(session());
        QDate start = EditBaseDataSet.value(u"Date0"_s).toDate();
        // Once any period exists, the proposed start overrides whatever was typed; only the first
        // period needs a typed start, and it must be the first of a month.
        if (next.isValid())
            start = next;
        else if (!start.isValid())
            refuse(u"请输入开始日期.."_s);
        else if (start.day() != 1)
            refuse(u"开始日期应该为每月一日"_s);
        // The end date and day count are recomputed from the start: a start in a 30-day month
        // gives end day 30 and AllDays 30.
        setMonth(start);
        QString memo = EditBaseDataSet.value(u"Memo"_s).toString().trimmed();
        // An empty name defaults to year/month, with the month not zero-padded.
        if (memo.isEmpty())
            memo = QString::number(start.year()) + u"/"_s + QString::number(start.month());
        EditBaseDataSet[u"Memo"_s] = memo;
        // Duplicate names are refused here; a concurrent save is caught by UniqueViolationText.
        if (session().db.run(u"select 1 from Fa_Session where Memo = ?"_s, {memo}).rows() > 0)
            refuse(memoTaken(memo));
        // Status and payroll flag are reset whatever the record held.
        EditBaseDataSet[u"FaStatus"_s] = 4;
        EditBaseDataSet[u"GzIsEnd"_s] = false;
        // The writes above are posted again before the base save.
        if (EditBaseDataSet.editing())
            EditBaseDataSet.post();
        TEditBaseForm::EditSaveClick();
    }
    // A unique clash on either the name or the start is reported as the same name message; other
    // constraints go to the base text.
    QString UniqueViolationText(const QString& constraint, const QStringList& columns) override
    {
        // Another client saved the same name (or month) first.
        if (constraint.compare(u"Fa_Session_Memo"_s, Qt::CaseInsensitive) == 0
            || constraint.compare(u"Fa_Session_Date0"_s, Qt::CaseInsensitive) == 0)
            return memoTaken(EditBaseDataSet.value(u"Memo"_s).toString().trimmed());
        return TEditBaseForm::UniqueViolationText(constraint, columns);
    }

private:
    static QString memoTaken(const QString& memo) { return u"已经有名称为"_s + memo + u"的核算期,不可以重复.."_s; }
    // The period is the whole month of `start`.
    void setMonth(const QDate& start)
    {
        EditBaseDataSet[u"Date0"_s] = start;
        // The last day comes from daysInMonth, so month lengths and leap years follow QDate.
        EditBaseDataSet[u"Date1"_s] = QDate(start.year(), start.month(), start.daysInMonth());
        EditBaseDataSet[u"AllDays"_s] = start.daysInMonth();
    }
};
KV_MODULE(900100, TfrmFa_SessionE);

class TfrmFa_SessionMonthE : public TPeriodMonthEForm {
public:
    // The month-end dialog for the finance period kind.
    TfrmFa_SessionMonthE(Session& s, int code) : TPeriodMonthEForm(s, code, PeriodKind::finances(), u"财务月结"_s)
    {
        setObjectName(u"TfrmFa_SessionMonthE"_s);
    }
};

class TfrmFa_SessionView : public TPeriodViewForm {
public:
    TfrmFa_SessionView(Session& s, int code, const PeriodRow& row) : TPeriodViewForm(s, code, u"查看月结表"_s)
    {
        setObjectName(u"TfrmFa_SessionView"_s);
        // Shows the listed period, then a page of stored funds per currency for this period's sid.
        setPeriod(row, u"核算期："_s);
        addPage(u"资金"_s,
                u"select S.Cur, C.CDesc as CurName, S.Amt, C.CurRate from Fa_SessionSnap S left join Mf_Cur C on C.CurCode = S.Cur "
                "where S.Mid = ? order by S.Cur"_s,
                {row.sid},
                {{u"Cur"_s, u"币种"_s, 60}, {u"CurName"_s, u"币种名称"_s, 100}, {u"Amt"_s, u"金额"_s, 110}, {u"CurRate"_s, u"汇率"_s, 80}});
    }
};

class TfrmFa_Session : public TPeriodListForm {
public:
    TfrmFa_Session(Session& s, int code) : TPeriodListForm(s, code, PeriodKind::finances())
    {
        // The status name comes from the sys_Msg rows of class FaStatus.
        from(u"Fa_Session A left join sys_Msg S on S.Class = 'FaStatus' and A.FaStatus = S.Code"_s);
        columns()
            .column(u"A.Memo"_s, u"核算期"_s, 90)
            .column(u"A.Date0"_s, u"开始日期"_s, 90)
            .column(u"A.Date1"_s, u"终结日期"_s, 90)
            .column(u"A.AllDays"_s, u"天数"_s, 50)
            .column(u"S.msgText as StatusName"_s, u"状态"_s, 60)
            .column(u"A.GzIsEnd"_s, u"薪资已结算"_s, 70)
            .hidden(u"A.FaStatus"_s);
        documentColumns();
        // Periods list in order of their start.
        sortBy(u"Date0"_s);
        AllowCopyFile = false;
    }

protected:
    // Month-end and view dialogs are built on demand; the view takes the row the list currently
    // shows.
    QDialog* createMonthEnd() override { return new TfrmFa_SessionMonthE(session(), Tag()); }
    QDialog* createView() override { return new TfrmFa_SessionView(session(), Tag(), listedRow()); }
};
KV_MODULE(900100, TfrmFa_Session);

} // namespace
} // namespace kv
