#include "C2paManifestBuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// An export of IMG_0042.CR2 to JPEG by an author with name and website, profile sRGB, a 48 x 48 icon.
C2paManifestInput exportInput() {
    C2paManifestInput input;
    input.claimGenerator = QStringLiteral("Korvix Vistrel Duru");
    input.claimGeneratorVersion = QStringLiteral("1.0.0");
    input.icon = QImage(48, 48, QImage::Format_ARGB32);
    input.icon.fill(Qt::white);
    input.sourcePath = QStringLiteral("/photos/raw.day/IMG_0042.CR2");
    input.exportFormat = QStringLiteral("JPEG");
    input.profileName = QStringLiteral("sRGB");
    input.authorName = QStringLiteral("Ada Example");
    input.authorUrl = QStringLiteral("https://example.org/ada");
    input.hasThumbnails = true;
    input.title = QStringLiteral("IMG_0042_2026-03-01T14-05-09Z.jpeg");
    return input;
}

const char* const kCreativeWork =
    R"({"data":{"@context":"https://schema.org","@type":"CreativeWork","author":[{"@id":"https://example.org/ada",)"
    R"("@type":"Person","name":"Ada Example"}]},"label":"stds.schema-org.CreativeWork"})";
const char* const kEdited =
    R"({"action":"c2pa.edited","parameters":{"description":"Opened and calibrated with Korvix FennicPro"}})";
const char* const kProfile = R"({"action":"c2pa.edited","parameters":{"description":"Embedded Profile 'sRGB'"}})";
const char* const kConverted =
    R"({"action":"c2pa.converted","parameters":{"description":"Exported to 'JPEG' using Korvix Vistrel Duru"}})";

QJsonObject parsed(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

QString instanceIdsBlanked(QString json) {
    return json.replace(QRegularExpression(QStringLiteral("xmp:iid:[0-9a-f-]{36}")), QStringLiteral("xmp:iid:ID"));
}

} // namespace

TEST(C2paManifestBuilderTest, manifestOfAnExportWithEverything) {
    const QString expected =
        QStringLiteral(R"({"assertions":[%1,{"data":{"actions":[%2,%3,%4]},"label":"c2pa.actions.v2"}],)"
                       R"("claim_generator":"Korvix Vistrel Duru","claim_generator_info":[{"icon":)"
                       R"({"format":"image/png","identifier":"c2pa.icon"},"name":"Korvix Vistrel Duru",)"
                       R"("version":"1.0.0"}],"claim_version":1,"thumbnail":{"format":"image/png",)"
                       R"("identifier":"c2pa.thumbnail.claim"},"title":"IMG_0042_2026-03-01T14-05-09Z.jpeg"})")
            .arg(QLatin1String(kCreativeWork), QLatin1String(kEdited), QLatin1String(kProfile),
                 QLatin1String(kConverted));
    EXPECT_EQ(C2paManifestBuilder(exportInput()).build().toStdString(), expected.toStdString());
}

TEST(C2paManifestBuilderTest, ingredientOfTheSource) {
    EXPECT_EQ(instanceIdsBlanked(C2paManifestBuilder(exportInput()).generateIngredientJson()).toStdString(),
              R"({"format":"cr2","instance_id":"xmp:iid:ID","relationship":"parentOf","thumbnail":)"
              R"({"format":"image/png","identifier":"c2pa.thumbnail.ingredient"},"title":"IMG_0042.CR2"})");
}

TEST(C2paManifestBuilderTest, authorWithoutNameOrWebsite) {
    struct Case {
        const char* name;
        const char* url;
        const char* author;
    };
    const Case cases[] = {
        {"", "https://example.org/ada", R"([{"@id":"https://example.org/ada","@type":"Person","name":"Unknown"}])"},
        {"Ada Example", "", R"([{"@type":"Person","name":"Ada Example"}])"},
        {"", "", R"([{"@type":"Person","name":"Unknown"}])"},
        {"Ada \"Lovelace\" \\ Example", "", R"([{"@type":"Person","name":"Ada \"Lovelace\" \\ Example"}])"},
    };
    for (const Case& c : cases) {
        C2paManifestInput input = exportInput();
        input.authorName = QString::fromUtf8(c.name);
        input.authorUrl = QString::fromUtf8(c.url);
        const QString json = C2paManifestBuilder(input).build();
        EXPECT_TRUE(json.contains(QStringLiteral("\"author\":") + QString::fromUtf8(c.author)))
            << c.name << " / " << c.url << "\n"
            << json.toStdString();
    }
}

TEST(C2paManifestBuilderTest, profileActionOnlyWithAProfileAndWithoutCmykFallback) {
    struct Case {
        bool cmykFallback;
        const char* profile;
        qsizetype actions;
    };
    for (const Case& c : {Case{false, "sRGB", 3}, Case{true, "sRGB", 2}, Case{false, "", 2}, Case{true, "", 2}}) {
        C2paManifestInput input = exportInput();
        input.cmykFallback = c.cmykFallback;
        input.profileName = QString::fromUtf8(c.profile);
        const QJsonArray actions = C2paManifestBuilder(input)
                                       .generateActionsAssertion()[QStringLiteral("data")][QStringLiteral("actions")]
                                       .toArray();
        ASSERT_EQ(actions.size(), c.actions) << c.cmykFallback << " " << c.profile;
        EXPECT_EQ(actions.first()[QStringLiteral("action")].toString(), QStringLiteral("c2pa.edited"));
        EXPECT_EQ(actions.last()[QStringLiteral("parameters")][QStringLiteral("description")].toString(),
                  QStringLiteral("Exported to 'JPEG' using Korvix Vistrel Duru"));
    }
}

TEST(C2paManifestBuilderTest, withoutThumbnailsOrIcon) {
    C2paManifestInput input = exportInput();
    input.hasThumbnails = false;
    input.icon = QImage();
    const C2paManifestBuilder builder(input);
    EXPECT_FALSE(parsed(builder.build()).contains(QStringLiteral("thumbnail")));
    EXPECT_FALSE(parsed(builder.generateIngredientJson()).contains(QStringLiteral("thumbnail")));
    EXPECT_EQ(QJsonDocument(builder.generateClaimGeneratorInfo()).toJson(QJsonDocument::Compact).toStdString(),
              R"({"name":"Korvix Vistrel Duru","version":"1.0.0"})");
}

TEST(C2paManifestBuilderTest, emptyTitleIsTheSourceFileName) {
    C2paManifestInput input = exportInput();
    input.title.clear();
    EXPECT_EQ(parsed(C2paManifestBuilder(input).build())[QStringLiteral("title")].toString(),
              QStringLiteral("IMG_0042.CR2"));
}

TEST(C2paManifestBuilderTest, everyIngredientHasAFreshInstanceId) {
    const C2paManifestBuilder builder(exportInput());
    const QString first = parsed(builder.generateIngredientJson())[QStringLiteral("instance_id")].toString();
    const QString second = parsed(builder.generateIngredientJson())[QStringLiteral("instance_id")].toString();
    EXPECT_TRUE(first.startsWith(QStringLiteral("xmp:iid:")));
    EXPECT_NE(first, second);
}

TEST(C2paManifestBuilderTest, ingredientFormatIsTheLastSuffixInLowerCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"/photos/IMG_0042.CR2", "cr2"}, {"/photos/archive.final.TIF", "tif"}, {"/photos.d/README", ""}};
    for (const auto& [path, format] : cases) {
        C2paManifestInput input = exportInput();
        input.sourcePath = QString::fromUtf8(path);
        EXPECT_EQ(parsed(C2paManifestBuilder(input).generateIngredientJson())[QStringLiteral("format")].toString(),
                  QString::fromUtf8(format))
            << path;
    }
}
