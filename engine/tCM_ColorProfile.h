#pragma once

#include "tCM_ColorProfileIF.h"

#include <QList>
#include <QMap>
#include <QPair>

// Abstract base of the ICC profiles: the answers of the camera-profile side, and what every ICC
// profile shares (private data, saving, colorants, tone curves).
class tCM_ColorProfile : public tCM_ColorProfileIF {
public:
    ~tCM_ColorProfile() override = default;

    bool isDCP() const override { return false; }
    bool isTwoIlluminant() const override { return false; }
    int lightSource1() const override { return 0; }
    int lightSource2() const override { return 0; }
    QByteArray privateData() const override;
    double temperature() const override { return 0.0; }
    void setTemperature(double) override {}
    bool isD65_10degree() const override { return false; }
    void setD65_10degree(bool) override {}
    QString uniqueCameraModel() const override { return QString(); }

    bool save(const QString& filePath) const override;
    bool getColorants(double (*m)[3]) const override;
    bool getColorants(xyzColor* three) const override;
    bool getColorants(xyzColor* red, xyzColor* green, xyzColor* blue) const override;
    bool getTRCs(std::vector<int>* curves, double* gammas, bool* flags1, bool* flags2) const override;

    // --- ICC-only factories: always an ICC profile, or null ---
    static tCM_ColorProfileIF* createProfile(const QByteArray& bytes);
    static tCM_ColorProfileIF* createProfile(const QString& path, bool rewriteAsV43);
    static tCM_ColorProfileIF* createProfile(tCM_ColorResourceIF::eICCProfile profile);
    static tCM_ColorProfileIF* createProfile(const tCM_ColorProfileIF& other);

    // --- display profiles and profile folders (defined with the platform's display profiles) ---
    static tCM_ColorProfileIF* createSysProfile();
    static tCM_ColorProfileIF* createMonitorProfile(const QPoint& point);
    static tCM_ColorProfileIF* createMonitorProfileFromId(unsigned displayIndex);
    static bool getSysProfile(unsigned displayIndex, QString* path, int* err);
    static bool setSysProfile(unsigned displayId, QString path, int* err);
    static QString profileBasePath(eProfileDomain domain);
    static ProfileInfoList getColorSpaceProfileList(const ColorSpaceSet& spaces);
    static ProfileInfoList getInputProfileList(const ColorSpaceSet& spaces);
    static ProfileInfoList getOutputProfileList(const ColorSpaceSet& spaces);
    static ProfileInfoList getProfileList(const ProfileClassSet& classes, const ColorSpaceSet& spaces);
    static QString profileGenericRGBPath();
    static QString profileIsoCoatedCMYKPath();

    // --- byte-level helpers on whole ICC files ---
    // True when the profile holds an 'A2B0' tag.
    static bool isLutType(QByteArray& bytes);
    // Locates the input curves of a 'mAB ' or 'mft2' tag inside bytes; the curve pointers address
    // big-endian 16-bit entries and stay usable while bytes is not changed.
    static bool dataA2BxCurve(QByteArray& bytes, eTagID tag, int* channels, int* entries, int* bits, bool* flag,
                              void** curve1, void** curve2, void** curve3);
    // Rewrites the 'desc' tag ('desc' or 'mluc' type) in place; the profile ID is left as it was.
    static bool setDescription(QByteArray& bytes, const QString& text);

    static void setOpenModeReadOnly(bool readOnly);

    // --- open-profile registry ---
    using OpenProfileList = QList<QPair<void*, bool>>;
    using OpenProfileMap = QMap<QString, OpenProfileList>;
    static void addOpenProfile(const QString& path, void* handle, bool readOnly);
    static void removeOpenProfile(void* handle);
    static void dumpOpenProfiles();

protected:
    tCM_ColorProfile() = default;
    tCM_ColorProfile(const tCM_ColorProfile&) = default;
    tCM_ColorProfile& operator=(const tCM_ColorProfile&) = default;

private:
    // Path -> (handle, read-only) pairs; made on first use, lives to process exit.
    static OpenProfileMap*& sOpenProfileMap();
};
