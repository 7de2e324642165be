#pragma once
// The material requirement run of job orders: the queue of job quantities waiting for it, the
// run that explodes them through their bills into stored requirements typed as to be bought or
// to be made, and undoing a run row.  No widgets: the requirement window calls these, tests
// call them directly, from as many clients as they like.
//
// Every changing routine first takes the run's module lock (type 9), which this client then
// keeps until the window that took it releases it: one user at a time changes the queue and
// runs.
#include <QtCore/QString>
#include <functional>

namespace kv {

class Session;

inline constexpr int kJobMrpModule = 400152;

// Stops unless the user has the change right on the requirement run and this client holds (or
// now takes) its module lock.
void takeJobMrpLock(Session& s);
void releaseJobMrpLock(Session& s);

// Per approved job and product: JobQty, MrpQty (computed), QueuedQty, OpenQty and the product's
// current approved bill (CurBom, empty without one), with the item's code and name; `job`
// restricts it to one job (empty: all).  Only rows with an open quantity.
QString jobOpenQuantitiesSql(const QString& job);

// Queues the open quantity of `item` on the approved job `job` with the product's current
// bill.  Returns false when nothing is open.
bool queueJobItem(Session& s, const QString& job, int item);
// Changes a queue row's quantity and bill.
void changeQueueRow(Session& s, int sid, const QVariant& qty, const QString& bom);
void deleteQueueRow(Session& s, int sid);
// Undoes a run row: its quantity is open again and its requirements are gone.
void undoJobMrpRow(Session& s, int sid);

// The run, after the user's confirmation: checks the queue (a refusal names the queue row in
// *offendingSid where it concerns one), explodes it, and stores the run rows and their
// requirements and empties the queue in one transaction.  `stage` is told each step.  Returns
// false when the user said No.
bool RunJobMrp(Session& s, const std::function<void(const QString&)>& stage = {}, int* offendingSid = nullptr);

} // namespace kv
