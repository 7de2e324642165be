/*
 * Keeps the installed report window and grid exporter as function-local statics, which the set
 * functions replace. The other functions check a request before handing it on. printModRpt checks
 * the print right, the data, the column limit, the available reports and the window. It then adds
 * the module's price fields to the restricted lists.
 */
#include "forms/ReportPrint.h"

#include "core/Errors.h"
#include "core/Services.h"
#include "core/Session.h"
#include "forms/DBGrid.h"
#include "engine/PriceFields.h"
#include "engine/ReportCatalogue.h"
#include "security/Rights.h"

namespace kv {

using namespace Qt::StringLiterals;

namespace {
// A function-local static is built on first use, so installing the window does not depend on the
// order in which files initialise their statics.
ReportWindow& window()
{
    static ReportWindow w;
    return w;
}
} // namespace

void setReportWindow(ReportWindow w) { window() = std::move(w); }

namespace {
GridExporter& exporter()
{
    static GridExporter e;
    return e;
}
} // namespace

void setGridExporter(GridExporter e) { exporter() = std::move(e); }

void exportGrid(Session& s, const DBGrid& grid, const QString& name)
{
    if (!s.canCopyGridData)
        refuse(s, u"错误，你未授权复制窗格内容.."_s);
    if (!exporter())
        refuse(s, u"导出功能不可用.."_s);
    exporter()(s, grid, name);
}

void printModRpt(Session& s, ReportPrintRequest& r)
{
    CheckAuthority(s, s.SysLogUserCode, u"Prn"_s, r.modCode, windowAuthorityLevel(r.modCode));
    // The two null tests compared: both null or both set raises the system error, so exactly one
    // source of rows reaches the window.
    if ((r.detail == nullptr) == (r.grid == nullptr))
        RaiseSysError(s, r.modCode, u"错误的printModRpt调用,pDataset和pDBGridEh参数必须有一个为空,而另一个非空"_s, 1);
    const DataSet* detail = r.detail ? r.detail : r.grid->dataSet();
    const bool noDetail = !detail || detail->isEmpty();
    const bool noHeader = !r.header || r.header->isEmpty();
    // Refuses only when the detail and the header are both missing or empty; either one alone
    // still goes to the window.
    if (noDetail && noHeader)
        refuse(s, u"没有数据供打印(可能是其它用户修改了记录...)"_s);
    if (detail && detail->fieldCount() > 255)
        RaiseSysError(s, r.modCode, u"查询数据列数多于255列.."_s, 0);
    if (availableModuleReports(s, r.modCode, r.kind).rows() == 0)
        refuse(s, u"没有设置可用报表.."_s);
    if (!window())
        refuse(s, u"报表输出窗口不可用.."_s);
    // The module's prices and amounts stay out of the output of users without the price right,
    // whatever the caller named.
    const PriceRestriction prices = PriceRestriction::forModule(s, r.modCode);
    // Adds each price field that the data set really has to the caller's list, skipping names
    // already there in any case, so the window gets the union of both.
    auto restrict = [&](QStringList& list, const DataSet* ds) {
        if (ds)
            for (const QString& f : prices.among(ds->fieldNames()))
                if (!list.contains(f, Qt::CaseInsensitive))
                    list << f;
    };
    restrict(r.restrictedDetail, detail);
    restrict(r.restrictedHeader, r.header);
    // Both counters start at zero for the window to fill.
    r.printed = r.exported = 0;
    window()(s, r);
}

void printGeneralReport(Session& s, int reportSid)
{
    if (!generalReportAllowed(s, reportSid))
        refuse(s, u"所选择的报表已经不存在或不允许使用.."_s);
    CheckAuthority(s, s.SysLogUserCode, u"Acs"_s, kGeneralReportModule);
    if (!window())
        refuse(s, u"报表输出窗口不可用.."_s);
    ReportPrintRequest r;
    r.modCode = kGeneralReportModule;
    r.generalReport = reportSid;
    window()(s, r);
}

} // namespace kv
