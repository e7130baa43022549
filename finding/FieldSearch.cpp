#include "finding/FieldSearch.h"

#include "finding/SearchText.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace oskelo {
namespace {

constexpr QChar SegmentEnd = QChar(0x0001);

// The first place at or after `from` where `needle` stands in `hay`, or -1.
// A whole book is millions of characters: eight places at a time are tested
// for the needle's first and last character at once, and only where both
// stand is the rest compared.
qsizetype findFrom(QStringView hay, qsizetype from, QStringView needle)
{
    const qsizetype m = needle.size();
    const qsizetype n = hay.size();
    if (m == 0 || m > n - from)
        return -1;
    const char16_t *h = hay.utf16();
    const char16_t *w = needle.utf16();
    qsizetype pos = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi16(short(w[0]));
    const __m128i last = _mm_set1_epi16(short(w[m - 1]));
    for (; pos + m - 1 + 8 <= n; pos += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + pos));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + pos + m - 1));
        // Two mask bits a place.
        unsigned both = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, last))));
        while (both) {
            const int bit = __builtin_ctz(both);
            const qsizetype at = pos + bit / 2;
            if (std::equal(w + 1, w + m, h + at + 1))
                return at;
            both &= ~(3u << bit);
        }
    }
#endif
    for (; pos + m <= n; ++pos) {
        if (h[pos] == w[0] && std::equal(w + 1, w + m, h + pos + 1))
            return pos;
    }
    return -1;
}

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
        const qsizetype at = findFrom(fields, 0, needle);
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
        if (findFrom(QStringView(digits_).sliced(d, digitsStart_[i + 1] - d), 0, q.digits) >= 0) {
            best = int(Field::Phone);
            found = true;
        }
    }
    if (found)
        field = Field(best);
    return found;
}

std::vector<SearchHit> FieldSearchIndex::scanWhole(const SearchQuery &q) const
{
    // One pass over the whole buffer for each form of the query, from a hit
    // on to the next contact: the first hit in a contact is in its first
    // field that holds that form.
    const std::size_t count = std::size_t(contactCount());
    std::vector<std::uint8_t> best(count, std::uint8_t(FieldCount));
    const auto scan = [&](QStringView hay, const std::vector<std::uint32_t> &starts, const QString &needle,
                          bool digits) {
        if (needle.isEmpty())
            return;
        std::size_t i = 0;
        for (qsizetype at = findFrom(hay, 0, needle); at >= 0;) {
            // The hits come in order: the contact of this one is found by
            // walking on from the last, once over the book in all.
            while (starts[i + 1] <= std::uint32_t(at))
                ++i;
            std::uint8_t field = std::uint8_t(Field::Phone);
            if (!digits) {
                std::uint32_t s = firstSegment_[i];
                while (segments_[s].end <= std::uint32_t(at))
                    ++s;
                field = std::uint8_t(segments_[s].field);
            }
            best[i] = std::min(best[i], field);
            if (i + 1 >= count)
                break;
            at = findFrom(hay, qsizetype(starts[i + 1]), needle);
        }
    };
    scan(text_, recordStart_, q.plain, false);
    scan(text_, recordStart_, q.umlauts, false);
    scan(digits_, digitsStart_, q.digits, true);
    std::vector<SearchHit> out;
    for (std::size_t i = 0; i < count; ++i) {
        if (best[i] < FieldCount)
            out.push_back({int(i + 1), Field(best[i])});
    }
    return out;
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
            next = scanWhole(q);
        }
    }
    hits_ = std::move(next);
    last_ = q;
    haveLast_ = !q.plain.isEmpty();
    return hits_;
}

} // namespace oskelo
