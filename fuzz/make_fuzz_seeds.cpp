// Writes the small valid files each harness starts from, made by our own writers: make_fuzz_seeds FOLDER
// leaves FOLDER/<harness>/<seed> for every harness of this folder.
#include "AssetDatabaseService.h"
#include "DcpTestBuilder.h"
#include "FloatTagProfiles.h"
#include "ForgedSources.h"
#include "FuzzSupport.h"
#include "HostileIngredients.h"
#include "ICC_ProfileBuffer.h"
#include "ImageServices.h"
#include "LimitSeeds.h"
#include "MemoryStream.h"
#include "PhotoSeeds.h"
#include "RawHeicSeeds.h"
#include "RawReplyPeer.h"
#include "SettingsService.h"
#include "StandInAuthority.h"
#include "StandInInProcessSigner.h"
#include "StandInTimeStampAuthority.h"
#include "TiffFixtures.h"
#include "TimeStampRequest.h"
#include "c2pa.h"
#include "tCM_ColorProfile.h"
#include "tCM_ColorProfileDCP.h"
#include "tCM_ColorResource.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QThreadPool>
#include <lcms2.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The absolute output folder. main() sets it before any seed function runs, and seed() builds each
// target path from it.
QString sOut;
// Counts the writes that took every byte. main() prints it and returns 1 when it is still zero at
// the end.
int sWritten = 0;

// Stores one seed as sOut/harness/name, making the harness folder on the way. Empty bytes mean
// that the maker of the seed failed: that is reported on stderr and the run goes on, so one
// failure costs one seed and not the rest. The callers rely on this and pass on an empty array
// instead of checking for errors themselves. A name used twice for one harness keeps the later
// bytes, because the file is truncated on opening.
void seed(const char* harness, const QString& name, const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        std::fprintf(stderr, "make_fuzz_seeds: no bytes for %s/%s\n", harness, qPrintable(name));
        return;
    }
    const QString folder = sOut + QLatin1Char('/') + QLatin1String(harness);
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    // A file that cannot be opened or takes fewer bytes than given is not counted.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size())
        ++sWritten;
}

// A file that cannot be opened reads as an empty array, just as an empty file does; passed to
// seed(), both end in its message about no bytes.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Serialises a profile and takes ownership of it: the handle is closed here whether or not saving
// worked, so callers may pass a freshly created profile straight in and must not use it
// afterwards. A null handle gives an empty array.
QByteArray saved(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    QByteArray bytes;
    // LittleCMS is asked twice: with a null buffer it only reports the size needed, and the second
    // call fills the array resized to that size.
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(qsizetype(size));
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    if (profile)
        cmsCloseProfile(profile);
    return bytes;
}

void iccSeeds() {
    using R = tCM_ColorResourceIF;
    const std::pair<R::eICCProfile, const char*> builtIn[] = {{R::icc_GenericLab, "lab.icc"},
                                                              {R::icc_GenericXYZ, "xyz.icc"},
                                                              {R::icc_sRGB, "srgb.icc"},
                                                              {R::icc_P3DCI, "p3.icc"},
                                                              {R::icc_WideGamutRGB, "wide.icc"}};
    for (const auto& [member, name] : builtIn)
        seed("fuzz_icc_profile", QLatin1String(name), tCM_ColorResource::ICCProfileBuffer(member));
    // Shapes the compiled-in set lacks: a grey curve, a version-4 Lab profile with 'mAB ' tags, and an
    // 'mft2' (16-bit lut) profile.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    seed("fuzz_icc_profile", QStringLiteral("gray.icc"), saved(cmsCreateGrayProfile(cmsD50_xyY(), gamma)));
    // saved() has closed the profile but knows nothing of the curve, which stays ours to free. It
    // has to live until cmsCreateGrayProfile() has taken its values.
    cmsFreeToneCurve(gamma);
    seed("fuzz_icc_profile", QStringLiteral("lab4.icc"), saved(cmsCreateLab4Profile(nullptr)));
    cmsHPROFILE lab2 = cmsCreateLab2Profile(nullptr);
    seed("fuzz_icc_profile", QStringLiteral("lab2.icc"), saved(lab2));
    // Our own byte writers: a renamed profile and one rewritten with a tag added.
    QByteArray renamed = tCM_ColorResource::ICCProfileBuffer(R::icc_sRGB);
    // setDescription() edits the bytes in place, so the renamed profile is both a seed of its own
    // and the starting point of the rewritten one below.
    if (tCM_ColorProfile::setDescription(renamed, QStringLiteral("Renamed profile")))
        seed("fuzz_icc_profile", QStringLiteral("renamed.icc"), renamed);
    // The tag writer works on a file named by its path, not on bytes in memory. The profile is
    // therefore put on disk first, changed there, and read back once the call has succeeded.
    const QString rewritten = FuzzSupport::writeFile(QStringLiteral("rewritten.icc"), renamed);
    QByteArray encoded = rewritten.toUtf8();
    // The body of a text tag: the type signature "text", four reserved zero bytes, then the
    // characters. sizeof also counts the zero that ends the literal, so n is 4 + 4 + 4 + 1 = 13
    // and the stored text is terminated, as an ICC text tag must be.
    char text[] = "text\0\0\0\0seed";
    unsigned n = sizeof(text);
    int err = 0;
    if (ICC_PB_setProfileTag(encoded.data(), tCM_Signature("zzzz"), &n, text, &err))
        seed("fuzz_icc_profile", QStringLiteral("rewritten.icc"), readFile(rewritten));
    // Float tags: sound ones (ours and LittleCMS's own layout), and the crafted kinds the engine drops (a sampled
    // segment declaring 2^27 - 1 points, curves of more segments than the cap, a table of 255^3 points without data).
    namespace FT = FloatTagProfiles;
    seed("fuzz_icc_profile", QStringLiteral("float-linear.icc"),
         FT::srgbWithFloatTags(FT::linearSrgbFloatTag(), FT::linearSrgbFromPcsFloatTag()));
    seed("fuzz_icc_profile", QStringLiteral("float-lcms.icc"), FT::lcmsLinearSrgbWithFloatTags());
    // The table's size agrees with its grid: 5 x 5 x 5 = 125 points of three values each make the
    // 375 passed here. The crafted table further down breaks just this agreement.
    seed("fuzz_icc_profile", QStringLiteral("float-table.icc"),
         FT::srgbWithFloatTags(FT::floatTag(3, 3, {FT::tableElement(3, {5, 5, 5}, 3 * 125)}), {}));
    seed("fuzz_icc_profile", QStringLiteral("float-sampled-2^27.icc"),
         FT::srgbWithFloatTags(FT::hugeSampledSegmentTag(), FT::hugeSampledSegmentTag()));
    seed("fuzz_icc_profile", QStringLiteral("float-segments-300.icc"),
         FT::srgbWithFloatTags(FT::manySegmentTag(300), {}));
    seed("fuzz_icc_profile", QStringLiteral("float-table-255^3-empty.icc"),
         FT::srgbWithFloatTags(FT::emptyHugeTableTag(), FT::emptyHugeTableTag()));
}

void dcpSeeds() {
    // A one-illuminant profile with a look table and a tone curve, in both byte orders; then through our
    // writer (read, written back by updateBuffer).
    const double colorMatrix[9] = {0.9, -0.2, -0.1, -0.4, 1.3, 0.1, -0.1, 0.3, 0.6};
    // Both rounds build the same profile and differ in byte order alone, so the two seeds take the
    // reader through its swapping and its plain path.
    for (bool big : {false, true}) {
        DcpTestBuilder b(big);
        // The lengths 12 and 10 include the closing zero of each text, which a QByteArray made
        // from the bare literal would drop. The sizes given under 50981 must fit the data under
        // 50982: 3 x 2 x 2 = 12 entries of three floats are the 36 values listed. The curve under
        // 50940 is a run of pairs, here three points from (0, 0) to (1, 1).
        b.text(50708, QByteArray("Seed Camera\0", 12))
            .matrix(50721, colorMatrix)
            .shortValue(50778, 21)
            .text(50936, QByteArray("Seed look\0", 10))
            .floats(50940, {0, 0, 0.5f, 0.6f, 1, 1})
            .longs(50941, {3})
            .longs(50981, {3, 2, 2})
            .floats(50982, {0, 1, 1, 5,  1, 1,     0, 0.9f, 1, -5, 1, 1, 0, 1, 1.1f, 0, 1, 1,
                            2, 1, 1, -2, 1, 0.95f, 0, 1,    1, 0,  1, 1, 0, 1, 1,    0, 1, 1});
        // The seed is the buffer our writer produced and not the builder's bytes. A profile the
        // reader turns down, or one that cannot be written back, gives no seed and no message.
        std::unique_ptr<tCM_ColorProfileDCP> profile(tCM_ColorProfileDCP::createProfile(b.build()));
        if (profile && profile->updateBuffer())
            seed("fuzz_dcp_profile", big ? QStringLiteral("big.dcp") : QStringLiteral("little.dcp"), profile->buffer());
    }
    // A tone curve of more points than are kept (resampled), beside hue/saturation maps of 90 x 30 x 1.
    DcpTestBuilder b;
    // The default byte order of the builder is enough here, since the subject is the size of the
    // tables.
    b.matrix(50721, colorMatrix).shortValue(50778, 21).longs(50937, {90, 30, 1});
    // One entry for each of the 90 x 30 = 2700 grid points, 8100 floats in all. A hue shift of 0
    // with both scales at 1 leaves a colour as it is, so the map is large but neutral. The same
    // list serves for both maps.
    QList<float> map;
    for (int i = 0; i < 90 * 30; ++i)
        map << 0.0f << 1.0f << 1.0f;
    b.floats(50938, map).floats(50939, map);
    // 5000 points on a straight line, each an input and an equal output, so 10000 floats. Dividing
    // by 4999 and not 5000 makes the last point exactly (1, 1).
    QList<float> curve;
    for (int i = 0; i < 5000; ++i)
        curve << float(i) / 4999.0f << float(i) / 4999.0f;
    b.floats(50940, curve);
    // These are the builder's own bytes, not passed through our reader and writer as above, so the
    // harness meets the curve with all its 5000 points.
    seed("fuzz_dcp_profile", QStringLiteral("long-curve.dcp"), b.build());
}

// Writes one small picture through each of our image writers, with and without a profile. The
// files stay in the working folder, and jsonSeeds() later names plain.tif and plain.heic there by
// path.
void imageSeeds() {
    QImage image(8, 6, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 30, y * 40, (x + y) * 15));
    const QString icc = FuzzSupport::writeFile(QStringLiteral("srgb.icc"),
                                               tCM_ColorResource::ICCProfileBuffer(tCM_ColorResourceIF::icc_sRGB));
    const QString dir = FuzzSupport::folder() + QLatin1Char('/');
    struct Writer {
        const char* harness;
        const char* name;
        // The savers share one signature (image, target path, path of the profile), which lets a
        // single loop drive them all. An empty profile path stands for a picture without one.
        bool (*write)(const QImage&, const QString&, const QString&);
        bool withProfile;
    };
    const Writer writers[] = {{"fuzz_tiff_image", "plain.tif", ImageServices::saveImageAsTIFF, false},
                              {"fuzz_tiff_image", "profile.tif", ImageServices::saveImageAsTIFF, true},
                              {"fuzz_tiff_image", "image.dng", ImageServices::saveImageAsDNG, true},
                              {"fuzz_heic_image", "plain.heic", ImageServices::saveImageAsHEIC, false},
                              {"fuzz_heic_image", "profile.heic", ImageServices::saveImageAsHEIC, true}};
    for (const Writer& w : writers) {
        const QString path = dir + QLatin1String(w.name);
        // A saver that fails is named on stderr and the loop goes on with the next.
        if (w.write(image, path, w.withProfile ? icc : QString()))
            seed(w.harness, QLatin1String(w.name), readFile(path));
        else
            std::fprintf(stderr, "make_fuzz_seeds: writing %s failed\n", w.name);
    }
    // A 16-bit image: Qt writes it, libtiff's fallback sees another sample layout.
    const QString deep = dir + QStringLiteral("deep.tif");
    // Saving fails if Qt has no TIFF plugin to write with; the seed is then left out without a
    // message.
    if (image.convertToFormat(QImage::Format_RGBA64).save(deep, "TIFF"))
        seed("fuzz_tiff_image", QStringLiteral("deep.tif"), readFile(deep));
}

// Seeds the settings and the catalogue with files our services saved themselves, then with damaged
// ones written by hand.
void jsonSeeds() {
    SettingsService settings;
    settings.save();
    seed("fuzz_config_json", QStringLiteral("defaults.json"), readFile(settings.getConfigFilePath()));
    // Moves several settings of different types off the values saved above, so the second seed
    // differs from the defaults in a flag, in texts and in an enumeration.
    settings.gamutWarningEnabled = true;
    settings.exportFolder = QStringLiteral("/tmp/export");
    settings.exportFormat = QStringLiteral("TIFF");
    settings.previewIntent = RenderingIntent::AbsoluteColorimetric;
    settings.save();
    seed("fuzz_config_json", QStringLiteral("changed.json"), readFile(settings.getConfigFilePath()));

    // These are the files imageSeeds() left behind, which is why main() calls it first.
    const QString tiff = FuzzSupport::folder() + QStringLiteral("/plain.tif");
    const QString heic = FuzzSupport::folder() + QStringLiteral("/plain.heic");
    AssetDatabaseService catalogue;
    catalogue.addFilePaths({tiff, heic});
    catalogue.saveDatabase();
    // Waits until the global pool is idle, so that no task queued there is still running when the
    // catalogue file is read back.
    QThreadPool::globalInstance()->waitForDone();
    seed("fuzz_asset_database", QStringLiteral("two.json"), readFile(catalogue.getDatabaseFilePath()));
    seed("fuzz_asset_database", QStringLiteral("empty.json"), QByteArray("{\"assets\":[]}"));

    // The damaged kinds a catalogue is found in: entries the loader repairs, entries it must leave out, and files
    // it cannot use at all.
    const QByteArray id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // A well-formed entry. The damaged files wrap it or set it beside a broken one, which keeps
    // the damage to one thing at a time.
    const QByteArray entry = "{\"id\": \"" + id +
                             "\", \"path\": \"/photos/a.tif\", \"lastModified\": "
                             "\"2024-03-01T10:20:30Z\"}";
    // Some files are sound JSON of the wrong shape, others not JSON to the end. In repeated-id two
    // paths claim one id; in capital-id the two ids differ in case alone; escaping-id would climb
    // out of a folder if it were used as a file name; no-path mixes an entry without a path with a
    // number, a text and an entry whose path is a number.
    const struct {
        const char* name;
        QByteArray bytes;
    } damaged[] = {
        {"assets-object.json", "{\"version\": 1, \"assets\": {\"0\": " + entry + "}}"},
        {"assets-string.json", "{\"assets\": \"/photos/a.tif\"}"},
        {"repeated-id.json", "{\"assets\": [" + entry + ", {\"id\": \"" + id + "\", \"path\": \"/photos/b.tif\"}]}"},
        {"numeric-id.json", "{\"assets\": [{\"id\": 42, \"path\": \"/photos/a.tif\"}]}"},
        {"capital-id.json",
         "{\"assets\": [{\"id\": \"" + id.toUpper() + "\", \"path\": \"/photos/a.tif\"}, " + entry + "]}"},
        {"braces-id.json", "{\"assets\": [{\"id\": \"{" + id + "}\", \"path\": \"/photos/a.tif\"}]}"},
        {"escaping-id.json", "{\"assets\": [{\"id\": \"../../etc/passwd\", \"path\": \"/photos/a.tif\"}]}"},
        {"no-path.json", "{\"assets\": [{\"id\": \"" + id + "\"}, 7, \"text\", {\"path\": 3}]}"},
        {"cut-short.json", "{\"version\": 1, \"assets\": [ {\"id\": \"trunc"},
        {"top-level-array.json", "[1, 2, 3]"},
    };
    for (const auto& d : damaged)
        seed("fuzz_asset_database", QLatin1String(d.name), d.bytes);

    // The file still holds the changed settings saved above; the first damaged seed is its first
    // half.
    const QByteArray settingsBytes = readFile(settings.getConfigFilePath());
    // The binary seed needs its explicit length because it starts with a zero byte: three raw
    // bytes, the eight characters of " garbage" and the closing zero make 12. In wrong-types the
    // content credentials are a text that contains JSON, not an object.
    const struct {
        const char* name;
        QByteArray bytes;
    } damagedSettings[] = {
        {"cut-short.json", settingsBytes.left(settingsBytes.size() / 2)},
        {"top-level-array.json", "[1, 2, 3]"},
        {"binary.json", QByteArray("\x00\x01\xff garbage", 12)},
        {"wrong-types.json",
         "{\"backgroundColor\": 5, \"previewImageResolution\": 1.5, \"previewColorSpace\": \"sRGB\", "
         "\"contentCredentials\": \"{\\\"enabled\\\": true, \\\"name\\\": \\\"N\\\"}\", "
         "\"deviceID\": 7}"},
    };
    for (const auto& d : damagedSettings)
        seed("fuzz_config_json", QLatin1String(d.name), d.bytes);
}

// Files carrying manifest stores, signed by our C2PA layer: plain, with the resources and ingredient the
// application's manifests have, with a time-stamped signature, and with an ingredient's manifest carried (two
// manifests); and one time-stamp authority's reply, for the check of replies.
QByteArray signedSeed(const char* format, const QByteArray& source, const QByteArray& ingredientBytes, bool full,
                      const StandInTimeStampAuthority* timeStamps, const QByteArray& thumbnail) {
    // The signer is handed a pointer to this object for its callbacks, so it must outlive the
    // signer. Both live in this function and the signer is freed before it returns.
    const StandInInProcessSigner context{&StandInAuthority::sharedManifestSigner(), timeStamps};
    // The host lies in the reserved .invalid domain, which never resolves. Time stamps come from
    // the callback set below, so making seeds needs no network.
    C2paSigner* signer =
        c2pa_signer_create(&context, &StandInInProcessSigner::signingCallback, C2paSigningPs256,
                           context.certificate->chainPem().constData(), timeStamps ? "http://tsa.seed.invalid/" : "");
    if (timeStamps) {
        c2pa_signer_set_time_stamp_callback(signer, &StandInInProcessSigner::timeStampCallback);
        c2pa_signer_set_time_stamp_trust(signer, timeStamps->rootPem().constData());
    }
    // The thumbnail's identifier in this JSON has to equal the name under which the resource is
    // added below, since that name is what ties the bytes to the manifest.
    C2paBuilder* builder = c2pa_builder_from_json(
        full ? R"({"claim_generator":"Korvix Vistrel Duru","title":"seed","thumbnail":{"format":"image/png",)"
               R"("identifier":"c2pa.thumbnail.claim"},"assertions":[{"label":"stds.schema-org.CreativeWork",)"
               R"("data":{"@type":"CreativeWork"}},{"label":"c2pa.actions.v2","data":{"actions":[]}}]})"
             : R"({"claim_generator":"seed"})");
    MemoryStream resource(thumbnail);
    MemoryStream ingredient(ingredientBytes);
    // A plain manifest uses neither the thumbnail nor the ingredient, whatever the caller passed.
    // The ingredient is read with the format of the output, so ingredientBytes must be of the same
    // kind as source.
    if (full) {
        c2pa_builder_add_resource(builder, "c2pa.thumbnail.claim", resource.stream());
        c2pa_builder_add_ingredient_from_stream(
            builder, R"({"instance_id":"xmp:iid:seed","relationship":"parentOf","title":"seed"})", format,
            ingredient.stream());
    }
    MemoryStream in(source);
    MemoryStream destination;
    // The call gives the size of the manifest, or a negative number on failure. Builder and signer
    // are raw handles and are freed either way; a failure then leaves as an empty array, which
    // seed() reports.
    const bool made = c2pa_builder_sign(builder, format, in.stream(), destination.stream(), signer, nullptr) > 0;
    c2pa_builder_free(builder);
    c2pa_signer_free(signer);
    return made ? destination.bytes() : QByteArray();
}

void c2paSeeds() {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(qRgb(200, 120, 40));
    QByteArray thumbnail;
    {
        // The inner scope closes the buffer before the bytes it wrote are used.
        QBuffer buffer(&thumbnail);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    const QString tiffPath = FuzzSupport::folder() + QStringLiteral("/c2pa.tif");
    ImageServices::saveImageAsTIFF(image, tiffPath, QString());
    QByteArray jpeg;
    QByteArray png;
    {
        QBuffer jpegBuffer(&jpeg);
        jpegBuffer.open(QIODevice::WriteOnly);
        image.save(&jpegBuffer, "JPEG");
        QBuffer pngBuffer(&png);
        pngBuffer.open(QIODevice::WriteOnly);
        image.save(&pngBuffer, "PNG");
    }
    // One authority serves every stamped seed and the bare reply at the end, so it is made outside
    // the loop.
    const StandInTimeStampAuthority timeStamps{StandInTimeStampAuthority::Options{}};
    const std::pair<const char*, QByteArray> sources[] = {{"jpeg", jpeg}, {"png", png}, {"tiff", readFile(tiffPath)}};
    for (const auto& [format, bytes] : sources) {
        // Builds names such as "plain-jpeg.jpeg", the format being both suffix and extension. The
        // capture is spelled out because C++17 does not let a lambda capture a structured binding
        // by its name alone.
        const auto name = [&format = format](const char* kind) {
            return QStringLiteral("%1-%2.%2").arg(QLatin1String(kind), QLatin1String(format));
        };
        seed("fuzz_c2pa_reader", name("plain"), signedSeed(format, bytes, bytes, false, nullptr, thumbnail));
        // Kept in a variable because "history" uses it as its ingredient: being signed itself, it
        // brings its own manifest along, whereas the ingredients of the other seeds are unsigned.
        const QByteArray full = signedSeed(format, bytes, bytes, true, nullptr, thumbnail);
        seed("fuzz_c2pa_reader", name("full"), full);
        seed("fuzz_c2pa_reader", name("stamped"), signedSeed(format, bytes, bytes, true, &timeStamps, thumbnail));
        seed("fuzz_c2pa_reader", name("history"), signedSeed(format, bytes, full, true, nullptr, thumbnail));
    }
    const C2pa::TimeStampRequest request("the bytes a time stamp covers");
    seed("fuzz_c2pa_reader", QStringLiteral("reply.tsr"), timeStamps.respond(request.query()));
    // Ingredients made to exhaust a validation, each kind small enough for the fuzzer to work on.
    for (const auto& [kind, bytes] : HostileIngredients::seeds())
        seed("fuzz_c2pa_reader", QStringLiteral("hostile-%1.png").arg(QLatin1String(kind)), bytes);
    // Sources a validation must judge as the standard does: update manifests, linked manifests, ambiguous stores.
    for (const auto& [kind, bytes] : ForgedSources::seeds())
        seed("fuzz_c2pa_reader", QStringLiteral("forged-%1.png").arg(QLatin1String(kind)), bytes);
    // Real files other implementations wrote, from the shared data beside the source tree (or beside one of its
    // parents) where there is some; a checkout without it is seeded with the files made above alone.
    QDir folder(QStringLiteral(VD_SOURCE_DIR));
    // Tries the source folder and up to three of its parents. From /w/a/b/src the places are
    // /w/a/b/shared, /w/a/shared, /w/shared and /shared; the search ends early where there is no
    // parent to go up to.
    for (int up = 0; up < 4; ++up) {
        const QDir shared(folder.absoluteFilePath(QStringLiteral("../shared/data/c2pa-reference-files")));
        if (shared.exists()) {
            // The prefix keeps these names apart from those of the seeds made above.
            for (const QString& name : shared.entryList({"*.jpg", "*.png", "*.tiff"}, QDir::Files))
                seed("fuzz_c2pa_reader", QStringLiteral("reference-") + name, readFile(shared.filePath(name)));
            // The nearest shared folder wins. Returning here also skips the notice below, which is
            // for a search that found none.
            return;
        }
        if (!folder.cdUp())
            break;
    }
    std::printf("make_fuzz_seeds: no shared C2PA reference files beside %s\n", VD_SOURCE_DIR);
}

// The TIFF layouts the libtiff road reads (planes, tiles, palette, JPEG, alpha, 16 bits, every orientation) and the
// files that declare more than they hold, for both TIFF harnesses.
void tiffLayoutSeeds() {
    using TiffFixtures::Layout;
    // Fields not named keep the defaults of Layout. For the 64 x 48 picture written below, 16 rows
    // a strip give three strips, 48 rows give a single one, and tiles of 16 give 4 x 3 = 12; TIFF
    // wants tile sides in multiples of 16.
    const std::pair<const char*, Layout> layouts[] = {
        {"planar-deflate.tif", {.planar = true, .compression = COMPRESSION_ADOBE_DEFLATE}},
        {"tiled-lzw.tif", {.tile = 16, .compression = COMPRESSION_LZW}},
        {"jpeg-ycbcr.tif", {.photometric = PHOTOMETRIC_YCBCR, .rowsPerStrip = 16, .compression = COMPRESSION_JPEG}},
        {"palette.tif", {.photometric = PHOTOMETRIC_PALETTE, .colours = 1}},
        {"rgba-unassociated.tif", {.alpha = EXTRASAMPLE_UNASSALPHA, .compression = COMPRESSION_PACKBITS}},
        {"gray16-lzw.tif",
         {.photometric = PHOTOMETRIC_MINISBLACK, .colours = 1, .bits = 16, .compression = COMPRESSION_LZW}},
        {"rgb16-one-strip-deflate.tif", {.bits = 16, .rowsPerStrip = 48, .compression = COMPRESSION_ADOBE_DEFLATE}},
        {"turned-mirrored.tif", {.orientation = ORIENTATION_RIGHTBOT}},
        {"tiled-turned.tif", {.tile = 16, .orientation = ORIENTATION_LEFTTOP}},
    };
    const QString path = FuzzSupport::folder() + QStringLiteral("/layout.tif");
    for (const auto& [name, layout] : layouts) {
        // All layouts go through one scratch file. Without the check, a layout that could not be
        // written would be seeded with the file the previous one left there.
        const QByteArray bytes = TiffFixtures::write(path, 64, 48, layout) ? readFile(path) : QByteArray();
        seed("fuzz_tiff_image", QLatin1String(name), bytes);
        seed("fuzz_tiff_photo", QLatin1String(name), bytes);
    }
    // The crafted files are numbered from 1 in the order of their list, so a change in that order
    // moves the names.
    int n = 0;
    for (const TiffFixtures::Crafted& crafted : TiffFixtures::declaringMoreThanTheyHold()) {
        const QString name = QStringLiteral("declaring-more-%1.tif").arg(++n);
        seed("fuzz_tiff_image", name, crafted.bytes);
        seed("fuzz_tiff_photo", name, crafted.bytes);
    }
}

// Replies of a service as they come off the connection: each framing, compressed and not, an error status, an
// interim answer before the final one.
void httpReplySeeds() {
    // The body is 64 bytes long, which fixes the chunk sizes below.
    const QByteArray body = "{\"signature_base64\":\"AAAA\",\"certificate_chain_pem\":\"-----BEGIN\"}";
    const QByteArray gzip = RawReplyPeer::compressed(body, 31);
    // The blank line that ends the headers is left out on purpose: each reply first adds the
    // headers of its own framing.
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    // The length counts the bytes as sent, so the compressed reply passes the size of gzip and not
    // that of body.
    const auto length = [](const QByteArray& bytes) { return "Content-Length: " + QByteArray::number(bytes.size()); };
    // Chunk sizes are hexadecimal. The chunked reply sends 5 bytes in a chunk with an extension,
    // then the other 59 under the size 3b, then the closing chunk of size 0 and a trailer field.
    // The "close" reply has neither a length nor chunks, so its body lasts until the connection
    // ends.
    const std::pair<const char*, QByteArray> replies[] = {
        {"length.http", ok + length(body) + "\r\n\r\n" + body},
        {"chunked.http", ok + "Transfer-Encoding: chunked\r\n\r\n5;x=y\r\n" + body.left(5) + "\r\n" +
                             QByteArray::number(body.size() - 5, 16) + "\r\n" + body.mid(5) + "\r\n0\r\nT: 1\r\n\r\n"},
        {"close.http", ok + "\r\n" + body},
        {"gzip.http", ok + "Content-Encoding: gzip\r\n" + length(gzip) + "\r\n\r\n" + gzip},
        {"gzip-chunked.http", ok + "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                  QByteArray::number(gzip.size(), 16) + "\r\n" + gzip + "\r\n0\r\n\r\n"},
        {"continue.http", "HTTP/1.1 100 Continue\r\n\r\n" + ok + length(body) + "\r\n\r\n" + body},
        {"error.http", "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 2\r\n\r\n{}"},
        {"redirect.http", "HTTP/1.1 307 Temporary Redirect\r\nLocation: http://127.0.0.1:9/\r\n\r\n"},
    };
    for (const auto& [name, bytes] : replies)
        seed("fuzz_http_reply", QLatin1String(name), bytes);
}

// Takes over the seeds of three other makers. Each seed carries the name of its harness, so one
// list may serve several of them.
void photoSeeds() {
    for (const PhotoSeeds::Seed& s : PhotoSeeds::make())
        seed(s.harness, s.name, s.bytes);
    for (const LimitSeeds::Seed& s : LimitSeeds::make())
        seed(s.harness, s.name, s.bytes);
    for (const LimitSeeds::Seed& s : RawHeicSeeds::make())
        seed(s.harness, s.name, s.bytes);
}

} // namespace

// Returns 2 for wrong usage, 1 when nothing could be written and 0 as soon as one seed was; single
// failures show on stderr alone.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
        return 2;
    }
    // Has to come before the seed functions, which use Qt's images and the working folder.
    FuzzSupport::prepare(FuzzSupport::App::Gui);
    // Made absolute once, so the target does not depend on the working directory later on.
    sOut = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    iccSeeds();
    dcpSeeds();
    // Must stay ahead of jsonSeeds(), whose catalogue lists two files written here.
    imageSeeds();
    jsonSeeds();
    c2paSeeds();
    photoSeeds();
    tiffLayoutSeeds();
    httpReplySeeds();
    std::printf("make_fuzz_seeds: %d seeds in %s\n", sWritten, qPrintable(sOut));
    return sWritten > 0 ? 0 : 1;
}
