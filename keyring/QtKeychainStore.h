#pragma once
// Passwords in the desktop's keyring through QtKeychain, under the
// service name "Oskelo". QtKeychain's fall-back to a plain-text file is
// left off: where no keyring answers, nothing is kept.

#include "core/Keyring.h"

namespace oskelo {

class QtKeychainStore final : public Keyring
{
public:
    void read(const QString &key, std::function<void(std::optional<QString>)> done) override;
    void write(const QString &key, const QString &password, std::function<void(bool)> done) override;
};

} // namespace oskelo
