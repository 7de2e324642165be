#pragma once
// The event-log viewer (module 100140): the event log by user, event type and date, and
// clearing it.
#include "framework/QryBaseForm.h"

namespace kv {

class TfrmSys_EventLog : public TqryBaseForm {
    Q_OBJECT
public:
    explicit TfrmSys_EventLog(Session& s);
    QAction* ClearAction = nullptr;
    // "清除": the whole log, after the delete right and a confirmation.
    void ClearClick();

protected:
    void FormShow() override;
    void BuildConditions(bool requery) override;
};

} // namespace kv
