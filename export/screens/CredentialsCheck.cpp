/*
 * Tests whether both author texts hold more than white space, and shows the message for when they
 * don't.
 */
#include "CredentialsCheck.h"

#include "AppConfig.h"
#include "InfoDialog.h"

bool CredentialsCheck::isComplete(const ContentCredentialsSettings& credentials) {
    // Trims copies for the test only; the settings keep their blanks.
    return !credentials.name.trimmed().isEmpty() && !credentials.website.trimmed().isEmpty();
}

void CredentialsCheck::showCannotEnable(QWidget* parent) {
    const AppStrings& texts = AppConfig::shared()->strings;
    const auto& message = texts.dialog.contentCredentials.incompleteCredentials.cantEnableWithoutData;
    InfoDialog dialog;
    dialog.setInfo(message.title, message.body);
    dialog.present(parent, texts.common.information);
}
