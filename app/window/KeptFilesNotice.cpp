#include "KeptFilesNotice.h"

#include "AppConfig.h"
#include "AssetDatabaseService.h"
#include "Global.h"
#include "InfoDialog.h"
#include "SettingsService.h"

#include <QDir>
#include <QStringList>
#include <QWidget>

#include <utility>

namespace {

QString sentence(const KeptAside::Notice& notice, const QString& keptAside, const QString& repaired,
                 const AppStrings& texts) {
    const QString path = QDir::toNativeSeparators(notice.keptPath);
    switch (notice.outcome) {
    case KeptAside::Notice::Outcome::None:
        return QString();
    case KeptAside::Notice::Outcome::Repaired:
        return repaired.arg(path);
    case KeptAside::Notice::Outcome::Replaced:
        return keptAside.arg(path);
    case KeptAside::Notice::Outcome::LeftInPlace:
        return texts.misc.keptFileLeftInPlace.arg(path);
    }
    return QString();
}

} // namespace

KeptFilesNotice::KeptFilesNotice(QWidget* window)
    : QObject(window)
    , window(window) {}

QString KeptFilesNotice::message(const KeptAside::Notice& catalogue, const KeptAside::Notice& settings,
                                 const AppStrings& texts) {
    QStringList parts;
    // A settings file can only be started afresh or left in place: it is never repaired in part.
    for (const QString& part : {sentence(catalogue, texts.misc.catalogueKeptAside, texts.misc.catalogueRepaired, texts),
                                sentence(settings, texts.misc.settingsKeptAside, texts.misc.settingsKeptAside, texts)})
        if (!part.isEmpty())
            parts.append(part);
    return parts.join(QStringLiteral("\n\n"));
}

void KeptFilesNotice::presentOnce() {
    // Marked before the dialog runs its loop: whatever asks again meanwhile is told nothing.
    if (std::exchange(told, true))
        return;
    const Global* global = Global::shared();
    const KeptAside::Notice none;
    const QString body = message(global->assetDatabaseService ? global->assetDatabaseService->keptFileNotice() : none,
                                 global->settingsService ? global->settingsService->keptFileNotice() : none,
                                 AppConfig::shared()->strings);
    if (body.isEmpty())
        return;
    const AppStrings& texts = AppConfig::shared()->strings;
    InfoDialog dialog;
    dialog.setInfo(texts.common.warning, body);
    dialog.present(window, texts.common.warning);
}
