#include "core/IniFile.h"

#include "core/Cp1252.h"

#include <vector>

namespace oskelo {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArrayView trimmed(QByteArrayView t)
{
    while (!t.isEmpty() && isBlank(t.front()))
        t = t.sliced(1);
    while (!t.isEmpty() && (isBlank(t.back()) || t.back() == '\r'))
        t.chop(1);
    return t;
}

struct Line
{
    qsizetype begin = 0; // first byte of the line
    qsizetype end = 0;   // one past its last byte, before the line break
    qsizetype next = 0;  // first byte of the following line
};

std::vector<Line> splitLines(QByteArrayView file)
{
    std::vector<Line> lines;
    qsizetype pos = 0;
    while (pos < file.size()) {
        qsizetype nl = file.indexOf('\n', pos);
        Line line;
        line.begin = pos;
        if (nl < 0) {
            line.end = file.size();
            line.next = file.size();
        } else {
            line.end = nl > pos && file[nl - 1] == '\r' ? nl - 1 : nl;
            line.next = nl + 1;
        }
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

// The section name of a "[name]" line.
std::optional<QByteArrayView> sectionName(QByteArrayView text)
{
    text = trimmed(text);
    if (text.isEmpty() || text.front() != '[')
        return std::nullopt;
    const qsizetype close = text.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return trimmed(text.sliced(1, close - 1));
}

bool sameName(QByteArrayView stored, QStringView wanted)
{
    return decodeCp1252(stored).compare(wanted, Qt::CaseInsensitive) == 0;
}

struct KeyLine
{
    QByteArrayView key;
    QByteArrayView value;
};

std::optional<KeyLine> keyLine(QByteArrayView text)
{
    const QByteArrayView t = trimmed(text);
    if (t.isEmpty() || t.front() == ';' || t.front() == '[')
        return std::nullopt;
    const qsizetype eq = t.indexOf('=');
    if (eq < 0)
        return KeyLine{t, {}};
    return KeyLine{trimmed(t.first(eq)), trimmed(t.sliced(eq + 1))};
}

struct Found
{
    qsizetype sectionLine = -1; // index of the "[section]" line
    qsizetype keyLine = -1;     // index of the key's line
    qsizetype lastContent = -1; // last non-blank line of the section
    KeyLine key;
};

Found find(QByteArrayView file, const std::vector<Line> &lines, QStringView section, QStringView key)
{
    Found found;
    bool inSection = false;
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        const QByteArrayView text = file.sliced(lines[i].begin, lines[i].end - lines[i].begin);
        if (const auto name = sectionName(text)) {
            if (inSection)
                break; // the first matching section is the one that counts
            inSection = sameName(*name, section);
            if (inSection)
                found.sectionLine = found.lastContent = i;
            continue;
        }
        if (!inSection)
            continue;
        if (!trimmed(text).isEmpty())
            found.lastContent = i;
        if (const auto kl = keyLine(text); kl && sameName(kl->key, key)) {
            found.keyLine = i;
            found.key = *kl;
            break;
        }
    }
    return found;
}

bool storable(QStringView text)
{
    return firstNonCp1252(text) < 0 && !text.contains(u'\n') && !text.contains(u'\r');
}

// A section or key name that reads back as itself: the reader drops blanks
// around names, so a name with blanks at either end would never be found
// again, and a key line that begins with ";" or "[" reads as a comment or a
// section header, after which the section's other keys could not be found.
bool readableName(QStringView name, bool isKey)
{
    if (name.isEmpty() || name.front() == u' ' || name.front() == u'\t' || name.back() == u' '
        || name.back() == u'\t')
        return false;
    return !isKey || (name.front() != u';' && name.front() != u'[');
}

QByteArray encode(QStringView text)
{
    QByteArray out;
    appendCp1252(text, out);
    return out;
}

} // namespace

std::optional<QString> iniLookup(QByteArrayView file, QStringView section, QStringView key)
{
    const std::vector<Line> lines = splitLines(file);
    const Found found = find(file, lines, section, key);
    if (found.keyLine < 0)
        return std::nullopt;
    QByteArrayView value = found.key.value;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return decodeCp1252(value);
}

std::optional<QByteArray> iniAssign(QByteArrayView file, QStringView section, QStringView key, QStringView value)
{
    if (!storable(section) || !storable(key) || !storable(value) || section.contains(u']') || key.contains(u'=')
        || !readableName(section, false) || !readableName(key, true))
        return std::nullopt;

    const std::vector<Line> lines = splitLines(file);
    const Found found = find(file, lines, section, key);
    QByteArray out;
    out.reserve(file.size() + key.size() + value.size() + section.size() + 8);

    if (found.keyLine >= 0) {
        // Keep the key as the file spells it; only its value changes.
        const Line &line = lines[std::size_t(found.keyLine)];
        out.append(file.first(line.begin));
        out.append(found.key.key);
        out.append('=');
        out.append(encode(value));
        out.append(file.sliced(line.end));
        return out;
    }

    const QByteArray newLine = encode(key) + '=' + encode(value) + "\r\n";
    if (found.sectionLine >= 0) {
        const Line &after = lines[std::size_t(found.lastContent)];
        out.append(file.first(after.next));
        if (after.next == after.end) // the section's last line had no line break
            out.append("\r\n");
        out.append(newLine);
        out.append(file.sliced(after.next));
        return out;
    }

    out.append(file);
    if (!file.isEmpty() && file.back() != '\n')
        out.append("\r\n");
    out.append('[');
    out.append(encode(section));
    out.append("]\r\n");
    out.append(newLine);
    return out;
}

} // namespace oskelo
