#include "IndependentReaders.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QSaveFile>

namespace IndependentReaders {

namespace {

const QString kSourceFolder = QStringLiteral(VD_SOURCE_DIR "/tests/export/credentials/c2pa-ts");
const QString kInstallFolder = QStringLiteral(VD_BINARY_DIR "/c2pa-ts");

QString run(const QString& program, const QStringList& arguments, const QString& folder, int seconds, QString* output) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return program + QStringLiteral(" could not be started");
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished();
        return program + QStringLiteral(" did not finish in time");
    }
    if (output)
        *output = QString::fromUtf8(process.readAll());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + (output ? *output : QString());
    return {};
}

// Brings the install folder's copy up to date without a moment in which it is missing: other test processes may be
// running node on it outside the lock.
bool copyFresh(const QString& name) {
    const QString source = kSourceFolder + QLatin1Char('/') + name;
    const QString target = kInstallFolder + QLatin1Char('/') + name;
    if (!QFile::exists(source))
        return true;
    QFile wanted(source);
    QFile present(target);
    if (!wanted.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = wanted.readAll();
    if (present.open(QIODevice::ReadOnly) && present.readAll() == bytes)
        return true;
    QSaveFile copy(target);
    return copy.open(QIODevice::WriteOnly) && copy.write(bytes) == bytes.size() && copy.commit();
}

// Installs the reader once per build folder; the lock keeps parallel test processes from installing twice.
QString ensureInstalled() {
    QDir().mkpath(kInstallFolder);
    QLockFile lock(kInstallFolder + QStringLiteral("/install.lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(10 * 60 * 1000))
        return QStringLiteral("the c2pa-ts install lock was not released");
    if (!copyFresh(QStringLiteral("validate.mjs")))
        return QStringLiteral("validate.mjs could not be copied");
    if (QFile::exists(kInstallFolder + QStringLiteral("/node_modules/@trustnxt/c2pa-ts/package.json")))
        return {};
    if (!copyFresh(QStringLiteral("package.json")) || !copyFresh(QStringLiteral("package-lock.json")))
        return QStringLiteral("package.json could not be copied");
    const bool locked = QFile::exists(kInstallFolder + QStringLiteral("/package-lock.json"));
    QString output;
    return run(QStringLiteral("npm"),
               {locked ? QStringLiteral("ci") : QStringLiteral("install"), QStringLiteral("--no-audit"),
                QStringLiteral("--no-fund"), QStringLiteral("--loglevel=error")},
               kInstallFolder, 600, &output);
}

} // namespace

namespace {

QList<StatusEntry> statusEntries(const QJsonValue& list) {
    QList<StatusEntry> entries;
    for (const QJsonValue entry : list.toArray()) {
        const QJsonObject object = entry.toObject();
        entries.append({object.value(QStringLiteral("code")).toString(),
                        object.value(QStringLiteral("success")).toBool(),
                        object.value(QStringLiteral("explanation")).toString()});
    }
    return entries;
}

} // namespace

bool IngredientReport::records(const QString& code) const {
    for (const StatusEntry& entry : recorded)
        if (entry.code == code)
            return true;
    return false;
}

bool C2paTsReport::has(const QString& code, bool success) const {
    for (const StatusEntry& entry : entries)
        if (entry.code == code && entry.success == success)
            return true;
    return false;
}

QString C2paTsReport::describe() const {
    QStringList lines{failure.isEmpty() ? QStringLiteral("ran") : failure,
                      QStringLiteral("found %1, valid %2").arg(found).arg(isValid)};
    for (const StatusEntry& entry : entries)
        lines << QStringLiteral("%1 %2 %3")
                     .arg(entry.success ? QStringLiteral("+") : QStringLiteral("-"), entry.code, entry.explanation);
    return lines.join(QLatin1Char('\n'));
}

C2paTsReport c2paTs(const QString& path) {
    C2paTsReport report;
    report.failure = ensureInstalled();
    if (!report.failure.isEmpty())
        return report;
    QString output;
    report.failure = run(QStringLiteral("node"), {QStringLiteral("validate.mjs"), path}, kInstallFolder, 120, &output);
    if (!report.failure.isEmpty())
        return report;
    const QJsonObject result = QJsonDocument::fromJson(output.trimmed().toUtf8()).object();
    if (result.isEmpty() || result.contains(QStringLiteral("error"))) {
        report.failure = QStringLiteral("c2pa-ts gave no result: ") + output;
        return report;
    }
    report.found = result.value(QStringLiteral("found")).toBool();
    report.isValid = result.value(QStringLiteral("isValid")).toBool();
    report.label = result.value(QStringLiteral("label")).toString();
    report.title = result.value(QStringLiteral("title")).toString();
    for (const QJsonValue label : result.value(QStringLiteral("manifests")).toArray())
        report.manifests.append(label.toString());
    report.entries = statusEntries(result.value(QStringLiteral("entries")));
    for (const QJsonValue stamp : result.value(QStringLiteral("timeStamps")).toArray())
        report.timeStamps.append(
            QByteArray::fromBase64(stamp.toObject().value(QStringLiteral("response")).toString().toLatin1()));
    report.counterSignature =
        QByteArray::fromBase64(result.value(QStringLiteral("counterSignature")).toString().toLatin1());
    for (const QJsonValue value : result.value(QStringLiteral("ingredients")).toArray()) {
        const QJsonObject object = value.toObject();
        IngredientReport ingredient;
        ingredient.label = object.value(QStringLiteral("label")).toString();
        ingredient.title = object.value(QStringLiteral("title")).toString();
        ingredient.relationship = object.value(QStringLiteral("relationship")).toString();
        ingredient.manifest = object.value(QStringLiteral("manifest")).toString();
        ingredient.linkedLabel = object.value(QStringLiteral("linkedLabel")).toString();
        ingredient.linkMatches = object.value(QStringLiteral("linkMatches")).toBool();
        ingredient.linkedSignature = statusEntries(object.value(QStringLiteral("linkedSignature")));
        // Recorded entries carry no success flag of their own: the code says it.
        ingredient.recorded = statusEntries(object.value(QStringLiteral("recorded")));
        report.ingredients.append(ingredient);
    }
    return report;
}

namespace {

ToolRun runTool(const QString& program, const QStringList& arguments, QProcess::ProcessChannelMode channels) {
    ToolRun result;
    QProcess process;
    process.setProcessChannelMode(channels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000))
        return result;
    result.exitCode = process.exitCode();
    process.setReadChannel(QProcess::StandardOutput);
    result.bytes = process.readAll();
    result.output = QString::fromUtf8(result.bytes);
    return result;
}

} // namespace

ToolRun exiftool(const QStringList& arguments) {
    return runTool(QStringLiteral("exiftool"), arguments, QProcess::SeparateChannels);
}

ToolRun openssl(const QStringList& arguments) {
    return runTool(QStringLiteral("openssl"), arguments, QProcess::MergedChannels);
}

} // namespace IndependentReaders
