#pragma once
// The embedded default database server: a private PostgreSQL instance that listens on a Unix
// socket only, created with initdb on first use and started (or found running) by whichever
// client or korvane-admin needs it first.  Several clients of one machine share it.
//
// PostgreSQL refuses to run as root; for root the instance lives in /var/lib/korvane and runs
// as the postgres system user.  Everyone else gets ~/.local/share/Korvane/pgdata.
#include "core/Db.h"

#include <QtCore/QString>
#include <functional>

namespace kv {

struct PrivateServerLayout {
    QString dataDir;
    QString socketDir;
    QString logFile;
    QString runAs;      // system user that owns and runs the instance; empty: the caller
    QString role = QStringLiteral("korvane");
    static PrivateServerLayout forCurrentUser();
};

class PrivateServer {
public:
    explicit PrivateServer(PrivateServerLayout layout = PrivateServerLayout::forCurrentUser())
        : layout_(std::move(layout)) {}

    // Starts the instance unless it already answers; creates it first when missing.  Returns
    // how to connect (database left empty).  Throws Error with a message for users.
    ConnParams ensureRunning(const std::function<void(const QString&)>& progress = {});
    bool running() const;
    void stop();
    const PrivateServerLayout& layout() const { return layout_; }
    ConnParams params() const;

    // The folder of PostgreSQL's server programs (initdb, pg_ctl), newest version installed.
    static QString binDir();

private:
    void run(const QString& program, const QStringList& args, const QString& what, bool asOwner = true) const;
    PrivateServerLayout layout_;
};

} // namespace kv
