#pragma once
// The two composed texts of a contact's profile, shared unchanged by the
// address book's profile window and by the viewer. Both are pure functions of
// the record; their line breaks are CR LF, as every composed text's are.

#include "core/ContactRecord.h"

#include <QString>

namespace oskelo {

// Address, CR LF, City ", " State " " Zip, CR LF, Country. The separators are
// there also when the fields are empty.
QString AddressBlock(const ContactRecord &record);

// Birth, occupation, remarks and the last change, in the four layouts of the
// profile window; the remarks are inserted as they are, line breaks and all,
// and the text ends after LastModified without a line break.
QString OtherInfoText(const ContactRecord &record);

} // namespace oskelo
