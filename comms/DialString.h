#pragma once
// The dial string the dialer proposes for a contact: the user's outside-line
// prefix, then the long-distance or international access digits where the
// user's own country and area code call for them, then the contact's number.

#include <QString>

namespace oskelo {

struct UserSettings;

// The dial string for a contact whose phone is `phone` and whose country is
// `contactCountry`, as seen from `settings` (PhonePrefix, Country, AreaCode).
// Only a user in "United States" gets "011 " (contact in another country,
// or none given) or "1 " (same country, other area code) added; a call
// within the user's area code drops the "(area code)" part. Comparisons are
// exact. Never fails: an empty phone gives the prefix part alone.
QString DialString(const UserSettings &settings, const QString &phone, const QString &contactCountry);

} // namespace oskelo
