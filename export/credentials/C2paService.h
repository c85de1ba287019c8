#pragma once

#include "C2paConfiguration.h"
#include "C2paSignResult.h"

#include <QAtomicInt>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class InstallationConfig;
class QImage;

namespace RemoteSigning {
class C2paSigner;
}

// The one way the application uses content credentials: signs an exported file through the remote signing
// service, and tells whether a file carries a manifest. Used only on the thread that made it: an export task makes
// one on its pool thread (every wait for the service runs a local event loop there). fileHasC2pa needs no service
// and may be asked on any thread. No exception leaves this class.
class C2paService : public QObject {
    Q_OBJECT
public:
    // The installation's signing configuration without a device identifier.
    explicit C2paService(QObject* parent = nullptr);
    // For signing: the installation's configuration with the device identifier, which the caller copied from the
    // settings on the GUI thread (a pool thread must not read the settings while the GUI thread may write them).
    // Raising cancelFlag ends a wait for the service at once.
    explicit C2paService(const QString& deviceId, QSharedPointer<QAtomicInt> cancelFlag = {},
                         QObject* parent = nullptr);
    C2paService(const C2paConfiguration& configuration, QSharedPointer<QAtomicInt> cancelFlag,
                QObject* parent = nullptr);
    ~C2paService() override;

    // The signer's configuration: address, token, key and time-stamp authority from the installation, the request
    // paths from AppConfig.
    static C2paConfiguration configurationFor(const InstallationConfig& installation, const QString& deviceId);

    // Signs the file at inputPath into a new file at outputPath. Blocks until the service has answered, the wait
    // bound has passed or the cancel flag was raised. The pictures are images, not pixmaps: this runs on export
    // pool threads, where no pixmap may be made.
    C2paSignResult signFile(const QString& inputPath, const QString& outputPath, const QString& manifestJson,
                            const QString& ingredientJson, const QString& ingredientSourcePath,
                            const QImage& ingredientThumbnail, const QImage& claimThumbnail, const QImage& icon);
    // Whether the file carries a C2PA manifest; false for a missing, unreadable or unsupported file. Read from the
    // file alone: it needs no service, and so loads neither the signing configuration nor the TLS library.
    static bool fileHasC2pa(const QString& path);

private:
    RemoteSigning::C2paSigner* signer;
};
