// Installs the stock sufficiency check into the status workflow: every action that would take
// a location's stock of an item below zero is refused before its status is written.
#include "framework/ModuleKit.h"
#include "framework/Stock.h"
#include "framework/Workflow.h"

namespace kv {
namespace {

void checkStock(const DocActionContext& c)
{
    if (stockCheckColumn(c).isEmpty())
        return;
    // The caption tells what the window waits for, and is given back however the check ends.
    struct Caption {
        QWidget& w;
        QString text;
        ~Caption() { w.setWindowTitle(text); }
    } caption{c.window, c.window.windowTitle()};
    c.window.setWindowTitle(caption.text + u"(正在检查物料库存量...)"_s);
    CheckStockOnAction(c);
}

[[maybe_unused]] const bool kvStockCheck = (registerAvailabilityCheck(&checkStock), true);

} // namespace
} // namespace kv
