#pragma once
// Modules: every business function has an integer module code; its registry row (sys_ModList),
// its numbering record with the document settings (sys_docNum) and the rights of the user's
// group (sys_Authorize) are read together when one of its windows opens.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <vector>

namespace kv {

class Session;

// Codes of user-defined modules lie in this range; everything else is built in.
inline bool isUserModuleCode(int code) { return code >= 99100000 && code <= 99800000; }

// The rights flags of one group on one module.
struct ModuleRights {
    bool Acs = false, Ins = false, Chg = false, Del = false, Prn = false, App = false, Chk = false, Prc = false,
         Other = false;
};

// A document module's settings from its numbering record (sys_docNum), read with the module:
// the workflow, what may be done with documents in flow, and their effect on stock and
// finance.  All off without a record.
struct DocSettings {
    bool hasDocNum = false;
    bool needApp = false, NoCheckNeed = false, DocInFlowCanModify = false, DocInFlowCanDelete = false,
         canResetStatus = false, FaMainAmt = false;
    int IOType = 0, VenIOType = 0, FaType = 0;
    QString FaClass;
    // Documents go through the check-and-approve workflow.
    bool MustApp() const { return needApp; }
};

struct ModuleRecord : DocSettings {
    int Sid = 0;
    int ModCode = 0;
    QString CDesc, GrpCode, DocType;
    bool ModType = false;   // true: a query module (list only)
    bool IsSet = true, IsUserMod = false;
    QString TblName, ItemTblName, ItemTblDesc;
    int ItemMaxCount = 999;  // 1..999
    QString KeyFldName, KeyFldCDesc, ItemKeyFldName, ItemKeyFldCDesc;
    bool CheckKey = false, CheckItemKey = false;
    QString DocFldName, DateFldName, LocFldName, XLocFldName, UnitFldName, DeptFldName;
    QString PrcFldNameA, AmtFldNameA, PrcFldNameB, AmtFldNameB;
    QString ItemPrcFldNameA, ItemAmtFldNameA, ItemPrcFldNameB, ItemAmtFldNameB;
    bool UseExtendButton = false, UseLevelControl = false;
    QString BaseDocFilter, BaseTreeQryStr, BaseTreeFldName;
    // rights of the session's group
    ModuleRights rights;

    bool isDocumentModule() const { return !ModType; }
    // The number takes the key column's value (":KEYCODE") when the key is a business code,
    // neither the number itself nor the row key.
    bool UseDocNumKey() const
    {
        const QString k = KeyFldName.trimmed().toUpper();
        return !k.isEmpty() && k != QLatin1String("DOCNUM") && k != QLatin1String("SID");
    }
    // Upper-cased price and amount columns of the header and of the items.
    QStringList headerPriceColumns() const;
    QStringList itemPriceColumns() const;
};

// `ItemMaxCount` values outside 1..999 mean 999.
int effectiveItemMaxCount(int stored);

// The registry row of the module with its numbering record and the rights of the session's
// group; none when the registry has no row for the code.
std::optional<ModuleRecord> readModule(Session& s, int modCode);

// The windows each built-in module has, by class name.
struct BuiltInModule {
    int code;
    const char* list;
    const char* edit;
    std::vector<const char*> views;
    std::vector<const char*> others;
};
const std::vector<BuiltInModule>& builtInModules();
const BuiltInModule* builtInModule(int code);

} // namespace kv
