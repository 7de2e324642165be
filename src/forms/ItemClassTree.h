#pragma once
// The item class tree that the item class and item lists and the item search show beside
// their rows: the root "全部", its two fixed children "通用品" (class type 0) and "专用品"
// (class type 1), and below each the classes of that type, every node "SerCode(CDesc)".
// Selecting a node filters the rows to its class type or to the class and its subclasses.
#include <QtCore/QString>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class Session;

struct ItemClassNode {
    enum Kind { None, Root, Top, Class };
    Kind kind = None;
    int serType = 0;     // of the tree the node is in
    QString code;        // a class node's SerCode
    int level = 0;       // depth: 0 the root, 1 the two trees, 2 the top-level classes …
};

// The node as the filters and the new-record defaults read it (kind None without a node).
ItemClassNode itemClassNode(const QTreeWidgetItem* item);
// The whole tree, expanded to its two fixed children; the root is selected.
void loadItemClassTree(Session& s, QTreeWidget* tree);
// Reloads the children of a node (its subclasses as they are now), keeping what was expanded.
void reloadItemClassNode(Session& s, QTreeWidgetItem* item);
// The class node with the code (any letter case), or nullptr.
QTreeWidgetItem* findItemClassNode(QTreeWidget* tree, const QString& code);

// The SQL condition selecting rows under a class: `column` equal to the code, or, below it,
// the code and the class separator and more.  Without a separator every code that begins with
// the class code (subclass codes cannot be told from longer sibling codes then).
QString itemClassSubtreeSql(Session& s, const QString& column, const QString& code);
// The condition a node puts on rows whose class type and class are in the columns given: the
// class type under one of the two trees, the class and its subclasses under a class, an
// empty condition at the root.
QString itemClassNodeSql(Session& s, const ItemClassNode& node, const QString& serTypeColumn, const QString& upCodeColumn);
// The same as a data set filter text (core/DataSetFilter.h).
QString itemClassSubtreeFilter(Session& s, const QString& field, const QString& code);

} // namespace kv

namespace kv {
// The tree's popup entry "刷新": reloads the selected node, then runs `after`.
void addItemClassTreeRefresh(Session& s, QTreeWidget* tree, const std::function<void()>& after = {});
} // namespace kv
