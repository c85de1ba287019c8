// DNG camera profile files: reading in both byte orders, inline values, the reader's rules for broken
// or out-of-order entries, the writer (read back by us and by ExifTool), the name rewriter and the
// tone-curve locator.

#include "DcpTestBuilder.h"
#include "tCM_ColorProfileDCP.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <sys/stat.h>

using DCP = tCM_ColorProfileDCP;
using C = tCM_ColorimetryIF;

namespace {

const double kCM1[9] = {0.6722, -0.0635, -0.0963, -0.4287, 1.2460, 0.2028, -0.0908, 0.2162, 0.5668};
const double kCM2[9] = {0.6461, -0.0907, -0.0882, -0.4300, 1.2184, 0.2378, -0.0819, 0.1944, 0.5931};
const double kFM1[9] = {0.7978, 0.1352, 0.0313, 0.2880, 0.7119, 0.0001, 0.0, 0.0, 0.8251};

// A typical two-illuminant profile, entries in ascending tag order as the DNG specification asks.
DcpTestBuilder typicalProfile(bool bigEndian) {
    DcpTestBuilder b(bigEndian);
    b.text(50708, QByteArray("Camera X100\0", 12))
        .matrix(50721, kCM1)
        .matrix(50722, kCM2)
        .shortValue(50778, 17)
        .shortValue(50779, 21)
        .text(50936, QByteArray("Standard\0", 9))
        .longs(50937, {2, 2, 1})
        .floats(50938, {0, 1, 1, 10, 1.1f, 1, -5, 0.9f, 1, 0, 1, 1})
        .floats(50939, {1, 1, 1, 2, 1, 1, 3, 1, 1, 4, 1, 1})
        .floats(50940, {0, 0, 0.25f, 0.3f, 1, 1})
        .longs(50941, {1})
        .text(50942, QByteArray("Copyright test\0", 15))
        .matrix(50964, kFM1)
        .longs(51110, {1});
    return b;
}

void expectMatrix(const DCP& p, void (DCP::*get)(double[3][3]) const, const double expected[9], double tol) {
    double m[3][3];
    (p.*get)(m);
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(m[i / 3][i % 3], expected[i], tol) << i;
    }
}

void expectTypical(const DCP& p) {
    EXPECT_TRUE(p.isValid());
    EXPECT_EQ(p.uniqueCameraModel(), QStringLiteral("Camera X100"));
    EXPECT_EQ(p.description(), QStringLiteral("Standard"));
    EXPECT_EQ(p.copyright(), QStringLiteral("Copyright test"));
    EXPECT_EQ(p.lightSource1(), 17);
    EXPECT_EQ(p.lightSource2(), 21);
    expectMatrix(p, &DCP::colorMatrix1, kCM1, 1e-12);
    expectMatrix(p, &DCP::colorMatrix2, kCM2, 1e-12);
    expectMatrix(p, &DCP::forwardMatrix1, kFM1, 1e-12);
    EXPECT_EQ(p.hueSatMapDims(), (QList<int>{2, 2, 1}));
    ASSERT_EQ(p.hueSatMap1().size(), 12);
    EXPECT_NEAR(p.hueSatMap1()[4], 1.1, 1e-6);
    EXPECT_EQ(p.hueSatMap2().size(), 12);
    EXPECT_EQ(p.toneCurve().size(), 3);
    EXPECT_NEAR(p.toneCurve().y(1), 0.3, 1e-6);
    EXPECT_EQ(p.embedPolicy(), 1);
    EXPECT_EQ(p.defaultBlackRender(), 1);
    EXPECT_TRUE(p.isTwoIlluminant());
    EXPECT_EQ(p.dataColorSpace(), tCM_ColorProfileIF::cs_RGB);
}

} // namespace

TEST(DcpFile, ReadsBothByteOrders) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MMCR" : "IIRC");
        const DCP p(typicalProfile(big).build());
        expectTypical(p);
    }
}

TEST(DcpFile, HeaderAndDirectoryTests) {
    const QByteArray good = typicalProfile(false).build();
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray wrongOrder = good;
    wrongOrder.replace(0, 4, "MMRC"); // the big-endian mark with the little-endian magic
    QByteArray mixed = good;
    mixed.replace(0, 4, "IMRC");
    QByteArray negativeDirectory = good;
    negativeDirectory[7] = char(0x80);
    QByteArray farDirectory = good;
    farDirectory[4] = char(0xf0);
    QByteArray noEntries = good;
    noEntries[8] = 0;
    noEntries[9] = 0;
    const Case cases[] = {
        {"empty", QByteArray()},
        {"short", good.left(7)},
        {"MMRC", wrongOrder},
        {"mixed mark", mixed},
        {"negative directory", negativeDirectory},
        {"directory past the end", farDirectory},
        {"no entries", noEntries},
    };
    for (const auto& c : cases) {
        const DCP p(c.bytes);
        EXPECT_FALSE(p.isValid()) << c.what;
        EXPECT_TRUE(p.description().isEmpty()) << c.what;
        EXPECT_EQ(p.lightSource1(), 0) << c.what;
        EXPECT_EQ(DCP::createProfile(c.bytes), nullptr) << c.what;
    }
}

// Values of four bytes or less sit in the entry itself, as TIFF stores them: a short value placed
// behind an offset instead is not what the entry says, and the other entries are unaffected.
TEST(DcpFile, InlineAndOffsetValues) {
    for (bool force : {false, true}) {
        DcpTestBuilder b;
        b.matrix(50721, kCM1).shortValue(50778, 23).text(50936, QByteArray("abc\0", 4)).bytes(50740, "xyz");
        if (force) {
            b.last().forceOffset = true;
        }
        const DCP p(b.build());
        EXPECT_EQ(p.description(), QStringLiteral("abc"));
        EXPECT_EQ(p.lightSource1(), 23);
        EXPECT_EQ(p.privateData() == QByteArray("xyz"), !force);
    }
}

TEST(DcpFile, TextRules) {
    struct Case {
        const char* what;
        QByteArray value;
        quint16 type;
        QString expected;
    };
    const Case cases[] = {
        {"name with its NUL", QByteArray("Standard\0", 9), 2, QStringLiteral("Standard")},
        {"no NUL", QByteArray("Portrait"), 2, QStringLiteral("Portrait")},
        {"text after the NUL", QByteArray("Neutral\0junk", 12), 2, QStringLiteral("Neutral")},
        {"BYTE type", QByteArray("Vivid\0", 6), 1, QStringLiteral("Vivid")},
        {"UTF-8", QByteArray("Caf\xc3\xa9 \xe2\x80\x93 1\0", 11), 2, QString::fromUtf8("Caf\u00e9 \u2013 1")},
        {"Latin-1", QByteArray("Caf\xe9\0", 5), 2, QString::fromUtf8("Caf\u00e9")},
    };
    for (const auto& c : cases) {
        DcpTestBuilder b;
        b.matrix(50721, kCM1).text(50936, c.value, c.type);
        EXPECT_EQ(DCP(b.build()).description(), c.expected) << c.what;
    }
    // A text value that ends exactly at the end of the file is read like any other.
    DcpTestBuilder atEnd;
    atEnd.matrix(50721, kCM1).text(50708, QByteArray("Model at the end\0", 17));
    const QByteArray bytes = atEnd.build();
    ASSERT_TRUE(bytes.endsWith(QByteArray("end\0\0", 5)) || bytes.endsWith(QByteArray("end\0", 4)));
    EXPECT_EQ(DCP(bytes).uniqueCameraModel(), QStringLiteral("Model at the end"));
}

TEST(DcpFile, EntryRules) {
    {
        // Map data before its dimensions is lost; a second dimensions entry empties the maps read before.
        DcpTestBuilder b;
        b.matrix(50721, kCM1).floats(50938, QList<float>(12, 1.0f)).longs(50937, {2, 2, 1});
        const DCP p(b.build());
        EXPECT_TRUE(p.hueSatMap1().isEmpty());
        EXPECT_EQ(p.hueSatMapDims().size(), 3);
    }
    {
        DcpTestBuilder b;
        b.matrix(50721, kCM1).longs(50937, {2, 2, 1}).floats(50938, QList<float>(12, 1.0f)).longs(50937, {2, 2, 1});
        EXPECT_TRUE(DCP(b.build()).hueSatMap1().isEmpty());
    }
    struct Case {
        const char* what;
        DcpTestBuilder builder;
    };
    auto base = [] {
        DcpTestBuilder b;
        b.matrix(50722, kCM2);
        return b;
    };
    // Map data of the wrong count, a tone curve of count 3, a matrix of count 8 or type 5.
    DcpTestBuilder wrongCount = base();
    wrongCount.longs(50937, {2, 2, 1}).floats(50938, QList<float>(11, 1.0f));
    EXPECT_TRUE(DCP(wrongCount.build()).hueSatMap1().isEmpty());
    DcpTestBuilder oddCurve = base();
    oddCurve.floats(50940, {0.1f, 0.2f, 0.9f});
    EXPECT_EQ(DCP(oddCurve.build()).toneCurve().size(), 1);
    DcpTestBuilder count8 = base();
    QList<qint32> eight;
    for (int i = 0; i < 8; ++i) {
        eight << 1 << 1;
    }
    count8.rationals(50721, eight);
    double m[3][3];
    DCP(count8.build()).colorMatrix1(m);
    EXPECT_TRUE(C::isNull(m));
    DcpTestBuilder type5 = base();
    QList<qint32> nine;
    for (int i = 0; i < 9; ++i) {
        nine << 1 << 1;
    }
    type5.rationals(50721, nine, 5);
    DCP(type5.build()).colorMatrix1(m);
    EXPECT_TRUE(C::isNull(m));
    // A zero denominator would put an infinity into the matrix: the matrix is not taken.
    DcpTestBuilder zeroDen = base();
    QList<qint32> nd = nine;
    nd[9] = 0;
    zeroDen.rationals(50721, nd);
    DCP(zeroDen.build()).colorMatrix1(m);
    EXPECT_TRUE(C::isNull(m));
    // A NaN in a map rejects the map; NaN tone-curve points are dropped.
    DcpTestBuilder nanMap = base();
    QList<float> values(12, 1.0f);
    values[5] = std::nanf("");
    nanMap.longs(50937, {2, 2, 1}).floats(50938, values).floats(50940, {0, 0, std::nanf(""), 0.5f, 1, 1});
    const DCP nanProfile(nanMap.build());
    EXPECT_TRUE(nanProfile.hueSatMap1().isEmpty());
    EXPECT_EQ(nanProfile.toneCurve().size(), 2);
    // Policies out of range read as 0.
    DcpTestBuilder policies = base();
    policies.longs(50941, {7}).longs(51107, {2}).longs(51110, {2});
    const DCP pp(policies.build());
    EXPECT_EQ(pp.embedPolicy(), 0);
    EXPECT_EQ(pp.hueSatMapEncoding(), 0);
    EXPECT_EQ(pp.defaultBlackRender(), 0);
    // Dimensions beyond the cap are refused (and so is the data that would follow).
    DcpTestBuilder huge = base();
    huge.longs(50937, {100000, 2, 1});
    EXPECT_TRUE(DCP(huge.build()).hueSatMapDims().isEmpty());
    // The tone curve merges entries.
    DcpTestBuilder merged = base();
    merged.floats(50940, {0, 0, 1, 1}).floats(50940, {0.5f, 0.7f, 1, 0.9f});
    const DCP mp(merged.build());
    EXPECT_EQ(mp.toneCurve().size(), 3);
    EXPECT_NEAR(mp.toneCurve().y(2), 0.9, 1e-6);
}

TEST(DcpFile, Validity) {
    // No colour matrix: not a usable camera profile.
    DcpTestBuilder noMatrix;
    noMatrix.text(50936, QByteArray("Name\0", 5));
    EXPECT_FALSE(DCP(noMatrix.build()).isValid());
    DcpTestBuilder onlySecond;
    onlySecond.matrix(50722, kCM2);
    const DCP second(onlySecond.build());
    EXPECT_TRUE(second.isValid());
    EXPECT_EQ(second.dataColorSpace(), tCM_ColorProfileIF::cs_GRAY);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath("Camera X100 Standard.dcp");
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(typicalProfile(false).build());
    f.close();
    std::unique_ptr<DCP> fromPath(DCP::createProfile(good));
    ASSERT_TRUE(fromPath);
    EXPECT_EQ(fromPath->path(), good);
    EXPECT_EQ(fromPath->description(), QStringLiteral("Standard"));
    EXPECT_TRUE(fromPath->buffer().isEmpty());

    const QString notDcp = dir.filePath("text.dcp");
    QFile t(notDcp);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("just some text, not a camera profile");
    t.close();
    EXPECT_EQ(DCP::createProfile(notDcp), nullptr);
    EXPECT_EQ(DCP::createProfile(dir.filePath("missing.dcp")), nullptr);
    EXPECT_EQ(DCP::createProfile(QByteArray()), nullptr);

    // The profile interface routes ".dcp" paths and camera-profile bytes here.
    std::unique_ptr<tCM_ColorProfileIF> viaInterface(tCM_ColorProfileIF::createProfile(good, false));
    ASSERT_TRUE(viaInterface);
    EXPECT_TRUE(viaInterface->isDCP());
    std::unique_ptr<tCM_ColorProfileIF> bigEndian(tCM_ColorProfileIF::createProfile(typicalProfile(true).build()));
    ASSERT_TRUE(bigEndian);
    EXPECT_TRUE(bigEndian->isDCP());
    EXPECT_EQ(bigEndian->profileClass(), tCM_ColorProfileIF::pc_scnr);
    EXPECT_EQ(bigEndian->profileConnectionSpace(), tCM_ColorProfileIF::cs_XYZ);
    EXPECT_EQ(tCM_ColorProfileIF::createProfile(dir.filePath("missing.DCP"), false), nullptr);
}

// Only regular files are read: a pipe would block the open until a writer came, a device such as
// /dev/zero never ends, and a folder holds no bytes. Each is no profile, and none hangs.
TEST(DcpFile, NonRegularFilesAreNoProfile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pipe = dir.filePath("pipe.dcp");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString device = dir.filePath("zero.dcp");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString folder = dir.filePath("folder.dcp");
    ASSERT_TRUE(QDir().mkdir(folder));
    for (const QString& path : {pipe, device, folder}) {
        EXPECT_EQ(DCP::createProfile(path), nullptr) << path.toStdString();
        EXPECT_FALSE(DCP(path).isValid()) << path.toStdString();
        EXPECT_EQ(tCM_ColorProfileIF::createProfile(path, false), nullptr) << path.toStdString();
    }
}

TEST(DcpFile, CopiesKeepTemperatureAndFlag) {
    DCP source(typicalProfile(false).build());
    source.setTemperature(5000);
    source.setD65_10degree(true);
    std::unique_ptr<tCM_ColorProfileIF> copy(tCM_ColorProfileIF::createProfile(source));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->temperature(), 5000.0);
    EXPECT_TRUE(copy->isD65_10degree());
    expectTypical(*static_cast<DCP*>(copy.get()));
    // A copy of an invalid profile is not made.
    const DCP invalid{QByteArray("IIRC")};
    EXPECT_EQ(DCP::createProfile(static_cast<const tCM_ColorProfileIF&>(invalid)), nullptr);
}

TEST(DcpFile, WriterEmptyProfile) {
    DCP empty{QByteArray()};
    ASSERT_TRUE(empty.updateBuffer());
    const QByteArray b = empty.buffer();
    // Header, directory of one entry (DefaultBlackRender 0), next-directory offset 0.
    const QByteArray expected("IIRC\x08\0\0\0"
                              "\x01\0"
                              "\xa6\xc7\x04\0\x01\0\0\0\0\0\0\0"
                              "\0\0\0\0",
                              26);
    EXPECT_EQ(b, expected);
}

TEST(DcpFile, WriterRoundTrip) {
    DCP original(typicalProfile(true).build());
    // Map 1 set again through the setter (map 2 stays, as it fits the same grid).
    ASSERT_TRUE(original.setHueSatMap1({2, 2, 1}, {0, 1, 1, 10, 1.1f, 1, -5, 0.9f, 1, 0, 1, 1}));
    ASSERT_EQ(original.hueSatMap2().size(), 12);
    // A look table and the map encoding are kept as well.
    DcpTestBuilder extra;
    extra.matrix(50721, kCM1).longs(50981, {1, 2, 1}).floats(50982, {0, 1, 1, 5, 1, 1}).longs(51107, {1});
    const DCP withLook(extra.build());
    ASSERT_EQ(withLook.lookTable().size(), 6);
    ASSERT_EQ(withLook.hueSatMapEncoding(), 1);

    ASSERT_TRUE(original.updateBuffer());
    const DCP back(original.buffer());
    expectTypical(back);
    EXPECT_EQ(back.hueSatMap1(), original.hueSatMap1());
    EXPECT_EQ(back.hueSatMap2(), original.hueSatMap2());

    DCP look = withLook;
    ASSERT_TRUE(look.updateBuffer());
    const DCP lookBack(look.buffer());
    EXPECT_EQ(lookBack.lookTableDims(), (QList<int>{1, 2, 1}));
    EXPECT_EQ(lookBack.lookTable(), withLook.lookTable());
    EXPECT_EQ(lookBack.hueSatMapEncoding(), 1);

    // UTF-8 names survive; entries come out sorted with a next-directory offset of 0.
    DcpTestBuilder named;
    named.matrix(50721, kCM1).text(50936, QByteArray("Caf\xc3\xa9\0", 6)).bytes(50740, QByteArray("\x01\x02", 2));
    DCP utf(named.build());
    ASSERT_TRUE(utf.updateBuffer());
    const QByteArray written = utf.buffer();
    EXPECT_EQ(DCP(written).description(), QString::fromUtf8("Caf\u00e9"));
    EXPECT_EQ(DCP(written).privateData(), QByteArray("\x01\x02", 2));
    const int n = static_cast<unsigned char>(written[8]) | static_cast<unsigned char>(written[9]) << 8;
    int previous = -1;
    for (int i = 0; i < n; ++i) {
        const int tag =
            static_cast<unsigned char>(written[10 + 12 * i]) | static_cast<unsigned char>(written[11 + 12 * i]) << 8;
        EXPECT_GT(tag, previous);
        previous = tag;
    }
    EXPECT_EQ(written.mid(10 + 12 * n, 4), QByteArray(4, '\0'));

    // A light source whose matrix is absent is not written.
    DcpTestBuilder lonely;
    lonely.matrix(50721, kCM1).shortValue(50779, 21);
    DCP l(lonely.build());
    ASSERT_TRUE(l.updateBuffer());
    EXPECT_EQ(DCP(l.buffer()).lightSource2(), 0);
}

// ExifTool, an independent reader, understands what the writer produces.
TEST(DcpFile, ExifToolReadsWrittenProfile) {
    DCP p(typicalProfile(false).build());
    ASSERT_TRUE(p.updateBuffer());
    QTemporaryDir dir;
    const QString path = dir.filePath("written.dcp");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(p.buffer());
    f.close();
    QProcess exiftool;
    exiftool.start("exiftool", {"-j", "-n", "-a", path});
    ASSERT_TRUE(exiftool.waitForFinished(60000)) << "exiftool (libimage-exiftool-perl) must be installed";
    const QJsonArray array = QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array();
    ASSERT_EQ(array.size(), 1);
    const QJsonObject o = array[0].toObject();
    EXPECT_FALSE(o.contains("Warning")) << o.value("Warning").toString().toStdString();
    EXPECT_EQ(o.value("UniqueCameraModel").toString(), QStringLiteral("Camera X100"));
    EXPECT_EQ(o.value("ProfileName").toString(), QStringLiteral("Standard"));
    EXPECT_EQ(o.value("ProfileCopyright").toString(), QStringLiteral("Copyright test"));
    EXPECT_EQ(o.value("CalibrationIlluminant1").toInt(), 17);
    EXPECT_EQ(o.value("CalibrationIlluminant2").toInt(), 21);
    EXPECT_EQ(o.value("ColorMatrix1").toString(),
              QStringLiteral("0.6722 -0.0635 -0.0963 -0.4287 1.246 0.2028 -0.0908 0.2162 0.5668"));
    EXPECT_EQ(o.value("ProfileHueSatMapDims").toString(), QStringLiteral("2 2 1"));
    EXPECT_EQ(o.value("ProfileToneCurve").toString(), QStringLiteral("0 0 0.25 0.300000011920929 1 1"));
    EXPECT_EQ(o.value("ProfileEmbedPolicy").toInt(), 1);
    EXPECT_EQ(o.value("DefaultBlackRender").toInt(), 1);
    EXPECT_TRUE(o.contains("ForwardMatrix1"));
}

TEST(DcpFile, SetDescription) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MMCR" : "IIRC");
        // ProfileName not the last value: a longer name goes to the end, zeros stay at the old place.
        QByteArray bytes = typicalProfile(big).build();
        const qsizetype oldSize = bytes.size();
        const qsizetype oldPos = bytes.indexOf("Standard");
        ASSERT_TRUE(DCP::setDescription(bytes, QStringLiteral("A much longer profile name")));
        EXPECT_EQ(bytes.mid(oldPos, 9), QByteArray(9, '\0'));
        EXPECT_GE(bytes.size(), oldSize + 27);
        const DCP renamed(bytes);
        EXPECT_EQ(renamed.description(), QStringLiteral("A much longer profile name"));
        expectMatrix(renamed, &DCP::colorMatrix1, kCM1, 1e-12);
        // A shorter one is written in place.
        ASSERT_TRUE(DCP::setDescription(bytes, QStringLiteral("Short one")));
        EXPECT_EQ(DCP(bytes).description(), QStringLiteral("Short one"));
        ASSERT_TRUE(DCP::setDescription(bytes, QString::fromUtf8("N\u00e9")));
        EXPECT_EQ(DCP(bytes).description(), QString::fromUtf8("N\u00e9")); // inline now
        EXPECT_EQ(DCP(bytes).copyright(), QStringLiteral("Copyright test"));
    }
    // ProfileName as the last value: the file ends right after the new name and its NUL.
    DcpTestBuilder last;
    last.matrix(50721, kCM1).text(50936, QByteArray("Last name\0", 10));
    for (const QString& name : {QStringLiteral("Longer last name here"), QStringLiteral("Tiny name")}) {
        QByteArray bytes = last.build();
        ASSERT_TRUE(DCP::setDescription(bytes, name));
        EXPECT_TRUE(bytes.endsWith(name.toUtf8() + QByteArray(1, '\0')));
        EXPECT_EQ(DCP(bytes).description(), name);
    }
    QByteArray none = DcpTestBuilder().matrix(50721, kCM1).build();
    const QByteArray before = none;
    EXPECT_FALSE(DCP::setDescription(none, QStringLiteral("x")));
    EXPECT_EQ(none, before);
    QByteArray junk("not a profile");
    EXPECT_FALSE(DCP::setDescription(junk, QStringLiteral("x")));
    // The profile interface forwards camera-profile bytes here.
    QByteArray viaInterface = typicalProfile(false).build();
    EXPECT_TRUE(tCM_ColorProfileIF::setDescription(viaInterface, QStringLiteral("Renamed")));
    EXPECT_EQ(DCP(viaInterface).description(), QStringLiteral("Renamed"));
}

TEST(DcpFile, DataDcpCurve) {
    for (bool big : {false, true}) {
        QByteArray bytes = typicalProfile(big).build();
        int channels = 0, entries = 0, bits = 0;
        bool bigEndian = !big;
        void *c1 = nullptr, *c2 = &bytes, *c3 = &bytes;
        ASSERT_TRUE(tCM_ColorProfileIF::dataDCPCurve(bytes, &channels, &entries, &bits, &bigEndian, &c1, &c2, &c3));
        EXPECT_EQ(channels, 1);
        EXPECT_EQ(entries, 3);
        EXPECT_EQ(bits, 32);
        EXPECT_EQ(bigEndian, big);
        EXPECT_EQ(c2, nullptr);
        EXPECT_EQ(c3, nullptr);
        ASSERT_NE(c1, nullptr);
        const auto* first = static_cast<const unsigned char*>(c1);
        EXPECT_GE(first, reinterpret_cast<const unsigned char*>(bytes.constData()));
        EXPECT_LE(first + 24, reinterpret_cast<const unsigned char*>(bytes.constData()) + bytes.size());
        // The third float (x of point 1) is 0.25.
        quint32 raw = 0;
        for (int i = 0; i < 4; ++i) {
            raw |= quint32(first[8 + i]) << (big ? 8 * (3 - i) : 8 * i);
        }
        float f;
        std::memcpy(&f, &raw, 4);
        EXPECT_EQ(f, 0.25f);
    }
    QByteArray noCurve = DcpTestBuilder().matrix(50721, kCM1).build();
    int entries = -7;
    EXPECT_FALSE(DCP::dataDCPCurve(noCurve, nullptr, &entries, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(entries, -7);
}

// A corpus of broken files: every truncation of a valid file, and mutations of its counts, offsets and
// types. None may crash or read outside the bytes (the suite also runs under AddressSanitizer).
TEST(DcpFile, BrokenFilesAreRejectedCleanly) {
    const QByteArray good = typicalProfile(false).build();
    for (qsizetype len = 0; len < good.size(); ++len) {
        // Each truncation is its own allocation, so a read past it is caught by the sanitizer.
        const QByteArray cut(good.constData(), len);
        DCP p(cut);
        p.setTemperature(5000);
        const tCM_ColorimetryIF::rgbColor rgb{0.5, 0.4, 0.3};
        tCM_ColorimetryIF::xyzColor xyz{};
        p.matchColors(&rgb, &xyz, 1, nullptr);
        p.updateBuffer();
        QByteArray copy = cut;
        DCP::setDescription(copy, QStringLiteral("renamed profile"));
        DCP::dataDCPCurve(copy, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    const int n = 14;
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    for (int round = 0; round < 3000; ++round) {
        QByteArray bad = good;
        const int entry = int(next() % n);
        const int field = int(next() % 4); // tag type, type, count, value
        const qsizetype at = 10 + 12 * entry + (field == 0 ? 2 : field == 1 ? 4 : 8);
        const quint32 values[] = {
            0, 1, 2, 3, 0x7fffffff, 0xffffffff, 0x80000000, quint32(good.size()), quint32(good.size() - 1), next()};
        const quint32 v = values[next() % 10];
        const int size = field == 0 ? 2 : 4;
        for (int i = 0; i < size; ++i) {
            bad[at + i] = char((v >> (8 * i)) & 0xff);
        }
        if (round % 7 == 0) {
            bad[8] = char(next()); // entry count
        }
        DCP p(bad);
        p.setTemperature(4000);
        const tCM_ColorimetryIF::rgbColor rgb{0.2, 0.9, 0.1};
        tCM_ColorimetryIF::xyzColor xyz{};
        p.matchColors(&rgb, &xyz, 1, nullptr);
        delete[] p.createHueSatMap();
        p.updateBuffer();
        DCP::setDescription(bad, QStringLiteral("x"));
    }
    SUCCEED();
}
