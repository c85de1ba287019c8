// config.json bytes through the settings loader, then a save. A file the loader cannot use must survive, kept aside
// byte for byte under its name with the time, whatever is saved afterwards; a usable one is never moved.
#include "FuzzSupport.h"
#include "SettingsService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cstdlib>

namespace {
SettingsService* sSettings = nullptr;

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::prepare(FuzzSupport::App::Gui);
    sSettings = new SettingsService();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = FuzzSupport::bytes(data, size);
    const QString path = sSettings->getConfigFilePath();
    QDir folder = QFileInfo(path).dir();
    for (const QString& name : folder.entryList({QStringLiteral("config.json.kept-*")}, QDir::Files))
        folder.remove(name);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
            return 0;
    }
    sSettings->load();
    QJsonParseError error;
    const bool usable = QJsonDocument::fromJson(input, &error).isObject() && error.error == QJsonParseError::NoError;
    const KeptAside::Notice notice = sSettings->keptFileNotice();
    sSettings->save();
    (void)sSettings->getSettingsObject();
    (void)sSettings->previewImageResolution();
    (void)sSettings->defaultRawColorSpace();
    // Nothing is lost: a damaged file is kept aside, never overwritten by the defaults; a usable one stays.
    if (usable != (notice.outcome == KeptAside::Notice::Outcome::None))
        std::abort();
    if (!usable && contents(notice.keptPath) != input)
        std::abort();
    // What was saved is sound.
    sSettings->load();
    if (sSettings->keptFileNotice().outcome != KeptAside::Notice::Outcome::None)
        std::abort();
    return 0;
}
