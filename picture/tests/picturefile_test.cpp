// Picture files: the format each extension writes, palette reduction with its
// transparency table, JPEG conversion of TIFF files, the save options dialog and
// the transparent overlay copy. Formats and palettes are read back by outside
// tools (identify, tiffinfo) and a small PNG chunk reader in python.
#include "picture/picturefile.h"
#include "picture/bitmaps.h"
#include "picture/ui/picwindow.h"
#include "picture/ui/png_dialog.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "testing/testsupport.h"

#include <QCheckBox>
#include <QFile>
#include <QtEndian>
#include <QLineEdit>
#include <QVariantMap>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// A free picture box of 40 x 30 pixels with a few flat colours (toolkit colour
// numbers: red + 256 green + 65536 blue).
void paintSample(PictureBox& box)
{
    box.Resize(40, 30);
    box.BackColor = 0xFFFFFF;
    box.Cls();
    const uint32_t colours[] = {0xD0D0D0 /* 208,208,208 */, 0xFFFFCF /* 207,255,255 */, 0xFF0000, 0x8C8278,
                                0x00FF00};
    for (int i = 0; i < 5; ++i)
        box.Line(i * 8, 0, i * 8 + 7, 29, colours[i], true, true);
}

// Checks the PLTE and tRNS chunks of a PNG: with white transparent, every entry
// whose three components are all at least 208 has alpha 0; every other one has
// the opacity. Prints "ok",
// then the number of entries and of transparent ones, and whether the two
// boundary colours are in the palette.
const char* kPaletteCheck = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
opacity, white = int(sys.argv[2]), sys.argv[3] == '1' 
pos, plte, trns = 8, None, None
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b'PLTE': plte = body
    if kind == b'tRNS': trns = body
    pos += 12 + n
entries = [tuple(plte[i:i + 3]) for i in range(0, len(plte), 3)]
bad = [(e, trns[i]) for i, e in enumerate(entries)
       if trns[i] != (0 if white and min(e) >= 208 else opacity)]
print('ok' if not bad else 'bad %r' % bad[:4], len(entries), sum(1 for a in trns[:len(entries)] if a == 0),
      (208, 208, 208) in entries, (207, 255, 255) in entries)
)";

class PictureFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPrompts();
        PicSaveOptions = {255, false, false};
        paintSample(box);
    }
    void TearDown() override
    {
        for (PicDoc* w : PictureWindows())
            delete w;
        SourcePicture = nullptr;
        ClearPrompts();
    }
    static QByteArray identify(const QString& format, const QString& path)
    {
        return runProgram("identify", {"-format", format, path}).trimmed();
    }
    PictureBox box;
};

TEST_F(PictureFileTest, EachExtensionWritesItsFormatInAnyCase)
{
    const struct {
        const char* ext;
        const char* format;
    } table[] = {{"bmp", "BMP"},  {"gif", "GIF"},   {"ico", "ICO"}, {"jpg", "JPEG"},
                 {"jpeg", "JPEG"}, {"tif", "TIFF"}, {"tiff", "TIFF"}, {"png", "PNG"}};
    const QString d = scratchDir();
    PictureBox icon;
    icon.Resize(32, 32);
    for (const auto& row : table) {
        for (const QString& ext : {QString::fromLatin1(row.ext), QString::fromLatin1(row.ext).toUpper()}) {
            const QString path = d + "/p." + ext;
            // Icons are square (the library writes no other shape).
            ASSERT_TRUE(SavePictureFile(row.format == QByteArrayView("ICO") ? icon : box, path, true))
                << ext.toStdString();
            EXPECT_TRUE(identify("%m", path).startsWith(row.format)) << ext.toStdString();
        }
    }
    // An unknown extension: nothing written, no message.
    EXPECT_FALSE(SavePictureFile(box, d + "/p.abc", true));
    EXPECT_FALSE(QFile::exists(d + "/p.abc"));
    // A known one with no bitmap to take (a box outside any window, not quiet).
    EXPECT_FALSE(SavePictureFile(box, d + "/none.png", false));
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, FreeImageMissingText());
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("FreeImage.dll відсутня"));
    EXPECT_EQ(AskedPrompts()[0].style & 0xF0, MsgStyle::Critical);
}

// The quiet save reduces the picture's own pixels with the neural-net palette;
// the file must be the one its 24-bit copy gives, byte for byte (but for the
// byte that aligns a TIFF's directory, which the image library leaves as it
// finds it in memory).
TEST_F(PictureFileTest, QuietPaletteSaveIsTheSaveOfTheCopy)
{
    const auto comparable = [](QByteArray bytes) {
        if (bytes.startsWith("II*") && bytes.size() >= 8) {
            const quint32 ifd = qFromLittleEndian<quint32>(bytes.constData() + 4);
            if (ifd % 2 == 0 && ifd > 8 && ifd <= quint32(bytes.size()))
                bytes[qsizetype(ifd) - 1] = 0;
        }
        return bytes;
    };
    const QString d = scratchDir();
    box.Resize(301, 187);   // rows with padding in a 24-bit copy
    for (int i = 0; i < 40; ++i)
        box.Line(i * 7, i * 3, 300 - i * 5, 186 - i * 2, uint32_t(i * 0x061F0B), i % 3 == 0, i % 2 == 0);
    for (const PicSaveOptionsRecord& options :
         {PicSaveOptionsRecord{255, false, true}, PicSaveOptionsRecord{128, true, true}}) {
        PicSaveOptions = options;
        for (const char* ext : {"png", "gif", "tif"}) {
            const QString direct = d + "/direct." + ext, copied = d + "/copied." + ext;
            ASSERT_TRUE(SavePictureFile(box, direct, true)) << ext;
            Dib copy = PictureToDib(box, nullptr, 0, 0, 0, 0);
            ASSERT_TRUE(SaveDibFile(copy, copied));
            FreeDib(copy);
            EXPECT_EQ(comparable(readBytes(direct)), comparable(readBytes(copied))) << ext << ", opacity " << int(options.PngTransparency);
        }
    }
}

TEST_F(PictureFileTest, PaletteTransparencyFollowsTheOptions)
{
    if (!haveTool("python3"))
        GTEST_SKIP() << "python3 missing";
    const QString d = scratchDir();
    struct Case {
        bool white, optimise;
        int opacity;
        bool wu;  // Wu keeps the sample's flat colours, both boundary colours among them
    } cases[] = {
        {true, false, 100, true},
        {false, false, 255, true},
        {true, true, 37, false},  // NeuQuant: the rule holds whatever the palette
    };
    for (const Case& c : cases) {
        PicSaveOptions = {quint8(c.opacity), c.white, c.optimise};
        const QString path = d + QStringLiteral("/p%1%2.png").arg(c.white).arg(c.optimise);
        ASSERT_TRUE(SavePictureFile(box, path, true));
        const QString out = QString::fromUtf8(runProgram(
            "python3", {"-c", kPaletteCheck, path, QString::number(c.opacity), c.white ? "1" : "0"}).trimmed());
        const QStringList f = out.split(' ');
        EXPECT_EQ(f.value(0), "ok") << out.toStdString();
        EXPECT_EQ(f.value(1), "256") << out.toStdString();
        EXPECT_EQ(f.value(2) != "0", c.white) << out.toStdString();
        if (c.wu)
            EXPECT_EQ(f.value(3) + " " + f.value(4), "True True") << out.toStdString();
        else
            EXPECT_EQ(StatusText, QStringLiteral("Оптимізація колірної палітри..."));
    }
}

TEST_F(PictureFileTest, TiffIsPaletteOnlyWithAnOptionAndJpegAlwaysTrueColour)
{
    if (!haveTool("tiffinfo"))
        GTEST_SKIP() << "libtiff-tools missing";
    const QString d = scratchDir();
    ASSERT_TRUE(SavePictureFile(box, d + "/plain.tif", true));
    const QString plain = QString::fromUtf8(runProgram("tiffinfo", {d + "/plain.tif"}));
    EXPECT_TRUE(plain.contains("Compression Scheme: None")) << plain.toStdString();
    EXPECT_TRUE(plain.contains("Samples/Per Pixel: 3") || plain.contains("Samples/Pixel: 3")) << plain.toStdString();
    EXPECT_TRUE(plain.contains("Photometric Interpretation: RGB")) << plain.toStdString();

    for (auto [white, optimise] : {std::pair{true, false}, std::pair{false, true}}) {
        PicSaveOptions = {255, white, optimise};
        const QString path = d + QStringLiteral("/pal%1.tif").arg(white);
        ASSERT_TRUE(SavePictureFile(box, path, true));
        const QString info = QString::fromUtf8(runProgram("tiffinfo", {path}));
        EXPECT_TRUE(info.contains("Photometric Interpretation: palette")) << info.toStdString();
        EXPECT_TRUE(info.contains("Bits/Sample: 8")) << info.toStdString();
        // The JPEG ignores the options: true colour at quality 75.
        const QString jpeg = d + QStringLiteral("/j%1.jpg").arg(white);
        ASSERT_TRUE(SavePictureFile(box, jpeg, true));
        EXPECT_EQ(identify("%Q %[channels]", jpeg), "75 srgb");
    }
}

TEST_F(PictureFileTest, TiffToJpegWritesOnlyWhatLoads)
{
    const QString d = scratchDir();
    writeBytes(d + "/bad.tif", "not a picture");
    EXPECT_FALSE(TiffToJpeg(d + "/bad.tif", d + "/bad.jpg"));
    EXPECT_FALSE(QFile::exists(d + "/bad.jpg"));

    PicSaveOptions = {255, true, false};  // a palette TIFF converts too
    ASSERT_TRUE(SavePictureFile(box, d + "/map.tif", true));
    writeBytes(d + "/map.jpg", "older");
    ASSERT_TRUE(TiffToJpeg(d + "/map.tif", d + "/map.jpg"));
    EXPECT_EQ(identify("%m %w %h %Q", d + "/map.jpg"), "JPEG 40 30 75");
    EXPECT_TRUE(QFile::exists(d + "/map.tif"));
    EXPECT_FALSE(TiffToJpeg(d + "/map.tif", d + "/no/such/folder/x.jpg"));
}

TEST_F(PictureFileTest, OptionsDialogChangesTheOptionsAtOnce)
{
    PicSaveOptions = {200, true, false};
    frmPng dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Зберегти картинку - Параметри"));
    EXPECT_TRUE(dialog.Check1->isChecked());
    EXPECT_FALSE(dialog.Check2->isChecked());
    EXPECT_EQ(dialog.Text1->text(), "200");
    EXPECT_EQ(dialog.Text1->selectedText(), "200");

    dialog.Text1->setText("300");
    EXPECT_EQ(PicSaveOptions.PngTransparency, 255);
    EXPECT_EQ(dialog.Text1->palette().color(QPalette::Text), QColor(Qt::red));
    dialog.Text1->setText("");
    EXPECT_EQ(PicSaveOptions.PngTransparency, 0);
    dialog.Text1->setText("128");
    EXPECT_EQ(PicSaveOptions.PngTransparency, 128);
    EXPECT_NE(dialog.Text1->palette().color(QPalette::Text), QColor(Qt::red));

    dialog.Check1->click();
    EXPECT_FALSE(PicSaveOptions.PngWhiteTrans);
    dialog.Check2->click();
    EXPECT_TRUE(PicSaveOptions.PngOptPallette);
    dialog.Check2->click();
    EXPECT_FALSE(PicSaveOptions.PngOptPallette);

    // Through the prompt sink: an answer's map is taken as the user's changes.
    ClearPrompts();
    QueuePromptAnswer({0, {}, true, QVariantMap{{"PngWhiteTrans", true}, {"PngTransparency", 90}}});
    ShowPngDialog();
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].defaultText, "frmPng");
    EXPECT_TRUE(PicSaveOptions.PngWhiteTrans);
    EXPECT_EQ(PicSaveOptions.PngTransparency, 90);
    EXPECT_FALSE(PicSaveOptions.PngOptPallette);
}

TEST_F(PictureFileTest, OverlayCopyOfMapPicturesOnly)
{
    auto* w = new frmPic();
    w->dib = NewWhiteDib(60, 40);
    w->PicCls();
    w->filename = QStringLiteral("/maps/map.old.bmp");
    for (int16_t kind : {3, 4}) {
        w->Pictype = kind;
        NewPngOverlayPicture(w);
        EXPECT_EQ(PictureWindows().size(), 1) << kind;
    }
    EXPECT_TRUE(AskedPrompts().isEmpty());

    PicSaveOptions = {17, false, true};
    w->Pictype = 1;
    NewPngOverlayPicture(w);
    ASSERT_EQ(PictureWindows().size(), 2);
    frmPic* copy = WindowOf(SourcePicture);
    ASSERT_TRUE(copy && copy != w);
    EXPECT_EQ(copy->filename, QStringLiteral("W_map.png"));
    EXPECT_EQ(copy->Caption(), QStringLiteral("W_map.png"));
    EXPECT_EQ(copy->Picture1->Width(), 60);
    EXPECT_TRUE(PicSaveOptions.PngWhiteTrans);
    EXPECT_FALSE(PicSaveOptions.PngOptPallette);
    EXPECT_EQ(PicSaveOptions.PngTransparency, 255);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].defaultText, "frmPng");

    // A name without a point gets ".png".
    w->filename = QStringLiteral("plain");
    NewPngOverlayPicture(w);
    EXPECT_EQ(SourcePicture->filename, QStringLiteral("W_plain.png"));
}

}  // namespace
