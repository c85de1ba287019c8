#pragma once

#include "tCM_ColorProfile.h"

#include <lcms2.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <set>

// The engine's one ICC profile: a profile parsed by LittleCMS, with the bytes or the file it came from.
// Valid exactly when it holds a parsed profile; then either the bytes or the path is non-empty.
class tCM_ColorProfile_MAX : public tCM_ColorProfile {
public:
    using ProfileClassSigSet = std::set<cmsProfileClassSignature>;
    using ColorSpaceSigSet = std::set<cmsColorSpaceSignature>;

    explicit tCM_ColorProfile_MAX(const QByteArray& bytes);
    tCM_ColorProfile_MAX(const QString& path, bool rewriteAsV43);
    explicit tCM_ColorProfile_MAX(const tCM_ColorProfileIF& other);
    tCM_ColorProfile_MAX(const tCM_ColorProfile_MAX&) = delete;
    tCM_ColorProfile_MAX& operator=(const tCM_ColorProfile_MAX&) = delete;
    ~tCM_ColorProfile_MAX() override;

    bool isValid() const override;
    eColorSpace dataColorSpace() const override;
    eColorSpace profileConnectionSpace() const override;
    eProfileClass profileClass() const override;
    QString description() const override;
    QByteArray buffer() const override;
    QString path() const override;
    bool getMatrixTag(eTagID tag, double (*m)[3]) const override;
    bool getTextTag(eTagID tag, QString& text) const override;
    bool getXYZTag(eTagID tag, xyzColor& value, int* err) const override;
    bool setXYZTag(eTagID tag, const xyzColor& value, int* err) override;
    bool getTRCTag(eTagID, std::vector<int>*, double*) const override { return false; }
    bool setTRCTag(eTagID, double) override { return false; }
    bool getProfileTag(unsigned signature, unsigned* length, void* data, int* err) override;
    bool setProfileTag(unsigned signature, unsigned* length, void* data, int* err) override;
    bool update() const override { return false; }

    virtual void swap(tCM_ColorProfile_MAX& other);

    // The parsed profile, still owned by this object; null when the profile is invalid.
    cmsHPROFILE iccProfile() const { return m_profile; }

    // Installs the engine's silent LittleCMS error handler (the engine never logs); idempotent.
    static void silenceLittleCMS();

    // --- signature translation ---
    static cmsTagSignature TagID(eTagID tag);
    static eTagID TagID(cmsTagSignature tag);
    static eColorSpace ColorSpace(cmsColorSpaceSignature space);
    static cmsColorSpaceSignature ColorSpace(eColorSpace space);
    static cmsColorSpaceSignature ColorSpace(unsigned space);
    static eProfileClass ProfileClass(cmsProfileClassSignature cls);
    static cmsProfileClassSignature ProfileClass(eProfileClass cls);
    static cmsProfileClassSignature ProfileClass(unsigned cls);
    static ColorSpaceSet ColorSpaces(const ColorSpaceSigSet& spaces);
    static ColorSpaceSigSet ColorSpaces(const ColorSpaceSet& spaces);
    static ProfileClassSet ProfileClasses(const ProfileClassSigSet& classes);
    static ProfileClassSigSet ProfileClasses(const ProfileClassSet& classes);

    // --- profile folders and lists (defined with the platform's display profiles) ---
    static QString profileBasePath(eProfileDomain domain);
    static QString profileBasePath_User();
    static QString profileBasePath_Local();
    static QString profileBasePath_System();
    static int profileBasePath(short domain, char* buffer, unsigned size);
    static QString profileGenericRGBPath();
    static QString profileIsoCoatedCMYKPath();
    static QStringList getProfilePathList(const QString& folder);
    static QStringList getProfilePathList(const ProfileClassSigSet& classes, const ColorSpaceSigSet& spaces);
    static ProfileInfoList getProfileList(const ProfileClassSigSet& classes, const ColorSpaceSigSet& spaces);
    static ProfileInfoList getColorSpaceProfileList(const ColorSpaceSet& spaces);
    static ProfileInfoList getInputProfileList(const ColorSpaceSet& spaces);
    static ProfileInfoList getOutputProfileList(const ColorSpaceSet& spaces);
    static ProfileInfoList getProfileList(const ProfileClassSet& classes, const ColorSpaceSet& spaces);
    static tCM_ColorProfileIF* createSysProfile();
    static tCM_ColorProfileIF* createMonitorProfile(const QPoint& point);
    static void getXYZProfileRef();
    static void getLabProfileRef();
    static void getSysProfileRef();
    static void getMonitorProfileRef(const QPoint& point);

private:
    // The bytes of the tag as stored (type signature first), empty when the tag is absent.
    QByteArray rawTag(eTagID tag) const;
    // Parses bytes into m_profile after checking that the header and tag table lie inside them.
    bool parse(const QByteArray& bytes);

    QByteArray m_bytes;
    QString m_path;
    cmsHPROFILE m_profile = nullptr;
};

void swap(tCM_ColorProfile_MAX& a, tCM_ColorProfile_MAX& b);
