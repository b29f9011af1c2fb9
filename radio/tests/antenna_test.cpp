#include "network/netmodel.h"
#include "radio/antenna.h"
#include "radio/linkgeometry.h"
#include "radio/settings_vars.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>

#include <clocale>
#include <cmath>
#include <string>

namespace {

// The fixture pattern: H(i) = 10 - i / 20, V(j) = -1 - j / 10 (all distinct).
double H(int i) { return 10 - i / 20.0; }
double V(int j) { return -1 - j / 10.0; }

QByteArray PatternFile(int lines, const char* end = "\r\n")
{
    QByteArray b;
    for (int l = 0; l < lines; ++l)
        b += QByteArray::number(l < 360 ? H(l) : V(l - 360), 'g', 6) + end;
    return b;
}

class AntennaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testsupport::scratchDir();
        AntennaFolder = folder + QLatin1Char('/');
        ResetAntennaPatternCache();
        ASSERT_TRUE(testsupport::writeBytes(folder + "/full.ant", PatternFile(720)));
    }
    void Write(const QString& name, const QByteArray& bytes) { ASSERT_TRUE(testsupport::writeBytes(folder + "/" + name, bytes)); }
    QString folder;
};

TEST_F(AntennaTest, IsotropicNames)
{
    for (const char* name : {"omni.ant", "OMNI.ANT", "Omni.Ant", ""}) {
        EXPECT_EQ(LoadAntennaPattern(QString::fromLatin1(name)), 0) << name;
        EXPECT_EQ(AntennaGain(123, 45, 10, 5, 0), 0);
    }
    EXPECT_EQ(AntennaPatternCache.LastSlot, 0);
}

TEST_F(AntennaTest, GainTowardDirections)
{
    const int slot = LoadAntennaPattern(QStringLiteral("full.ant"));
    ASSERT_EQ(slot, 1);
    struct Case { float az, el, antAz, tilt; double gain; } cases[] = {
        {0, 0, 0, 0, H(0)}, {90, 0, 0, 0, H(90)}, {270, 0, 0, 0, H(270)}, {359.5f, 0, 0, 0, (H(359) + H(0)) / 2},
        {0, 10, 0, 0, (H(0) - V(90)) * (1 - 10 / 90.0) + V(80)},
        {180, -30, 0, 0, (H(180) - V(270)) * (1 - 30 / 90.0) + V(240)},
        {0, 90, 0, 0, V(0)}, {77, 90, 200, 0, V(0)}, {0, -90, 0, 0, V(180)},
        {45, 10, 45, 10, H(0)},                // the pointing direction
        {135, 0, 90, 0, H(45)}, {90, 0, 90, 0, H(0)}, {90, 0, 0, 0, H(90)},   // the rotation follows the antenna
    };
    for (const Case& c : cases)
        EXPECT_NEAR(AntennaGain(c.az, c.el, c.antAz, c.tilt, slot), std::nearbyint(c.gain * 100) / 100, 1e-9)
            << c.az << "/" << c.el << " antenna " << c.antAz << "/" << c.tilt;

    // Interpolation within a cut, and nothing outside 0..360 or slots 1..15.
    EXPECT_NEAR(HorizontalGainAt(10.25, slot), H(10) * 0.75 + H(11) * 0.25, 1e-6);
    EXPECT_NEAR(HorizontalGainAt(359.5, slot), (H(359) + H(0)) / 2, 1e-6);
    EXPECT_NEAR(VerticalGainAt(359.5, slot), (V(359) + V(0)) / 2, 1e-6);
    for (double angle : {-0.01, 360.0, 400.0, std::nan("")})
        EXPECT_EQ(HorizontalGainAt(angle, slot), 0) << angle;
    EXPECT_EQ(VerticalGainAt(10, 0), 0);
    EXPECT_EQ(VerticalGainAt(10, 16), 0);
}

TEST_F(AntennaTest, FileReadingRules)
{
    // 541 lines: the back half of the vertical cut mirrors the front half.
    AntennaPattern p = ParseAntennaPattern(PatternFile(541));
    for (int a = 181; a < 360; ++a)
        ASSERT_FLOAT_EQ(p.Vertical[size_t(a)], float(V(360 - a))) << a;
    EXPECT_FLOAT_EQ(p.Vertical[180], float(V(180)));
    EXPECT_FLOAT_EQ(p.Vertical[360], float(V(0)));
    EXPECT_FLOAT_EQ(p.Horizontal[360], float(H(0)));

    // Line by line: LF or CR LF, blanks, decimal commas, trailing words, limits; an
    // empty vertical line above 180 mirrors, one below gives 0; a word gives 0.
    QByteArray b;
    const char* firstLines[] = {"12,5\r\n", "300\n", "-7 dB\r\n", "  4.5  \n", "abc\n", "-300\n", "1e1\n", "\n", ".5\n", "+2,25dB\n"};
    const float firstValues[] = {12.5f, 100, -7, 4.5f, 0, -100, 10, 0, 0.5f, 2.25f};
    for (const char* l : firstLines)
        b += l;
    for (int l = 10; l < 720; ++l) {
        const int j = l - 360;
        b += (j == 100 || j == 200 || j == 300) ? QByteArray("  \r\n") : j == 250 ? QByteArray("x\r\n") : QByteArray("3\r\n");
    }
    p = ParseAntennaPattern(b);
    for (size_t i = 0; i < std::size(firstValues); ++i)
        EXPECT_FLOAT_EQ(p.Horizontal[i], firstValues[i]) << firstLines[i];
    EXPECT_FLOAT_EQ(p.Vertical[100], 0);
    EXPECT_FLOAT_EQ(p.Vertical[200], 3);    // mirrors V(160)
    EXPECT_FLOAT_EQ(p.Vertical[300], 3);    // mirrors V(60)
    EXPECT_FLOAT_EQ(p.Vertical[250], 0);    // a word is not an empty line
    EXPECT_FLOAT_EQ(p.Vertical[360], 3);
}

TEST_F(AntennaTest, LongOrBinaryFilesStayInOneSlot)
{
    // Lines past the 720th are never read.
    QByteArray longFile = PatternFile(720);
    for (int i = 0; i < 5000; ++i)
        longFile += "55\n";
    const AntennaPattern a = ParseAntennaPattern(longFile), b = ParseAntennaPattern(PatternFile(720));
    EXPECT_EQ(a.Horizontal, b.Horizontal);
    EXPECT_EQ(a.Vertical, b.Vertical);

    // Binary bytes and one endless line: every value a number within the limits.
    QByteArray binary;
    for (int i = 0; i < 200000; ++i)
        binary += char((i * 7919 + i / 13) & 0xFF);
    QByteArray endless(3 << 20, '9');
    endless.prepend("7");
    Write("bin.ant", binary);
    Write("endless.ant", endless);
    for (const char* name : {"bin.ant", "endless.ant"}) {
        const int slot = LoadAntennaPattern(QString::fromLatin1(name));
        ASSERT_GE(slot, 1);
        for (float v : AntennaPatternCache.Patterns[size_t(slot)].Horizontal)
            ASSERT_TRUE(std::isfinite(v) && v >= -100 && v <= 100) << name;
        for (float v : AntennaPatternCache.Patterns[size_t(slot)].Vertical)
            ASSERT_TRUE(std::isfinite(v) && v >= -100 && v <= 100) << name;
    }
    EXPECT_FLOAT_EQ(AntennaPatternCache.Patterns[2].Horizontal[0], 100);
    EXPECT_FLOAT_EQ(AntennaPatternCache.Patterns[2].Horizontal[1], 0);
}

TEST_F(AntennaTest, SlotsTurnOverAndMissingFilesAreIsotropic)
{
    for (int i = 1; i <= 16; ++i) {
        QByteArray b = QByteArray::number(i) + "\r\n";
        Write(QStringLiteral("p%1.ant").arg(i), b);
    }
    for (int i = 1; i <= 15; ++i)
        ASSERT_EQ(LoadAntennaPattern(QStringLiteral("P%1.ANT").arg(i)), i);   // found whatever the case
    EXPECT_EQ(LoadAntennaPattern(QStringLiteral("p7.ant")), 7);              // no re-reading
    EXPECT_EQ(LoadAntennaPattern(QStringLiteral("p16.ant")), 1);
    EXPECT_EQ(LoadAntennaPattern(QStringLiteral("p1.ant")), 2);
    EXPECT_EQ(AntennaGain(0, 0, 0, 0, 2), 1);
    EXPECT_EQ(AntennaGain(0, 0, 0, 0, 1), 16);
    EXPECT_EQ(AntennaPatternCache.SlotFile[1], QStringLiteral("p16.ant"));

    // A missing file takes the next slot (3, which held p3) under its name, with the
    // isotropic antenna's cuts rather than p3's.
    ASSERT_EQ(AntennaGain(0, 0, 0, 0, 3), 3);
    EXPECT_EQ(LoadAntennaPattern(QStringLiteral("Ghost.ant")), 3);
    EXPECT_EQ(AntennaPatternCache.SlotFile[3], QStringLiteral("ghost.ant"));
    EXPECT_EQ(AntennaGain(0, 0, 0, 0, 3), 0);
    EXPECT_EQ(AntennaGain(200, -40, 10, 5, 3), 0);
    EXPECT_EQ(LoadAntennaPattern(QStringLiteral("ghost.ant")), 3);
}

TEST_F(AntennaTest, NetAntennaPointing)
{
    InitNetData(1, 3, 1);
    SystemAntenna(1) = QStringLiteral("  Full.ant ");
    Units(1).lat = 50;
    Units(1).lon = 30;
    Units(2).lat = 50.05f;    // north-east, 1 km higher
    Units(2).lon = 30.1f;
    Units(2).elevation = 1000;
    Units(3).lat = 49.9f;
    Units(3).lon = 29.95f;
    const int slot = LoadAntennaPattern(QStringLiteral("full.ant"));

    double az12, az21, az13, az31;
    UnitAzimuths(1, 2, az12, az21);
    UnitAzimuths(1, 3, az13, az31);
    const double el12 = UnitElevationAngle(1, 1, 2), el13 = UnitElevationAngle(1, 1, 3);
    ASSERT_GT(el12, 3);

    // Pointed at unit 2: the direction to unit 2 is the front, with its elevation.
    NetMemberAzimuth(1, 1) = 10002;
    EXPECT_NEAR(NetAntennaGain(1, 1, float(az12), float(el12)), H(0), 1e-9);
    EXPECT_NEAR(NetAntennaGain(1, 1, float(az13), float(el13)),
                AntennaGain(float(az13), float(el13), float(az12), float(el12), slot), 1e-9);
    EXPECT_NE(NetAntennaGain(1, 1, float(az12), 0), H(0));   // the tilt counts

    // Tenths of a degree.
    NetMemberAzimuth(1, 1) = 450;
    NetMemberTilt(1, 1) = 100;
    EXPECT_NEAR(NetAntennaGain(1, 1, 45, 10), H(0), 1e-9);

    // A pointing target that is no unit: azimuth 0, tilt 0.
    for (int16_t v : {int16_t(10000), int16_t(10004), int16_t(32767)}) {
        NetMemberAzimuth(1, 1) = v;
        EXPECT_NEAR(NetAntennaGain(1, 1, 90, 0), H(90), 1e-9) << v;
        EXPECT_NEAR(NetAntennaGain(1, 1, float(az13), float(el13)), AntennaGain(float(az13), float(el13), 0, 0, slot), 1e-9) << v;
    }

    // No system, net or unit: 0 dB.
    NetMemberSystem(1, 1) = 5;
    EXPECT_EQ(NetAntennaGain(1, 1, 0, 0), 0);
    EXPECT_EQ(NetAntennaGain(2, 1, 0, 0), 0);
    EXPECT_EQ(NetAntennaGain(1, 9, 0, 0), 0);
}

TEST_F(AntennaTest, AntennaList)
{
    for (const char* name : {"Yagi.ant", "b.ANT", "omni.ant", "notes.txt", "antless"})
        Write(QString::fromLatin1(name), "0\r\n");
    QDir().mkpath(folder + "/sub.ant");
    // Not patterns: a hidden file, a FIFO, a link to nothing and a link to a device.
    Write(QStringLiteral(".hidden.ant"), "0\r\n");
    ASSERT_EQ(mkfifo(QFile::encodeName(folder + "/pipe.ant").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(folder + "/gone.dat", folder + "/dead.ant"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), folder + "/null.ant"));
    QStringList items;
    FillAntennaList([&](const QString& item) { items << item; });
    EXPECT_EQ(items, (QStringList{"omni.ant", "b.ANT", "full.ant", "Yagi.ant"}));
}

}  // namespace

// Pattern files write "." as the decimal point on every system: a Ukrainian
// locale (decimal comma) in the C library must not cut "12.5" to 12.
TEST(AntennaPatternFile, NumbersReadTheSameUnderADecimalCommaLocale)
{
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "uk_UA.UTF-8"))
        GTEST_SKIP() << "the uk_UA.UTF-8 locale is not generated";
    QByteArray bytes;
    for (int i = 0; i < 720; ++i)
        bytes += i == 0 ? "12.5\r\n" : i == 1 ? "+1.25e1\n" : i == 2 ? "-0.75\n" : i == 3 ? "1e999\n" : "0\n";
    const AntennaPattern p = ParseAntennaPattern(bytes);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_FLOAT_EQ(p.Horizontal[0], 12.5f);
    EXPECT_FLOAT_EQ(p.Horizontal[1], 12.5f);
    EXPECT_FLOAT_EQ(p.Horizontal[2], -0.75f);
    EXPECT_FLOAT_EQ(p.Horizontal[3], 100.0f);
}
