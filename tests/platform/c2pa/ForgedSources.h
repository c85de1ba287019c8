#pragma once

#include "ManifestForge.h"

#include <QByteArray>
#include <QCborArray>
#include <QList>

#include <utility>

// Sources whose content credentials a validator must judge as the standard does, made with the forge: shared by the
// library's tests and the fuzz seeds. Labels are fixed, so that a test can name what it expects where.
namespace ForgedSources {

// A valid manifest of its own: claim v1, its action c2pa.created, a data hash over the PNG it is in.
ManifestForge::Manifest original(const QByteArray& label = "urn:uuid:original");
// An update manifest as the reference implementation writes one over the manifest in parentBox: claim v2, one
// c2pa.ingredient.v3 (parentOf), c2pa.actions stating c2pa.opened of it and c2pa.edited.metadata, and a
// c2pa.time-stamp assertion; no binding of its own.
ManifestForge::Manifest referenceUpdate(const QByteArray& parentBox, const QByteArray& label = "urn:uuid:update");
// A valid edit of the manifest in parentBox: claim v1, a parentOf ingredient linking it (in the algorithm named),
// c2pa.opened of it, a data hash over the PNG it is in.
ManifestForge::Manifest editOf(const QByteArray& parentBox, const QString& linkAlgorithm = QStringLiteral("sha256"),
                               const QByteArray& label = "urn:uuid:edit");
// The same edit as the standard's current version has it: claim v2, a c2pa.ingredient.v3, c2pa.actions.v2.
ManifestForge::Manifest editV2Of(const QByteArray& parentBox, const QByteArray& label = "urn:uuid:edit");
// The edit of editOf whose ingredient records what the validation of the parent found (its validationStatus).
ManifestForge::Manifest editRecording(const QByteArray& parentBox, const QCborArray& validationStatus,
                                      const QByteArray& label);
// A claim v1 edit as stores of 2022 made one: c2pa.actions (v1) whose c2pa.opened names its ingredient by one
// hashed URI in its ingredient parameter, at url, with the hash as a byte string or, hashAsList, as a list of the
// byte values.
ManifestForge::Manifest v1ActionsEditOf(const QByteArray& parentBox, const QString& url, bool hashAsList = false);
// How the deepest manifest of a chain was tampered with after it was signed.
enum class Tamper { Signature, Assertion };
// Three generations, each a claim v1 signed by the stand-ins' CA-issued manifest signer: urn:uuid:third (the deepest,
// tampered with), urn:uuid:second, which took it in and recorded (when `recorded`) what its validation found, and the
// active urn:uuid:first.
QByteArray tamperedChain(Tamper tamper, bool recorded = true);

// The box of a manifest as a store holds it, bound to a PNG of its own.
QByteArray boxOf(const ManifestForge::Manifest& manifest);

// The kinds the validation must judge, each small, for the fuzzer to start from.
QList<std::pair<const char*, QByteArray>> seeds();

} // namespace ForgedSources
