#pragma once
// Where the mail account's password is kept between runs: the desktop's
// keyring (the Secret Service of GNOME Keyring or KeePassXC, KWallet),
// reached through QtKeychain in a module beside the program
// (comms/keyring, oskelo_keyring.so) that is loaded on the first send with
// sign-in, so that the program's start does not load it. Where the module
// or a keyring does not answer, nothing is kept and the composer asks for
// the password once a run. Nothing here ever writes a password to a file.

#include <QString>

#include <functional>
#include <optional>

namespace oskelo {

class MailKeyring
{
public:
    virtual ~MailKeyring() = default;
    // Calls `done` (later, on this thread) with the password kept under
    // `key`, or nothing when none is kept or no keyring answers.
    virtual void read(const QString &key, std::function<void(std::optional<QString>)> done) = 0;
    // Keeps `password` under `key`, replacing what was there; `done` gets
    // whether a keyring took it.
    virtual void write(const QString &key, const QString &password, std::function<void(bool)> done) = 0;
};

inline constexpr char KeyringModuleName[] = "oskelo_keyring";
inline constexpr char KeyringModuleEntry[] = "oskelo_make_mail_keyring";
using MakeMailKeyring = MailKeyring *(*)();

// The program's keyring: the module's, loaded on first use, or a stand-in
// that keeps nothing when the module cannot be loaded.
MailKeyring &mailKeyring();

namespace testing {
// Puts `keyring` in place of the program's (nullptr: back to it). The
// caller keeps ownership.
void setMailKeyring(MailKeyring *keyring);
} // namespace testing

} // namespace oskelo
