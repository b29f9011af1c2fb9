// The GPS parameters window's values: loading and copying back with the limits.
#include "livefixture.h"

#include "live/gpsform.h"

// Each row types one text into one field of freshly loaded form values, applies the form and reads
// the matching setting back, so it checks both the parsing and the limits of that field. Settings
// are not reset between rows: the other fields carry over what earlier rows applied.
TEST_F(LiveFeed, GpsFormLimitsAsTheWindowDoes)
{
    struct Case {
        const char* field;
        QString text;
        double expected;
    };
    // Text without a leading number ends where 0 would: "abc" gives play its lower limit 0.2, "x"
    // gives draw 2, and "COM3" gives serial 0.
    const std::vector<Case> cases = {
        {"play", "0", 0.2},       {"play", "25", 10},     {"play", "abc", 0.2},  {"ttl", "40", 31},
        {"ttl", "-3", 0},         {"port", "0", 1},       {"port", "70000", 65535}, {"port", "3500.6", 3501},
        {"tx", "1", 2},           {"tx", "5000", 3600},   {"draw", "x", 2},      {"draw", "12.5", 12.5},
        {"hostPort", "99999", 65535}, {"serial", "300", 300}, {"serial", "COM3", 0},
        // Either decimal separator, in every locale; a leading number still counts.
        {"play", "1,5", 1.5},     {"play", "1.5", 1.5},   {"play", "0,5", 0.5},  {"tx", "2,5", 2.5},
        {"draw", "7 s", 7},       {"port", "3500,6", 3501},
        // A whole number typed with a half: to the even neighbour, as every other
        // box of the program takes it.
        {"ttl", "2,5", 2},        {"ttl", "2.5", 2},      {"ttl", "3,5", 4},     {"port", "3500,5", 3500},
        {"serial", "-2,5", -2},   {"hostPort", "2947.5", 2948},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text.toStdString());
        GpsFormValues v = LoadGpsForm();
        const QString field = QString::fromLatin1(c.field);
        // A name not listed falls through to serial, here and in the chain that reads the result,
        // so a new field needs an entry in both.
        QString* text = field == "play" ? &v.play : field == "ttl" ? &v.ttl : field == "port" ? &v.port
                      : field == "tx" ? &v.tx : field == "draw" ? &v.draw : field == "hostPort" ? &v.hostPort
                      : &v.serial;
        *text = c.text;
        ApplyGpsForm(v);
        const GpsSettingsRecord& g = GpsSettings;
        const double got = field == "play" ? g.GPSplay : field == "ttl" ? g.GPSTTL : field == "port" ? g.GPSport
                         : field == "tx" ? g.GPStx : field == "draw" ? g.GPSdraw
                         : field == "hostPort" ? g.LocalGPSport : g.GPSserial;
        // Compared as floats, because a 0.2 that has passed through a float no longer equals the
        // double 0.2.
        EXPECT_FLOAT_EQ(float(got), float(c.expected));
    }
}

TEST_F(LiveFeed, GpsFormRoundTripsAndClearsTheReplayBit)
{
    GpsSettingsRecord& g = GpsSettings;
    g.GPSstatus = 0xFFF;  // every bit, the replay bit too
    g.GPSserial = 7;
    g.GPSspeed = 9600;
    g.GPSunit = 9;        // beyond the three units
    g.GPSlog = QStringLiteral(" my log.txt");
    g.GPSudp = QStringLiteral(" 231.1.2.3 ");
    g.GPSport = 4000;
    g.GPSTTL = 5;
    g.GPStx = 30;
    g.GPSdraw = 12.5f;
    g.GPSplay = 0.5f;
    g.LocalGPSHost = QStringLiteral(" gps.local ");
    g.LocalGPSport = 2947;
    const GpsSettingsRecord before = g;
    GpsFormValues v = LoadGpsForm();
    // Loading alone already limits the unit in the settings themselves: g refers to GpsSettings,
    // and nothing has been applied yet.
    EXPECT_EQ(g.GPSunit, 3);
    EXPECT_EQ(v.unit, 3);
    v.log = QStringLiteral(" typed log.txt ");
    ApplyGpsForm(v);
    // Two of the twelve bits go: 0xFFF without 0x2 and 0x40 is 0xFBD.
    EXPECT_EQ(g.GPSstatus, 0xFFF & ~0x2 & ~0x40 & ~0x2);
    EXPECT_EQ(g.GPSserial, before.GPSserial);
    EXPECT_EQ(g.GPSspeed, 9600);
    EXPECT_EQ(g.GPSunit, 3);
    EXPECT_EQ(g.GPSlog, QStringLiteral(" typed log.txt "));  // kept as typed
    // Unlike the log name, the two host texts lose their outer spaces.
    EXPECT_EQ(g.GPSudp, QStringLiteral("231.1.2.3"));
    EXPECT_EQ(g.GPSport, 4000);
    EXPECT_EQ(g.GPSTTL, 5);
    EXPECT_FLOAT_EQ(g.GPStx, 30);
    EXPECT_FLOAT_EQ(g.GPSdraw, 12.5f);
    EXPECT_FLOAT_EQ(g.GPSplay, 0.5f);
    EXPECT_EQ(g.LocalGPSHost, QStringLiteral("gps.local"));
    EXPECT_EQ(g.LocalGPSport, 2947);
}
