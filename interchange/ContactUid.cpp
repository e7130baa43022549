#include "interchange/ContactUid.h"

#include <QUuid>

namespace oskelo {
namespace {

// The namespace of the UUIDs of this program's contacts; it never changes,
// or every contact's UID would.
const QUuid ContactNamespace(QStringLiteral("{debc858e-97bf-4606-9dcf-7183f90636fc}"));

} // namespace

QString contactUid(const ContactRecord &record)
{
    // Each field and a separator after it, so that moving text from one field
    // to the next changes the UID too.
    QString fields;
    for (Field f : AllFields) {
        fields += record.view(f);
        fields += QChar(ContactRecord::Separator);
    }
    return QStringLiteral("urn:uuid:")
           + QUuid::createUuidV5(ContactNamespace, fields.toUtf8()).toString(QUuid::WithoutBraces);
}

} // namespace oskelo
