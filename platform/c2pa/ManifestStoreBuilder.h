#pragma once

#include "Handles.h"

#include <QByteArray>
#include <QCborArray>
#include <QCborMap>
#include <QList>

#include <cstdint>

namespace C2pa {

// Assembles the manifest store of one signing: the manifests the ingredient brought, then the new one with the
// assertions a builder's definitions call for, the hard binding (c2pa.hash.data), the claim and the claim's
// COSE_Sign1 signature, in the JUMBF boxes of the C2PA standard. Sizes do
// not depend on hash or signature values, so a store built with placeholders has the final store's size.
class ManifestStoreBuilder {
public:
    ManifestStoreBuilder(const C2paBuilder& builder, const QByteArray& assetMediaType, const CertificateChain& chain);

    // The data hash's exclusion and the hash of everything outside it.
    void setHardBinding(std::int64_t start, std::int64_t length, const QByteArray& hash);
    // Keeps room for a time stamp of up to `bytes` in the signature's unprotected header, so that a store with its
    // time stamp has the size of one without (the padding takes what the time stamp does not).
    void keepTimeStampRoom(int bytes);
    // The bytes the signature is made over (the COSE Sig_structure of the claim).
    QByteArray toBeSigned() const;
    // What a time stamp of the claim covers (a v1 time stamp): the COSE countersignature structure of the claim
    // under the signature's protected header.
    QByteArray timeStamped() const;
    // The whole store, with the signature given (a placeholder of the right length before signing) and the time
    // stamp (a DER TimeStampResp; empty for none). Throws C2paFailure when the time stamp does not fit its room.
    QByteArray store(const QByteArray& signature, const QByteArray& timeStamp = {}) const;

private:
    struct AssertionBox {
        QByteArray label;
        QByteArray box;
    };

    QByteArray mediaType;
    QByteArray manifestLabel;
    QByteArray instanceId;
    QByteArray title;
    QByteArray claimGenerator;
    QList<AssertionBox> assertions; // all but the data hash
    QList<QByteArray> carried;      // the ingredient's manifests
    QCborArray generatorInfo;
    QByteArray protectedHeader;
    QByteArray dataHashBox;
    int timeStampRoom = 0;

    QByteArray addAssertion(const QByteArray& label, const QByteArray& typeUuid, const QList<QByteArray>& contents);
    QCborMap hashedUri(const QByteArray& label, const QByteArray& box) const;
    QByteArray claim() const;
    QByteArray coseSignature(const QByteArray& signature, const QByteArray& timeStamp) const;
};

} // namespace C2pa
