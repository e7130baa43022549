#pragma once
// The stored form of the address book's password: never the password, but a
// salted Argon2id digest (libsodium's crypto_pwhash_str, interactive limits),
// one line of text beginning "$argon2id$". A stored value in any other form is
// a plain password left by an earlier writer: it is still accepted and is
// replaced by a digest at the next write of the key.

#include <QString>

namespace oskelo {

bool isPasswordDigest(const QString &stored);

// A fresh digest of `password` with a new random salt; empty on failure (out
// of memory), which callers treat as "not stored".
QString makePasswordDigest(const QString &password);

// Whether the typed text matches the stored value: a digest by verifying it,
// a plain value by comparing character for character, letter case included.
bool passwordMatches(const QString &typed, const QString &stored);

// What key "Password" stores for `password`: the empty text for no password,
// a fresh digest otherwise.
QString storedPasswordValue(const QString &password);

// Writes key "Password" of section "User" from `password` through the
// digest. Returns whether it was stored.
bool WritePasswordSetting(const QString &password);

} // namespace oskelo
