// Polar coverage on a flat map with the free-space engine: the disc, its area,
// sectors, the data file, net style, stops, failures and the log entry.
#include "coveragefixture.h"

#include "coverage/plots/polarcoverage.h"
#include "coverage/studies/runservices.h"
#include "network/netproject.h"
#include "platform/codepage.h"
#include "platform/promptsink.h"
#include "render/keep.h"
#include "render/legend.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "render/settings_vars.h"
#include "render/tests/legendswatch.h"
#include "shell/startup_settings.h"
#include "testing/localescope.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <cstdio>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

constexpr double kPiTest = 3.14159265358979323846;

struct PolarTest : ::testing::Test {
    std::unique_ptr<CoverageFixture> fx;
    void SetUp() override
    {
        fx = std::make_unique<CoverageFixture>(129, 2);
        BindCoverageServices();
        SetProgramFolder(scratchDir() + "/polar");
        QDir().mkpath(ProgramFolder());
        QFile::remove(ProgramFolder() + "/covlog.txt");
        PlotUnits = {1, 2, 1};
        AztMin = 0; AztMax = 360; AztInc = 1;
        DMax = 1000; DMin = 0.01f;
        CovDir = 0; CovAntDraw = 0;
        ThresholdMode = 1;
        AreaStyle = 1;
        ColorArea = 0x00FFFF;
        Contour = 0;
        PlotFlags = 0;
        PatternFile = "omni.ant";
        AntAzt = 0; AntElv = 0;
        CoverageLegendPosition = 0;
        LegendKind = 0;
        NetLineStyle = {175, 181, 129};
        KeepWithoutAsking = true;
        SaveIniSetting("NotAskGray", "1");
        ClearPrompts();
        SetStatus("");
    }
    void TearDown() override
    {
        KeepWithoutAsking = false;
        fx.reset();
    }
    // The low threshold in dBm that puts the disc edge at r km.
    static float LowForRadius(double r)
    {
        return float(-107 + (147 - CoverageFixture::FreeSpace(100, r)));
    }
    QString Log() const { return Cp1251ToString(readBytes(ProgramFolder() + "/covlog.txt")); }
};

}  // namespace

TEST_F(PolarTest, SingleColourDiscAreaAndLog)
{
    CovLow = LowForRadius(40);
    CovHigh = CovLow + 40;
    ASSERT_TRUE(PolarCoverage());
    fx->box->Image.save(scratchDir() + "/polar_disc.png");
    EXPECT_NEAR(NominalGainAB(), 147, 1e-3);
    // The edge within one step of 40 px east, west, north and south of (64, 64).
    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        EXPECT_EQ(fx->Pixel(64 + 38 * dx, 64 + 38 * dy), 0xFFFF00u) << dx << dy;
        EXPECT_EQ(fx->Pixel(64 + 42 * dx, 64 + 42 * dy), 0xFFFFFFu) << dx << dy;
    }
    EXPECT_EQ(fx->Pixel(64, 64), 0xFFFFFFu);   // the first step is never coloured
    const int pixels = fx->CountPixels(0xFFFF00);
    EXPECT_NEAR(pixels, kPiTest * 40 * 40, 0.05 * kPiTest * 40 * 40);
    const QString status = StatusText;
    ASSERT_TRUE(status.startsWith(QStringLiteral("Площа покриття = "))) << status.toStdString();
    const double area = status.section(' ', 3, 3).toDouble();
    EXPECT_NEAR(area, kPiTest * 40 * 40, 0.05 * kPiTest * 40 * 40);
    EXPECT_EQ(Log().section("\r\n", 1), QStringLiteral("Полярне покриття з центром на ") + Units(1).name
                                              + QStringLiteral("\r\n") + status + QStringLiteral(" на map.bmp\r\n"));
    EXPECT_EQ(fx->dimCalls, 1);   // a kept plot leaves no signal layer
    EXPECT_EQ(fx->sigInfo.CellStep, 0);
}

TEST_F(PolarTest, SectorRowsAndDataFile)
{
    CovLow = LowForRadius(30);
    CovHigh = CovLow + 40;
    PlotFlags = 0x1;
    struct Case { float mn, mx, inc; int radials; bool file; };
    for (const Case c : {Case{300, 60, 10, 13, true}, Case{45, 45, 1, 1, true}, Case{0, 360, 0.99f, 365, false}}) {
        AztMin = c.mn; AztMax = c.mx; AztInc = c.inc;
        const QString path = scratchDir() + "/polar_data.txt";
        QFile::remove(path);
        ClearPrompts();
        QueuePromptText(path);
        KeepWithoutAsking = true;
        ASSERT_TRUE(PolarCoverage());
        EXPECT_EQ(fx->calls, c.radials);
        fx->UseFreeSpace();
        if (!c.file) {
            EXPECT_FALSE(QFile::exists(path));
            EXPECT_TRUE(AskedPrompts().isEmpty());
            continue;
        }
        const QStringList lines = Cp1251ToString(readBytes(path)).split("\r\n", Qt::SkipEmptyParts);
        ASSERT_GT(lines.size(), 1);
        EXPECT_EQ(lines[0], "Azimuth(deg)\tDistance(Km)\tLatitude(deg)\tLongitude(deg)\tElevation(m)\tRx(dBm)\tMargin(dB)");
        QStringList azimuths;
        for (int i = 1; i < lines.size(); ++i) {
            const QStringList f = lines[i].split('\t');
            ASSERT_EQ(f.size(), 7) << lines[i].toStdString();
            if (azimuths.isEmpty() || azimuths.last() != f[0])
                azimuths << f[0];
        }
        EXPECT_EQ(azimuths.size(), c.radials);
        if (c.radials == 13) {
            EXPECT_EQ(azimuths.first(), QLocale().toString(300.0, 'f', 1));
            EXPECT_EQ(azimuths.last(), QLocale().toString(420.0, 'f', 1));
        }
        fx->box->Cls();
    }

    // The numbers follow the program's number format, as every other text does.
    QLocale::setDefault(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    AztMin = 300; AztMax = 60; AztInc = 10;
    const QString path = scratchDir() + "/polar_uk.txt";
    ClearPrompts();
    QueuePromptText(path);
    const bool ran = PolarCoverage();
    QLocale::setDefault(QLocale::c());
    ASSERT_TRUE(ran);
    const QStringList lines = Cp1251ToString(readBytes(path)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 1);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("300,0\t"))) << lines[1].toStdString();
}

// The data file in the C locale is the C library's fixed decimals ("%.1f" for the
// azimuth, "%.3f" for the distance, ...: "-" for the minus, no grouping); in every
// other locale it is the same bytes with its decimal comma, whatever minus sign the
// locale writes (U+2212 under sv_SE), so the program reads every file back.
TEST_F(PolarTest, DataFileBytesInEveryLocale)
{
    CovLow = LowForRadius(30);   // margins below zero beyond 30 km
    CovHigh = CovLow + 40;
    PlotFlags = 0x1;
    AztMin = 170; AztMax = 190; AztInc = 20;
    const int decimals[7] = {1, 3, 6, 6, 1, 2, 2};
    QByteArray inC;
    QStringList missing;
    for (const char* locale : kNumberLocales) {
        SCOPED_TRACE(locale);
        LocaleScope scope(locale);
        if (!scope.available()) {
            missing << QString::fromLatin1(locale);
            continue;
        }
        const QString path = scratchDir() + "/polar_" + QString::fromLatin1(locale) + ".txt";
        QFile::remove(path);
        ClearPrompts();
        QueuePromptText(path);
        KeepWithoutAsking = true;
        fx->box->Cls();
        ASSERT_TRUE(PolarCoverage());
        const QByteArray bytes = readBytes(path);
        const QList<QByteArray> lines = bytes.split('\n');
        ASSERT_GT(lines.size(), 20);
        if (QLocale().decimalPoint() == QLatin1String(".")) {
            inC = bytes;
            EXPECT_TRUE(bytes.contains("\t-")) << "negative levels and margins in the file";
            for (int i = 1; i + 1 < lines.size(); ++i) {
                const QList<QByteArray> f = lines[i].trimmed().split('\t');
                ASSERT_EQ(f.size(), 7) << lines[i].toStdString();
                for (int k = 0; k < 7; ++k) {
                    char printed[64];
                    std::snprintf(printed, sizeof printed, "%.*f", decimals[k], f[k].toDouble());
                    EXPECT_EQ(f[k], QByteArray(printed)) << lines[i].toStdString();
                }
            }
            continue;
        }
        ASSERT_FALSE(inC.isEmpty()) << "the C locale runs first";
        // The C file with the locale's separator between digits.
        EXPECT_EQ(bytes, localNumber(QString::fromLatin1(inC)).toLatin1());
    }
    if (!missing.isEmpty())
        GTEST_SKIP() << "not generated (scripts/install-deps makes them): " << missing.join(' ').toStdString();
}

TEST_F(PolarTest, NetStyleColoursByMargin)
{
    PlotFlags = 0x2000;
    ColorArea = 0;
    AreaStyle = 3;   // solid fill
    // A weak system (-10 dBm, 97 dB of gain) puts both limits on the picture.
    RadioSystems(1).TxPower = 0.0001f;   // -10 dBm: gain 97 dB
    ASSERT_TRUE(PolarCoverage());
    fx->box->Image.save(scratchDir() + "/polar_netstyle.png");
    auto radiusOf = [](double margin) { return std::pow(10.0, (97 - margin - 72.45) / 20); };
    const double green = radiusOf(3), yellow = radiusOf(-3);   // ~10.6 and ~21.2 km
    EXPECT_EQ(fx->Pixel(64 + int(green) - 2, 64), 0x00FF00u);
    EXPECT_EQ(fx->Pixel(64 + int(green) + 2, 64), 0xFFFF00u);
    EXPECT_EQ(fx->Pixel(64 + int(yellow) - 2, 64), 0xFFFF00u);
    EXPECT_EQ(fx->Pixel(64 + int(yellow) + 2, 64), 0xFF0000u);
}

TEST_F(PolarTest, StopsAndFailuresReturnFalseWithoutResults)
{
    CovLow = LowForRadius(40);
    CovHigh = CovLow + 40;
    PlotFlags = 0x1;
    fx->UseFreeSpace(1);
    EXPECT_FALSE(PolarCoverage());
    EXPECT_TRUE(AskedPrompts().isEmpty());
    EXPECT_FALSE(QFile::exists(ProgramFolder() + "/covlog.txt"));
    EXPECT_EQ(fx->dimCalls, 0);

    // A zero step and thresholds that cannot be converted are failures, not successes.
    fx->UseFreeSpace();
    AztInc = 0;
    EXPECT_FALSE(PolarCoverage());
    EXPECT_EQ(StatusText, QString::fromUtf8(kCoverageErrorStatus));
    AztInc = 1;
    NetMemberSystem(1, 2) = 7;
    EXPECT_FALSE(PolarCoverage());
    NetMemberSystem(1, 2) = 1;
    EXPECT_FALSE(QFile::exists(ProgramFolder() + "/covlog.txt"));

    // An engine failure colours nothing: every point counts as a 1000 dB loss.
    fx->box->Cls();
    fx->UseFreeSpace(0, true);
    QueuePromptButton(MsgAnswer::Ok);
    EXPECT_TRUE(PolarCoverage());
    EXPECT_EQ(fx->CountPixels(0xFFFF00), 0);
    EXPECT_FALSE(QFile::exists(ProgramFolder() + "/covlog.txt"));
}

TEST_F(PolarTest, EqualThresholdsGiveAStep)
{
    const LevelPaletteKeeper keeper;
    ColorArea = 0;
    CovLow = CovHigh = LowForRadius(30);
    RainbowNbCol = 12;
    UseLegendCheckPalette(0);
    ASSERT_TRUE(PolarCoverage());
    EXPECT_TRUE(LegendSwatches(1).Shows(11, fx->Pixel(64 + 25, 64)));
}

// A rainbow plot shows the colours of its own legend: the cells by the station
// the top level's, the last cells of the disc level 1's, and every cell between
// a level's colour; with the default palette (its weakest level blue, its
// strongest red) and with a colour file of all "0000FF" levels, painted red.
TEST_F(PolarTest, RainbowCellsShowTheColoursOfTheirLegend)
{
    const LevelPaletteKeeper keeper;
    ColorArea = 0;
    AreaStyle = 3;   // solid: cells below level 1 stay as they were
    RainbowNbCol = 12;
    CovLow = LowForRadius(40);
    CovHigh = LowForRadius(8);
    for (int palette = 0; palette < kLegendCheckPalettes; ++palette) {
        SCOPED_TRACE(palette);
        UseLegendCheckPalette(palette);
        fx->box->Cls();
        KeepWithoutAsking = true;
        ASSERT_TRUE(PolarCoverage());
        fx->box->Image.save(scratchDir() + QString("/polar_legend_%1.png").arg(palette));
        const LegendSwatches legend(1);
        ASSERT_EQ(legend.Count(), 11);
        EXPECT_TRUE(legend.Shows(11, fx->Pixel(64 + 4, 64))) << "4 km: above the high threshold";
        int x = 64 + 4;
        for (; x < 128 && fx->Pixel(x, 64) != 0xFFFFFFu; ++x)
            EXPECT_GE(legend.LevelShowing(fx->Pixel(x, 64)), 1) << x;
        EXPECT_NEAR(x - 64, 40, 2) << "the disc ends at the low threshold";
        EXPECT_TRUE(legend.Shows(1, fx->Pixel(x - 1, 64))) << "the disc's edge";
        if (palette == 1)
            EXPECT_EQ(fx->CountPixels(0xFF0000), fx->box->Image.width() * fx->box->Image.height()
                                                    - fx->CountPixels(0xFFFFFF));
    }
}

TEST_F(PolarTest, ReverseRadialOrderGivesTheSamePicture)
{
    CovLow = LowForRadius(40);
    CovHigh = CovLow + 20;
    ColorArea = 0;
    AreaStyle = 1 | 4;
    ASSERT_TRUE(PolarCoverage());
    const QImage forward = fx->box->Image.copy();
    // The same radials computed from the other end of the circle: 360 down to 0.
    fx->box->Cls();
    AztMin = 0; AztMax = 360; AztInc = 1;
    std::vector<std::vector<RadialPoint>> a, b;
    for (int i = 0; i <= 360; ++i) {
        RadialInput in;
        in.az = i; in.x0 = 64; in.y0 = 64; in.step = 1; in.limit = 90; in.ny = 128; in.stepMetres = 1000;
        in.baseGain = 147; in.unitA = 1; in.unitB = 2; in.net = 1;
        a.push_back(ComputeRadial(in));
    }
    for (int i = 360; i >= 0; --i) {
        RadialInput in;
        in.az = i; in.x0 = 64; in.y0 = 64; in.step = 1; in.limit = 90; in.ny = 128; in.stepMetres = 1000;
        in.baseGain = 147; in.unitA = 1; in.unitB = 2; in.net = 1;
        b.push_back(ComputeRadial(in));
    }
    for (int i = 0; i <= 360; ++i) {
        const auto& x = a[size_t(i)];
        const auto& y = b[size_t(360 - i)];
        ASSERT_EQ(x.size(), y.size());
        for (size_t j = 0; j < x.size(); ++j)
            ASSERT_EQ(x[j].margin, y[j].margin);
    }
    ASSERT_TRUE(PolarCoverage());
    EXPECT_EQ(fx->box->Image, forward);
}
