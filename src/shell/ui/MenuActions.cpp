/*
 * Runs a menu command on behalf of a toolbar button or shortcut. Emitting aboutToShow on the first
 * QMenu that holds the action lets that menu update its items' states before isEnabled() is read.
 */
#include "shell/ui/MenuActions.h"

#include "core/Session.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

namespace kv {

void RunMenuAction(Session& s, QAction* item, bool quiet)
{
    if (!item || !item->isVisible())
        return;
    for (QObject* o : item->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o)) {
            Q_EMIT menu->aboutToShow();
            break;
        }
    if (item->isEnabled()) {
        item->trigger();
        return;
    }
    if (!quiet) {
        QString caption = item->text();
        caption.remove(QLatin1Char('&'));
        s.prompter.message(QStringLiteral("未能执行操作：\r\n") + caption, MsgKind::Warning);
    }
}

} // namespace kv
