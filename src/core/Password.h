#pragma once
// Passwords are kept as Argon2id hashes (libsodium) of the password followed by the user code
// as stored, so a hash cannot be moved to another user, and a code typed in another letter
// case still verifies (the stored code is used).
//
// The hashes live in sys_UserPassword, one row per user, apart from sys_User: every client
// reads sys_User, and lists, reports and formulas that administrators write may read it too,
// whole rows included.  No statement an administrator writes may name sys_UserPassword (the
// SQL guard refuses it), so the hashes stay out of their reach.
#include <QtCore/QString>

namespace kv {

class Db;

QString hashPassword(const QString& password, const QString& storedUserCode);
bool verifyPassword(const QString& hash, const QString& password, const QString& storedUserCode);

// The stored hash of the user's password; empty when none is set.
QString storedPasswordHash(Db& db, int userSid);
// Stores the hash of `password` for the user (`storedUserCode` as sys_User keeps it), in the
// caller's transaction when one is open.
void storePassword(Db& db, int userSid, const QString& storedUserCode, const QString& password);

// The password the built-in user sys starts with; the logon dialog offers it while it is
// still sys's password.
inline QString defaultSysPassword() { return QStringLiteral("946"); }

} // namespace kv
