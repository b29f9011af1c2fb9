// The APRS feed: the frame decoder as one table (text lines, and the same packets as
// AGW monitor frames packed by Python's struct), the frame cutter, the connection
// against a Python peer on 127.0.0.1, and the placement of heard stations.
#include "livefixture.h"
#include "nmea_position_cases.h"

#include "live/aprs.h"
#include "live/aprsdecode.h"
#include "live/nmeafields.h"
#include "network/unitclicks.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <cmath>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString PeerScript() { return QStringLiteral(OVX_SOURCE_DIR "/live/tests/aprs_peer.py"); }

// An AGW monitor frame (without its final NUL) packed by the Python peer.
QByteArray AgwFrame(const QString& source, const QString& destination, const QByteArray& data, char kind = 'U')
{
    QProcess p;
    p.start(SystemPython(), {PeerScript(), QStringLiteral("agw"), source, destination, QString(QLatin1Char(kind))});
    p.write(data.toHex());
    p.closeWriteChannel();
    if (!p.waitForFinished(10000))
        return {};
    return QByteArray::fromHex(p.readAllStandardOutput());
}

// The frames a byte stream holds, as the connection cuts them from a fresh buffer.
std::vector<AprsReport> Decode(const QByteArray& stream, std::vector<int>* ends = nullptr)
{
    AprsFrameCutter cutter;
    std::vector<AprsReport> out;
    for (char c : stream) {
        if (const auto end = cutter.feed(uchar(c))) {
            out.push_back(DecodeAprsFrame(cutter.lastFrame.data(), AprsFrameCutter::kBytes, *end));
            if (ends)
                ends->push_back(*end);
        }
    }
    return out;
}

AprsReport DecodeOne(const QByteArray& stream)
{
    const auto reports = Decode(stream);
    return reports.empty() ? AprsReport{} : reports.front();
}

QByteArray Line(const QByteArray& text) { return text + "\r\n"; }

constexpr double kLat = 49 + 3.5 / 60, kLon = -(72 + 1.75 / 60);

}  // namespace

TEST(AprsDecoder, TableOfPackets)
{
    struct Case {
        const char* name;
        QByteArray line;           // the text line (without CR LF)
        QByteArray agwInfo;        // non-empty: the same packet as an AGW frame with this info
        QString source;
        double lat, lon;           // both 0: no position
        int symbol;
    };
    const Case cases[] = {
        {"plain", "NOCALL-9>APRS,TCPIP*,qAC,T2TEST:!4903.50N/07201.75W>Test", "!4903.50N/07201.75W>Test",
         "NOCALL-9", kLat, kLon, 1},
        {"timestamped", "NOCALL-9>APRS,TCPIP*:@092345z4903.50N/07201.75W>Test", {}, "NOCALL-9", kLat, kLon, 1},
        {"object", "NOCALL-9>APRS,TCPIP*:;OBJNAME  *092345z4903.50N/07201.75W>Test", {}, "NOCALL-9", kLat, kLon, 1},
        {"item", "NOCALL-9>APRS,TCPIP*:)ITEM!4903.50N/07201.75W>Test", {}, "NOCALL-9", kLat, kLon, 1},
        {"relayed", "NOCALL-9>APRS,TCPIP*:}INNER>APRS,TCPIP,NOCALL-9*:!4903.50N/07201.75W>Test", {}, "NOCALL-9",
         kLat, kLon, 1},
        {"compressed", "NOCALL-9>APRS,TCPIP*:!/5L!!<*e7>7P[", "!/5L!!<*e7>7P[", "NOCALL-9", 49.5, -72.75, 1},
        {"compressed after zulu time", "NOCALL-9>APRS,TCPIP*:@092345z/5L!!<*e7>7P[", {}, "NOCALL-9", 49.5, -72.75, 1},
        {"compressed after local time", "NOCALL-9>APRS,TCPIP*:@092345h/5L!!<*e7>7P[", {}, "NOCALL-9", 49.5, -72.75, 1},
        {"compressed latitude out of range", "NOCALL-9>APRS,TCPIP*:!/{{{{<*e7>7P[", {}, "NOCALL-9", 0, 0, 0},
        {"compressed digit below base 91", "NOCALL-9>APRS,TCPIP*:!/5L  <*e7>7P[", {}, "NOCALL-9", 0, 0, 0},
        {"mic-e", "NOCALL-9>S32UPT,TCPIP*:`(>Tl!F>/", {}, "NOCALL-9", 33 + 25.0 / 60 + 4.0 / 6000,
         -(112 + 34.0 / 60 + 56.0 / 6000), 1},
        // "K" blanks the last latitude digit: hundredths 6_ count as 60, and the
        // longitude's hundredths 56 blank alike to 50 (lower corner of the box).
        {"mic-e blank digit", "NOCALL-9>S32U6K,TCPIP*:`(>Tl!F>/", {}, "NOCALL-9", 33 + 25.0 / 60 + 60.0 / 6000,
         12 + 34.0 / 60 + 50.0 / 6000, 1},
        {"mic-e short destination", "NOCALL-9>S32UP,TCPIP*:`(>Tl!F>/", {}, "NOCALL-9", 0, 0, 0},
        {"mic-e short info", "NOCALL-9>S32UPT,TCPIP*:`(>", {}, "NOCALL-9", 0, 0, 0},
        {"mic-e byte below 28", "NOCALL-9>S32UPT,TCPIP*:`(\x1bTl!F>/", {}, "NOCALL-9", 0, 0, 0},
        {"mic-e destination letter M", "NOCALL-9>S32MPT,TCPIP*:`(>Tl!F>/", {}, "NOCALL-9", 0, 0, 0},
        {"ssid S", "CALL-S>APRS,TCPIP*:!4903.50N/07201.75W>Test", {}, "CALL-D", kLat, kLon, 22},
        {"alternate table", "CALL>APRS,TCPIP*:!4903.50N\\07201.75W>", {}, "CALL", kLat, kLon, 26},
        {"digipeater overlay N", "CALL>APRS,TCPIP*:!4903.50NN07201.75W#", {}, "CALL", kLat, kLon, 28},
        {"digipeater overlay T", "CALL>APRS,TCPIP*:!4903.50NT07201.75W#", {}, "CALL", kLat, kLon, 30},
        {"digipeater overlay R", "CALL>APRS,TCPIP*:!4903.50NR07201.75W#", {}, "CALL", kLat, kLon, 29},
        {"digipeater other overlay", "CALL>APRS,TCPIP*:!4903.50N\\07201.75W#", {}, "CALL", kLat, kLon, 22},
        {"code !", "CALL>APRS,TCPIP*:!4903.50N/07201.75W!", {}, "CALL", kLat, kLon, 13},
        {"code not in table", "CALL>APRS,TCPIP*:!4903.50N/07201.75WD", {}, "CALL", kLat, kLon, 0},
        {"fifth character T", "KB1UT-1>APRS,TCPIP*:!4903.50N/07201.75W>", {}, "KB1UT-1", kLat, kLon, 1},
        {"latitude beyond 90", "CALL>APRS,TCPIP*:!9903.50N/07201.75W>", {}, "CALL", 0, 0, 0},
        {"longitude beyond 180", "CALL>APRS,TCPIP*:!4903.50N/19201.75W>", {}, "CALL", 0, 0, 0},
        {"south and east", "CALL>APRS,TCPIP*:=4903.50S/07201.75E>", {}, "CALL", -kLat, -kLon, 1},
        {"raw rmc with fractional seconds",
         "CALL-9>APRS,TCPIP*:$GPRMC,123519.00,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A",
         "$GPRMC,123519.00,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", "CALL-9", 48 + 7.038 / 60,
         11 + 31.0 / 60, 1},
        {"raw gga, ssid 0", "CALL-0>APRS,TCPIP*:$GPGGA,123519.5,4807.038,N,01131.000,W,1,08,0.9,545.4,M,,,,*47", {},
         "CALL-0", 48 + 7.038 / 60, -(11 + 31.0 / 60), 255},
        {"raw sentence without ssid", "CALL>APRS,TCPIP*:$GPRMC,123519,A,4807.038,N,01131.000,E,,,,,", {}, "CALL",
         48 + 7.038 / 60, 11 + 31.0 / 60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QByteArray> frames{"\n" + c.line + "\r"};  // a fresh buffer's filler byte, then the line
        if (!c.agwInfo.isEmpty()) {
            const QByteArray data = "1:Fm " + c.source.toLower().toLatin1() + " To APRS Via DIGI1 <UI pid=F0 Len=" +
                                    QByteArray::number(c.agwInfo.size()) + " >[12:00:00]\r" + c.agwInfo + "\r";
            const QByteArray agw = AgwFrame(c.source.toLower(), QStringLiteral("APRS"), data + '\0');
            ASSERT_EQ(agw.size(), 36 + data.size() + 1);
            frames.push_back("\n" + agw.chopped(1));
        }
        for (const QByteArray& frame : frames) {
            AprsFrameCutter cutter;
            std::optional<int> end;
            for (char ch : frame.mid(1) + '\0')  // the reset buffer already holds the filler byte
                end = cutter.feed(uchar(ch));
            ASSERT_TRUE(end.has_value());
            const AprsReport r = DecodeAprsFrame(cutter.lastFrame.data(), AprsFrameCutter::kBytes, *end);
            EXPECT_EQ(r.Agw, frame.size() > 36 && frame.at(5) == 'U');
            EXPECT_EQ(r.Source, c.source);
            EXPECT_EQ(r.HasPosition, c.lat != 0 || c.lon != 0);
            EXPECT_NEAR(r.Lat, c.lat, 1e-5);
            EXPECT_NEAR(r.Lon, c.lon, 1e-5);
            if (r.HasPosition)
                EXPECT_EQ(r.Symbol, c.symbol);
            else
                EXPECT_TRUE(r.Status.startsWith(QLatin1Char('[') + c.source + QStringLiteral("] ??широта/довгота?? ")))
                    << r.Status.toStdString();
        }
    }
}

TEST(AprsDecoder, WorkedExampleInDetail)
{
    const AprsReport r = DecodeOne(Line("NOCALL-9>APRS,TCPIP*,qAC,T2TEST:!4903.50N/07201.75W>Test"));
    EXPECT_FALSE(r.Agw);
    EXPECT_EQ(r.HeaderLine, QStringLiteral("OV:NOCALL-9 до APRS Через TCPIP*,qAC,T2TEST"));
    EXPECT_EQ(r.Info, QStringLiteral("!4903.50N/07201.75W>Test\r"));
    EXPECT_EQ(r.D1, 6);
    EXPECT_EQ(r.N, 9);
    EXPECT_EQ(r.D2, 16);
    EXPECT_EQ(r.W, 19);
    EXPECT_NEAR(r.Lat, 49.058333, 1e-5);
    EXPECT_NEAR(r.Lon, -72.029167, 1e-5);
    EXPECT_EQ(r.Status, QStringLiteral("[NOCALL-9] Test\r"));

    float lat = 0, lon = 0;
    EXPECT_EQ(DecodeCompressedPos(QStringLiteral("!/5L!!<*e7>7P["), lat, lon), QStringLiteral("/5L!!<*e7>7P"));
    // The published sums: 15427503 / 380926 = 40.5 and 20427156 / 190463 = 107.25.
    EXPECT_FLOAT_EQ(lat, 90 - 40.5f);
    EXPECT_FLOAT_EQ(lon, 107.25f - 180);
}

// Packets of real traffic that a layout-blind reading got wrong. Each position is
// worked out by hand from APRS 1.0.1: plain ddmm.hh = dd + mm.hh / 60 with blanked
// (ambiguous) digits counting as zero and the longitude as ambiguous as the
// latitude; compressed lat = 90 - v / 380926, lon = -180 + v / 190463 with v the
// base-91 value (digit = byte - 33, 91^3 = 753571, 91^2 = 8281); Mic-E latitude
// digits from the destination (P..Y and A..J give 0..9, K, L, Z a blank), longitude
// degrees, minutes and hundredths = byte - 28 (+100 with the offset flag).
TEST(AprsDecoder, LayoutDecidesThePosition)
{
    // "5L!!" = 20*753571 + 43*8281 = 15427503 -> 49.5; "<*e7" = 20427156 -> -72.75.
    const double cLat = 90 - 15427503 / 380926.0, cLon = -180 + 20427156 / 190463.0;
    // Second longitude digit "z" (89) or "Z" (57) in place of "*" (9).
    const double zLon = -180 + (27 * 753571 + 89 * 8281 + 68 * 91 + 22) / 190463.0;
    const double bigZLon = -180 + (27 * 753571 + 57 * 8281 + 68 * 91 + 22) / 190463.0;
    const double mLat = 33 + 25 / 60.0;   // S32U.. : 3 3 2 5
    struct Case {
        const char* name;
        QByteArray line;
        double lat, lon;   // both 0: no position
        int symbol;
        QString status;    // "" = not checked
    };
    const Case cases[] = {
        // A comment with ". N . E" in that order is no plain position.
        {"frequencies after a compressed block", "K1ABC>APRS,TCPIP*:=/5L!!<*e7>7P[Monitoring 146.520 and 445.000 www",
         cLat, cLon, 1, "[K1ABC] =/5L!!<*e7>7P[Monitoring 146.520 and 445.000 www\r"},
        {"weather words after a compressed block", "K1ABC>APRS,TCPIP*:!/5L!!<*e7>7P[snow 3.5 m, wind 2.0 E", cLat,
         cLon, 1, ""},
        {"plain position, comment with another", "K1ABC>APRS:!4903.50N/07201.75W>see 5012.00N/01000.00E", 49 + 3.5 / 60,
         -(72 + 1.75 / 60), 1, "[K1ABC] see 5012.00N/01000.00E\r"},
        // "!" and "=" never carry a timestamp: "z" as the eighth character is a digit.
        {"z as eighth character", "K1ABC>APRS:!/5L!!<ze7>7P[", cLat, zLon, 1, ""},
        {"Z as eighth character", "K1ABC>APRS:=/5L!!<Ze7>7P[", cLat, bigZLon, 1, ""},
        // "/" and "@" always do, in "z", "h" or "/" form.
        {"@ with h timestamp", "K1ABC>APRS:@092345h/5L!!<*e7>7P[", cLat, cLon, 1, ""},
        {"/ with / timestamp", "K1ABC>APRS:/092345//5L!!<*e7>7P[", cLat, cLon, 1, ""},
        {"/ with z timestamp, plain", "K1ABC>APRS:/092345z4903.50N/07201.75W>", 49 + 3.5 / 60, -(72 + 1.75 / 60),
         1, ""},
        {"compressed without its type byte", "K1ABC>APRS:!/5L!!<*e7>", 0, 0, 0, ""},
        // Ambiguity 1 to 4: the lower corner of the box.
        {"ambiguity 1", "K1ABC>APRS:!4903.5 N/07201.7 W>", 49 + 3.5 / 60, -(72 + 1.7 / 60), 1, ""},
        {"ambiguity 1, longitude digits given", "K1ABC>APRS:!4903.5 N/07201.75W>", 49 + 3.5 / 60,
         -(72 + 1.7 / 60), 1, ""},
        {"ambiguity 2", "K1ABC>APRS:!4903.  N/07201.  W>", 49 + 3 / 60.0, -(72 + 1 / 60.0), 1, ""},
        {"ambiguity 3", "K1ABC>APRS:!495 .  N/0725 .  W-", 49 + 50 / 60.0, -(72 + 50 / 60.0), 24, ""},
        {"ambiguity 4", "K1ABC>APRS:!49  .  N/072  .  W>", 49, -72, 1, ""},
        {"mic-e ambiguity 1", "K1ABC>S32UPZ,WIDE1-1:`(>Tl!F>/", mLat, -(112 + 34 / 60.0 + 50 / 6000.0), 1, ""},
        {"mic-e ambiguity 2", "K1ABC>S32UZZ,WIDE1-1:`(>Tl!F>/", mLat, -(112 + 34 / 60.0), 1, ""},
        {"mic-e ambiguity 3", "K1ABC>S32ZZZ,WIDE1-1:`(>Tl!F>/", 33 + 20 / 60.0, -(112 + 30 / 60.0), 1, ""},
        {"mic-e ambiguity 4", "K1ABC>S3ZZZZ,WIDE1-1:`(>Tl!F>/", 33, -112, 1, ""},
        {"mic-e F85ZZZ", "K1ABC>F85ZZZ,WIDE1-1:`(>Tl!F>/", 58 + 50 / 60.0, -(112 + 30 / 60.0), 1, ""},
        // Lines without a digipeater path.
        {"plain without a path", "K1ABC>APRS:!4903.50N/07201.75W>Test", 49 + 3.5 / 60, -(72 + 1.75 / 60), 1,
         "[K1ABC] Test\r"},
        {"mic-e without a path", "K1ABC>S32UPT:`(>Tl!F>/", mLat + 4 / 6000.0, -(112 + 34 / 60.0 + 56 / 6000.0), 1,
         ""},
        // Objects and items: plain positions only; killed ones place nothing.
        {"object", "K1ABC>APRS:;LEADER   *092345z4903.50N/07201.75W>", 49 + 3.5 / 60, -(72 + 1.75 / 60), 1, ""},
        {"object named with . and /", "K1ABC>APRS:;A.B/C 1.2*092345z4903.50N/07201.75W>", 49 + 3.5 / 60,
         -(72 + 1.75 / 60), 1, ""},
        {"killed object, z time", "K1ABC>APRS:;LEADER   _092345z4903.50N/07201.75W>", 0, 0, 0, ""},
        {"killed object, / time", "K1ABC>APRS:;LEADER   _092345/4903.50N/07201.75W>", 0, 0, 0, ""},
        {"killed item", "K1ABC>APRS:)AID #2_4903.50N/07201.75W>", 0, 0, 0, ""},
        {"compressed object stays out", "K1ABC>APRS:;LEADER   *092345z/5L!!<*e7>7P[", 0, 0, 0, ""},
        {"compressed item stays out", "K1ABC>APRS:)AID #2!/5L!!<*e7>7P[", 0, 0, 0, ""},
        // "!" within the first 40 characters of a field without a data type.
        {"position after beacon text", "K1ABC>APRS:Beacon text!4903.50N/07201.75W>", 49 + 3.5 / 60,
         -(72 + 1.75 / 60), 1, ""},
        {"status text is no position", "K1ABC>APRS:>Net 1900.00N 14652.00E on 146.52", 0, 0, 0, ""},
        {"raw GN sentence", "K1ABC-9>APRS:$GNRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*74",
         48 + 7.038 / 60, 11 + 31.0 / 60, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AprsReport r = DecodeOne(Line(c.line));
        ASSERT_FALSE(r.Dropped);
        EXPECT_EQ(r.HasPosition, c.lat != 0 || c.lon != 0);
        EXPECT_NEAR(r.Lat, c.lat, 1e-5);
        EXPECT_NEAR(r.Lon, c.lon, 1e-5);
        if (r.HasPosition)
            EXPECT_EQ(r.Symbol, c.symbol);
        if (!c.status.isEmpty())
            EXPECT_EQ(r.Status, c.status);
        EXPECT_EQ(r.Killed, QByteArray(c.name).startsWith("killed"));
    }
    // Without a path the destination ends at ":" and the header has no path.
    const AprsReport r = DecodeOne(Line("K1ABC>S32UPT:`(>Tl!F>/"));
    EXPECT_EQ(r.Destination, QStringLiteral("S32UPT"));
    EXPECT_EQ(r.HeaderLine, QStringLiteral("OV:K1ABC до S32UPT Через "));
    EXPECT_EQ(r.Info, QStringLiteral("`(>Tl!F>/\r"));
    EXPECT_EQ(DecodeOne(Line("K1ABC>APRS:!495 .  N/0725 .  W-")).Ambiguity, 3);
}

// Minutes run from 00 to 59: a position with more is no position at all (read as
// it stands it would move the station by a degree).
TEST(AprsDecoder, MinutesOfSixtyOrMoreAreNoPosition)
{
    struct Case {
        const char* name;
        QByteArray line;
        double lat, lon;   // both 0: no position
    };
    const Case cases[] = {
        {"latitude minutes 63.50", "K1ABC>APRS:!4963.50N/07201.75W-", 0, 0},
        {"latitude minutes 60.00", "K1ABC>APRS:!4960.00N/07201.75W-", 0, 0},
        {"latitude minutes 99.99, south", "K1ABC>APRS:!4999.99S/07201.75W-", 0, 0},
        {"longitude minutes 60.00", "K1ABC>APRS:!4903.50N/07260.00W-", 0, 0},
        {"longitude minutes 75.25, east", "K1ABC>APRS:!4903.50N/07275.25E-", 0, 0},
        {"minutes 6_ blanked for ambiguity", "K1ABC>APRS:!496 .  N/0726 .  W-", 0, 0},
        {"timestamped", "K1ABC>APRS:@092345z4960.00N/07201.75W-", 0, 0},
        {"object", "K1ABC>APRS:;LEADER   *092345z4903.50N/07261.00W>", 0, 0},
        {"item", "K1ABC>APRS:)AID #2!4961.00N/07201.75W>", 0, 0},
        {"after beacon text", "K1ABC>APRS:Beacon text!4960.00N/07201.75W>", 0, 0},
        {"mic-e latitude minutes 65", "K1ABC>S36UPT:`(>Tl!F>/", 0, 0},
        {"minutes 59.99 are the last", "K1ABC>APRS:!4959.99N/07259.99W-", 49 + 59.99 / 60, -(72 + 59.99 / 60)},
        {"minutes 00.00", "K1ABC>APRS:!4900.00N/07200.00W-", 49, -72},
        {"mic-e latitude minutes 55", "K1ABC>S35UPT:`(>Tl!F>/", 33 + 55 / 60.0 + 4 / 6000.0,
         -(112 + 34 / 60.0 + 56 / 6000.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AprsReport r = DecodeOne(Line(c.line));
        ASSERT_FALSE(r.Dropped);
        EXPECT_EQ(r.HasPosition, c.lat != 0 || c.lon != 0);
        EXPECT_NEAR(r.Lat, c.lat, 1e-5);
        EXPECT_NEAR(r.Lon, c.lon, 1e-5);
        if (!r.HasPosition)
            EXPECT_TRUE(r.Status.startsWith(QStringLiteral("[K1ABC] ??широта/довгота?? "))) << r.Status.toStdString();
    }
}

// A raw GPS sentence places its station only with a valid fix, as the own receiver
// reads it: RMC and GLL status "A", GGA quality above 0, GNS a mode other than "N".
TEST(AprsDecoder, RawSentencesWithoutAFixAreNoPosition)
{
    const double lat = 48 + 7.038 / 60, lon = 11 + 31.0 / 60;
    struct Case {
        const char* name;
        QByteArray body;   // between "$" and "*"
        bool placed;
    };
    const Case cases[] = {
        {"RMC status A", "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", true},
        {"RMC status V", "GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", false},
        {"RMC status empty", "GPRMC,123519,,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", false},
        {"GGA quality 1", "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", true},
        {"GGA quality 2", "GNGGA,123519,4807.038,N,01131.000,E,2,08,0.9,545.4,M,46.9,M,,", true},
        {"GGA quality 0", "GPGGA,123519,4807.038,N,01131.000,E,0,08,0.9,545.4,M,46.9,M,,", false},
        {"GGA quality empty", "GPGGA,123519,4807.038,N,01131.000,E,,08,0.9,545.4,M,46.9,M,,", false},
        {"GLL status A", "GPGLL,4807.038,N,01131.000,E,123519,A,A", true},
        {"GLL status V", "GPGLL,4807.038,N,01131.000,E,123519,V,N", false},
        {"GLL without a status", "GPGLL,4807.038,N,01131.000,E,123519", false},
        {"GNS mode AA", "GNGNS,123519,4807.038,N,01131.000,E,AA,14,0.9,545.4,46.9,,", true},
        {"GNS mode NA", "GNGNS,123519,4807.038,N,01131.000,E,NA,14,0.9,545.4,46.9,,", true},
        {"GNS mode NN", "GNGNS,123519,4807.038,N,01131.000,E,NN,00,,,,,", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray sentence = "$" + c.body + "*" + NmeaChecksum(c.body);
        const AprsReport r = DecodeOne(Line("K1ABC-9>APRS:" + sentence));
        ASSERT_FALSE(r.Dropped);
        EXPECT_EQ(r.HasPosition, c.placed);
        EXPECT_NEAR(r.Lat, c.placed ? lat : 0, 1e-5);
        EXPECT_NEAR(r.Lon, c.placed ? lon : 0, 1e-5);
        float la = 0, lo = 0;
        EXPECT_EQ(NmeaPosition(QString::fromLatin1(sentence), la, lo), c.placed);
    }
}

TEST(AprsDecoder, ServerCommentsAndBadSourcesAreDroppedSilently)
{
    for (const QByteArray& line : {QByteArray("# aprsc 2.1.14-g5e22b37 13 Dec 2026 12:00:00 GMT T2TEST 1.2.3.4:14580"),
                                   QByteArray("ABCDEFGHIJ>APRS:!4903.50N/07201.75W>"), QByteArray(">APRS:!")}) {
        const AprsReport r = DecodeOne(Line(line));
        EXPECT_TRUE(r.Dropped) << line.toStdString();
        EXPECT_TRUE(r.Status.isEmpty());
    }
    // Control characters of an AGW header call never reach the call sign.
    const QByteArray data = "1:Fm X\r!4903.50N/07201.75W>\r";
    QByteArray agw = AgwFrame(QStringLiteral("EV\tL\nX"), QStringLiteral("APRS"), data + '\0');
    const AprsReport r = DecodeOne(agw);
    EXPECT_TRUE(r.Agw);
    EXPECT_EQ(r.Source, QStringLiteral("EVLX"));
}

TEST(AprsDecoder, SymbolTables)
{
    EXPECT_EQ(AprsSymbolIcon(QLatin1Char('|'), QLatin1Char('/')), 87);
    EXPECT_EQ(AprsSymbolIcon(QLatin1Char('\\'), QLatin1Char('/')), 67);
    EXPECT_EQ(AprsSymbolIcon(QLatin1Char('\\'), QLatin1Char('\\')), 26);
    for (char c : QByteArray("0123456789\")DFJLQl"))
        EXPECT_EQ(AprsSymbolIcon(QLatin1Char(c), QLatin1Char('/')), 0) << c;
    const std::pair<const char*, int> ssids[] = {{"A-1", 23}, {"A-9", 1}, {"A-15", 40}, {"A-16", 0},
                                                 {"A-0", 255}, {"A-X", 255}, {"A", 0}};
    for (const auto& [source, icon] : ssids)
        EXPECT_EQ(AprsSsidIcon(QString::fromLatin1(source)), icon) << source;
}

TEST(AprsFrames, CuttingTable)
{
    struct Case {
        const char* name;
        std::vector<QByteArray> sends;
        std::vector<QString> sources;
    };
    const QByteArray agwData =
        QByteArray("1:Fm AGW1 To APRS <UI>\r!4903.50N/07201.75W>\r") + '\0' + QByteArray("!4903.50N\r");
    const QByteArray agw = AgwFrame(QStringLiteral("AGW1"), QStringLiteral("APRS"), agwData);
    const QByteArray agwWhole = AgwFrame(QStringLiteral("agw2"), QStringLiteral("APRS"),
                                         QByteArray("1:Fm AGW2 To APRS <UI>\r!4903.50N/07201.75W>\r") + '\0');
    const Case cases[] = {
        {"two lines in one send", {Line("ONE>APRS,X:!4903.50N/07201.75W>") + Line("TWO>APRS,X:!4903.50N/07201.75W>")},
         {"ONE", "TWO"}},
        {"CR LF split across sends", {"ONE>APRS,X:!4903.50N/07201.75W>\r", "\nTWO>APRS,X:!4903.50N/07201.75W>\r\n"},
         {"ONE", "TWO"}},
        {"AGW data holding CR NUL", {agw}, {"AGW1"}},
        {"AGW frame first", {agwWhole}, {"AGW2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AprsFrameCutter cutter;
        std::vector<QString> sources;
        for (const QByteArray& send : c.sends)
            for (char ch : send)
                if (const auto end = cutter.feed(uchar(ch))) {
                    const AprsReport r = DecodeAprsFrame(cutter.lastFrame.data(), AprsFrameCutter::kBytes, *end);
                    if (!r.Dropped)
                        sources.push_back(r.Source);
                }
        EXPECT_EQ(sources, std::vector<QString>(c.sources.begin(), c.sources.end()));
    }

    // The first frame ends at its CR; its LF leads the second.
    std::vector<int> ends;
    const QByteArray first = "ONE>APRS,X:!4903.50N/07201.75W>";
    Decode(Line(first) + Line("TWO>APRS,X:!"), &ends);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0], first.size() + 1);  // after the filler byte

    // 600 bytes without an end: the buffer keeps 512, the next CR LF ends the frame.
    AprsFrameCutter cutter;
    std::optional<int> end;
    for (char ch : QByteArray("LONG>APRS,X:!4903.50N/07201.75W>") + QByteArray(600, 'x') + "\r\n")
        end = cutter.feed(uchar(ch));
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, AprsFrameCutter::kBytes - 1);
    const AprsReport r = DecodeAprsFrame(cutter.lastFrame.data(), AprsFrameCutter::kBytes, *end);
    EXPECT_EQ(r.Source, QStringLiteral("LONG"));
    EXPECT_NEAR(r.Lat, kLat, 1e-5);
}

// The fuzz target's seed corpus, replayed as the target feeds it: every frame the
// cutter ends and each file as one frame decode inside their bytes.
TEST(AprsDecoder, SeedCorpusReplays)
{
    const QDir corpus(QStringLiteral(OVX_SOURCE_DIR "/fuzz/corpus/aprs"));
    const QStringList files = corpus.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    int positions = 0;
    for (const QString& name : files) {
        QFile f(corpus.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        for (const AprsReport& r : Decode(bytes))
            positions += r.HasPosition ? 1 : 0;
        DecodeAprsFrame(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()),
                        int(bytes.size()) - 1);
    }
    EXPECT_GE(positions, 12);
}
