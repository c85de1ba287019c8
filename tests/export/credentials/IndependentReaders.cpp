#include "IndependentReaders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>

#include <mutex>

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

// The reference's command, in the shared tools that lie beside the source tree or beside one of its parents (a
// worktree's); empty when there is none.
QString referenceTool() {
    QDir folder(QStringLiteral(VD_SOURCE_DIR));
    for (int up = 0; up < 4; ++up) {
        const QString tool = folder.absoluteFilePath(QStringLiteral("../shared/tools/c2pa-validate/c2pa-validate"));
        if (QFileInfo(tool).isExecutable())
            return QFileInfo(tool).canonicalFilePath();
        if (!folder.cdUp())
            break;
    }
    return {};
}

const QString kReferenceHome = QStringLiteral(VD_BINARY_DIR "/c2pa-validate");

// Runs the reference with its packages kept in the build folder, whatever HOME the tests give themselves. Exit 0
// and 1 are verdicts (1: some file is not ok); anything else is a failure, told in the text returned.
QString runReference(const QStringList& arguments, int seconds, QString* output) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("C2PA_VALIDATE_HOME"), kReferenceHome);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(referenceTool(), arguments);
    if (!process.waitForStarted(10000))
        return QStringLiteral("c2pa-validate could not be started");
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("c2pa-validate did not finish in time");
    }
    *output = QString::fromUtf8(process.readAllStandardOutput());
    const QString diagnostics = QString::fromUtf8(process.readAllStandardError()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() > 1)
        return QStringLiteral("c2pa-validate failed: ") + diagnostics + QLatin1Char(' ') + *output;
    return {};
}

// Each line of the reference's output as a JSON object, one for each file asked about.
QList<QJsonObject> referenceLines(const QStringList& arguments, qsizetype files, QString* failure) {
    QList<QJsonObject> lines;
    *failure = referenceUnavailable();
    if (!failure->isEmpty())
        return lines;
    QString output;
    *failure = runReference(arguments, 120 + 5 * int(files), &output);
    if (!failure->isEmpty())
        return lines;
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines.append(QJsonDocument::fromJson(line.toUtf8()).object());
    if (lines.size() != files) {
        *failure =
            QStringLiteral("c2pa-validate gave %1 results for %2 files: %3").arg(lines.size()).arg(files).arg(output);
        lines.clear();
    }
    return lines;
}

QStringList texts(const QJsonValue& list) {
    QStringList out;
    for (const QJsonValue value : list.toArray())
        out.append(value.toString());
    return out;
}

} // namespace

const char* nameOf(Verdict verdict) {
    switch (verdict) {
    case Verdict::Intact:
        return "intact";
    case Verdict::Broken:
        return "broken";
    case Verdict::NoStore:
        return "no store";
    }
    return "?";
}

Verdict verdictOf(const ReferenceVerdict& verdict) {
    if (verdict.manifestCount == 0)
        return Verdict::NoStore;
    for (const QString& failure : verdict.failures) {
        const QString bare = failure.startsWith(QLatin1String("ingredient:")) ? failure.mid(11) : failure;
        if (!bare.endsWith(QLatin1String(".untrusted")) && !bare.startsWith(QLatin1String("cawg.")))
            return Verdict::Broken;
    }
    return verdict.validationState == QLatin1String("Invalid") ? Verdict::Broken : Verdict::Intact;
}

QStringList notIntact(const QList<ReferenceVerdict>& verdicts) {
    QStringList broken;
    for (const ReferenceVerdict& verdict : verdicts)
        if (verdictOf(verdict) != Verdict::Intact)
            broken.append(verdict.file + QStringLiteral(": ") + verdict.failures.join(QStringLiteral(", ")) +
                          verdict.error);
    return broken;
}

bool isFailure(const QString& code) {
    return !(code.startsWith(QLatin1String("timeStamp.")) || code.endsWith(QLatin1String(".validated")) ||
             code.endsWith(QLatin1String(".match")) || code.endsWith(QLatin1String(".trusted")) ||
             code.endsWith(QLatin1String(".insideValidity")) || code.endsWith(QLatin1String(".untrusted")) ||
             code == QLatin1String("ingredient.unknownProvenance") ||
             code == QLatin1String("signingCredential.ocsp.skipped"));
}

QStringList timeStampCodes(const QStringList& codes) {
    QStringList stamps;
    for (const QString& code : codes) {
        const QString bare = code.startsWith(QLatin1String("ingredient:")) ? code.mid(11) : code;
        if (bare.startsWith(QLatin1String("timeStamp.")))
            stamps.append(bare);
    }
    return stamps;
}

QString referenceUnavailable() {
    static std::mutex mutex;
    static bool asked = false;
    static QString reason;
    const std::lock_guard<std::mutex> guard(mutex);
    if (asked)
        return reason;
    asked = true;
    if (referenceTool().isEmpty())
        return reason = QStringLiteral("the reference's c2pa-validate is not in shared/tools beside the source tree");
    QDir().mkpath(kReferenceHome);
    // The first run installs its packages; the lock keeps parallel test processes from installing at once, and
    // from reading files another one is still copying.
    QLockFile lock(kReferenceHome + QStringLiteral("/install.lock"));
    lock.setStaleLockTime(0);
    // Within a test's time: an npm install that does not end in five minutes leaves the tests that need it skipped.
    if (!lock.tryLock(5 * 60 * 1000))
        return reason = QStringLiteral("the c2pa-validate install lock was not released");
    QString output;
    reason = runReference({QStringLiteral("--help")}, 5 * 60, &output);
    return reason;
}

QList<ReferenceVerdict> referenceVerdicts(const QStringList& paths, QString* failure) {
    QList<ReferenceVerdict> verdicts;
    for (const QJsonObject& line : referenceLines(paths, paths.size(), failure)) {
        ReferenceVerdict verdict;
        verdict.file = line.value(QStringLiteral("file")).toString();
        verdict.ok = line.value(QStringLiteral("ok")).toBool();
        verdict.error = line.value(QStringLiteral("error")).toString();
        verdict.manifestCount = line.value(QStringLiteral("manifestCount")).toInt();
        verdict.activeManifest = line.value(QStringLiteral("activeManifest")).toString();
        verdict.validationState = line.value(QStringLiteral("validationState")).toString();
        verdict.failures = texts(line.value(QStringLiteral("failures")));
        verdict.trust = texts(line.value(QStringLiteral("trust")));
        const QJsonObject codes = line.value(QStringLiteral("codes")).toObject();
        verdict.success = texts(codes.value(QStringLiteral("success")));
        verdict.informational = texts(codes.value(QStringLiteral("informational")));
        verdicts.append(verdict);
    }
    return verdicts;
}

QList<ReferenceIngredients> referenceIngredients(const QStringList& paths, QString* failure) {
    QList<ReferenceIngredients> files;
    for (const QJsonObject& line :
         referenceLines(QStringList{QStringLiteral("--ingredients")} + paths, paths.size(), failure)) {
        ReferenceIngredients file;
        file.file = line.value(QStringLiteral("file")).toString();
        file.error = line.value(QStringLiteral("error")).toString();
        file.activeManifest = line.value(QStringLiteral("activeManifest")).toString();
        for (const QJsonValue value : line.value(QStringLiteral("ingredients")).toArray()) {
            const QJsonObject object = value.toObject();
            ReferenceIngredient ingredient;
            ingredient.title = object.value(QStringLiteral("title")).toString();
            ingredient.relationship = object.value(QStringLiteral("relationship")).toString();
            ingredient.activeManifest = object.value(QStringLiteral("activeManifest")).toString();
            ingredient.recorded =
                texts(object.value(QStringLiteral("codes"))) + texts(object.value(QStringLiteral("results")));
            ingredient.explanations = texts(object.value(QStringLiteral("explanations")));
            file.ingredients.append(ingredient);
        }
        file.referenceDeltas = texts(line.value(QStringLiteral("referenceDeltas")));
        files.append(file);
    }
    return files;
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
