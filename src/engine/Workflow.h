#pragma once
// The status workflow of documents: what the action codes mean, and the availability checks
// (stock, funds) that other areas install and the workflow runs before an action is written.
#include <QtCore/QDate>
#include <QtCore/QString>
#include <functional>
#include <vector>

namespace kv {

class Session;
class TEditBaseForm;
struct ModuleRecord;

// An action's code: the tens digit is the status it starts from, the units digit the status
// it leads to.
inline int actionFrom(int actCode) { return actCode / 10; }
inline int actionTo(int actCode) { return actCode % 10; }

// What an availability check is told about the action about to be written.
struct DocActionContext {
    Session& s;
    TEditBaseForm& window;
    const ModuleRecord& module;
    int actCode;
    int docSid;
    QString docNum;
    QDate docDate; // the module's date column, invalid without one
};

// A check that refuses (a message, then a silent stop) when the action would leave a stock or
// a fund below zero.  Installed once by the area that keeps the stock or the funds.
using AvailabilityCheck = std::function<void(const DocActionContext&)>;
void registerAvailabilityCheck(AvailabilityCheck check);
const std::vector<AvailabilityCheck>& availabilityChecks();

} // namespace kv
