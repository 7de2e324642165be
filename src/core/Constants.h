#pragma once
// Program constants shared by every layer.
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QString>

namespace kv {

// The program's version; compared with the database's sys_Coinfo.Version at start-up (integer
// parts) and at logon (whole value).
inline constexpr double ProgramVersion = 5.56;

// The range of the database's date type, and the narrower range users may enter.
inline QDate DbMinDate() { return QDate(1753, 1, 1); }
inline QDate DbMaxDate() { return QDate(9999, 12, 31); }
inline QDateTime InputMinDate() { return QDateTime(QDate(1763, 1, 1), QTime(0, 0)); }
inline QDateTime InputMaxDate() { return QDateTime(QDate(9990, 12, 31), QTime(0, 0)); }

// Versions printed the way messages show them: "5.56", "6", "5.5".
inline QString versionText(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

} // namespace kv
