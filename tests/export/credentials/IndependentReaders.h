#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The readers that check our signed files without our code: c2pa-ts (JPEG and PNG; installed with npm into the
// build folder on first use) and ExifTool.
namespace IndependentReaders {

struct StatusEntry {
    QString code;
    bool success = false;
    QString explanation;
};

struct C2paTsReport {
    QString failure; // why the reader could not run; empty when it ran
    bool found = false;
    bool isValid = false;
    QString label;
    QList<StatusEntry> entries;

    // Whether a status with this code and this outcome was reported.
    bool has(const QString& code, bool success) const;
    QString describe() const;
};

C2paTsReport c2paTs(const QString& path);

// ExifTool's output for the arguments, with its exit code; -1 when it could not be started.
struct ExifToolRun {
    int exitCode = -1;
    QByteArray bytes; // what it wrote, unchanged (binary values extracted with -b)
    QString output;   // the same as text
};
ExifToolRun exiftool(const QStringList& arguments);

} // namespace IndependentReaders
