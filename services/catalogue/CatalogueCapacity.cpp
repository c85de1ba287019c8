#include "CatalogueCapacity.h"

#include "AppConfig.h"
#include "JsonText.h"

#include <QLocale>

namespace {

// An entry as the indented form lays it out, two levels deep (eight blanks), its keys four blanks further in:
//         {
//             "fileSize": 9007199254740992,
//             "id": "0f8fad5b-d9cb-469f-a165-70867728950e",
//             "lastModified": "2024-03-01T10:20:30+14:00",
//             "path": "..."
//         },
constexpr qint64 kEntryIndent = 8;
constexpr qint64 kKeyIndent = 12;
constexpr qint64 kOpening = kEntryIndent + 2; // "{\n"
constexpr qint64 kClosing = kEntryIndent + 3; // "},\n"
constexpr qint64 kLongestSize = 16;           // the largest size a JSON number carries exactly has 16 digits
constexpr qint64 kLongestDate = 25;           // Qt::ISODate with an offset from UTC
constexpr qint64 kIdLength = 36;
constexpr qint64 kSizeLine = kKeyIndent + 12 + kLongestSize + 2; // "\"fileSize\": " ... ",\n"
constexpr qint64 kIdLine = kKeyIndent + 7 + kIdLength + 3;       // "\"id\": \"" ... "\",\n"
constexpr qint64 kDateLine = kKeyIndent + 17 + kLongestDate + 3; // "\"lastModified\": \"" ... "\",\n"
constexpr qint64 kPathLine = kKeyIndent + 9 + 2;                 // "\"path\": \"" ... "\"\n"
constexpr qint64 kEntryWithoutPath = kOpening + kSizeLine + kIdLine + kDateLine + kPathLine + kClosing;

} // namespace

CatalogueCapacity::CatalogueCapacity(qsizetype assetLimit, qint64 byteLimit)
    : maxCount(assetLimit)
    , maxUsed(byteLimit)
    , used(frameBytes()) {}

qint64 CatalogueCapacity::largestEntryBytes(const QString& path) {
    return kEntryWithoutPath + JsonText::escapedSize(path);
}

qint64 CatalogueCapacity::frameBytes() {
    // {
    //     "assets": [
    //     ],
    //     "version": 1
    // }
    return 2 + 16 + 7 + 17 + 2;
}

bool CatalogueCapacity::take(const QString& path) {
    const qint64 entry = largestEntryBytes(path);
    if (count >= maxCount || used + entry > maxUsed)
        return false;
    ++count;
    used += entry;
    return true;
}

void CatalogueCapacity::giveBack(const QString& path) {
    if (count == 0)
        return;
    --count;
    used = qMax(frameBytes(), used - largestEntryBytes(path));
}

void CatalogueCapacity::reset(const QList<AssetData>& catalogue) {
    count = catalogue.size();
    used = frameBytes();
    for (const AssetData& asset : catalogue)
        used += largestEntryBytes(asset.path);
}

QString CatalogueCapacity::refusal() const {
    return AppConfig::shared()->strings.misc.catalogueFull.arg(QLocale().toString(qlonglong(maxCount)));
}
