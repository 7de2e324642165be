/*
 * Registers list-window factories for two built-in modules; each factory call builds a new window.
 */
#include "modules/Modules.h"

#include "framework/Windows.h"
#include "modules/system/DocNum.h"
#include "modules/system/SysEventLog.h"

namespace kv {

void registerBuiltInModules(WindowRegistry& registry)
{
    registry.list(100130, [](Session& s) { return new TfrmDocNum(s); });
    registry.list(100140, [](Session& s) { return new TfrmSys_EventLog(s); });
}

} // namespace kv
