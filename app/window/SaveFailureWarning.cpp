/*
 * Turns save-failure signals from the catalogue, the settings and the profile cache into warning
 * dialogs. Each signal ends in onSaveFailed, which enters the kind in warned for good and in
 * pending until its turn, then posts presentPending to the event loop. That method drains pending
 * one dialog at a time, with presenting keeping a second drain from starting.
 */
#include "SaveFailureWarning.h"

#include "AppConfig.h"
#include "AssetDatabaseService.h"
#include "Global.h"
#include "HeldProfiles.h"
#include "InfoDialog.h"
#include "SettingsService.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

SaveFailureWarning::SaveFailureWarning(QWidget* window)
    : QObject(window)
    , window(window) {
    Global* global = Global::shared();
    if (AssetDatabaseService* catalogue = global->assetDatabaseService)
        connect(catalogue, &AssetDatabaseService::saveFailed, this, [this] { onSaveFailed(Kept::Catalogue); });
    connect(HeldProfiles::instance(), &HeldProfiles::cacheUnwritable, this, [this](const QString& reason) {
        // Stored before the kind is queued, because presentPending reads the reason only when it
        // builds the dialog.
        profileCacheReason = reason;
        onSaveFailed(Kept::ProfileCache);
    });
    if (SettingsService* settings = global->settingsService) {
        connect(settings, &SettingsService::saveFailed, this, [this] { onSaveFailed(Kept::Settings); });
        // The first run saves the settings before any window exists.
        if (settings->lastSaveFailed())
            onSaveFailed(Kept::Settings);
    }
}

void SaveFailureWarning::onSaveFailed(Kept what) {
    if (warned.contains(what))
        return;
    warned.append(what);
    pending.append(what);
    // While a dialog is open no timer is needed: the loop in presentPending finds the new entry
    // when that dialog closes.
    if (!presenting)
        QTimer::singleShot(0, this, &SaveFailureWarning::presentPending);
}

void SaveFailureWarning::presentPending() {
    if (presenting)
        return;
    presenting = true;
    const AppStrings& texts = AppConfig::shared()->strings;
    // present runs the event loop, in which the window can be destroyed together with this object,
    // its child. Members are therefore touched after a dialog only if self still holds.
    QPointer<SaveFailureWarning> self(this);
    while (self && !pending.isEmpty()) {
        const Kept what = pending.takeFirst();
        InfoDialog dialog;
        QString body;
        switch (what) {
        case Kept::Catalogue:
            body = texts.misc.catalogueSaveFailed;
            break;
        case Kept::Settings:
            body = texts.misc.settingsSaveFailed;
            break;
        case Kept::ProfileCache:
            // The reason comes from the system, in English.
            body = texts.misc.profileCacheUnwritable.body.arg(
                profileCacheReason.isEmpty() ? texts.misc.profileCacheUnwritable.defaultReason : profileCacheReason);
            break;
        }
        dialog.setInfo(texts.common.warning, body);
        dialog.present(window, texts.common.warning);
    }
    if (self)
        presenting = false;
}
