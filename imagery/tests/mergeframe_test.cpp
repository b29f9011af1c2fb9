// The merge frame and its two picture sources: the picture files of a folder
// against gdalwarp's mosaic of the same georeferenced files, the listing rules,
// stops at each stage, the combine modes, and another picture as the source.
#include "imagery/mergeframe.h"
#include "imagery/ui/commands.h"
#include "merge_fixture.h"

#include <QBuffer>
#include <QFile>
#include <array>
#include <cmath>

namespace {

constexpr GeoBox kTargetBox{10.0f, 12.0f, 50.0f, 48.0f};
const QString kKeepMerged = QStringLiteral("Зберегти об'єднане зображення у зображенні?");
const QString kStopped = QStringLiteral("Зупинено користувачем.");

class FolderMergeTest : public MergeTest {
protected:
    void SetUp() override
    {
        MergeTest::SetUp();
        RegisterImageryCommands();   // operation 10's total is the target's height
        MergeFolder = folder;
        MergeFileFilter = QStringLiteral("*.png");
    }
    void CopyFixtures()
    {
        QDir data(OVX_TEST_DATA_DIR "/merge");
        for (const QString& n : data.entryList({"*.png", "*.dat"}, QDir::Files))
            ASSERT_TRUE(QFile::copy(data.filePath(n), folder + "/" + n));
    }
    PicDoc* WhiteTarget(int w = 200, int h = 200) { return GeoPicture(Flat(w, h, qRgb(255, 255, 255)), 2, kTargetBox); }
    // A 100 x 100 PNG with its header whole and its rows cut.
    static QByteArray CutPng()
    {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        Flat(100, 100, qRgb(200, 0, 0)).save(&buffer, "PNG");
        return png.left(120);
    }
};

TEST_F(FolderMergeTest, MatchesGdalwarpOfTheSameFilesAndSkipsFilesWithoutAUsableCompanion)
{
    CopyFixtures();
    MergeContrast = 2.0;   // the folder merge takes the nearest pixel: no contrast
    MergeBrightness = 1.5;
    float total = -1;
    OperationHooks.ProcessEvents = [&] {
        if (RunLevel == 10)
            total = OperationProgress.ProgressTotal;
    };
    PicDoc* target = WhiteTarget();
    MergePictures(target, 0);

    const QStringList selection = labels.filter(" - ");
    ASSERT_EQ(selection, QStringList({"1/4 - " + folder + "/a.png", "2/4 - " + folder + "/b.png"}));
    EXPECT_TRUE(labels.contains(QStringLiteral("Об'єднання зображень... 2/2")));
    EXPECT_EQ(total, 200.0f);
    EXPECT_TRUE(Asked(kKeepMerged));
    // The files left out for their georeference are named, each with why.
    EXPECT_EQ(StatusText, QStringLiteral("Завершено з пропусками. Пропущено зображень: 2 — c.png (калібрувальний "
                                         "файл c.dat не для карти (вид 3)), d.png (немає калібрувального файлу d.dat)."));

    PixelArray ours = Bitmap(target);   // kept in the picture
    const QImage ref(OVX_TEST_DATA_DIR "/merge_reference.png");
    ASSERT_EQ(ours.width, ref.width());
    ASSERT_EQ(ours.height, ref.height());
    // The corner positions are whole source pixels, so a footprint's edge may move
    // by a pixel: the comparison leaves out pixels next to an edge of the reference.
    auto channels = [](QRgb q) { return std::array<int, 3>{qRed(q), qGreen(q), qBlue(q)}; };
    auto nearEdge = [&](int x, int y) {
        const auto c = channels(ref.pixel(x, y));
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int u = x + dx, v = y + dy;
                if (u < 0 || v < 0 || u >= ref.width() || v >= ref.height())
                    continue;
                const auto n = channels(ref.pixel(u, v));
                for (int i = 0; i < 3; ++i)
                    if (std::abs(n[i] - c[i]) > 30)
                        return true;
            }
        return false;
    };
    double sum = 0;
    int compared = 0, magentaOrBlue = 0;
    for (int y = 1; y <= ours.height; ++y)
        for (int x = 1; x <= ours.width; ++x) {
            const int32_t p = ours(x, y);
            if (p == 0xFF00FF || p == 0x0000FF)
                ++magentaOrBlue;
            if (nearEdge(x - 1, y - 1))
                continue;
            const auto q = channels(ref.pixel(x - 1, y - 1));
            const int d[3] = {((p >> 16) & 255) - q[0], ((p >> 8) & 255) - q[1], (p & 255) - q[2]};
            for (int c : d)
                sum += double(c) * c;
            ++compared;
        }
    ASSERT_GT(compared, 30000);
    const double rmse = std::sqrt(sum / (3.0 * compared)) / 255.0;
    EXPECT_LT(rmse, 0.02) << "normalised RMSE against gdalwarp";
    EXPECT_EQ(magentaOrBlue, 0) << "the kind-3 file or the file without companion was merged";
    // The later file lies on top where both cover the target (b's red is 40).
    EXPECT_EQ((ours(100, 80) >> 16) & 255, 40);
    EXPECT_EQ(ours(190, 10), 0xFFFFFF);   // outside both footprints
}

// Pictures of a folder without the georeference of a map only: nothing is
// drawn, and the end names each of them with why, not a picture with nothing
// to show.
TEST_F(FolderMergeTest, PicturesWithoutGeoreferenceAreNamedWhenNothingIsDrawn)
{
    WriteGeoFile("photo.png", Flat(50, 50, qRgb(255, 0, 0)), -1, kTargetBox);
    WriteGeoFile("scan.png", Flat(50, 50, qRgb(0, 255, 0)), 3, kTargetBox);
    PicDoc* target = WhiteTarget(60, 60);
    MergePictures(target, 0);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(Screen(target)(30, 30), 0xFFFFFF);
    EXPECT_EQ(StatusText, QStringLiteral("Нічого не намальовано. Пропущено зображень: 2 — photo.png (немає "
                                         "калібрувального файлу photo.dat), scan.png (калібрувальний файл scan.dat "
                                         "не для карти (вид 3))."));
    EXPECT_EQ(labels.last(), StatusText);
    EXPECT_FALSE(labels.contains(QStringLiteral("Завершено."))) << "said before the words of what was not drawn";
}

TEST_F(FolderMergeTest, EdgeCasesOfTheFolder)
{
    struct Case {
        const char* what;
        const char* filter;
        bool withFile;       // a flat red "x.jpeg" with "x.dat"
        bool withBitmap;
        bool merged, asked;
        GeoBox box = kTargetBox;   // where x.jpeg lies
        QString why;               // why nothing was drawn, as the end says it
    } cases[] = {
        // Nothing drawn, nothing to keep, and the end says why.
        {"no matching file", "*.png", false, true, false, false, kTargetBox, "у теці %1 немає файлів *.png"},
        {"a file elsewhere", "*.jpeg", true, true, false, false, GeoBox{20.0f, 21.0f, 50.0f, 49.0f},
         "жоден із файлів (1) не лежить на цьому зображенні"},
        {"a.jpeg finds a.dat", "*.JPEG", true, true, true, true},
        {"target without bitmap", "*.jpeg", true, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        folder = testsupport::scratchDir();
        MergeFolder = folder;
        MergeFileFilter = k.filter;
        ClearPrompts();
        labels.clear();
        if (k.withFile)
            WriteGeoFile("x.jpeg", Flat(50, 50, qRgb(255, 0, 0)), 1, k.box);
        PicDoc* target = WhiteTarget(60, 60);
        if (!k.withBitmap) {
            FreeDib(target->dib);
            target->dib = nullptr;
        }
        MergePictures(target, 0);
        const int32_t centre = Screen(target)(30, 30);
        EXPECT_EQ(centre != 0xFFFFFF, k.merged) << std::hex << centre;
        EXPECT_EQ(Asked(kKeepMerged), k.asked);
        EXPECT_EQ(labels.filter(" - ").size(), k.merged ? 1 : 0);
        if (!k.why.isEmpty())
            EXPECT_EQ(StatusText, QStringLiteral("Нічого не намальовано (об'єднане зображення): ") + k.why.arg(folder) +
                                      QStringLiteral(". Зберігати нічого."));
        target->CloseWindow(1);
    }
}

TEST_F(FolderMergeTest, StopsLeaveTheBitmapAndAskNothing)
{
    // Five files covering the whole target, each a flat colour.
    const QRgb colours[5] = {qRgb(10, 0, 0), qRgb(20, 0, 0), qRgb(30, 0, 0), qRgb(40, 0, 0), qRgb(50, 0, 0)};
    for (int i = 0; i < 5; ++i)
        WriteGeoFile(QStringLiteral("f%1.png").arg(i + 1), Flat(100, 100, colours[i]), 1, kTargetBox);
    struct Case {
        const char* what;
        QString stopAt;     // the status label on which the user stops
        int32_t onScreen;   // what the screen then shows
    } cases[] = {
        {"during the selection pass", "1/5 - " + folder + "/f1.png", 0xFFFFFF},
        {"while the third file is warped", "Об'єднання зображень... 3/5", 0x140000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ClearPrompts();
        PicDoc* target = WhiteTarget(100, 100);
        onLabel = [&](const QString& text) {
            if (text == k.stopAt)
                RunLevel = 0;
        };
        MergePictures(target, 0);
        onLabel = nullptr;
        EXPECT_EQ(Screen(target)(50, 50), k.onScreen);
        EXPECT_EQ(Bitmap(target)(50, 50), 0xFFFFFF);
        EXPECT_TRUE(AskedPrompts().isEmpty());
        EXPECT_EQ(StatusText, kStopped);
        target->CloseWindow(1);
    }
}

// Pictures that cannot be read leave their holes and the run goes on; its end
// names them (how many, the first five names and why) where a plain
// "Завершено." would have stood, with no message box of its own.
TEST_F(FolderMergeTest, UnreadPicturesAreNamedAtTheEnd)
{
    const QByteArray cut = CutPng();
    // A header declaring 20000 x 20000 pixels: refused before the decoder.
    QByteArray huge = cut;
    huge.replace(16, 8, QByteArray("\x00\x00\x4e\x20\x00\x00\x4e\x20", 8));
    const struct {
        const char* what;
        QStringList damaged;   // names of cut files
        bool withHuge;
        QString end;
    } cases[] = {
        {"a cut file and a huge one", {"b.png"}, true,
         QStringLiteral("Завершено з пропусками. Не прочитано зображень: 2 — b.png (пошкоджений файл), "
                        "z.png (завелике зображення).")},
        {"seven cut files", {"b1.png", "b2.png", "b3.png", "b4.png", "b5.png", "b6.png", "b7.png"}, false,
         QStringLiteral("Завершено з пропусками. Не прочитано зображень: 7 — b1.png (пошкоджений файл), "
                        "b2.png (пошкоджений файл), b3.png (пошкоджений файл), b4.png (пошкоджений файл), "
                        "b5.png (пошкоджений файл) та ще 2.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder = testsupport::scratchDir();
        MergeFolder = folder;
        ClearPrompts();
        WriteGeoFile("a.png", Flat(50, 50, qRgb(255, 0, 0)), 1, kTargetBox);
        for (const QString& name : c.damaged) {
            WriteGeoFile(name, Flat(50, 50, qRgb(0, 255, 0)), 1, kTargetBox);
            ASSERT_TRUE(testsupport::writeBytes(folder + "/" + name, cut));
        }
        if (c.withHuge) {
            WriteGeoFile("z.png", Flat(50, 50, qRgb(0, 0, 255)), 1, kTargetBox);
            ASSERT_TRUE(testsupport::writeBytes(folder + "/z.png", huge));
        }
        PicDoc* target = WhiteTarget(60, 60);
        MergePictures(target, 0);
        EXPECT_EQ(Bitmap(target)(30, 30), 0xFF0000);   // the whole file merged and kept
        ASSERT_EQ(AskedPrompts().size(), 1);
        EXPECT_EQ(AskedPrompts()[0].text, kKeepMerged);
        EXPECT_EQ(StatusText, c.end);
        target->CloseWindow(1);
    }
    // None of the files read: nothing drawn, so no keep question; the end names
    // them all.
    folder = testsupport::scratchDir();
    MergeFolder = folder;
    ClearPrompts();
    for (const char* name : {"b.png", "c.png", "d.png"}) {
        WriteGeoFile(name, Flat(50, 50, qRgb(0, 255, 0)), 1, kTargetBox);
        ASSERT_TRUE(testsupport::writeBytes(folder + "/" + name, cut));
    }
    {
        PicDoc* target = WhiteTarget(60, 60);
        MergePictures(target, 0);
        EXPECT_TRUE(AskedPrompts().isEmpty()) << AskedPrompts().value(0).text.toStdString();
        EXPECT_EQ(Bitmap(target)(30, 30), 0xFFFFFF);
        EXPECT_EQ(Screen(target)(30, 30), 0xFFFFFF);
        EXPECT_TRUE(StatusText.endsWith(QStringLiteral("Не прочитано зображень: 3 — b.png (пошкоджений файл), "
                                                       "c.png (пошкоджений файл), d.png (пошкоджений файл).")))
            << StatusText.toStdString();
        target->CloseWindow(1);
    }

    // A stop says its own end, and the pictures not read before it.
    folder = testsupport::scratchDir();
    MergeFolder = folder;
    ClearPrompts();
    for (const char* name : {"a.png", "c.png"})
        WriteGeoFile(name, Flat(50, 50, qRgb(255, 0, 0)), 1, kTargetBox);
    WriteGeoFile("b.png", Flat(50, 50, qRgb(0, 255, 0)), 1, kTargetBox);
    ASSERT_TRUE(testsupport::writeBytes(folder + "/b.png", cut));
    onLabel = [](const QString& text) {
        if (text.endsWith(QLatin1String(" 3/3")))
            RunLevel = 0;
    };
    PicDoc* target = WhiteTarget(60, 60);
    MergePictures(target, 0);
    onLabel = nullptr;
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_EQ(StatusText, kStopped + QStringLiteral(" Не прочитано зображень: 1 — b.png (пошкоджений файл)."));
}

// Each picture left unread is named with what became of its read, as a
// person's open of it would tell it in few words: the decoder that crashed on
// it, spent its processor time, was stopped from outside or ended by its box
// by the signal that ended it, a file of no picture type the program reads as
// such, and only a damaged file as damaged. (The stand-in decoders end by the
// signal the system ends a decoder with in each case.)
TEST_F(FolderMergeTest, EachUnreadPictureIsNamedWithWhatBecameOfItsRead)
{
    const QByteArray cut = CutPng();
    const struct {
        const char* what;
        const char* name;     // the picture beside a whole "a.png"
        QByteArray bytes;     // its bytes (empty: a whole PPM, read by the decoder)
        QByteArray decoder;   // how the stand-in decoder ends (empty: the program's own decoder)
        QString reason;
    } cases[] = {
        {"the decoder crashes on it", "b.ppm", {}, "kill -SEGV $$",
         QStringLiteral("програма читання аварійно завершилася (SIGSEGV)")},
        {"its decoder spends its processor time", "b.ppm", {}, "kill -XCPU $$",
         QStringLiteral("програма читання витратила весь відведений їй процесорний час (SIGXCPU)")},
        {"its decoder stopped from outside", "b.ppm", {}, "kill -STOP $$",
         QStringLiteral("програму читання призупинено ззовні (SIGSTOP)")},
        {"its decoder ended by its filter", "b.ppm", {}, "kill -SYS $$",
         QStringLiteral("програма читання спробувала заборонену дію (SIGSYS)")},
        {"its decoder wrote a file", "b.ppm", {}, "kill -XFSZ $$",
         QStringLiteral("програма читання спробувала записати файл (SIGXFSZ)")},
        {"no picture (a web page)", "b.png", "<!DOCTYPE html><html><body>Not found</body></html>\n", {},
         QStringLiteral("не вдається прочитати зображення")},
        {"damaged", "b.png", cut, {}, QStringLiteral("пошкоджений файл")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder = testsupport::scratchDir();
        MergeFolder = folder;
        MergeFileFilter = QStringLiteral("*.p*");
        ClearPrompts();
        WriteGeoFile("a.png", Flat(50, 50, qRgb(255, 0, 0)), 1, kTargetBox);
        WriteGeoFile(c.name, Flat(50, 50, qRgb(0, 255, 0)), 1, kTargetBox);
        if (!c.bytes.isEmpty())
            ASSERT_TRUE(testsupport::writeBytes(folder + "/" + c.name, c.bytes));
        if (!c.decoder.isEmpty())
            UseStandInDecoder(c.decoder);
        PicDoc* target = WhiteTarget(60, 60);
        MergePictures(target, 0);
        EXPECT_EQ(Bitmap(target)(30, 30), 0xFF0000);   // the whole file merged and kept
        EXPECT_EQ(StatusText, QStringLiteral("Завершено з пропусками. Не прочитано зображень: 1 — %1 (%2).")
                                  .arg(QLatin1String(c.name), c.reason));
        target->CloseWindow(1);
    }
}

// A companion that gives fewer corners than a map's four (a line missing, a line
// with one number) places its picture nowhere: the picture is left out of the
// merge and named at the end with its companion, and nothing is painted from a
// corner it never gave; a whole picture before it is merged as ever.
TEST_F(FolderMergeTest, AFolderPictureWhoseCompanionLacksCornersIsLeftOutAndNamed)
{
    constexpr GeoBox kBox{30.0f, 31.0f, 51.0f, 50.0f};
    const struct {
        const char* what;
        QByteArray dat;
        QString reason;
    } cases[] = {
        {"one corner line", "1\r\n30.2,50.8\r\n", QStringLiteral("кутів 1 з 4")},
        {"three corner lines", "2\r\n30.2,50.8\r\n30.8,50.8\r\n30.8,50.2\r\n", QStringLiteral("кутів 3 з 4")},
        {"one number a line", "1\r\n30.2\r\n30.8\r\n30.8\r\n30.2\r\n", QStringLiteral("кутів 0 з 4")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder = testsupport::scratchDir();
        MergeFolder = folder;
        ClearPrompts();
        WriteGeoFile("0.png", Flat(50, 50, qRgb(0, 255, 0)), 1, kBox);
        ASSERT_TRUE(Flat(50, 50, qRgb(255, 0, 0)).save(folder + "/a.png"));
        ASSERT_TRUE(testsupport::writeBytes(folder + "/a.dat", c.dat));
        PicDoc* target = GeoPicture(Flat(100, 100, qRgb(255, 255, 255)), 2, kBox);
        MergePictures(target, 0);
        const PixelArray merged = Bitmap(target);
        int notGreen = 0;
        for (int y = 1; y <= merged.height; ++y)
            for (int x = 1; x <= merged.width; ++x)
                notGreen += merged(x, y) != 0x00FF00;
        EXPECT_EQ(notGreen, 0) << "pixels painted from corners the companion never gave";
        EXPECT_EQ(labels.filter(" - ").filter("a.png").size(), 0) << "chosen for the merge";
        EXPECT_EQ(StatusText, QStringLiteral("Завершено з пропусками. Не прочитано зображень: 1 — a.png "
                                             "(неповний калібрувальний файл a.dat: %1).")
                                  .arg(c.reason));
        target->CloseWindow(1);
    }
}

TEST(MergeListingTest, RegularFilesOnlyMatchedAndSortedWithoutCase)
{
    const QString dir = testsupport::scratchDir();
    for (const char* n : {"b.PNG", "A.png", "c.png", ".hidden.png", "note.txt"})
        ASSERT_TRUE(testsupport::writeBytes(dir + "/" + n, "x"));
    ASSERT_TRUE(QDir(dir).mkdir("sub.png"));
    ASSERT_TRUE(QFile::link(dir + "/c.png", dir + "/link.png"));
    EXPECT_EQ(ListMergeFiles(dir, "*.png"), QStringList({dir + "/A.png", dir + "/b.PNG", dir + "/c.png"}));
}

class PictureSourceTest : public MergeTest {};

TEST_F(PictureSourceTest, ModesOnFlatPictures)
{
    struct Case {
        int16_t mode;
        double brightness;
        int src, dst, expected;
    } cases[] = {
        {0, 1.0, 77, 200, 77},
        {1, 1.0, 100, 50, 75},      // opacity = brightness / 2
        {1, 1.5, 100, 20, 80},
        {2, 1.0, 128, 128, 64},
        {3, 1.0, 0xF0, 0x3C, 0x30},
    };
    for (const Case& k : cases) {
        MergeBrightness = k.brightness;
        KeepWithoutAsking = true;
        PicDoc* src = GeoPicture(Flat(40, 30, qRgb(k.src, k.src, k.src)), 2, kTargetBox);
        PicDoc* dst = GeoPicture(Flat(40, 30, qRgb(k.dst, k.dst, k.dst)), 2, kTargetBox);
        SetMergedPicture(src, dst, k.mode, true, false);
        EXPECT_EQ(Bitmap(dst)(20, 15), k.expected * 0x010101) << "mode " << k.mode;
        src->CloseWindow(1);
        dst->CloseWindow(1);
    }
}

TEST_F(PictureSourceTest, SettingsNearWhiteAndKeeping)
{
    QImage image(60, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            image.setPixel(x, y, x < 30 ? qRgb(255, 253, 254) : qRgb(x * 3, y * 5, 100));
    MergeContrast = 3.0;
    MergeBrightness = 0.5;
    struct Case {
        const char* what;
        bool useSettings, nearWhite;
    } cases[] = {{"plain copy", false, false}, {"near white", true, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ClearPrompts();
        KeepWithoutAsking = true;
        PicDoc* src = GeoPicture(image, 2, kTargetBox);
        PicDoc* dst = GeoPicture(Flat(60, 40, qRgb(1, 2, 3)), 2, kTargetBox);
        SetMergedPicture(src, dst, 0, k.useSettings, k.nearWhite);
        EXPECT_TRUE(AskedPrompts().isEmpty());
        EXPECT_FALSE(KeepWithoutAsking);
        EXPECT_TRUE(dst->PicIsNew);
        const PixelArray got = Bitmap(dst);
        for (int y = 1; y <= 40; ++y)
            for (int x = 1; x <= 60; ++x) {
                const int32_t want = (k.nearWhite && x <= 30) ? 0x010203 : int32_t(image.pixel(x - 1, y - 1) & 0xFFFFFF);
                ASSERT_EQ(got(x, y), want) << x << "," << y;
            }
        src->CloseWindow(1);
        dst->CloseWindow(1);
    }
}

TEST_F(PictureSourceTest, ASourceWithoutBitmapMergesNothingAndAsksNothing)
{
    PicDoc* src = GeoPicture(Flat(20, 20, qRgb(0, 0, 0)), 2, kTargetBox);
    FreeDib(src->dib);
    src->dib = nullptr;
    PicDoc* dst = GeoPicture(Flat(20, 20, qRgb(9, 9, 9)), 2, kTargetBox);
    SetMergedPicture(src, dst, 0, false, false);
    EXPECT_EQ(Screen(dst)(10, 10), 0x090909);
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

}  // namespace
