#pragma once
// Running a popup-menu command on behalf of a toolbar button or a shortcut.
class QAction;

namespace kv {

class Session;

// Lets the item's menu refresh its items first, then triggers the item when enabled; a
// disabled item is reported ("未能执行操作：" + caption) unless quiet.  An invisible item does
// nothing.
void RunMenuAction(Session& s, QAction* item, bool quiet);

} // namespace kv
