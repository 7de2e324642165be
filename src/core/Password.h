#pragma once
// Passwords are kept as Argon2id hashes (libsodium) of the password followed by the user code
// as stored, so a hash cannot be moved to another user, and a code typed in another letter
// case still verifies (the stored code is used).  Every client can read sys_User: the hash
// must not be reversible.
#include <QtCore/QString>

namespace kv {

QString hashPassword(const QString& password, const QString& storedUserCode);
bool verifyPassword(const QString& hash, const QString& password, const QString& storedUserCode);

// The password the built-in user sys starts with; the logon dialog offers it while it is
// still sys's password.
inline QString defaultSysPassword() { return QStringLiteral("946"); }

} // namespace kv
