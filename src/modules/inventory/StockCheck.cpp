// Installs the stock sufficiency checks into the status workflow: every action that would take
// a location's, or a subcontractor's, stock of an item below zero is refused before its status
// is written.
#include "forms/ModuleKit.h"
#include "engine/Stock.h"
#include "engine/Workflow.h"

namespace kv {
namespace {

// The caption tells what the window waits for, and is given back however the check ends.
void withCaption(const DocActionContext& c, const QString& note, void (*check)(const DocActionContext&))
{
    struct Caption {
        QWidget& w;
        QString text;
        ~Caption() { w.setWindowTitle(text); }
    } caption{c.window, c.window.windowTitle()};
    c.window.setWindowTitle(caption.text + note);
    check(c);
}

void checkStock(const DocActionContext& c)
{
    // The base holds the periods' lock already (the action waits for a month-end that is
    // closing the period, and the month-end for the action: the closing stock misses none).
    if (!stockCheckColumn(c).isEmpty())
        withCaption(c, u"(正在检查物料库存量...)"_s, &CheckStockOnAction);
    if (!venStockCheckColumn(c).isEmpty())
        withCaption(c, u"(正在检查加工商物料库存量...)"_s, &CheckVenStockOnAction);
}

[[maybe_unused]] const bool kvStockCheck = (registerAvailabilityCheck(&checkStock), true);

} // namespace
} // namespace kv
