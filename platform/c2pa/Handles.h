#pragma once

#include "CertificateChain.h"
#include "ManifestDefinition.h"
#include "c2pa.h"

#include <QByteArray>

#include <map>
#include <memory>
#include <optional>
#include <string>

// What the library's opaque handles hold.

struct C2paBuilder {
    C2pa::ManifestDefinition definition;
    std::map<QByteArray, QByteArray> resources; // by identifier
    std::optional<C2pa::IngredientDefinition> ingredient;
    // The roots (PEM) a time stamp in the ingredient's manifests must chain to for its time to count.
    std::string timeStampTrust;
    // The caller's cancel flag; null for none.
    C2paCancelCallback cancel = nullptr;
    const void* cancelContext = nullptr;

    bool cancelled() const { return cancel && cancel(cancelContext) != 0; }
};

struct C2paSigner {
    const void* context = nullptr;
    C2paSignerCallback callback = nullptr;
    std::unique_ptr<C2pa::CertificateChain> chain;
    // Where the time stamps come from; empty for signatures without one.
    std::string timeStampAuthorityUrl;
    // How the authority is reached: the caller carries the bytes.
    C2paTimeStampCallback timeStampCallback = nullptr;
    // The roots the authority's certificate must chain to (PEM); empty for none.
    std::string timeStampTrust;
};

struct C2paReader {
    QByteArray store;
};
