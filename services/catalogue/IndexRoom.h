#pragma once

#include <QtGlobal>

#include <algorithm>

namespace IndexRoom {

// Gives a hash room for `more` keys if it would otherwise grow while they are added. Whether it grew: growing
// rehashes every key the hash holds, so a caller adding many keys in turns of the event loop grows it in a turn of
// its own.
template <typename Hash>
bool growFor(Hash& hash, qsizetype more) {
    if (hash.size() + more <= hash.capacity())
        return false;
    hash.reserve(std::max(hash.capacity() * 2, hash.size() + more));
    return true;
}

} // namespace IndexRoom
