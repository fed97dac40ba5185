#include "records/RecordFixtures.h"

#include "records/RecordPhotos.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

TEST(RecordPhotosTest, NamesStayInsideTheWorkFolder)
{
    EXPECT_EQ(EventPhotoName(u"A7"_s, 1, 12), "A7_112.jpg");
    EXPECT_EQ(EventPhotoName(u"2024-118"_s, 0, 3), "2024-118_03.jpg");
    EXPECT_EQ(EventPhotoName(u"2024-118"_s, 7, 100), "2024-118_7100.jpg");
    EXPECT_EQ(FetchedMasterPhotoName(u"2024-118"_s, 42), "2024-118_TMP42.jpg");
    EXPECT_EQ(MasterPhotoFileName("AnneMarieONeil03151980.jpg"), "PICAnneMarieONeil03151980.jpg");

    // A case number that could leave the folder names its plain form.
    EXPECT_EQ(EventPhotoName(u"../x"_s, 1, 1), ".._x_11.jpg");
    EXPECT_EQ(FetchedMasterPhotoName(u"2026/0042"_s, 3), "2026_0042_TMP3.jpg");
    EXPECT_EQ(EventPhotoName(QString(), 1, 1), "");
    EXPECT_EQ(FetchedMasterPhotoName(QString(), 1), "");
    EXPECT_EQ(PhotoFile(u"/w"_s, "A7_112.jpg"), u"/w/A7_112.jpg"_s);
    EXPECT_EQ(PhotoFile(u"/w/"_s, "A7_112.jpg"), u"/w/A7_112.jpg"_s);
    for (const QByteArray name : {"../A7_112.jpg", "..", ".", "", "x/y.jpg", "x\\y.jpg", "a\x01.jpg"})
        EXPECT_EQ(PhotoFile(u"/w"_s, name), QString()) << name.toStdString();
}

// Positions and sizes in twips for the box of the record windows.
TEST(RecordPhotosTest, PicturesFitTheBoxCentred)
{
    const QSizeF box(4335, 4095);
    struct Case {
        QSizeF picture;
        QRectF drawn;
    };
    const Case cases[] = {
        {{8000, 6000}, {0, 421.875, 4335, 3251.25}},       // landscape: the full width
        {{6000, 8000}, {631.875, 0, 3071.25, 4095}},       // portrait: the full height
        {{2646, 2117}, {844.5, 989, 2646, 2117}},          // small enough: as it is
        {{5000, 4900}, {78.2143, 0, 4178.57, 4095}},       // near square landscape: both ways
        {{20000, 100}, {0, 2036.6625, 4335, 21.675}},
    };
    for (const Case& c : cases) {
        const QRectF drawn = FitPhoto(box, c.picture);
        SCOPED_TRACE(c.picture.width());
        EXPECT_NEAR(drawn.x(), c.drawn.x(), 0.01);
        EXPECT_NEAR(drawn.y(), c.drawn.y(), 0.01);
        EXPECT_NEAR(drawn.width(), c.drawn.width(), 0.01);
        EXPECT_NEAR(drawn.height(), c.drawn.height(), 0.01);
        EXPECT_LE(drawn.right(), box.width() + 0.01);
        EXPECT_LE(drawn.bottom(), box.height() + 0.01);
    }
    EXPECT_TRUE(FitPhoto(box, {0, 10}).isEmpty());
}

// A one-pixel red GIF, as the format's own bytes: Qt reads GIF but does not
// write it.
const QByteArray kGif = QByteArray::fromHex("47494638396101000100800000ff00000000002c00000000010001000002024401003b");

TEST(RecordPhotosTest, DispPicShowsJpegBmpAndGif)
{
    QTemporaryDir dir;
    QImage landscape(400, 300, QImage::Format_RGB32);
    landscape.fill(Qt::red);
    ASSERT_TRUE(landscape.save(dir.filePath(u"p.jpg"_s), "JPEG"));
    ASSERT_TRUE(landscape.save(dir.filePath(u"p.bmp"_s), "BMP"));
    ASSERT_TRUE(writeFile(dir.filePath(u"p.gif"_s), kGif));
    // A photo keeps its ".jpg" name whatever its format.
    ASSERT_TRUE(landscape.save(dir.filePath(u"bmp-named.jpg"_s), "BMP"));

    QLabel box;
    box.resize(289, 273); // 4335 by 4095 twips
    for (const QString& name : {u"p.jpg"_s, u"p.bmp"_s, u"p.gif"_s, u"bmp-named.jpg"_s}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(DispPIC(dir.filePath(name), box), -1);
        const QImage shown = box.pixmap().toImage();
        ASSERT_EQ(shown.size(), box.size());
        // Drawn in the middle.
        EXPECT_GT(qAlpha(shown.pixel(144, 136)), 0);
    }
    // A 400 by 300 picture at 96 dots per inch is too large: it takes the
    // full width and leaves bands above and below.
    ASSERT_EQ(DispPIC(dir.filePath(u"p.bmp"_s), box), -1);
    const QImage shown = box.pixmap().toImage();
    EXPECT_EQ(qRed(shown.pixel(1, 136)), 255);
    EXPECT_EQ(qAlpha(shown.pixel(144, 2)), 0);

    ASSERT_TRUE(writeFile(dir.filePath(u"broken.jpg"_s), "\xFF\xD8 not really a picture"));
    for (const QString& name : {u"broken.jpg"_s, u"missing.jpg"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(DispPIC(dir.filePath(name), box), 0);
        EXPECT_TRUE(box.pixmap().isNull());
    }
}

TEST(RecordPhotosTest, PickedPhotoIsCopiedWholeAndNeverOntoItself)
{
    QTemporaryDir dir;
    const QString work = dir.filePath(u"A7_112.jpg"_s);
    const QString picked = dir.filePath(u"picked.jpg"_s);
    ASSERT_TRUE(writeFile(work, "the photo"));

    // The user picked the work folder's own file: it must survive.
    EXPECT_TRUE(StorePickedPhoto(work, work));
    EXPECT_EQ(readFile(work), "the photo");

    ASSERT_TRUE(writeFile(picked, "new"));
    EXPECT_TRUE(StorePickedPhoto(picked, work));
    EXPECT_EQ(readFile(work), "new");

    EXPECT_FALSE(StorePickedPhoto(dir.filePath(u"gone.jpg"_s), work));
    EXPECT_EQ(readFile(work), "new");
}

} // namespace
