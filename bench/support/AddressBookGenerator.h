#pragma once
// Realistic address books for the benchmarks: varied names with accented
// letters, multi-line remarks, fields that hold the record-start and
// data-end bytes as text (» and ¶), about 220 bytes a contact.

#include "core/ContactRecord.h"

#include <QByteArray>

#include <cstdint>
#include <span>
#include <vector>

namespace oskelo::bench {

// `count` contacts, the same ones for the same seed.
std::vector<ContactRecord> generateContacts(int count, std::uint32_t seed = 1997);

// A table as the program holds it: slot 0 empty, then the contacts.
std::vector<ContactRecord> generateTable(int count, std::uint32_t seed = 1997);

// The address file's bytes for those contacts.
QByteArray generateAddressFile(int count, std::uint32_t seed = 1997);

// Gives `percent` % of the contacts (chosen at random, the same ones for the
// same seed) one character of the Windows-1252 block 0x80-0x9F, as real books
// hold them: a euro sign, a Czech or French letter, curly quotes, a dash.
void addWindowsBlockCharacters(std::span<ContactRecord> contacts, int percent, std::uint32_t seed = 2026);

} // namespace oskelo::bench
