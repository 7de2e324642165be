#pragma once
// Small routines the module windows use on their controls and data.
#include <QtCore/QString>

class QDateTimeEdit;
class QObject;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kv {

class DataSet;
class DBGrid;
class Session;

// Shows the message and stops the command when the condition holds.
void StopIf(Session& s, bool condition, const QString& message);
// Position (1-based) of `part` in `text` ignoring case; 0 when absent.
int PosNoCase(const QString& part, const QString& text);
// 'YYYY-MM-DD'.
QString QuotedDateStr(const QDate& d);
// Keeps a date picker between the first and the last date users may enter.
void LimitDatePicker(QDateTimeEdit* picker);
// A component by name inside a container (pages included), any letter case; none when absent.
QWidget* FindPageComponent(QWidget* container, const QString& name);
// Read-only tree, selection always shown, with "全部展开" and "全部折叠" in its context menu.
void SetTreeViewEvents(QTreeWidget* tree);
// Children of `parent` from a query with the column NodeStr (and StateIndex when present).
void AddTreeNodeBySQLText(Session& s, QTreeWidget* tree, QTreeWidgetItem* parent, const QString& sql);
// Every data control in `control` (itself included) read-only or editable: controls that
// manage their own state (flag 1) are skipped; flag 4 keeps a control read-only while an
// existing document is edited, flags 16 and 512 always.  Read-only controls look grey.
void SetReadOnlyState(QWidget* control, bool readOnly, bool existingDocument = true);
// Read-only controls (and those that manage their own state) leave the tab order.
void SetReadOnlyTabStop(QWidget* container);
// Re-opens a data set keeping its local sort; then the row with `sid` when found, else the
// old row number plus `offset`.
void RefreshDataSetKeepPos(DataSet& ds, int offset, int sid);

// Copies a grid's selection (the focused cell, the selected rectangle with a title row …) as
// tab-separated text, when the user may copy grid contents; refuses otherwise.
void CopyGridText(Session& s, DBGrid& g);

} // namespace kv
