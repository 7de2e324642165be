#pragma once
// Enter on a focused push button presses it.  Dialogs whose line edits move the focus on
// Enter ("Enter moves to the next control") keep their buttons from being default buttons, so
// Enter in an edit box never presses one by surprise; this gives the buttons Enter back.
#include <QtCore/QObject>

class QAbstractButton;

namespace kv {

class EnterClicks : public QObject {
public:
    static void install(QAbstractButton* button);

protected:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

} // namespace kv
