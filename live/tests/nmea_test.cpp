// The NMEA assembler and parser on bytes, as the receiver hands them over.
#include "livefixture.h"

#include "live/nmeafields.h"
#include "nmea_position_cases.h"

#include <QRandomGenerator>
#include <vector>

using testsupport::runProgram;

namespace {

// The NMEA checksum of each body by an independent oracle (Python's XOR).
std::vector<int> PythonChecksums(const std::vector<QByteArray>& bodies)
{
    // Bodies travel as hex, one per line, so that control bytes and bytes above 127 reach Python
    // unchanged. An empty body would leave a blank line, which split() drops, and the sums would
    // no longer line up with the bodies.
    QByteArray input;
    for (const QByteArray& b : bodies)
        input += b.toHex() + '\n';
    const QString script = QStringLiteral(
        "import sys\n"
        "for h in sys.stdin.read().split():\n"
        "    c = 0\n"
        "    for x in bytes.fromhex(h): c ^= x\n"
        "    print(c)\n");
    // The exit code is not examined here. If Python does not run, the list comes back short, so
    // callers must check its size before they index it.
    int code = -1;
    const QByteArray out = runProgram(SystemPython(), {QStringLiteral("-c"), script}, &code, input);
    std::vector<int> sums;
    for (const QByteArray& line : out.split('\n'))
        if (!line.trimmed().isEmpty())
            sums.push_back(line.trimmed().toInt());
    return sums;
}

// How a row's checksum is written: upper case, lower case, one more than the true sum, or no star
// and digits at all.
enum class Sum { Good, GoodLower, Wrong, None };

struct Case {
    const char* name;
    // Goes into GPSstatus as it is. In these rows 0x80 enforces the checksum and 0x400 chooses GGA
    // sentences instead of RMC.
    qint32 bits;
    int unit;
    QByteArray body;  // between "$" and "*"
    Sum sum;
    QByteArray ending;
    // Counts sentences completed, not positions taken: the "status V" row has 1 here and still
    // moves nothing.
    int sentences;     // completed sentences the assembler hands on
    bool moved;
    // Read only when moved is true; otherwise the test expects unit 1 to stay at 0, 0.
    float lat, lon;
    QString status;    // "" when the status line is not written
    QString time;
};

const QByteArray kRmc = "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";
const QByteArray kGga = "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
// The speed is in knots in the sentence: 22.4 * 1.852 = 41.48, shown with one decimal and padded
// to five characters as 041.5.
const QString kRmcStatus = QStringLiteral("12:35:19UTC 041.5km/hr 084.4°");
const QString kTime = QStringLiteral("12:35:19");

}  // namespace

TEST_F(LiveFeed, AssemblerAndParserTable)
{
    // From ddmm.mmm: 48 + 7.038 / 60 = 48.1173 and 11 + 31 / 60 = 11.51667. kRmc and kGga carry
    // the same position, so both kinds of row share these values.
    const float lat = 48.1173f, lon = 11.51667f;
    QByteArray rmcV = kRmc;
    rmcV.replace(",A,", ",V,");
    QByteArray gga0 = kGga;
    gga0.replace(",E,1,", ",E,0,");
    // Some expectations need working out. 999 knots would be 1850 km/hr and stops at 999.0, and
    // course 400 stops at 360.0. " 12.5e1x" reads as 125 knots, 231.5 km/hr, while course -5
    // becomes 0. With unit 0 or 9, outside the three units, the status and the time are still
    // written but no unit moves.
    const std::vector<Case> cases = {
        {"worked example", 0x84, 1, kRmc, Sum::Good, "\r\n", 1, true, lat, lon, kRmcStatus, kTime},
        {"wrong checksum enforced", 0x84, 1, kRmc, Sum::Wrong, "\r\n", 0, false, 0, 0, "", ""},
        {"wrong checksum not enforced", 0x04, 1, kRmc, Sum::Wrong, "\r\n", 1, true, lat, lon, kRmcStatus, kTime},
        {"lower-case checksum", 0x84, 1, kRmc, Sum::GoodLower, "\r\n", 1, true, lat, lon, kRmcStatus, kTime},
        {"no star", 0x04, 1, kRmc, Sum::None, "\r\n", 0, false, 0, 0, "", ""},
        {"lone LF", 0x84, 1, kRmc, Sum::Good, "\n", 1, true, lat, lon, kRmcStatus, kTime},
        {"CR twice", 0x84, 1, kRmc, Sum::Good, "\r\r", 1, true, lat, lon, kRmcStatus, kTime},
        {"unstored bytes enter the checksum", 0x84, 1, kRmc + "\x01\xff\x80", Sum::Good, "\r\n", 1, true, lat,
         lon, kRmcStatus, kTime},
        {"status V", 0x84, 1, rmcV, Sum::Good, "\r\n", 1, false, 0, 0, "", ""},
        {"GGA quality 0", 0x484, 1, gga0, Sum::Good, "\r\n", 1, false, 0, 0, "", ""},
        {"GGA fix", 0x484, 1, kGga, Sum::Good, "\r\n", 1, true, lat, lon, "12:35:19UTC", kTime},
        {"GGA while RMC is chosen", 0x84, 1, kGga, Sum::Good, "\r\n", 1, false, 0, 0, "", ""},
        {"RMC while GGA is chosen", 0x484, 1, kRmc, Sum::Good, "\r\n", 1, false, 0, 0, "", ""},
        {"GN talker", 0x84, 1, "GNRMC" + kRmc.mid(5), Sum::Good, "\r\n", 1, true, lat, lon, kRmcStatus, kTime},
        {"lower-case word", 0x84, 1, "gprmc" + kRmc.mid(5), Sum::Good, "\r\n", 1, true, lat, lon, kRmcStatus,
         kTime},
        {"empty latitude", 0x84, 1, QByteArray(kRmc).replace("4807.038", ""), Sum::Good, "\r\n", 1, false, 0, 0,
         "", ""},
        {"empty longitude", 0x84, 1, QByteArray(kRmc).replace("01131.000", ""), Sum::Good, "\r\n", 1, false, 0,
         0, "", ""},
        {"west", 0x84, 1, QByteArray(kRmc).replace(",E,", ",W,"), Sum::Good, "\r\n", 1, true, lat, -lon,
         kRmcStatus, kTime},
        {"unknown hemispheres", 0x84, 1, QByteArray(kRmc).replace(",N,", ",X,").replace(",E,", ",x,"),
         Sum::Good, "\r\n", 1, false, 0, 0, "", ""},
        {"south and east in lower case", 0x84, 1, QByteArray(kRmc).replace(",N,", ",s,").replace(",E,", ",e,"),
         Sum::Good, "\r\n", 1, true, -lat, lon, kRmcStatus, kTime},
        {"unit beyond the table", 0x84, 9, kRmc, Sum::Good, "\r\n", 1, false, 0, 0, kRmcStatus, kTime},
        {"no own unit", 0x84, 0, kRmc, Sum::Good, "\r\n", 1, false, 0, 0, kRmcStatus, kTime},
        {"speed and course limited", 0x84, 1, QByteArray(kRmc).replace("022.4,084.4", "999.0,400"), Sum::Good,
         "\r\n", 1, true, lat, lon, QStringLiteral("12:35:19UTC 999.0km/hr 360.0°"), kTime},
        {"garbage numbers", 0x84, 1, QByteArray(kRmc).replace("022.4,084.4", " 12.5e1x,-5"), Sum::Good, "\r\n",
         1, true, lat, lon, QStringLiteral("12:35:19UTC 231.5km/hr 000.0°"), kTime},
    };
    // One Python run serves the whole table; sums[k] belongs to cases[k], so the order must stay
    // the same.
    std::vector<QByteArray> bodies;
    for (const Case& c : cases)
        bodies.push_back(c.body);
    const std::vector<int> sums = PythonChecksums(bodies);
    ASSERT_EQ(sums.size(), cases.size()) << "python3 is needed as the checksum oracle";

    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        QByteArray bytes = "$" + c.body;
        const QByteArray hex = QByteArray::number(sums[k], 16).rightJustified(2, '0').toUpper();
        // Sum::None matches no branch, which leaves the sentence without a star.
        if (c.sum == Sum::Good)
            bytes += "*" + hex;
        else if (c.sum == Sum::GoodLower)
            bytes += "*" + hex.toLower();
        else if (c.sum == Sum::Wrong)
            bytes += "*" + QByteArray::number((sums[k] + 1) & 0xFF, 16).rightJustified(2, '0').toUpper();
        bytes += c.ending;

        // The assembler alone.
        NmeaAssembler assembler;
        // Fed byte by byte to a fresh assembler, so a CR LF pair that completed the sentence twice
        // would show up as a count of 2.
        int handed = 0;
        for (char b : bytes)
            if (assembler.feed(uchar(b), c.bits & 0x80))
                ++handed;
        EXPECT_EQ(handed, c.sentences);

        // The whole handling.
        ClearUnits();
        // Everything HandleGpsBytes reads or leaves behind is set again for each row, or a
        // half-assembled sentence or an old status would leak into the next one.
        GpsSettings.GPSstatus = c.bits;
        GpsSettings.GPSunit = qint16(c.unit);
        GpsAssembler = {};
        GpsTime.clear();
        StatusText.clear();
        UnitsMoved = false;
        // True means that a sentence was completed, even one whose position is refused.
        EXPECT_EQ(HandleGpsBytes(bytes), c.sentences > 0);
        EXPECT_EQ(UnitsMoved, c.moved);
        // Bit 0 of the flags marks the unit as placed; ClearUnits has just cleared it.
        EXPECT_EQ(Units(1).flags & 1, c.moved ? 1 : 0);
        if (c.moved) {
            EXPECT_FLOAT_EQ(Units(1).lat, c.lat);
            EXPECT_FLOAT_EQ(Units(1).lon, c.lon);
        } else {
            EXPECT_EQ(Units(1).lat, 0.f);
            EXPECT_EQ(Units(1).lon, 0.f);
        }
        EXPECT_EQ(StatusText, c.status);
        EXPECT_EQ(GpsTime, c.time);
    }
}

TEST_F(LiveFeed, AssemblerStoresEightyCharactersYetChecksEveryByte)
{
    const QByteArray body = kRmc + ",ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // 92 characters
    const std::vector<int> sums = PythonChecksums({body});
    ASSERT_EQ(sums.size(), 1u);
    NmeaAssembler a;
    for (char b : "$" + body + "*")
        a.feed(uchar(b), true);
    // The "$" takes one of the 80 places, which leaves 79 for the body.
    EXPECT_EQ(a.text, QString::fromLatin1("$" + body.left(79)));
    // The sum still covers the whole body, including the bytes that found no room in the text; "$"
    // and "*" are not part of it.
    EXPECT_EQ(a.checksum, sums[0]);
    // With the checksum not enforced the sentence goes on with 80 characters.
    std::optional<QString> s;
    for (char b : QByteArray("6A\r"))
        s = a.feed(uchar(b), false);
    // s holds the answer to the last byte, the CR. The digits 6A belong to kRmc without its tail;
    // the added characters change the sum to 5D, so the sentence completes only because
    // enforcement is off.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->size(), 80);
}

TEST_F(LiveFeed, UntrustedBytesNeverCrashAndNeverMoveAUnit)
{
    GpsSettings.GPSstatus = 0x84;
    // Left uninitialized because the loop below fills every byte. The fixed seed gives the same
    // noise on each run, so a failure can be repeated.
    QByteArray noise(20000, Qt::Uninitialized);
    QRandomGenerator rng(64);
    for (char& b : noise)
        b = char(rng.bounded(256));
    // The lengths are given where a literal holds a NUL, which would otherwise end it early. The
    // assembler is not reset between inputs, so each starts in whatever state the previous one
    // left.
    for (const QByteArray& bytes : {noise, QByteArray(500, '\0'), QByteArray(500, '\xff'),
                                    QByteArray("$\0\xff*\r\n", 6), QByteArray("*\r$*\n,,,,\r")}) {
        HandleGpsBytes(bytes);
        EXPECT_EQ(Units(1).flags & 1, 0);
        EXPECT_LE(GpsAssembler.text.size(), 80);
        for (QChar ch : GpsAssembler.text)
            EXPECT_TRUE(ch.unicode() >= 32 && ch.unicode() <= 127);
    }
}

TEST_F(LiveFeed, SamePositionTwiceLeavesTheUnitButUpdatesTheStatus)
{
    GpsSettings.GPSstatus = 0x84;
    ASSERT_TRUE(HandleGpsBytes(kWorkedRmc));
    ASSERT_TRUE(UnitsMoved);
    UnitsMoved = false;
    // With the placed bit cleared by hand, a second placing of the unit would set it again and be
    // noticed.
    Units(1).flags = 0;  // untouched from here on
    // Same position, but a new time, speed and course: 10.0 knots is 18.52 km/hr, shown as 018.5.
    QByteArray later = "GPRMC,130000,A,4807.038,N,01131.000,E,010.0,090.0,230394,003.1,W";
    const std::vector<int> sums = PythonChecksums({later});
    ASSERT_EQ(sums.size(), 1u);
    EXPECT_TRUE(HandleGpsBytes("$" + later + "*" + QByteArray::number(sums[0], 16).toUpper() + "\r\n"));
    EXPECT_FALSE(UnitsMoved);
    EXPECT_EQ(Units(1).flags, 0);
    EXPECT_EQ(GpsTime, QStringLiteral("13:00:00"));
    EXPECT_EQ(StatusText, QStringLiteral("13:00:00UTC 018.5km/hr 090.0°"));
}

TEST_F(LiveFeed, LampFlashesAndTakesItsTime)
{
    GpsSettings.GPSstatus = 0x84;
    QByteArray rejected = kWorkedRmc;
    rejected.replace(",A,", ",V,");
    // The checksum has to follow the changed letter: A xor V is 0x17, and 0x6A xor 0x17 is 0x7D.
    // Otherwise the sentence would fail the enforced checksum instead of being refused for its
    // status.
    rejected.replace("*6A", "*7D");
    // Accepted: lit, back to idle one second later.
    EXPECT_TRUE(HandleGpsBytes(kWorkedRmc));
    EXPECT_EQ(colour[0], LampLit);
    EXPECT_DOUBLE_EQ(LampOffTime[0], now + 1);
    // Rejected while the lamp's time has not passed: the time stays.
    colour.clear();
    EXPECT_TRUE(HandleGpsBytes(rejected));
    EXPECT_EQ(colour[0], LampLit);
    // A refused sentence alone would give 1000.2, earlier than the 1001 already set, and must not
    // shorten the accepted one's flash.
    EXPECT_DOUBLE_EQ(LampOffTime[0], now + 1);
    // Rejected after it passed: now + 0.2 s.
    now += 2;
    EXPECT_TRUE(HandleGpsBytes(rejected));
    // The clock now stands at 1002, past 1001, so the short time applies: 1002.2.
    EXPECT_DOUBLE_EQ(LampOffTime[0], now + 0.2);
}

TEST_F(LiveFeed, StatusFollowsTheLocaleDecimalSeparator)
{
    GpsSettings.GPSstatus = 0x84;
    // Only the written status changes with the locale; the numbers in the sentence still use a
    // point. TearDown puts the C locale back.
    QLocale::setDefault(QLocale(QStringLiteral("uk_UA")));
    ASSERT_TRUE(HandleGpsBytes(kWorkedRmc));
    EXPECT_EQ(StatusText, QStringLiteral("12:35:19UTC 041,5km/hr 084,4°"));
}

// python3-nmea2 reads the same sentences: latitude, longitude and speed agree.
TEST_F(LiveFeed, PositionsAgreeWithAnIndependentNmeaParser)
{
    const QList<QByteArray> sentences = {
        kWorkedRmc.trimmed(),
        "$GPRMC,081836,A,3751.65,S,14507.36,E,000.0,360.0,130998,011.3,E*62",
        "$GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E*68",
        "$GPRMC,010203,A,0001.0000,S,00000.5000,W,123.4,001.0,010101,,*12",
    };
    QByteArray input;
    for (const QByteArray& s : sentences)
        input += s + '\n';
    int code = -1;
    // With check=True pynmea2 verifies the checksums itself. It prints latitude, longitude and the
    // speed already turned into km/hr, one line per sentence.
    const QByteArray out = runProgram(
        SystemPython(),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, pynmea2\n"
                        "for l in sys.stdin.read().split():\n"
                        "    m = pynmea2.parse(l, check=True)\n"
                        "    print(repr(m.latitude), repr(m.longitude), repr(float(m.spd_over_grnd) * 1.852))\n")},
        &code, input);
    if (code != 0)
        GTEST_SKIP() << "python3-nmea2 is not installed";
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), sentences.size());
    GpsSettings.GPSstatus = 0x84;
    for (int k = 0; k < sentences.size(); ++k) {
        SCOPED_TRACE(sentences[k].toStdString());
        const QList<QByteArray> v = lines[k].split(' ');
        // Start from an unplaced unit, so that the position compared below can only come from this
        // sentence.
        Units(1) = {};
        GpsAssembler = {};
        ASSERT_TRUE(HandleGpsBytes(sentences[k] + "\r\n"));
        EXPECT_FLOAT_EQ(Units(1).lat, float(v[0].toDouble()));
        EXPECT_FLOAT_EQ(Units(1).lon, float(v[1].toDouble()));
        QLocale c = QLocale::c();
        const QString kmh = c.toString(v[2].toDouble(), 'f', 1).rightJustified(5, QLatin1Char('0'));
        // The leading space and the unit pin the whole padded field: 0.5 knots is 0.926 km/hr and
        // must appear as 000.9, not as part of a longer number.
        EXPECT_TRUE(StatusText.contains(QLatin1Char(' ') + kmh + QLatin1String("km/hr "))) << StatusText.toStdString();
    }
}

// The positions a receiver takes, through the receiver's own byte handling (a TCP
// host's bytes go the same way); the route reader's NMEA logs read the same table.
TEST_F(LiveFeed, NmeaPositionTableThroughTheReceiver)
{
    for (const NmeaPositionCase& c : NmeaPositionCases()) {
        SCOPED_TRACE(c.name);
        ClearUnits();
        // GGA rows need 0x400, or the receiver would pass over the sentence and an accepted row
        // would not move the unit.
        GpsSettings.GPSstatus = 0x84 | (c.gga ? 0x400 : 0);
        GpsSettings.GPSunit = 1;
        GpsAssembler = {};
        UnitsMoved = false;
        const QByteArray bytes = "$" + c.body + "*" + NmeaChecksum(c.body) + "\r\n";
        // Refused rows return true as well, since the sentence is complete and its checksum right;
        // UnitsMoved tells the two apart.
        EXPECT_TRUE(HandleGpsBytes(bytes));
        EXPECT_EQ(UnitsMoved, c.accepted);
        // Refused rows list 0, 0, which is where ClearUnits left the unit. The tolerance allows
        // for the unit's floats against the table's doubles.
        EXPECT_NEAR(Units(1).lat, c.lat, 1e-5);
        EXPECT_NEAR(Units(1).lon, c.lon, 1e-5);
        // The APRS decoder's raw reports read the same fields.
        float lat = 0, lon = 0;
        // Takes the sentence without its line ending; only the acceptance is compared here.
        EXPECT_EQ(NmeaPosition("$" + QString::fromLatin1(c.body) + "*" + NmeaChecksum(c.body), lat, lon),
                  c.accepted);
    }
}
