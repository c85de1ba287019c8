#pragma once

#include "IngredientProvenance.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <optional>

namespace C2pa {

// A reference from a definition to a resource handed in separately.
struct ResourceRef {
    QByteArray format;     // media type, such as image/png
    QByteArray identifier; // the name the resource was added under
};

// The parent ingredient's definition (JSON) and the format text of its file.
struct IngredientDefinition {
    QByteArray title;
    QByteArray format; // the file's format text, as given with the stream
    QByteArray instanceId;
    QByteArray relationship;
    std::optional<ResourceRef> thumbnail;
    // What the ingredient's file brings of its own content credentials; filled from the file, not the JSON.
    IngredientProvenance provenance;

    // Throws C2paFailure for text that is not a usable ingredient definition.
    static IngredientDefinition parse(const char* json, const char* format);
};

// The manifest definition (JSON) a builder is made from.
struct ManifestDefinition {
    struct Assertion {
        QByteArray label;
        QJsonValue data;
    };

    QByteArray title;
    QByteArray claimGenerator;
    QJsonArray claimGeneratorInfo;
    std::optional<ResourceRef> thumbnail;
    QList<Assertion> assertions;

    // Throws C2paFailure for text that is not a usable manifest definition.
    static ManifestDefinition parse(const char* json);
    // A resource reference ({"format", "identifier"}), or nothing when value is not one.
    static std::optional<ResourceRef> resourceRef(const QJsonValue& value);
};

} // namespace C2pa
