#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

// Ingredients made to exhaust a validator: manifest stores whose claims, labels, assertions and boxes are as large
// or as many as a store of at most 16 MiB allows, each in a small PNG. Shared by the library's tests, the fuzz seeds
// and measurements.
namespace HostileIngredients {

// A manifest labelled with `labelSize` bytes whose claim lists `references` empty hashed links.
QByteArray labelAndReferences(int labelSize, int references);
// A manifest with one CBOR assertion of `assertionSize` bytes that its claim links `references` times, each link
// with the assertion's right hash.
QByteArray assertionLinkedOften(int assertionSize, int references);
// A manifest with `assertions` small assertions, each linked once with its right hash.
QByteArray manyAssertions(int assertions);
// A manifest whose one assertion holds `boxes` empty boxes.
QByteArray boxFlood(int boxes);
// A manifest whose one assertion, linked with its right hash, is a CBOR array of `items` small integers.
QByteArray cborFlood(int items);
// A manifest whose claim is a CBOR map holding an array of `items` empty maps that are not links.
QByteArray claimFlood(int items);

// Every kind above at the size the store bound allows, with a name for each.
QList<std::pair<const char*, QByteArray>> atTheBound();
// The same kinds small enough to seed a fuzzer.
QList<std::pair<const char*, QByteArray>> seeds();

// A PNG of 2 x 2 pixels that carries store in a caBX chunk before its image data.
QByteArray pngCarrying(const QByteArray& store);

} // namespace HostileIngredients
