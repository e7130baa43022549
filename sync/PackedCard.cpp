#include "sync/PackedCard.h"

namespace oskelo {

struct CardBlock
{
    QByteArray bytes; // the cards one after another, compressed once sealed
    std::vector<std::uint32_t> ends; // where each card ends in the plain bytes
    bool compressed = false;
};

namespace {

// About 16 KB of cards to a block: enough for zlib to find what cards have
// in common (their property names, mostly), small enough to unpack for one.
constexpr qsizetype BlockBytes = 16 * 1024;

// The plain bytes of the block read last on this thread: a pass over the
// cards in order unpacks each block once.
struct Unpacked
{
    std::weak_ptr<const CardBlock> block;
    const CardBlock *at = nullptr;
    QByteArray plain;
};
thread_local Unpacked unpacked;

QByteArrayView plainOf(const std::shared_ptr<const CardBlock> &block)
{
    if (!block->compressed)
        return block->bytes;
    if (unpacked.at != block.get() || unpacked.block.expired()) {
        unpacked.plain = qUncompress(block->bytes);
        unpacked.block = block;
        unpacked.at = block.get();
    }
    return unpacked.plain;
}

} // namespace

PackedCard::PackedCard(const QByteArray &text)
{
    if (text.isEmpty())
        return;
    auto block = std::make_shared<CardBlock>();
    block->bytes = text; // shared with the text, not copied
    block->ends.push_back(std::uint32_t(text.size()));
    block_ = std::move(block);
    size_ = std::uint32_t(text.size());
}

QByteArray PackedCard::text() const
{
    if (!block_)
        return {};
    if (!block_->compressed && index_ == 0 && block_->ends.size() == 1)
        return block_->bytes; // a card held alone: its text, shared
    const std::uint32_t from = index_ == 0 ? 0 : block_->ends[index_ - 1];
    const QByteArrayView plain = plainOf(block_);
    if (plain.size() < qsizetype(from) + qsizetype(size_))
        return {}; // unpacking failed: out of memory
    return plain.sliced(from, size_).toByteArray();
}

bool PackedCard::operator==(const PackedCard &other) const
{
    if (size_ != other.size_)
        return false;
    if (block_ == other.block_ && index_ == other.index_)
        return true;
    return text() == other.text();
}

PackedCard CardPacker::add(QByteArrayView text)
{
    if (text.isEmpty())
        return {};
    if (!open_) {
        open_ = std::make_shared<CardBlock>();
        open_->bytes.reserve(BlockBytes + text.size());
    }
    open_->bytes += text;
    open_->ends.push_back(std::uint32_t(open_->bytes.size()));
    PackedCard card;
    card.block_ = open_;
    card.index_ = std::uint32_t(open_->ends.size() - 1);
    card.size_ = std::uint32_t(text.size());
    if (open_->bytes.size() >= BlockBytes)
        seal();
    return card;
}

void CardPacker::seal()
{
    if (!open_)
        return;
    QByteArray packed = qCompress(open_->bytes, 1);
    if (packed.size() < open_->bytes.size()) {
        packed.squeeze(); // made in room for the worst case, the plain size and more
        open_->bytes = std::move(packed);
        open_->compressed = true;
    } else {
        open_->bytes.squeeze();
    }
    open_->ends.shrink_to_fit();
    open_.reset();
}

} // namespace oskelo
