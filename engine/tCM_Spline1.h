#pragma once

#include <QList>
#include <QMap>

// A cubic interpolating spline through control points, evaluated directly. The second derivatives
// are computed lazily on first use (natural end conditions unless init(false) was called after the
// last change), so one object must not be shared between threads before its first evaluation.
class tCM_Spline1 {
public:
    tCM_Spline1();
    explicit tCM_Spline1(const QMap<double, double>& points);
    virtual ~tCM_Spline1();

    void fill(const QMap<double, double>& points);
    void add(const QMap<double, double>& points);
    void addPoint(double x, double y);
    void removePoint(double x);
    void clear();

    int size() const;
    bool isEmpty() const;
    double x(int i) const;
    double y(int i) const;

    // natural: zero second derivative at both ends; otherwise zero first derivative at both ends.
    void init(bool natural) const;
    // Spline value at x times factor; x unchanged for a spline of fewer than two points.
    double apply(double x, double factor = 1.0) const;
    tCM_Spline1 inverted() const;

private:
    void changed();

    QMap<double, double> mPoints;
    mutable QList<double> mX;
    mutable QList<double> mY;
    mutable QList<double> mD2;
    mutable bool mInitialised = false;
};
