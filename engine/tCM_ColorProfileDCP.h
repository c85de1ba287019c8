#pragma once

#include "tCM_ColorProfileDCPIF.h"
#include "tCM_GradationCurve.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>
#include <vector>

// The DNG camera profile (".dcp"): a TIFF-style directory of DNG profile tags, read into a record,
// written back by updateBuffer, and applied to camera RGB by matchColors.
class tCM_ColorProfileDCP : public tCM_ColorProfileDCPIF {
public:
    // Largest hue, saturation or value division count accepted from a file or a setter.
    static constexpr int kMaxMapDivisions = 1024;
    // Largest number of grid points of one map or look table. The maps camera profiles ship have up to some tens of
    // thousands (90 hues x 30 saturations x a few dozen values); a larger one is refused, as a damaged one is.
    static constexpr qint64 kMaxMapPoints = qint64(1) << 18;
    // Most points of a tone curve kept as read. The curves camera profiles ship sample a smooth curve at a few
    // hundred to a few thousand points; one of more is resampled at this many points, evenly spaced between its
    // first and last, which changes a smooth curve by less than one 16-bit level.
    static constexpr int kMaxToneCurvePoints = 4096;

    explicit tCM_ColorProfileDCP(const QByteArray& bytes);
    explicit tCM_ColorProfileDCP(const QString& path);
    explicit tCM_ColorProfileDCP(const tCM_ColorProfileIF& other);
    ~tCM_ColorProfileDCP() override;

    static tCM_ColorProfileDCP* createProfile(const QByteArray& bytes);
    static tCM_ColorProfileDCP* createProfile(const QString& path);
    static tCM_ColorProfileDCP* createProfile(const tCM_ColorProfileIF& other);

    // --- camera-profile side ---
    bool isDCP() const override { return true; }
    bool isTwoIlluminant() const override;
    int lightSource1() const override { return mLightSource1; }
    int lightSource2() const override { return mLightSource2; }
    QByteArray privateData() const override { return mPrivateData; }
    double temperature() const override { return mTemperature; }
    void setTemperature(double kelvin) override { mTemperature = kelvin; }
    bool isD65_10degree() const override { return mD65_10degree; }
    void setD65_10degree(bool on) override { mD65_10degree = on; }
    QString uniqueCameraModel() const override { return mCameraModel; }

    // --- every profile ---
    // True for bytes (or a file) with a valid header and directory that hold a colour matrix.
    bool isValid() const override;
    eColorSpace dataColorSpace() const override;
    eColorSpace profileConnectionSpace() const override { return cs_XYZ; }
    eProfileClass profileClass() const override { return pc_scnr; }
    QString description() const override { return mProfileName; }
    QByteArray buffer() const override { return mBytes; }
    QString path() const override { return mPath; }
    bool save(const QString&) const override { return false; }
    bool getColorants(double (*)[3]) const override { return false; }
    bool getColorants(xyzColor*) const override { return false; }
    bool getColorants(xyzColor*, xyzColor*, xyzColor*) const override { return false; }
    bool getTRCs(std::vector<int>*, double*, bool*, bool*) const override { return false; }
    bool getMatrixTag(eTagID, double (*)[3]) const override { return false; }
    bool getTextTag(eTagID, QString&) const override { return false; }
    bool getXYZTag(eTagID, xyzColor&, int* err) const override;
    bool setXYZTag(eTagID, const xyzColor&, int* err) override;
    bool getTRCTag(eTagID, std::vector<int>*, double*) const override { return false; }
    bool setTRCTag(eTagID, double) override { return false; }
    bool getProfileTag(unsigned, unsigned*, void*, int*) override { return false; }
    bool setProfileTag(unsigned, unsigned*, void*, int*) override { return false; }
    bool update() const override { return false; }

    // --- camera-profile operations ---
    bool matchColors(const rgbColor* src, xyzColor* dst, int count, const double* cameraNeutral) const override;
    bool matchImage(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst, const double* cameraNeutral) const override;
    bool setHueSatMap1(const QList<int>& dims, const QList<float>& values) override;
    bool setHueSatMap2(const QList<int>& dims, const QList<float>& values) override;
    bool setHueSatMaps(const QList<int>& dims, const QList<float>& values1, const QList<float>& values2) override;
    bool updateBuffer() override;
    void swap(tCM_ColorProfileDCP& other) override;

    // Weight of the first calibration illuminant for the current temperature.
    double getWeightFromTemperature() const;
    bool getColorMatrix(double out[3][3]) const;
    bool getForwardMatrix(double out[3][3]) const;
    // Camera to XYZ: the blend of the inverted colour matrices.
    bool getCam2xyzOLD(double out[3][3]) const;
    // Camera to XYZ (D50) through the forward matrices, or the colour matrices white-balanced to cameraNeutral.
    bool getCam2xyz(const double* cameraNeutral, double out[3][3]) const;
    // The effective hue/saturation map (new[]-allocated, owned by the caller), or null.
    double* createHueSatMap() const;
    void applyHueSatMap(unsigned hueDivisions, unsigned saturationDivisions, unsigned valueDivisions, const double* map,
                        xyzColor& colour) const;

    // --- record accessors (read-only views of what was read) ---
    QString copyright() const { return mCopyright; }
    const tCM_GradationCurve& toneCurve() const { return mToneCurve; }
    int defaultBlackRender() const { return mDefaultBlackRender; }
    int embedPolicy() const { return mEmbedPolicy; }
    int hueSatMapEncoding() const { return mHueSatMapEncoding; }
    const QList<int>& hueSatMapDims() const { return mHueSatMapDims; }
    const QList<double>& hueSatMap1() const { return mHueSatMap1; }
    const QList<double>& hueSatMap2() const { return mHueSatMap2; }
    const QList<int>& lookTableDims() const { return mLookTableDims; }
    const QList<double>& lookTable() const { return mLookTable; }
    void colorMatrix1(double out[3][3]) const;
    void colorMatrix2(double out[3][3]) const;
    void forwardMatrix1(double out[3][3]) const;
    void forwardMatrix2(double out[3][3]) const;

    // --- byte-level helpers on whole DNG camera profile files ---
    static bool setDescription(QByteArray& bytes, const QString& name);
    static bool dataDCPCurve(QByteArray& bytes, int* channels, int* entries, int* bits, bool* bigEndian, void** curve1,
                             void** curve2, void** curve3);

    // --- debugging and table set-up (standard error) ---
    static void dumpCurve(const tCM_GradationCurve& curve, char* name);
    static void dumpMatrix(const double m[3][3], char* name);
    static void dumpVector(const double* v, char* name);
    static void dumpHueSatMap(const QList<double>& values, const QList<int>& dims, char* name);
    static void dumpHueSatMap(const double* values, int hueDivisions, int saturationDivisions, int valueDivisions,
                              char* name);
    static void fillHueSatMap(QList<double>& values, const QList<int>& dims);
    static void fillHueSatMap(double* values, int hueDivisions, int saturationDivisions, int valueDivisions);

private:
    void parseTagTable(const QByteArray& bytes);
    // Merges a file's tone-curve points (x, y in file order; a later point of the same x wins), resampled when there
    // are more than kMaxToneCurvePoints.
    void mergeToneCurve(std::vector<std::pair<float, float>> points);
    // Every field of the record, as `from` holds it. The containers are shared until one side changes, so a copy
    // costs no more than its fields' headers.
    void takeRecord(const tCM_ColorProfileDCP& from);
    bool setHueSatMap(int which, const QList<int>& dims, const QList<float>& values);

    QByteArray mBytes;
    QString mPath;
    QString mCopyright;
    QString mProfileName;
    QString mCameraModel;
    tCM_GradationCurve mToneCurve;
    int mDefaultBlackRender = 0;
    int mEmbedPolicy = 0;
    int mHueSatMapEncoding = 0;
    QList<int> mHueSatMapDims;
    QList<double> mHueSatMap1;
    QList<double> mHueSatMap2;
    QList<int> mLookTableDims;
    QList<double> mLookTable;
    double mColorMatrix1[3][3] = {};
    double mColorMatrix2[3][3] = {};
    double mForwardMatrix1[3][3] = {};
    double mForwardMatrix2[3][3] = {};
    int mLightSource1 = 0;
    int mLightSource2 = 0;
    double mTemperature = 0.0;
    bool mD65_10degree = false;
    QByteArray mPrivateData;
    // Whether the bytes read had a valid header and a non-empty directory.
    bool mHeaderValid = false;
    // Whether the record is no longer what was read (a map set, the bytes rewritten): a copy then reads the profile
    // again, as it was made; otherwise it takes the record as it is.
    bool mChangedSinceRead = false;
};
