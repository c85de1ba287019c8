#include "tCM_BezierLut.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Rounds half away from zero into an int; a NaN gives 0 and an out-of-range value the nearest limit,
// so that no overflowing power or hostile point turns into undefined behaviour.
int roundToInt(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    const double r = std::round(v);
    if (r >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (r <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(r);
}

// A table position truncated towards zero, kept within a range where the running position can be
// counted in 64 bits (points far outside 0..100 are legal, just useless).
qint64 truncatePosition(double v) {
    constexpr double limit = 1e15;
    if (std::isnan(v)) {
        return 0;
    }
    return static_cast<qint64>(std::clamp(v, -limit, limit));
}

double samplingStep(int length) {
    if (length <= 256) {
        return 0.001;
    }
    if (length <= 4096) {
        return 0.0001;
    }
    return 0.00001;
}

void bernstein3(double t, double w[4]) {
    const double u = 1.0 - t;
    w[0] = u * u * u;
    w[1] = 3.0 * t * u * u;
    w[2] = 3.0 * t * t * u;
    w[3] = t * t * t;
}

} // namespace

tCM_BezierLut::tCM_BezierLut() = default;

tCM_BezierLut::tCM_BezierLut(const QMap<double, double>& points) {
    fill(points);
}

tCM_BezierLut::tCM_BezierLut(int tableLength)
    : mTableLength(tableLength)
    , mMaxTableValue(tableLength - 1) {}

tCM_BezierLut::tCM_BezierLut(int mode, double power, int tableLength)
    : mPower(power)
    , mMode(mode)
    , mTableLength(tableLength)
    , mMaxTableValue(tableLength - 1) {}

tCM_BezierLut::tCM_BezierLut(int mode, double power, int tableLength, int maxTableValue)
    : mPower(power)
    , mMode(mode)
    , mTableLength(tableLength)
    , mMaxTableValue(maxTableValue) {}

tCM_BezierLut::~tCM_BezierLut() = default;

void tCM_BezierLut::fill(const QMap<double, double>& points) {
    mPoints.clear();
    add(points);
}

void tCM_BezierLut::add(const QMap<double, double>& points) {
    for (auto it = points.cbegin(); it != points.cend(); ++it) {
        mPoints.insert(it.key(), it.value());
    }
    clearInit();
}

void tCM_BezierLut::addPoint(double x, double y) {
    mPoints.insert(x, y);
    clearInit();
}

void tCM_BezierLut::removePoint(double x) {
    mPoints.remove(x);
    clearInit();
}

void tCM_BezierLut::clear() {
    mPoints.clear();
    clearInit();
}

int tCM_BezierLut::size() const {
    return static_cast<int>(mPoints.size());
}

bool tCM_BezierLut::isEmpty() const {
    return mPoints.isEmpty();
}

double tCM_BezierLut::x(int i) const {
    if (!mInitialised) {
        init();
    }
    return i >= 0 && i < mX.size() ? mX[i] : 0.0;
}

double tCM_BezierLut::y(int i) const {
    if (!mInitialised) {
        init();
    }
    return i >= 0 && i < mY.size() ? mY[i] : 0.0;
}

int tCM_BezierLut::tableLength() const {
    return mTableLength;
}

void tCM_BezierLut::setTableLength(int length) {
    if (length != mTableLength) {
        mTableLength = length;
        clearInit();
    }
}

void tCM_BezierLut::setMaxTableValue(int value) {
    if (value != mMaxTableValue) {
        mMaxTableValue = value;
        clearInit();
    }
}

const int* tCM_BezierLut::table() const {
    if (!mComputed) {
        compute();
    }
    return mTable.constData();
}

double tCM_BezierLut::apply(double v) const {
    if (!mComputed) {
        compute();
    }
    const int length = mTableLength;
    const double maxValue = mMaxTableValue;
    if (!mComputed || !(maxValue > 0.0) || length <= 0 || mValues.size() != length) {
        return 0.0;
    }
    const double p = (std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0)) * (length - 1);
    const int whole = static_cast<int>(p);
    const int i0 = std::min(whole, length - 1);
    const int i1 = std::min(i0 + 1, length - 1);
    const double w = p - whole;
    return ((1.0 - w) * mValues[i0] + w * mValues[i1]) / maxValue;
}

void tCM_BezierLut::clearInit() const {
    mX.clear();
    mY.clear();
    mTable.clear();
    mValues.clear();
    mInitialised = false;
    mComputed = false;
}

void tCM_BezierLut::init() const {
    clearInit();
    // A table of no entries cannot be rendered; the curve stays uninitialised like one of too few points.
    if (mPoints.size() < 2 || mTableLength <= 0) {
        return;
    }
    for (auto it = mPoints.cbegin(); it != mPoints.cend(); ++it) {
        mX.append(it.key());
        mY.append(it.value());
    }
    mTable.fill(0, mTableLength);
    mValues.resize(mTableLength);
    mInitialised = true;
}

void tCM_BezierLut::compute() const {
    if (!mInitialised) {
        init();
    }
    if (!mInitialised) {
        return;
    }
    const int length = mTableLength;
    const double maxValue = mMaxTableValue;
    double* value = mValues.data();

    if (mMode == 1) {
        // A one-entry ramp has no slope: it holds its start.
        for (int i = 0; i < length; ++i) {
            value[i] = length > 1 ? static_cast<double>(i) / (length - 1) * maxValue : 0.0;
        }
    } else {
        const int n = static_cast<int>(mX.size());
        QList<double> px(n), py(n);
        for (int k = 0; k < n; ++k) {
            px[k] = (length - 1) * mX[k] / 100.0;
            py[k] = mY[k] * maxValue / 100.0;
        }
        std::fill(value, value + length, -999999.0);

        const qint64 first = truncatePosition(px[0]);
        if (first >= 0) {
            const qint64 last = std::min<qint64>(first, length - 1);
            const double startValue = std::trunc(mY[0]) * maxValue / 100.0;
            for (qint64 j = 0; j <= last; ++j) {
                value[j] = startValue;
            }
        }

        const double step = samplingStep(length);
        const int samples = static_cast<int>(std::floor(1.01 / step + 1e-9)) + 1;
        qint64 pos = first;
        for (int k = 0; k + 1 < n; ++k) {
            const double d = px[k + 1] - px[k];
            double cx[4], cy[4];
            cx[0] = px[k];
            cy[0] = py[k];
            cx[3] = px[k + 1];
            cy[3] = py[k + 1];
            cx[1] = px[k] + d / 4.0;
            cx[2] = px[k] + 3.0 * d / 4.0;
            // Slopes from the neighbours on either side; an end segment uses its own chord.
            const double s0den = k > 0 ? px[k + 1] - px[k - 1] : px[1] - px[0];
            const double s0num = k > 0 ? py[k + 1] - py[k - 1] : py[1] - py[0];
            cy[1] = s0den != 0.0 ? py[k] + s0num / s0den * d / 4.0 : py[k];
            const double s1den = k + 2 < n ? px[k + 2] - px[k] : px[k + 1] - px[k];
            const double s1num = k + 2 < n ? py[k + 2] - py[k] : py[k + 1] - py[k];
            cy[2] = s1den != 0.0 ? py[k + 1] - s1num / s1den * d / 4.0 : py[k + 1];

            double sum = 0.0;
            int count = 0;
            for (int j = 0; j < samples; ++j) {
                const double t = j * step;
                double w[4];
                bernstein3(t, w);
                const double bx = w[0] * cx[0] + w[1] * cx[1] + w[2] * cx[2] + w[3] * cx[3];
                const double by = w[0] * cy[0] + w[1] * cy[1] + w[2] * cy[2] + w[3] * cy[3];
                if (bx <= pos + 0.5) {
                    sum += by;
                    ++count;
                } else {
                    const double entry = count > 0 ? sum / count : by;
                    if (pos < length) {
                        if (pos > 0) {
                            value[pos] = entry;
                        }
                        ++pos;
                    }
                    sum = entry;
                    count = 1;
                }
            }
        }

        const qint64 endStart = std::max<qint64>(0, truncatePosition(px[n - 1]));
        for (qint64 j = endStart; j < length; ++j) {
            value[j] = py[n - 1];
        }
    }

    int* table = mTable.data();
    for (int i = 0; i < length; ++i) {
        double v = std::max(0.0, std::min(value[i], maxValue));
        // Without a positive maximum there is no range to raise to a power (0/0).
        if (mMode != 0 && maxValue > 0.0) {
            v = maxValue * std::pow(v / maxValue, mPower);
        }
        table[i] = roundToInt(v);
    }
    mComputed = true;
}

void tCM_BezierLut::BezFunc4(double t, double* px, double* py, double* outX, double* outY) {
    double w[4];
    bernstein3(t, w);
    *outX = w[0] * px[0] + w[1] * px[1] + w[2] * px[2] + w[3] * px[3];
    *outY = w[0] * py[0] + w[1] * py[1] + w[2] * py[2] + w[3] * py[3];
}

void tCM_BezierLut::BezFunc(int n, double t, double* px, double* py, double* outX, double* outY) {
    double sx = 0.0;
    double sy = 0.0;
    for (int i = 0; i < n; ++i) {
        // The binomial coefficient (n-1)! / (i! (n-1-i)!): from the 32-bit factorials while they are
        // exact (n <= 13), else as a product in double, which stays exact far beyond where they overflow.
        double k;
        if (n <= 13) {
            k = static_cast<double>(Factorial(n - 1)) /
                (static_cast<double>(Factorial(i)) * static_cast<double>(Factorial(n - 1 - i)));
        } else {
            k = 1.0;
            const int m = std::min(i, n - 1 - i);
            for (int j = 1; j <= m; ++j) {
                k = k * (n - m - 1 + j) / j;
            }
        }
        const double b = k * std::pow(t, i) * std::pow(1.0 - t, n - 1 - i);
        sx += px[i] * b;
        sy += py[i] * b;
    }
    *outX = sx;
    *outY = sy;
}

int tCM_BezierLut::Factorial(int n) {
    // 12! is the largest factorial a 32-bit int holds; past it the product would overflow (undefined
    // for a signed int), so the result saturates instead.
    if (n > 12) {
        return std::numeric_limits<int>::max();
    }
    int result = 1;
    for (int i = 2; i <= n; ++i) {
        result *= i;
    }
    return result;
}
