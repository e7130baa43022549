#pragma once
// Finding contacts by any field as a person types: every field but the
// picture and sound paths is searched, with letter case and accents not
// counting ("jorg" finds "Jörg", "mueller" finds "Müller") and a query that
// reads as a phone number also compared with the phone numbers' digits alone
// ("030 123" finds "(030) 12-3"). Qt Core only.
//
// The index holds every searched field of a book once, folded, in one
// buffer; a query is then a plain substring scan over it, and a query that
// only adds to the one before (the next keystroke) scans only the contacts
// the one before found.

#include "core/ContactRecord.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace oskelo {

// The fields a search looks in, in record order: all but the two paths.
bool isSearchedField(Field f);

// What a query is compared with, each form folded as SearchText.h says.
struct SearchQuery
{
    QString text;    // as typed, control characters dropped
    QString plain;   // the query folded Plain; empty: the query finds nothing
    QString umlauts; // folded Umlauts when it holds an umlaut, else empty
    QString digits;  // its digits, when it reads as a phone number; else empty

    static SearchQuery fromText(QStringView text);
    // True when every contact this query finds is also found by `wider`,
    // so that a search for it may look only at what `wider` found.
    bool narrows(const SearchQuery &wider) const;
};

struct SearchHit
{
    int record; // 1-based index into the table the index was built from
    Field field; // the first field in record order that holds the query
    friend bool operator==(const SearchHit &, const SearchHit &) = default;
};

class FieldSearchIndex
{
public:
    // Folds every searched field of `contacts` (Records(1) onwards).
    void build(std::span<const ContactRecord> contacts);
    int contactCount() const { return recordStart_.empty() ? 0 : int(recordStart_.size()) - 1; }

    // The contacts that hold `query`, in table order, each with the first
    // field that holds it. An empty query finds nothing. Remembers the
    // query, so that the next one that narrows it scans only these hits.
    const std::vector<SearchHit> &find(QStringView query);
    const std::vector<SearchHit> &hits() const { return hits_; }

    // Forgets the last query, so that the next one scans the whole book.
    void forgetLastQuery();

private:
    // The first field of contact `i` (0-based) that holds a form of `q`,
    // or nothing.
    bool match(std::size_t i, const SearchQuery &q, Field &field) const;
    // Every contact that holds a form of `q`, by scanning the whole buffer.
    std::vector<SearchHit> scanWhole(const SearchQuery &q) const;

    // The folded fields of all contacts, each segment followed by a
    // separator (U+0001) that no query holds, so no match runs across two.
    QString text_;
    struct Segment
    {
        std::uint32_t end; // offset of its separator in text_
        Field field;
    };
    std::vector<Segment> segments_;
    std::vector<std::uint32_t> recordStart_;  // into text_; one past the last at the end
    std::vector<std::uint32_t> firstSegment_; // into segments_; likewise
    // The digits of each phone number, one after the other.
    QString digits_;
    std::vector<std::uint32_t> digitsStart_;

    SearchQuery last_;
    bool haveLast_ = false;
    std::vector<SearchHit> hits_;
};

} // namespace oskelo
