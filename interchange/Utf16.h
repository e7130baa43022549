#pragma once
// Text files in UTF-16, as some programs export contacts (Windows' "Unicode"
// text, older phones' vCards): told by their byte-order mark and turned into
// UTF-8, line for line, before a text reader sees them.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace oskelo {

// The UTF-8 bytes of `bytes` when it begins with a UTF-16 byte-order mark
// (FF FE little-endian, FE FF big-endian), without the mark; nothing for
// any other input. A lone surrogate becomes U+FFFD; an odd last byte is
// dropped.
std::optional<QByteArray> utf8OfMarkedUtf16(QByteArrayView bytes);

} // namespace oskelo
