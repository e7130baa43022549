#pragma once
// Contacts as vCard: written as vCard 3.0 (RFC 2426), the version phones,
// web address books and most programs import, or 4.0 (RFC 6350, with
// BIRTHPLACE of RFC 6474); read as 4.0, 3.0 and the 2.1 that phones still
// write. The field mapping is written down in the README ("Contacts in and
// out"); in short:
//
//   Name         FN, and N split at the last blank ("Ann Smith": N:Smith;Ann;;;)
//   (every card) UID: a name-based UUID over the fields (ContactUid.h)
//   Phone        TEL, a plain value (VALUE=text only for a "tel:..." text)
//   Email        EMAIL
//   Address ...  ADR:;;Address;City;State;Zip;Country
//   BirthPlace   BIRTHPLACE
//   BirthDate    BDAY: a date when the text is "m/d/yyyy" or "m/d", else VALUE=text
//   Occupation   ROLE (TITLE read when there is no ROLE)
//   Remarks      NOTE
//   PicturePath  PHOTO, SoundPath SOUND: file URIs
//   LastModified REV when the text is the program's "m/d/yy hh:mm AM/PM"
//                stamp, else X-OSKELO-LAST-MODIFIED
//
// Writing then reading gives back every field character for character. A
// value holding characters that no vCard line can carry (control characters,
// a lone CR or LF) is written readable without them, with its exact form in
// an X-OSKELO-EXACT parameter (base64) that this reader prefers.

#include "interchange/ImportResult.h"

#include <QByteArray>
#include <QByteArrayView>

#include <span>

namespace oskelo {

enum class VCardVersion { V3, V4 };

// The vCard text of `contacts`, one card each in order: UTF-8, CR LF line
// ends, lines folded at 75 octets and never inside a character. Cannot fail.
QByteArray writeVCards(std::span<const ContactRecord> contacts, VCardVersion version = VCardVersion::V3);

// The contacts of a vCard file (any number of cards; a UTF-8 byte-order mark,
// LF or CR LF line ends, folded lines and, in 2.1 and 3.0, quoted-printable
// values and CHARSET parameters are all read). Properties no field keeps are
// left out and counted in `notKept`; a card without FN takes its name from N.
// Fails, naming the line, on text that is not a vCard, a card without its
// END, an unknown vCard version or character set, text that is not UTF-8 in
// a 4.0 card, and on more than `maxContacts` cards. `progress` hears the
// bytes read so far at each card.
//
// A file of 1 MiB or more is read in pieces that end where a card ends, on
// as many threads as the machine has cores (at most 8), and gives exactly
// what one thread reading it whole gives; `progress` is then called on the
// calling thread only.
ImportResult readVCards(QByteArrayView bytes, qsizetype maxContacts = MaxRecordCount,
                        const ProgressReport &progress = {});

// A hook for tests only: texts of `fromBytes` or more are read in `pieces`
// pieces (as far as cards allow), so that small files split. 0 pieces puts
// back the program's own rule.
namespace testing {
void setVCardPieces(qsizetype fromBytes, int pieces);
} // namespace testing

} // namespace oskelo
