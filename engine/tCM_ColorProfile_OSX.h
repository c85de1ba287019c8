#pragma once

#include "tCM_ColorProfileIF.h"

#include <QString>

// The engine's contact with the machine's colour settings: the profile assigned to a display, and the
// user's, machine's and system's profile folders. Static only.
class tCM_ColorProfile_OSX {
public:
    tCM_ColorProfile_OSX() = delete;

    using eColorSpace = tCM_ColorProfileIF::eColorSpace;
    using eProfileClass = tCM_ColorProfileIF::eProfileClass;
    using eTagID = tCM_ColorProfileIF::eTagID;
    using ColorSpaceSet = tCM_ColorProfileIF::ColorSpaceSet;
    using ProfileClassSet = tCM_ColorProfileIF::ProfileClassSet;
    using ProfileInfoList = tCM_ColorProfileIF::ProfileInfoList;

    // Folder domain codes of the buffer form of profileBasePath.
    static constexpr short c_domainUser = -32763;
    static constexpr short c_domainLocal = -32765;
    static constexpr short c_domainSystem = -32766;

    // The profile file of the display at that position of the active display list (main display first).
    // False with *err = -1 when there is no such display or it has no profile; *path is then untouched.
    static bool getSysProfile(unsigned displayIndex, QString* path, int* err);

    // Assigns a profile to the display with that identifier; false with *err = -1 when the platform
    // refuses, which it always does here.
    static bool setSysProfile(unsigned displayId, QString path, int* err);

    // The domain's profile folder, ending in "/"; empty when it cannot be found. The user folder is made
    // when missing; the machine and system folders never are. Found folders are kept for the process.
    static QString profileBasePath(tCM_ColorProfileIF::eProfileDomain domain);
    static QString profileBasePath_User();
    static QString profileBasePath_Local();
    static QString profileBasePath_System();

    // Writes the folder of a domain code (without the final "/") into the buffer as a zero-terminated
    // UTF-8 path; 0 on success, -1 for an unknown domain, a missing folder or a buffer too small.
    static int profileBasePath(short domain, char* buffer, unsigned size);

    // The fixed profiles "Generic RGB Profile.icc" of the system folder and "ISOcoated_v2_tor.ICC" of the
    // machine folder; empty when the file is not there.
    static QString profileGenericRGBPath();
    static QString profileIsoCoatedCMYKPath();

    // Display profiles are made by tCM_ColorProfile; these give null and an empty list.
    static tCM_ColorProfileIF* createSysProfile() { return nullptr; }
    static tCM_ColorProfileIF* createMonitorProfile(const QPoint&) { return nullptr; }
    static tCM_ColorProfileIF* createMonitorProfileFromId(unsigned) { return nullptr; }
    static ProfileInfoList getProfileInfoList() { return {}; }

    // Signatures are the same here as in the engine: each returns its argument.
    static unsigned ColorSpace(unsigned space) { return space; }
    static eColorSpace ColorSpace(eColorSpace space) { return space; }
    static unsigned ProfileClass(unsigned profileClass) { return profileClass; }
    static eProfileClass ProfileClass(eProfileClass profileClass) { return profileClass; }
    static unsigned TagID(unsigned tag) { return tag; }
    static eTagID TagID(eTagID tag) { return tag; }
    static ColorSpaceSet ColorSpaces(const ColorSpaceSet& spaces) { return spaces; }
    static ProfileClassSet ProfileClasses(const ProfileClassSet& classes) { return classes; }

    // The fixed profile's path in the folder when the file is there; empty otherwise (also for an empty
    // folder, so that a bare file name never resolves against the working folder).
    static QString fixedProfilePath(const QString& folder, const QString& fileName);

    // The folder of a domain code, ending in "/"; empty for an unknown code or a folder not found.
    static QString folderOfDomainCode(short domain, bool createUserFolder);

    // The buffer form of a folder path: without the final "/", zero-terminated; 0, or -1 when the folder is
    // empty or does not fit.
    static int copyFolderPath(QString folder, char* buffer, unsigned size);

private:
    // Folders found so far; empty until found. Guarded by a lock of their own, so any thread may ask.
    static QString m_profileBasePath_User;
    static QString m_profileBasePath_Local;
    static QString m_profileBasePath_System;
};
