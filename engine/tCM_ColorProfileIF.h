#pragma once

#include "tCM_ColorResourceIF.h"
#include "tCM_ColorimetryIF.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
#include <set>
#include <vector>

class QPoint;

// Builds a 32-bit big-endian ICC signature from four characters.
constexpr std::uint32_t tCM_Signature(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// Every colour profile of the engine, ICC or DNG camera profile, is handled through this interface.
// Profiles are made by the static factories and belong to the caller; a factory never hands out an
// invalid profile, it returns null instead.
class tCM_ColorProfileIF {
public:
    using xyzColor = tCM_ColorimetryIF::xyzColor;

    enum eColorSpace : std::uint32_t {
        cs_XYZ = tCM_Signature("XYZ "),
        cs_Lab = tCM_Signature("Lab "),
        cs_Luv = tCM_Signature("Luv "),
        cs_YCbr = tCM_Signature("YCbr"),
        cs_Yxy = tCM_Signature("Yxy "),
        cs_RGB = tCM_Signature("RGB "),
        cs_GRAY = tCM_Signature("GRAY"),
        cs_HSV = tCM_Signature("HSV "),
        cs_HLS = tCM_Signature("HLS "),
        cs_CMYK = tCM_Signature("CMYK"),
        cs_CMY = tCM_Signature("CMY "),
        cs_1CLR = tCM_Signature("1CLR"),
        cs_2CLR = tCM_Signature("2CLR"),
        cs_3CLR = tCM_Signature("3CLR"),
        cs_4CLR = tCM_Signature("4CLR"),
        cs_5CLR = tCM_Signature("5CLR"),
        cs_6CLR = tCM_Signature("6CLR"),
        cs_7CLR = tCM_Signature("7CLR"),
        cs_8CLR = tCM_Signature("8CLR"),
        cs_9CLR = tCM_Signature("9CLR"),
        cs_ACLR = tCM_Signature("ACLR"),
        cs_BCLR = tCM_Signature("BCLR"),
        cs_CCLR = tCM_Signature("CCLR"),
        cs_DCLR = tCM_Signature("DCLR"),
        cs_ECLR = tCM_Signature("ECLR"),
        cs_FCLR = tCM_Signature("FCLR"),
        cs_MCH5 = tCM_Signature("MCH5"),
        cs_MCH6 = tCM_Signature("MCH6"),
        cs_MCH7 = tCM_Signature("MCH7"),
        cs_MCH8 = tCM_Signature("MCH8"),
        cs_NAME = tCM_Signature("NAME"),
        cs_None = tCM_Signature("    ")
    };

    enum eProfileClass : std::uint32_t {
        pc_scnr = tCM_Signature("scnr"),
        pc_mntr = tCM_Signature("mntr"),
        pc_prtr = tCM_Signature("prtr"),
        pc_link = tCM_Signature("link"),
        pc_abst = tCM_Signature("abst"),
        pc_spac = tCM_Signature("spac"),
        pc_nmcl = tCM_Signature("nmcl"),
        pc_mid = tCM_Signature("mid "),
        pc_mlnk = tCM_Signature("mlnk"),
        pc_mvis = tCM_Signature("mvis"),
        pc_enc3 = tCM_Signature("enc3"),
        pc_None = tCM_Signature("    ")
    };

    // Any other 32-bit signature may be passed as an eTagID; it reaches the profile unchanged.
    enum eTagID : std::uint32_t {
        tag_A2B0 = tCM_Signature("A2B0"),
        tag_A2B1 = tCM_Signature("A2B1"),
        tag_A2B2 = tCM_Signature("A2B2"),
        tag_B2A0 = tCM_Signature("B2A0"),
        tag_B2A1 = tCM_Signature("B2A1"),
        tag_B2A2 = tCM_Signature("B2A2"),
        tag_rTRC = tCM_Signature("rTRC"),
        tag_gTRC = tCM_Signature("gTRC"),
        tag_bTRC = tCM_Signature("bTRC"),
        tag_kTRC = tCM_Signature("kTRC"),
        tag_rXYZ = tCM_Signature("rXYZ"),
        tag_gXYZ = tCM_Signature("gXYZ"),
        tag_bXYZ = tCM_Signature("bXYZ"),
        tag_bfd = tCM_Signature("bfd "),
        tag_bkpt = tCM_Signature("bkpt"),
        tag_calt = tCM_Signature("calt"),
        tag_chad = tCM_Signature("chad"),
        tag_cprt = tCM_Signature("cprt"),
        tag_desc = tCM_Signature("desc"),
        tag_dmdd = tCM_Signature("dmdd"),
        tag_dmnd = tCM_Signature("dmnd"),
        tag_gamt = tCM_Signature("gamt"),
        tag_lumi = tCM_Signature("lumi"),
        tag_meas = tCM_Signature("meas"),
        tag_ncl2 = tCM_Signature("ncl2"),
        tag_pre0 = tCM_Signature("pre0"),
        tag_pre1 = tCM_Signature("pre1"),
        tag_pre2 = tCM_Signature("pre2"),
        tag_ps2i = tCM_Signature("ps2i"),
        tag_ps2s = tCM_Signature("ps2s"),
        tag_psd0 = tCM_Signature("psd0"),
        tag_psd1 = tCM_Signature("psd1"),
        tag_psd2 = tCM_Signature("psd2"),
        tag_psd3 = tCM_Signature("psd3"),
        tag_pseq = tCM_Signature("pseq"),
        tag_scrd = tCM_Signature("scrd"),
        tag_scrn = tCM_Signature("scrn"),
        tag_targ = tCM_Signature("targ"),
        tag_tech = tCM_Signature("tech"),
        tag_view = tCM_Signature("view"),
        tag_vued = tCM_Signature("vued"),
        tag_wtpt = tCM_Signature("wtpt"),
        tag_ncol = tCM_Signature("ncol"),
        tag_None = tCM_Signature("    ")
    };

    // A profile-folder domain; any value other than pd_Local and pd_System means the user domain.
    enum eProfileDomain : int { pd_User = 0, pd_Local = 1, pd_System = 2 };

    // A sub-folder of the firm's profile folder.
    enum eProfileType : int {
        pt_Root = 0,
        pt_Monitor = 1,
        pt_Camera = 2,
        pt_Scanner = 3,
        pt_Printer = 4,
        pt_ColorSpace = 5,
        pt_Video = 6
    };

    using ColorSpaceSet = std::set<eColorSpace>;
    using ProfileClassSet = std::set<eProfileClass>;
    // (description, path) pairs of the profile lists, ordered by description.
    using ProfileInfoList = QList<QPair<QString, QString>>;

    virtual ~tCM_ColorProfileIF() = default;

    // --- DNG camera profile side (ICC profiles answer with the defaults) ---
    virtual bool isDCP() const = 0;
    virtual bool isTwoIlluminant() const = 0;
    virtual int lightSource1() const = 0; // tCM_ColorimetryIF::eExifLightSource
    virtual int lightSource2() const = 0;
    virtual QByteArray privateData() const = 0;
    virtual double temperature() const = 0; // kelvin
    virtual void setTemperature(double kelvin) = 0;
    virtual bool isD65_10degree() const = 0;
    virtual void setD65_10degree(bool on) = 0;
    virtual QString uniqueCameraModel() const = 0;

    // --- every profile ---
    virtual bool isValid() const = 0;
    virtual eColorSpace dataColorSpace() const = 0;
    virtual eColorSpace profileConnectionSpace() const = 0;
    virtual eProfileClass profileClass() const = 0;
    virtual QString description() const = 0;
    virtual QByteArray buffer() const = 0;
    virtual QString path() const = 0;
    virtual bool save(const QString& filePath) const = 0;
    virtual bool getColorants(double (*m)[3]) const = 0;
    virtual bool getColorants(xyzColor* three) const = 0;
    virtual bool getColorants(xyzColor* red, xyzColor* green, xyzColor* blue) const = 0;
    // Each pointer addresses three elements (red, green, blue).
    virtual bool getTRCs(std::vector<int>* curves, double* gammas, bool* flags1, bool* flags2) const = 0;
    virtual bool getMatrixTag(eTagID tag, double (*m)[3]) const = 0;
    virtual bool getTextTag(eTagID tag, QString& text) const = 0;
    virtual bool getXYZTag(eTagID tag, xyzColor& value, int* err) const = 0;
    virtual bool setXYZTag(eTagID tag, const xyzColor& value, int* err) = 0;
    virtual bool getTRCTag(eTagID tag, std::vector<int>* curve, double* gamma) const = 0;
    virtual bool setTRCTag(eTagID tag, double gamma) = 0;
    virtual bool getProfileTag(unsigned signature, unsigned* length, void* data, int* err) = 0;
    virtual bool setProfileTag(unsigned signature, unsigned* length, void* data, int* err) = 0;
    virtual bool update() const = 0;

    // --- factories: a new valid profile owned by the caller, or null ---
    static tCM_ColorProfileIF* createProfile(const QString& path, bool rewriteAsV43);
    static tCM_ColorProfileIF* createProfile(const QByteArray& bytes);
    static tCM_ColorProfileIF* createProfile(tCM_ColorResourceIF::eICCProfile profile);
    static tCM_ColorProfileIF* createProfile(const tCM_ColorProfileIF& other);
    static tCM_ColorProfileIF* createXYZProfile();
    static tCM_ColorProfileIF* createLabProfile();
    static tCM_ColorProfileIF* createAdobeRGBProfile();
    static tCM_ColorProfileIF* createTelvaRGBProfile();
    static tCM_ColorProfileIF* createSRGBProfile();
    static tCM_ColorProfileIF* createDCIP3Profile();

    // --- display profiles and profile folders (defined with the platform's display profiles) ---
    static tCM_ColorProfileIF* createSysProfile();
    static tCM_ColorProfileIF* createMonitorProfile(const QPoint& point);
    static tCM_ColorProfileIF* createMonitorProfileFromId(unsigned displayIndex);
    static bool getSysProfile(unsigned displayIndex, QString* path, int* err);
    static bool setSysProfile(unsigned displayId, QString path, int* err);
    static QString profileBasePath(eProfileDomain domain);
    static QString profileBasePath_tCM(eProfileType type, QString base);
    static ProfileInfoList getColorSpaceProfileList(const ColorSpaceSet& spaces);
    static ProfileInfoList getInputProfileList(const ColorSpaceSet& spaces);
    static ProfileInfoList getOutputProfileList(const ColorSpaceSet& spaces);
    static ProfileInfoList getProfileList(const ProfileClassSet& classes, const ColorSpaceSet& spaces);
    static QString profileGenericRGBPath();
    static QString profileIsoCoatedCMYKPath();

    // --- byte-level helpers on whole profile files ---
    static bool isLutType(QByteArray& bytes);
    static bool dataA2BxCurve(QByteArray& bytes, eTagID tag, int* channels, int* entries, int* bits, bool* flag,
                              void** curve1, void** curve2, void** curve3);
    static bool setDescription(QByteArray& bytes, const QString& text);
    static bool dataDCPCurve(QByteArray& bytes, int* channels, int* entries, int* bits, bool* flag, void** curve1,
                             void** curve2, void** curve3);

    // --- colour-space helpers ---
    static int colorChannelsFromSpace(eColorSpace space);
    static eColorSpace colorSpaceFromChannels(int channels);
    static ColorSpaceSet colorSpacesFromChannels(int channels);
    static bool isMultiChannelSpace(eColorSpace space);

    static void setOpenModeReadOnly(bool readOnly);
};
