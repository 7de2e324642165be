#include "engine/PriceFields.h"

#include "engine/Module.h"

#include <QtCore/QSet>

namespace kv {

namespace {
// Upper-cased.  Unit prices (Up and its home-currency, list, last, return and difference
// forms), amounts, totals, freight, costs and the rates that are prices (a process's or a
// machine's rate per unit), the prices agreed with partners, and the profit rate that the
// prices and costs give away.
const QSet<QString>& schemaPriceFields()
{
    static const QSet<QString> names = [] {
        QSet<QString> n;
        for (const char* f : {"UP", "HOMEUP", "LISTUP", "LASTUP", "RETUP", "DIFUP", "TAXUP", "TOTALUP", "PRICE", "CUSPRC",
                              "VENPRC", "AMT", "HOMEAMT", "TOTALAMT", "TOTAMT", "VIPAMT", "DIFAMT", "CSTAMT", "MATAMT", "PROCAMT",
                              "TAXAMT", "SSJE", "FREIGHT", "AMOUNT", "COST", "STDRATE", "PROCRATE", "DAYRATE", "PROFITRATE",
                              "PROFIT", "SALAMT"})
            n.insert(QString::fromLatin1(f));
        return n;
    }();
    return names;
}

QString baseName(const QString& field)
{
    QString f = field.trimmed().toUpper();
    if (f.startsWith(QLatin1String("TMPQX")))
        f = f.mid(5);
    return f;
}
} // namespace

bool isPriceOrAmountField(const QString& field) { return schemaPriceFields().contains(baseName(field)); }

PriceRestriction::PriceRestriction(const ModuleRecord& m) : active_(!m.rights.Prc)
{
    if (active_)
        registry_ = m.headerPriceColumns() + m.itemPriceColumns();
}

PriceRestriction PriceRestriction::forModule(Session& s, int modCode)
{
    const std::optional<ModuleRecord> m = readModule(s, modCode);
    if (!m) {
        // A module the registry does not know grants nothing: hide.
        PriceRestriction r;
        r.active_ = true;
        return r;
    }
    return PriceRestriction(*m);
}

bool PriceRestriction::hides(const QString& field) const
{
    if (!active_)
        return false;
    const QString f = baseName(field);
    return schemaPriceFields().contains(f) || registry_.contains(f);
}

QStringList PriceRestriction::among(const QStringList& fields) const
{
    QStringList out;
    for (const QString& f : fields)
        if (hides(f))
            out << f.trimmed().toUpper();
    return out;
}

} // namespace kv
