/*
 * Composes both texts by appending views of the record's fields to one string whose space is
 * reserved up front. The views do not own their characters, so the record must stay unchanged
 * until the function returns; the returned string is independent of it.
 */
#include "profile/ProfileTexts.h"

namespace oskelo {

namespace {
constexpr QStringView CrLf = u"\r\n";
} // namespace

QString AddressBlock(const ContactRecord &record)
{
    const QStringView address = record.view(Field::Address);
    const QStringView city = record.view(Field::City);
    const QStringView st = record.view(Field::State);
    const QStringView zip = record.view(Field::Zip);
    const QStringView country = record.view(Field::Country);
    QString t;
    // The 8 covers the fixed characters: two line breaks, the comma with its space and the single
    // space come to 7.
    t.reserve(address.size() + city.size() + st.size() + zip.size() + country.size() + 8);
    t.append(address).append(CrLf);
    t.append(city).append(u", ").append(st).append(u' ').append(zip).append(CrLf);
    t.append(country);
    return t;
}

QString OtherInfoText(const ContactRecord &record)
{
    const QStringView birthDate = record.view(Field::BirthDate);
    const QStringView birthPlace = record.view(Field::BirthPlace);
    const QStringView occupation = record.view(Field::Occupation);
    const QStringView remarks = record.view(Field::Remarks);
    const QStringView lastModified = record.view(Field::LastModified);

    QString t;
    // Remarks may be megabytes; one allocation keeps composing linear.
    t.reserve(birthDate.size() + birthPlace.size() + occupation.size() + remarks.size() + lastModified.size() + 96);
    if (!birthDate.isEmpty()) {
        t.append(u"Born on ").append(birthDate);
        if (!birthPlace.isEmpty())
            t.append(u" in ").append(birthPlace);
    } else {
        // A birth place without a birth date is not shown. This break and the one that opens the
        // occupation part leave a blank line between the two.
        t.append(u"Birth information not available").append(CrLf);
    }
    if (!occupation.isEmpty())
        t.append(CrLf).append(u"Occupation: ").append(occupation).append(CrLf);
    else
        t.append(CrLf).append(u"Occupation is unknown.");
    t.append(remarks).append(CrLf);
    t.append(u"This record was last modified on ").append(lastModified);
    return t;
}

} // namespace oskelo
