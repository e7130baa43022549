#pragma once
// What every contact reader gives back, and the pieces the readers share to
// make it: a record from its field texts, and the line and the quoted text
// of their error messages.

#include "core/ContactRecord.h"
#include "core/Progress.h"

#include <QByteArrayView>
#include <QMap>
#include <QString>

#include <span>
#include <vector>

namespace oskelo {

// What a reader gives back.
struct ImportResult
{
    std::vector<ContactRecord> contacts; // every contact, in file order; empty on failure
    // Empty when the whole input was read. Otherwise one line that says what
    // is wrong and where: "line 12: ..." for the text formats (lines counted
    // from 1), "byte 4096: ..." for the address file (bytes from 0).
    QString error;
    // Values the input held that no field keeps, by property or column name
    // ("ORG" -> 3): left out, and counted so that the user can be told.
    QMap<QString, int> notKept;
    int namedFromN = 0; // vCards without FN whose name was made from N
    int unnamed = 0;    // vCards with neither FN nor N, left without a name
    // Pictures embedded in the input (a vCard's PHOTO, base64 or a data:
    // URI), for the caller to keep as files: the index of their contact, their
    // bytes and the file extension their type names ("jpg", "png").
    struct Picture
    {
        qsizetype contact = 0;
        QByteArray bytes;
        QString extension;
    };
    std::vector<Picture> pictures;

    bool ok() const { return error.isEmpty(); }
};

// A contact from its fifteen field texts in record order, packed in one go.
ContactRecord recordFromFields(std::span<const QString, FieldCount> fields);

// A text from the input as an error message quotes it: on one line (a
// line break or other control character shows as U+FFFD) and at most 60
// characters, the rest cut off with "...".
QString shownInMessage(QStringView text);

// The 1-based line of byte `offset`, counting LF, CR LF and a lone CR as
// line ends, for the error messages of the text readers.
qsizetype lineOfOffset(QByteArrayView bytes, qsizetype offset);

} // namespace oskelo
