#pragma once

#include <QByteArray>

namespace C2pa {

// Whether bytes are a well-formed C2PA manifest store: one JUMBF superbox of the store's type holding at least one
// manifest with a claim (a CBOR map) and a claim signature. Nothing is trusted: every box length is checked
// against its container.
bool isManifestStore(const QByteArray& bytes);

} // namespace C2pa
