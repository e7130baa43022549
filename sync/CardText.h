#pragma once
// A contact as the vCard of an address book, and back: the one place where
// the sync meets the vCard writer and reader, so that the format sent can
// change (to 3.0) without touching the rest.

#include "core/ContactRecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace oskelo {

// A new card for `contact`, carrying `uid`.
QByteArray cardOfContact(const ContactRecord &contact, const QString &uid);

// The contact a card holds; nothing (with `error`) when the bytes are not
// one vCard.
std::optional<ContactRecord> contactOfCard(QByteArrayView card, QString *error = nullptr);

// The UID of a card, or empty.
QString uidOfCard(QByteArrayView card);

// The card to send for `ours` when the server's last version of it was
// `serverCard`: the server's card with only the properties of the fields
// that differ replaced by ours, so that what the address file has no field
// for (a second TEL, a PHOTO, CATEGORIES, X- properties, the UID) stays as
// the server had it. Of several instances of a property the one the reader
// takes is replaced: the PREF one, else the first; for PHOTO and SOUND the
// first file: URI. The card keeps its VERSION, and ours are written in that
// version's form (4.0 for a 4.0 card, else 3.0).
QByteArray mergeIntoServerCard(QByteArrayView serverCard, const ContactRecord &ours);

// The fields compared when a first sync looks for a contact already on
// both sides: all but LastModified, which each side stamps in its own way.
bool sameKeptFields(const ContactRecord &a, const ContactRecord &b);

// Whether the address file can hold `contact`: every character in
// Windows-1252 and none the field end (¤).
bool fitsAddressFile(const ContactRecord &contact);

} // namespace oskelo
