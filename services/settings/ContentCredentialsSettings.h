#pragma once

#include <QMetaType>
#include <QString>

// The author data that content credentials embed in exported files, kept in the settings and copied into each
// export job.
struct ContentCredentialsSettings {
    bool enabled = false;
    QString name;
    QString website;
    bool locked = false;

    friend bool operator==(const ContentCredentialsSettings&, const ContentCredentialsSettings&) = default;
};

Q_DECLARE_METATYPE(ContentCredentialsSettings)
