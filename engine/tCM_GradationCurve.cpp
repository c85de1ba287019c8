#include "tCM_GradationCurve.h"

#include <cmath>

void tCM_GradationCurve::addPoint(double x, double y) {
    mPointMap.insert(x, y);
    convertPointMapToVector();
}

void tCM_GradationCurve::clear() {
    mPointMap.clear();
    convertPointMapToVector();
}

bool tCM_GradationCurve::isEmpty() const {
    return mPoints.isEmpty();
}

int tCM_GradationCurve::size() const {
    return static_cast<int>(mPoints.size());
}

double tCM_GradationCurve::x(int i) const {
    return i >= 0 && i < mPoints.size() ? mPoints[i].first : 0.0;
}

double tCM_GradationCurve::y(int i) const {
    return i >= 0 && i < mPoints.size() ? mPoints[i].second : 0.0;
}

void tCM_GradationCurve::convertPointMapToVector() {
    mPoints.clear();
    mPoints.reserve(mPointMap.size());
    for (auto it = mPointMap.cbegin(); it != mPointMap.cend(); ++it) {
        mPoints.append({it.key(), it.value()});
    }
    mTables = std::make_shared<Tables>();
}

double tCM_GradationCurve::apply(double x) const {
    const qsizetype n = mPoints.size();
    if (n == 0) {
        return x;
    }
    // A NaN input has no place on the curve; it reads as the start, so no NaN leaves the curve.
    if (std::isnan(x) || x <= mPoints[0].first) {
        return mPoints[0].second;
    }
    if (x >= mPoints[n - 1].first) {
        return mPoints[n - 1].second;
    }
    qsizetype lo = 0;
    qsizetype hi = n - 1;
    while (hi - lo > 1) {
        const qsizetype mid = (lo + hi) / 2;
        if (mPoints[mid].first > x) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    const auto& a = mPoints[lo];
    const auto& b = mPoints[hi];
    if (a.first == b.first) {
        return a.second;
    }
    return a.second + (x - a.first) * (b.second - a.second) / (b.first - a.first);
}

double tCM_GradationCurve::apply(unsigned char v) const {
    if (mPoints.isEmpty()) {
        return v / 255.0;
    }
    Tables& tables = *mTables;
    std::call_once(tables.once8, [&] { fillLut(tables.table8, 256); });
    return tables.table8[v];
}

double tCM_GradationCurve::apply(unsigned short v) const {
    if (mPoints.isEmpty()) {
        return v / 65535.0;
    }
    Tables& tables = *mTables;
    std::call_once(tables.once16, [&] { fillLut(tables.table16, 65536); });
    return tables.table16[v];
}

void tCM_GradationCurve::fillLut(QList<double>& table, int n) const {
    table.clear();
    if (mPoints.isEmpty() || n <= 0) {
        return;
    }
    table.resize(n);
    const qsizetype last = mPoints.size() - 1;
    qsizetype segment = 0;
    for (int i = 0; i < n; ++i) {
        // A one-entry table holds the curve at 0.
        const double x = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
        if (x <= mPoints[0].first) {
            table[i] = mPoints[0].second;
            continue;
        }
        if (x >= mPoints[last].first) {
            table[i] = mPoints[last].second;
            continue;
        }
        // x rises with i, so the segment only moves forward.
        while (segment + 1 < last && mPoints[segment + 1].first <= x) {
            ++segment;
        }
        const auto& a = mPoints[segment];
        const auto& b = mPoints[segment + 1];
        table[i] =
            a.first == b.first ? a.second : a.second + (x - a.first) * (b.second - a.second) / (b.first - a.first);
    }
}
