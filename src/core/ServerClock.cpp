/*
 * Asks the server for its time only when the last answer is at least 2 seconds old by the local
 * clock. Otherwise it adds the stored difference to the local time.
 */
#include "core/ServerClock.h"

#include "core/Db.h"

namespace kv {

QDateTime ServerClock::now()
{
    const QDateTime local = localNow();
    // llabs makes a local clock that moved backwards also force a new question.
    if (asked_ && std::llabs(lastAsked_.msecsTo(local)) < 2000)
        return local.addMSecs(diffMs_);
    const QDateTime server = db_.scalar(QStringLiteral("select korvane_now() --Call By GetServerTime")).toDateTime();
    lastAsked_ = local;
    diffMs_ = local.msecsTo(server);
    asked_ = true;
    return server;
}

} // namespace kv
