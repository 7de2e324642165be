#pragma once
// The document-status filter of a list window ("文件状态过滤"): the statuses the list shows.
#include <QtCore/QString>

namespace kv {

class Session;
class TqryBaseForm;

// The chosen statuses: their codes joined by "," and their names joined by ";", both empty
// when every status (or none) is chosen.
struct DocStatusChoice {
    QString codes;
    QString texts;
};

// Shows the dialog over the list's current choice; returns false when the user cancelled.
bool TfrmFormDocStatus(Session& s, const QString& currentCodes, DocStatusChoice& choice);
// The dialog for the list window, which then shows the chosen statuses.
void editDocStatusFilter(Session& s, TqryBaseForm& list);

} // namespace kv
