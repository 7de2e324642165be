#pragma once
// Printing a module's reports from its windows: the checks every print command makes before
// the output window opens (the print right, the data to print, the reports available), and
// the place where the reports layer installs that window.
#include <QtCore/QStringList>
#include <functional>

namespace kv {

class DataSet;
class DBGrid;
class Session;

struct ReportPrintRequest {
    int modCode = 0;
    int kind = 0;                    // window kind: 0 list, 1 edit, 2 extra
    const DataSet* detail = nullptr; // the rows to print (exactly one of detail and grid)
    const DBGrid* grid = nullptr;    // or a grid: its data set's rows, in the grid's order
    const DataSet* header = nullptr; // the document's header, when there is one
    QStringList restrictedHeader, restrictedDetail; // price and amount fields the user may not see
    bool atOnce = false;             // the first report, one copy, the default printer, unseen
    int generalReport = 0;           // a general report's key (module code 999), run over its query
    // Outputs made: to a printer and to files (the edit window records them).
    int printed = 0, exported = 0;
};

// Checks the request and opens the output window on it.
void printModRpt(Session& s, ReportPrintRequest& r);
// A general report from the main window: the grant and the access right on 999, then the
// output window with its parameters.
void printGeneralReport(Session& s, int reportSid);

using ReportWindow = std::function<void(Session&, ReportPrintRequest&)>;
void setReportWindow(ReportWindow window);

// A grid's visible columns and rows, with its footer sums, exported to a workbook the user
// names (for users who may copy grid data).
void exportGrid(Session& s, const DBGrid& grid, const QString& name);
using GridExporter = std::function<void(Session&, const DBGrid&, const QString&)>;
void setGridExporter(GridExporter exporter);

inline constexpr int kGeneralReportModule = 999;

} // namespace kv
