#pragma once
// The UID of a contact in the vCards we write. Address books that sync or
// list vCards (khard, phones, web address books) want one on every card and
// take two cards with the same UID for the same contact, so it is made from
// the contact itself: a name-based (version 5) UUID over all its fields. An
// unchanged contact has the same UID in every export; any change to it, its
// last-change stamp included, gives a new one.

#include "core/ContactRecord.h"

#include <QString>

namespace oskelo {

// "urn:uuid:" and the UUID in lower-case hex, as RFC 6350 writes it.
QString contactUid(const ContactRecord &record);

} // namespace oskelo
