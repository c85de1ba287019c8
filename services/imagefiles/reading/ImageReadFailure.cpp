#include "ImageReadFailure.h"

#include "ImageLimits.h"
#include "ReadFailureCause.h"

#include <QDebug>
#include <QLocale>

namespace {

thread_local ImageReadFailure::Scope* innermost = nullptr;

// Figures as the English reasons write them: 268,435,456.
QString figure(quint64 value) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(value);
}

} // namespace

ImageReadFailure::Scope::Scope()
    : outer(innermost) {
    innermost = this;
}

ImageReadFailure::Scope::~Scope() {
    innermost = outer;
    if (outer && outer->first.isEmpty())
        outer->first = first;
}

QString ImageReadFailure::Scope::reasonFor(const QString& path) const {
    return first.isEmpty() ? ReadFailureCause::of(path) : first;
}

void ImageReadFailure::note(const QString& reason) {
    if (innermost && innermost->first.isEmpty())
        innermost->first = reason;
}

bool ImageReadFailure::acceptableSize(quint64 width, quint64 height) {
    if (ImageLimits::acceptable(width, height))
        return true;
    note(tooLarge(width, height));
    return false;
}

QString ImageReadFailure::tooLarge(quint64 width, quint64 height) {
    return QStringLiteral("The image is %1 x %2 pixels; images of at most %3 pixels, and at most %4 pixels a side, "
                          "are opened.")
        .arg(figure(width), figure(height), figure(ImageLimits::maxPixels), figure(ImageLimits::maxSide));
}

QString ImageReadFailure::endsEarly() {
    return QStringLiteral("The file ends before its image data.");
}

QString ImageReadFailure::tooManyScans(int limit) {
    return QStringLiteral("The JPEG data comes in more than %1 scans, more than any encoder writes; such a file takes "
                          "too long to decode.")
        .arg(limit);
}

QString ImageReadFailure::needsTooMuchMemory() {
    return QStringLiteral("Decoding the file would take more than the %1 MB of working memory one image may use.")
        .arg(ImageLimits::maxDecoderMemory >> 20);
}

QString ImageReadFailure::sentence(const QString& clause) {
    if (clause.isEmpty())
        return clause;
    QString text = clause.at(0).toUpper() + clause.mid(1);
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

void ImageReadFailure::refuse(const QString& path, const QString& clause) {
    qWarning().noquote() << "Cannot show" << path << "-" << clause;
    note(sentence(clause));
}

QString ImageReadFailure::withReason(const QString& message, const QString& reason) {
    return reason.isEmpty() ? message : message + QLatin1Char(' ') + reason;
}
