#pragma once
// The inventory side of the periods (engine/Periods.h) as the stock computation and its
// callers use it.
#include "engine/Periods.h"

namespace kv {

// The stock documents that keep the period from closing (see monthEndInvalidDocs).
QStringList invMonthEndInvalidDocs(Session& s, const QDate& start, const QDate& end, bool first);

// Closes the frozen trading period `sid` on `end` and opens the next one; `log` receives the
// stage lines.  Stock actions on stock documents hold a shared lock on the periods that this
// waits for, so the snapshot misses no action committed before it and none can slip in while
// it is written.
void closeInvPeriod(Session& s, int sid, const QDate& end, QStringList* log);

// Creates the first trading period, opening on `start`, when every stock document is dated
// on or after it.
void createFirstInvPeriod(Session& s, const QDate& start, QStringList* log);
void createFirstInvPeriod(Session& s, const QDate& start, const MonthEndProgress& p);

void setInvPeriodFrozen(Session& s, int sid, bool freeze, const QDateTime& loadedCrDate, int loadedDocStatus);
void deleteInvPeriod(Session& s, int sid);

// The shared lock a status action on a stock document holds until its transaction ends.
void holdInvPeriodsShared(Session& s);

} // namespace kv
