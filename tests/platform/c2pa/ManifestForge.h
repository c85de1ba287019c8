#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QList>

#include <functional>
#include <memory>

class StandInCertificate;
class StandInTimeStampAuthority;

// A forge of manifest stores for the validation's tests: manifests built box by box (JUMBF), their claims in CBOR
// and their COSE_Sign1 signatures made with OpenSSL, each piece open to being made wrong in one way, and a PNG that
// carries the store and whose data hash, made last, matches it. What the forge makes right is what the reference
// implementation reads as valid; each test then breaks one thing.
namespace ManifestForge {

// Who signs a claim: the DER chain (signing certificate first) and the signature of some bytes under the COSE
// algorithm named (PS256 unless said).
struct Signer {
    QList<QByteArray> chain;
    std::function<QByteArray(const QByteArray&)> sign;
    qint64 algorithm = -37;
};
// The stand-ins' shared manifest signer.
const Signer& standInSigner();
Signer signerOf(const StandInCertificate& certificate);
// The certificate with the chain it came with (up to its root), signing as C2PA asks of its key: PS256 with an RSA
// key, ES256, ES384 or ES512 (r|s) with an EC key, by the size of its curve, EdDSA with an Ed25519 or Ed448 key.
Signer chainSignerOf(const StandInCertificate& certificate);
// A self-signed signer whose certificate says CA:TRUE, with the key usage and extended key usage of a claim signer.
std::shared_ptr<const Signer> certificateAuthoritySigner();

struct Assertion {
    QByteArray label;
    QByteArray content; // the CBOR (or JSON) of the assertion
    bool json = false;
    QByteArray box; // the assertion's superbox as given, whatever its kind; empty: made from content
};
Assertion cborAssertion(const QByteArray& label, const QCborValue& value);
QByteArray assertionBox(const Assertion& assertion);

// A hashed URI: the url and the hash (of the box without its header) under the algorithm named.
QCborMap hashedUri(const QString& url, const QByteArray& box, const QString& algorithm = QStringLiteral("sha256"));
// The link to a manifest of the store, by its label, with its box's hash.
QCborMap manifestLink(const QByteArray& manifestBox, const QString& algorithm = QStringLiteral("sha256"));
QByteArray labelOf(const QByteArray& manifestBox);

struct Manifest {
    enum class Signature { Valid, Zeros, Absent };

    QByteArray label; // empty: a fresh urn:uuid label
    bool update = false;
    int claimVersion = 1;
    QList<Assertion> assertions;
    // Whether the claim links the asset with a data hash over the PNG (the active manifest's binding).
    bool bindsAsset = true;
    // Changes the claim map before it is encoded and signed; an empty claimBytes result of encodeClaim keeps it.
    std::function<void(QCborMap&)> editClaim;
    // Encodes the claim map itself, for claims that are not what Qt writes (tags, duplicate keys, nesting).
    std::function<QByteArray(const QCborMap&)> encodeClaim;
    Signature signature = Signature::Valid;
    const Signer* signer = nullptr; // null: the stand-ins' manifest signer
    // The authority whose token the signature carries (v1: over the claim; v2: over the signature); null for none.
    const StandInTimeStampAuthority* timeStamps = nullptr;
    bool timeStampV2 = false;
    bool timeStampOverOtherBytes = false; // the token's imprint is of other bytes than it must cover
    int timeStampTokens = 1;              // copies of the token in the header
    // Changes the data hash's CBOR, keeping its size independent of the hash (a second "hash", for one).
    std::function<QByteArray(const QByteArray&)> editBinding;
    // Boxes appended inside the manifest superbox after the claim signature (a second claim, a second signature).
    QList<QByteArray> extraBoxes;
};

// The ingredient assertion of a parent whose manifest box is given (claim v1: c2pa.ingredient with c2pa_manifest;
// claim v2: c2pa.ingredient.v3 with activeManifest, claimSignature and validationResults).
Assertion parentIngredient(const QByteArray& parentBox, int claimVersion = 1,
                           const QString& linkAlgorithm = QStringLiteral("sha256"));
// The actions a manifest with a parent states: c2pa.opened of it (and, for an update, c2pa.edited.metadata).
Assertion openedActions(const Assertion& ingredient, bool update = false);
// One action; with an ingredient, its parameters name that ingredient assertion (in the v2 "ingredients" list).
QCborMap action(const QString& name, const Assertion* ingredient = nullptr);
// c2pa.created of a digital capture.
QCborMap createdAction();
// An actions assertion listing the actions given.
Assertion actionsAssertion(const QByteArray& label, const QCborArray& actions);
// An embedded file assertion (a thumbnail's kind) holding a few bytes of PNG.
Assertion embeddedFile(const QByteArray& label);

// A manifest's box, unbound (its data hash, when it binds the asset, is a placeholder).
QByteArray manifestBox(const Manifest& manifest);

// The parts of a forged PNG.
struct Forged {
    QByteArray png;
    QByteArray store;
    QList<QByteArray> manifests; // the boxes, in store order
};
// A PNG whose store holds `earlier` (boxes already made) and then `active`, whose data hash (when it binds) covers
// the PNG as written.
Forged png(const QList<QByteArray>& earlier, const Manifest& active);
// A PNG whose store holds `holder` and then `active`: the holder's data hash covers the PNG as written, and the
// active claim links that data hash by its absolute URI, having none of its own.
Forged pngBoundThrough(const Manifest& holder, const Manifest& active);
// The same with the store's bytes replaced after it was signed (a PNG whose caBX chunk holds `store`).
QByteArray pngCarrying(const QByteArray& store);

// A CBOR map written by hand: the keys and already-encoded values in the order given, duplicates kept.
QByteArray rawMap(const QList<std::pair<QString, QByteArray>>& entries);

} // namespace ManifestForge
