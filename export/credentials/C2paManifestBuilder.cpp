#include "C2paManifestBuilder.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace {

// The JSON-LD context of the schema vocabulary that "stds.schema-org.CreativeWork" names.
const QString kSchemaOrgContext = QStringLiteral("https://schema.org");

QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject resourceRef(const char* identifier) {
    return QJsonObject{{QStringLiteral("format"), QStringLiteral("image/png")},
                       {QStringLiteral("identifier"), QLatin1String(identifier)}};
}

QJsonObject action(const QString& name, const QString& description) {
    return QJsonObject{{QStringLiteral("action"), name},
                       {QStringLiteral("parameters"), QJsonObject{{QStringLiteral("description"), description}}}};
}

} // namespace

C2paManifestBuilder::C2paManifestBuilder(const C2paManifestInput& input)
    : input(input) {}

QString C2paManifestBuilder::build() const {
    QJsonObject manifest;
    manifest.insert(QStringLiteral("assertions"),
                    QJsonArray{generateCreativeWorkAssertion(), generateActionsAssertion()});
    manifest.insert(QStringLiteral("claim_generator"), input.claimGenerator);
    manifest.insert(QStringLiteral("claim_generator_info"), QJsonArray{generateClaimGeneratorInfo()});
    manifest.insert(QStringLiteral("claim_version"), 1);
    if (input.hasThumbnails)
        manifest.insert(QStringLiteral("thumbnail"), resourceRef(claimThumbnailId));
    manifest.insert(QStringLiteral("title"),
                    input.title.isEmpty() ? QFileInfo(input.sourcePath).fileName() : input.title);
    return compact(manifest);
}

QString C2paManifestBuilder::generateIngredientJson() const {
    return compact(generateIngredientObject());
}

QJsonObject C2paManifestBuilder::generateCreativeWorkAssertion() const {
    QJsonObject author;
    if (!input.authorUrl.isEmpty())
        author.insert(QStringLiteral("@id"), input.authorUrl);
    author.insert(QStringLiteral("@type"), QStringLiteral("Person"));
    author.insert(QStringLiteral("name"), input.authorName.isEmpty() ? QStringLiteral("Unknown") : input.authorName);
    const QJsonObject data{{QStringLiteral("@context"), kSchemaOrgContext},
                           {QStringLiteral("@type"), QStringLiteral("CreativeWork")},
                           {QStringLiteral("author"), QJsonArray{author}}};
    return QJsonObject{{QStringLiteral("data"), data},
                       {QStringLiteral("label"), QStringLiteral("stds.schema-org.CreativeWork")}};
}

QJsonObject C2paManifestBuilder::generateActionsAssertion() const {
    QJsonArray actions{
        action(QStringLiteral("c2pa.edited"), QStringLiteral("Opened and calibrated with Korvix FennicPro"))};
    if (!input.cmykFallback && !input.profileName.isEmpty())
        actions.append(
            action(QStringLiteral("c2pa.edited"), QStringLiteral("Embedded Profile '%1'").arg(input.profileName)));
    // Two single-argument substitutions: the first fills %1, the second the lowest marker left, %3.
    actions.append(
        action(QStringLiteral("c2pa.converted"),
               QStringLiteral("Exported to '%1' using %3").arg(input.exportFormat).arg(input.claimGenerator)));
    return QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("actions"), actions}}},
                       {QStringLiteral("label"), QStringLiteral("c2pa.actions.v2")}};
}

QJsonObject C2paManifestBuilder::generateClaimGeneratorInfo() const {
    QJsonObject info;
    if (!input.icon.isNull())
        info.insert(QStringLiteral("icon"), resourceRef(iconId));
    info.insert(QStringLiteral("name"), input.claimGenerator);
    info.insert(QStringLiteral("version"), input.claimGeneratorVersion);
    return info;
}

QJsonObject C2paManifestBuilder::generateIngredientObject() const {
    const QFileInfo source(input.sourcePath);
    const QString name = source.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QJsonObject ingredient;
    ingredient.insert(QStringLiteral("format"), dot >= 0 ? name.mid(dot + 1).toLower() : QString());
    ingredient.insert(QStringLiteral("instance_id"),
                      QStringLiteral("xmp:iid:") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    ingredient.insert(QStringLiteral("relationship"), QStringLiteral("parentOf"));
    if (input.hasThumbnails)
        ingredient.insert(QStringLiteral("thumbnail"), resourceRef(ingredientThumbnailId));
    ingredient.insert(QStringLiteral("title"), name);
    return ingredient;
}
