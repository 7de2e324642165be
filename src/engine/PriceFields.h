#pragma once
// Prices and amounts a user without the price right on a module never sees.  Which columns are
// prices or amounts is said here once for the whole schema (the names every document gives
// them alike: Up, Amt, HomeUp, HomeAmt …), and by the module's registry row for what a module —
// a user-defined one among them — calls otherwise (its PrcFldName and AmtFldName columns).
// Every window base, the report output and the grid export read it: a column that is declared
// under one of these names is hidden wherever it shows, without a line in the module.
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kv {

class Session;
struct ModuleRecord;

// A price or an amount by its name, in any document.  Looked-up display columns of such a
// column ("tmpQx" + name) and the column itself compare alike.
bool isPriceOrAmountField(const QString& field);

class PriceRestriction {
public:
    // Hides nothing.
    PriceRestriction() = default;
    // Hides prices and amounts when the user's group lacks the price right on the module.
    explicit PriceRestriction(const ModuleRecord& m);
    // The same, for the module `modCode` as the session's user has it.
    static PriceRestriction forModule(Session& s, int modCode);

    bool active() const { return active_; }
    bool hides(const QString& field) const;
    // The fields among `fields` it hides, upper-cased (what the report engine takes).
    QStringList among(const QStringList& fields) const;

private:
    bool active_ = false;
    QStringList registry_; // upper-cased
};

} // namespace kv
