#include "finding/FieldSearch.h"

#include "finding/SearchText.h"

namespace oskelo {
namespace {

constexpr QChar SegmentEnd = QChar(0x0001);

} // namespace

bool isSearchedField(Field f) { return f != Field::PicturePath && f != Field::SoundPath; }

SearchQuery SearchQuery::fromText(QStringView typed)
{
    SearchQuery q;
    q.text.reserve(typed.size());
    for (const QChar c : typed) {
        // A separator of the index (or any control character) in the query
        // would match across fields.
        if (c.category() != QChar::Other_Control)
            q.text.append(c);
    }
    if (q.text.trimmed().isEmpty())
        return q;
    q.plain = folded(q.text, Spelling::Plain);
    if (hasUmlaut(q.text))
        q.umlauts = folded(q.text, Spelling::Umlauts);
    if (looksLikePhoneNumber(q.text))
        q.digits = phoneDigits(q.text);
    return q;
}

bool SearchQuery::narrows(const SearchQuery &wider) const
{
    // Typing on adds to the text, so every form of this query holds the
    // same form of the wider one, and whatever holds this one holds that.
    // Only the digits are new when the wider query had none ("(" then "(0").
    if (wider.plain.isEmpty() || plain.isEmpty() || !text.contains(wider.text))
        return false;
    return digits.isEmpty() || !wider.digits.isEmpty();
}

void FieldSearchIndex::build(std::span<const ContactRecord> contacts)
{
    text_.clear();
    segments_.clear();
    recordStart_.clear();
    firstSegment_.clear();
    digits_.clear();
    digitsStart_.clear();
    forgetLastQuery();
    hits_.clear();

    recordStart_.reserve(contacts.size() + 1);
    firstSegment_.reserve(contacts.size() + 1);
    digitsStart_.reserve(contacts.size() + 1);
    segments_.reserve(contacts.size() * 6);
    for (const ContactRecord &r : contacts) {
        recordStart_.push_back(std::uint32_t(text_.size()));
        firstSegment_.push_back(std::uint32_t(segments_.size()));
        digitsStart_.push_back(std::uint32_t(digits_.size()));
        for (const Field f : AllFields) {
            if (!isSearchedField(f))
                continue;
            const QStringView v = r.view(f);
            if (v.isEmpty())
                continue;
            appendFolded(v, Spelling::Plain, text_);
            segments_.push_back({std::uint32_t(text_.size()), f});
            text_.append(SegmentEnd);
            if (hasUmlaut(v)) {
                appendFolded(v, Spelling::Umlauts, text_);
                segments_.push_back({std::uint32_t(text_.size()), f});
                text_.append(SegmentEnd);
            }
            if (f == Field::Phone)
                digits_.append(phoneDigits(v));
        }
    }
    recordStart_.push_back(std::uint32_t(text_.size()));
    firstSegment_.push_back(std::uint32_t(segments_.size()));
    digitsStart_.push_back(std::uint32_t(digits_.size()));
}

void FieldSearchIndex::forgetLastQuery()
{
    last_ = {};
    haveLast_ = false;
}

bool FieldSearchIndex::match(std::size_t i, const SearchQuery &q, Field &field) const
{
    const QStringView all(text_);
    const std::uint32_t start = recordStart_[i];
    const QStringView fields = all.sliced(start, recordStart_[i + 1] - start);
    bool found = false;
    int best = FieldCount;
    const auto look = [&](const QString &needle) {
        if (needle.isEmpty())
            return;
        const qsizetype at = fields.indexOf(needle);
        if (at < 0)
            return;
        const std::uint32_t offset = start + std::uint32_t(at);
        for (std::uint32_t s = firstSegment_[i]; s < firstSegment_[i + 1]; ++s) {
            if (segments_[s].end > offset) {
                best = std::min(best, int(segments_[s].field));
                found = true;
                return;
            }
        }
    };
    look(q.plain);
    look(q.umlauts);
    if (!q.digits.isEmpty() && int(Field::Phone) < best) {
        const std::uint32_t d = digitsStart_[i];
        if (QStringView(digits_).sliced(d, digitsStart_[i + 1] - d).contains(q.digits)) {
            best = int(Field::Phone);
            found = true;
        }
    }
    if (found)
        field = Field(best);
    return found;
}

const std::vector<SearchHit> &FieldSearchIndex::find(QStringView typed)
{
    const SearchQuery q = SearchQuery::fromText(typed);
    std::vector<SearchHit> next;
    if (!q.plain.isEmpty()) {
        Field field = Field::Name;
        if (haveLast_ && q.narrows(last_)) {
            for (const SearchHit &h : hits_) {
                if (match(std::size_t(h.record - 1), q, field))
                    next.push_back({h.record, field});
            }
        } else {
            const std::size_t count = std::size_t(contactCount());
            for (std::size_t i = 0; i < count; ++i) {
                if (match(i, q, field))
                    next.push_back({int(i + 1), field});
            }
        }
    }
    hits_ = std::move(next);
    last_ = q;
    haveLast_ = !q.plain.isEmpty();
    return hits_;
}

} // namespace oskelo
