#pragma once

#include <lcms2.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>
#include <initializer_list>
#include <utility>

// Small helpers shared by the profile tests: files, raw ICC fields and profiles built with LittleCMS.
namespace IccTestSupport {

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline quint32 be32(const QByteArray& b, qsizetype pos) {
    return qFromBigEndian<quint32>(b.constData() + pos);
}

inline void putBe32(QByteArray& b, qsizetype pos, quint32 v) {
    qToBigEndian<quint32>(v, b.data() + pos);
}

inline QString systemProfile(const char* name) {
    return QStringLiteral("/usr/share/color/icc/") + QLatin1String(name);
}

inline QString dataFile(const char* name) {
    return QStringLiteral(VD_TEST_DATA_DIR "/") + QLatin1String(name);
}

// A 'text' tag holding text and its terminating zero.
inline QByteArray textTag(const QByteArray& text) {
    QByteArray t("text", 4);
    t.append(4, '\0');
    t.append(text);
    t.append('\0');
    return t;
}

// An 'mluc' tag with one record per (language+country, text) pair, stored as given.
inline QByteArray mlucTag(std::initializer_list<std::pair<const char*, QString>> records) {
    QByteArray t("mluc", 4);
    t.append(4, '\0');
    t.append(8, '\0');
    putBe32(t, 8, quint32(records.size()));
    putBe32(t, 12, 12);
    qsizetype stringAt = 16 + 12 * qsizetype(records.size());
    QByteArray strings;
    for (const auto& [locale, text] : records) {
        t.append(locale, 4);
        QByteArray field(8, '\0');
        putBe32(field, 0, quint32(text.size() * 2));
        putBe32(field, 4, quint32(stringAt + strings.size()));
        t.append(field);
        for (QChar c : text) {
            strings.append(char(c.unicode() >> 8));
            strings.append(char(c.unicode() & 0xff));
        }
    }
    return t + strings;
}

// The bytes of an lcms2 profile; the handle is closed.
inline QByteArray takeProfileBytes(cmsHPROFILE h) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    QByteArray out(qsizetype(size), '\0');
    cmsSaveProfileToMem(h, out.data(), &size);
    cmsCloseProfile(h);
    return out;
}

// The profile's bytes with the given tags written raw (replacing tags of the same signature).
inline QByteArray withRawTags(const QByteArray& profile,
                              std::initializer_list<std::pair<const char*, QByteArray>> tags) {
    cmsHPROFILE h = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    if (!h)
        return QByteArray();
    for (const auto& [sig, data] : tags) {
        const auto s = cmsTagSignature(qFromBigEndian<quint32>(sig));
        cmsWriteTag(h, s, nullptr);
        cmsWriteRawTag(h, s, data.constData(), cmsUInt32Number(data.size()));
    }
    return takeProfileBytes(h);
}

// The bytes of LittleCMS's own sRGB profile, as a version 2 or 4 profile.
inline QByteArray lcmsSRGB(double version) {
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(h, version);
    return takeProfileBytes(h);
}

} // namespace IccTestSupport
