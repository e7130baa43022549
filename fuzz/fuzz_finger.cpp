// The finger answer: the line-end conversion gives what its rule
// gives (a CR before every LF that has none, nothing else changed), a second
// conversion changes nothing, the text grows by exactly one character for
// each bare LF, and the window gets its chance to run events in proportion
// to the text's length; the answer's bytes decode to text that encodes back
// to the same bytes (a UTF-8 byte-order mark at the start aside).
#include "comms/FingerText.h"
#include "core/Cp1252.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

using namespace oskelo;

namespace {

// The rule step by step: find the next LF at or after p; put a CR before it
// when it stands first or after anything but a CR.
QString literalRule(QString text)
{
    qsizetype p = 0;
    for (;;) {
        const qsizetype lf = text.indexOf(u'\n', p);
        if (lf < 0)
            return text;
        if (lf == 0 || text[lf - 1] != u'\r') {
            text.insert(lf, u'\r');
            p = lf + 2;
        } else {
            p = lf + 1;
        }
    }
}

QString simpleRule(const QString &text, qsizetype &bare)
{
    QString out;
    bare = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) {
            out += u'\r';
            ++bare;
        }
        out += text[i];
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype every = 1 + data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

    // The same bytes as the window gets them decoded, and as UTF-16 code
    // units, so that every character, lone surrogates included, is met.
    const QString decoded = decodeFingerAnswer(bytes);
    QByteArray back;
    const QByteArray bom = "\xEF\xBB\xBF";
    if (bytes.startsWith(bom) && decoded.toUtf8() == bytes.sliced(3)) {
        // UTF-8 with its byte-order mark, which says how it is written and
        // is no part of the text.
    } else if (decoded.toUtf8() != bytes) {
        fuzz::require(appendCp1252(decoded, back), "an answer that is not UTF-8 is Windows-1252");
        fuzz::require(back == bytes, "the answer's bytes are kept");
    }
    const QString texts[] = {decoded,
                             QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2)};
    for (const QString &text : texts) {
        qsizetype bare = 0;
        const QString expected = simpleRule(text, bare);
        qsizetype yields = 0;
        const QString converted = set_lf_to_crlf(text, [&] { ++yields; }, every);
        fuzz::require(converted == expected, "a CR before every bare LF, nothing else");
        if (text.size() <= 4096)
            fuzz::require(converted == literalRule(text), "the same as the rule step by step");
        fuzz::require(converted.size() == text.size() + bare, "one character more for each bare LF");
        fuzz::require(set_lf_to_crlf(converted) == converted, "a converted text stays as it is");
        fuzz::require(yields <= text.size() / every + 1, "events run in proportion to the length, no more");
        fuzz::require(set_lf_to_crlf(text) == converted, "the same without a yield");
    }
    return 0;
}
