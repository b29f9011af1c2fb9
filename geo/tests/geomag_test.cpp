// The World Magnetic Model evaluator against the model's published test values,
// and the declination call's answers when it has none.
#include "geo/geomag.h"
#include "platform/clock.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>

namespace {

const QString kCofPath = QStringLiteral(OVX_SOURCE_DIR "/progdata/WMM.COF");

// Returns an empty array when the file cannot be opened, so a missing file shows up as a parse
// failure in Shipped rather than as an error here.
QByteArray ShippedFile()
{
    QFile f(kCofPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed parse is recorded without stopping the test, and the struct is returned as the parser
// left it. Failures in later evaluations may therefore only follow from this one.
WmmCoefficients Shipped()
{
    WmmCoefficients c;
    EXPECT_TRUE(ParseWmmCoefficients(ShippedFile(), c));
    return c;
}

// The coefficient path and the source of the year are set through free functions and outlive a
// test, so the fixture points the call at the shipped file before each test and undoes both
// settings afterwards.
class DeclinationCall : public ::testing::Test {
protected:
    void SetUp() override { SetWmmCoefficientFile(kCofPath); }
    void TearDown() override
    {
        SetDecimalYearSource(nullptr);
        SetWmmCoefficientFile(QString());
    }
    // The year is captured by value, because the source is called long after this function has
    // returned.
    void At(double year) { SetDecimalYearSource([year] { return year; }); }
    // A copy of the shipped file changed by edit, used by the call.
    void UseEdited(const std::function<void(QByteArray&)>& edit)
    {
        QByteArray bytes = ShippedFile();
        edit(bytes);
        const QString path = testsupport::scratchDir() + QStringLiteral("/edited.cof");
        // A failed ASSERT leaves only this helper, not the calling test, which would then go on
        // with the file chosen before.
        ASSERT_TRUE(testsupport::writeBytes(path, bytes));
        // Every edit is written to the same path, so setting that path again must make the next
        // declination call read the file afresh. Without that, a case would be judged on the
        // coefficients of the case before it.
        SetWmmCoefficientFile(path);
    }
};

}  // namespace

// The test values published with the model ("The US/UK World Magnetic Model for
// 2025-2030", NOAA NCEI / British Geological Survey, table of test values): the
// declination is given to 0.01 degree.
TEST(Wmm, PublishedTestValues)
{
    struct Row {
        double year, heightKm, lat, lon, d;
    } rows[] = {
        {2025.0, 0, 80, 0, 1.28},     {2025.0, 0, 0, 120, -0.16},     {2025.0, 0, -80, 240, 68.78},
        {2025.0, 100, 80, 0, 0.85},   {2025.0, 100, 0, 120, -0.15},   {2025.0, 100, -80, 240, 68.21},
        {2027.5, 0, 80, 0, 2.59},     {2027.5, 0, 0, 120, -0.24},     {2027.5, 0, -80, 240, 68.49},
        {2027.5, 100, 80, 0, 2.16},   {2027.5, 100, 0, 120, -0.23},   {2027.5, 100, -80, 240, 67.93},
    };
    const WmmCoefficients c = Shipped();
    for (const Row& r : rows) {
        MagneticFieldValue v;
        ASSERT_TRUE(EvaluateWmm(c, r.year, r.heightKm, r.lat, r.lon, v)) << r.year << " " << r.lat;
        // The table rounds to 0.01, so a correct value may lie half a unit away: 1.28 stands for
        // 1.275 to 1.285. The extra 1e-9 keeps a value on that edge from failing through binary
        // rounding.
        EXPECT_NEAR(v.D, r.d, 0.005 + 1e-9) << r.year << " h " << r.heightKm << " at " << r.lat << ", " << r.lon;
    }
    // The components of the first row (0.1 nT in the table) catch a mistyped
    // coefficient that the declination might hide.
    MagneticFieldValue v;
    ASSERT_TRUE(EvaluateWmm(c, 2025.0, 0, 80, 0, v));
    EXPECT_NEAR(v.X, 6521.6, 0.2);
    EXPECT_NEAR(v.Y, 145.9, 0.2);
    EXPECT_NEAR(v.Z, 54791.5, 0.2);
}

TEST(Wmm, AnswersOnlyInsideItsDatesHeightsAndLatitudes)
{
    const WmmCoefficients c = Shipped();
    // The limits differ in kind: the start year 2025.0 belongs to the range and the end year
    // 2030.0 does not, while both height limits, -1 km and 850 km, are accepted. The poles
    // themselves are refused although 89.999 is taken, and a year that is NaN must be refused too.
    struct Case {
        double year, heightKm, lat;
        bool ok;
    } cases[] = {
        {2024.99, 0, 45, false}, {2025.0, 0, 45, true},   {2029.99, 0, 45, true},  {2030.0, 0, 45, false},
        {2026, -1.0, 45, true},  {2026, -1.001, 45, false}, {2026, 850, 45, true}, {2026, 850.1, 45, false},
        {2026, 0, 90, false},    {2026, 0, -90, false},   {2026, 0, 89.999, true}, {NAN, 0, 45, false},
    };
    for (const Case& k : cases) {
        MagneticFieldValue v;
        EXPECT_EQ(EvaluateWmm(c, k.year, k.heightKm, k.lat, 30, v), k.ok) << k.year << " " << k.heightKm << " " << k.lat;
        // The value is looked at only after an accepted case; what a refused call leaves in it is
        // not part of the test.
        if (k.ok)
            EXPECT_TRUE(std::isfinite(v.D));
    }
}

TEST_F(DeclinationCall, AnswersTheModelForTodayAtTheGroundElevation)
{
    At(2025.0);
    EXPECT_NEAR(MagneticDeclinationNow(80, 0, 0), 1.28, 0.005);
    At(2027.5);
    // The elevation is given in metres here but in kilometres to EvaluateWmm: 100000 m is the 100
    // km row of the published table, with 67.93 at latitude -80, longitude 240 in 2027.5.
    EXPECT_NEAR(MagneticDeclinationNow(-80, 240, 100000), 67.93, 0.005);
    // The window of validity through the injected date.
    for (double year : {2024.99, 2030.0}) {
        At(year);
        EXPECT_EQ(MagneticDeclinationNow(80, 0, 0), kNoDeclination) << year;
    }
    for (double year : {2025.0, 2029.99}) {
        At(year);
        // kNoDeclination lies above any real declination, so "less than" is enough to tell an
        // answer from none.
        EXPECT_LT(MagneticDeclinationNow(80, 0, 0), kNoDeclination) << year;
    }
    At(2026);
    EXPECT_EQ(MagneticDeclinationNow(90, 0, 0), kNoDeclination);
    // 900000 m is 900 km, above the model's ceiling of 850 km.
    EXPECT_EQ(MagneticDeclinationNow(45, 0, 900000), kNoDeclination);
    EXPECT_EQ(MagneticDeclinationNow(NAN, 0, 0), kNoDeclination);
}

TEST_F(DeclinationCall, AFileThatIsMissingOrNotTheModelGivesNone)
{
    At(2026);
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> edit;
    } cases[] = {
        {"another header", [](QByteArray& b) { b.replace("WMM-2025", "WMM-2020"); }},
        {"89 coefficient lines",
         [](QByteArray& b) {
             // The cut runs from the match up to and including the line feed, hence the + 1.
             // Leaving the line feed behind would test a broken line rather than a missing one.
             const int at = b.indexOf(" 12 12 ");
             b.remove(at, b.indexOf('\n', at) - at + 1);
         }},
        {"a field that is no number", [](QByteArray& b) { b.replace("-29351.8", "-29351.x"); }},
        {"no closing line", [](QByteArray& b) { b.truncate(b.indexOf("9999")); }},
        {"lines out of order", [](QByteArray& b) { b.replace("  2  0 ", "  2  9 "); }},
        {"empty", [](QByteArray& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        // Each edit starts from the shipped bytes, so the faults do not add up from case to case.
        UseEdited(c.edit);
        EXPECT_EQ(MagneticDeclinationNow(80, 0, 0), kNoDeclination) << c.what;
    }
    // The unchanged copy answers, with CR LF line ends too.
    UseEdited([](QByteArray&) {});
    EXPECT_LT(MagneticDeclinationNow(80, 0, 0), kNoDeclination);
    UseEdited([](QByteArray& b) { b.replace("\n", "\r\n"); });
    EXPECT_LT(MagneticDeclinationNow(80, 0, 0), kNoDeclination);

    SetWmmCoefficientFile(testsupport::scratchDir() + QStringLiteral("/missing.cof"));
    EXPECT_EQ(MagneticDeclinationNow(80, 0, 0), kNoDeclination);
}

TEST_F(DeclinationCall, TheFileIsReadOnceAtTheFirstCall)
{
    At(2026);
    const QString path = testsupport::scratchDir() + QStringLiteral("/once.cof");
    ASSERT_TRUE(testsupport::writeBytes(path, ShippedFile()));
    SetWmmCoefficientFile(path);
    const double first = MagneticDeclinationNow(50, 30, 0);
    // This has to stop the test on failure: two calls without an answer would both return
    // kNoDeclination and pass the comparison below.
    ASSERT_LT(first, kNoDeclination);
    QFile::remove(path);
    // Exact equality is right, since the same coefficients, date and position go through the same
    // arithmetic. With the file gone, the answer can come only from what the first call kept.
    EXPECT_EQ(MagneticDeclinationNow(50, 30, 0), first);
}
