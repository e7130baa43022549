#pragma once
// The vCard texts a sync holds. A full book's are most of a sync's memory
// (every card the server gave is kept, the start of the next merge), so
// those fetched or read from the state are kept compressed, a few dozen
// cards to a block, and read back one at a time: reading them in order,
// as the plan and the writers do, unpacks each block once.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <memory>
#include <vector>

namespace oskelo {

struct CardBlock;

class PackedCard
{
public:
    PackedCard() = default;
    PackedCard(const QByteArray &text); // held alone, as it is (implicit, like the text it stands for)
    PackedCard(const char *text) : PackedCard(QByteArray(text)) {}

    QByteArray text() const;
    bool isEmpty() const { return size_ == 0; }
    qsizetype size() const { return size_; }
    void clear() { *this = PackedCard(); }

    // By text; the same card of a block is equal at once.
    bool operator==(const PackedCard &other) const;

private:
    friend class CardPacker;
    std::shared_ptr<const CardBlock> block_; // none for an empty text
    std::uint32_t index_ = 0;
    std::uint32_t size_ = 0;
};

// Packs the cards given to it into blocks, each compressed once it is full
// (or when the packer is done with it).
class CardPacker
{
public:
    CardPacker() = default;
    CardPacker(const CardPacker &) = delete;
    CardPacker &operator=(const CardPacker &) = delete;
    ~CardPacker() { seal(); }

    PackedCard add(QByteArrayView text);
    // Compresses the block being filled; the next card starts another.
    void seal();

private:
    std::shared_ptr<CardBlock> open_;
};

} // namespace oskelo
