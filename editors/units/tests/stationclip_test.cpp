// The station clipboard text: copy, the three paste forms and how a paste applies.
#include "editors/units/stationclip.h"
#include "testing/testsupport.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace stationclip;

namespace {

struct LocaleScope {
    explicit LocaleScope(const QLocale& l) : before(QLocale()) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(before); }
    QLocale before;
};

// A unit and its window as the paste sees them: the position, the elevation the
// data give at a position (dataElevation), the name box and the elevation box.
struct FakeUnit {
    float lon = 1, lat = 2, elevation = 77;
    float dataElevation = 0;
    QString name = QStringLiteral("Old");
    QString elevationBox = QStringLiteral("77");
    int finished = 0;
    PasteSteps Steps()
    {
        PasteSteps s;
        s.setPosition = [this](float x, float y) {
            lon = x;
            lat = y;
            elevation = dataElevation;
        };
        s.unitElevation = [this] { return elevation; };
        s.setName = [this](const QString& n) { name = n.trimmed().left(20); };
        s.setElevation = [this](const QString& t) {
            if (t == elevationBox)
                return;   // the box reports no change
            elevationBox = t;
            QString v = t;
            v.replace(QLatin1Char(','), QLatin1Char('.'));
            elevation = float(std::clamp(v.toDouble(), -999.0, 9999.0));
        };
        s.finish = [this] { ++finished; };
        return s;
    }
};

}  // namespace

TEST(StationClip, CopyTextInTheRegionalFormat)
{
    {
        const LocaleScope c(QLocale::c());
        EXPECT_EQ(CopyText(45.5f, -73.5f, 100.0f), QStringLiteral("45.5\t-73.5\t100\r\n"));
        EXPECT_EQ(CopyText(45.123f, 0.0f, 1234567.0f), QStringLiteral("45.123\t0\t1234567\r\n"));
        // A text copied under a decimal comma pastes the same under a decimal point:
        // the comma is never taken for digit grouping.
        const PasteReading r = ReadPaste(QStringLiteral("50,123\t-1,5\t7"));
        EXPECT_EQ(r.form, PasteForm::Tab);
        EXPECT_DOUBLE_EQ(r.lat.value_or(0), 50.123);
        EXPECT_DOUBLE_EQ(r.lon.value_or(0), -1.5);
    }
    const LocaleScope uk(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    // And the other way round.
    const PasteReading point = ReadPaste(QStringLiteral("50.123\t-1.5\t7"));
    EXPECT_DOUBLE_EQ(point.lat.value_or(0), 50.123);
    EXPECT_DOUBLE_EQ(point.lon.value_or(0), -1.5);
    const QString text = CopyText(45.5f, -73.5f, 1234.5f);
    EXPECT_EQ(text, QStringLiteral("45,5\t-73,5\t1234,5\r\n"));
    // Paste reads it back in the TAB form (a comma but no point).
    const PasteReading r = ReadPaste(text);
    EXPECT_EQ(r.form, PasteForm::Tab);
    EXPECT_EQ(r.lat.value_or(0), 45.5);
    EXPECT_EQ(r.lon.value_or(0), -73.5);
    EXPECT_EQ(r.elevationText, QStringLiteral("1234,5"));
}

TEST(StationClip, PasteTable)
{
    struct Case {
        const char* text;
        bool moves;
        float lat, lon;
        QString name;
        float elevation;   // after the paste, with no elevation data at the place
    };
    const Case cases[] = {
        {"45.5,-73.5", true, 45.5f, -73.5f, "Old", 0},
        {"45.5,-73.5,120", true, 45.5f, -73.5f, "Old", 120},
        {"45.5,-73.5,120,4", false, 2, 1, "Old", 77},
        {"45.5\t-73.5", true, 45.5f, -73.5f, "Old", 0},
        {"45.5\t-73.5\t1\r\n2\t99", true, 45.5f, -73.5f, "Old", 12},
        {"45.5\t-73.5\t12000", true, 45.5f, -73.5f, "Old", 9999},
        {"no tab here", false, 2, 1, "Old", 77},
        {"", false, 2, 1, "Old", 77},
        {"<Placemark><name>Hill</name><Point><coordinates>-73.5,45.5,250</coordinates></Point></Placemark>", true,
         45.5f, -73.5f, "Hill", 250},
        {"<Placemark><name>Hill</name><coordinates>-73.5,45.5</coordinates></Placemark>", true, 45.5f, -73.5f, "Hill",
         0},
        {"<placemark><coordinates>-73.5,45.5,250</coordinates></placemark>", true, 45.5f, -73.5f, "Old", 250},
        {"<Placemark><name>Only a name</name></Placemark>", false, 2, 1, "Only a name", 77},
        {"x <PLACEMARK><NAME>A &amp; B and more than twenty</NAME></PLACEMARK>", false, 2, 1, "A &amp; B and more t",
         77},
        // Positions that are no place on the earth move nothing and change nothing.
        {"nan\t30", false, 2, 1, "Old", 77},
        {"45\tinf", false, 2, 1, "Old", 77},
        {"95\t30", false, 2, 1, "Old", 77},
        {"-90.5\t30", false, 2, 1, "Old", 77},
        {"45.5,180.5", false, 2, 1, "Old", 77},
        {"1e300,1.5", false, 2, 1, "Old", 77},
        {"<Placemark><name>Far</name><coordinates>1e308,1e308</coordinates></Placemark>", false, 2, 1, "Old", 77},
        {"<Placemark><name>Far</name><coordinates>500,95</coordinates></Placemark>", false, 2, 1, "Old", 77},
        {"90\t-180", true, 90, -180, "Old", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeUnit u;
        const PasteReading r = ReadPaste(QString::fromUtf8(c.text));
        const bool applied = ApplyPaste(r, u.Steps());
        EXPECT_EQ(u.lat, c.lat);
        EXPECT_EQ(u.lon, c.lon);
        EXPECT_EQ(u.name, c.name);
        EXPECT_EQ(u.elevation, c.elevation);
        EXPECT_EQ(u.finished, applied ? 1 : 0);
        EXPECT_EQ(applied, c.moves || c.name != QLatin1String("Old"));
        EXPECT_EQ(r.refused, !applied && r.lat && r.lon && r.form != PasteForm::None);
    }
}

TEST(StationClip, PlacemarkAltitudeOnlyWhereNoDataAnswers)
{
    const QString text = QStringLiteral("<Placemark><name>Hill</name><coordinates>-73.5,45.5,250</coordinates></Placemark>");
    const PasteReading r = ReadPaste(text);
    // The elevation box shows the regional format.
    EXPECT_EQ(r.elevationText, QStringLiteral("250.0").replace(QLatin1Char('.'), QLocale().decimalPoint()));
    FakeUnit covered;
    covered.dataElevation = 312.25f;
    ApplyPaste(r, covered.Steps());
    EXPECT_EQ(covered.elevation, 312.25f);
    EXPECT_EQ(covered.name, QStringLiteral("Hill"));

    // Without a name the altitude always goes into the box.
    FakeUnit unnamed;
    unnamed.dataElevation = 312.25f;
    ApplyPaste(ReadPaste(QStringLiteral("<placemark><coordinates>-73.5,45.5,250</coordinates></placemark>")),
               unnamed.Steps());
    EXPECT_EQ(unnamed.elevation, 250.0f);

    // A box that already shows the text keeps the elevation found at the new place.
    FakeUnit same;
    same.dataElevation = 40;
    same.elevationBox = QStringLiteral("120");
    ApplyPaste(ReadPaste(QStringLiteral("45.5,-73.5,120")), same.Steps());
    EXPECT_EQ(same.elevation, 40.0f);

    // Coordinates are rounded to 12 decimals; the altitude text follows the region.
    const PasteReading fine = ReadPaste(QStringLiteral("<placemark><coordinates>1.00000000000049,2</coordinates></placemark>"));
    EXPECT_EQ(fine.lon.value_or(0), 1.0);
    const LocaleScope uk(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    EXPECT_EQ(ReadPaste(QStringLiteral("<placemark><coordinates>-73.5,45.5</coordinates></placemark>")).elevationText,
              QStringLiteral("0,0"));
}
