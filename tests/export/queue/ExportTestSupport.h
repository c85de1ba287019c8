#pragma once

#include "ExportJob.h"
#include "ExportResult.h"
#include "ExportSigning.h"
#include "ProfileData.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWaitCondition>

#include <memory>

// What the export tests share: the services started once with the English texts, fixture images, jobs, the export
// cache folder, and a signer that stands in for the content-credential service.
namespace ExportTestSupport {

inline constexpr const char* kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
inline constexpr const char* kGrayProfile = "/usr/share/color/icc/ghostscript/default_gray.icc";

// A record of the catalogue by name ("sRGB", "Adobe RGB (1998)").
ProfileData catalogueProfile(const QString& name);
// A record for a profile file, as the catalogue makes it.
ProfileData fileProfile(const QString& path);

// Smooth gradients with noise on top, 32-bit RGB.
QImage testImage(int width, int height);
// Writes the image as an 8-bit RGB TIFF, or as an 8-bit gray one from its green channel, with the ICC profile bytes
// embedded (none when empty).
bool writeRgbTiff(const QImage& image, const QString& path, const QByteArray& icc);
bool writeGrayTiff(const QImage& image, const QString& path, const QByteArray& icc);

// A job for one source with the queue's fields left to the queue.
ExportJob job(const QString& source, const QString& folder, const QString& format, const ProfileData& target);
// Runs the job's task on this thread, with a cancel flag of its own and no signer; its result.
ExportResult runExport(ExportJob job);

// The names in the export cache folder, hidden ones included.
QStringList exportCacheEntries();
// The regular files of a folder, by name.
QStringList filesIn(const QString& folder);

// Runs a program to its end; its standard output, or an empty text when it could not run or failed.
QByteArray runTool(const QString& program, const QStringList& arguments);

// Stands in for the content-credential service. Each request is recorded. A held signer waits until its source is
// released (or all are), or, unless it ignores the flag, until the export is cancelled; it then copies the input to
// the output and answers with its outcome, or reports the cancelled wait.
class StubSigner {
public:
    StubSigner();

    ExportSigner signer() const;

    void setOutcome(const ExportSigningOutcome& outcome);
    void hold(bool obeyCancelFlag = true);
    void release(const QString& sourcePath);
    void releaseAll();
    // Blocks (briefly running nothing) until n calls are waiting or the time is up.
    bool waitForWaiting(int n, int milliseconds = 10000) const;

    QList<ExportSigningRequest> requests() const;
    int returned() const;

private:
    struct State {
        mutable QMutex mutex;
        QWaitCondition changed;
        QList<ExportSigningRequest> requests;
        QSet<QString> released;
        ExportSigningOutcome outcome;
        bool held = false;
        bool obeyFlag = true;
        bool releaseAll = false;
        int waiting = 0;
        int returned = 0;
    };
    std::shared_ptr<State> state;
};

} // namespace ExportTestSupport
