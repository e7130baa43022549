#pragma once
// The files the benchmarks read: one temporary folder a program, removed when
// it ends, and the full book (32767 contacts, about 7 MB) made once and
// written once however many benchmarks use it, so that no timed loop and no
// repeated set-up pays for generating it again.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace oskelo::bench {

// The program's temporary folder, made on first use.
QTemporaryDir &tempDir();

// Writes `bytes` to `name` in tempDir() and returns its path; a failed
// write ends the program, as a benchmark on a missing file measures nothing.
QString writeFile(const QString &name, const QByteArray &bytes);

// The address file's bytes for a book of MaxRecordCount generated contacts.
const QByteArray &fullBookBytes();

// Those bytes as book.adr in tempDir().
const QString &fullBookPath();

// Reads the full book into a fresh program state and writes it to
// rewritten.adr in tempDir(): the yardstick that the contact readers and
// the import are measured against. False when either step failed.
bool readAndWriteFullBook();

} // namespace oskelo::bench
