// Copy and paste of a picture with its georeference, on pictures without windows.
#include "commands/clipboardcommands.h"
#include "commands/commandops.h"
#include "geo/corners.h"
#include "picture/picdoc.h"
#include "runtime/operation.h"
#include "testing/testsupport.h"

#include "picture/clipboard.h"
#include "picture/openpicture.h"
#include "picture/picturebox.h"
#include "runtime/dialogs.h"
#include "pictureformats/dib.h"
#include "platform/promptsink.h"

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QLocale>
#include <QMimeData>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr QRgb kBlue = 0xFF0000FF;

class ClipboardCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        for (PicDoc* w : PictureWindows())
            delete w;
        QGuiApplication::clipboard()->clear();
        CommandOps = {};
        CommandOps.clearPictureOverlays = [this] { ++overlayClears; };
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        for (PicDoc* w : PictureWindows())
            delete w;
        CommandOps = {};
        RunLevel = 0;
    }
    // A Pictype 1 picture 40 x 30 with the corners of the worked example.
    static PicDoc* MapPicture()
    {
        PicDoc* doc = NewPictureDoc();
        doc->Picture1->Resize(40, 30);
        doc->Picture1->Cls();
        doc->Pictype = 1;
        doc->Source = QStringLiteral("C:\\maps\\srtm.map");
        doc->lon1 = -73.5f, doc->lat1 = 45.5f;
        doc->lon2 = -73.0f, doc->lat2 = 45.5f;
        doc->lon3 = -73.0f, doc->lat3 = 45.0f;
        doc->lon4 = -73.5f, doc->lat4 = 45.0f;
        return doc;
    }
    static void PutImageOnly(int w, int h)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(kBlue);
        auto* data = new QMimeData;
        data->setImageData(img);
        QGuiApplication::clipboard()->setMimeData(data);
    }
    static QString ClipText() { return QGuiApplication::clipboard()->mimeData()->text(); }
    static QImage ClipImage() { return QGuiApplication::clipboard()->image(); }
    int overlayClears = 0;
};

TEST_F(ClipboardCommands, KindFieldIsReadWithAPointAndHeldToItsRange)
{
    const struct {
        const char* field;
        int kind;
    } cases[] = {{"25", 20}, {"-3", 0}, {"x", 0}, {"2.6", 3}, {"", 0}, {"7abc", 7}, {" 1", 1}, {"20.4", 20}, {".", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ClipboardKind(QString::fromUtf8(c.field)), c.kind) << c.field;
}

TEST_F(ClipboardCommands, FieldsEndAtTheLastTabAndNeverPastTheText)
{
    EXPECT_EQ(ClipboardFields(QStringLiteral("1\t2\t3")), QStringList({"1", "2", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(ClipboardFields(QString()).size(), 10);
    // More than ten fields: the rest is never read.
    const QStringList f = ClipboardFields(QStringLiteral("a\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\t"));
    EXPECT_EQ(f.last(), "j");
    // Outside text: corners that do not convert stay 0, a long source is cut.
    const ClipboardPicture p =
        ParseClipboardPicture(QStringLiteral("x\t45.5\t\t\t\t\t\t\t99\t") + QString(400, QLatin1Char('s')) + "\t");
    EXPECT_EQ(p.lon[0], 0.0f);
    EXPECT_FLOAT_EQ(p.lat[0], 45.5f);
    EXPECT_EQ(p.kind, 20);
    EXPECT_EQ(p.source.size(), kClipboardSourceLength);
}

TEST_F(ClipboardCommands, CornerBeyondWhatACornerHoldsStaysZero)
{
    // A corner holds a float: a number past its range does not convert, and
    // never comes back as an infinity.
    const struct {
        const char* field;
        float corner;
    } cases[] = {{"1e39", 0.0f},       {"-1e39", 0.0f},     {"3.5e38", 0.0f},    {"1e300", 0.0f},
                 {"-1e300", 0.0f},     {"1e309", 0.0f},     {"inf", 0.0f},       {"nan", 0.0f},
                 {"3.4e38", 3.4e38f},  {"-3.4e38", -3.4e38f}, {"1e-50", 0.0f},   {"-73,5", -73.5f}};
    for (const QLocale& reader : {QLocale::c(), QLocale(QLocale::Ukrainian, QLocale::Ukraine)}) {
        QLocale::setDefault(reader);
        for (const auto& c : cases) {
            const QString field = QString::fromUtf8(c.field);
            const ClipboardPicture p = ParseClipboardPicture(field + "\t" + field + "\t\t\t\t\t\t\t1\tx\t");
            EXPECT_TRUE(std::isfinite(p.lon[0]) && std::isfinite(p.lat[0])) << c.field;
            EXPECT_EQ(p.lon[0], c.corner) << c.field << " read in " << reader.name().toStdString();
            EXPECT_EQ(p.lat[0], c.corner) << c.field << " read in " << reader.name().toStdString();
        }
    }
}

TEST_F(ClipboardCommands, CornersCopiedUnderOneLocaleReadUnderTheOther)
{
    ClipboardPicture p;
    p.lon = {-73.5f, -72.25f, -72.25f, -73.5f};
    p.lat = {45.75f, 45.75f, 44.125f, 44.125f};
    p.kind = 3;
    for (const QLocale& writer : {QLocale(QLocale::Ukrainian, QLocale::Ukraine), QLocale::c()}) {
        for (const QLocale& reader : {QLocale::c(), QLocale(QLocale::Ukrainian, QLocale::Ukraine)}) {
            QLocale::setDefault(writer);
            const QString text = ClipboardPictureText(p);
            QLocale::setDefault(reader);
            const ClipboardPicture back = ParseClipboardPicture(text);
            QLocale::setDefault(QLocale::system());
            EXPECT_EQ(back.lon, p.lon) << text.toStdString() << " read in " << reader.name().toStdString();
            EXPECT_EQ(back.lat, p.lat) << text.toStdString() << " read in " << reader.name().toStdString();
        }
    }
}

TEST_F(ClipboardCommands, CopyOfAWholeMapGivesItsImageAndTenFields)
{
    PicDoc* doc = MapPicture();
    RunLevel = 3;
    CopyPictureCommand(doc);
    EXPECT_EQ(ClipText(), QStringLiteral("-73.50000\t45.50000\t-73.00000\t45.50000\t-73.00000\t45.00000\t"
                                         "-73.50000\t45.00000\t1\tC:\\maps\\srtm.map\t"));
    EXPECT_EQ(ClipText().count(QLatin1Char('\t')), 10);
    EXPECT_EQ(ClipImage().size(), QSize(40, 30));
    EXPECT_EQ(RunLevel, 0);
    // A tiny negative value keeps its sign; a comma locale writes commas.
    ClipboardPicture tiny;
    tiny.lon[0] = -0.000001f;
    EXPECT_TRUE(ClipboardPictureText(tiny).startsWith(QStringLiteral("-0.00000\t0.00000\t")));
    QLocale::setDefault(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    CopyPictureCommand(doc);
    EXPECT_TRUE(ClipText().startsWith(QStringLiteral("-73,50000\t45,50000\t"))) << ClipText().toStdString();
}

TEST_F(ClipboardCommands, CopyOfTheSelectionTakesItsCornerPixels)
{
    PicDoc* doc = MapPicture();
    doc->Shape2 = {true, 5, 4, 10, 6};
    doc->Line3.Visible = doc->Line5.Visible = true;
    CopyPictureCommand(doc);
    const QStringList f = ClipboardFields(ClipText());
    const PictureFrame frame = FrameOfPicture(doc);
    const float px[4] = {5, 14, 14, 5}, py[4] = {4, 4, 9, 9};
    for (int i = 0; i < 4; ++i) {
        float lon = 0, lat = 0;
        PixelToLatLon(frame, px[i], py[i], lon, lat);
        EXPECT_EQ(f[2 * i], QString::number(double(lon), 'f', 5)) << i;
        EXPECT_EQ(f[2 * i + 1], QString::number(double(lat), 'f', 5)) << i;
    }
    EXPECT_EQ(f[8], "2");
    EXPECT_EQ(f[9], QStringLiteral("Вибір"));
    EXPECT_EQ(ClipImage().size(), QSize(10, 6));
    EXPECT_FALSE(doc->Shape2.Visible);
    EXPECT_FALSE(doc->Line3.Visible);
    EXPECT_FALSE(doc->Line5.Visible);
}

TEST_F(ClipboardCommands, CopyWithoutPictureLeavesTheClipboardEmpty)
{
    auto* data = new QMimeData;
    data->setText(QStringLiteral("earlier"));
    QGuiApplication::clipboard()->setMimeData(data);
    CopyPictureCommand(nullptr);
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(!now || (!now->hasText() && !now->hasImage()));
}

TEST_F(ClipboardCommands, CopyThenPasteRestoresTheGeoreference)
{
    PicDoc* doc = MapPicture();
    doc->lon2 = -72.987654f;
    CopyPictureCommand(doc);
    PicDoc* other = NewPictureDoc();
    other->Picture1->Resize(5, 5);
    other->DimSig(5, 5, 1);
    PastePictureCommand(other);
    EXPECT_EQ(other->Pictype, 1);
    EXPECT_EQ(other->Source, doc->Source);
    EXPECT_FLOAT_EQ(other->lon1, -73.5f);
    EXPECT_FLOAT_EQ(other->lon2, -72.98765f);   // 5 decimals, read back as a float
    EXPECT_FLOAT_EQ(other->lat3, 45.0f);
    EXPECT_EQ(other->Picture1->Width(), 40);
    SignalGrid grid;
    EXPECT_FALSE(other->GetSig(grid));
    EXPECT_EQ(overlayClears, 1);
}

TEST_F(ClipboardCommands, ImageFromAnotherProgramIsAPastedPicture)
{
    PutImageOnly(12, 7);
    PicDoc* pasted = PasteNewPictureCommand();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->Pictype, 2);
    EXPECT_EQ(pasted->Source, QStringLiteral("Вставлене зображення"));
    EXPECT_EQ(pasted->lon1, 0.0f);
    EXPECT_EQ(pasted->lat4, 0.0f);
    EXPECT_EQ(pasted->Picture1->Width(), 12);
    EXPECT_EQ(pasted->Picture1->Point(3, 3), 0xFF0000);   // blue as a toolkit colour
    // Paste as new leaves the overlays of the other pictures alone.
    EXPECT_EQ(overlayClears, 0);
}

TEST_F(ClipboardCommands, PasteWithoutImageChangesNothing)
{
    PicDoc* doc = MapPicture();
    auto* data = new QMimeData;
    data->setText(QStringLiteral("1\t2\t3\t4\t5\t6\t7\t8\t2\tx\t"));
    QGuiApplication::clipboard()->setMimeData(data);
    ClearPrompts();
    PastePictureCommand(doc);
    EXPECT_EQ(doc->Pictype, 1);
    EXPECT_FLOAT_EQ(doc->lon1, -73.5f);
    EXPECT_EQ(PasteNewPictureCommand(), nullptr);
    EXPECT_EQ(PictureWindows().size(), 1);
    EXPECT_EQ(overlayClears, 0);
    // Neither command is silent about it; nor is a paste with no picture window.
    PutImageOnly(12, 7);
    PastePictureCommand(nullptr);
    ASSERT_EQ(AskedPrompts().size(), 3);
    EXPECT_EQ(AskedPrompts()[0].text, NoClipboardPictureText());
    EXPECT_EQ(AskedPrompts()[1].text, NoClipboardPictureText());
    EXPECT_TRUE(AskedPrompts()[2].text.startsWith(QStringLiteral("Немає вікна зображення")));
    // An empty clipboard alike.
    QGuiApplication::clipboard()->clear();
    ClearPrompts();
    PastePictureCommand(doc);
    EXPECT_EQ(PasteNewPictureCommand(), nullptr);
    ASSERT_EQ(AskedPrompts().size(), 2);
    EXPECT_EQ(AskedPrompts()[0].text, NoClipboardPictureText());
    EXPECT_EQ(AskedPrompts()[1].text, NoClipboardPictureText());
    EXPECT_EQ(PictureWindows().size(), 1);
    EXPECT_EQ(doc->Picture1->Width(), 40);
}

// A picture the box cannot take (the memory limit refuses its surface) brings
// nothing: the active window keeps its picture, corners, kind, source and signal
// layer, and a paste as new leaves no window behind.
TEST_F(ClipboardCommands, APasteThatFailsChangesNothing)
{
    PicDoc* doc = MapPicture();
    CopyPictureCommand(doc);   // 40 x 30, kind 1, with its corners
    PicDoc* other = NewPictureDoc();
    other->Picture1->Resize(5, 5);
    other->Pictype = 3;
    other->Source = QStringLiteral("C:\\maps\\other.bmp");
    other->lon1 = 10.5f, other->lat3 = 50.25f;
    other->DimSig(5, 5, 1);
    PictureBox::SetSurfaceLimit(40 * 30 - 1);
    PastePictureCommand(other);
    const int windows = int(PictureWindows().size());
    PicDoc* fresh = PasteNewPictureCommand();
    PictureBox::SetSurfaceLimit(0);
    EXPECT_EQ(other->Picture1->Width(), 5);
    EXPECT_EQ(other->Pictype, 3);
    EXPECT_EQ(other->Source, QStringLiteral("C:\\maps\\other.bmp"));
    EXPECT_FLOAT_EQ(other->lon1, 10.5f);
    EXPECT_FLOAT_EQ(other->lat3, 50.25f);
    EXPECT_EQ(other->lon2, 0.0f);
    SignalGrid grid;
    EXPECT_TRUE(other->GetSig(grid));
    EXPECT_FALSE(other->PicIsNew);
    EXPECT_EQ(fresh, nullptr);
    EXPECT_EQ(int(PictureWindows().size()), windows);
}

// A picture past the program's limits (a side over MaxPixelArraySide), whether
// the clipboard holds it decoded or as a file's bytes whose header declares the
// size, changes nothing in the active window: no pixel, no overlay (the unit
// markers, the cursor cross), no value or signal layer; and the user is told
// why, with its size and the limit. A paste as new leaves no window.
TEST_F(ClipboardCommands, APastePastTheLimitsChangesNothingAndSaysWhy)
{
    QImage wide(MaxPixelArraySide + 1, 2, QImage::Format_Mono);
    wide.fill(0);
    QByteArray png;
    {
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(wide.save(&out, "PNG"));
    }
    struct Case {
        const char* what;
        std::function<QMimeData*()> data;
    };
    const Case cases[] = {
        {"an image",
         [&] {
             auto* d = new QMimeData;
             d->setImageData(wide);
             return d;
         }},
        {"a file's bytes, weighed by their header",
         [&] {
             auto* d = new QMimeData;
             d->setData(QStringLiteral("image/png"), png);
             d->setData(QStringLiteral("application/x-qt-image"), png);
             d->setText(QStringLiteral("1\t2\t3\t4\t5\t6\t7\t8\t2\tx\t"));
             return d;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (PicDoc* w : PictureWindows())
            delete w;
        PicDoc* doc = MapPicture();
        doc->Picture1->PSet(3, 4, 0x0000FF);
        doc->Line1.Visible = doc->Line2.Visible = true;   // the cursor cross
        doc->DimSig(40, 30, 1);
        const QImage before = doc->Picture1->Image.copy();
        QGuiApplication::clipboard()->setMimeData(c.data());
        ASSERT_TRUE(ClipboardHasPicture());
        overlayClears = 0;
        ClearPrompts();
        PastePictureCommand(doc);
        EXPECT_EQ(overlayClears, 0) << "the markers and the cursor cross stay";
        EXPECT_TRUE(doc->Line1.Visible && doc->Line2.Visible);
        EXPECT_TRUE(doc->Picture1->Image == before);
        EXPECT_EQ(doc->Picture1->Width(), 40);
        EXPECT_EQ(doc->Pictype, 1);
        EXPECT_EQ(doc->Source, QStringLiteral("C:\\maps\\srtm.map"));
        EXPECT_FLOAT_EQ(doc->lon1, -73.5f);
        SignalGrid grid;
        EXPECT_TRUE(doc->GetSig(grid));
        EXPECT_FALSE(doc->PicIsNew);
        const QString why = ClipboardPictureTooLargeText(MaxPixelArraySide + 1, 2);
        ASSERT_EQ(AskedPrompts().size(), 1);
        EXPECT_EQ(AskedPrompts()[0].text, why);
        EXPECT_TRUE(why.contains(QStringLiteral("12001 x 2"))) << why.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("12000 x 12000"))) << why.toStdString();

        ClearPrompts();
        EXPECT_EQ(PasteNewPictureCommand(), nullptr);
        EXPECT_EQ(PictureWindows().size(), 1);
        ASSERT_EQ(AskedPrompts().size(), 1);
        EXPECT_EQ(AskedPrompts()[0].text, why);
    }
}

}  // namespace

namespace {

qint64 ThreadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// A 20 ms timer on the interface thread while a command runs: how many times
// it ticked inside the command, and the most processor time the interface
// thread spent between two ticks (its own blocking: a busy machine does not
// lengthen it as it lengthens the wall time between them).
class Heartbeat {
public:
    Heartbeat()
    {
        cpu_ = ThreadCpuMs();
        beat_.setInterval(20);
        QObject::connect(&beat_, &QTimer::timeout, [this] { Beat(); });
        beat_.start();
    }
    void Run(const std::function<void()>& command)
    {
        inside_ = true;
        command();
        inside_ = false;
        // The tick after the command: the last stretch of its work counts too.
        const int before = ticks_;
        QElapsedTimer waited;
        waited.start();
        while (ticks_ == before && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    int ticksInside = 0;
    qint64 longestTurnMs = 0;

private:
    void Beat()
    {
        ++ticks_;
        if (inside_)
            ++ticksInside;
        const qint64 now = ThreadCpuMs();
        longestTurnMs = std::max(longestTurnMs, now - cpu_);
        cpu_ = now;
    }
    QTimer beat_;
    qint64 cpu_ = 0;
    int ticks_ = 0;
    bool inside_ = false;
};

// The colour of pixel (x, y) of the large picture: bands of 3 to 13 pixels
// whose width and phase change with the row, so that a row out of place, cut
// or shifted shows.
bool LargeBlue(int x, int y)
{
    return ((x + y / 7) / (3 + y % 11)) % 2 == 1;
}

// Another program's 12000 x 12000 picture, as a PNG file's bytes.
QByteArray LargePng()
{
    const int side = MaxPixelArraySide;
    QImage image(side, side, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    for (int y = 0; y < side; ++y) {
        uchar* row = image.scanLine(y);
        std::fill(row, row + image.bytesPerLine(), uchar(0));
        for (int x = 0; x < side; ++x)
            if (LargeBlue(x, y))
                row[x >> 3] |= uchar(0x80 >> (x & 7));
    }
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    return png;
}

// The pixels of the large picture's first, middle and last rows and columns
// that box does not show as they were (a toolkit colour: blue 0xFF0000, red
// 0x0000FF).
int WrongLargePixels(const PictureBox& box)
{
    const int side = MaxPixelArraySide;
    auto expected = [](int x, int y) { return LargeBlue(x, y) ? 0xFF0000u : 0x0000FFu; };
    int wrong = 0;
    for (const int line : {0, 1, side / 2, side - 2, side - 1})
        for (int k = 0; k < side; ++k) {
            wrong += uint32_t(box.Point(k, line)) != expected(k, line);
            wrong += uint32_t(box.Point(line, k)) != expected(line, k);
        }
    return wrong;
}

}  // namespace

// Another program's 12000 x 12000 PNG pasted as a new picture: its bytes are
// read as a picture file is, off the interface thread, whose 20 ms timer goes
// on ticking, never more than a second of its own work between two ticks; the
// toolkit's process-wide allocation limit for pictures is never touched (a
// thread watches it all along); and the picture is taken whole, every pixel
// of its first, middle and last rows and columns as they were.
TEST_F(ClipboardCommands, ALargePictureIsPastedWholeWithTheWindowAnswering)
{
    const QByteArray png = LargePng();
    ASSERT_FALSE(png.isEmpty());
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    data->setData(QStringLiteral("application/x-qt-image"), png);
    QGuiApplication::clipboard()->setMimeData(data);

    const int limit = QImageReader::allocationLimit();
    std::atomic<bool> watching{true};
    std::atomic<int> seenLimit{limit};
    std::thread watch([&] {
        while (watching.load()) {
            if (QImageReader::allocationLimit() != limit)
                seenLimit = QImageReader::allocationLimit();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    Heartbeat heart;
    PicDoc* pasted = nullptr;
    heart.Run([&] { pasted = PasteNewPictureCommand(); });
    watching = false;
    watch.join();

    EXPECT_GT(heart.ticksInside, 0) << "the timer never ticked while the picture was read";
    EXPECT_LT(heart.longestTurnMs, 1000) << "the interface thread's own work between two ticks";
    EXPECT_EQ(seenLimit.load(), limit) << "the toolkit's allocation limit was changed";
    EXPECT_EQ(QImageReader::allocationLimit(), limit);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->Pictype, 2);
    const int side = MaxPixelArraySide;
    ASSERT_EQ(pasted->Picture1->Width(), side);
    ASSERT_EQ(pasted->Picture1->Height(), side);
    EXPECT_EQ(WrongLargePixels(*pasted->Picture1), 0);
}

// The same 12000 x 12000 picture opened from its file: read, and its surface
// written, off the interface thread, whose timer goes on ticking with never a
// second of its own work between two ticks; the picture shown whole.
TEST_F(ClipboardCommands, ALargePictureFileOpensWithTheWindowAnswering)
{
    const QString dir = testsupport::scratchDir();
    const QString path = dir + QStringLiteral("/large.png");
    ASSERT_TRUE(testsupport::writeBytes(path, LargePng()));
    Heartbeat heart;
    PicDoc* opened = nullptr;
    heart.Run([&] { opened = OpenPicture(path, 0, false); });
    EXPECT_GT(heart.ticksInside, 0) << "the timer never ticked while the picture was opened";
    EXPECT_LT(heart.longestTurnMs, 1000) << "the interface thread's own work between two ticks";
    ASSERT_TRUE(opened);
    const int side = MaxPixelArraySide;
    ASSERT_EQ(opened->Picture1->Width(), side);
    ASSERT_EQ(opened->Picture1->Height(), side);
    EXPECT_EQ(WrongLargePixels(*opened->Picture1), 0);
}

// The sizes a refused paste and a refused file tell are grouped as the user's
// locale groups digits: a no-break space under uk_UA, a comma under en_US,
// nothing under C.
TEST(SizeTexts, GroupedAsTheUserGroupsDigits)
{
    const QLocale saved;
    PictureBox::SetSurfaceLimit(400000000);
    const struct {
        const char* locale;
        QString pixels, bytes;
    } cases[] = {
        {"C", QStringLiteral("12001 x 2 пікселів (найбільше 12000 x 12000 пікселів, 400000000 пікселів усього)"),
         QStringLiteral("Файл завеликий: 2147483648 байт, а файл цього виду буває не більшим за 1048576 байт.")},
        {"uk_UA",
         QStringLiteral("12\u00A0001 x 2 пікселів (найбільше 12\u00A0000 x 12\u00A0000 пікселів, "
                        "400\u00A0000\u00A0000 пікселів усього)"),
         QStringLiteral("Файл завеликий: 2\u00A0147\u00A0483\u00A0648 байт, а файл цього виду буває не більшим за "
                        "1\u00A0048\u00A0576 байт.")},
        {"en_US", QStringLiteral("12,001 x 2 пікселів (найбільше 12,000 x 12,000 пікселів, 400,000,000 пікселів усього)"),
         QStringLiteral("Файл завеликий: 2,147,483,648 байт, а файл цього виду буває не більшим за 1,048,576 байт.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        const QString pixels = ClipboardPictureTooLargeText(MaxPixelArraySide + 1, 2);
        EXPECT_TRUE(pixels.contains(c.pixels)) << pixels.toStdString();
        const QString bytes = FileTooLargeReason(2147483648LL, 1048576);
        EXPECT_TRUE(bytes.contains(c.bytes)) << bytes.toStdString();
    }
    QLocale::setDefault(saved);
    PictureBox::SetSurfaceLimit(0);   // the program's own limit again
}

