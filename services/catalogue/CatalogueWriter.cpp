#include "CatalogueWriter.h"

#include "CatalogueCapacity.h"
#include "JsonText.h"
#include "MiscServices.h"
#include "ProcessMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QRunnable>
#include <QThreadPool>

CatalogueWriter::CatalogueWriter(const QString& databasePath, QObject* parent)
    : QObject(parent)
    , databasePath(databasePath)
    , thread(new QThreadPool(this)) {
    // One thread: the work is done in the order it was asked for.
    thread->setMaxThreadCount(1);
}

CatalogueWriter::~CatalogueWriter() {
    waitForDone();
}

namespace {

// The largest size a JSON number carries exactly: Qt writes a size up to it as its digits.
constexpr qint64 kLargestExactSize = qint64(1) << 53;

void appendString(QByteArray& bytes, const QString& text) {
    bytes.append('"');
    JsonText::appendEscaped(bytes, text);
    bytes.append('"');
}

void appendSize(QByteArray& bytes, qint64 size) {
    if (size <= kLargestExactSize) {
        bytes.append(QByteArray::number(size));
        return;
    }
    const QByteArray number = QJsonDocument(QJsonArray{double(size)}).toJson(QJsonDocument::Compact);
    bytes.append(number.mid(1, number.size() - 2));
}

// QDateTime::toString(Qt::ISODate), written directly for the moments the catalogue records (UTC, a year of four
// digits): formatting each of a million moments through QDateTime would take most of a save.
void appendMoment(QByteArray& bytes, const QDateTime& moment) {
    const QDate date = moment.date();
    if (moment.timeSpec() != Qt::UTC || date.year() < 1 || date.year() > 9999) {
        appendString(bytes, moment.toString(Qt::ISODate));
        return;
    }
    const QTime time = moment.time();
    // "yyyy-MM-ddTHH:mm:ssZ" in quotes.
    const int values[] = {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
    const int digits[] = {4, 2, 2, 2, 2, 2};
    const char after[] = {'-', '-', 'T', ':', ':', 'Z'};
    char text[22];
    int at = 0;
    text[at++] = '"';
    for (int field = 0; field < 6; ++field) {
        for (int i = digits[field] - 1, value = values[field]; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
        at += digits[field];
        text[at++] = after[field];
    }
    text[at++] = '"';
    bytes.append(text, at);
}

} // namespace

QByteArray CatalogueWriter::databaseBytes(const QList<AssetData>& assets) {
    // The document exactly as QJsonDocument::toJson writes it whole (four blanks a level, the keys of every object in
    // order), laid out entry by entry: a catalogue of a million is never one JSON document in memory.
    qsizetype estimate = 64;
    for (const AssetData& asset : assets)
        estimate += 200 + asset.path.size();
    QByteArray bytes;
    bytes.reserve(estimate);
    bytes.append("{\n    \"assets\": [\n");
    for (qsizetype i = 0; i < assets.size(); ++i) {
        const AssetData& asset = assets.at(i);
        bytes.append(i == 0 ? "        {\n" : ",\n        {\n");
        if (asset.fileSize >= 0) {
            bytes.append("            \"fileSize\": ");
            appendSize(bytes, asset.fileSize);
            bytes.append(",\n");
        }
        bytes.append("            \"id\": ");
        appendString(bytes, asset.id);
        bytes.append(",\n            \"lastModified\": ");
        appendMoment(bytes, asset.lastModified);
        bytes.append(",\n            \"path\": ");
        appendString(bytes, asset.path);
        bytes.append("\n        }");
    }
    if (!assets.isEmpty())
        bytes.append('\n');
    bytes.append("    ],\n    \"version\": 1\n}\n");
    return bytes;
}

bool CatalogueWriter::writeDatabase(const QString& path, const QList<AssetData>& assets, QString* error) {
    // What the next start would refuse to read is never written: the catalogue on the disk stays the last one it
    // reads. The catalogue keeps to these bounds as it grows; this is what holds them should it not.
    if (assets.size() > CatalogueCapacity::maxAssets) {
        if (error)
            *error = QStringLiteral("the catalogue holds %1 photographs, more than a start reads (%2)")
                         .arg(assets.size())
                         .arg(CatalogueCapacity::maxAssets);
        return false;
    }
    const QByteArray bytes = databaseBytes(assets);
    if (bytes.size() > CatalogueCapacity::maxDatabaseBytes) {
        if (error)
            *error = QStringLiteral("the catalogue takes %1 bytes, more than a start reads (%2)")
                         .arg(bytes.size())
                         .arg(CatalogueCapacity::maxDatabaseBytes);
        return false;
    }
    return MiscServices::writeFileAtomically(path, bytes, error);
}

void CatalogueWriter::save(const QList<AssetData>& assets) {
    QMutexLocker lock(&mutex);
    newest = assets;
    if (saveWaiting)
        return; // the save that waits will write this catalogue
    saveWaiting = true;
    lock.unlock();
    thread->start(QRunnable::create([this] { writeNewest(); }));
}

void CatalogueWriter::writeNewest() {
    QMutexLocker lock(&mutex);
    const QList<AssetData> assets = std::exchange(newest, {});
    saveWaiting = false;
    lock.unlock();
    QString error;
    const bool written = writeDatabase(databasePath, assets, &error);
    emit saved(written, error);
}

void CatalogueWriter::removeFiles(const QStringList& paths, bool giveBackMemory) {
    if (paths.isEmpty() && !giveBackMemory)
        return;
    thread->start(QRunnable::create([paths, giveBackMemory] {
        for (const QString& path : paths)
            if (QFileInfo::exists(path))
                QFile::remove(path);
        // The allocator keeps what was freed for later use; after thousands of thumbnails go at once, the process
        // would go on holding gigabytes it no longer needs.
        if (giveBackMemory)
            ProcessMemory::giveBack();
    }));
}

void CatalogueWriter::removeFilesOlderThan(const QString& folder, const QDateTime& moment) {
    thread->start(QRunnable::create([folder, moment] {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo& file : files)
            if (file.lastModified() < moment)
                QFile::remove(file.absoluteFilePath());
    }));
}

void CatalogueWriter::run(std::function<void()> work) {
    // The runnable, and with it what the work holds, is deleted on the writer's thread once it has run.
    thread->start(QRunnable::create(std::move(work)));
}

void CatalogueWriter::waitForDone() {
    thread->waitForDone();
}
