#include "CatalogueWriter.h"

#include "MiscServices.h"
#include "ProcessMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

QByteArray CatalogueWriter::databaseBytes(const QList<AssetData>& assets) {
    QJsonArray entries;
    for (const AssetData& asset : assets) {
        QJsonObject object;
        object.insert(QStringLiteral("id"), asset.id);
        object.insert(QStringLiteral("path"), asset.path);
        object.insert(QStringLiteral("lastModified"), asset.lastModified.toString(Qt::ISODate));
        if (asset.fileSize >= 0)
            object.insert(QStringLiteral("fileSize"), double(asset.fileSize));
        entries.append(object);
    }
    QJsonObject root;
    root.insert(QStringLiteral("version"), 1);
    root.insert(QStringLiteral("assets"), entries);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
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
    const bool written = MiscServices::writeFileAtomically(databasePath, databaseBytes(assets), &error);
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
