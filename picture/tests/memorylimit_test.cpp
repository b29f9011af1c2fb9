// Pictures under a memory limit, and pictures without the image library: each
// case runs in a process of its own (the limit, and the library opened once per
// process, would otherwise stay with the whole test program).
#include "picture/bitmaps.h"
#include "pictureread/readpicture.h"
#include "picture/openpicture.h"
#include "picture/picturefile.h"
#include "picture/ui/picwindow.h"
#include "platform/memorylimit.h"
#include "platform/promptsink.h"
#include "testing/testsupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

#include "testing/addressspace.h"

namespace {


// Limits the address space as the program gets its limit, before it starts (as
// "ulimit -v" does): to what is used now, extra bytes more, and room for the
// stacks of the toolkit's pool threads; then starts them as the program does.
// Answers how many pool threads run (all mapped by then), -1 without a limit.
int LimitThenPrepare(std::size_t extra)
{
    if (!testsupport::LimitAddressSpaceTo(extra + testsupport::PoolThreadsRoom()))
        return -1;
    return PrepareForMemoryLimit();
}

// Ends the process a case runs in: 0 when faults is empty, else 1 with the
// faults on standard error; what ran (path) goes there first, for the case to
// match it.
[[noreturn]] void EndCase(const QStringList& faults, const QString& path = QString())
{
    std::fprintf(stderr, "path: %s\n%s\n", path.toUtf8().constData(), faults.join(QStringLiteral("; ")).toUtf8().constData());
    std::fflush(stderr);
    std::_Exit(faults.isEmpty() ? 0 : 1);
}

QStringList Prompts()
{
    QStringList out;
    for (const PromptRequest& r : AskedPrompts())
        out << QStringLiteral("%1 (%2)").arg(r.text).arg(r.style);
    return out;
}

class PictureMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        for (PicDoc* w : PictureWindows())
            delete w;
        ClearPrompts();
        dir = testsupport::scratchDir();
    }
    void TearDown() override
    {
        for (PicDoc* w : PictureWindows())
            delete w;
        ClearPrompts();
    }
    // A picture of side x side pixels of one colour (small as a file).
    QString Picture(int side)
    {
        const QString path = dir + QStringLiteral("/p%1.png").arg(side);
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(qRgb(10, 120, 200));
        EXPECT_TRUE(image.save(path));
        return path;
    }
    QString dir;
};

TEST_F(PictureMemoryTest, APictureTheMemoryLeftCannotHoldIsSaidSoAndNotOpened)
{
    OVX_SKIP_UNDER_ASAN();
    // 3000 x 3000 pixels: 36 MB a copy, more than 40 MB above the reserve cannot
    // hold with the pixel array beside it; a limit 1 GB higher holds it.
    const QString path = Picture(3000);
    const QString memory = QStringLiteral("Недостатньо пам'яті для зображення 3000 x 3000 пікселів. (48)");
    const struct {
        const char* what;
        std::size_t extra;
        bool fits;
    } cases[] = {
        {"tight", kMemoryReserve + (std::size_t(40) << 20), false},
        {"ample", std::size_t(1) << 30, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto child = [&] {
                const int threads = LimitThenPrepare(c.extra);
                if (threads < 1)
                    EndCase({"no limit or no pool thread"});
                QStringList faults;
                // Into a pixel array (the merging of pictures from files).
                PixelArray pixels;
                if (LoadImageToPixels(path, pixels) != c.fits)
                    faults << "LoadImageToPixels";
                if (c.fits && (pixels.width != 3000 || pixels(3000, 3000) != 0x0A78C8))
                    faults << "pixels";
                if (Prompts() != (c.fits ? QStringList{} : QStringList{memory}))
                    faults << "pixels asked: " + Prompts().join(" | ");
                // Into a window, as the program opens a picture.
                ClearPrompts();
                PicDoc* window = OpenPicture(path, 0, false);
                if ((window != nullptr) != c.fits || PictureWindows().size() != (c.fits ? 1 : 0))
                    faults << "window";
                if (window && (DibWidth(window->dib) != 3000 || window->Picture1->Width() != 3000))
                    faults << "window size";
                if (Prompts() != (c.fits ? QStringList{} : QStringList{memory}))
                    faults << "window asked: " + Prompts().join(" | ");
                EndCase(faults, QStringLiteral("%1 pool threads, picture %2")
                                    .arg(threads)
                                    .arg(window ? QStringLiteral("opened") : QStringLiteral("refused")));
        };
        EXPECT_EXIT(child(), ::testing::ExitedWithCode(0),
                    c.fits ? "path: [1-9][0-9]* pool threads, picture opened" : "path: [1-9][0-9]* pool threads, picture refused");
    }
}

TEST_F(PictureMemoryTest, PixelArraysAndBitmapsTheMemoryLeftCannotHoldAreSaidSo)
{
    OVX_SKIP_UNDER_ASAN();
    const auto child = [] {
            Dib dib = NewWhiteDib(3000, 3000);
            const int threads = dib ? LimitThenPrepare(kMemoryReserve + (std::size_t(20) << 20)) : -1;
            if (threads < 1)
                EndCase({"set-up"});
            const QString memory = QStringLiteral("Недостатньо пам'яті для зображення 3000 x 3000 пікселів. (48)");
            QStringList faults;
            PixelArray pixels;
            const struct {
                const char* what;
                std::function<bool()> make;
            } steps[] = {
                {"DibToPixels", [&] { return DibToPixels(dib, pixels, false); }},
                {"AllocPixels", [&] { return AllocPixels(pixels, 3000, 3000); }},
                {"NewWhiteDib", [&] { Dib d = NewWhiteDib(3000, 3000); FreeDib(d); return d != nullptr; }},
                {"DibToImage", [&] { return !DibToImage(dib).isNull(); }},
            };
            for (const auto& s : steps) {
                ClearPrompts();
                if (s.make())
                    faults << QStringLiteral("%1 made it").arg(s.what);
                if (Prompts() != QStringList{memory})
                    faults << QStringLiteral("%1 asked: %2").arg(s.what, Prompts().join(" | "));
            }
            // A small one still comes.
            ClearPrompts();
            if (!AllocPixels(pixels, 100, 100) || !Prompts().isEmpty())
                faults << "small array";
            EndCase(faults, QStringLiteral("%1 pool threads, each step refused").arg(threads));
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "path: [1-9][0-9]* pool threads, each step refused");
}

TEST_F(PictureMemoryTest, AWindowPaintsALargePictureThroughTheToolkitsThreadsUnderALimit)
{
    OVX_SKIP_UNDER_ASAN();
    // The path of a picture in the windowed program under a limit: the picture
    // opened into its window's surface, the window painted, and the toolkit's
    // raster work that it hands to its pool threads (a blended fill, a smooth
    // scaling and conversions of the whole picture). Everything given to the pool
    // ends (no wait for a thread that never started), and a surface too large
    // for what is left is said so while the picture stays.
    const QString path = Picture(3000);
    const QString large = Picture(5000);
    const auto child = [&] {
        const int threads = LimitThenPrepare(kMemoryReserve + (std::size_t(200) << 20));
        if (threads < 1)
            EndCase({"no limit or no pool thread"});
        QStringList faults;
        auto* window = dynamic_cast<frmPic*>(OpenPicture(path, 0, false));
        if (!window || !window->Picture1->HasSurface() || window->Picture1->Image.width() != 3000)
            EndCase({"not opened: " + Prompts().join(" | ")});
        window->show();
        QCoreApplication::processEvents();
        if (window->grab().isNull())
            faults << "window not painted";
        QImage& surface = window->Picture1->Image;
        {
            QImage tile(300, 300, QImage::Format_RGB32);
            tile.fill(qRgb(0, 250, 0));
            QPainter p(&surface);
            p.fillRect(surface.rect(), QColor(255, 0, 0, 128));
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRect(0, 0, 2000, 2000), tile);
        }
        const QImage premultiplied = surface.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage packed = surface.convertToFormat(QImage::Format_RGB888);
        const QImage smaller = surface.scaled(1500, 1500, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (premultiplied.isNull() || packed.isNull() || smaller.isNull())
            faults << "toolkit work refused";
        else if (qRed(packed.pixel(2500, 2500)) < 120 || qGreen(packed.pixel(1000, 1000)) != 250)
            faults << "painted: " + QColor(packed.pixel(2500, 2500)).name() + " " + QColor(packed.pixel(1000, 1000)).name();
        // The pool still takes work, and every piece of it ends.
        QSemaphore ran;
        QThreadPool::globalInstance()->start([&ran] { ran.release(); });
        if (!ran.tryAcquire(1, 10000))
            faults << "pool work never ran";
        if (!QThreadPool::globalInstance()->waitForDone(10000))
            faults << "pool work never ended";
        // A picture the memory left cannot hold beside it: said so, the open one stays.
        if (!Prompts().isEmpty())
            faults << "asked: " + Prompts().join(" | ");
        if (OpenPicture(large, 0, false) != nullptr || PictureWindows().size() != 1 || !window->Picture1->HasSurface())
            faults << "second picture";
        if (Prompts() != QStringList{QStringLiteral("Недостатньо пам'яті для зображення 5000 x 5000 пікселів. (48)")})
            faults << "second asked: " + Prompts().join(" | ");
        EndCase(faults, QStringLiteral("%1 pool threads, painted").arg(threads));
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "path: [1-9][0-9]* pool threads, painted");
}

TEST_F(PictureMemoryTest, AWindowsPictureSurvivesARefusedResize)
{
    OVX_SKIP_UNDER_ASAN();
    // A window showing a 2000 x 2000 picture, 30 MB above the reserve left: a
    // surface of 5000 x 5000 (100 MB) and the 3000 x 3000 picture of a file shown
    // in the window (36 MB) are refused, said so, and the window keeps its size
    // and its picture; a surface of 2000 x 2500 (20 MB) comes and keeps it too.
    const QString path = Picture(2000);
    const auto child = [&] {
        auto* window = dynamic_cast<frmPic*>(OpenPicture(path, 0, false));
        if (!window || window->Picture1->Width() != 2000)
            EndCase({"not opened: " + Prompts().join(" | ")});
        PictureBox& box = *window->Picture1;
        box.Image.setPixel(1999, 1999, qRgb(1, 2, 3));
        Dib larger = NewWhiteDib(3000, 3000);
        if (!larger)
            EndCase({"no 3000 x 3000 picture"});
        const int threads = LimitThenPrepare(kMemoryReserve + (std::size_t(30) << 20));
        if (threads < 1)
            EndCase({"no limit or no pool thread"});
        QStringList faults;
        const auto kept = [&](int height) {
            return box.Width() == 2000 && box.Height() == height && box.Image.width() == 2000 &&
                   box.Image.height() == height && box.Image.pixel(1999, 1999) == qRgb(1, 2, 3) &&
                   box.Image.pixel(0, 0) == qRgb(10, 120, 200);
        };
        const struct {
            const char* what;
            std::function<bool()> step;
            QString said;
        } refusals[] = {
            {"resize", [&] { return box.Resize(5000, 5000); },
             QStringLiteral("Недостатньо пам'яті для зображення 5000 x 5000 пікселів. (48)")},
            {"picture shown", [&] { return ShowDibInPicture(box, larger); },
             QStringLiteral("Недостатньо пам'яті для зображення 3000 x 3000 пікселів. (48)")},
        };
        for (const auto& r : refusals) {
            ClearPrompts();
            if (r.step())
                faults << QStringLiteral("%1 not refused").arg(r.what);
            if (Prompts() != QStringList{r.said})
                faults << QStringLiteral("%1 asked: %2").arg(r.what, Prompts().join(" | "));
            if (!kept(2000))
                faults << QStringLiteral("%1: the picture was not kept").arg(r.what);
        }
        ClearPrompts();
        if (!box.Resize(2000, 2500) || !kept(2500) || !Prompts().isEmpty())
            faults << "a surface that fits: " + Prompts().join(" | ");
        EndCase(faults, QStringLiteral("%1 pool threads, kept").arg(threads));
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "path: [1-9][0-9]* pool threads, kept");
}

TEST_F(PictureMemoryTest, WithoutTheImageLibraryOpeningAPictureSaysSoAndOpensNothing)
{
    const QString path = Picture(40);
    // The program run without the library: a library file that is not there.
    const QByteArray before = qgetenv("OVX_IMAGE_LIBRARY");
    qputenv("OVX_IMAGE_LIBRARY", "libovx-no-such-image-library.so.0");
    const auto child = [&] {
        QStringList faults;
        if (OpenPicture(path, 0, false) != nullptr || !PictureWindows().isEmpty())
            faults << "a window opened";
        if (Prompts() != QStringList{FreeImageMissingText() + " (16)"})
            faults << "asked: " + Prompts().join(" | ");
        EndCase(faults);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
    if (before.isEmpty())
        qunsetenv("OVX_IMAGE_LIBRARY");
    else
        qputenv("OVX_IMAGE_LIBRARY", before);
    // With it, the same file opens.
    PicDoc* window = OpenPicture(path, 0, false);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(DibWidth(window->dib), 40);
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

}  // namespace
