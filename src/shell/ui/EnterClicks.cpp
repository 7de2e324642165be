/*
 * An event filter parented to the button, so it is destroyed with it, turns Return or keypad Enter
 * into a click.
 */
#include "shell/ui/EnterClicks.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>

namespace kv {

void EnterClicks::install(QAbstractButton* button)
{
    button->installEventFilter(new EnterClicks(button));
}

bool EnterClicks::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            static_cast<QAbstractButton*>(watched)->click();
            // The key is consumed and goes no further.
            return true;
        }
    }
    return false;
}

} // namespace kv
