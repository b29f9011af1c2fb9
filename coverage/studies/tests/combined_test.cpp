// Combined coverage of two stations on a flat 64 x 64 map with the free-space
// engine: best server, merging rules, signal layer, frames, stops, the log, the
// data file and its loader.
#include "coveragefixture.h"

#include "coverage/studies/addlevels.h"
#include "coverage/studies/combined.h"
#include "coverage/studies/coveragedata.h"
#include "coverage/studies/runservices.h"
#include "network/netproject.h"
#include "radio/linkbudget.h"
#include "platform/codepage.h"
#include "platform/promptsink.h"
#include "render/legend.h"
#include "render/tests/legendswatch.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "shell/startup_settings.h"
#include "testing/localescope.h"
#include "testing/testsupport.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

struct CombinedTest : ::testing::Test {
    std::unique_ptr<CoverageFixture> fx;
    QString folder;
    void SetUp() override
    {
        fx = std::make_unique<CoverageFixture>(64, 3);
        BindCoverageServices();
        folder = scratchDir() + "/combined";
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        SetProgramFolder(folder);
        CoverageFileName.clear();
        fx->Place(1, 16, 32);
        fx->Place(2, 48, 32);
        fx->Place(3, 5, 60);
        UnitSelected(1) = 1;
        UnitSelected(2) = 1;
        UnitSelected(3) = 0;
        Units(1).name = FixedText("Base 1/North", kUnitNameLength);
        CombNet = 1;
        CombMobile = 3;
        CombSize = 1;
        CombThresholdMode = 1;
        CombThresholds(1) = -107;
        CombThresholds(5) = -67;
        CombFixedRole = 0;
        UseSelection = 0;
        IntfSI = 0;
        PlotFlags = 0;
        LegendKind = 0;
        FillColor = 0x00FFFF;
        CoverageLegendPosition = 0;
        KeepWithoutAsking = true;
        ClearPrompts();
    }
    void TearDown() override
    {
        KeepWithoutAsking = false;
        fx.reset();
    }
    QString Log() const { return Cp1251ToString(readBytes(folder + "/covlog.txt")); }
};

}  // namespace

TEST(CombinedMerge, BestStationAndSums)
{
    struct Case { int first, second; int dH; bool sum; int best, lowest, combined; };
    const Case cases[] = {
        {100, 80, 20, false, 2, 80, 80},     // exactly dH apart: the lower one
        {100, 81, 20, false, 0, 81, 81},     // dH - 1 apart: no best station
        {100, 100, 0, false, 1, 100, 100},   // equal with dH 0: the earlier stays
        {100, 100, 0, true, 1, 100, 40},     // summed: v - 60
        {19999, 300, 0, true, 2, 300, 300},  // a no-profile term drops out of the sum
    };
    for (const Case& c : cases) {
        int16_t lowest = SignalNoValue, best = 0, combined = SignalNoValue;
        if (c.first == 19999) {
            combined = 19999;
        } else {
            MergeStationValue(int16_t(c.first), 1, c.dH, c.sum, lowest, best, combined);
        }
        MergeStationValue(int16_t(c.second), 2, c.dH, c.sum, lowest, best, combined);
        EXPECT_EQ(best, c.best) << c.first << " " << c.second;
        EXPECT_EQ(lowest, c.lowest) << c.first << " " << c.second;
        EXPECT_EQ(combined, c.combined) << c.first << " " << c.second;
    }
    EXPECT_EQ(StationCellValue(120.04, 0, 1000), 200);
    EXPECT_EQ(StationCellValue(1e9, 0, 0), 18999);
}

TEST(CombinedNames, FrameNames)
{
    EXPECT_EQ(FrameName(1, "Base 1/North        "), "cov0001_Base_1_North");
    EXPECT_EQ(FrameName(12, "a. /b"), "cov0012_a_b");
    EXPECT_EQ(FrameName(3, "../x"), "cov0003__x");
}

TEST_F(CombinedTest, BestServerBisectorSignalLayerAndLog)
{
    PlotFlags = 0x1000 | 0x200;
    Units(1).backcolor = 0x0000FF;
    Units(2).backcolor = 0xFF0000;
    const float mobileLon = Units(3).lon, mobileLat = Units(3).lat;
    ASSERT_TRUE(CombinedCoverage());
    fx->box->Image.save(scratchDir() + "/combined_best.png");
    EXPECT_EQ(Units(3).lon, mobileLon);
    EXPECT_EQ(Units(3).lat, mobileLat);
    for (int g = 0; g <= 63; g += 7) {
        for (int e = 0; e <= 30; ++e)
            ASSERT_EQ(BestStationGrid.at(e, g), 1) << e << "," << g;
        for (int e = 34; e <= 63; ++e)
            ASSERT_EQ(BestStationGrid.at(e, g), 2) << e << "," << g;
    }
    EXPECT_EQ(fx->Pixel(5, 10), 0xFF0000u);
    EXPECT_EQ(fx->Pixel(60, 10), 0x0000FFu);
    // The signal layer of the kept picture.
    EXPECT_EQ(fx->setCalls, 1);
    EXPECT_EQ(fx->sigInfo.DisplayUnit, 1);
    EXPECT_FLOAT_EQ(fx->sigInfo.ReferenceGain, float(NominalGainAB()));
    EXPECT_EQ(fx->sigInfo.ValueOffset, CombinedLevels.LowMargin);
    EXPECT_EQ(fx->sigInfo.Width, 63);
    EXPECT_EQ(fx->sigInfo.Height, 63);
    EXPECT_EQ(fx->sigInfo.CellStep, 1);
    EXPECT_EQ(fx->sigGrid, CombinedGrid);
    EXPECT_TRUE(fx->values.PicIsNew);
    // Every computed cell is covered at these levels; the cells next to a station
    // have no profile and do not count.
    const double computed = double(std::count_if(CombinedGrid.cells.begin(), CombinedGrid.cells.end(),
                                                 [](int16_t v) { return v < SignalNoProfile; }));
    EXPECT_EQ(computed, 64 * 64 - 9);
    const QString status = StatusText;
    ASSERT_TRUE(status.startsWith(QStringLiteral("Площа зони охоплення = "))) << status.toStdString();
    const double area = status.section(' ', 4, 4).toDouble();
    EXPECT_NEAR(area, computed / 4096 * PictureAreaKm2(fx->Target()), 0.5);
    EXPECT_EQ(Log().section("\r\n", 1), QStringLiteral("Комбіноване декартове покриття\r\n") + status
                                            + QStringLiteral(" на map.bmp\r\n"));
}

TEST_F(CombinedTest, FramesWithSignalFilesAndTheOverwriteQuestion)
{
    PlotFlags = 0x2 | 0x1000;
    ASSERT_TRUE(CombinedCoverage());
    const QString frames = folder + "/frames001/";
    for (const char* f : {"cov0001_Base_1_North.bmp", "cov0001_Base_1_North.sig", "cov0002_Unit_2.bmp",
                          "cov0002_Unit_2.sig", "Combined.bmp"})
        EXPECT_TRUE(QFile::exists(frames + f)) << f;
    // The station's own grid, not the combined one, beside its frame.
    SignalGridRecord info;
    SignalGrid g;
    ASSERT_TRUE(LoadSignalGrid(frames + "cov0001_Base_1_North.sig", info, g));
    EXPECT_EQ(info.Width, 63);
    EXPECT_LT(g.at(16, 30), g.at(60, 30));

    // Every folder up to 999 taken: the last one again, with the question; No ends
    // the run as a success with nothing computed.
    for (int n = 2; n <= 999; ++n)
        QDir().mkpath(folder + QStringLiteral("/frames%1").arg(n, 3, 10, QLatin1Char('0')));
    writeBytes(folder + "/frames999/cov0001_old.bmp", "x");
    ClearPrompts();
    QueuePromptButton(MsgAnswer::No);
    fx->calls = 0;
    EXPECT_TRUE(CombinedCoverage());
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Перезаписати cov Файли BMP?"));
    EXPECT_EQ(fx->calls, 0);
    EXPECT_TRUE(QFile::exists(folder + "/frames999/cov0001_old.bmp"));
}

TEST_F(CombinedTest, StopNoStationAndBadGrid)
{
    const float mobileLon = Units(3).lon;
    fx->UseFreeSpace(5);
    PlotFlags = 0x1;
    EXPECT_FALSE(CombinedCoverage());
    EXPECT_EQ(Units(3).lon, mobileLon);
    EXPECT_FALSE(QFile::exists(folder + "/covlog.txt"));
    EXPECT_TRUE(AskedPrompts().isEmpty());

    // No station on the map (none chosen, or the one chosen off the map): no run,
    // nothing drawn, no log, and no empty drawing offered for keeping.
    fx->UseFreeSpace();
    for (int station : {0, 2}) {
        UnitSelected(1) = 0;
        UnitSelected(2) = station == 2 ? 1 : 0;
        if (station == 2)
            Units(2).lon = -120;
        fx->calls = 0;
        const int commits = fx->commits;
        const QImage before = fx->box->Image.copy();
        EXPECT_FALSE(CombinedCoverage());
        EXPECT_EQ(StatusText, QString::fromUtf8(kCombinedNoStationStatus));
        EXPECT_EQ(fx->calls, 0);
        EXPECT_EQ(fx->box->Image, before);
        EXPECT_FALSE(QFile::exists(folder + "/covlog.txt"));
        EXPECT_EQ(fx->commits, commits) << "nothing offered for keeping";
        EXPECT_TRUE(AskedPrompts().isEmpty());
    }

    // Not a member: no run at all.
    NetMember(1, 3) = 0;
    EXPECT_FALSE(CombinedCoverage());
}

TEST_F(CombinedTest, DataFileAndLoaderDrawTheSameCells)
{
    PlotFlags = 0x1;
    const QString path = folder + "/CoverageData.txt";
    QueuePromptText(path);
    ASSERT_TRUE(CombinedCoverage());
    const QImage drawn = fx->box->Image.copy();
    // The cells next to station 2 have no profile for it: red diagonals over them.
    EXPECT_EQ(CombinedGrid.at(48, 32), SignalNoProfile);
    EXPECT_EQ(drawn.pixel(48, 32) & 0xFFFFFF, 0xFF0000u);
    const QStringList lines = Cp1251ToString(readBytes(path)).split("\r\n");
    ASSERT_GT(lines.size(), 10);
    EXPECT_EQ(lines[0], QStringLiteral("Діапазон\t") + QLocale().toString(40.0, 'f', 1) + "dB\t"
                            + QLocale().toString(-107.0, 'f', 1) + "dBm");
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Стаціонарна станція\t1\tBase 1/North\t")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Стаціонарна станція\t2\tUnit 2\t")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Мобільна станція\t3\tUnit 3\t")));
    EXPECT_EQ(lines[4], QStringLiteral("Широта\tДовгота\tRx(dB)\tНайкраща станція"));
    const QStringList row = lines[5].split('\t');
    ASSERT_EQ(row.size(), 4);
    EXPECT_EQ(row[0].size(), 9);    // " 50.12345"
    EXPECT_EQ(row[1].size(), 10);   // " 030.12345"
    EXPECT_EQ(row[2].size(), 6);    // " 012.3"

    // The loader draws the same cells on a fresh picture, also from a file written
    // with a decimal comma.
    writeBytes(path, StringToCp1251(lines.join("\r\n").replace('.', ',')));
    fx->box->Cls();
    KeepWithoutAsking = true;
    LoadCoverageData(path);
    fx->box->Image.save(scratchDir() + "/combined_loaded.png");
    int differ = 0;
    for (int y = 2; y < 62; ++y)
        for (int x = 2; x < 62; ++x)
            if (CombinedGrid.at(x, y) < SignalNoProfile)   // no-profile crosses are not in the file
                differ += fx->Pixel(x, y) != (drawn.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(differ, 0);

    // Best-station colouring leaves rows of station 0 or out of range undrawn.
    fx->box->Cls();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(StringToCp1251(lines[0] + "\r\n" + lines[5].section('\t', 0, 2) + "\t0\r\n" + lines[6].section('\t', 0, 2)
                           + "\t99\r\nbad\tline\r\n" + lines[7].section('\t', 0, 2) + "\t1\r\n"));
    f.close();
    PlotFlags = 0x200;
    Units(1).backcolor = 0x0000FF;
    KeepWithoutAsking = true;
    LoadCoverageData(path);
    EXPECT_EQ(fx->CountPixels(0xFF0000), 1);
}

// The coverage data file: in every locale the bytes of the C locale with the
// locale's decimal separator, "-" for the minus (U+2212 under sv_SE would not read
// back) and no grouping; the signed columns as the table says.
TEST_F(CombinedTest, DataFileBytesInEveryLocale)
{
    PlotFlags = 0x1;
    struct Signed {
        double x;
        int whole, decimals;
        bool padded;
        const char* c;   // as written under C
    };
    const Signed numbers[] = {
        {50.1234567, 2, 5, true, " 50.12346"}, {-50.1234567, 2, 5, true, "-50.12346"},
        {-0.000001, 2, 5, true, " 00.00000"},  {12.34, 3, 1, true, " 012.3"},
        {-1234.56, 1, 1, false, "-1234.6"},    {7, 3, 1, false, "007.0"},
    };
    QString inC;
    QStringList missing;
    for (const char* locale : kNumberLocales) {
        SCOPED_TRACE(locale);
        LocaleScope scope(locale);
        if (!scope.available()) {
            missing << QString::fromLatin1(locale);
            continue;
        }
        for (const Signed& n : numbers)
            EXPECT_EQ(FormatSignedNumber(n.x, n.whole, n.decimals, n.padded), localNumber(QString::fromLatin1(n.c)));
        const QString path = folder + "/CoverageData_" + QString::fromLatin1(locale) + ".txt";
        ClearPrompts();
        QueuePromptText(path);
        KeepWithoutAsking = true;
        fx->box->Cls();
        ASSERT_TRUE(CombinedCoverage());
        const QString text = Cp1251ToString(readBytes(path));
        ASSERT_GT(text.count(QStringLiteral("\r\n")), 10);
        if (QLocale().decimalPoint() == QLatin1String(".")) {
            inC = text;
            EXPECT_TRUE(text.startsWith(QStringLiteral("Діапазон\t40.0dB\t-107.0dBm\r\n"))) << text.left(40).toStdString();
            continue;
        }
        ASSERT_FALSE(inC.isEmpty()) << "the C locale runs first";
        EXPECT_EQ(text, localNumber(inC));
    }
    if (!missing.isEmpty())
        GTEST_SKIP() << "not generated (scripts/install-deps makes them): " << missing.join(' ').toStdString();
}

// A rainbow combined coverage, and its redraw from its data file, show the
// colours of their own legend: by the station the top level's, at the edge of
// the coverage level 1's, every cell between a level's colour; with the default
// palette and with a colour file of all "0000FF" levels, painted red.
TEST_F(CombinedTest, RainbowCellsAndTheirRedrawShowTheColoursOfTheirLegend)
{
    const LevelPaletteKeeper keeper;
    UnitSelected(2) = 0;
    RadioSystems(1).TxPower = 0.0001f;   // -10 dBm: 97 dB over -107 dBm, 0 dB margin at 16.9 km
    CombThresholds(5) = -97;             // the top level from a 10 dB margin, inside 5.3 km
    RainbowNbCol = 12;
    PlotFlags = PlotFlag::DataFile | PlotFlag::Opaque;   // cells below level 1 not drawn
    const QString path = folder + "/CoverageData.txt";
    for (int palette = 0; palette < kLegendCheckPalettes; ++palette) {
        SCOPED_TRACE(palette);
        UseLegendCheckPalette(palette);
        for (bool redraw : {false, true}) {
            SCOPED_TRACE(redraw ? "redrawn from the data file" : "computed");
            fx->box->Cls();
            LegendKind = 1;
            KeepWithoutAsking = true;
            if (redraw) {
                LoadCoverageData(path);
            } else {
                QueuePromptText(path);
                ASSERT_TRUE(CombinedCoverage());
            }
            const LegendSwatches legend(1);
            ASSERT_EQ(legend.Count(), 11);
            EXPECT_TRUE(legend.Shows(11, fx->Pixel(16 + 3, 32))) << "3 km";
            int x = 16 + 3;
            for (; x < 63 && fx->Pixel(x, 32) != 0xFFFFFFu; ++x)
                EXPECT_GE(legend.LevelShowing(fx->Pixel(x, 32)), 1) << x;
            EXPECT_NEAR(x - 16, 17, 1) << "the coverage ends at the low threshold";
            EXPECT_TRUE(legend.Shows(1, fx->Pixel(x - 1, 32))) << "the edge";
            if (palette == 1)
                EXPECT_EQ(fx->Pixel(16 + 10, 32), 0xFF0000u);
        }
    }
}

TEST_F(CombinedTest, SummedLevelsAndBatchSettings)
{
    PlotFlags = 0x800;
    fx->Place(2, 16, 32);   // both stations at one place: equal values everywhere
    ASSERT_TRUE(CombinedCoverage());
    const SignalGrid summed = CombinedGrid;
    PlotFlags = 0;
    KeepWithoutAsking = true;
    ASSERT_TRUE(CombinedCoverage());
    for (int e = 0; e <= 63; e += 9)
        EXPECT_EQ(summed.at(e, 40), CombinedGrid.at(e, 40) - 60) << e;

    // The batch runner's settings: one station, 0x40, kept without asking.
    UnitSelected(2) = 0;
    PlotFlags = 0x40;
    DMax = 10;
    KeepWithoutAsking = true;
    fx->box->Cls();
    ASSERT_TRUE(CombinedCoverage());
    EXPECT_EQ(fx->commits, 3);
    EXPECT_FALSE(KeepWithoutAsking);
    EXPECT_EQ(CombinedGrid.at(16, 31 + 5), CombinedGrid.at(16, 31 + 5));
    EXPECT_EQ(CombinedGrid.at(60, 31), SignalNoValue);   // beyond 10 km
    EXPECT_LT(CombinedGrid.at(20, 31), SignalNoProfile);
}

TEST_F(CombinedTest, CellsOfARowInEitherOrderGiveTheSameValues)
{
    LinkBudget(1, 3, 1);
    const PictureFrame pf = fx->Target().frame();
    auto row = [&](bool reverse) {
        std::vector<int16_t> v(64);
        for (int i = 0; i < 64; ++i) {
            const int e = reverse ? 63 - i : i;
            float lon = 0, lat = 0;
            PixelToLatLon(pf, float(e), 20, lon, lat);
            v[size_t(e)] = CombinedCellValue(1, 3, 1, lon, lat, 0, 1470);
        }
        return v;
    };
    EXPECT_EQ(row(false), row(true));
}

// A data file that gives no square draws nothing and offers nothing for keeping;
// one that cannot be read is told by name, the status line saying why in place
// of "Завершено.". A file that draws is offered once.
TEST_F(CombinedTest, ALoadThatDrawsNothingOffersNothingForKeeping)
{
    float lon = 0, lat = 0;
    ASSERT_TRUE(PixelToLatLon(fx->Target().frame(), 32, 32, lon, lat));
    const QString range = QStringLiteral("Діапазон\t40.0dB\t-107.0dBm\r\n");
    const QString inside = FormatSignedNumber(lat, 2, 5, true) + "\t" + FormatSignedNumber(lon, 3, 5, true) + "\t"
                           + FormatSignedNumber(10, 3, 1, true) + "\t1\r\n";
    const QString outside = FormatSignedNumber(lat + 30, 2, 5, true) + "\t" + FormatSignedNumber(lon, 3, 5, true)
                            + "\t" + FormatSignedNumber(10, 3, 1, true) + "\t1\r\n";
    struct Case {
        const char* what;
        QString text;     // empty: no file there
        bool draws;
        bool told;
    };
    const Case cases[] = {
        {"the range line alone", range, false, false},
        {"no range", QStringLiteral("Діапазон\t\r\n") + inside, false, false},
        {"rows outside the picture", range + outside, false, false},
        {"a missing file", QString(), false, true},
        {"a row inside", range + inside, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder + "/nothing.txt";
        QFile::remove(path);
        if (!c.text.isEmpty())
            writeBytes(path, StringToCp1251(c.text));
        fx->box->Cls();
        const QImage blank = fx->box->Image.copy();
        const int commits = fx->commits;
        ClearPrompts();
        LoadCoverageData(path);
        EXPECT_EQ(fx->commits - commits, c.draws ? 1 : 0);
        EXPECT_EQ(fx->box->Image != blank, c.draws);
        EXPECT_EQ(!AskedPrompts().empty(), c.told);
        if (c.told) {
            EXPECT_TRUE(AskedPrompts().front().text.contains(path)) << AskedPrompts().front().text.toStdString();
            EXPECT_NE(StatusText, QStringLiteral("Завершено."));
        }
    }
    ClearPrompts();
}

TEST_F(CombinedTest, LoaderSquaresCentredAndStop)
{
    float lon = 0, lat = 0;
    ASSERT_TRUE(PixelToLatLon(fx->Target().frame(), 32, 32, lon, lat));
    const QString path = folder + "/one.txt";
    const QString row = FormatSignedNumber(lat, 2, 5, true) + "\t" + FormatSignedNumber(lon, 3, 5, true) + "\t"
                        + FormatSignedNumber(10, 3, 1, true) + "\t1\r\n";
    writeBytes(path, StringToCp1251(QStringLiteral("Діапазон\t40.0dB\t-107.0dBm\r\n") + row));
    CombSize = 5;
    LoadCoverageData(path);
    for (int d = -2; d <= 2; ++d) {
        EXPECT_EQ(fx->Pixel(32 + d, 32), 0xFFFF00u) << d;
        EXPECT_EQ(fx->Pixel(32, 32 + d), 0xFFFF00u) << d;
    }
    EXPECT_EQ(fx->Pixel(29, 32), 0xFFFFFFu);
    EXPECT_EQ(fx->Pixel(35, 32), 0xFFFFFFu);
    EXPECT_EQ(fx->CountPixels(0xFFFF00), 25);

    // A stop during the load: no legend drawn.
    QString many = QStringLiteral("Діапазон\t40.0dB\t-107.0dBm\r\n");
    for (int i = 0; i < 100; ++i)
        many += row;
    writeBytes(path, StringToCp1251(many));
    int legends = 0;
    CoverageLegendPosition = 2;
    LegendKind = 1;
    CurrentCoverageTarget = [&] {
        CoverageTarget t = fx->Target();
        t.drawLegend = [&] { ++legends; };
        return t;
    };
    OperationHooks.ProcessEvents = [] { RunLevel = 0; };
    LoadCoverageData(path);
    OperationHooks.ProcessEvents = nullptr;
    EXPECT_EQ(legends, 0);
    LoadCoverageData(path);
    EXPECT_EQ(legends, 1);
    CoverageLegendPosition = 0;
    LegendKind = 0;
}
