// The link details text: the four lines of a fixture link as exact strings under
// the C locale and under the Ukrainian one (decimal comma), the tables of model
// tags, statistics and reception words, the magnetic azimuth, and the lines kept
// when a computation has no propagation results of its own.
#include "linkprofile_support.h"

#include "geo/geomag.h"
#include "platform/clock.h"
#include "radio/linkdetails.h"
#include "radio/linkgeometry.h"
#include "platform/promptsink.h"
#include "runtime/engine.h"
#include "runtime/uitext/uitext.h"

#include <QFile>
#include <QRegularExpression>

using namespace linkfixture;

namespace {

const QLocale kC = QLocale::c();
const QLocale kUk(QLocale::Ukrainian, QLocale::Ukraine);

// The C text with the decimal point of every number turned into a comma.
QString Comma(QString text)
{
    // A match needs a digit on both sides of the point, so a full stop or an abbreviation would
    // stay as it is. "12.3 km (7.6 miles)" becomes "12,3 km (7,6 miles)", and "1.2Ф1" becomes
    // "1,2Ф1".
    static const QRegularExpression point(QStringLiteral("(\\d)\\.(\\d)"));
    return text.replace(point, QStringLiteral("\\1,\\2"));
}

// Gives a provider that ignores the position it is asked for, so a test can set the declination
// without a coefficient file or a date.
DeclinationProvider Fixed(double value)
{
    return [value](double, double, double) { return value; };
}

// Runs the text writer on hand-set global records, with no terrain and no propagation run. The
// records must agree with each other: 10 intervals of 1230 m make the 12.3 km of Distance, and the
// two horizon distances add up to 45 km, more than 0.9 of the link, which selects the single
// obstacle wording when there is no line of sight. A test changes one or two fields and calls
// Write again.
class DetailsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLanguage();
        InitNetData(1, 2, 1);
        // The names carry blanks on both sides on purpose; the expected first line has plain "A і
        // B", so the writer has to trim both ends.
        Units(1).name = QStringLiteral("  A                 ");
        Units(2).name = QStringLiteral("B                   ");
        // The profile, results and propagation block are globals shared by the tests, so each is
        // reset in full before its fields are set; otherwise a value from an earlier test could
        // show up in the text.
        PathProfile.Heights.fill(0);
        PathProfile.Heights[1] = 10;
        PathProfile.Heights[2] = 1230;
        LinkResultsRecord& r = LinkResults;
        r = LinkResultsRecord{};
        r.Distance = 12.3;
        r.AzimuthAB = 90;
        r.AzimuthBA = 270;
        r.ElevationAB = -0.045;
        r.ElevationBA = 0.01;
        r.MinHeight = 100;
        r.MaxHeight = 250.5f;
        r.WorstClearance = 1.2f;
        r.WorstClearanceDistance = 3.4f;
        r.SystemGainAB = 150;
        r.SystemGainBA = 148.5;
        r.PathGainA = 7.5;
        r.PathGainB = 2;
        PropParamsBlock& p = PropParams;
        p = PropParamsBlock{};
        p.Frequency = 146;
        p.LineOfSight = 1;
        p.PathLoss = 150.5;
        p.FreeSpaceLoss = 117.6;
        p.ObstacleLoss = -3.2;
        p.VariabilityMode = 1;
        p.PctTime = 50;
        p.PctLocation = 90;
        p.PctSituation = 70;
        p.HorizonDistanceA = 20000;
        p.HorizonDistanceB = 25000;
        // Emptied so that text written by an earlier test cannot satisfy a comparison here.
        LinkDetailsLines = {};
        LinkLossItems = {};
    }
    // Writes the details for units 1 and 2 on net 1 and returns copies of the four lines, so a
    // result can be kept and compared after a later write. The defaults leave out the magnetic
    // azimuth and use the decimal point, whatever the machine's locale is.
    QStringList Write(const DeclinationProvider& decl = Fixed(kNoDeclination), const QLocale& locale = QLocale::c())
    {
        EXPECT_TRUE(WriteLinkDetails(10, 1, 2, 1, decl, locale));
        return {LinkDetailsLines[0], LinkDetailsLines[1], LinkDetailsLines[2], LinkDetailsLines[3]};
    }
};

// Ends before the elevation angle because the magnetic azimuth, when there is one, goes between
// the two; the tests append the rest.
const QString kLine1 = QStringLiteral(" Відстань між A і B є 12.3 km (7.6 miles)\r\n Істинний північний азимут = 90.00°");
// Two values here are derived. The statistics item is what remains of the path loss after the
// other items: 150.5 - 117.6 + 3.2 - 0 - 0 = 36.1 dB. The worst reception takes the weaker
// direction: 148.5 - 150.5 = -2.0 dB, hence "2.0 dB нижче". The 90 % of locations set in SetUp is
// absent because variability mode 1 shows time and situations only.
const QString kLine4 = QStringLiteral(
    " Середня частота 146.000 MHz\r\n Вільне місце = 117.6 dB, Перешкода = -3.2 dB TR, Місто = 0.0 dB, Ліс = 0.0 dB,"
    " Статистика = 36.1 dB\r\n Загальне згасання при поширенні = 150.5 dB\r\n Виграш системи від A до B = 150.0 dB\r\n"
    " Підсилення системи від B до A = 148.5 dB\r\n Найгірший прийом на 2.0 dB нижче необхідний рівень сигналу\r\n"
    " 50.000% часу, 70.000% ситуацій");

}  // namespace

TEST_F(DetailsTest, TheFourLinesInBothLocales)
{
    // Checked first, since a different degree sign would make the long comparisons below fail
    // without showing the cause.
    ASSERT_EQ(DegreeSign, QStringLiteral("°"));
    // The second line is the height difference 250.5 - 100 = 150.5 m. The third gives the
    // clearance in units of the first Fresnel zone, with no blank before "km".
    const QStringList expected = {
        kLine1 + QStringLiteral(", Кут місця = -0.0450°"),
        QStringLiteral(" Перепад висот місцевості = 150.5 m"),
        QStringLiteral(" Режим поширення = пряма видимість, мінімальний зазор 1.2Ф1 на 3.4km"),
        kLine4,
    };
    EXPECT_EQ(Write(Fixed(kNoDeclination), kC), expected);
    QStringList uk;
    // The Ukrainian lines are made from the C ones, so the test also demands that the locale
    // changes nothing but the decimal sign.
    for (const QString& line : expected)
        uk << Comma(line);
    EXPECT_EQ(Write(Fixed(kNoDeclination), kUk), uk);
    EXPECT_TRUE(uk[0].contains(QStringLiteral("12,3 km (7,6 miles)")));
    // The system locale is the default.
    EXPECT_TRUE(WriteLinkDetails(10, 1, 2, 1, Fixed(kNoDeclination)));
    // The result depends on the machine running the test, so the expected line is picked by the
    // system's decimal sign.
    EXPECT_EQ(LinkDetailsLines[0], QLocale::system().decimalPoint() == QStringLiteral(",") ? uk[0] : expected[0]);
}

TEST_F(DetailsTest, MagneticAzimuthOnlyWithADeclination)
{
    // An easterly declination is subtracted from the true azimuth: 90 - 5 = 85.
    EXPECT_EQ(Write(Fixed(5.0))[0],
              kLine1 + QStringLiteral(", Магнітний північний азимут = 85.00°, Кут місця = -0.0450°"));
    // Brought into 0..360.
    LinkResults.AzimuthAB = 2;
    // 2 - 5 = -3 degrees, which has to appear as 357.
    EXPECT_TRUE(Write(Fixed(5.0))[0].contains(QStringLiteral("Магнітний північний азимут = 357.00°")));
    LinkResults.AzimuthAB = 90;
    const QString plain = kLine1 + QStringLiteral(", Кут місця = -0.0450°");
    // From here on, five ways of having no usable declination must give the same line with the
    // magnetic part left out: 1000, a larger number, not-a-number, a provider that throws, and an
    // empty provider.
    EXPECT_EQ(Write(Fixed(1000))[0], plain);
    EXPECT_EQ(Write(Fixed(2500))[0], plain);
    EXPECT_EQ(Write(Fixed(std::nan("")))[0], plain);
    // The exception has to be caught inside the writer. If it got out, the test would end here and
    // the user would lose the whole text over one optional value.
    EXPECT_EQ(Write([](double, double, double) -> double { throw std::runtime_error("no library"); })[0], plain);
    EXPECT_EQ(Write(DeclinationProvider())[0], plain);
    // The call gets unit A's latitude, longitude and ground elevation.
    Units(1).lat = 48.5f;
    // 48.5 and 24.25 have exact binary forms, so the values can be compared for equality below
    // even after passing through float.
    Units(1).lon = 24.25f;
    Units(1).elevation = 812;
    double seen[3] = {};
    // Returning 1000 keeps the azimuth out of the text; only the arguments matter. The array
    // starts at zero, so a provider that is not called fails the checks.
    Write([&seen](double lat, double lon, double elev) {
        seen[0] = lat, seen[1] = lon, seen[2] = elev;
        return 1000.0;
    });
    EXPECT_EQ(seen[0], 48.5);
    EXPECT_EQ(seen[1], 24.25);
    EXPECT_EQ(seen[2], 812);
}

TEST_F(DetailsTest, PropagationModeAndClearance)
{
    // Any line of sight value other than 0 gives the direct wording, even with the scatter flag
    // set (second case). At 0 the flag chooses between diffraction and scatter, and the sum of the
    // horizons between one obstacle and two horizons: 11071 m is above 0.9 of the link, 11000 m is
    // below. The clearance is printed without its sign and with one decimal, so -2.26 reads 2.3
    // and 0.04 reads 0.0.
    struct Case {
        int los, scatter;
        double horizons;  // sum of the two horizon distances, m (0.9 L = 11070 m, give or take its rounding)
        float worst;
        const char* line3;
    } cases[] = {
        {1, 0, 45000, 1.2f, " Режим поширення = пряма видимість, мінімальний зазор 1.2Ф1 на 3.4km"},
        {2, 1, 45000, -1.2f, " Режим поширення = пряма видимість, мінімальний зазор 1.2Ф1 на 3.4km"},
        {0, 0, 45000, -1.2f, " Режим поширення = дифракція, одиночна перешкода, 1.2Ф1 на 3.4km"},
        {0, 1, 11071, 0.04f, " Режим поширення = розкид, одиночна перешкода, 0.0Ф1 на 3.4km"},
        {0, 0, 11000, -2.26f, " Режим поширення = дифракція, подвійний горизонт, 2.3Ф1 на 3.4km"},
    };
    for (const Case& c : cases) {
        PropParams.LineOfSight = c.los;
        PropParams.Scatter = c.scatter;
        // Split evenly because the table gives only the sum, and the wording depends on the sum.
        PropParams.HorizonDistanceA = c.horizons / 2;
        PropParams.HorizonDistanceB = c.horizons / 2;
        LinkResults.WorstClearance = c.worst;
        EXPECT_EQ(Write()[2], QString::fromUtf8(c.line3)) << c.los << " " << c.horizons;
    }
}

TEST_F(DetailsTest, ModelTags)
{
    // The tag shows which model produced the obstacle loss. A worst clearance of -1 or less gives
    // ITM whatever the line of sight; above that, line of sight 1 gives TR and the values 0 and 2
    // give Mix. Mode 1 turns TR into TRI and adds the interference remark, which also comes with
    // Mix. Mode 2 has no tag at any clearance shown here.
    struct Case {
        int mode, los;
        float worst;
        const char* item1;
        bool interference;
    } cases[] = {
        {0, 1, -0.5f, "Перешкода = -3.2 dB TR", false},
        {1, 1, -0.5f, "Перешкода = -3.2 dB TRI", true},
        {0, 2, -0.5f, "Перешкода = -3.2 dB Mix", false},
        {1, 0, 0.3f, "Перешкода = -3.2 dB Mix", true},
        {0, 1, -1.0f, "Перешкода = -3.2 dB ITM", false},
        {0, 0, -1.5f, "Перешкода = -3.2 dB ITM", false},
        {2, 1, 0.5f, "Перешкода = -3.2 dB", false},
        {2, 0, -3.0f, "Перешкода = -3.2 dB", false},
    };
    for (const Case& c : cases) {
        PropParams.PropagationMode = c.mode;
        PropParams.LineOfSight = c.los;
        LinkResults.WorstClearance = c.worst;
        const QString line4 = Write()[3];
        EXPECT_EQ(LinkLossItems[1], QString::fromUtf8(c.item1)) << c.mode << " " << c.los << " " << c.worst;
        // The comma and the next label are part of the search, so a surplus tag after the expected
        // one would be noticed.
        EXPECT_TRUE(line4.contains(LinkLossItems[1] + QStringLiteral(", Місто")));
        // The remark has to stand between the total loss and the line break, and must be absent in
        // the cases without interference.
        EXPECT_EQ(line4.contains(QStringLiteral("150.5 dB (режим інтерференції (оптимістичний))\r\n")), c.interference);
    }
}

TEST_F(DetailsTest, LossItemsSplitAtTheirEqualsSign)
{
    // With these losses the remainder is 140 - 117.6 + 3.2 - 4.2 - 1.5 = 19.9 dB.
    PropParams.UrbanLoss = 4.2;
    PropParams.ForestLoss = 1.5;
    PropParams.PathLoss = 140;
    Write();
    const char* labels[] = {"Вільне місце", "Перешкода", "Місто", "Ліс", "Статистика"};
    const char* values[] = {"117.6 dB", "-3.2 dB TR", "4.2 dB", "1.5 dB", "19.9 dB"};
    for (int i = 0; i < 5; ++i) {
        // Each item must hold " = " exactly once, so that splitting it yields one label and one
        // value.
        const QStringList parts = LinkLossItems[size_t(i)].split(QStringLiteral(" = "));
        ASSERT_EQ(parts.size(), 2) << i;
        EXPECT_EQ(parts[0], QString::fromUtf8(labels[i]));
        EXPECT_EQ(parts[1], QString::fromUtf8(values[i]));
    }
    EXPECT_TRUE(LinkLossItems[5].isEmpty());
    // Statistics are signed: a negative remainder.
    PropParams.PathLoss = 100;
    Write();
    // 100 - 117.6 + 3.2 - 4.2 - 1.5 = -20.1; the remainder is neither cut off at zero nor shown
    // without its sign.
    EXPECT_EQ(LinkLossItems[4], QStringLiteral("Статистика = -20.1 dB"));
}

TEST_F(DetailsTest, WorstReceptionStatisticsAndWarnings)
{
    LinkResults.SystemGainAB = 150;
    LinkResults.SystemGainBA = 150;
    // Margins from -0.5 to 0.5 inclusive count as matching the required level. The decision uses
    // the unrounded margin: 0.51 is already above, although it prints as 0.5.
    struct Reception {
        double margin;
        const char* words;
    } reception[] = {
        {-0.5, "відповідає"},        {0.5, "відповідає"},          {0, "відповідає"},
        {-2.34, "на 2.3 dB нижче"},  {0.51, "на 0.5 dB вище"},     {12.96, "на 13.0 dB вище"},
    };
    for (const Reception& c : reception) {
        // Both directions have a gain of 150 dB here, so this loss makes the worst margin equal to
        // the one in the table.
        PropParams.PathLoss = 150 - c.margin;
        EXPECT_TRUE(Write()[3].contains(QStringLiteral(" Найгірший прийом ") + QString::fromUtf8(c.words)
                                        + QStringLiteral(" необхідний рівень сигналу\r\n ")))
            << c.margin;
    }
    // Hundreds in the mode do not change the wording: 101 reads like 1 and 203 like 3. Each text
    // starts with the line break, so an extra percentage in front of the expected ones fails the
    // test.
    struct Statistics {
        int mode;
        const char* text;
    } statistics[] = {
        {0, "\r\n 70.000% ситуацій"},
        {1, "\r\n 50.000% часу, 70.000% ситуацій"},
        {2, "\r\n 50.000% часу, 70.000% ситуацій"},
        {3, "\r\n 50.000% часу, 90.000% місць, 70.000% ситуацій"},
        {101, "\r\n 50.000% часу, 70.000% ситуацій"},
        {203, "\r\n 50.000% часу, 90.000% місць, 70.000% ситуацій"},
    };
    for (const Statistics& c : statistics) {
        PropParams.VariabilityMode = c.mode;
        EXPECT_TRUE(Write()[3].endsWith(QString::fromUtf8(c.text))) << c.mode;
    }
    PropParams.VariabilityMode = 0;
    // Zero and negative codes add no warning line; the statistics must remain the end of the text.
    for (int code : {0, -2}) {
        PropParams.WarningCode = code;
        EXPECT_TRUE(Write()[3].endsWith(QStringLiteral("70.000% ситуацій"))) << code;
    }
    PropParams.WarningCode = 3;
    EXPECT_TRUE(Write()[3].endsWith(QStringLiteral("70.000% ситуацій\r\n Увага 3")));
}

TEST_F(DetailsTest, AntennaPartOnlyWithAPatternFile)
{
    LinkResults.AzimuthAB = 45;
    LinkResults.ElevationAB = -1.234;
    QString line4 = Write()[3];
    // Without a pattern file the next line follows the gain directly, with no empty brackets.
    EXPECT_TRUE(line4.contains(QStringLiteral("Виграш системи від A до B = 150.0 dB\r\n Підсилення")));
    SystemAntenna(1) = QStringLiteral("file");
    line4 = Write()[3];
    // Each direction shows the angles and the gain at its own end: A with 45.0 and -1.23 degrees
    // and 7.5 dBi, B with its own values below. The elevation has two decimals here but four in
    // the first line.
    EXPECT_TRUE(line4.contains(QStringLiteral(
        "Виграш системи від A до B = 150.0 dB ( file при 45.0 °-1.23° підсилення = 7.5 dBi )\r\n Підсилення")));
    EXPECT_TRUE(line4.contains(QStringLiteral(
        "Підсилення системи від B до A = 148.5 dB ( file при 270.0 °0.01° підсилення = 2.0 dBi )\r\n Найгірший")));
    EXPECT_TRUE(Write(Fixed(kNoDeclination), kUk)[3].contains(QStringLiteral("( file при 45,0 °-1,23° підсилення = 7,5 dBi )")));
}

TEST_F(DetailsTest, NoNetSaysSoAndNoProfileWritesNothing)
{
    // A missing net counts as a written text, so the result is true; false is kept for a profile
    // that is too short.
    EXPECT_TRUE(WriteLinkDetails(10, 1, 2, 0, Fixed(5)));
    EXPECT_EQ(LinkDetailsLines[0], QStringLiteral(" Неможливо показати деталі"));
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(LinkDetailsLines[size_t(i)].isEmpty());

    // A profile of one interval (or none) ran no propagation model: the lines of the
    // link before stay, never the new pair's names beside the old link's losses.
    const QStringList before = Write();
    // The new name and the declination of 5 would both change the first line, so a rewrite could
    // not go unnoticed.
    Units(2).name = QStringLiteral("Charlie");
    for (int n : {1, 0}) {
        EXPECT_FALSE(WriteLinkDetails(n, 1, 2, 1, Fixed(5)));
        EXPECT_EQ(QStringList({LinkDetailsLines[0], LinkDetailsLines[1], LinkDetailsLines[2], LinkDetailsLines[3]}),
                  before);
    }
}

// Through the link computation into the offscreen picture.
class DetailsThroughTheLink : public RidgeLink {
protected:
    // The year source and the coefficient file are global settings; they are cleared here so that
    // a later test does not compute with the date or model of this one.
    void TearDown() override
    {
        RidgeLink::TearDown();
        SetDecimalYearSource(nullptr);
        SetWmmCoefficientFile(QString());
    }
};

TEST_F(DetailsThroughTheLink, ComputesDrawsAndDescribes)
{
    LinkDetailsText(1, 2, 1, Fixed(kNoDeclination), kC);
    PictureBox& pic = LinkPictureStandIn();
    // The scale leaves half a percent of the 80 intervals free on each side: 0.005 * 80 = 0.4, so
    // it starts at -0.4 and is 80.8 wide.
    EXPECT_DOUBLE_EQ(pic.ScaleLeft(), -0.4);
    EXPECT_DOUBLE_EQ(pic.ScaleWidth(), 80.8);
    EXPECT_TRUE(LinkDetailsLines[0].startsWith(QStringLiteral(" Відстань між Alpha і Bravo є 80.0 km (49.7 miles)")));
    EXPECT_TRUE(LinkDetailsLines[2].startsWith(QStringLiteral(" Режим поширення = дифракція, подвійний горизонт, ")));
    EXPECT_TRUE(LinkDetailsLines[3].startsWith(QStringLiteral(" Середня частота 146.000 MHz\r\n Вільне місце = 113.2 dB")));
    ASSERT_EQ(arrows.size(), 1u);

    // Units in adjacent cells: no profile; the lines are those of the link before.
    const auto before = LinkDetailsLines;
    LinkDetailsText(1, 3, 1, Fixed(5), kC);
    EXPECT_EQ(LinkDetailsLines, before);

    // No net: the picture is still scaled in profile positions.
    pic.Scale(0, 0, 1, 1);
    LinkDetailsText(1, 2, 0, Fixed(5), kC);
    EXPECT_EQ(LinkDetailsLines[0], QStringLiteral(" Неможливо показати деталі"));
    // The line was filled by the first link, so finding it empty shows that the case without a net
    // clears the old text.
    EXPECT_TRUE(LinkDetailsLines[3].isEmpty());
    EXPECT_DOUBLE_EQ(pic.ScaleLeft(), -0.4);
    EXPECT_DOUBLE_EQ(pic.ScaleWidth(), 80.8);
}

TEST_F(DetailsThroughTheLink, MagneticAzimuthFromTheWorldMagneticModel)
{
    SetWmmCoefficientFile(QStringLiteral(OVX_SOURCE_DIR "/progdata/WMM.COF"));
    // A fixed year keeps the declination the same on whatever day the test runs.
    SetDecimalYearSource([] { return 2025.0; });
    RidgeMap(0, 80);
    Units(1).lat = 80;
    Units(1).lon = 0;
    Units(1).elevation = 0;
    PlaceUnit(2, 90, 50);
    LinkDetailsText(1, 2, 1);
    static const QRegularExpression azimuths(QStringLiteral("Істинний північний азимут = ([0-9.,]+)°, "
                                                            "Магнітний північний азимут = ([0-9.,]+)°"));
    const QRegularExpressionMatch m = azimuths.match(LinkDetailsLines[0]);
    ASSERT_TRUE(m.hasMatch()) << LinkDetailsLines[0].toStdString();
    const double trueAz = QString(m.captured(1)).replace(',', '.').toDouble();
    const double magneticAz = QString(m.captured(2)).replace(',', '.').toDouble();
    // The published 1.28 degrees at (80, 0) for 2025.0, within the texts' rounding.
    EXPECT_NEAR(trueAz - magneticAz, 1.28, 0.015);
    // Only one rounded text takes part here, so the tolerance is smaller: 0.005 for the text and
    // 0.005 for the published figure. Above, two texts are compared, which gives 0.015.
    EXPECT_NEAR(LinkResults.AzimuthAB - magneticAz, 1.28, 0.01);
}

// One link end to end with the program's own propagation engine: the ridge hides
// B from A, so the model reports a path beyond line of sight, fills a loss at every
// point, and the details describe that.
TEST_F(DetailsThroughTheLink, TheLoadedEngineDescribesTheRidgeLink)
{
    const QString folder = QStringLiteral(OVX_PROGRAM_DIR);
    if (!QFile::exists(folder + QStringLiteral("/libovxeng32.so")))
        GTEST_SKIP() << "engine library not built";
    LinkMarginEngine = nullptr;
    EngineFolder = folder;
    EngineUnload();
    ClearPrompts();
    LinkDetailsText(1, 2, 1, Fixed(kNoDeclination), kC);
    // A failed engine call raises a prompt, so an empty list means that the library was found and
    // ran.
    EXPECT_TRUE(AskedPrompts().isEmpty());
    const int n = int(PathProfile.Heights[1]);
    ASSERT_EQ(n, 80);
    EXPECT_EQ(PropParams.LineOfSight, 0);
    EXPECT_GT(double(PropParams.PathLoss), double(PropParams.FreeSpaceLoss));
    // The upper bound also rules out the 1000 dB that a failed run leaves as path loss.
    EXPECT_LT(double(PropParams.PathLoss), 300);
    // Point losses start at index 3, so point n lies at n + 3; a value there shows that the engine
    // filled the list up to the far end.
    EXPECT_GT(PathProfile.PointLoss[size_t(n) + 3], 0);
    EXPECT_LT(LinkResults.WorstClearance, -1);
    EXPECT_TRUE(LinkDetailsLines[2].startsWith(QStringLiteral(" Режим поширення = дифракція, "))
                || LinkDetailsLines[2].startsWith(QStringLiteral(" Режим поширення = розкид, ")));
    // Follows from the clearance below -1 checked above, which selects this tag.
    EXPECT_TRUE(LinkLossItems[1].endsWith(QStringLiteral(" ITM")));
    const double margin = std::min(LinkResults.SystemGainAB, LinkResults.SystemGainBA) - PropParams.PathLoss;
    EXPECT_TRUE(LinkDetailsLines[3].contains(margin < -0.5 ? QStringLiteral(" нижче необхідний") : QStringLiteral("необхідний")));
    ASSERT_EQ(arrows.size(), 1u);
    EngineFolder.clear();
    EngineUnload();
}
