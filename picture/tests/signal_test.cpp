// The signal layer of a picture window and the ".sig" file beside a picture.
#include "picture/signallayer.h"
#include "platform/promptsink.h"
#include "runtime/dialogs.h"
#include "testing/fulldisk.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// A layer of cell step 4 over (0..3, 0..3) whose cell (1, 2) holds 853 and (2, 2) 19000.
SignalLayer sampleLayer(int16_t unit)
{
    SignalLayer layer;
    layer.DimSig(3, 3, 4);
    layer.info.DisplayUnit = unit;
    layer.grid.at(1, 2) = 853;
    layer.grid.at(2, 2) = 19000;
    layer.grid.at(3, 2) = 18999;
    return layer;
}

TEST(SignalLayerTest, ReadOutByUnitAndCell)
{
    EXPECT_EQ(SignalLayer().CurSig(0, 0), "") << "a window without a layer shows nothing";
    struct Case {
        int16_t unit, x, y;
        const char* expect;
    };
    const Case cases[] = {
        {1, 7, 9, "-85.3dBm"},     // pixel (7, 9) is cell (1, 2)
        {2, 7, 9, "12.16мкВ"},     // 10^(21.7 / 20)
        {3, 7, 9, "-85.3dBмкВ/m"},
        {0, 7, 9, "0S-Unit"},
        {4, 7, 9, "0S-Unit"},
        {1, 8, 9, ""},             // pixel (8, 9) is cell (2, 2): 19000 is no value
        {1, 100, 9, ""},           // outside the grid
        {1, -1, 9, ""},
    };
    // The level's decimal separator is the locale's: a comma under uk_UA.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Ukrainian, QLocale::Ukraine)}) {
        QLocale::setDefault(locale);
        for (const Case& c : cases)
            EXPECT_EQ(sampleLayer(c.unit).CurSig(c.x, c.y),
                      QString::fromUtf8(c.expect).replace(QLatin1Char('.'), locale.decimalPoint()))
                << locale.name().toStdString() << " " << c.unit << " " << c.x;
    }
    EXPECT_EQ(sampleLayer(1).CurSig(7, 9), "-85,3dBm");
    EXPECT_EQ(sampleLayer(2).CurSig(7, 9), "12,16мкВ");
    QLocale::setDefault(QLocale::system());
    EXPECT_NE(sampleLayer(1).CurSig(12, 9), "") << "18999 is still a level";
    // S-units with offsets: level -85.3 + 100 power offset = margin 14.7 dB... counted from the level itself.
    SignalLayer s = sampleLayer(0);
    s.info.ReferenceGain = 133.3f;  // level 48 dB above the threshold: S9 at 6 dB per step
    EXPECT_EQ(s.CurSig(7, 9), "9S-Unit");
}

TEST(SignalLayerTest, DimGetSetRoundTrip)
{
    SignalLayer layer;
    SignalGrid out;
    layer.DimSig(0, 0, 0);
    EXPECT_EQ(layer.CurSig(0, 0), "");
    EXPECT_FALSE(layer.GetSig(out));
    layer.DimSig(3, 2, 0);  // a layer without a cell step still counts
    EXPECT_TRUE(layer.GetSig(out));
    EXPECT_EQ(out.ub1, 3);
    EXPECT_EQ(out.ub2, 2);

    SignalGrid grid;
    grid.Resize(5, 4);
    grid.at(5, 4) = 1234;
    SignalGridInfo = SignalGridRecord{};
    SignalGridInfo.DisplayUnit = 2;
    SignalGridInfo.CellStep = 3;
    SignalGridInfo.Width = 5;
    SignalGridInfo.Height = 4;
    SignalGridRecord given = SignalGridInfo;
    SignalLayer target;
    target.SetSig(grid);
    SignalGridInfo = SignalGridRecord{};
    SignalGrid back;
    ASSERT_TRUE(target.GetSig(back));
    EXPECT_EQ(back, grid);
    EXPECT_EQ(SignalGridInfo, given);
}

TEST(SignalLayerTest, RefusedSizeKeepsRecordOverOneCell)
{
    SignalLayer layer;
    layer.DimSig(-5, 2, 4);
    EXPECT_EQ(layer.info.Width, -5);
    EXPECT_EQ(layer.info.CellStep, 4);
    EXPECT_EQ(layer.grid.ub1, 0);
    EXPECT_EQ(layer.CurSig(1, 1), "1S-Unit") << "cell (0, 0) still reads (value 0: the threshold, S1)";
    EXPECT_EQ(layer.CurSig(9, 1), "");
    SignalGrid out;
    EXPECT_FALSE(layer.GetSig(out));
}

// ".sig" fixtures written by python's struct module: the header
// <hhfffffhhh, then the cells row by row.
QByteArray pythonSig(const QString& header, const QString& cells)
{
    int code = 0;
    QString script = "import struct,sys\n"
                     "h=struct.pack('<hhfffffhhh'," + header + ")\n"
                     "c=b''.join(struct.pack('<h',v) for v in [" + cells + "])\n"
                     "sys.stdout.buffer.write(h+c)\n";
    QByteArray out = testsupport::runProgram("python3", {"-c", script}, &code);
    EXPECT_EQ(code, 0);
    return out;
}

TEST(SignalFileTest, ValidTruncatedAndHostileFiles)
{
    if (!testsupport::haveTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    QString dir = testsupport::scratchDir();
    // Valid: 2 x 2 cells of 5 pixels, unit 1, level base 0.
    QByteArray valid = pythonSig("23130,1,0,0,150,0,0,1,1,5", "853,900,19999,20000");
    ASSERT_EQ(valid.size(), 30 + 8);
    testsupport::writeBytes(dir + "/v.sig", valid);
    SignalLayer layer;
    layer.SigLoadPic(dir + "/v.sig", 100, 100);
    EXPECT_EQ(layer.CurSig(2, 2), testsupport::localNumber("-85.3dBm"));
    EXPECT_EQ(layer.CurSig(7, 2), testsupport::localNumber("-90.0dBm"));
    EXPECT_EQ(layer.info.FrequencyMHz, 150.0f);

    // Our writer gives back the same bytes (python is the oracle for the layout).
    layer.SigSavePic(dir + "/w.sig");
    EXPECT_EQ(testsupport::readBytes(dir + "/w.sig"), valid);

    // Truncated: a body shorter than the header's grid is damaged; the layer stays
    // as it was and the message names the file.
    testsupport::writeBytes(dir + "/t.sig", valid.left(32));
    SignalLayer shortLayer = sampleLayer(1);
    const SignalGridRecord shortBefore = shortLayer.info;
    ClearPrompts();
    shortLayer.SigLoadPic(dir + "/t.sig", 100, 100);
    EXPECT_EQ(shortLayer.info, shortBefore);
    EXPECT_EQ(shortLayer.CurSig(7, 9), testsupport::localNumber("-85.3dBm"));
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_TRUE(AskedPrompts()[0].text.startsWith(dir + "/t.sig"));
    SignalGridRecord info;
    SignalGrid grid;
    QString damage;
    EXPECT_FALSE(LoadSignalGrid(dir + "/t.sig", info, grid, 0, 0, &damage));
    EXPECT_EQ(damage, SignalGridDamagedText(dir + "/t.sig"));
    ClearPrompts();

    // Hostile or foreign headers leave the layer as it was, and are said.
    const char* hostile[] = {
        "12345,1,0,0,150,0,0,1,1,5",      // no mark
        "23130,1,0,0,150,0,0,32767,32767,1",  // 2 GiB of cells
        "23130,1,0,0,150,0,0,-3,1,5",     // negative bounds
        "23130,1,0,0,150,0,0,1,1,0",      // no cell step
        "23130,1,0,0,150,0,0,100,1,5",    // wider than the picture
    };
    for (const char* h : hostile) {
        testsupport::writeBytes(dir + "/h.sig", pythonSig(h, "1,2,3,4"));
        SignalLayer kept = sampleLayer(1);
        SignalGridRecord before = kept.info;
        SignalGrid beforeGrid = kept.grid;
        ClearPrompts();
        kept.SigLoadPic(dir + "/h.sig", 100, 100);
        EXPECT_EQ(kept.info, before) << h;
        EXPECT_EQ(kept.grid, beforeGrid) << h;
        ASSERT_EQ(AskedPrompts().size(), 1) << h;
        EXPECT_TRUE(AskedPrompts()[0].text.startsWith(dir + "/h.sig\r\n")) << h;
    }
    // A missing file is no layer saved with the picture: nothing is said.
    ClearPrompts();
    SignalLayer untouched = sampleLayer(1);
    untouched.SigLoadPic(dir + "/missing.sig", 100, 100);
    EXPECT_EQ(untouched.CurSig(7, 9), testsupport::localNumber("-85.3dBm"));
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

// Whatever stands in a ".sig" file's place that is no signal grid is said by
// name, as a named pipe is, and the layer stays as it was.
TEST(SignalFileTest, WhatIsNoSignalGridIsSaidByName)
{
    const QString dir = testsupport::scratchDir();
    const struct {
        const char* what;
        const char* name;
        std::function<bool(const QString&)> make;
        QString says;   // what the message holds after the file's name
    } cases[] = {
        {"a named pipe", "fifo.sig",
         [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
         NotPlainFileReason(S_IFIFO)},
        {"a socket", "socket.sig",
         [](const QString& p) { return ::mknod(QFile::encodeName(p).constData(), S_IFSOCK | 0600, 0) == 0; },
         NotPlainFileReason(S_IFSOCK)},
        {"a folder", "folder.sig", [](const QString& p) { return QDir().mkdir(p); }, NotPlainFileReason(S_IFDIR)},
        {"junk", "junk.sig",
         [](const QString& p) { return testsupport::writeBytes(p, QByteArray(4096, '\x7f')); },
         QString()},
        {"shorter than a header", "short.sig", [](const QString& p) { return testsupport::writeBytes(p, "ZZ"); },
         QString()},
        {"10 GB of nothing (sparse)", "big.sig",
         [](const QString& p) {
             QFile f(p);
             return f.open(QIODevice::WriteOnly) && f.resize(qint64(10) << 30);
         },
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir + "/" + c.name;
        ASSERT_TRUE(c.make(file));
        SignalLayer kept = sampleLayer(1);
        const SignalGridRecord before = kept.info;
        const SignalGrid beforeGrid = kept.grid;
        ClearPrompts();
        kept.SigLoadPic(file, 100, 100);
        EXPECT_EQ(kept.info, before);
        EXPECT_EQ(kept.grid, beforeGrid);
        ASSERT_EQ(AskedPrompts().size(), 1);
        const QString text = AskedPrompts()[0].text;
        EXPECT_EQ(text, c.says.isEmpty() ? SignalGridForeignText(file) : file + "\r\n" + c.says) << text.toStdString();
    }
    ClearPrompts();
}

TEST(SignalFileTest, AFullDiskKeepsTheOldGridAndSaysWhy)
{
    testsupport::FullDisk disk;
    const QString path = disk.dir() + "/g.sig";
    SignalLayer layer = sampleLayer(1);
    ASSERT_TRUE(layer.SigSavePic(path));
    const QByteArray old = testsupport::readBytes(path);
    disk.fill();
    layer.grid.at(1, 1) = 123;
    QString why;
    EXPECT_FALSE(layer.SigSavePic(path, &why));
    EXPECT_EQ(why, QStringLiteral("No space left on device"));
    EXPECT_EQ(testsupport::readBytes(path), old);
}

TEST(SignalFileTest, SaveWritesNothingForAnEmptyLayerAndRemovesTheOldFile)
{
    QString dir = testsupport::scratchDir();
    testsupport::writeBytes(dir + "/x.sig", "old");
    SignalLayer empty;
    empty.SigSavePic(dir + "/x.sig");
    EXPECT_FALSE(QFile::exists(dir + "/x.sig"));
}

}  // namespace

// The grids made together (one thread each) come out as Resize makes them one by
// one: every grid its own bounds and fill, large grids (huge pages) as small ones;
// a refused size answers false and leaves the grids as they were.
TEST(SignalGridTest, GridsMadeTogetherAreEachFilledWithTheirValue)
{
    for (const auto& [w, h] : {std::pair{3, 2}, std::pair{700, 650}}) {
        SignalGrid a, b, c, d;
        ASSERT_TRUE(ResizeSignalGrids(w, h, {{&a, SignalNoValue}, {&b, 0}, {&c, -7}, {&d, 0}}));
        const std::pair<const SignalGrid*, int16_t> expected[] = {{&a, SignalNoValue}, {&b, 0}, {&c, -7}, {&d, 0}};
        for (const auto& [grid, fill] : expected) {
            EXPECT_EQ(grid->ub1, w);
            EXPECT_EQ(grid->ub2, h);
            ASSERT_EQ(grid->cells.size(), size_t(w + 1) * size_t(h + 1));
            EXPECT_EQ(std::count(grid->cells.begin(), grid->cells.end(), fill), std::ptrdiff_t(grid->cells.size()));
        }
        EXPECT_FALSE(ResizeSignalGrids(-1, h, {{&a, 5}, {&b, 5}}));
        EXPECT_EQ(a.ub1, w);
        EXPECT_EQ(a.at(w, h), SignalNoValue);
    }
}
