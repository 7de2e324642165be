#pragma once
// A further group of radio buttons in a list window's filter panel, beside the one the list
// base offers (useRadioGroup): choosing a button runs the list's conditions again, and the
// window's BuildConditions reads the choice.
#include <QtCore/QString>
#include <QtCore/QStringList>

class QButtonGroup;
class QGroupBox;

namespace kv {

class TqryBaseForm;

struct RadioFilter {
    QGroupBox* box = nullptr;
    QButtonGroup* group = nullptr;
    // The index of the checked button; the last one is checked at first.
    int choice() const;
    void choose(int index);
};

// Adds the group named `name` to the filter panel "Panel1" at `position` (-1: at the end).
RadioFilter addRadioFilter(TqryBaseForm& list, const QString& name, const QStringList& texts, int position = -1);

} // namespace kv
