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
};

struct C2paSigner {
    const void* context = nullptr;
    C2paSignerCallback callback = nullptr;
    std::unique_ptr<C2pa::CertificateChain> chain;
    // Kept for a time stamp; this library does not contact the authority, so signatures carry none.
    std::string timeStampAuthorityUrl;
};

struct C2paReader {
    QByteArray store;
};
