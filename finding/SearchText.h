#pragma once
// The forms in which texts are compared when a person looks for a contact:
// letter case and accents do not count, and German umlauts may be written
// either way ("Müller", "Muller", "Mueller"). Qt Core only.

#include <QString>
#include <QStringView>

namespace oskelo {

// How letters with a diacritic are folded.
enum class Spelling {
    Plain,    // every letter to its base letter: "Jörg" -> "jorg", "Müller" -> "muller"
    Umlauts,  // ä, ö, ü as "ae", "oe", "ue": "Müller" -> "mueller"; everything else as Plain
};

// `text` in lower case with its accents taken off, appended to `out`.
// Letters that are two letters ("ß", "æ", "œ", "þ") become both; characters
// without a base letter stay as they are, in lower case. One character may
// become two, never none.
void appendFolded(QStringView text, Spelling spelling, QString &out);
QString folded(QStringView text, Spelling spelling = Spelling::Plain);

// True when `text` holds a letter that Umlauts folds differently from Plain,
// so that both forms need to be compared.
bool hasUmlaut(QStringView text);

// The digits of a phone number, everything else dropped: "(030) 12-34 5"
// -> "03012345".
QString phoneDigits(QStringView text);

// True when `text` reads as (part of) a phone number: at least one digit and
// otherwise only blanks, dashes, brackets, dots, slashes and a plus sign. Such
// a query is also compared with the phone numbers' digits alone.
bool looksLikePhoneNumber(QStringView text);

// The length of the country calling code (ITU-T E.164) that `digits`, an
// international number without its "+" or "00", starts with: 1, 2 or 3. The
// codes form a prefix code, so the first digits tell.
int countryCodeLength(QStringView digits);

// The number as it is dialled inside its country, as digits: without the
// country code of a number written internationally ("+49 30 1234567",
// "0049 30 1234567") and without a trunk prefix ("030 1234567", a "(0)"
// after the country code, the "1" of an eleven-digit North American
// number), so that all of those give "301234567". Empty when the text holds
// fewer than MinimumPhoneDigits digits after that: too short to say that
// two contacts share it.
QString nationalPhoneKey(QStringView text);
inline constexpr int MinimumPhoneDigits = 5;

// A name as a key: "Smith, John" read as "John Smith", folded Plain, every
// blank dropped, and "ae", "oe" and "ue" taken as the umlauts they may stand
// for, so that "Smith, John", "john  smith" and "JohnSmith" agree, and so do
// "Jörg Müller", "Joerg Mueller" and "Mueller, Jorg". Empty for a name with
// nothing but blanks and commas. Only for telling names apart as a whole: as
// text it is not a name ("Samuel" gives "samul").
QString nameKey(QStringView name);

} // namespace oskelo
