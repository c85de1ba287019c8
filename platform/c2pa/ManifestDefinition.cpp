#include "ManifestDefinition.h"

#include "C2paFailure.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cstring>

namespace C2pa {

namespace {

QJsonObject parseObject(const char* json, const char* what) {
    if (!json)
        throw C2paFailure(std::string("The ") + what + " is missing.");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json, qsizetype(std::strlen(json))), &error);
    if (error.error != QJsonParseError::NoError)
        throw C2paFailure(std::string("The ") + what + " is not valid JSON: " + error.errorString().toStdString());
    if (!document.isObject())
        throw C2paFailure(std::string("The ") + what + " is not a JSON object.");
    return document.object();
}

QByteArray text(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString().toUtf8();
}

} // namespace

std::optional<ResourceRef> ManifestDefinition::resourceRef(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    const QByteArray identifier = text(object, "identifier");
    if (identifier.isEmpty())
        return std::nullopt;
    QByteArray format = text(object, "format");
    if (format.isEmpty())
        format = "application/octet-stream";
    return ResourceRef{format, identifier};
}

ManifestDefinition ManifestDefinition::parse(const char* json) {
    const QJsonObject object = parseObject(json, "manifest definition");
    ManifestDefinition definition;
    definition.title = text(object, "title");
    definition.claimGenerator = text(object, "claim_generator");
    definition.claimGeneratorInfo = object.value(QLatin1String("claim_generator_info")).toArray();
    if (definition.claimGenerator.isEmpty() && !definition.claimGeneratorInfo.isEmpty())
        definition.claimGenerator = text(definition.claimGeneratorInfo.first().toObject(), "name");
    if (definition.claimGenerator.isEmpty())
        throw C2paFailure("The manifest definition names no claim generator.");
    for (const QJsonValue info : definition.claimGeneratorInfo)
        if (!info.isObject() || text(info.toObject(), "name").isEmpty())
            throw C2paFailure("A claim generator entry of the manifest definition has no name.");
    if (object.contains(QLatin1String("thumbnail"))) {
        definition.thumbnail = resourceRef(object.value(QLatin1String("thumbnail")));
        if (!definition.thumbnail)
            throw C2paFailure("The manifest definition's thumbnail names no resource.");
    }
    const QJsonValue assertions = object.value(QLatin1String("assertions"));
    if (!assertions.isUndefined() && !assertions.isArray())
        throw C2paFailure("The manifest definition's assertions are not a list.");
    for (const QJsonValue entry : assertions.toArray()) {
        const QJsonObject assertion = entry.toObject();
        const QByteArray label = text(assertion, "label");
        if (label.isEmpty() || !assertion.contains(QLatin1String("data")))
            throw C2paFailure("An assertion of the manifest definition has no label or no data.");
        if (label.startsWith("c2pa.hash.") || label.startsWith("c2pa.thumbnail.") ||
            label.startsWith("c2pa.ingredient"))
            throw C2paFailure("The manifest definition lists an assertion the library makes itself: " +
                              label.toStdString());
        definition.assertions.append({label, assertion.value(QLatin1String("data"))});
    }
    return definition;
}

IngredientDefinition IngredientDefinition::parse(const char* json, const char* format) {
    const QJsonObject object = parseObject(json, "ingredient definition");
    IngredientDefinition ingredient;
    ingredient.title = text(object, "title");
    ingredient.format = format ? QByteArray(format) : QByteArray();
    if (ingredient.format.isEmpty())
        ingredient.format = text(object, "format");
    ingredient.instanceId = text(object, "instance_id");
    ingredient.relationship = text(object, "relationship");
    if (ingredient.relationship.isEmpty())
        ingredient.relationship = "componentOf";
    if (ingredient.relationship != "parentOf" && ingredient.relationship != "componentOf" &&
        ingredient.relationship != "inputTo")
        throw C2paFailure("The ingredient's relationship is not one C2PA knows: " +
                          ingredient.relationship.toStdString());
    if (ingredient.instanceId.isEmpty())
        throw C2paFailure("The ingredient definition has no instance id.");
    if (object.contains(QLatin1String("thumbnail"))) {
        ingredient.thumbnail = ManifestDefinition::resourceRef(object.value(QLatin1String("thumbnail")));
        if (!ingredient.thumbnail)
            throw C2paFailure("The ingredient's thumbnail names no resource.");
    }
    return ingredient;
}

} // namespace C2pa
