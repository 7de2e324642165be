/*
 * Loads the system settings into the session from the one row of sys_Coinfo, after checking that
 * at most one currency is marked as the fixed one. Each check that fails shows an error through
 * the session's prompter and returns false before any setting is written. Otherwise every field of
 * SysSettings is reset to its defaults and then filled from the column of the same name, with a
 * few conversions to the units the fields keep.
 */
#include "core/Settings.h"

#include "core/Db.h"
#include "core/Prompter.h"
#include "core/Session.h"

namespace kv {

bool loadSettings(Session& s)
{
    // Refuses when the statement reports two or more fixed-currency rows; no fixed currency at all
    // passes.
    if (s.db.exec(QStringLiteral("select curCode from Mf_Cur where IsFixedCur=1")) >= 2) {
        s.prompter.message(QStringLiteral("系统默认货币设置错误(默认货币数不可大于一)，请联络软件设计员.."), MsgKind::Error);
        return false;
    }
    // ServerName is the cluster_name setting when it is set and not empty, else the server's
    // address; over a Unix socket inet_server_addr() is null, so it falls back to 'local'.
    Result r = s.db.run(QStringLiteral(
        "select coalesce(nullif(current_setting('cluster_name', true), ''), host(inet_server_addr()), 'local') as ServerName, * "
        "from sys_Coinfo"));
    // Both an empty sys_Coinfo and several rows fail here, since every value below is read from
    // row 0.
    if (r.rows() != 1) {
        s.prompter.message(QStringLiteral("系统授权公司信息无效(公司数不为一)，请联络软件设计员.."), MsgKind::Error);
        return false;
    }
    // The four readers look each column up by name, so a column missing from sys_Coinfo yields an
    // empty string, 0 or false. That replaces the struct's own default: without the column,
    // sysMaxUserNoticeLen becomes 0 rather than 50.
    auto str = [&](const char* name) {
        int c = r.column(QLatin1String(name));
        return c < 0 ? QString() : r.text(0, c);
    };
    auto num = [&](const char* name) {
        int c = r.column(QLatin1String(name));
        return c < 0 ? 0.0 : r.value(0, c).toDouble();
    };
    auto integer = [&](const char* name) {
        int c = r.column(QLatin1String(name));
        return c < 0 ? 0 : r.value(0, c).toInt();
    };
    auto flag = [&](const char* name) {
        int c = r.column(QLatin1String(name));
        return c >= 0 && r.value(0, c).toBool();
    };
    // The reset makes the struct start from its defaults on every load, not from an earlier load's
    // values.
    SysSettings& v = s.settings;
    v = SysSettings{};
    v.CoSid = integer("Sid");
    v.ServerName = str("ServerName");
    // Codes, separators and update paths are trimmed of blanks; the descriptions, titles and
    // notice are kept as stored.
    v.CoCode = str("CoCode").trimmed();
    v.CDesc = str("CDesc");
    v.CoPrnTitle1 = str("CoPrnTitle1");
    v.CoPrnTitle2 = str("CoPrnTitle2");
    v.CoPrnTitle3 = str("CoPrnTitle3");
    v.logPermission = integer("logPermission");
    v.SameUserLogMaxCount = integer("SameUserLogMaxCount");
    v.AllowMaxDifMin = integer("AllowMaxDifMin");
    v.Notice = str("Notice");
    v.AutoClearEventDays = integer("AutoClearEventDays");
    v.sysAutoClearNoticeDays = integer("sysAutoClearNoticeDays");
    v.sysMaxUserNoticeLen = integer("sysMaxUserNoticeLen");
    v.OldVersionEnable = flag("OldVersionEnable");
    v.AutoUpdate = flag("AutoUpdate");
    v.UpdateType = integer("UpdateType");
    v.UpdatePath = str("UpdatePath").trimmed();
    v.UpdateBat = str("UpdateBat").trimmed();
    // The column holds milliseconds and the field holds a fraction of a day: 3 600 000 becomes 3
    // 600 000 / 86 400 000 ≈ 0.0417, one hour.
    v.qryInterval = num("qryInterval") / 86400000.0;
    v.qryRepeatCount = integer("qryRepeatCount");
    v.ShowMsgToUser = flag("ShowMsgToUser");
    v.LogErrorEvent = flag("LogErrorEvent");
    v.AllowRiskSQLText = flag("AllowRiskSQLText");
    v.sysMaxMsgStrListCount = integer("sysMaxMsgStrListCount");
    v.MaxDocHisLen = integer("MaxDocHisLen");
    v.MaxDocMemoLen = integer("MaxDocMemoLen");
    v.NoHisIfNoAppNeed = flag("NoHisIfNoAppNeed");
    v.CloseAfterSaveIfNoAppNeed = flag("CloseAfterSaveIfNoAppNeed");
    v.HideDocInfoIfNoAppNeed = flag("HideDocInfoIfNoAppNeed");
    v.ProhibitChangeDocNum = flag("ProhibitChangeDocNum");
    v.ShowUserCodeInDocInfo = flag("ShowUserCodeInDocInfo");
    v.ChkAndChgMustDiff = flag("ChkAndChgMustDiff");
    v.ChkAndAppMustDiff = flag("ChkAndAppMustDiff");
    v.AppAndIvdMustDiff = flag("AppAndIvdMustDiff");
    v.AllowExpireInvDoc = flag("AllowExpireInvDoc");
    v.AllowExpireFaDoc = flag("AllowExpireFaDoc");
    v.EditFormAutoSize = flag("EditFormAutoSize");
    v.EditFormKeepScale = flag("EditFormKeepScale");
    v.AllowAdjustSysEditForm = flag("AllowAdjustSysEditForm");
    v.sysFastMainFormula = flag("sysFastMainFormula");
    v.sysFastCalcFormula = flag("sysFastCalcFormula");
    v.sysDisplayZeros = flag("sysDisplayZeros");
    v.sysAllowCopyGridData = flag("sysAllowCopyGridData");
    // The column holds kilobytes and the field holds bytes: 500 becomes 512 000.
    v.maxImageSize = integer("maxImageSize") * 1024;
    v.AutoImageSize = flag("AutoImageSize");
    v.sysUsesImageInRpt = flag("sysUsesImageInRpt");
    v.sysRptNotDisplayZeros = flag("sysRptNotDisplayZeros");
    v.sysRptDeleteMemo = flag("sysRptDeleteMemo");
    v.sysRptWarningPageCount = integer("sysRptWarningPageCount"); // 0 when the column is missing
    v.FixedCur = str("FixedCur").trimmed();
    v.DefPayRate = num("DefPayRate");
    v.SSLevel = num("SSLevel");
    v.MinProfitMargin = num("MinProfitMargin");
    v.MaxBomLevel = integer("MaxBomLevel");
    v.MfClassLen = integer("MfClassLen");
    v.MfClassSeparator = str("MfClassSeparator").trimmed();
    v.MfCodeLen = integer("MfCodeLen");
    v.MfCodeSeparator = str("MfCodeSeparator").trimmed();
    v.MfRepCheckRate = integer("MfRepCheckRate");
    v.CanChangeClassOfMaterial = flag("CanChangeClassOfMaterial");
    v.UsePurPrvInfoForMat = flag("UsePurPrvInfoForMat");
    v.dnExcess = flag("dnExcess");
    v.purExcess = flag("purExcess");
    v.jobExcess = flag("jobExcess");
    v.PmMpExcess = flag("PmMpExcess");
    v.ForcePmPdInputBom = flag("ForcePmPdInputBom");
    v.MinKqCardDays = integer("MinKqCardDays");
    v.MinRoomBedDays = integer("MinRoomBedDays");
    v.KqMinDaKaDif = integer("KqMinDaKaDif");
    v.KqMinChiDao = integer("KqMinChiDao");
    v.KqMinZaoTui = integer("KqMinZaoTui");
    v.KqTxtFormat = str("KqTxtFormat");
    v.KqTxtDir = str("KqTxtDir");
    v.KqTxtBakDir = str("KqTxtBakDir");
    v.KqQkTypeExt = flag("KqQkTypeExt");
    return true;
}

} // namespace kv
