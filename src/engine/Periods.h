#pragma once
// Trading periods of the stock (Inv_Session, "交易期") and accounting periods of the funds
// (Fa_Session, "核算期"): one design with two tables.  A month-end checks that every document
// of the period that moves stock (or money) is final, stores the closing position as the next
// period's opening, closes the period and opens the next; freezing keeps new sessions from
// changing documents of the period; deleting the newest period undoes the last month-end.
// Everything that differs between the two kinds is in PeriodKind; the steps are written once.
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QStringList>

#include <functional>

namespace kv {

class Session;
struct ModuleRecord;

struct PeriodKind {
    int modCode;
    QString table, statusCol, nameCol, startCol, endCol;
    QString word;      // "交易期" or "核算期"
    QString docsWord;  // "库存" or "财务": whose documents the pre-check names
    bool finance;

    static const PeriodKind& inventory();
    static const PeriodKind& finances();
};

// What a month-end tells while it runs: stage lines for the log, the stage (1 pre-check,
// 2 pre-check passed, 3 closing) and the count of modules checked so far.  Any may be empty.
struct MonthEndProgress {
    std::function<void(const QString&)> log;
    std::function<void(int stage)> stage;
    std::function<void(int done, int total)> step;

    void note(const QString& line) const
    {
        if (log)
            log(line);
    }
};

// A period as a window loaded it: the record check compares CrDate and docStatus with the row.
struct PeriodRow {
    int sid = 0;
    int status = 0;
    QString name;
    QDate start, end;
    QDateTime crDate;
    int docStatus = 0;
};
// Reads the period `sid` (none: sid 0).
PeriodRow readPeriod(Session& s, const PeriodKind& k, int sid);

// The documents that keep a period from closing, one log line each: of modules with approval
// whose numbering record moves stock (IOType or VenIOType) or money (FaType 1 to 3), those
// dated from `start` to `end` that are neither approved nor void (`first` false), or, before
// the first period opens on `start`, every one dated before it (`first` true).
QStringList monthEndInvalidDocs(Session& s, const PeriodKind& k, const QDate& start, const QDate& end, bool first,
                                const MonthEndProgress& p = {});
// The pre-check as the month-end dialog's first button runs it: logs every offending document
// and refuses ("请先确保所有…文件状态有效.."); passes silently otherwise.
void monthEndPreCheck(Session& s, const PeriodKind& k, const QDate& start, const QDate& end, bool first, const MonthEndProgress& p);

// Closes the period `sid` on `end` (a finance period on its Date1, whatever `end` says) and
// opens the next one, in one transaction: refuses, leaving everything as it was, when the period
// is not frozen, when another client still works in it, when it changed since `loaded` was read
// (loaded.sid 0: not compared), or when a document of the period is not final.
void closePeriod(Session& s, const PeriodKind& k, int sid, const QDate& end, const MonthEndProgress& p, const PeriodRow& loaded = {});

// Freezes an active period or enables a frozen (or, for finance, a prepared) one: the change
// right, the confirmation, the record check against `loaded`; enabling while an earlier period
// is not closed is refused.
void setPeriodFrozen(Session& s, const PeriodKind& k, int sid, bool freeze, const PeriodRow& loaded);

// Deletes the period `sid`: not a closed period whose position opens the following open one,
// not one between two others, not while another client works in it, not when it changed since
// `loaded` (sid 0: not compared).  Deleting the newest period that had opened reopens the one
// before it with an empty snapshot.
void deletePeriod(Session& s, const PeriodKind& k, int sid, const PeriodRow& loaded = {});

// True when the period this session recorded at logon no longer has the recorded status (or
// a period appeared where there was none): the session's stock or funds figures rest on it.
bool periodChangedSinceLogon(Session& s, const PeriodKind& k);

// The lock a month-end holds on the periods of a kind until its transaction ends; status
// actions on documents of that kind hold it shared.
void holdPeriodsShared(Session& s, const PeriodKind& k);

// Whether a document's date lies in the period it counts in: a trading period for documents
// that move stock (or a processor's stock), an accounting period for those that move actual
// money.  The periods are read as the database has them now, never as this session found them
// at logon: another client's month-end may have closed the period since.  A save or a status
// action calls it inside its transaction (`hold`): the periods' shared lock is then held until
// the transaction ends, so a month-end waits for the document and the document for the
// month-end.  Refuses with the case's message; `actionName` names a status action's verb.
enum class PeriodUse { Modify, Save, Action };
void checkDocumentPeriod(Session& s, const ModuleRecord& m, const QDate& docDate, PeriodUse use, bool hold, int actCode = 0,
                         const QString& actionName = {});
// The opening date of the open trading period as the database has it now (none: the earliest
// date a user may enter), held shared with `hold` as above.
QDate currentStockOpenDate(Session& s, bool hold);

} // namespace kv
