#include "core/Keyring.h"

#include "core/ProgramFolders.h"

#include <QTimer>

#include <memory>

namespace oskelo {
namespace {

class NoKeyring final : public Keyring
{
public:
    void read(const QString &, std::function<void(std::optional<QString>)> done) override
    {
        QTimer::singleShot(0, [done = std::move(done)] { done(std::nullopt); });
    }
    void write(const QString &, const QString &, std::function<void(bool)> done) override
    {
        QTimer::singleShot(0, [done = std::move(done)] { done(false); });
    }
};

Keyring *&replacement()
{
    static Keyring *keyring = nullptr;
    return keyring;
}

} // namespace

Keyring &keyring()
{
    if (replacement())
        return *replacement();
    // The module stays loaded to the end of the process, so the keyring it
    // made lives as long.
    static const std::unique_ptr<Keyring> store = [] {
        if (auto make = reinterpret_cast<MakeKeyring>(moduleEntry(KeyringModuleName, KeyringModuleEntry)))
            return std::unique_ptr<Keyring>(make());
        return std::unique_ptr<Keyring>(std::make_unique<NoKeyring>());
    }();
    return *store;
}

namespace testing {
void setKeyring(Keyring *standIn) { replacement() = standIn; }
} // namespace testing

} // namespace oskelo
