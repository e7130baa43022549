#pragma once
// The CSV layouts that other address books export, read by their column
// names: Google Contacts' "Google CSV" (the older Given Name/Family Name
// header and the newer First Name/Last Name one), Outlook's CSV export in
// English, and Thunderbird's. Each column with a field of its own fills it;
// of several phones, e-mails or addresses the first filled one (in the
// layout's order of preference) fills the field and the rest, like every
// other filled column, becomes a labelled line of Remarks ("Company: Acme",
// "Phone (Mobile): ...") after the notes, so nothing typed is lost. Values
// the exporters fill in by themselves ("* myContacts", Outlook's "0/0/00"
// and "Normal") are not anyone's typing and are left out.

#include "core/ContactRecord.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace oskelo {

enum class CsvLayout { Google, Outlook, Thunderbird };

// The exporter whose header `columns` is, if any.
std::optional<CsvLayout> csvLayoutOf(const QStringList &columns);

// "Google CSV", "Outlook CSV (English)", "Thunderbird CSV".
QString csvLayoutName(CsvLayout layout);

// The contact of one row (`row` has as many values as `columns`).
ContactRecord contactOfExporterRow(CsvLayout layout, const QStringList &columns, std::vector<QString> &row);

// A date as an exporter writes it ("1960-03-12", "--03-12", "3/12/1960") in
// the program's form ("3/12/1960", "3/12"); any other text unchanged.
QString birthDateOfExport(const QString &text);

} // namespace oskelo
