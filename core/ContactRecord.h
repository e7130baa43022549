#pragma once
// One address-book entry: fifteen text fields in a fixed order, the order of
// the address file, the profile file and the editor's copy steps.

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

namespace oskelo {

enum class Field : std::uint8_t {
    Name,
    Phone,
    Email,
    Address,
    City,
    State,
    Zip,
    Country,
    BirthPlace,
    BirthDate,
    Occupation,
    Remarks,
    PicturePath,
    SoundPath,
    LastModified,
};
inline constexpr int FieldCount = 15;

// The most contacts one book holds: the largest signed 16-bit count. Every
// reader of contacts stops there, whatever the format.
inline constexpr std::int16_t MaxRecordCount = 32767;

// All fields in record order, for loops over a record.
inline constexpr std::array<Field, FieldCount> AllFields = {
    Field::Name,        Field::Phone,      Field::Email,      Field::Address,    Field::City,
    Field::State,       Field::Zip,        Field::Country,    Field::BirthPlace, Field::BirthDate,
    Field::Occupation,  Field::Remarks,    Field::PicturePath, Field::SoundPath, Field::LastModified,
};

// The field's name as a person reads it ("Birth place"), for messages.
QString fieldLabel(Field f);

// The fields live in one string, each followed by a separator character
// (U+00A4, the character of the address file's field-end byte), with the
// offset of each separator kept beside it. One allocation a record instead of
// fifteen keeps a 32767-contact book small, and the string is the record's
// file bytes widened, so reading and writing are one pass each. The offsets,
// not the separators, say where a field ends, so a field may hold any
// character; the writer, not the record, decides what a file can carry.
class ContactRecord
{
public:
    ContactRecord();

    QStringView view(Field f) const;
    QString get(Field f) const { return view(f).toString(); }
    void set(Field f, QStringView text);

    // Builds a record from its packed form: `packed` holds every field
    // followed by one separator character, and `separators[i]` is the offset
    // of the separator after field i. Used by readers, which find the
    // separators first.
    static ContactRecord fromPacked(QString packed, const std::array<std::uint32_t, FieldCount> &separators);
    // The packed form (empty for a record that never held text).
    const QString &packed() const { return text_; }
    static constexpr char16_t Separator = 0x00A4;

    // Which entry this is, across moves within the table (sorting, deleting
    // before it) and changes of its fields. A copy is the same entry; a newly
    // made or newly read record is a new one. Not stored in any file.
    std::uint64_t identity() const { return identity_; }

    // Field-by-field equality; identity does not count.
    bool operator==(const ContactRecord &other) const;

#define OSKELO_FIELD_ACCESSORS(F)                                                                  \
    QString F() const { return get(Field::F); }                                                    \
    void set##F(QStringView text) { set(Field::F, text); }
    OSKELO_FIELD_ACCESSORS(Name)
    OSKELO_FIELD_ACCESSORS(Phone)
    OSKELO_FIELD_ACCESSORS(Email)
    OSKELO_FIELD_ACCESSORS(Address)
    OSKELO_FIELD_ACCESSORS(City)
    OSKELO_FIELD_ACCESSORS(State)
    OSKELO_FIELD_ACCESSORS(Zip)
    OSKELO_FIELD_ACCESSORS(Country)
    OSKELO_FIELD_ACCESSORS(BirthPlace)
    OSKELO_FIELD_ACCESSORS(BirthDate)
    OSKELO_FIELD_ACCESSORS(Occupation)
    OSKELO_FIELD_ACCESSORS(Remarks)
    OSKELO_FIELD_ACCESSORS(PicturePath)
    OSKELO_FIELD_ACCESSORS(SoundPath)
    OSKELO_FIELD_ACCESSORS(LastModified)
#undef OSKELO_FIELD_ACCESSORS

private:
    QString text_;
    std::array<std::uint32_t, FieldCount> end_{};
    std::uint64_t identity_;
};

} // namespace oskelo
