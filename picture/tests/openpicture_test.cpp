// Opening pictures into windows: companions, reloads, path forms, new empty
// pictures, the signal layer beside a picture and blank copies of a window.
#include "network/settings_vars.h"
#include "runtime/interfacealive.h"
#include "picture/openpicture.h"
#include "pictureread/readpicture.h"
#include "picture/ui/picwindow.h"
#include "platform/codepage.h"
#include "platform/promptsink.h"
#include "runtime/dialogs.h"
#include "runtime/feedback.h"
#include "runtime/uitext/uitext.h"
#include "runtime/operation.h"
#include "testing/stoppresser.h"
#include "testing/testsupport.h"
#include "pictureformats/tests/wholepictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QString makePicture(const QString& path, int w, int h, QRgb colour = qRgb(0, 128, 0))
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    EXPECT_TRUE(img.save(path));
    return path;
}

void writeText(const QString& path, const QString& text)
{
    testsupport::writeBytes(path, StringToCp1251(text));
}

// A 19-line companion of an elevation map picture.
const char* kMapCompanion =
    "1\r\n30,51\r\n31,51\r\n31,50\r\n30,50\r\nmap.map\r\n2\r\n350\r\n-20\r\n335\r\n30\r\n70\r\n1\r\n0\r\n1\r\n"
    "5\r\n345\r\n120\r\n\"/objects\"\r\n";

class OpenPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (PicDoc* w : PictureWindows())
            delete w;
        SourcePicture = nullptr;
        NetFileName.clear();
        ClearPrompts();
        dir = testsupport::scratchDir();
    }
    void TearDown() override
    {
        for (PicDoc* w : PictureWindows())
            delete w;
        NetFileName.clear();
    }
    QString dir;
};

TEST_F(OpenPictureTest, PictureWithMapCompanion)
{
    QString png = makePicture(dir + "/x.png", 1000, 800);
    writeText(dir + "/x.dat", kMapCompanion);
    frmPic* w = WindowOf(OpenPicture(png, 0, false));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(PictureWindows().size(), 1);
    EXPECT_EQ(w->Caption(), "../x.png");
    EXPECT_EQ(w->Pictype, 1);
    EXPECT_FLOAT_EQ(w->lon1, 30);
    EXPECT_FLOAT_EQ(w->lat3, 50);
    EXPECT_FLOAT_EQ(w->maxx, 350);
    EXPECT_FLOAT_EQ(w->minx, -20);
    EXPECT_EQ(w->Mapmode, 2);
    EXPECT_EQ(w->ObjDrive, "/objects");
    EXPECT_EQ(w->Source, "map.map");
    EXPECT_EQ(DibWidth(w->dib), 1000);
    EXPECT_EQ(w->Picture1->Width(), 1000);
    EXPECT_EQ(w->Picture1->Height(), 800);
    EXPECT_TRUE(AskedPrompts().isEmpty());

    // The same file again: the same window, reloaded; its Source stays unless the companion gives one.
    w->Source = "changed";
    w->lon1 = 99;
    QFile::remove(dir + "/x.dat");
    EXPECT_EQ(OpenPicture(png, 0, false), w);
    EXPECT_EQ(PictureWindows().size(), 1);
    EXPECT_EQ(w->Source, "changed");
    EXPECT_FLOAT_EQ(w->lon1, 0) << "corners are read afresh (none now)";
    EXPECT_EQ(w->Pictype, 0);
}

TEST_F(OpenPictureTest, PathFormsKeepTheirSpelling)
{
    QDir(dir).mkpath("Maps");
    makePicture(dir + "/Maps/X.PNG", 20, 10);
    QString old = QDir::currentPath();
    QDir::setCurrent(dir);
    frmPic* w = WindowOf(OpenPicture("\"  Maps/X.PNG \"", 2, false));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->filename, "Maps/X.PNG");
    EXPECT_EQ(DibWidth(w->dib), 20) << "the file with capitals is reachable";
    EXPECT_EQ(OpenPicture(dir + "/Maps/X.PNG", 2, false), w) << "the window is found by its absolute path";
    EXPECT_EQ(OpenPicture(dir + "/maps/x.png", 2, false), nullptr) << "another spelling is another file here";
    QDir::setCurrent(old);

    // A bare name: the project folder first, then the program folder.
    QDir(dir).mkpath("proj");
    makePicture(dir + "/proj/y.png", 30, 10);
    NetFileName = dir + "/proj/p.net";
    frmPic* y = WindowOf(OpenPicture("y.png", 2, false));
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->filename, dir + "/proj/y.png");
    QString inProgram = QCoreApplication::applicationDirPath() + "/ovxtest_z.png";
    makePicture(inProgram, 40, 10);
    frmPic* z = WindowOf(OpenPicture("somewhere/ovxtest_z.png", 2, false));
    QFile::remove(inProgram);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(DibWidth(z->dib), 40);
}

// One window per file: names that differ only in case are two files here, each
// opened in a window of its own, the drawing of the first one kept; another name
// of the same file ("./", a link to it, a linked folder) is found in its window.
TEST_F(OpenPictureTest, OneWindowPerFileNeverPerNameInAnyCase)
{
    const QString upper = makePicture(dir + "/Map.png", 20, 10, qRgb(255, 0, 0));
    const QString lower = makePicture(dir + "/map.png", 30, 10, qRgb(0, 0, 255));
    frmPic* a = WindowOf(OpenPicture(upper, 2, false));
    ASSERT_NE(a, nullptr);
    a->PicIsNew = true;   // drawn over, not saved
    frmPic* b = WindowOf(OpenPicture(lower, 2, false));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(PictureWindows().size(), 2);
    EXPECT_EQ(a->filename, upper);
    EXPECT_EQ(DibWidth(a->dib), 20);
    EXPECT_TRUE(a->PicIsNew) << "the drawing of Map.png stays";
    EXPECT_EQ(DibWidth(b->dib), 30);
    EXPECT_EQ(OpenPicture(dir + "/MAP.png", 2, false), nullptr) << "a third spelling is no file";

    ASSERT_TRUE(QFile::link(upper, dir + "/Map-link.png"));
    ASSERT_TRUE(QFile::link(dir, dir + "/alias"));
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir);
    for (const QString& other : {QStringLiteral("./Map.png"), dir + "/Map-link.png", dir + "/alias/Map.png"}) {
        SCOPED_TRACE(other.toStdString());
        EXPECT_EQ(OpenPicture(other, 2, false), a);
        EXPECT_EQ(PictureWindows().size(), 2);
    }
    QDir::setCurrent(old);
    EXPECT_EQ(OpenPicture(lower, 2, false), b);
}

// A new picture's generated name is no file's: a file of that name opened from
// the current folder gets a window of its own, and the new picture stays.
TEST_F(OpenPictureTest, ANewPicturesNameIsNoFilesName)
{
    frmPic* drawn = WindowOf(OpenPicture("", -1, true));
    ASSERT_NE(drawn, nullptr);
    const QString name = drawn->filename;
    ASSERT_FALSE(name.contains('/'));
    makePicture(dir + "/" + name, 12, 7, qRgb(0, 0, 255));
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir);
    frmPic* opened = WindowOf(OpenPicture(name, 0, true));
    QDir::setCurrent(old);
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened, drawn);
    EXPECT_EQ(PictureWindows().size(), 2);
    EXPECT_EQ(DibWidth(opened->dib), 12);
    EXPECT_EQ(opened->OwnFile, name);
    EXPECT_TRUE(drawn->OwnFile.isEmpty());
    EXPECT_NE(DibWidth(drawn->dib), 12);
}

TEST_F(OpenPictureTest, MissingFilesAndNewEmptyPictures)
{
    EXPECT_EQ(OpenPicture(dir + "/none.png", 0, false), nullptr);
    EXPECT_EQ(OpenPicture(dir + "/none.png", 2, false), nullptr);
    frmPic* w = WindowOf(OpenPicture(dir + "/none.png", -1, false));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Pictype, 1);
    EXPECT_EQ(w->dib, nullptr);
    EXPECT_EQ(w->filename, "none.png");

    int n = NewPictureCounter;
    frmPic* a = WindowOf(OpenPicture("", -1, false));
    frmPic* b = WindowOf(OpenPicture("", -1, false));
    ASSERT_TRUE(a && b && a != b);
    EXPECT_EQ(a->filename, QString("Зображення%1.bmp").arg(n + 1));
    EXPECT_EQ(b->filename, QString("Зображення%1.bmp").arg(n + 2));
    EXPECT_EQ(a->Source, "Своє зображення");
    EXPECT_EQ(a->Pictype, 1);
}

TEST_F(OpenPictureTest, AFileNoReaderTakesIsSaidSoAndOpensNoWindow)
{
    // A map file (as named on the command line) and an empty file: no picture
    // type's (a damaged picture's refusal names its damage).
    const std::pair<QString, QByteArray> cases[] = {
        {dir + "/good.map", QByteArray("\x01\x00\x02\x00map header", 14) + QByteArray(600, '\x07')},
        {dir + "/empty.bmp", QByteArray()},
    };
    for (const auto& [path, bytes] : cases) {
        SCOPED_TRACE(path.toStdString());
        ClearPrompts();
        ASSERT_TRUE(testsupport::writeBytes(path, bytes));
        EXPECT_EQ(OpenPicture(path, 0, false), nullptr);
        EXPECT_TRUE(PictureWindows().isEmpty());
        ASSERT_EQ(AskedPrompts().size(), 1);
        EXPECT_EQ(AskedPrompts()[0].text, "Не вдається прочитати зображення\r\n" + path);
        EXPECT_EQ(AskedPrompts()[0].style, 16);
    }
}

// A picture of w x h pixels of noise (it does not compress much), the same for
// the same size.
QImage noise(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            img.setPixel(x, y, 0xFF000000u | (state >> 8));
        }
    return img;
}

// The bytes of img written by the image library in format fif with flags.
QByteArray libraryFile(const QImage& img, FREE_IMAGE_FORMAT fif, int flags, bool eightBit)
{
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    FIBITMAP* dib = FreeImage_ConvertFromRawBits(const_cast<BYTE*>(rgb.constBits()), rgb.width(), rgb.height(),
                                                 int(rgb.bytesPerLine()), 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                                 FI_RGBA_BLUE_MASK, TRUE);
    FIBITMAP* out = eightBit ? FreeImage_ColorQuantize(FreeImage_ConvertTo24Bits(dib), FIQ_WUQUANT)
                             : FreeImage_ConvertTo24Bits(dib);
    FIMEMORY* memory = FreeImage_OpenMemory();
    QByteArray bytes;
    if (out && FreeImage_SaveToMemory(fif, out, memory, flags)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(memory, &data, &size);
        bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(out);
    FreeImage_Unload(dib);
    return bytes;
}

QByteArray qtFile(const QImage& img, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buffer, format));
    return bytes;
}

// Headers that declare side x side pixels, written by hand as each format lays
// them out, followed by a few bytes of pixels.
QByteArray bmpHeader(int side, int infoSize)
{
    QByteArray b(14 + infoSize, '\0');
    b[0] = 'B';
    b[1] = 'M';
    qToLittleEndian<quint32>(quint32(14 + infoSize) + quint32(side) * quint32(side) * 3, b.data() + 2);
    qToLittleEndian<quint32>(quint32(14 + infoSize), b.data() + 10);
    qToLittleEndian<quint32>(quint32(infoSize), b.data() + 14);
    qToLittleEndian<qint32>(side, b.data() + 18);
    qToLittleEndian<qint32>(side, b.data() + 22);
    qToLittleEndian<quint16>(1, b.data() + 26);
    qToLittleEndian<quint16>(24, b.data() + 28);
    return b + QByteArray(20, '\x55');
}

QByteArray tgaHeader(int side, int type)
{
    QByteArray b(18, '\0');
    b[2] = char(type);
    qToLittleEndian<quint16>(quint16(side), b.data() + 12);
    qToLittleEndian<quint16>(quint16(side), b.data() + 14);
    b[16] = 24;
    return b + QByteArray(type >= 9 ? 280 : 60, '\x7F');
}

// An 8-bit PCX of w x h pixels in one plane, run-length coded, with its palette;
// every row one colour (valid), or only the header and runs cut short.
QByteArray pcx(int w, int h, bool whole)
{
    QByteArray b = wholepicture::PcxHeader(w, h, w, 128);
    if (!whole)
        return b + QByteArray(172, '\xFF');
    for (int y = 0; y < h; ++y)
        for (int left = w; left > 0; left -= 63) {
            b += char(0xC0 | std::min(left, 63));
            b += char(y % 200);
        }
    b += char(0x0C);
    for (int i = 0; i < 256; ++i)
        b += QByteArray(3, char(i));
    return b;
}

TEST_F(OpenPictureTest, APictureCutShortIsRefusedAsDamagedAndAWholeOneOpens)
{
    const QImage picture = noise(600, 400);
    const QImage plain = [] {
        QImage img(3000, 2000, QImage::Format_RGB32);
        img.fill(qRgb(30, 160, 90));
        return img;
    }();
    const struct {
        const char* name;
        QByteArray bytes;
        int width;   // 0: cut short, refused as damaged
        PictureDamage damage = PictureDamage::None;   // the damage its refusal names
    } cases[] = {
        // A few hundred bytes declaring 12000 x 12000.
        {"header.bmp", bmpHeader(12000, 40), 0, PictureDamage::FileEndsEarly},
        {"v5header.bmp", bmpHeader(12000, 124), 0, PictureDamage::FileEndsEarly},
        {"header.tga", tgaHeader(12000, 2), 0, PictureDamage::FileEndsEarly},
        {"rle.tga", tgaHeader(12000, 10), 0, PictureDamage::FileEndsEarly},
        {"header.ppm", QByteArray("P6\n# cut\n12000 12000\n255\n") + QByteArray(60, '\x11'), 0, PictureDamage::FileEndsEarly},
        {"header.pgm", QByteArray("P5 12000 12000 65535\n") + QByteArray(60, '\x11'), 0, PictureDamage::FileEndsEarly},
        {"header.pcx", pcx(12000, 12000, false), 0, PictureDamage::FileEndsEarly},
        // Whole files cut part-way, by the writers of each format.
        {"half.bmp", qtFile(picture, "BMP").left(60000), 0, PictureDamage::FileEndsEarly},
        {"half.png", qtFile(picture, "PNG").left(300000), 0, PictureDamage::EndsEarly},
        {"head.png", qtFile(picture, "PNG").left(300), 0, PictureDamage::EndsEarly},
        {"half.jpg", qtFile(picture, "JPG").left(20000), 0, PictureDamage::EndsEarly},
        {"half.gif", libraryFile(picture, FIF_GIF, 0, true).left(60000), 0, PictureDamage::EndsEarly},
        // Its directory follows its strips: cut away with them.
        {"half.tif", libraryFile(picture, FIF_TIFF, TIFF_NONE, false).left(300000), 0, PictureDamage::HeaderDamaged},
        {"half.tga", libraryFile(picture, FIF_TARGA, TARGA_DEFAULT, false).left(300000), 0, PictureDamage::FileEndsEarly},
        {"halfrle.tga", libraryFile(picture, FIF_TARGA, TARGA_SAVE_RLE, false).left(300000), 0, PictureDamage::EndsEarly},
        // Whole files open, those that compress a great deal too.
        {"whole.bmp", qtFile(picture, "BMP"), 600},
        {"whole.png", qtFile(picture, "PNG"), 600},
        {"plain.png", qtFile(plain, "PNG"), 3000},
        {"whole.jpg", qtFile(picture, "JPG"), 600},
        {"whole.ppm", qtFile(picture, "PPM"), 600},
        {"whole.gif", libraryFile(picture, FIF_GIF, 0, true), 600},
        {"whole.tif", libraryFile(picture, FIF_TIFF, TIFF_LZW, false), 600},
        {"plainrle.tga", libraryFile(plain, FIF_TARGA, TARGA_SAVE_RLE, false), 3000},
        {"plain.pcx", pcx(1000, 300, true), 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearPrompts();
        const QString path = dir + "/" + c.name;
        ASSERT_FALSE(c.bytes.isEmpty());
        ASSERT_TRUE(testsupport::writeBytes(path, c.bytes));
        PicDoc* window = OpenPicture(path, 0, false);
        if (c.width == 0) {
            EXPECT_EQ(window, nullptr);
            EXPECT_TRUE(PictureWindows().isEmpty());
            EXPECT_EQ(AskedPrompts().size(), 1);
            // Every one named, a file cut before the bytes its header asks for
            // with where it ends.
            EXPECT_EQ(AskedPrompts().value(0).text, PictureDamagedText(path, c.damage, c.bytes.size()));
            EXPECT_EQ(AskedPrompts().value(0).style, 48);
        } else {
            EXPECT_NE(window, nullptr);
            EXPECT_EQ(window ? DibWidth(window->dib) : 0, c.width);
            EXPECT_TRUE(AskedPrompts().isEmpty()) << AskedPrompts().value(0).text.toStdString();
        }
        for (PicDoc* w : PictureWindows())
            delete w;
    }
}

TEST_F(OpenPictureTest, KindsFromCompanions)
{
    // A companion saying 2 keeps kind 2; kind 2 without a companion becomes 0.
    makePicture(dir + "/g.bmp", 10, 10);
    writeText(dir + "/g.dat", "2\n1,2\n3,4\n5,6\n7,8\nmerged\n");
    frmPic* g = WindowOf(OpenPicture(dir + "/g.bmp", 2, false));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Pictype, 2);
    EXPECT_FLOAT_EQ(g->lat4, 8);
    makePicture(dir + "/p.bmp", 10, 10);
    EXPECT_EQ(OpenPicture(dir + "/p.bmp", 2, false)->Pictype, 0);

    // The legacy companion: longitudes positive to the west.
    makePicture(dir + "/l.jpg", 10, 10);
    writeText(dir + "/l.adr", "Name\r\n74.0,45.5\r\n73.0,45.0\r\n");
    frmPic* l = WindowOf(OpenPicture(dir + "/l.jpg", 0, false));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Pictype, 2);
    EXPECT_EQ(l->Source, "Name");
    EXPECT_FLOAT_EQ(l->lon1, -74);
    EXPECT_FLOAT_EQ(l->lat1, 45.5f);
    EXPECT_FLOAT_EQ(l->lon2, -73);
    EXPECT_FLOAT_EQ(l->lat2, 45.5f);
    EXPECT_FLOAT_EQ(l->lon3, -73);
    EXPECT_FLOAT_EQ(l->lat3, 45.0f);
    EXPECT_FLOAT_EQ(l->lon4, -74);
    EXPECT_FLOAT_EQ(l->lat4, 45.0f);
    EXPECT_TRUE(AskedPrompts().isEmpty());

    // A broken legacy companion: one critical message naming the path as given.
    makePicture(dir + "/m.png", 10, 10);
    writeText(dir + "/m.adr", "Name\r\n74.0,x\r\n73.0,45.0\r\n");
    ASSERT_NE(OpenPicture(dir + "/m.png", 0, false), nullptr);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].style, 16);
    EXPECT_TRUE(AskedPrompts()[0].text.endsWith("\r\n" + dir + "/m.png"));

    // A perspective companion of 18 lines opens without a message.
    ClearPrompts();
    makePicture(dir + "/t.png", 10, 10);
    writeText(dir + "/t.dat", "3\n1,2\n3,4\n5,6\n7,8\n3-D\n1.5\n30\n45\n2\n1\n10\n200\n150\n400\n300\n2.5\n88\n");
    frmPic* t = WindowOf(OpenPicture(dir + "/t.png", 0, false));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(t->Pictype, 3);
    EXPECT_FLOAT_EQ(t->theta, 45);
    EXPECT_FLOAT_EQ(t->q3, 2.5f);
    EXPECT_FLOAT_EQ(t->hmoy, 88);
}

// The ".sig" fixture: header <hhfffffhhh then 16-bit cells, as python's struct writes it.
QByteArray sigFile(int16_t mark, int16_t w, int16_t h, int16_t step, const QList<int16_t>& cells)
{
    QByteArray b;
    auto put16 = [&](int16_t v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto putF = [&](float f) {
        uint32_t u;
        memcpy(&u, &f, 4);
        for (int i = 0; i < 4; ++i)
            b.append(char((u >> (8 * i)) & 0xFF));
    };
    put16(mark);
    put16(1);
    for (int i = 0; i < 5; ++i)
        putF(0);
    put16(w);
    put16(h);
    put16(step);
    for (int16_t c : cells)
        put16(c);
    return b;
}

TEST_F(OpenPictureTest, SignalLayerBesideThePicture)
{
    makePicture(dir + "/s.png", 10, 10);
    testsupport::writeBytes(dir + "/s.sig", sigFile(23130, 1, 1, 5, {853, 853, 853, 853}));
    frmPic* s = WindowOf(OpenPicture(dir + "/s.png", 0, false));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->CurSig(7, 7), testsupport::localNumber("-85.3dBm"));

    // A hostile file (a grid far larger than the picture) leaves the layer as it was.
    makePicture(dir + "/h.png", 10, 10);
    testsupport::writeBytes(dir + "/h.sig", sigFile(23130, 32767, 32767, 1, {1, 2}));
    frmPic* h = WindowOf(OpenPicture(dir + "/h.png", 0, false));
    ASSERT_NE(h, nullptr);
    SignalGrid out;
    EXPECT_FALSE(h->GetSig(out));
    EXPECT_EQ(h->Signal().info.CellStep, 0);
    EXPECT_EQ(h->CurSig(0, 0), "");
}

TEST_F(OpenPictureTest, NewPictureLikeCopiesKindSourceCornersAndSize)
{
    makePicture(dir + "/x.png", 120, 80);
    writeText(dir + "/x.dat", kMapCompanion);
    frmPic* x = WindowOf(OpenPicture(dir + "/x.png", 0, false));
    ASSERT_NE(x, nullptr);
    NewPictureLike(x);
    frmPic* n = WindowOf(SourcePicture);
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n, x);
    EXPECT_EQ(n->Pictype, 1);
    EXPECT_EQ(n->Source, "map.map");
    EXPECT_FLOAT_EQ(n->lon2, 31);
    EXPECT_FLOAT_EQ(n->lat4, 50);
    EXPECT_EQ(DibWidth(n->dib), 120);
    EXPECT_EQ(DibHeight(n->dib), 80);
    EXPECT_EQ(n->Picture1->Point(60, 40), 0xFFFFFF);
    EXPECT_TRUE(n->PicIsNew);
    EXPECT_FALSE(x->PicIsNew);
}

}  // namespace

// Every look at the files of a picture being opened (where it is, the picture
// itself, its companions, the other windows' files) runs where Stop ends it:
// a file on a share that does not answer holds no window. The window serves
// its events, Stop opens nothing, and the look comes back later unseen; the
// next open of the file is whole.
TEST_F(OpenPictureTest, AStalledLookAtAnyOfThePicturesFilesEndsOnStop)
{
    const QString other = makePicture(dir + "/other.png", 6, 4, qRgb(200, 0, 0));
    const QString picture = makePicture(dir + "/stalled.png", 8, 5);
    writeText(dir + "/stalled.dat", kMapCompanion);
    const struct Stage {
        const char* name;
        int access;   // the look that does not answer: 1 where, 2 the picture, 3 the companions, 4 the windows
    } stages[] = {{"where the file is", 1}, {"the picture", 2}, {"its companions", 3}, {"the other windows' files", 4}};
    {
        // Each of the four is a look of its own.
        ASSERT_NE(OpenPicture(other, 0, true), nullptr);
        std::atomic<int> looks{0};
        PictureFileAccessHook = [&](const QString&) { ++looks; };
        ASSERT_NE(OpenPicture(picture, 0, true), nullptr);
        PictureFileAccessHook = nullptr;
        EXPECT_EQ(looks, 4);
    }
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        for (PicDoc* w : PictureWindows())
            delete w;
        ASSERT_NE(OpenPicture(other, 0, true), nullptr);
        std::atomic<int> accesses{0};
        std::atomic<bool> release{false}, left{false};
        PictureFileAccessHook = [&](const QString&) {
            if (++accesses != stage.access)
                return;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            left = true;
        };
        RunLevel = 0;
        SetStatus(QStringLiteral("Готовий"));
        testsupport::StopPresser stop;
        PicDoc* opened = OpenPicture(picture, 0, true);
        stop.stop();
        EXPECT_EQ(opened, nullptr);
        EXPECT_EQ(PictureWindows().size(), 1);
        EXPECT_GE(stop.ticks(), 25) << "the window served its events while the file did not answer";
        EXPECT_EQ(StatusText, QStringLiteral("Зупинено користувачем."));
        EXPECT_LT(stop.elapsed(), 6000);
        // Let go, the look comes back on its worker and ends there.
        release = true;
        WaitForWorkers();
        EXPECT_TRUE(left);
        PictureFileAccessHook = nullptr;
        frmPic* w = WindowOf(OpenPicture(picture, 0, true));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->filename, picture);
        EXPECT_EQ(w->lon1, 30);
        EXPECT_EQ(PictureWindows().size(), 2);
    }
}

// An open whose every look lasts until its frame has shown (where the file is,
// the picture, its companions, the other windows' files) is one open on the
// status line: the reading's words from its first look to its last, then
// "Завершено." once, at its end; never between two looks.
TEST_F(OpenPictureTest, AnOpenOfLastingLooksSaysFinishedOnceAtItsEnd)
{
    const QString other = makePicture(dir + "/other.png", 6, 4, qRgb(200, 0, 0));
    const QString picture = makePicture(dir + "/lasting.png", 8, 5);
    writeText(dir + "/lasting.dat", kMapCompanion);
    ASSERT_NE(OpenPicture(other, 0, true), nullptr);
    std::atomic<bool> frameUp{false};
    QStringList said;
    const auto note = [&said] {
        if (said.isEmpty() || said.last() != StatusText)
            said << StatusText;
    };
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        frameUp = RunLevel != 0;
        note();
    });
    std::atomic<int> shown{0};
    PictureFileAccessHook = [&](const QString&) {
        // The last look's frame seen down, then this one's up (never past a bound).
        for (int i = 0; i < 4000 && frameUp; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int i = 0; i < 4000 && !frameUp; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (frameUp)
            ++shown;
    };
    RunLevel = 0;
    SetStatus(QStringLiteral("Готовий"));
    watch.start();
    PicDoc* opened = OpenPicture(picture, 0, true);
    watch.stop();
    PictureFileAccessHook = nullptr;
    note();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(shown, 4) << "each look showed in a frame";
    EXPECT_EQ(said.count(QStringLiteral("Завершено.")), 1) << said.join(" | ").toStdString();
    EXPECT_EQ(said.last(), QStringLiteral("Завершено.")) << said.join(" | ").toStdString();
    EXPECT_EQ(said.count(QStringLiteral("Читання зображення lasting.png...")), 1) << said.join(" | ").toStdString();
}

// A look at the picture's files that fails (where it is, its companions, the
// other windows' files) is told for what it is: want of memory as memory, any
// other failure in its own words with the file named, never as memory. No
// window opens, and the next open of the same picture opens it.
TEST_F(OpenPictureTest, ALookThatFailsIsToldInItsOwnWordsAndMemoryOnlyForMemory)
{
    const QString other = makePicture(dir + "/other.png", 6, 4, qRgb(200, 0, 0));
    const QString picture = makePicture(dir + "/failing.png", 8, 5);
    writeText(dir + "/failing.dat", kMapCompanion);
    const struct {
        const char* name;
        std::function<void()> fail;
        QString said;
    } failures[] = {
        {"memory", [] { throw std::bad_alloc(); }, NotEnoughMemoryText(QStringLiteral("зображення"))},
        {"another failure", [] { throw std::runtime_error("broken"); }, FileLookFailedText(picture, EIO)},
        {"a system cause", [] { throw std::system_error(EACCES, std::generic_category()); },
         FileLookFailedText(picture, EACCES)},
    };
    for (const int access : {1, 3, 4}) {
        for (const auto& f : failures) {
            SCOPED_TRACE(std::string(f.name) + " at look " + std::to_string(access));
            for (PicDoc* w : PictureWindows())
                delete w;
            ASSERT_NE(OpenPicture(other, 0, true), nullptr);
            ClearPrompts();
            std::atomic<int> accesses{0};
            PictureFileAccessHook = [&](const QString&) {
                if (++accesses == access)
                    f.fail();
            };
            RunLevel = 0;
            const int memoryBefore = NotEnoughMemoryCount();
            EXPECT_EQ(OpenPicture(picture, 0, true), nullptr);
            WaitForWorkers();
            PictureFileAccessHook = nullptr;
            QStringList said;
            for (const PromptRequest& r : AskedPrompts())
                said << r.text;
            EXPECT_EQ(said, QStringList{f.said});
            EXPECT_EQ(NotEnoughMemoryCount() - memoryBefore, f.said == failures[0].said ? 1 : 0);
            EXPECT_EQ(PictureWindows().size(), 1);
            RunLevel = 0;
            ClearPrompts();
            EXPECT_NE(OpenPicture(picture, 0, true), nullptr);
            EXPECT_TRUE(AskedPrompts().isEmpty());
        }
    }
}

namespace {

// Whether a thread of this process is inside an open of a file (as a reader of
// a named pipe waits there for a writer), by the system call each thread is in.
bool AThreadIsInAnOpen()
{
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile call(QStringLiteral("/proc/self/task/%1/syscall").arg(task));
        if (!call.open(QIODevice::ReadOnly))
            continue;
        const long number = call.readAll().split(' ').value(0).toLong();
        if (number == SYS_openat || number == SYS_open)
            return true;
    }
    return false;
}

// Lets go any reader still waiting on the pipe at path (a writer comes and goes).
void ReleasePipeReaders(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

}  // namespace

// A named pipe put where a picture, its companion or its signal layer is looked
// for: never waited on for a writer. The open ends by itself (no Стій), the pipe
// is refused by its name, the rest of the picture opens, and no thread of the
// program is left in an open.
TEST_F(OpenPictureTest, ANamedPipeBesideOrAsThePictureIsRefusedByNameAndStrandsNothing)
{
    const struct Case {
        const char* pipe;     // the name made a named pipe
        bool opens;           // the picture still opens
    } cases[] = {{"p.png", false}, {"p.dat", true}, {"p.adr", true}, {"p.sig", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pipe);
        const QString sub = dir + "/" + QString::fromLatin1(c.pipe).replace('.', '_');
        ASSERT_TRUE(QDir().mkpath(sub));
        const QString picture = sub + "/p.png";
        const QString pipe = sub + "/" + c.pipe;
        if (!c.opens)
            ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        else {
            makePicture(picture, 8, 5);
            ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        }
        ClearPrompts();
        RunLevel = 0;
        // Стій after a while, should the open wait on the pipe.
        bool stopped = false;
        QTimer stop;
        stop.setSingleShot(true);
        QObject::connect(&stop, &QTimer::timeout, [&] {
            stopped = true;
            RunLevel = 0;
        });
        stop.start(8000);
        PicDoc* opened = OpenPicture(picture, 0, true);
        stop.stop();
        EXPECT_FALSE(stopped) << "the open waited on the pipe";
        EXPECT_EQ(opened != nullptr, c.opens);
        EXPECT_EQ(AskedPrompts().size(), 1);
        // Named, and told what it is where the reader knows (the signal layer's).
        const QString said = AskedPrompts().value(0).text;
        EXPECT_TRUE(said == NotPlainFileText(pipe) || said == NotPlainFileText(pipe, S_IFIFO)) << said.toStdString();
        EXPECT_FALSE(AThreadIsInAnOpen()) << "a thread was left waiting on the pipe";
        ReleasePipeReaders(pipe);
        WaitForWorkers();
        for (PicDoc* w : PictureWindows())
            delete w;
    }
}
