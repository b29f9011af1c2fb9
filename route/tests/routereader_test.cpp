// The route reader and resampler: file kinds, positions, the record filter, the
// step arithmetic, segments and the picture's edge, faults and the stop request.
// Fixture files come from gpsbabel (data/trip.gpx made into trip_nmea.txt and
// trip.plt) or are written by the test where a case needs one exact line.
#include "route/routereader.h"
#include "live/tests/nmea_position_cases.h"

#include "platform/clock.h"
#include "platform/numeric.h"
#include "runtime/operation.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Seen {
    int index;
    RouteRecord record;
    bool isNew;
};

struct Reading {
    RouteReadResult result;
    RoutePoints points;
    std::vector<Seen> records;
    int16_t useFileHeights = 1;
};

const RouteInsideTest kEverywhere = [](float, float) { return true; };

QString Data(const char* name)
{
    return QStringLiteral(OVX_TEST_DATA_DIR "/") + QString::fromLatin1(name);
}

class RouteReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testsupport::scratchDir();
        RunLevel = 1;
    }
    void TearDown() override
    {
        RunLevel = 0;
        SetMonotonicSource(nullptr);
        OperationHooks.ProcessEvents = nullptr;
    }
    QString Write(const QByteArray& text)
    {
        const QString path = folder + QStringLiteral("/route%1.txt").arg(++files);
        EXPECT_TRUE(testsupport::writeBytes(path, text));
        return path;
    }
    Reading Read(const QString& path, float step = 100, const RouteInsideTest& inside = kEverywhere)
    {
        Reading r;
        r.result = ReadRoute(path, step, inside, r.points, r.useFileHeights,
                             [&r](int i, const RouteReader& reader, bool isNew) {
                                 r.records.push_back({i, reader.Record(), isNew});
                             });
        return r;
    }
    QString folder;
    int files = 0;
};

// Metres along a meridian as degrees of latitude, with the resampler's earth.
double MetresToDegrees(double m)
{
    return m / (num::kDegToRadMap * num::kEarthRadiusKm * 1000);
}

QByteArray PlainLine(double lat, double lon, double h)
{
    return QByteArray::number(lat, 'f', 9) + '\t' + QByteArray::number(lon, 'f', 9) + '\t' + QByteArray::number(h) + "\r\n";
}

TEST_F(RouteReaderTest, KindCountAndHeightsFollowTheFile)
{
    struct Case {
        const char* what;
        QByteArray text;
        int16_t kind;
        int count;
        int16_t useFileHeights;   // after opening, from 1
    };
    const std::vector<Case> cases = {
        {"track", "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n"
                  "0,2,255,Trip,0,0,2,8421376\r\n3\r\n48.1,11.5,0,100,,\r\n",
         kRouteTrack, 3, 1},
        {"rmc log", "$GPRMC,123519,A,4807.038,N,01131.000,E,,,,,\r\n$GPGGA,1,4807.038,N,01131.000,E\r\n", kRouteRmcLog, 2, 0},
        {"gga log", "junk line\r\n$GPGGA,1,4807.038,N,01131.000,E\r\n$GPRMC,2,A,4807.038,N,01131.000,E\r\n",
         kRouteGgaLog, 3, 0},
        {"plain list", "48.1\t11.5\t100\r\n48.2\t11.6\t110\r\n\r\n48.3\t11.7\t120\r\n", kRoutePlainList, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reading r = Read(Write(c.text));
        EXPECT_EQ(r.result.kind, c.kind);
        EXPECT_EQ(r.result.recordCount, c.count);
        EXPECT_EQ(r.useFileHeights, c.useFileHeights);
    }
}

TEST_F(RouteReaderTest, GpsbabelFixturesReadBack)
{
    // The NMEA log begins with "$GPRMC": positions from the RMC lines, each GGA
    // line repeats the record before it and is not resampled.
    const Reading nmea = Read(Data("trip_nmea.txt"));
    ASSERT_EQ(nmea.result.end, RouteReadEnd::Completed);
    EXPECT_FALSE(nmea.result.fault);
    ASSERT_EQ(nmea.records.size(), 10u);
    const double lats[5] = {48.1, 48.105, 48.11, 48.12, 48.125};
    const double lons[5] = {11.5, 11.505, 11.51, 11.53, 11.535};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(nmea.records[size_t(i)].record.lat, lats[i / 2], 1e-5);
        EXPECT_NEAR(nmea.records[size_t(i)].record.lon, lons[i / 2], 1e-5);
        EXPECT_EQ(nmea.records[size_t(i)].isNew, i % 2 == 0);
    }
    // The track states feet and a count of 0: all five points, heights in metres.
    const Reading plt = Read(Data("trip.plt"));
    ASSERT_EQ(plt.result.end, RouteReadEnd::Completed);
    ASSERT_EQ(plt.records.size(), 5u);
    EXPECT_EQ(plt.result.recordCount, kMaxRouteRecords);
    const double feet[5] = {1640.4, 1673.2, 1706.0, 1738.8, 1771.7};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(plt.records[size_t(i)].record.lat, float(lats[i]));
        EXPECT_NEAR(plt.records[size_t(i)].record.height, feet[i] * 0.3048, 1e-3);
    }
}

TEST_F(RouteReaderTest, TrackHeaderUnitsAndCounts)
{
    auto track = [](const QByteArray& unitLine, const QByteArray& count) {
        return "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\n" + unitLine
               + "\r\nReserved 3\r\n0,2,255,Trip,0,0,2,8421376\r\n" + count
               + "\r\n48.1,11.5,0,100,,\r\n48.2,11.5,0,200,,\r\n\r\n48.3,11.5,0,300,,\r\n";
    };
    struct Case {
        QByteArray unitLine, count;
        RouteReadEnd end;
        size_t records;
        float firstHeight;
        QString unread;   // why it was not read
    };
    const QString past = QStringLiteral("Записів у ньому: 100000, а прочитати можна не більше 99999. Розділіть журнал "
                                        "на частини, не довші за 99999 записів, і малюйте кожну окремо.");
    const std::vector<Case> cases = {
        {"Altitude is in FEET", "2", RouteReadEnd::Completed, 2, 30.48f},
        {"Altitude is in metres", "2", RouteReadEnd::Completed, 2, 100.0f},
        {"Altitude is in feet", "0", RouteReadEnd::Completed, 2, 30.48f},   // up to the empty line
        {"Altitude is in feet", "100000", RouteReadEnd::BadCount, 0, 0, past},
        {"Altitude is in feet", "-3", RouteReadEnd::BadCount, 0, 0,
         QStringLiteral("У заголовку вказано записів: -3, а має бути від 1 до 99999.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unitLine.toStdString() + " / " + c.count.toStdString());
        const Reading r = Read(Write(track(c.unitLine, c.count)));
        EXPECT_EQ(r.result.end, c.end);
        EXPECT_EQ(r.result.unread, c.unread);
        ASSERT_EQ(r.records.size(), c.records);
        if (c.records)
            EXPECT_NEAR(r.records[0].record.height, c.firstHeight, 1e-3);
    }
}

TEST_F(RouteReaderTest, NmeaPositionsAndHemispheres)
{
    struct Case {
        QByteArray line;
        double lat, lon;
        bool fault;
    };
    const std::vector<Case> cases = {
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", 48.1173, 11.516667, false},
        {"$GPRMC,123519,A,4807.038,S,01131.000,W,", -48.1173, -11.516667, false},
        {"$gprmc,123519,A,4807.038,n,01131.000,e,", 48.1173, 11.516667, false},
        // Empty hemisphere fields are the south and the west.
        {"$GPRMC,123519,A,4807.038,,01131.000,,", -48.1173, -11.516667, false},
        {"$GPRMC,123519,A,4807.038,X,01131.000,E", 0, 0, true},  // a letter that is no hemisphere
        {"$GPRMC,123519,V,,,,,,,230394,,*6A", 0, 0, false},     // no fix: no position, no fault
        {"$GPGGA,123519,,,,,0,00,,,M,,M,,*66", 0, 0, false},     // a GGA line in an RMC log
        {"$GPRMC,123519,A,4,N,01131.000,E", 0, 0, true},         // degrees cut short
        {"$GPRMC,123519,A,,N,01131.000,E", 0, 0, true},          // the latitude alone missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const Reading r = Read(Write(c.line + "\r\n"));
        EXPECT_EQ(r.result.fault, c.fault);
        ASSERT_EQ(r.records.size(), 1u);
        EXPECT_NEAR(r.records[0].record.lat, c.lat, 1e-5);
        EXPECT_NEAR(r.records[0].record.lon, c.lon, 1e-5);
    }
    // A GGA log takes its positions from the GGA lines only.
    const Reading gga = Read(Write("$GPGGA,1,4807.038,N,01131.000,E,1\r\n$GPRMC,2,A,5000.000,N,01000.000,E\r\n"
                                   "$GPGGA,3,4808.038,N,01131.000,E,1\r\n"));
    ASSERT_EQ(gga.records.size(), 3u);
    EXPECT_NEAR(gga.records[1].record.lat, 48.1173, 1e-5);
    EXPECT_NEAR(gga.records[2].record.lat, 48 + 8.038 / 60, 1e-5);
}

// The live receiver's table of NMEA positions, each sentence as a one-line log with
// its checksum: the same positions, and a refused one is a fault without position.
TEST_F(RouteReaderTest, NmeaPositionTableAsTheReceiverReadsIt)
{
    for (const NmeaPositionCase& c : NmeaPositionCases()) {
        SCOPED_TRACE(c.name);
        const Reading r = Read(Write("$" + c.body + "*" + NmeaChecksum(c.body) + "\r\n"));
        EXPECT_EQ(r.result.fault, !c.accepted && !c.routeDiffers);
        ASSERT_EQ(r.records.size(), 1u);
        EXPECT_NEAR(r.records[0].record.lat, c.routeDiffers ? c.routeLat : c.lat, 1e-5);
        EXPECT_NEAR(r.records[0].record.lon, c.routeDiffers ? c.routeLon : c.lon, 1e-5);
    }
}

// A receiver writes sentences with empty position fields until it has a fix: the
// log is read as if they were not there, and the records that follow are all taken.
TEST_F(RouteReaderTest, SentencesWithoutAFixArePassedOver)
{
    const double d = MetresToDegrees(1050);
    auto rmc = [](double lat) {
        const double minutes = (lat - 48) * 60;
        return "$GPRMC,123520,A,48" + QByteArray::number(minutes, 'f', 4).rightJustified(7, '0') + ",N,01131.000,E,,,\r\n";
    };
    const Reading r = Read(Write("$GPRMC,123519,V,,,,,,,230394,,*6A\r\n$GPGGA,123519,,,,,0,00,,,M,,M,,*66\r\n"
                                 + rmc(48.1) + "$GPRMC,123521,V,,,,,,,230394,,*6A\r\n" + rmc(48.1 + d)));
    EXPECT_EQ(r.result.end, RouteReadEnd::Completed);
    EXPECT_FALSE(r.result.fault);
    EXPECT_EQ(r.result.firstFault.line, 0);
    ASSERT_EQ(r.records.size(), 5u);
    const bool expectedNew[5] = {false, false, true, false, true};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(r.records[size_t(i)].isNew, expectedNew[i]) << i;
    EXPECT_NEAR(r.records[3].record.lat, 48.1, 1e-5);   // the record before stays
    // Both fixes taken; the last leg runs a step further on: 0, 100 ... 1100 m.
    ASSERT_EQ(r.points.Count(), 12);
    EXPECT_NEAR(r.points.Lat.front(), 48.1, 1e-5);
    EXPECT_NEAR(r.points.Lat.back(), 48.1 + MetresToDegrees(1100), 1e-5);
}

TEST_F(RouteReaderTest, BadNumbersAndLongLinesAreFaultsNotCrashes)
{
    QByteArray longLine(kMaxRouteLineBytes + 100, '7');
    const Reading r = Read(Write("48.1\t11.5\t0\r\n1e60\t11.5\t0\r\n" + longLine + "\r\n48.2\t11.5\t0\r\n"));
    EXPECT_TRUE(r.result.fault);
    // The first faulty line with its reason, and the count of faulty lines.
    EXPECT_EQ(r.result.firstFault.line, 2);
    EXPECT_EQ(r.result.firstFault.reason, QStringLiteral("число в полі 1 поза межами"));
    EXPECT_EQ(r.result.faultLines, 2);
    ASSERT_EQ(r.records.size(), 4u);
    EXPECT_FLOAT_EQ(r.records[1].record.lat, 48.1f);   // the bad line left the record as it was
    EXPECT_FLOAT_EQ(r.records[3].record.lat, 48.2f);
    for (float v : r.points.Lat)
        EXPECT_TRUE(std::isfinite(v));
}

// A line past the bound is told with its number wherever it stands, the lines
// after it read on; a line exactly at the bound is a line like any other.
TEST_F(RouteReaderTest, ALinePastItsBoundIsToldWithItsNumber)
{
    const QByteArray over(kMaxRouteLineBytes + 1, '7');
    const QByteArray at = "48.3\t11.5\t0\t" + QByteArray(kMaxRouteLineBytes - 12, 'n');
    ASSERT_EQ(at.size(), kMaxRouteLineBytes);
    struct Case {
        const char* what;
        QByteArray text;
        int line;   // the first faulty line, 0 for none
        int records;
    };
    const Case cases[] = {
        {"the first line", over + "\r\n48.1\t11.5\t0\r\n48.2\t11.5\t0\r\n", 1, 3},
        {"a middle line", "48.1\t11.5\t0\r\n48.2\t11.5\t0\r\n" + over + "\n48.2\t11.5\t0\r\n", 3, 4},
        {"the last line, without a line end", "48.1\t11.5\t0\r\n48.2\t11.5\t0\r\n" + over, 3, 3},
        {"a line at the bound", "48.1\t11.5\t0\r\n" + at + "\n48.2\t11.5\t0\r\n", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reading r = Read(Write(c.text));
        EXPECT_EQ(r.result.end, RouteReadEnd::Completed);
        EXPECT_EQ(r.result.firstFault.line, c.line);
        if (c.line > 0)
            EXPECT_EQ(r.result.firstFault.reason, QStringLiteral("рядок довший за %1 байтів").arg(kMaxRouteLineBytes));
        EXPECT_EQ(int(r.records.size()), c.records);
        ASSERT_FALSE(r.records.empty());
        EXPECT_FLOAT_EQ(r.records.back().record.lat, 48.2f);
    }
}

namespace {

// The peak of the process's resident memory, kB (VmHWM), after clear_refs set it
// back to the memory held now; -1 when the system cannot tell.
qint64 PeakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool ResetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

}  // namespace

// A route log longer than any whole-file bound (300 MiB of valid lines, more
// than a week of a receiver's log) opens and is read to its end, a line at a
// time: the memory taken is the points', not the file's.
TEST_F(RouteReaderTest, A300MiBLogOfValidLinesOpensAndIsReadWhole)
{
    constexpr qint64 kBytes = qint64(300) << 20;
    // Long lines (notes past the tenth field) keep the count of records under
    // the largest the job takes, so that the whole file is read.
    const QByteArray notes(3400, 'n');
    const QString path = folder + QStringLiteral("/week.txt");
    int lines = 0;
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        QByteArray chunk;
        qint64 written = 0;
        while (written < kBytes) {
            const double lat = 48 + MetresToDegrees(10.0 * lines);
            chunk += QByteArray::number(lat, 'f', 9) + "\t11.5\t5\t\t\t\t\t\t\t\t" + notes + "\r\n";
            ++lines;
            if (chunk.size() >= (1 << 20)) {
                ASSERT_EQ(out.write(chunk), chunk.size());
                written += chunk.size();
                chunk.clear();
            }
        }
        ASSERT_EQ(out.write(chunk), chunk.size());
    }
    ASSERT_GE(QFileInfo(path).size(), kBytes);
    ASSERT_LT(lines, kMaxRouteRecords);
    const bool peakKnown = ResetPeakResident();
    const qint64 before = PeakResidentKb();
    const Reading r = Read(path, 1000);
    const qint64 peak = PeakResidentKb();
    QFile::remove(path);
    EXPECT_EQ(r.result.end, RouteReadEnd::Completed) << r.result.unread.toStdString();
    EXPECT_FALSE(r.result.fault);
    EXPECT_EQ(r.result.recordCount, lines);
    ASSERT_EQ(int(r.records.size()), lines);
    EXPECT_NEAR(r.records.back().record.lat, 48 + MetresToDegrees(10.0 * (lines - 1)), 1e-5);
    if (peakKnown && before > 0 && peak > 0)
        EXPECT_LT(peak - before, 128 * 1024) << "kB taken beyond the points while reading";
}

TEST_F(RouteReaderTest, FilterKeepsZeroAndRepeatedRecordsOutOfTheResampling)
{
    const double d = MetresToDegrees(50);
    const Reading r = Read(Write("0\t0\t0\r\n" + PlainLine(48, 11, 5) + PlainLine(48, 11, 5) + "0\t0\t0\r\n"
                                 + PlainLine(48 + d, 11, 5) + PlainLine(48 + d, 11, 5)));
    ASSERT_EQ(r.records.size(), 6u);
    const bool expectedNew[6] = {false, true, false, false, true, false};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r.records[size_t(i)].isNew, expectedNew[i]) << i;
    // The 50 m leg is not the last record: only its start is stored.
    EXPECT_EQ(r.points.Count(), 1);
}

TEST_F(RouteReaderTest, StepArithmeticOfTheWorkedLegs)
{
    struct Case {
        const char* what;
        double metres;
        bool lastRecord;
        int points;
    };
    const std::vector<Case> cases = {
        {"1000.5 m, a record after it", 1000.5, false, 11},
        {"1000.5 m as the last leg", 1000.5, true, 12},
        {"50 m, a record after it", 50, false, 1},
        {"50 m as the last leg", 50, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double end = 48 + MetresToDegrees(c.metres);
        QByteArray text = PlainLine(48, 11, 0) + PlainLine(end, 11, 10);
        if (!c.lastRecord)
            text += PlainLine(end, 11, 10);   // repeats: not resampled, but the loop's last index
        const Reading r = Read(Write(text));
        ASSERT_EQ(r.points.Count(), c.points);
        const double span = c.metres;
        for (int n = 0; n < c.points; ++n) {
            // Point n lies n steps from the start; the last leg's last point of a
            // short leg is the record itself.
            const double along = c.metres < 100 ? n * span : n * 100.0;
            EXPECT_NEAR(r.points.Lat[size_t(n)], 48 + MetresToDegrees(along), 1e-5) << n;
            EXPECT_EQ(r.points.SegmentStart[size_t(n)], n == 0 ? 1 : 0);
        }
    }
}

TEST_F(RouteReaderTest, TrackBreaksAndThePictureEdgeStartSegments)
{
    // Four track points 1 km apart northwards; the third starts a new segment.
    const double k = MetresToDegrees(1000);
    QByteArray track = "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n"
                       "0,2,255,Trip,0,0,2,8421376\r\n4\r\n";
    for (int i = 0; i < 4; ++i)
        track += QByteArray::number(48 + i * k, 'f', 9) + ",11.0," + (i == 2 ? "1" : "0") + ",0,,\r\n";
    const Reading broken = Read(Write(track), 250);
    // Nothing joins the second and third points.
    for (float lat : broken.points.Lat)
        EXPECT_FALSE(lat > 48 + k + 1e-5 && lat < 48 + 2 * k - 1e-5) << lat;
    int starts = 0;
    for (uint8_t s : broken.points.SegmentStart)
        starts += s;
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(broken.points.SegmentStart[0], 1);

    // A picture covering the middle of a 10.5 km route, then one with a hole in it.
    // 10.5 km: ten whole steps whatever the float rounding of the ends.
    QByteArray line = PlainLine(48, 11, 0) + PlainLine(48 + 10.5 * k, 11, 0) + PlainLine(48 + 10.5 * k, 11, 0);
    const QString path = Write(line);
    const auto band = [k](float, float lat) { return lat > 48 + 2.5 * k && lat < 48 + 7.5 * k; };
    const Reading middle = Read(path, 1000, band);
    ASSERT_EQ(middle.points.Count(), 5);
    EXPECT_NEAR(middle.points.Lat[0], 48 + 3 * k, 1e-5);
    EXPECT_EQ(middle.points.SegmentStart, std::vector<uint8_t>({1, 0, 0, 0, 0}));
    const auto holed = [k](float lon, float lat) { return (lat < 48 + 4.5 * k || lat > 48 + 5.5 * k) && lon > 0; };
    const Reading twice = Read(path, 1000, holed);
    EXPECT_EQ(twice.points.SegmentStart, std::vector<uint8_t>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
}

TEST_F(RouteReaderTest, CommaSeparatedPlainListReadsOnlyTheLatitude)
{
    const Reading r = Read(Write("48.5,11.5,300\r\n"));
    EXPECT_EQ(r.result.kind, kRoutePlainList);
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_FLOAT_EQ(r.records[0].record.lat, 48.5f);
    EXPECT_FLOAT_EQ(r.records[0].record.lon, 0.0f);
    EXPECT_FLOAT_EQ(r.records[0].record.height, 0.0f);
}

// A log longer than the largest count is counted to its end and not read: why
// names its count and the limit; a file whose first line is empty has no record.
TEST_F(RouteReaderTest, ALogPastTheLargestCountIsToldWithItsCount)
{
    const QByteArray fix = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    struct Case {
        const char* what;
        QByteArray text;
        RouteReadEnd end;
        QString unread;
    };
    const Case cases[] = {
        {"99999 fixes", fix.repeated(99999), RouteReadEnd::Completed, {}},
        {"100010 fixes", fix.repeated(100010), RouteReadEnd::BadCount,
         QStringLiteral("Записів у ньому: 100010, а прочитати можна не більше 99999. Розділіть журнал на частини, "
                        "не довші за 99999 записів, і малюйте кожну окремо.")},
        {"an empty first line", "\r\n" + fix, RouteReadEnd::BadCount,
         QStringLiteral("У ньому немає жодного запису: перший рядок порожній.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reading r = Read(Write(c.text));
        EXPECT_EQ(r.result.end, c.end);
        EXPECT_EQ(r.result.unread, c.unread);
        EXPECT_EQ(r.records.empty(), c.end != RouteReadEnd::Completed);
    }
}

TEST_F(RouteReaderTest, MissingFileReadsNothing)
{
    const Reading r = Read(folder + "/no such route.plt");
    EXPECT_EQ(r.result.end, RouteReadEnd::Missing);
    EXPECT_TRUE(r.records.empty());
}

TEST_F(RouteReaderTest, StopIsSeenWithinASecondWhileCountingAndReading)
{
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += PlainLine(48 + i * 0.001, 11, 0);
    const QString path = Write(text);
    qint64 now = 0;
    SetMonotonicSource([&now] { return now += 100; });   // 100 ms per look at the clock

    // Stop pressed while the lines are counted.
    OperationHooks.ProcessEvents = [] { RunLevel = 0; };
    Reading counting = Read(path);
    EXPECT_EQ(counting.result.end, RouteReadEnd::Stopped);
    EXPECT_TRUE(counting.records.empty());

    // Stop pressed after record 50: seen within one second, i.e. ten more records.
    RunLevel = 1;
    bool pressed = false;
    OperationHooks.ProcessEvents = [&pressed] {
        if (pressed)
            RunLevel = 0;
    };
    Reading r;
    r.result = ReadRoute(path, 100, kEverywhere, r.points, r.useFileHeights,
                         [&](int i, const RouteReader& reader, bool isNew) {
                             r.records.push_back({i, reader.Record(), isNew});
                             if (i == 50)
                                 pressed = true;
                         });
    EXPECT_EQ(r.result.end, RouteReadEnd::Stopped);
    EXPECT_GE(r.records.size(), 50u);
    EXPECT_LE(r.records.size(), 61u);
}

}  // namespace
