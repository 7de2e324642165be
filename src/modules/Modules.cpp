#include "modules/Modules.h"

#include "framework/Windows.h"

namespace kv {

void registerBuiltInModules(WindowRegistry& registry)
{
    (void)registry;
}

} // namespace kv
