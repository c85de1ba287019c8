#pragma once

#include <QList>
#include <QMap>
#include <QPair>

#include <memory>
#include <mutex>

// The tone curve of a DNG camera profile: points joined by straight lines, flat beyond the end points.
// The 8- and 16-bit tables are caches filled by the const apply overloads on first use; a curve shared between
// threads fills each once (the points are fixed while it is shared).
class tCM_GradationCurve {
public:
    void addPoint(double x, double y);
    void clear();
    bool isEmpty() const;
    int size() const;
    double x(int i) const;
    double y(int i) const;

    double apply(double x) const;
    double apply(unsigned char v) const;
    double apply(unsigned short v) const;
    // Empties table; when the curve has points, n entries with entry i the curve at i / (n - 1).
    void fillLut(QList<double>& table, int n) const;
    void convertPointMapToVector();

    const QMap<double, double>& pointMap() const { return mPointMap; }

private:
    friend class tCM_ColorProfileDCP; // merges a file's points in one pass

    QMap<double, double> mPointMap;
    QList<QPair<double, double>> mPoints;
    // Replaced whenever the points change, so a copy may share it while its points are the same.
    struct Tables {
        std::once_flag once8;
        std::once_flag once16;
        QList<double> table8;
        QList<double> table16;
    };
    std::shared_ptr<Tables> mTables = std::make_shared<Tables>();
};
