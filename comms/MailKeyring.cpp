/*
 * Picks the keyring the program uses: a replacement if one is set, else the loaded module's, else
 * one that keeps nothing.
 */
#include "comms/MailKeyring.h"

#include "core/ProgramFolders.h"

#include <QTimer>

#include <memory>

namespace oskelo {
namespace {

class NoKeyring final : public MailKeyring
{
public:
    void read(const QString &, std::function<void(std::optional<QString>)> done) override
    {
        // The zero timer calls `done` from the event loop, after read() has returned, as the
        // interface promises.
        QTimer::singleShot(0, [done = std::move(done)] { done(std::nullopt); });
    }
    void write(const QString &, const QString &, std::function<void(bool)> done) override
    {
        QTimer::singleShot(0, [done = std::move(done)] { done(false); });
    }
};

MailKeyring *&replacement()
{
    static MailKeyring *keyring = nullptr;
    return keyring;
}

} // namespace

MailKeyring &mailKeyring()
{
    // Tested on each call and before the static below, so a replacement set in time keeps the
    // module from being loaded.
    if (replacement())
        return *replacement();
    // The module stays loaded to the end of the process, so the keyring it
    // made lives as long.
    static const std::unique_ptr<MailKeyring> keyring = [] {
        // Runs once: a failed load is not tried again in this run.
        if (auto make = reinterpret_cast<MakeMailKeyring>(moduleEntry(KeyringModuleName, KeyringModuleEntry)))
            return std::unique_ptr<MailKeyring>(make());
        return std::unique_ptr<MailKeyring>(std::make_unique<NoKeyring>());
    }();
    return *keyring;
}

namespace testing {
void setMailKeyring(MailKeyring *keyring) { replacement() = keyring; }
} // namespace testing

} // namespace oskelo
