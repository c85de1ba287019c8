#pragma once

#include <QString>

// A file that appears at its target path only once it is whole. The writer fills a temporary file of a
// unique name in the target's folder; commit() renames it over the target (replacing an older file in one
// step, so a concurrent reader sees either the old or the new file, never half of one). A staged file that
// is not committed is removed when the object goes.
class StagedFile {
public:
    explicit StagedFile(const QString& targetPath);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Where the writer writes; empty when the target's folder does not exist.
    const QString& temporaryPath() const { return m_temporaryPath; }
    // Moves the temporary file onto the target; false when the temporary file is missing or the rename fails.
    bool commit();

private:
    QString m_targetPath;
    QString m_temporaryPath;
    bool m_committed = false;
};
