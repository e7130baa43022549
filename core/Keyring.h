#pragma once
// Where passwords are kept between runs (the mail account's, a sync
// account's): the desktop's keyring (the Secret Service of GNOME Keyring or
// KeePassXC, KWallet), reached through QtKeychain in a module beside the
// programs (keyring/, oskelo_keyring.so) that is loaded on first use, so
// that neither the program's start nor oskelo-sync's loads it before a
// password is wanted. Where the module or a keyring does not answer,
// nothing is kept: the windows then keep a typed password for the session,
// oskelo-sync asks for --password-file. Nothing here ever writes a password
// to a file. Qt Core only: the answers come through this thread's event
// loop.

#include <QString>

#include <functional>
#include <optional>

namespace oskelo {

class Keyring
{
public:
    virtual ~Keyring() = default;
    // Calls `done` (later, on this thread) with the password kept under
    // `key`, or nothing when none is kept or no keyring answers.
    virtual void read(const QString &key, std::function<void(std::optional<QString>)> done) = 0;
    // Keeps `password` under `key`, replacing what was there; `done` gets
    // whether a keyring took it.
    virtual void write(const QString &key, const QString &password, std::function<void(bool)> done) = 0;
};

inline constexpr char KeyringModuleName[] = "oskelo_keyring";
inline constexpr char KeyringModuleEntry[] = "oskelo_make_keyring";
using MakeKeyring = Keyring *(*)();

// The process's keyring: the module's, loaded on first use, or a stand-in
// that keeps nothing when the module cannot be loaded.
Keyring &keyring();

namespace testing {
// Puts `standIn` in place of the process's (nullptr: back to it). The
// caller keeps ownership.
void setKeyring(Keyring *standIn);
} // namespace testing

} // namespace oskelo
