#include "ManifestStoreBuilder.h"

#include "AssetFormat.h"
#include "C2paFailure.h"
#include "Digest.h"
#include "Jumbf.h"

#include <QCborArray>
#include <QCborValue>
#include <QJsonDocument>
#include <QUuid>

#include <set>
#include <string>

namespace C2pa {

namespace {

constexpr qint64 kCosePs256 = -37;
constexpr qint64 kCoseHeaderAlgorithm = 1;
constexpr qint64 kCoseHeaderX5Chain = 33;

QString str(const QByteArray& utf8) {
    return QString::fromUtf8(utf8);
}

QByteArray uuidText() {
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

// The file extension a thumbnail's label ends in, from its media type.
QByteArray labelSuffix(const QByteArray& mediaType) {
    const qsizetype slash = mediaType.indexOf('/');
    QByteArray suffix = slash >= 0 ? mediaType.mid(slash + 1) : mediaType;
    return suffix.isEmpty() ? QByteArray("bin") : suffix;
}

bool isActionsLabel(const QByteArray& label) {
    return label == "c2pa.actions" || label == "c2pa.actions.v2";
}

} // namespace

ManifestStoreBuilder::ManifestStoreBuilder(const C2paBuilder& builder, const QByteArray& assetMediaType,
                                           const CertificateChain& chain)
    : mediaType(assetMediaType)
    , manifestLabel("urn:uuid:" + uuidText())
    , instanceId("xmp:iid:" + uuidText())
    , title(builder.definition.title)
    , claimGenerator(builder.definition.claimGenerator) {
    std::set<QByteArray> used;
    auto uniqueLabel = [&](const QByteArray& label) {
        QByteArray unique = label;
        for (int n = 1; used.count(unique); ++n)
            unique = label + "__" + QByteArray::number(n);
        used.insert(unique);
        return unique;
    };
    // An embedded file assertion holding one of the resources; gives the hashed reference to it.
    auto embedResource = [&](const QByteArray& label, const ResourceRef& ref) {
        const auto found = builder.resources.find(ref.identifier);
        if (found == builder.resources.end())
            throw C2paFailure("No resource was added under the identifier " + ref.identifier.toStdString() + ".");
        const QByteArray unique = uniqueLabel(label);
        const QByteArray description = QByteArray(1, '\0') + ref.format + '\0'; // no file name
        const QByteArray box = addAssertion(unique, Jumbf::embeddedFileType,
                                            {Jumbf::box("bfdb", description), Jumbf::box("bidb", found->second)});
        return hashedUri(unique, box);
    };

    const ManifestDefinition& definition = builder.definition;
    if (definition.thumbnail)
        embedResource("c2pa.thumbnail.claim." + labelSuffix(definition.thumbnail->format), *definition.thumbnail);

    QCborMap ingredientThumbnail;
    if (builder.ingredient && builder.ingredient->thumbnail)
        ingredientThumbnail =
            embedResource("c2pa.thumbnail.ingredient." + labelSuffix(builder.ingredient->thumbnail->format),
                          *builder.ingredient->thumbnail);

    for (const QJsonValue info : definition.claimGeneratorInfo) {
        QCborMap entry = QCborValue::fromJsonValue(info).toMap();
        if (const auto icon = ManifestDefinition::resourceRef(info.toObject().value(QLatin1String("icon"))))
            entry[QStringLiteral("icon")] = embedResource("c2pa.icon", *icon);
        else
            entry.remove(QStringLiteral("icon"));
        generatorInfo.append(entry);
    }

    QCborMap ingredientRef;
    bool hasParent = false;
    if (builder.ingredient) {
        const IngredientDefinition& ingredient = *builder.ingredient;
        QCborMap content;
        content[QStringLiteral("dc:title")] = str(ingredient.title);
        content[QStringLiteral("dc:format")] = str(mediaTypeOfExtension(ingredient.format));
        content[QStringLiteral("instanceID")] = str(ingredient.instanceId);
        content[QStringLiteral("relationship")] = str(ingredient.relationship);
        if (!ingredientThumbnail.isEmpty())
            content[QStringLiteral("thumbnail")] = ingredientThumbnail;
        // The ingredient's own history: the link to its active manifest, carried into this store, and what its
        // validation found.
        const IngredientProvenance& provenance = ingredient.provenance;
        if (!provenance.activeLabel.isEmpty()) {
            QCborMap link;
            link[QStringLiteral("url")] = str("self#jumbf=/c2pa/" + provenance.activeLabel);
            // In the algorithm of the linked manifest's own claim, named where it is not this claim's.
            if (provenance.activeAlgorithmNamed)
                link[QStringLiteral("alg")] = QStringLiteral("sha256");
            else if (provenance.activeAlgorithm == Digest::Algorithm::Sha384)
                link[QStringLiteral("alg")] = QStringLiteral("sha384");
            else if (provenance.activeAlgorithm == Digest::Algorithm::Sha512)
                link[QStringLiteral("alg")] = QStringLiteral("sha512");
            link[QStringLiteral("hash")] = provenance.activeHash;
            content[QStringLiteral("c2pa_manifest")] = link;
        }
        if (!provenance.statuses.isEmpty()) {
            QCborArray statuses;
            for (const ValidationStatus& status : provenance.statuses) {
                QCborMap entry;
                entry[QStringLiteral("code")] = str(status.code);
                entry[QStringLiteral("url")] = str(status.url);
                if (!status.explanation.isEmpty())
                    entry[QStringLiteral("explanation")] = str(status.explanation);
                statuses.append(entry);
            }
            content[QStringLiteral("validationStatus")] = statuses;
        }
        carried = provenance.manifests;
        const QByteArray label = uniqueLabel("c2pa.ingredient");
        const QByteArray box =
            addAssertion(label, Jumbf::cborType, {Jumbf::box("cbor", content.toCborValue().toCbor())});
        ingredientRef = hashedUri(label, box);
        hasParent = ingredient.relationship == "parentOf";
    }

    for (const ManifestDefinition::Assertion& assertion : definition.assertions) {
        const QByteArray label = uniqueLabel(assertion.label);
        if (assertion.label.startsWith("stds.schema-org.")) {
            // Schema.org assertions are JSON-LD.
            if (!assertion.data.isObject())
                throw C2paFailure("The data of " + assertion.label.toStdString() + " is not a JSON object.");
            addAssertion(label, Jumbf::jsonType,
                         {Jumbf::box("json", QJsonDocument(assertion.data.toObject()).toJson(QJsonDocument::Compact))});
            continue;
        }
        QCborValue content = QCborValue::fromJsonValue(assertion.data);
        if (isActionsLabel(assertion.label) && hasParent) {
            // A manifest with a parent ingredient says that the parent was opened, and which one it was.
            QCborMap map = content.toMap();
            QCborArray actions = map.value(QStringLiteral("actions")).toArray();
            bool stated = false;
            for (const QCborValue action : actions) {
                const QString name = action.toMap().value(QStringLiteral("action")).toString();
                stated = stated || name == QLatin1String("c2pa.opened") || name == QLatin1String("c2pa.created");
            }
            if (!stated) {
                QCborMap parameters;
                if (assertion.label == "c2pa.actions.v2")
                    parameters[QStringLiteral("ingredients")] = QCborArray{ingredientRef};
                else
                    parameters[QStringLiteral("ingredient")] = ingredientRef;
                QCborMap opened;
                opened[QStringLiteral("action")] = QStringLiteral("c2pa.opened");
                opened[QStringLiteral("parameters")] = parameters;
                actions.prepend(opened);
                map[QStringLiteral("actions")] = actions;
                content = map;
            }
        }
        addAssertion(label, Jumbf::cborType, {Jumbf::box("cbor", content.toCbor())});
    }

    QCborMap header;
    header[kCoseHeaderAlgorithm] = kCosePs256;
    if (chain.der().size() == 1) {
        header[kCoseHeaderX5Chain] = chain.der().first();
    } else {
        QCborArray certificates;
        for (const QByteArray& der : chain.der())
            certificates.append(der);
        header[kCoseHeaderX5Chain] = certificates;
    }
    protectedHeader = header.toCborValue().toCbor();
    setHardBinding(0, 0, QByteArray(32, '\0'));
}

QByteArray ManifestStoreBuilder::addAssertion(const QByteArray& label, const QByteArray& typeUuid,
                                              const QList<QByteArray>& contents) {
    const QByteArray box = Jumbf::superBox(typeUuid, label, contents);
    assertions.append({label, box});
    return box;
}

QCborMap ManifestStoreBuilder::hashedUri(const QByteArray& label, const QByteArray& box) const {
    QCborMap uri;
    uri[QStringLiteral("url")] = str("self#jumbf=c2pa.assertions/" + label);
    uri[QStringLiteral("hash")] = Digest::hash(Jumbf::hashedPart(box), Digest::Algorithm::Sha256);
    return uri;
}

void ManifestStoreBuilder::setHardBinding(std::int64_t start, std::int64_t length, const QByteArray& hash) {
    QCborMap exclusion;
    exclusion[QStringLiteral("start")] = qint64(start);
    exclusion[QStringLiteral("length")] = qint64(length);
    QCborMap content;
    content[QStringLiteral("exclusions")] = QCborArray{exclusion};
    content[QStringLiteral("name")] = QStringLiteral("jumbf manifest");
    content[QStringLiteral("alg")] = QStringLiteral("sha256");
    content[QStringLiteral("hash")] = hash;
    content[QStringLiteral("pad")] = QByteArray();
    dataHashBox =
        Jumbf::superBox(Jumbf::cborType, "c2pa.hash.data", {Jumbf::box("cbor", content.toCborValue().toCbor())});
}

QByteArray ManifestStoreBuilder::claim() const {
    QCborArray references;
    for (const AssertionBox& assertion : assertions)
        references.append(hashedUri(assertion.label, assertion.box));
    references.append(hashedUri("c2pa.hash.data", dataHashBox));
    QCborMap content;
    content[QStringLiteral("claim_generator")] = str(claimGenerator);
    if (!generatorInfo.isEmpty())
        content[QStringLiteral("claim_generator_info")] = generatorInfo;
    content[QStringLiteral("signature")] = QStringLiteral("self#jumbf=c2pa.signature");
    content[QStringLiteral("assertions")] = references;
    content[QStringLiteral("dc:format")] = str(mediaType);
    content[QStringLiteral("instanceID")] = str(instanceId);
    if (!title.isEmpty())
        content[QStringLiteral("dc:title")] = str(title);
    content[QStringLiteral("alg")] = QStringLiteral("sha256");
    return content.toCborValue().toCbor();
}

void ManifestStoreBuilder::keepTimeStampRoom(int bytes) {
    timeStampRoom = bytes;
}

QByteArray ManifestStoreBuilder::toBeSigned() const {
    // COSE Sig_structure for COSE_Sign1 with a detached payload: the claim.
    return QCborArray{QStringLiteral("Signature1"), protectedHeader, QByteArray(), claim()}.toCborValue().toCbor();
}

QByteArray ManifestStoreBuilder::timeStamped() const {
    // The countersignature form of the same structure, without a countersigner's own protected header.
    return QCborArray{QStringLiteral("CounterSignature"), protectedHeader, QByteArray(), claim()}
        .toCborValue()
        .toCbor();
}

QByteArray ManifestStoreBuilder::coseSignature(const QByteArray& signature, const QByteArray& timeStamp) const {
    // pad2 < 0: no second padding.
    auto encoded = [&](const QByteArray& stamp, qsizetype padding, qsizetype pad2) {
        QCborMap unprotectedHeader;
        if (!stamp.isEmpty()) {
            QCborMap token;
            token[QStringLiteral("val")] = stamp;
            QCborMap container;
            container[QStringLiteral("tstTokens")] = QCborArray{token};
            unprotectedHeader[QStringLiteral("sigTst")] = container;
        }
        unprotectedHeader[QStringLiteral("pad")] = QByteArray(padding, '\0');
        if (pad2 >= 0)
            unprotectedHeader[QStringLiteral("pad2")] = QByteArray(pad2, '\0');
        const QCborArray cose{protectedHeader, unprotectedHeader, QCborValue(nullptr), signature};
        return QCborValue(QCborTag(18), cose).toCbor();
    };
    if (timeStampRoom == 0) {
        if (!timeStamp.isEmpty())
            throw C2paFailure("The signature has no room for a time stamp.");
        return encoded({}, 0, -1);
    }
    // The padding makes up what the time stamp leaves of its room. A padding's length changes the size of its own
    // CBOR head (1, 2, 3 or 5 bytes), so the length that lands exactly on the target is searched among the four.
    // Some leftovers fall between two head sizes (24 bytes: 23 bytes of padding take 24, 24 take 26); a second,
    // small padding then takes a few bytes of them, and the first lands again.
    const qsizetype target = encoded({}, timeStampRoom, -1).size();
    for (const qsizetype pad2 : {qsizetype(-1), qsizetype(0), qsizetype(1), qsizetype(2)}) {
        const qsizetype bare = encoded(timeStamp, 0, pad2).size();
        for (const qsizetype head : {1, 2, 3, 5}) {
            const qsizetype padding = target - bare - (head - 1);
            if (padding < 0)
                continue;
            const QByteArray cose = encoded(timeStamp, padding, pad2);
            if (cose.size() == target)
                return cose;
        }
    }
    throw C2paFailure("The time stamp is larger than the " + std::to_string(timeStampRoom) +
                      " bytes the signature keeps for it.");
}

QByteArray ManifestStoreBuilder::store(const QByteArray& signature, const QByteArray& timeStamp) const {
    const QByteArray signatureBox = Jumbf::superBox(Jumbf::signatureType, "c2pa.signature",
                                                    {Jumbf::box("cbor", coseSignature(signature, timeStamp))});
    const QByteArray claimBox = Jumbf::superBox(Jumbf::claimType, "c2pa.claim", {Jumbf::box("cbor", claim())});
    QList<QByteArray> assertionBoxes;
    for (const AssertionBox& assertion : assertions)
        assertionBoxes.append(assertion.box);
    assertionBoxes.append(dataHashBox);
    const QByteArray assertionStore = Jumbf::superBox(Jumbf::assertionStoreType, "c2pa.assertions", assertionBoxes);
    const QByteArray manifest =
        Jumbf::superBox(Jumbf::manifestType, manifestLabel, {assertionStore, claimBox, signatureBox});
    // The active manifest comes last, after those the ingredient brought.
    return Jumbf::superBox(Jumbf::manifestStoreType, "c2pa", carried + QList<QByteArray>{manifest});
}

} // namespace C2pa
