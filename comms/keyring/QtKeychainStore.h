#pragma once
// The mail password in the desktop's keyring through QtKeychain, under the
// service name "Oskelo". QtKeychain's fall-back to a plain-text file is
// left off: where no keyring answers, nothing is kept.

#include "comms/MailKeyring.h"

namespace oskelo {

class QtKeychainStore final : public MailKeyring
{
public:
    void read(const QString &key, std::function<void(std::optional<QString>)> done) override;
    void write(const QString &key, const QString &password, std::function<void(bool)> done) override;
};

} // namespace oskelo
