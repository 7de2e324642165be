#pragma once
// The database server's clock, which every current date and time written into documents comes
// from, so that all clients agree.  The server is asked at most once every 2 seconds; in
// between, the local clock plus the last known difference answers.
#include <QtCore/QDateTime>
#include <functional>

namespace kv {

class Db;

class ServerClock {
public:
    explicit ServerClock(Db& db) : db_(db) {}

    QDateTime now();                      // GetServerTime
    QDate today() { return now().date(); }
    void invalidate() { asked_ = false; } // the next call asks the server

    // The local clock; tests replace it.
    std::function<QDateTime()> localNow = [] { return QDateTime::currentDateTime(); };

private:
    Db& db_;
    bool asked_ = false;
    QDateTime lastAsked_;
    qint64 diffMs_ = 0;
};

} // namespace kv
