#pragma once
// The contacts every writer must give back unchanged: four contacts whose
// fields together hold every Windows-1252 character but the field end (the
// controls, lone CRs and LFs, the marker characters » and ¶ among them), CR LF
// pairs in the remarks, and empty fields.

#include "core/ContactRecord.h"
#include "core/Cp1252.h"

#include <QByteArray>
#include <QList>

inline QList<oskelo::ContactRecord> roundTripTable()
{
    using namespace oskelo;
    // Field i of contact k holds a run of byte values, so that together the
    // fields hold every value but 164, CR LF pairs and empty fields included.
    QList<ContactRecord> contacts;
    int next = 0;
    for (int k = 0; k < 4; ++k) {
        ContactRecord r;
        for (Field f : AllFields) {
            QByteArray bytes;
            const int length = (int(f) + k) % 5 == 0 ? 0 : 7;
            for (int i = 0; i < length; ++i) {
                int b = next++ % 256;
                if (b == 164)
                    b = next++ % 256;
                bytes.append(char(b));
            }
            if (f == Field::Remarks)
                bytes.append("\r\nsecond line\r\n");
            r.set(f, decodeCp1252(bytes));
        }
        contacts << r;
    }
    return contacts;
}
