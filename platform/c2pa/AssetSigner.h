#pragma once

#include "AssetFormat.h"
#include "Handles.h"

#include <QByteArray>

namespace C2pa {

// One signing: reads the source's structure, finds the store's place and size, hashes everything outside the
// store, has the claim time-stamped when the signer names an authority (the reply is checked), has it signed
// through the signer's callback (the signature is checked against the signing certificate), and only then writes
// the signed file. The bytes written outside the store are hashed again and
// must match the signed hash. Gives the store; failures throw C2paFailure.
class AssetSigner {
public:
    AssetSigner(const C2paBuilder& builder, const C2paSigner& signer);

    QByteArray sign(AssetFormat format, C2paStream* source, C2paStream* destination) const;

private:
    const C2paBuilder& builder;
    const C2paSigner& signer;

    QByteArray signature(const QByteArray& toBeSigned) const;
    // The checked reply of the signer's time-stamp authority for the bytes a time stamp covers.
    QByteArray timeStamp(const QByteArray& covered) const;
};

} // namespace C2pa
