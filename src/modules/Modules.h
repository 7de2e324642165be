#pragma once
// The windows of the built-in modules, registered once at start-up.  Each module area adds
// its own registration function here.
namespace kv {
class WindowRegistry;
void registerBuiltInModules(WindowRegistry& registry);
} // namespace kv
