/*
 * Builds an extra radio-button group inside a list window's filter panel and returns a RadioFilter
 * handle whose choice() and choose() read and set the checked button by its position in texts.
 */
#include "forms/RadioFilter.h"

#include "forms/QryBaseForm.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QRadioButton>

namespace kv {

int RadioFilter::choice() const { return group->checkedId(); }

void RadioFilter::choose(int index) { group->button(index)->setChecked(true); }

RadioFilter addRadioFilter(TqryBaseForm& list, const QString& name, const QStringList& texts, int position)
{
    auto* panel = list.findChild<QWidget*>(QStringLiteral("Panel1"));
    RadioFilter r;
    r.box = new QGroupBox(panel);
    r.box->setObjectName(name);
    auto* l = new QHBoxLayout(r.box);
    l->setContentsMargins(4, 0, 4, 0);
    r.group = new QButtonGroup(r.box);
    for (int i = 0; i < texts.size(); ++i) {
        auto* b = new QRadioButton(texts[i], r.box);
        // The button's id is its index in texts, so choice() returns that position and
        // choose(index) finds the button by it.
        r.group->addButton(b, i);
        l->addWidget(b);
    }
    // The last button starts checked, so choice() returns the last index before any click.
    r.group->button(int(texts.size()) - 1)->setChecked(true);
    static_cast<QHBoxLayout*>(panel->layout())->insertWidget(position, r.box);
    // Clicks before the window's first show do nothing; after it, each click reruns the list's
    // conditions with a requery through runCommand.
    QObject::connect(r.group, &QButtonGroup::idClicked, &list, [&list] {
        if (list.shownOnce())
            runCommand(list.session(), [&] { list.runConditions(true); });
    });
    return r;
}

} // namespace kv
