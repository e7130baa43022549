#pragma once
// Names that come from a person or a file (a topic, a contact's name) and
// become a file name inside one of the program's folders.

#include <QStringView>

namespace oskelo {

// True when `name` names a file directly inside a folder and nothing else:
// not empty, not "." or "..", and without a folder separator of either kind
// or a NUL character.
inline bool isPlainFileName(QStringView name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\')
           && !name.contains(QChar(0));
}

} // namespace oskelo
