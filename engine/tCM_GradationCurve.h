#pragma once

#include <QList>
#include <QMap>
#include <QPair>

// The tone curve of a DNG camera profile: points joined by straight lines, flat beyond the end points.
// The 8- and 16-bit tables are caches filled by the const apply overloads on first use.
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
    mutable QList<double> mTable8;
    mutable QList<double> mTable16;
};
