#pragma once

#include "AssetDatabaseService.h"
#include "Global.h"
#include "SettingsService.h"

#include <QByteArray>
#include <QFile>

namespace WindowTest {

// The services, created once per test program as start-up creates them (after the translator is in place). The
// catalogue has been read when this returns: a test that then writes database.json writes it for the next read.
inline Global* services() {
    static const bool initialized = [] {
        Global::shared()->initialize();
        Global::shared()->assetDatabaseService->waitForLoad();
        return true;
    }();
    (void)initialized;
    return Global::shared();
}

inline SettingsService* settings() {
    return services()->settingsService;
}

inline QByteArray configBytes() {
    QFile file(settings()->getConfigFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace WindowTest
