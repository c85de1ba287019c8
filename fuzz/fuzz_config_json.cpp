// config.json bytes through the settings loader, then a save. A file the loader cannot use must survive,
// as config.json.bad, whatever is saved afterwards.
#include "FuzzSupport.h"
#include "SettingsService.h"

#include <QFile>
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
    QFile::remove(path + QStringLiteral(".bad"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
            return 0;
    }
    sSettings->load();
    QJsonParseError error;
    const bool usable = QJsonDocument::fromJson(input, &error).isObject() && error.error == QJsonParseError::NoError;
    sSettings->save();
    (void)sSettings->getSettingsObject();
    (void)sSettings->previewImageResolution();
    (void)sSettings->defaultRawColorSpace();
    // Nothing is lost: a damaged file is kept aside, never overwritten by the defaults.
    if (!usable && contents(path + QStringLiteral(".bad")) != input)
        std::abort();
    return 0;
}
