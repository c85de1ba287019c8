#pragma once

#include "Global.h"
#include "SettingsService.h"

#include <QByteArray>
#include <QFile>

namespace WindowTest {

// The services, created once per test program as start-up creates them (after the translator is in place).
inline Global* services() {
    static const bool initialized = [] {
        Global::shared()->initialize();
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
