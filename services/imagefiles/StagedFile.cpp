#include "StagedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>

StagedFile::StagedFile(const QString& targetPath)
    : m_targetPath(targetPath) {
    const QFileInfo target(targetPath);
    if (!target.dir().exists() || target.fileName().isEmpty()) {
        return;
    }
    // A leading dot keeps the half-written file out of folder listings; the target's own suffix comes last
    // so that writers which choose their format by extension still see it.
    const QString unique = QUuid::createUuid().toString(QUuid::Id128);
    const QString suffix = target.suffix().isEmpty() ? QString() : QLatin1Char('.') + target.suffix();
    m_temporaryPath = target.dir().filePath(QStringLiteral(".%1.%2.part%3").arg(target.fileName(), unique, suffix));
}

StagedFile::~StagedFile() {
    if (!m_committed && !m_temporaryPath.isEmpty()) {
        QFile::remove(m_temporaryPath);
    }
}

bool StagedFile::commit() {
    if (m_committed || m_temporaryPath.isEmpty() || !QFileInfo(m_temporaryPath).isFile()) {
        return false;
    }
    // POSIX rename replaces the target atomically; QFile::rename would refuse an existing target.
    if (std::rename(QFile::encodeName(m_temporaryPath).constData(), QFile::encodeName(m_targetPath).constData()) != 0) {
        return false;
    }
    m_committed = true;
    return true;
}
