#pragma once
// A signal that the contact list has just been rebuilt from the table (or
// emptied by New). Every change of the table is followed by such a rebuild,
// so windows that keep something worked out from the table (the find
// window's search index, the duplicate groups) take it as their cue to work
// it out again. Contacts that "Add another" appends without a rebuild change
// RecordCount, which such windows check as well.

#include <QObject>

#include <cstdint>

namespace oskelo {

class TableChanges final : public QObject
{
    Q_OBJECT
public:
    static TableChanges &instance();

    // Counts the rebuilds since the program started.
    std::uint64_t generation() const { return generation_; }

    // The list shows the table anew: counts it and emits shown().
    void noteShown();

Q_SIGNALS:
    void shown();

private:
    std::uint64_t generation_ = 0;
};

} // namespace oskelo
