// Pictures under a memory limit, and pictures without the image library: each
// case runs in a process of its own (the limit, and the library opened once per
// process, would otherwise stay with the whole test program).
#include "picture/bitmaps.h"
#include "picture/openpicture.h"
#include "picture/picturefile.h"
#include "picture/ui/picwindow.h"
#include "platform/memorylimit.h"
#include "platform/promptsink.h"
#include "testing/testsupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

#include "testing/addressspace.h"

namespace {

using testsupport::AddressSpaceNow;

// Limits the address space to what is used now and extra bytes more.
bool LimitAddressSpace(std::size_t extra)
{
    // Read once: two readings may differ, and a soft limit above the hard one is refused.
    const rlim_t limit = rlim_t(AddressSpaceNow() + extra);
    const rlimit l{limit, limit};
    return setrlimit(RLIMIT_AS, &l) == 0;
}

// Ends the process a case runs in: 0 when faults is empty, else 1 with the
// faults on standard error.
[[noreturn]] void EndCase(const QStringList& faults)
{
    std::fprintf(stderr, "%s\n", faults.join(QStringLiteral("; ")).toUtf8().constData());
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
#ifdef OVX_UNDER_ASAN
    GTEST_SKIP() << "an address-space limit cannot hold the sanitizer's shadow memory";
#endif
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
                PrepareForMemoryLimit();
                if (!LimitAddressSpace(c.extra))
                    EndCase({"no limit"});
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
                EndCase(faults);
        };
        EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(PictureMemoryTest, PixelArraysAndBitmapsTheMemoryLeftCannotHoldAreSaidSo)
{
#ifdef OVX_UNDER_ASAN
    GTEST_SKIP() << "an address-space limit cannot hold the sanitizer's shadow memory";
#endif
    const auto child = [] {
            PrepareForMemoryLimit();
            Dib dib = NewWhiteDib(3000, 3000);
            if (!dib || !LimitAddressSpace(kMemoryReserve + (std::size_t(20) << 20)))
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
            EndCase(faults);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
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
