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
    // Where the time stamps come from; empty for signatures without one.
    std::string timeStampAuthorityUrl;
    // How the authority is reached: the caller carries the bytes.
    C2paTimeStampCallback timeStampCallback = nullptr;
};

struct C2paReader {
    QByteArray store;
};
