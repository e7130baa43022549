// The one function the keyring module exports (core/Keyring.h).

#include "keyring/QtKeychainStore.h"

extern "C" Q_DECL_EXPORT oskelo::Keyring *oskelo_make_keyring() { return new oskelo::QtKeychainStore; }
