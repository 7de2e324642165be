/*
 * Helpers that edit windows and lists call, with no shared state. Each works only on the session,
 * widgets or data set passed in, and most return at once on a null widget. They cover refusals,
 * case-insensitive search, SQL date text and date picker limits. They also find a named widget
 * across tab pages, fill and set up tree views, switch controls to read-only and drop them from
 * the Tab order. The last two requery a data set while keeping its place and copy grid text after
 * a permission check.
 */
#include "forms/Helpers.h"

#include "core/Constants.h"
#include "core/DataSet.h"
#include "core/Db.h"
#include "core/Errors.h"
#include "core/SqlText.h"
#include "forms/DBGrid.h"
#include "engine/Declare.h"
#include "forms/Windows.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlGuard.h"

#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>

namespace kv {

void StopIf(Session& s, bool condition, const QString& message)
{
    if (condition)
        refuse(s, message);
}

// The position is 1-based: "b" in "ABC" gives 2, and a missing part gives 0 (-1 + 1).
int PosNoCase(const QString& part, const QString& text) { return int(text.indexOf(part, 0, Qt::CaseInsensitive)) + 1; }

QString QuotedDateStr(const QDate& d) { return sql::quoted(d); }

void LimitDatePicker(QDateTimeEdit* picker)
{
    if (!picker)
        return;
    picker->setMinimumDateTime(InputMinDate());
    const bool timeKind = picker->displayedSections() & (QDateTimeEdit::HourSection | QDateTimeEdit::MinuteSection);
    // A picker showing hours or minutes may go up to 23:59 on the last allowed day. A date-only
    // picker takes the limit as it is.
    picker->setMaximumDateTime(timeKind ? QDateTime(InputMaxDate().date(), QTime(23, 59)) : InputMaxDate());
}

QWidget* FindPageComponent(QWidget* container, const QString& name)
{
    if (!container)
        return nullptr;
    // In a tab widget, each page is searched in turn and the first match wins. Nothing else in the
    // tab widget is searched.
    if (auto* tabs = qobject_cast<QTabWidget*>(container)) {
        for (int i = 0; i < tabs->count(); ++i)
            if (QWidget* w = FindPageComponent(tabs->widget(i), name))
                return w;
        return nullptr;
    }
    if (auto* w = container->findChild<QWidget*>(name))
        return w;
    // An exact name may be found at any depth, but a name differing only in case is matched only
    // among direct children.
    for (QWidget* w : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

void SetTreeViewEvents(QTreeWidget* tree)
{
    if (!tree)
        return;
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setExpandsOnDoubleClick(false);
    tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    bool hasExpand = false;
    for (QAction* a : tree->actions())
        hasExpand = hasExpand || a->text() == QStringLiteral("全部展开");
    // The actions are looked up by their text, so a second call adds no second pair to the context
    // menu.
    if (!hasExpand) {
        auto* expand = new QAction(QStringLiteral("全部展开"), tree);
        QObject::connect(expand, &QAction::triggered, tree, &QTreeWidget::expandAll);
        auto* collapse = new QAction(QStringLiteral("全部折叠"), tree);
        QObject::connect(collapse, &QAction::triggered, tree, &QTreeWidget::collapseAll);
        tree->addAction(expand);
        tree->addAction(collapse);
    }
}

void AddTreeNodeBySQLText(Session& s, QTreeWidget* tree, QTreeWidgetItem* parent, const QString& sqlText)
{
    Result r = runUserSqlOrReport(s, 0, sqlText, QStringLiteral("无效的AddTreeNodeBySQLText调用，aSQLText查询参数错误：\r\n"));
    // The query must return a NodeStr column; StateIndex is optional and is kept under UserRole.
    const int text = r.column(QStringLiteral("NodeStr"));
    if (text < 0)
        RaiseSysError(s, 0, QStringLiteral("无效的AddTreeNodeBySQLText调用，aSQLText内没有找到NodeStr字段"), 1);
    const int state = r.column(QStringLiteral("StateIndex"));
    for (int i = 0; i < r.rows(); ++i) {
        // Each result row becomes one item, all at the same level, under the given parent or at
        // the top of the tree.
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, r.text(i, text));
        if (state >= 0)
            item->setData(0, Qt::UserRole, r.value(i, state));
    }
}

void SetReadOnlyState(QWidget* control, bool readOnly, bool existingDocument)
{
    if (!control)
        return;
    QList<QWidget*> all = control->findChildren<QWidget*>();
    all.prepend(control);
    // The control itself comes first, then all its descendants. A widget flagged as managing its
    // own read-only state is skipped.
    for (QWidget* w : all) {
        const int tag = w->property("Tag").toInt();
        if (tag & kTagOwnReadOnly)
            continue;
        // A widget becomes read-only when everything is read-only, when it is for new documents
        // only and the document exists, or when a formula flag is set.
        const bool ro = readOnly || ((tag & kTagNewOnly) && existingDocument) || (tag & (kTagFormulaRO | kTagFormulaRO2));
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            if (ro && !e->isReadOnly())
                e->setModified(false); // no undo across the switch
            e->setReadOnly(ro);
        } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
            m->setReadOnly(ro);
            m->viewport()->setCursor(ro ? Qt::ArrowCursor : Qt::IBeamCursor);
        } else if (auto* sp = qobject_cast<QAbstractSpinBox*>(w)) {
            sp->setReadOnly(ro);
        } else if (auto* g = qobject_cast<DBGrid*>(w)) {
            g->setReadOnly(ro);
        } else if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w)) {
            // Push buttons stay enabled; check boxes, radio buttons and combos are disabled
            // instead, as they have no read-only mode.
            if (!qobject_cast<QPushButton*>(w))
                w->setEnabled(!ro);
        } else {
            // Other widget kinds keep both their state and their palette.
            continue;
        }
        // Read-only boxes look grey; those that keep the grey look (flag 2) stay so.
        QPalette p = w->palette();
        const bool grey = ro || (tag & kTagKeepGrey);
        // Grey is the widget's own window colour; otherwise the application's base colour comes
        // back.
        p.setColor(QPalette::Base, grey ? w->palette().color(QPalette::Window) : QApplication::palette().color(QPalette::Base));
        w->setPalette(p);
    }
}

void SetReadOnlyTabStop(QWidget* container)
{
    if (!container)
        return;
    for (QWidget* w : container->findChildren<QWidget*>()) {
        bool ro = false;
        if (auto* e = qobject_cast<QLineEdit*>(w))
            ro = e->isReadOnly();
        else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
            ro = m->isReadOnly();
        else if (auto* sp = qobject_cast<QAbstractSpinBox*>(w))
            ro = sp->isReadOnly();
        else
            ro = HasTagFlag(w, kTagOwnReadOnly);
        // Read-only widgets still take focus on a click, but Tab skips them. Writable widgets are
        // left as they are, so a widget is never put back into the Tab order here.
        if (ro)
            w->setFocusPolicy(Qt::ClickFocus);
    }
}

void RefreshDataSetKeepPos(DataSet& ds, int offset, int sid)
{
    const int row = ds.row();
    const QString sort = ds.sort();
    // The old row and sort are read before the requery.
    ds.requery();
    if (!sort.isEmpty())
        ds.setSort(sort);
    // A positive sid found in a Sid field wins. Otherwise the old row plus offset is used, so row
    // 4 with offset -1 lands on row 3.
    if (sid > 0 && ds.hasField(QStringLiteral("Sid")) && ds.locate(QStringLiteral("Sid"), sid))
        return;
    if (!ds.isEmpty())
        ds.moveTo(row + offset);
}

void CopyGridText(Session& s, DBGrid& g)
{
    // The session's permission is checked before the grid's selection goes to the clipboard.
    if (!s.canCopyGridData)
        refuse(s, QStringLiteral("错误，你未授权复制窗格内容.."));
    QGuiApplication::clipboard()->setText(g.selectionText());
}

} // namespace kv
