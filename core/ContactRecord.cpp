/*
 * Stores a contact's fields in one string and cuts them out by the offsets kept beside it. Writing
 * a field replaces its slice and shifts the offsets from there on. An empty string means no text
 * was ever set; the offsets then mean nothing, so reading and writing both test for it first.
 */
#include "core/ContactRecord.h"

#include <atomic>

namespace oskelo {
namespace {
std::uint64_t nextIdentity()
{
    // Atomic because records are also constructed on the prefetch thread.
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}
} // namespace

QString fieldLabel(Field f)
{
    switch (f) {
    case Field::Name: return QStringLiteral("Name");
    case Field::Phone: return QStringLiteral("Phone");
    case Field::Email: return QStringLiteral("Email");
    case Field::Address: return QStringLiteral("Address");
    case Field::City: return QStringLiteral("City");
    case Field::State: return QStringLiteral("St");
    case Field::Zip: return QStringLiteral("Zip");
    case Field::Country: return QStringLiteral("Country");
    case Field::BirthPlace: return QStringLiteral("Birth place");
    case Field::BirthDate: return QStringLiteral("Birthdate");
    case Field::Occupation: return QStringLiteral("Occupation");
    case Field::Remarks: return QStringLiteral("Remarks");
    case Field::PicturePath: return QStringLiteral("Picture");
    case Field::SoundPath: return QStringLiteral("Sound");
    case Field::LastModified: return QStringLiteral("Last Review");
    }
    return {};
}

ContactRecord::ContactRecord() : identity_(nextIdentity()) {}

QStringView ContactRecord::view(Field f) const
{
    if (text_.isEmpty())
        return {};
    const auto i = std::size_t(f);
    // With "Ann" and "555" as the first two fields the ends are 3 and 7, so Phone begins at 4 and
    // has length 3.
    const std::uint32_t begin = i == 0 ? 0 : end_[i - 1] + 1;
    return QStringView(text_).sliced(begin, end_[i] - begin);
}

void ContactRecord::set(Field f, QStringView text)
{
    if (text_.isEmpty()) {
        if (text.isEmpty())
            return;
        // Fifteen bare separators, the one after field k at offset k, make every field empty.
        text_ = QString(FieldCount, QChar(Separator));
        for (int k = 0; k < FieldCount; ++k)
            end_[std::size_t(k)] = std::uint32_t(k);
    }
    // The new text may be a view into this very record (one field copied to
    // another); take a copy before the buffer moves under it.
    const QChar *own = text_.constData();
    // The copy lies outside this buffer, so the call recurses only once.
    if (text.data() >= own && text.data() < own + text_.size()) {
        set(f, text.toString());
        return;
    }
    const auto i = std::size_t(f);
    const std::uint32_t begin = i == 0 ? 0 : end_[i - 1] + 1;
    const std::uint32_t oldLength = end_[i] - begin;
    text_.replace(begin, oldLength, text.data(), text.size());
    const auto delta = std::int64_t(text.size()) - std::int64_t(oldLength);
    // Starts at the changed field, whose own end moves too: "Ann" to "Al" gives delta -1, and ends
    // 3 and 7 become 2 and 6.
    for (std::size_t k = i; k < std::size_t(FieldCount); ++k)
        end_[k] = std::uint32_t(std::int64_t(end_[k]) + delta);
}

// Nothing here checks the offsets against the string; the caller must supply matching ones.
ContactRecord ContactRecord::fromPacked(QString packed, const std::array<std::uint32_t, FieldCount> &separators)
{
    ContactRecord r;
    r.text_ = std::move(packed);
    r.end_ = separators;
    return r;
}

bool ContactRecord::operator==(const ContactRecord &other) const
{
    // Compared by field because a record whose fields were all cleared still holds separators, yet
    // equals one never filled.
    for (Field f : AllFields) {
        if (view(f) != other.view(f))
            return false;
    }
    return true;
}

} // namespace oskelo
