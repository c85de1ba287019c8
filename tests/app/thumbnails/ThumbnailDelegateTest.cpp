#include "ThumbnailDelegate.h"
#include "ThumbnailData.h"
#include "ThumbnailModel.h"

#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

namespace {

const QColor kAccent("#D7172F");
const QColor kCross("#A61121");

ThumbnailData row(const QString& id, ThumbnailStatus status, const QPixmap& thumbnail = {},
                  const QString& name = QStringLiteral("photo.tif")) {
    ThumbnailData data;
    data.assetId = id;
    data.path = QStringLiteral("/photos/") + name;
    data.fileName = name;
    data.status = qint32(status);
    data.thumbnail = thumbnail;
    return data;
}

// A pixmap in four flat quadrants, so that a coarsened copy still shows them.
QPixmap picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 60));
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, QColor(20, 60, 200));
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, QColor(240, 200, 20));
    return QPixmap::fromImage(image);
}

QStyleOptionViewItem cellOption(int x = 0, int y = 0) {
    QStyleOptionViewItem option;
    option.rect = QRect(x, y, 180, 128);
    option.font = QFont(QStringLiteral("DejaVu Sans"), 9);
    return option;
}

bool near(const QColor& a, const QColor& b, int tolerance = 24) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

int countPixels(const QImage& image, const QRect& area, const std::function<bool(const QColor&)>& test) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += test(image.pixelColor(x, y));
    return count;
}

class DelegateFixture : public ::testing::Test {
protected:
    // Paints the model's row into a 180 x 128 image.
    QImage paintRow(int rowNumber) {
        QImage image(180, 128, QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        delegate.paint(&painter, cellOption(), model.index(rowNumber, 0));
        painter.end();
        return image;
    }

    QMouseEvent click(QPointF pos) {
        return QMouseEvent(QEvent::MouseButtonRelease, pos, pos, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    }

    ThumbnailModel model;
    ThumbnailDelegate delegate;
};

} // namespace

TEST_F(DelegateFixture, CellSizeAndCloseSquare) {
    EXPECT_EQ(delegate.sizeHint(cellOption(), QModelIndex()), QSize(180, 128));
    EXPECT_EQ(delegate.getCloseButtonRect(cellOption()), QRectF(139, 1, 30, 30));
    EXPECT_EQ(delegate.getCloseButtonRect(cellOption(360, 5)), QRectF(499, 6, 30, 30));
}

TEST_F(DelegateFixture, CloseSquareRemovesOnlyTheCurrentCell) {
    model.addThumbnails({row("a", ThumbnailStatus::Ready, picture(320, 240)), row("b", ThumbnailStatus::Ready)});
    model.setCurrentIndex(model.index(0, 0));
    QSignalSpy deleted(&delegate, &ThumbnailDelegate::deleteRequested);
    QSignalSpy selected(&delegate, &ThumbnailDelegate::selectionRequested);

    struct Case {
        const char* name;
        int row;
        QPointF pos;
        int deletes;
        int selects;
    };
    const QList<Case> cases = {
        {"close square of the current cell", 0, {150, 15}, 1, 0},
        {"its corners belong to it", 0, {139, 1}, 1, 0},
        {"close square of another cell", 1, {150, 15}, 0, 0},
        {"picture of the current cell", 0, {60, 60}, 0, 1},
        {"name of another cell", 1, {90, 120}, 0, 1},
        {"just left of the square", 0, {138, 15}, 0, 1},
        {"just below the square", 0, {150, 32}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deleted.clear();
        selected.clear();
        QMouseEvent event = click(c.pos);
        delegate.processClickEvent(model.index(c.row, 0), &event, cellOption());
        EXPECT_EQ(deleted.size(), c.deletes);
        EXPECT_EQ(selected.size(), c.selects);
        if (!deleted.isEmpty()) {
            EXPECT_EQ(deleted.at(0).at(0).value<QModelIndex>().row(), c.row);
        }
        if (!selected.isEmpty()) {
            EXPECT_EQ(selected.at(0).at(0).value<QModelIndex>().row(), c.row);
        }
    }
}

TEST_F(DelegateFixture, CurrentCellHasTheRedFrameAndTheCloseSquare) {
    model.addThumbnails(
        {row("a", ThumbnailStatus::Ready, picture(320, 240)), row("b", ThumbnailStatus::Ready, picture(320, 240))});
    model.setCurrentIndex(model.index(0, 0));
    const QImage current = paintRow(0);
    const QImage other = paintRow(1);

    // The picture area is (10, 0, 160, 108); a 320 x 240 picture fits as 144 x 108 at x 18.
    const QRect closeSquare(139, 1, 30, 30);
    auto isAccent = [](const QColor& c) { return near(c, kAccent, 30); };
    // The square's 1 px outline lies on pixel edges and is spread over two rows and columns.
    auto isReddish = [](const QColor& c) { return c.red() > 200 && c.green() < 180 && c.red() - c.green() > 60; };
    EXPECT_GT(countPixels(current, QRect(139, 0, 30, 2), isReddish), 50);
    EXPECT_GT(countPixels(current, QRect(168, 2, 2, 28), isReddish), 50);
    EXPECT_GT(countPixels(current, closeSquare.adjusted(5, 5, -5, -5), [](const QColor& c) { return near(c, kCross); }),
              10);
    EXPECT_TRUE(near(current.pixelColor(155, 8), Qt::white, 2));         // inside the square, off the cross
    EXPECT_GT(countPixels(current, QRect(18, 40, 2, 30), isAccent), 50); // frame just inside the picture's left edge
    EXPECT_EQ(countPixels(other, other.rect(), isReddish), 0);

    // The current picture at full strength, the others faded towards the white cell.
    EXPECT_TRUE(near(current.pixelColor(40, 20), QColor(20, 60, 200), 6));
    EXPECT_FALSE(near(other.pixelColor(40, 20), QColor(20, 60, 200), 30));
    // The others have a black frame around the whole area.
    EXPECT_LT(other.pixelColor(9, 60).red() + other.pixelColor(10, 60).red(), 300);
    EXPECT_TRUE(near(current.pixelColor(10, 60), QColor("#f0f0f0"), 4));
    // The cell is white outside the area and the name strip.
    EXPECT_TRUE(near(current.pixelColor(3, 60), Qt::white, 1));
}

TEST_F(DelegateFixture, FailedCellShowsTheCrossOverItsCoarsenedPicture) {
    model.addThumbnails({row("bare", ThumbnailStatus::Failed), row("pic", ThumbnailStatus::Failed, picture(320, 240))});
    const QImage bare = paintRow(0);
    const QImage withPicture = paintRow(1);
    auto isCross = [](const QColor& c) { return near(c, kCross, 40); };
    // The 96 px cross spans 24 to 72 of its square, whose corner is at (42, 6).
    const QRect crossArea(42 + 24, 6 + 24, 49, 49);
    EXPECT_GT(countPixels(bare, crossArea, isCross), 80);
    EXPECT_GT(countPixels(withPicture, crossArea, isCross), 80);
    // Without a picture: the grey area, nothing else away from the cross.
    EXPECT_TRUE(near(bare.pixelColor(20, 10), QColor("#f0f0f0"), 1));
    // With one: a faint copy of it (30 %), in blocks of 5 pixels of the 320 px picture.
    const QColor faint = withPicture.pixelColor(30, 15);
    EXPECT_FALSE(near(faint, QColor("#f0f0f0"), 4));
    EXPECT_GT(faint.blue(), faint.red() + 20);
    EXPECT_EQ(countPixels(bare, bare.rect(), [](const QColor& c) { return near(c, kAccent, 30); }), 0);
}

TEST_F(DelegateFixture, LoadingCellShowsASpinnerAndALongNameIsElidedInTheMiddle) {
    const QString longName = QStringLiteral("a-very-long-file-name-of-a-photograph-taken-on-holiday-0001.tif");
    model.addThumbnails({row("load", ThumbnailStatus::Loading, {}, longName)});
    const QImage image = paintRow(0);
    // Spinner strokes (grey) around the centre of the area (90, 54).
    EXPECT_GT(countPixels(image, QRect(70, 34, 41, 41),
                          [](const QColor& c) { return c.red() < 200 && c.red() == c.green() && c.red() > 60; }),
              20);
    // The name stays within the 150 px in the middle of the name strip (x 15 to 165).
    auto isText = [](const QColor& c) { return c.red() < 160 && c != QColor(Qt::magenta); };
    const QRect strip(10, 108, 160, 20);
    EXPECT_GT(countPixels(image, strip, isText), 30);
    EXPECT_EQ(countPixels(image, QRect(0, 108, 15, 20), isText), 0);
    EXPECT_EQ(countPixels(image, QRect(166, 108, 14, 20), isText), 0);
    const QString shown = QFontMetrics(cellOption().font).elidedText(longName, Qt::ElideMiddle, 150);
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.startsWith("a-very") && shown.endsWith("0001.tif"));
}

TEST_F(DelegateFixture, ANameWithALineBreakIsDrawnOnOneLineWithAVisibleMark) {
    // The same cell with the line break and with a plain space: one line of text either way, at the same height.
    model.addThumbnails({row("newline", ThumbnailStatus::Ready, picture(160, 100), QStringLiteral("first\nsecond.tif")),
                         row("space", ThumbnailStatus::Ready, picture(160, 100), QStringLiteral("first second.tif"))});
    auto isText = [](const QColor& c) { return c.red() < 160 && c.green() < 160 && c.blue() < 160; };
    const auto textRows = [&](const QImage& image) {
        QList<int> rows;
        for (int y = 108; y < 128; ++y)
            if (countPixels(image, QRect(15, y, 150, 1), isText) > 0)
                rows.append(y);
        return rows;
    };
    const QImage withBreak = paintRow(0);
    const QImage withSpace = paintRow(1);
    const QList<int> breakRows = textRows(withBreak);
    ASSERT_FALSE(breakRows.isEmpty());
    EXPECT_EQ(breakRows, textRows(withSpace));
    // Both words are there: the text is as wide as the one-line name with its mark, not one word alone.
    const auto textColumns = [&](const QImage& image) {
        int columns = 0;
        for (int x = 10; x < 170; ++x)
            columns += countPixels(image, QRect(x, 108, 1, 20), isText) > 0;
        return columns;
    };
    EXPECT_GT(textColumns(withBreak), textColumns(withSpace) * 8 / 10);
}
