#pragma once
// The system settings: the one row of sys_Coinfo, loaded once when the logon dialog is created
// into process-wide values named like its columns.  A change takes effect after a restart.
#include <QtCore/QString>

namespace kv {

class Session;

struct SysSettings {
    // company
    int CoSid = 0;
    QString CoCode, CDesc, ServerName;
    QString CoPrnTitle1, CoPrnTitle2, CoPrnTitle3;
    // logon and session control
    int logPermission = 0;
    int SameUserLogMaxCount = 0;
    int AllowMaxDifMin = 0;
    QString Notice;
    int AutoClearEventDays = 0;
    int sysAutoClearNoticeDays = 0;
    int sysMaxUserNoticeLen = 50;
    bool OldVersionEnable = false, AutoUpdate = false;
    int UpdateType = 0;
    QString UpdatePath, UpdateBat;
    // query and expression control
    double qryInterval = 0;          // a fraction of a day, as loaded (milliseconds / 86 400 000)
    int qryRepeatCount = 0;
    bool ShowMsgToUser = false, LogErrorEvent = false, AllowRiskSQLText = false;
    int sysMaxMsgStrListCount = 20;
    // documents and edit windows
    int MaxDocHisLen = 2000, MaxDocMemoLen = 200;
    bool NoHisIfNoAppNeed = false, CloseAfterSaveIfNoAppNeed = false, HideDocInfoIfNoAppNeed = false,
         ProhibitChangeDocNum = false, ShowUserCodeInDocInfo = false, ChkAndChgMustDiff = false,
         ChkAndAppMustDiff = false, AppAndIvdMustDiff = false, AllowExpireInvDoc = false, AllowExpireFaDoc = false,
         EditFormAutoSize = false, EditFormKeepScale = false, AllowAdjustSysEditForm = false,
         sysFastMainFormula = false, sysFastCalcFormula = false, sysDisplayZeros = true, sysAllowCopyGridData = true;
    int maxImageSize = 500 * 1024;   // bytes, as loaded (KB × 1024)
    bool AutoImageSize = false;
    // reports
    bool sysUsesImageInRpt = false, sysRptNotDisplayZeros = false, sysRptDeleteMemo = false;
    int sysRptWarningPageCount = 0;
    // materials and finance
    QString FixedCur;
    double DefPayRate = 0, SSLevel = 0, MinProfitMargin = 0;
    int MaxBomLevel = 6, MfClassLen = 0, MfCodeLen = 0, MfRepCheckRate = 0;
    QString MfClassSeparator, MfCodeSeparator;
    bool CanChangeClassOfMaterial = false, UsePurPrvInfoForMat = false, dnExcess = false, purExcess = false,
         jobExcess = false, PmMpExcess = false, ForcePmPdInputBom = false;
    // human resources and attendance
    int MinKqCardDays = 0, MinRoomBedDays = 0, KqMinDaKaDif = 0, KqMinChiDao = 0, KqMinZaoTui = 0;
    QString KqTxtFormat, KqTxtDir, KqTxtBakDir;
    bool KqQkTypeExt = false;
};

// The settings load with its two checks (one home currency at most, exactly one settings row).
// Shows the failure's message and returns false.
bool loadSettings(Session& s);

} // namespace kv
