#pragma once

#include <QList>
#include <QMap>

// A smooth tone curve through control points (x and y on a 0..100 scale), rendered lazily into a
// lookup table of fixed length. The const accessors build the tables on first use, so one object must
// not be shared between threads before it has been computed.
class tCM_BezierLut {
public:
    tCM_BezierLut();
    explicit tCM_BezierLut(const QMap<double, double>& points);
    explicit tCM_BezierLut(int tableLength);
    tCM_BezierLut(int mode, double power, int tableLength);
    tCM_BezierLut(int mode, double power, int tableLength, int maxTableValue);
    virtual ~tCM_BezierLut();

    void fill(const QMap<double, double>& points);
    void add(const QMap<double, double>& points);
    void addPoint(double x, double y);
    void removePoint(double x);
    void clear();

    int size() const;
    bool isEmpty() const;
    double x(int i) const;
    double y(int i) const;

    int tableLength() const;
    void setTableLength(int length);
    void setMaxTableValue(int value);

    // The integer table, tableLength() entries; empty (and possibly null) for fewer than two points.
    const int* table() const;
    // Curve value for v in 0..1, normalised to 0..1 (ignores the power and the clamping of the table).
    double apply(double v) const;

    void init() const;
    void clearInit() const;
    void compute() const;

    static void BezFunc4(double t, double* px, double* py, double* outX, double* outY);
    static void BezFunc(int n, double t, double* px, double* py, double* outX, double* outY);
    // n! in 32-bit arithmetic; 1 for n <= 0, saturated at the largest int where it would overflow.
    static int Factorial(int n);

private:
    QMap<double, double> mPoints;
    mutable QList<double> mX;
    mutable QList<double> mY;
    mutable bool mInitialised = false;
    mutable bool mComputed = false;
    double mPower = 1.0;
    int mMode = 0;
    int mTableLength = 256;
    double mMaxTableValue = 255.0;
    mutable QList<int> mTable;
    mutable QList<double> mValues;
};
