#include "DropGroupBox.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Mime data that claims a URL list but whose list Qt's own parser does not hand out (as some sources' drops
// do): only the raw bytes of the uri-list can be read.
class RawUriListOnly : public QMimeData {
public:
    explicit RawUriListOnly(QByteArray bytes)
        : bytes(std::move(bytes)) {}

    bool hasFormat(const QString& mimeType) const override { return mimeType == QLatin1String("text/uri-list"); }
    QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (mimeType != QLatin1String("text/uri-list") || type.id() != QMetaType::QByteArray)
            return {};
        return bytes;
    }

private:
    QByteArray bytes;
};

bool dragEnterAccepted(DropGroupBox& box, const QMimeData& mime) {
    QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    event.ignore();
    QCoreApplication::sendEvent(&box, &event);
    return event.isAccepted();
}

void drop(DropGroupBox& box, const QMimeData& mime) {
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &event);
}

QList<QUrl> droppedUrls(const QSignalSpy& spy) {
    return spy.isEmpty() ? QList<QUrl>() : spy.at(0).at(0).value<QList<QUrl>>();
}

} // namespace

TEST(DropGroupBox, AcceptsDragsThatCarryUrlsAndRefusesPlainText) {
    DropGroupBox box;
    EXPECT_TRUE(box.acceptDrops());

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/photos/a.tif")});
    EXPECT_TRUE(dragEnterAccepted(box, files));
    EXPECT_TRUE(box.isDragOver());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&box, &leave);
    EXPECT_FALSE(box.isDragOver());

    QMimeData text;
    text.setText("/photos/a.tif");
    EXPECT_FALSE(dragEnterAccepted(box, text));
    EXPECT_FALSE(box.isDragOver());

    QSignalSpy dropped(&box, &DropGroupBox::urlsDropped);
    QSignalSpy failed(&box, &DropGroupBox::dropFailedWithBadName);
    drop(box, text); // as if the refused drag were dropped all the same
    EXPECT_TRUE(dropped.isEmpty());
    EXPECT_TRUE(failed.isEmpty());
}

TEST(DropGroupBox, DropOfThreeFilesGivesOneListOfThreeUrls) {
    DropGroupBox box;
    QSignalSpy dropped(&box, &DropGroupBox::urlsDropped);
    QSignalSpy failed(&box, &DropGroupBox::dropFailedWithBadName);
    const QList<QUrl> urls = {QUrl::fromLocalFile("/photos/a.tif"), QUrl::fromLocalFile("/photos/b.nef"),
                              QUrl::fromLocalFile("/photos/folder")};
    QMimeData mime;
    mime.setUrls(urls);
    EXPECT_TRUE(dragEnterAccepted(box, mime));
    drop(box, mime);
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(droppedUrls(dropped), urls);
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_FALSE(box.isDragOver());
}

TEST(DropGroupBox, UriListIsReadWhenTheUrlListComesOutEmpty) {
    struct Case {
        const char* name;
        QByteArray uriList;
        QList<QUrl> expected; // empty: the drop is reported as failed
    };
    const QList<Case> cases = {
        {"two lines, CRLF",
         "file:///photos/a.tif\r\nfile:///photos/b%20c.png\r\n",
         {QUrl("file:///photos/a.tif"), QUrl::fromLocalFile("/photos/b c.png")}},
        {"padded LF lines", "  file:///photos/a.tif \n\n", {QUrl("file:///photos/a.tif")}},
        {"only empty lines, CRLF", "\r\n\r\n", {}},
        {"only empty lines, LF", "\n\n\n", {}},
        {"nothing at all", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropGroupBox box;
        QSignalSpy dropped(&box, &DropGroupBox::urlsDropped);
        QSignalSpy failed(&box, &DropGroupBox::dropFailedWithBadName);
        RawUriListOnly mime(c.uriList);
        ASSERT_TRUE(mime.hasUrls());
        ASSERT_TRUE(mime.urls().isEmpty());
        EXPECT_TRUE(dragEnterAccepted(box, mime)); // Qt delivers a drop only after an accepted enter
        drop(box, mime);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(dropped.isEmpty());
            EXPECT_EQ(failed.size(), 1);
        } else {
            ASSERT_EQ(dropped.size(), 1);
            EXPECT_EQ(droppedUrls(dropped), c.expected);
            EXPECT_TRUE(failed.isEmpty());
        }
    }
}

TEST(DropGroupBox, DashedFrameIsInsetByOnePixel) {
    DropGroupBox box;
    box.resize(200, 100);
    const QImage image = box.grab().toImage();
    ASSERT_EQ(image.size(), QSize(200, 100));
    auto isFrame = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        const QColor gray(Qt::gray);
        return qAbs(c.red() - gray.red()) < 40 && c.red() == c.green() && qAbs(c.blue() - gray.blue()) < 40;
    };
    int leftOn = 0, rightOn = 0, topOn = 0, bottomOn = 0;
    for (int y = 2; y < 98; ++y) {
        leftOn += isFrame(1, y);
        rightOn += isFrame(198, y);
        EXPECT_FALSE(isFrame(0, y) || isFrame(2, y) || isFrame(197, y) || isFrame(199, y)) << y;
    }
    for (int x = 2; x < 198; ++x) {
        topOn += isFrame(x, 1);
        bottomOn += isFrame(x, 98);
        EXPECT_FALSE(isFrame(x, 0) || isFrame(x, 2) || isFrame(x, 97) || isFrame(x, 99)) << x;
    }
    // Three on, three off: about half of each side is drawn.
    for (int on : {leftOn, rightOn})
        EXPECT_NEAR(on, 48, 4);
    for (int on : {topOn, bottomOn})
        EXPECT_NEAR(on, 98, 4);
}
