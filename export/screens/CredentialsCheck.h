#pragma once

#include "ContentCredentialsSettings.h"

class QWidget;

// What the export panel and the credentials dialog both decide about the author data of content credentials.
namespace CredentialsCheck {

// Both a name and a website are given. A text of blanks alone names nobody and counts as missing.
bool isComplete(const ContentCredentialsSettings& credentials);

// Tells the user that content credentials were switched off for want of a name and a website; returns when the
// message has been closed.
void showCannotEnable(QWidget* parent);

} // namespace CredentialsCheck
