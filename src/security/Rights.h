#pragma once
// The rights model: what a user group may do in each module (sys_Authorize), what a user may
// do at each stock location (sys_AuthorizeLoc) and for each department (sys_AuthorizeDept),
// the two identities above them (group Admins, user sys), the central check, the fragments
// every list appends, the automatic grants, and the editing rules of a rights row.
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kv {

class DataSet;
class Session;

// The ten flags, in the order the rights grids show them.
const QStringList& rightsFlags();
// The flag with its canonical spelling ("acs" → "Acs"); empty when it is none.
QString canonicalFlag(const QString& flag);

bool IsAdminGroupCode(Session& s, const QString& groupCode, bool quiet = true, bool stop = false);
bool IsSysUser(Session& s, const QString& userCode, bool quiet = true, bool stop = false);

// Authority levels of list windows: 0 rights only, 1 administrators' group, 2 only sys.
int windowAuthorityLevel(int modCode);

// The central check.  With `stop` a refusal stops the command after its message; `quiet`
// suppresses the message (a price right never gives one).
bool CheckAuthority(Session& s, const QString& userCode, const QString& flag, int modCode, int level = 0,
                    const QString& deptCode = {}, bool stop = true, bool quiet = false, const QString& locCode = {});

// AuthModFilter, AuthLocFilter and AuthDeptFilter of the logged-on user.
void buildRightsFragments(Session& s);

// Rows with every flag off for new keys; the administrators' group gets everything on a new
// module.  0 / empty means "all".
void AutoNewModAuth(Session& s, int newModCode, const QString& newUserGroupCode);
void AutoNewLocAuth(Session& s, const QString& newLocCode, const QString& newUserCode);
void AutoNewDeptAuth(Session& s, const QString& newDeptCode, const QString& newUserCode);

// Editing a rights row (the current record of a rights grid's data set):
// after the user switched `flag`, the flags that follow it;
void rightsFlagChanged(DataSet& row, const QString& flag);
// before the row is saved (location and department rows: Prc follows Acs), Ful derived;
void beforeSaveRightsRow(DataSet& row, bool locationOrDepartment);
// a title click with Ctrl (on) or Shift (off): every row shown.  Refused while the grid shows
// only granted rows.
void setFlagForAll(Session& s, DataSet& grid, const QString& flag, bool on, bool locationOrDepartment,
                   bool showingOnlyGranted);

} // namespace kv
