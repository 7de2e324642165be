/*
 * Builds the declarations a module window makes of itself: Lookup factories, whose sql function
 * yields a drop-down query when given the session, and the fluent HeaderDecl and ColumnsDecl
 * builders. Lookups made from a session member read that member only when their function runs, so
 * they see the text the session holds at that moment. HeaderDecl's modifiers change the last
 * declared field, and ColumnsDecl's change the last declared column.
 */
#include "engine/Declare.h"

#include "core/SqlText.h"
#include "core/Session.h"

#include <QtCore/QRegularExpression>

namespace kv {

Lookup Lookup::query(const QString& sql, const QString& key, const QString& name)
{
    Lookup l;
    // The text is captured by value and the session argument is ignored, so the query is fixed
    // when it is declared.
    l.sql = [sql](Session&) { return sql; };
    l.keyField = key;
    l.nameField = name;
    return l;
}

Lookup Lookup::catalogue(const QString& cls)
{
    // The class name goes into the statement as a quoted literal, and the rows come back ordered
    // by Code.
    return query(QStringLiteral("select Code, msgText as Name from sys_Msg where Class = ") + sql::quoted(cls) + QStringLiteral(" order by Code"));
}

namespace {
// The member pointer is dereferenced only when the lookup runs. The key and name fields keep their
// defaults, Code and Name.
Lookup fromSession(QString Session::*member)
{
    Lookup l;
    l.sql = [member](Session& s) { return s.*member; };
    return l;
}
} // namespace

Lookup Lookup::customers() { return fromSession(&Session::CusListSQL); }
Lookup Lookup::vendors() { return fromSession(&Session::VenListSQL); }
Lookup Lookup::subcontractors() { return fromSession(&Session::SubContListSQL); }
Lookup Lookup::items()
{
    // Documents refer to items by their Sid; the code and name are what users see.
    Lookup l = fromSession(&Session::ItemListSQL);
    l.keyField = QStringLiteral("Sid");
    return l;
}
Lookup Lookup::locations() { return fromSession(&Session::UserLocListSQL); }
Lookup Lookup::changeableLocations()
{
    Lookup l;
    l.sql = [](Session& s) -> QString {
        // The built-in sys user gets every location; other users get only the locations granted to
        // them with Chg in sys_AuthorizeLoc.
        if (s.isSysUser())
            return QStringLiteral("select LocCode as Code, CDesc as Name from Mf_Loc order by LocCode");
        return QStringLiteral("select LocCode as Code, CDesc as Name from Mf_Loc where LocCode in "
                              "(select LocCode from sys_AuthorizeLoc where Chg and UserCode=")
               + sql::quoted(s.SysLogUserCode) + QStringLiteral(") order by LocCode");
    };
    return l;
}
Lookup Lookup::allLocations() { return query(QStringLiteral("select LocCode as Code, CDesc as Name from Mf_Loc order by LocCode")); }
Lookup Lookup::departments() { return fromSession(&Session::UserDeptListSQL); }
Lookup Lookup::currencies() { return query(QStringLiteral("select CurCode as Code, CDesc as Name from Mf_Cur order by CurCode")); }
Lookup Lookup::users() { return query(QStringLiteral("select UserCode as Code, CDesc as Name from sys_User order by UserCode")); }

HeaderDecl& HeaderDecl::field(const QString& name, const QString& label, Ctl kind)
{
    FieldDecl f;
    f.name = name;
    f.label = label;
    f.kind = kind;
    fields_.push_back(f);
    return *this;
}

HeaderDecl& HeaderDecl::field(const QString& name, const QString& label, Lookup lookup)
{
    // This declares the field first and then attaches the lookup, so the kind is always
    // Ctl::Lookup whatever the lookup holds.
    field(name, label, Ctl::Lookup);
    last().lookup = std::move(lookup);
    return *this;
}

FieldDecl& HeaderDecl::last()
{
    // A modifier called before any field creates an empty field, so the modifier never lacks a
    // target.
    if (fields_.empty())
        fields_.emplace_back();
    return fields_.back();
}

HeaderDecl& HeaderDecl::at(int row, int col)
{
    last().row = row;
    last().col = col;
    return *this;
}

HeaderDecl& HeaderDecl::span(int columns)
{
    // Widths below one become one; span(0) gives 1.
    last().span = std::max(1, columns);
    return *this;
}

HeaderDecl& HeaderDecl::rect(int x, int y, int w, int h)
{
    last().rect = QRect(x, y, w, h);
    return *this;
}

HeaderDecl& HeaderDecl::page(const QString& caption)
{
    last().page = caption;
    return *this;
}

HeaderDecl& HeaderDecl::items(const QStringList& texts)
{
    last().items = texts;
    return *this;
}

HeaderDecl& HeaderDecl::tag(int flags)
{
    // Flags accumulate by OR, so tag(4).tag(16) leaves 20.
    last().tag |= flags;
    return *this;
}

HeaderDecl& HeaderDecl::readOnly(bool on)
{
    last().readOnly = on;
    return *this;
}

HeaderDecl& HeaderDecl::required(bool on)
{
    last().required = on;
    return *this;
}

HeaderDecl& HeaderDecl::ownPage(const QString& caption)
{
    ownPages_ << caption;
    return *this;
}

QStringList HeaderDecl::pages() const
{
    QStringList out;
    // Pages are listed in order of first use. Fields without a page add the empty caption, which
    // is the first page. Own pages follow unless a field already used them.
    for (const auto& f : fields_)
        if (!out.contains(f.page))
            out << f.page;
    for (const QString& p : ownPages_)
        if (!out.contains(p))
            out << p;
    return out;
}

QString fieldNameOf(const QString& selectItem)
{
    QString item = selectItem.trimmed();
    // "expression as Alias" (the last " as ", any letter case)
    const int as = item.lastIndexOf(QRegularExpression(QStringLiteral("\\s+as\\s+"), QRegularExpression::CaseInsensitiveOption));
    // For "sum(B.Qty) as Total" the match starts at the space before "as". mid gives " as Total",
    // trimming and dropping two letters gives "Total". Without an alias, "A.CurCode" gives
    // "CurCode".
    if (as >= 0)
        item = item.mid(as).trimmed().mid(2).trimmed();
    else if (const int dot = item.lastIndexOf(QLatin1Char('.')); dot >= 0)
        item = item.mid(dot + 1);
    // A quoted name such as "\"Name\"" loses its quotes and becomes Name.
    if (item.size() >= 2 && item.startsWith(QLatin1Char('"')) && item.endsWith(QLatin1Char('"')))
        item = item.mid(1, item.size() - 2);
    return item;
}

ColumnsDecl& ColumnsDecl::column(const QString& item, const QString& title, int width)
{
    ColumnDecl c;
    // The whole item is kept for the select list, while the name is the field it yields.
    c.expr = item.trimmed();
    c.name = fieldNameOf(item);
    c.title = title;
    c.width = width;
    columns_.push_back(c);
    return *this;
}

ColumnsDecl& ColumnsDecl::column(const QString& item, const QString& title, Lookup lookup, int width)
{
    column(item, title, width);
    columns_.back().kind = Ctl::Lookup;
    columns_.back().lookup = std::move(lookup);
    return *this;
}

ColumnsDecl& ColumnsDecl::hidden(const QString& item)
{
    // A hidden column has an empty title and width 0.
    column(item, QString());
    columns_.back().visible = false;
    return *this;
}

bool ColumnsDecl::has(const QString& field) const
{
    // The comparison ignores case, so "curcode" finds the column declared as "A.CurCode".
    for (const auto& c : columns_)
        if (c.name.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

ColumnsDecl& ColumnsDecl::kind(Ctl k)
{
    // Unlike HeaderDecl, this does nothing when no column is declared yet.
    if (!columns_.empty())
        columns_.back().kind = k;
    return *this;
}

ColumnsDecl& ColumnsDecl::readOnly(bool on)
{
    if (!columns_.empty())
        columns_.back().readOnly = on;
    return *this;
}

ColumnsDecl& ColumnsDecl::tag(int flags)
{
    if (!columns_.empty())
        columns_.back().tag |= flags;
    return *this;
}

} // namespace kv
