// The one function the keyring module exports (comms/MailKeyring.h).

#include "comms/keyring/QtKeychainStore.h"

extern "C" Q_DECL_EXPORT oskelo::MailKeyring *oskelo_make_mail_keyring() { return new oskelo::QtKeychainStore; }
