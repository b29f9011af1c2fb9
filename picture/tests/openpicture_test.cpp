// Opening pictures into windows: companions, reloads, path forms, new empty
// pictures, the signal layer beside a picture and blank copies of a window.
#include "network/settings_vars.h"
#include "picture/openpicture.h"
#include "picture/ui/picwindow.h"
#include "platform/codepage.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "testing/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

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
    // A map file (as named on the command line) and a damaged picture.
    const QByteArray png = [&] {
        makePicture(dir + "/ok.png", 8, 8);
        return testsupport::readBytes(dir + "/ok.png");
    }();
    const std::pair<QString, QByteArray> cases[] = {
        {dir + "/good.map", QByteArray("\x01\x00\x02\x00map header", 14) + QByteArray(600, '\x07')},
        {dir + "/cut.png", png.left(20)},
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
