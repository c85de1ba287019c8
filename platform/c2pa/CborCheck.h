#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace C2pa {

// How deep CBOR may nest in what this library reads or carries: well below what readers take (128 levels), far
// above what a claim, a signature or an assertion needs.
constexpr int kMaxCborNesting = 64;

// Why bytes are not one CBOR item that every reader takes the same way; empty when they are. The item must be well
// formed with nothing after it, no map in it may hold a key twice (readers differ on which of the two counts), and
// it may nest at most maxNesting levels deep. It is walked without being built, so a large item costs no memory.
QByteArray cborProblem(QByteArrayView bytes, int maxNesting = kMaxCborNesting);

// Whether bytes begin with a CBOR map itself, not a tag around one.
bool isCborMap(QByteArrayView bytes);

} // namespace C2pa
