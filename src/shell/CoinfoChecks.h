#pragma once
// The save checks of the system settings window, as routines the window calls (and tests call
// directly).  Each failure selects the page it concerns, shows its message and stops the
// command.
#include <QtCore/QString>
#include <functional>

namespace kv {

class DataSet;
class Session;

// Page names of the settings window.
inline QString pageCompany() { return QStringLiteral("公司信息"); }
inline QString pageMaterials() { return QStringLiteral("物料财务"); }
inline QString pageControl() { return QStringLiteral("控制设定"); }
inline QString pageAttendance() { return QStringLiteral("人事考勤"); }

using SelectPage = std::function<void(const QString& page)>;

// The sys_Coinfo row at the current record of `row`, checked in the window's order.
void checkCoinfoBeforeSave(Session& s, DataSet& row, const SelectPage& selectPage);
// A card-machine row before it is posted.
void checkCardMachineRow(Session& s, DataSet& row, const SelectPage& selectPage);
// The card-clock line format: returns the message of the first rule broken, empty when valid.
QString checkKqTxtFormat(const QString& format);
// With the save: the home currency becomes FixedCur and every rate is restated against it,
// inside the caller's transaction.  A home currency without a rate is refused (nothing changes).
void propagateHomeCurrency(Session& s, const QString& fixedCur);
// "路径检查": tells whether the update folder holds the program.
void checkUpdatePath(Session& s, const QString& path);

} // namespace kv
