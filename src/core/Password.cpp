/*
 * Hashes and checks passwords with libsodium's crypto_pwhash string API, hashing the password
 * followed by the stored user code. It also reads and writes the single hash row per user in
 * sys_UserPassword through Db.
 */
#include "core/Password.h"

#include "core/Db.h"
#include "core/Errors.h"

#include <sodium.h>

namespace kv {

namespace {
void init()
{
    // sodium_init runs only on the first call; its result is kept, so after a failure every later
    // call throws the same system error.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw SysError(QStringLiteral("密码库初始化失败(libsodium)"), 0);
}
} // namespace

QString hashPassword(const QString& password, const QString& storedUserCode)
{
    init();
    const QByteArray secret = (password + storedUserCode).toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, secret.constData(), quint64(secret.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw SysError(QStringLiteral("计算密码散列时内存不足"), 0);
    // The hash string carries its own salt and limits, so verifyPassword needs nothing else to
    // check it.
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& hash, const QString& password, const QString& storedUserCode)
{
    // A user with no stored hash never verifies, and the library is not touched.
    if (hash.isEmpty())
        return false;
    init();
    const QByteArray h = hash.toLatin1();
    const QByteArray secret = (password + storedUserCode).toUtf8();
    return crypto_pwhash_str_verify(h.constData(), secret.constData(), quint64(secret.size())) == 0;
}

QString storedPasswordHash(Db& db, int userSid)
{
    return db.scalar(QStringLiteral("select Hash from sys_UserPassword where UserSid = ?"), {userSid}).toString();
}

void storePassword(Db& db, int userSid, const QString& storedUserCode, const QString& password)
{
    // The upsert on UserSid keeps one row per user: a second store replaces the hash.
    db.exec(QStringLiteral("insert into sys_UserPassword(UserSid, Hash) values (?, ?) "
                           "on conflict (UserSid) do update set Hash = excluded.Hash"),
            {userSid, hashPassword(password, storedUserCode)});
}

} // namespace kv
