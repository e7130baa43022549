/*
 * Turns a password into a salted digest for the settings and checks typed text against a stored
 * value. Writing goes through storedPasswordValue to makePasswordDigest; checking first asks
 * isPasswordDigest which form the stored value has. libsodium is initialised once, on first need.
 */
#include "core/PasswordDigest.h"

#include "core/Settings.h"

#include <sodium.h>

namespace oskelo {
namespace {

bool sodiumReady()
{
    // A result of 1 means already initialised, so only a negative one is failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

bool isPasswordDigest(const QString &stored)
{
    // The prefix is tested first, so a plain stored value is turned down without starting
    // libsodium.
    if (!stored.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX)) || !sodiumReady())
        return false;
    const QByteArray s = stored.toLatin1();
    // -1 means the text is not a digest libsodium can read.
    return crypto_pwhash_str_needs_rehash(s.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
           != -1;
}

QString makePasswordDigest(const QString &password)
{
    if (!sodiumReady())
        return {};
    const QByteArray plain = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, plain.constData(), std::size_t(plain.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return {};
    return QString::fromLatin1(out);
}

bool passwordMatches(const QString &typed, const QString &stored)
{
    if (isPasswordDigest(stored)) {
        const QByteArray digest = stored.toLatin1();
        const QByteArray plain = typed.toUtf8();
        // The digest text carries its own salt and cost settings, so verifying needs nothing else
        // stored.
        return crypto_pwhash_str_verify(digest.constData(), plain.constData(), std::size_t(plain.size())) == 0;
    }
    return typed == stored;
}

QString storedPasswordValue(const QString &password)
{
    return password.isEmpty() ? QString() : makePasswordDigest(password);
}

bool WritePasswordSetting(const QString &password)
{
    const QString value = storedPasswordValue(password);
    // An empty value is right only for an empty password; otherwise it means no digest could be
    // made.
    if (!password.isEmpty() && value.isEmpty())
        return false; // never fall back to storing the password itself
    return WriteIniValue(UserSection, QStringLiteral("Password"), value);
}

} // namespace oskelo
