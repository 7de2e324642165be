/*
 * Builds and searches the item class tree and turns its nodes into SQL or filter conditions. Each
 * node keeps its kind, class type and code in private data roles; itemClassNode reads them back
 * and counts the node's depth from its parents. loadItemClassTree rebuilds everything under a
 * fresh root, and reloadItemClassNode rebuilds one node's children. Both first collect the
 * lower-cased codes of expanded nodes so the rebuilt nodes reopen as before. fill reads one tree
 * or subtree in a single query and hangs the rows under their parents in memory.
 */
#include "forms/ItemClassTree.h"

#include "core/Db.h"
#include "core/Session.h"
#include "core/Services.h"
#include "core/SqlText.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtGui/QAction>
#include <QtWidgets/QTreeWidget>

namespace kv {
namespace {

// Roles above Qt::UserRole, which setNode keeps for the state index.
constexpr int kKindRole = Qt::UserRole + 10;
constexpr int kTypeRole = Qt::UserRole + 11;
constexpr int kCodeRole = Qt::UserRole + 12;

struct ClassRow {
    QString code, name, upCode;
    // Class type of the row: 0 for the "通用品" tree, 1 for "专用品".
    int serType = 0;
};

// Every class of one tree, or those below one code, in code order.
std::vector<ClassRow> readClasses(Session& s, int serType, const QString& below)
{
    // Parameters are bound in order; only serType is bound, because the subtree condition carries
    // its code as quoted text.
    QString sql = QStringLiteral("select SerCode::text, CDesc, UpCode::text, SerType from MF_ItemClass where SerType = ?");
    QVariantList params{serType};
    if (!below.isEmpty()) {
        // The condition is on UpCode, so rows are the classes whose parent is `below` or lies
        // under it, not `below` itself.
        sql += QStringLiteral(" and " ) + itemClassSubtreeSql(s, QStringLiteral("UpCode"), below);
    }
    sql += QStringLiteral(" order by SerCode");
    Result r = s.db.run(sql, params);
    std::vector<ClassRow> out;
    out.reserve(r.rows());
    for (int i = 0; i < r.rows(); ++i)
        out.push_back({r.text(i, 0), r.text(i, 1), r.text(i, 2), r.value(i, 3).toInt()});
    return out;
}

void setNode(QTreeWidgetItem* item, ItemClassNode::Kind kind, int serType, const QString& code)
{
    item->setData(0, kKindRole, int(kind));
    item->setData(0, kTypeRole, serType);
    item->setData(0, kCodeRole, code);
    // The length of the class code, as the node's state index.
    item->setData(0, Qt::UserRole, int(code.size()));
}

// Records the codes of expanded descendants, not of `item` itself, lower-cased so the lookup
// ignores letter case.
void expandedCodes(QTreeWidgetItem* item, QSet<QString>& out)
{
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* c = item->child(i);
        if (c->isExpanded())
            out.insert(c->data(0, kCodeRole).toString().toLower());
        expandedCodes(c, out);
    }
}

// Adds the classes below `parent` (whose code is `parentCode`, empty for a top node).
void addChildren(QTreeWidgetItem* parent, int serType, const QString& parentCode, const QHash<QString, std::vector<const ClassRow*>>& byParent,
                 const QSet<QString>& expanded)
{
    // Keys are lower-cased parent codes; the top level of a tree is keyed by the empty code.
    const auto it = byParent.find(parentCode.toLower());
    if (it == byParent.end())
        return;
    for (const ClassRow* r : *it) {
        auto* node = new QTreeWidgetItem(parent, QStringList{r->code + QStringLiteral("(") + r->name + QStringLiteral(")")});
        setNode(node, ItemClassNode::Class, serType, r->code);
        addChildren(node, serType, r->code, byParent, expanded);
        // Expanded only after its children exist; a node without children would have nothing to
        // show.
        if (expanded.contains(r->code.toLower()))
            node->setExpanded(true);
    }
}

void fill(Session& s, QTreeWidgetItem* item, const QSet<QString>& expanded)
{
    const ItemClassNode n = itemClassNode(item);
    // Old children are deleted before the rebuild; `expanded` must be collected first.
    qDeleteAll(item->takeChildren());
    if (n.kind == ItemClassNode::Root) {
        // Type 0 is "通用品" and type 1 is "专用品"; each is filled as a Top node, so it receives every
        // class of its type.
        for (int t = 0; t < 2; ++t) {
            auto* top = new QTreeWidgetItem(item, QStringList{t == 0 ? QStringLiteral("通用品") : QStringLiteral("专用品")});
            setNode(top, ItemClassNode::Top, t, {});
            fill(s, top, expanded);
            top->setExpanded(true);
        }
        return;
    }
    // One query for the whole subtree, hung under its parents in memory: the tree of a few
    // thousand classes loads at once instead of one statement per node.
    const std::vector<ClassRow> rows = readClasses(s, n.serType, n.kind == ItemClassNode::Class ? n.code : QString());
    // The pointers refer into `rows`, which stays unchanged and alive until addChildren returns.
    QHash<QString, std::vector<const ClassRow*>> byParent;
    for (const ClassRow& r : rows)
        byParent[r.upCode.toLower()].push_back(&r);
    addChildren(item, n.serType, n.kind == ItemClassNode::Class ? n.code : QString(), byParent, expanded);
}

QTreeWidgetItem* find(QTreeWidgetItem* item, const QString& code)
{
    // Depth-first, so the first match in tree order wins; the root and the two fixed nodes never
    // match.
    if (item->data(0, kKindRole).toInt() == ItemClassNode::Class && item->data(0, kCodeRole).toString().compare(code, Qt::CaseInsensitive) == 0)
        return item;
    for (int i = 0; i < item->childCount(); ++i)
        if (QTreeWidgetItem* f = find(item->child(i), code))
            return f;
    return nullptr;
}

// A like pattern matching `text` literally (the default escape character is the backslash).
QString likeLiteral(const QString& text)
{
    // Escapes %, _ and backslash: "10%_A" becomes "10\%\_A".
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace

ItemClassNode itemClassNode(const QTreeWidgetItem* item)
{
    ItemClassNode n;
    if (!item)
        return n;
    n.kind = ItemClassNode::Kind(item->data(0, kKindRole).toInt());
    n.serType = item->data(0, kTypeRole).toInt();
    n.code = item->data(0, kCodeRole).toString();
    // The root has no parent and gets level 0; a top-level class gets 2.
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        ++n.level;
    return n;
}

void loadItemClassTree(Session& s, QTreeWidget* tree)
{
    QSet<QString> expanded;
    // Expansion is gathered from under the old root before clear() deletes the items.
    if (tree->topLevelItemCount() > 0)
        expandedCodes(tree->topLevelItem(0), expanded);
    tree->clear();
    auto* root = new QTreeWidgetItem(tree, QStringList{QStringLiteral("全部")});
    setNode(root, ItemClassNode::Root, 0, {});
    fill(s, root, expanded);
    // Only the root and the two fixed nodes are always open; classes reopen from `expanded`.
    root->setExpanded(true);
    tree->setCurrentItem(root);
}

void reloadItemClassNode(Session& s, QTreeWidgetItem* item)
{
    if (!item)
        return;
    QSet<QString> expanded;
    // Only the node's own descendants are collected, since the rest of the tree is untouched.
    expandedCodes(item, expanded);
    fill(s, item, expanded);
}

QTreeWidgetItem* findItemClassNode(QTreeWidget* tree, const QString& code)
{
    return tree->topLevelItemCount() > 0 ? find(tree->topLevelItem(0), code) : nullptr;
}

QString itemClassNodeSql(Session& s, const ItemClassNode& node, const QString& serTypeColumn, const QString& upCodeColumn)
{
    // Example: a "专用品" node gives "SerType=1" when serTypeColumn is SerType.
    if (node.kind == ItemClassNode::Top)
        return serTypeColumn + QStringLiteral("=") + QString::number(node.serType);
    if (node.kind == ItemClassNode::Class)
        return itemClassSubtreeSql(s, upCodeColumn, node.code);
    return {};
}

QString itemClassSubtreeSql(Session& s, const QString& column, const QString& code)
{
    const QString sep = s.settings.MfClassSeparator;
    if (sep.isEmpty())
        return QStringLiteral("(") + column + QStringLiteral(" like ") + sql::quoted(likeLiteral(code) + QStringLiteral("%")) + QStringLiteral(")");
    // With separator ".": code "A_1" gives ((col = 'A_1') or (col like 'A\_1.%')).
    return QStringLiteral("((") + column + QStringLiteral(" = ") + sql::quoted(code) + QStringLiteral(") or (") + column + QStringLiteral(" like ")
           + sql::quoted(likeLiteral(code + sep) + QStringLiteral("%")) + QStringLiteral("))");
}

QString itemClassSubtreeFilter(Session& s, const QString& field, const QString& code)
{
    // The filter's like knows no escape: a code is compared whole, and its subclasses by the
    // code and separator they begin with.
    const QString sep = s.settings.MfClassSeparator;
    // Example with separator "-": code "01" gives ((field = '01') or (field like '01-%')).
    if (sep.isEmpty())
        return QStringLiteral("(") + field + QStringLiteral(" like ") + sql::quoted(code + QStringLiteral("%")) + QStringLiteral(")");
    return QStringLiteral("((") + field + QStringLiteral(" = ") + sql::quoted(code) + QStringLiteral(") or (") + field + QStringLiteral(" like ")
           + sql::quoted(code + sep + QStringLiteral("%")) + QStringLiteral("))");
}

} // namespace kv

namespace kv {

void addItemClassTreeRefresh(Session& s, QTreeWidget* tree, const std::function<void()>& after)
{
    // The action is a child of the tree, so it is destroyed with it.
    auto* refresh = new QAction(QStringLiteral("刷新"), tree);
    refresh->setObjectName(QStringLiteral("TreePM_Refresh"));
    // `s` is captured by reference and must outlive the tree; `after` is captured as a copy.
    QObject::connect(refresh, &QAction::triggered, tree, [&s, tree, after] {
        runCommand(s, [&] {
            // The current node is reloaded, or nothing when none is selected; `after` runs only
            // when the reload did not throw.
            reloadItemClassNode(s, tree->currentItem());
            if (after)
                after();
        });
    });
    tree->addAction(refresh);
}

} // namespace kv
