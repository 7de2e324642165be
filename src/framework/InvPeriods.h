#pragma once
// Inventory periods: the month-end that checks the period's stock documents, stores the closing
// stock per location and per subcontractor, closes the period and opens the next, all in one
// transaction; and the creation of the first period.
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QStringList>

namespace kv {

class Session;

// The documents of stock modules (with approval) that keep the period from closing, one log
// line each: for a period from `start` to `end`, those neither approved nor void; for the
// first period (`first`), every document dated before `start`.
QStringList invMonthEndInvalidDocs(Session& s, const QDate& start, const QDate& end, bool first);

// Closes the frozen period `sid` on `end` and opens the next one; `log` receives the stage
// lines.  Refuses, leaving everything as it was, when the period is not frozen, when another
// client still works in it, or when a document of the period is not final.  Stock actions on
// stock documents hold a shared lock on the periods that this waits for, so the snapshot
// misses no action committed before it and none can slip in while it is written.
void closeInvPeriod(Session& s, int sid, const QDate& end, QStringList* log);

// Creates the first period, opening on `start`.
void createFirstInvPeriod(Session& s, const QDate& start, QStringList* log);

// Freezes (`freeze`) an active period or enables a frozen one, after the user's change right,
// the confirmation and the record check against the row as the caller loaded it (`loadedCrDate`,
// `loadedDocStatus`); enabling a period while an earlier one is not closed is refused.
void setInvPeriodFrozen(Session& s, int sid, bool freeze, const QDateTime& loadedCrDate, int loadedDocStatus);

// Deletes the period `sid` (the list window's delete, after its own checks): not a closed
// period whose stock opens the following open one, not one between two others, not while
// another client works in it.  Deleting the newest period reopens the one before it with an
// empty snapshot, which undoes the last month-end.
void deleteInvPeriod(Session& s, int sid);

// The shared lock a status action on a stock document holds until its transaction ends.
void holdInvPeriodsShared(Session& s);

} // namespace kv
