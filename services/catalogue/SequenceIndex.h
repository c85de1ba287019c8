#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>

// Finds entries of a long list by key without an index of positions: each entry gets a sequence number as it is
// appended (ascending, never used twice) kept in a list in step with the entries, and the key maps to that number.
// Removing an entry then renumbers nothing: its position is found by a binary search, and only the removed key is
// touched in the hash, whatever the list's length.
namespace SequenceIndex {

// The position of the key's entry, or -1.
inline int positionOf(const QHash<QString, quint64>& sequenceOf, const QList<quint64>& sequences, const QString& key) {
    const auto found = sequenceOf.constFind(key);
    if (found == sequenceOf.constEnd())
        return -1;
    const auto at = std::lower_bound(sequences.cbegin(), sequences.cend(), found.value());
    return at != sequences.cend() && *at == found.value() ? int(at - sequences.cbegin()) : -1;
}

// Removes the entries at these positions (ascending, each once) and their sequence numbers, in one pass over what
// follows the first, whatever the number removed.
template <typename Entry>
void removeAt(QList<Entry>& entries, QList<quint64>& sequences, const QList<int>& positions) {
    if (positions.isEmpty())
        return;
    qsizetype next = 0;
    qsizetype write = positions.first();
    for (qsizetype read = positions.first(); read < entries.size(); ++read) {
        if (next < positions.size() && positions.at(next) == read) {
            ++next;
            continue;
        }
        if (write != read) {
            entries[write] = std::move(entries[read]);
            sequences[write] = sequences.at(read);
        }
        ++write;
    }
    entries.resize(write);
    sequences.resize(write);
}

} // namespace SequenceIndex
