#pragma once

#include <QByteArray>
#include <QCborMap>

namespace C2pa {

// Why a claim's fields are not what the standard's claim schema lets a reader take; empty when they are. A claim
// v1 (labelled c2pa.claim) holds only the fields that schema names, with claim_generator, signature, assertions,
// dc:format and instanceID among them; a claim v2 holds instanceID, claim_generator_info (a map with a name),
// signature and created_assertions, and may hold more. Either holds the assertion list of its own version only,
// and every link in it is a hashed URI (a text url and a byte string hash, with a text alg if any). Readers refuse
// a claim outside this outright, so nothing can be concluded from it and nothing of its manifest be carried.
QByteArray claimSchemaProblem(const QCborMap& claim, bool v2);

// Whether a value is a hashed URI as the schema has it. With hashMayBeList, its hash may also be the same bytes as a
// list of their values, as claims v1 hold one in an action's ingredient parameter where a byte string went through
// JSON.
bool isHashedUri(const QCborValue& value, bool hashMayBeList = false);

} // namespace C2pa
