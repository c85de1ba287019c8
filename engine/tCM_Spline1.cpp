#include "tCM_Spline1.h"

tCM_Spline1::tCM_Spline1() = default;

tCM_Spline1::tCM_Spline1(const QMap<double, double>& points)
    : mPoints(points) {}

tCM_Spline1::~tCM_Spline1() = default;

void tCM_Spline1::changed() {
    mX.clear();
    mY.clear();
    mD2.clear();
    mInitialised = false;
}

void tCM_Spline1::fill(const QMap<double, double>& points) {
    mPoints.clear();
    add(points);
}

void tCM_Spline1::add(const QMap<double, double>& points) {
    for (auto it = points.cbegin(); it != points.cend(); ++it) {
        mPoints.insert(it.key(), it.value());
    }
    changed();
}

void tCM_Spline1::addPoint(double x, double y) {
    mPoints.insert(x, y);
    changed();
}

void tCM_Spline1::removePoint(double x) {
    mPoints.remove(x);
    changed();
}

void tCM_Spline1::clear() {
    mPoints.clear();
    changed();
}

int tCM_Spline1::size() const {
    return static_cast<int>(mPoints.size());
}

bool tCM_Spline1::isEmpty() const {
    return mPoints.isEmpty();
}

double tCM_Spline1::x(int i) const {
    if (!mInitialised) {
        init(true);
    }
    return i >= 0 && i < mX.size() ? mX[i] : 0.0;
}

double tCM_Spline1::y(int i) const {
    if (!mInitialised) {
        init(true);
    }
    return i >= 0 && i < mY.size() ? mY[i] : 0.0;
}

void tCM_Spline1::init(bool natural) const {
    mX.clear();
    mY.clear();
    mD2.clear();
    mInitialised = false;
    const int n = static_cast<int>(mPoints.size());
    if (n < 2) {
        return;
    }
    for (auto it = mPoints.cbegin(); it != mPoints.cend(); ++it) {
        mX.append(it.key());
        mY.append(it.value());
    }
    const double* x = mX.constData();
    const double* y = mY.constData();
    mD2.resize(n);
    double* d2 = mD2.data();
    QList<double> scratch(n, 0.0);
    double* u = scratch.data();

    if (natural) {
        d2[0] = u[0] = 0.0;
    } else {
        d2[0] = -0.5;
        u[0] = (3.0 / (x[1] - x[0])) * ((y[1] - y[0]) / (x[1] - x[0]));
    }
    for (int i = 1; i < n - 1; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * d2[i - 1] + 2.0;
        d2[i] = (sig - 1.0) / p;
        u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    double qn = 0.0;
    double un = 0.0;
    if (!natural) {
        qn = 0.5;
        un = (3.0 / (x[n - 1] - x[n - 2])) * (0.0 - (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]));
    }
    d2[n - 1] = (un - qn * u[n - 2]) / (qn * d2[n - 2] + 1.0);
    for (int k = n - 2; k >= 0; --k) {
        d2[k] = d2[k] * d2[k + 1] + u[k];
    }
    mInitialised = true;
}

double tCM_Spline1::apply(double xv, double factor) const {
    if (mPoints.isEmpty()) {
        return xv;
    }
    if (!mInitialised) {
        init(true);
    }
    // A single point defines no interval to interpolate in: like an empty spline, it passes the input.
    if (!mInitialised) {
        return xv;
    }
    const int n = static_cast<int>(mX.size());
    const double* x = mX.constData();
    const double* y = mY.constData();
    const double* d2 = mD2.constData();
    int lo = 0;
    int hi = n - 1;
    if (n >= 3) {
        while (hi - lo > 1) {
            const int mid = (hi + lo) / 2;
            if (x[mid] > xv) {
                hi = mid;
            } else {
                lo = mid;
            }
        }
    }
    const float h = static_cast<float>(x[hi] - x[lo]);
    if (h == 0.0f) {
        return (y[lo] + y[hi]) / 2.0;
    }
    double value;
    if (y[lo] == 1.0 && y[hi] == 1.0) {
        value = 1.0;
    } else {
        const float a = static_cast<float>((x[hi] - xv) / h);
        const float b = static_cast<float>((xv - x[lo]) / h);
        const float a3 = a * a * a - a;
        const float b3 = b * b * b - b;
        const float h2 = h * h;
        value = a * y[lo] + b * y[hi] + (a3 * d2[lo] + b3 * d2[hi]) * h2 / 6.0;
    }
    return factor == 1.0 ? value : value * factor;
}

tCM_Spline1 tCM_Spline1::inverted() const {
    QMap<double, double> swapped;
    for (auto it = mPoints.cbegin(); it != mPoints.cend(); ++it) {
        swapped.insert(it.value(), it.key());
    }
    return tCM_Spline1(swapped);
}
