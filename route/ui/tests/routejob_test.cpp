// The route job, its data files, the drawing and the point read-out, run from the
// route window on the free-space test project, so that every signal is the
// nominal system gain minus 32.45 + 20 log10(100 MHz) + 20 log10(d km).
#include "route/ui/tests/routeproject.h"
#include "testing/testsupport.h"

#include "coverage/plots/polarsetup.h"
#include "coverage/studies/runservices.h"
#include "picture/picturebox.h"
#include "picture/ui/pictureboxview.h"
#include "platform/promptsink.h"
#include "radio/linkstate.h"
#include "route/routedatafile.h"
#include "runtime/programfolder.h"

#include <QClipboard>
#include <QGroupBox>
#include <QFile>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QMap>
#include <QStandardPaths>
#include <QTest>

#include <cmath>

namespace {

struct Recorder : SoundPlayer {
    QStringList* out;
    explicit Recorder(QStringList* o) : out(o) {}
    void Play(const QString& file) override { *out << file; }
};

class RouteJob : public RouteWindow {
protected:
    void SetUp() override
    {
        RouteWindow::SetUp();
        AddPicture(1);
        PlotFlags = 0;
        PatternFile = "omni.ant";
        // Tower uses system 2 in Net 1: the two directions differ by 3 dB.
        NetMemberSystem(1, 2) = 2;
        SystemAntenna(2) = "omni.ant";
    }
    // Runs the job with a route file and a data file (empty: none) on the window.
    void Run(frmRoute* w, const QString& route, const QString& data = {}, int direction = 0, const char* step = "1000")
    {
        w->Text1->setText(route);
        w->Text2->setText(step);
        w->Option2[size_t(direction)]->setChecked(true);
        w->ProcessJob(data);
    }
    // A TAB list of pixel positions of the picture (x, y, height).
    QString PlainRoute(const QList<QPointF>& pixels, const QString& name = "route.txt")
    {
        const PictureFrame frame = FrameOfPicture(picture.data());
        QByteArray text;
        for (const QPointF& p : pixels) {
            float lon = 0, lat = 0;
            PixelToLatLon(frame, float(p.x()), float(p.y()), lon, lat);
            text += QByteArray::number(lat, 'f', 6) + '\t' + QByteArray::number(lon, 'f', 6) + "\t120\r\n";
        }
        const QString path = project->folder + "/" + name;
        testsupport::writeBytes(path, text);
        return path;
    }
    static double Loss(double km) { return CoverageFixture::FreeSpace(100, km); }
    // An NMEA coordinate: degrees of the given width, minutes with four decimals,
    // and the hemisphere letter.
    static QByteArray NmeaCoordinate(double value, int degreeDigits, char plus, char minus)
    {
        const double a = std::fabs(value);
        const int degrees = int(a);
        return QByteArray::number(degrees).rightJustified(degreeDigits, '0')
               + QByteArray::number((a - degrees) * 60, 'f', 4).rightJustified(7, '0') + ','
               + (value < 0 ? minus : plus);
    }
    // A log of "$GPRMC" sentences at pixel positions of the picture, each line
    // (0-based) in before put in front of the fix of that index.
    QString NmeaRoute(const QList<QPointF>& pixels, const QMap<int, QByteArray>& before = {})
    {
        const PictureFrame frame = FrameOfPicture(picture.data());
        QByteArray text;
        for (int i = 0; i < pixels.size(); ++i) {
            float lon = 0, lat = 0;
            PixelToLatLon(frame, float(pixels[i].x()), float(pixels[i].y()), lon, lat);
            text += before.value(i);
            text += "$GPRMC,1235" + QByteArray::number(10 + i) + ",A," + NmeaCoordinate(lat, 2, 'N', 'S') + ','
                    + NmeaCoordinate(lon, 3, 'E', 'W') + ",000.0,000.0,230394,,\r\n";
        }
        const QString path = project->folder + "/gps.txt";
        testsupport::writeBytes(path, text);
        return path;
    }
    // The message boxes shown since the last ClearPrompts.
    static QStringList Messages()
    {
        QStringList texts;
        for (const PromptRequest& r : AskedPrompts())
            if (r.kind == PromptKind::Message)
                texts << r.text;
        return texts;
    }
};

// A receiver logs sentences without a position until it has a fix, and again when
// it loses it: the route is the fixes, computed whole and shown as any other.
TEST_F(RouteJob, GpsLogStartingWithoutAFixIsDrawnWhole)
{
    const QByteArray noFix = "$GPRMC,123519,V,,,,,,,230394,,*6A\r\n$GPGGA,123519,,,,,0,00,,,M,,M,,*66\r\n";
    const QList<QPointF> fixes = {{40, 128}, {130, 100}, {200, 160}};
    const QString log = NmeaRoute(fixes, {{0, noFix.repeated(3)}, {2, "$GPRMC,123521,V,,,,,,,230394,,*6A\r\n"}});
    const QString plain = PlainRoute(fixes);
    Open([&](frmRoute* w) {
        // The same fixes as a plain list give the route to compare with.
        w->Check1->setChecked(false);
        Run(w, plain);
        ASSERT_TRUE(w->ResultsShown());
        const RoutePoints expected = w->Route;
        ClearPrompts();
        Run(w, log);
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join("|").toStdString();
        ASSERT_TRUE(w->ResultsShown());
        EXPECT_TRUE(w->Frame1->isHidden());
        EXPECT_TRUE(w->mnuCopy->isEnabled());
        EXPECT_TRUE(w->mnuLink->isEnabled());
        EXPECT_EQ(w->V.UseFileHeights, 0);
        // Every fix is in: the points run from the first fix past the last one,
        // as those of the plain list do (the log's minutes are rounded to 0.0001').
        ASSERT_EQ(w->Route.Count(), expected.Count());
        for (int i : {0, expected.Count() - 1}) {
            EXPECT_NEAR(w->Route.Lat[size_t(i)], expected.Lat[size_t(i)], 1e-5) << i;
            EXPECT_NEAR(w->Route.Lon[size_t(i)], expected.Lon[size_t(i)], 1e-5) << i;
            EXPECT_NEAR(w->Route.Signal[size_t(i)], expected.Signal[size_t(i)], 0.01) << i;
        }
        EXPECT_EQ(RunLevel, 0);
    });
}

// A line that cannot be read is told with its number and reason; the route the
// rest of the file gave stays shown, and one that could not be drawn is said too.
TEST_F(RouteJob, FaultyLineIsToldWithTheRouteItLeft)
{
    const QByteArray bad = "$GPRMC,123519,A,48a7.038,N,01131.000,E,,,\r\n";
    struct Case {
        const char* what;
        QList<QPointF> fixes;
        bool shown;
        QString tail;
    };
    const Case cases[] = {
        {"route drawn from the other lines", {{40, 128}, {130, 100}, {200, 160}}, true, "Маршрут показано."},
        {"too little left to draw", {{40, 128}}, false, "Маршрут не показано."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString log = NmeaRoute(c.fixes, {{0, "$GPGSV,1,1,00*79\r\n" + bad}});
        ClearPrompts();
        Open([&](frmRoute* w) {
            Run(w, log);
            EXPECT_EQ(w->ResultsShown(), c.shown);
            EXPECT_EQ(w->Frame1->isHidden(), c.shown);
            EXPECT_EQ(w->mnuCopy->isEnabled(), c.shown);
            EXPECT_EQ(RunLevel, 0);
        });
        const QStringList said = Messages();
        ASSERT_EQ(said.size(), 1) << said.join("|").toStdString();
        EXPECT_EQ(said[0], "Рядок 2 файлу маршруту не прочитано: широта не має вигляду ггхх.ххх (хвилини менше 60).\r\n"
                               + c.tail);
    }
}

TEST_F(RouteJob, SignalsFollowTheDirectionAndTheFreeSpaceLoss)
{
    const QString route = PlainRoute({{140, 128}, {200, 128}, {200, 200}});
    struct Case {
        int direction;
        double base;        // nominal gain of the direction
        double threshold;   // of the receiving unit
    };
    // A->B: 40 dBm into Tower's -110 dBm; B->A: 40 dBm into Hill's -107 dBm.
    const Case cases[] = {{0, 150, -110}, {1, 147, -107}, {2, 147, -107}};
    std::vector<float> distances;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        const UnitRecord before = Units(2);
        Open([&](frmRoute* w) {
            Run(w, route, {}, c.direction);
            ASSERT_TRUE(w->ResultsShown());
            const RoutePoints& r = w->Route;
            ASSERT_GE(r.Count(), 20);
            if (distances.empty())
                distances = r.Distance;
            EXPECT_EQ(r.Distance, distances);   // the same points whatever the direction
            for (int i = 0; i < r.Count(); ++i) {
                ASSERT_GT(r.Distance[size_t(i)], 0);
                EXPECT_NEAR(r.Signal[size_t(i)], c.base - Loss(r.Distance[size_t(i)]), 0.01) << i;
            }
            // The read-out of point 1: the level adds the receiver's threshold.
            EXPECT_EQ(w->ReadoutTexts.value(0), "Маршрут: індекс=1");
            EXPECT_EQ(w->ReadoutTexts.value(6),
                      "Рівень Rx=" + BoxNumberText(r.Signal[0] + c.threshold, "0.0dBm"));
            EXPECT_EQ(w->ReadoutTexts.value(4).left(2), c.direction == 0 ? "Tx" : "Rx");
            EXPECT_TRUE(w->mnuCopy->isEnabled());
        });
        EXPECT_EQ(Units(2).lon, before.lon);   // the mobile unit is back
        EXPECT_EQ(Units(2).lat, before.lat);
    }
}

// An engine whose export is missing, or that fails every run: each route point
// says so once and counts its loss as 1000 dB, and so does the profile of the first
// point that the read-out draws at the end; the job still ends with its results.
TEST_F(RouteJob, EngineFailureIsSaidOncePerPoint)
{
    const QString engineText = QString::fromUtf8("Помилка DLL") + QChar(13) + QString::fromUtf8("Не вдається обчислити.");
    const QString route = PlainRoute({{140, 128}, {200, 128}});
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "export missing" : "failing engine");
        if (missing)
            LinkMarginEngine = [] { return LRnewCall(); };
        else
            project->fx->UseFreeSpace(0, true);
        Open([&](frmRoute* w) {
            ClearPrompts();
            Run(w, route, {}, 0);
            ASSERT_TRUE(w->ResultsShown());
            const RoutePoints& r = w->Route;
            ASSERT_GE(r.Count(), 2);
            int said = 0;
            for (const PromptRequest& q : AskedPrompts()) {
                said += q.text == engineText;
                if (q.text == engineText)
                    EXPECT_EQ(q.style, 48);
            }
            EXPECT_EQ(said, r.Count() + 1);
            if (!missing)
                EXPECT_EQ(said, project->fx->calls.load());
            for (int i = 0; i < r.Count(); ++i) {
                ASSERT_GT(r.Distance[size_t(i)], 0) << i;
                EXPECT_NEAR(r.Signal[size_t(i)], 150 - 1000, 0.01) << i;
            }
        });
    }
}

TEST_F(RouteJob, OdometerAndFileHeights)
{
    // A track with a break: the odometer does not grow across it.
    const PictureFrame frame = FrameOfPicture(picture.data());
    QByteArray track = "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Meters\r\nReserved 3\r\n"
                       "0,2,255,Trip,0,0,2,8421376\r\n4\r\n";
    const QPointF pts[4] = {{40, 40}, {80, 40}, {120, 80}, {160, 80}};
    for (int i = 0; i < 4; ++i) {
        float lon = 0, lat = 0;
        PixelToLatLon(frame, float(pts[i].x()), float(pts[i].y()), lon, lat);
        track += QByteArray::number(lat, 'f', 6) + "," + QByteArray::number(lon, 'f', 6) + "," + (i == 2 ? "1" : "0")
                 + "," + QByteArray::number(300 + 10 * i) + ",,\r\n";
    }
    const QString path = project->folder + "/track.plt";
    testsupport::writeBytes(path, track);
    Open([&](frmRoute* w) {
        w->Check1->setChecked(true);
        Run(w, path);
        ASSERT_TRUE(w->ResultsShown());
        const RoutePoints& r = w->Route;
        int starts = 0;
        for (int i = 0; i < r.Count(); ++i) {
            EXPECT_EQ(r.Ground[size_t(i)], r.Altitude[size_t(i)]);   // the track's heights
            if (r.SegmentStart[size_t(i)]) {
                ++starts;
                if (i > 0)
                    EXPECT_EQ(r.Odometer[size_t(i)], r.Odometer[size_t(i - 1)]);
            } else if (i > 0) {
                EXPECT_GT(r.Odometer[size_t(i)], r.Odometer[size_t(i - 1)]);
            }
        }
        EXPECT_EQ(starts, 2);
    });
}

TEST_F(RouteJob, JobsWithoutResultsEndOnTheParametersPage)
{
    const QString outside = PlainRoute({{-400, -400}, {-300, -300}}, "outside.txt");
    // A day's log of a second-by-second receiver: 100,010 fixes, past the 99,999
    // records a route file may hold.
    const QString day = project->folder + "/day.txt";
    {
        const QByteArray fix = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
        ASSERT_TRUE(testsupport::writeBytes(day, fix.repeated(100010)));
    }
    const QString noNet = PlainRoute({{140, 128}, {200, 128}});
    // Files that are there and read to their end, but give no position: a GPX
    // track (a format the route does not read), an empty file, a letter.
    const QString gpx = project->folder + "/track.gpx";
    ASSERT_TRUE(testsupport::writeBytes(gpx, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                             "<gpx version=\"1.1\"><trk><trkseg>\r\n"
                                             "<trkpt lat=\"48.1\" lon=\"11.5\"><ele>545</ele></trkpt>\r\n"
                                             "<trkpt lat=\"48.2\" lon=\"11.6\"><ele>546</ele></trkpt>\r\n"
                                             "</trkseg></trk></gpx>\r\n"));
    const QString empty = project->folder + "/empty.plt";
    ASSERT_TRUE(testsupport::writeBytes(empty, QByteArray()));
    const QString letter = project->folder + "/letter.txt";
    ASSERT_TRUE(testsupport::writeBytes(letter, "Маршрут на завтра:\r\nвід складу до вежі.\r\n"));
    auto noPosition = [](const QString& path) {
        return QStringLiteral("У файлі маршруту ") + path
               + QStringLiteral(" не прочитано жодної позиції. Маршрут читається з треку PLT (перший рядок "
                                "починається з \"OZI\"), з журналу GPS з реченнями $GPRMC або $GPGGA або з "
                                "текстового списку, де в кожному рядку через табуляцію стоять широта, довгота й "
                                "висота (градуси з десятковою крапкою, метри).");
    };
    struct Case {
        const char* what;
        QString route;
        bool noNet;
        int rows;   // every record is written, inside the picture or not
        QString status;   // what the status line says (empty: not looked at)
    };
    const Case cases[] = {
        {"route outside the picture", outside, false, 2,
         QStringLiteral("Маршрут із файлу ") + outside
             + QStringLiteral(" не лежить на карті: з 2 позицій на зображення карти потрапляє менше двох точок. "
                              "Виберіть карту, що охоплює маршрут.")},
        {"a GPX track", gpx, false, 0, noPosition(gpx)},
        {"a letter", letter, false, 0, noPosition(letter)},
        {"an empty file", empty, false, 0,
         QStringLiteral("Не вдалося прочитати файл маршруту: ") + empty
             + QStringLiteral(" У ньому немає жодного запису: перший рядок порожній.")},
        {"missing route file", project->folder + "/missing.plt", false, 0,
         QStringLiteral("Не вдалося прочитати файл маршруту: ") + project->folder + "/missing.plt"},
        {"no route file chosen", QString(), false, 0, QStringLiteral("Не вибрано файл маршруту.")},
        {"a log past the largest count", day, false, 0,
         QStringLiteral("Не вдалося прочитати файл маршруту: ") + day
             + QStringLiteral(" Записів у ньому: 100010, а прочитати можна не більше 99999. Розділіть журнал на "
                              "частини, не довші за 99999 записів, і малюйте кожну окремо.")},
        {"no common net", noNet, true, 0,
         QStringLiteral("Станції \"Tower\" і \"Car\" не мають спільної мережі, у якій обидві ввімкнені. "
                        "Додайте їх до однієї мережі.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString data = project->folder + "/out.txt";
        QFile::remove(data);
        Open([&](frmRoute* w) {
            if (c.noNet) {
                w->Combo2[0]->setCurrentIndex(1);   // Tower and Car share no net
                w->Combo2[1]->setCurrentIndex(2);
            }
            Run(w, c.route, data);
            EXPECT_FALSE(w->ResultsShown());
            EXPECT_FALSE(w->Frame1->isHidden());
            EXPECT_FALSE(w->mnuCopy->isEnabled());
            EXPECT_FALSE(w->mnuSwap->isEnabled());
            EXPECT_FALSE(w->mnuLink->isEnabled());
            EXPECT_EQ(RunLevel, 0);
            // Why nothing was computed: the file not read and why, no position in
            // it, none on the map, no file chosen, two stations without a net in common.
            if (!c.status.isEmpty())
                EXPECT_EQ(StatusText, c.status);
        });
        // A complete file all the same: the header and no rows.
        const QStringList lines = QString::fromUtf8(testsupport::runProgram("iconv", {"-f", "CP1251", "-t", "UTF-8", data}))
                                      .split("\r\n");
        ASSERT_EQ(lines.size(), 9 + c.rows + 2);   // header, rows, count, and the last line end
        EXPECT_EQ(lines[0], "Файл маршруту");
        EXPECT_EQ(lines[9 + c.rows], QStringLiteral("Кількість записів\t%1").arg(c.rows));
    }
}

// A route whose chart the window cannot hold is told in words about the route
// (its points, the most the chart holds, the step and what to do), before its
// signals are computed; the parameters stay for another step.
TEST_F(RouteJob, ARouteTooLongForItsChartIsToldAboutTheRoute)
{
    const QString route = PlainRoute({{20, 128}, {230, 128}});
    Open([&](frmRoute* w) {
        PictureBox::SetSurfaceLimit(170 * 11);   // a chart of at most 10 points
        ClearPrompts();
        Run(w, route, {}, 0, "100");
        PictureBox::SetSurfaceLimit(0);
        const int points = w->Route.Count();
        ASSERT_GT(points, 10);
        EXPECT_FALSE(w->ResultsShown());
        EXPECT_FALSE(w->Frame1->isHidden());
        EXPECT_TRUE(w->Route.Signal.empty() || w->Route.Signal.size() < size_t(points));   // nothing computed
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Графік маршруту не вміщується у вікні: точок маршруту %1, а "
                                                         "графік уміщує не більше 10. Збільште максимальний крок "
                                                         "(зараз 100 м) або розділіть файл маршруту на частини.")
                                              .arg(points)});
        // Where the chart holds it, the same route is drawn.
        ClearPrompts();
        Run(w, route, {}, 0, "100");
        EXPECT_TRUE(w->ResultsShown());
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join(" ").toStdString();
    });
}

TEST_F(RouteJob, TextTableReadsBackWithCsv)
{
    const QString route = PlainRoute({{140, 128}, {200, 128}, {200, 200}});
    const QString data = project->folder + "/table.txt";
    PlotUnits = {1, 2, 1};
    Open([&](frmRoute* w) {
        // This job's stations: Hill and Car in Net 2 (the header names them, not the last job's).
        w->Combo2[1]->setCurrentIndex(2);
        Run(w, route, data);
        ASSERT_TRUE(w->ResultsShown());
    });
    const QByteArray bytes = testsupport::readBytes(data);
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
    const QString script = R"PY(
import csv, io, subprocess, sys
text = subprocess.run(["iconv", "-f", "CP1251", "-t", "UTF-8", sys.argv[1]], capture_output=True).stdout.decode()
rows = list(csv.reader(io.StringIO(text, newline=""), delimiter="\t"))
print(len(rows))
print(rows[1][0]); print(rows[3][0].strip()); print(rows[5][0].strip()); print(rows[7][0].strip())
print(len(rows[8]), rows[8][5])
print(all(len(r) == 10 for r in rows[9:-1]))
print(rows[-1][0], rows[-1][1])
print(rows[9][6], rows[9][7])
)PY";
    const QStringList out = QString::fromUtf8(testsupport::runProgram("python3", {"-c", script, data})).split('\n');
    ASSERT_GE(out.size(), 9);
    EXPECT_EQ(out[0], "13");   // 9 header lines, 3 rows, the count
    EXPECT_EQ(out[1], route);
    EXPECT_EQ(out[2], "Hill");
    EXPECT_EQ(out[3], "Car");
    EXPECT_EQ(out[4], "Net 2");
    EXPECT_EQ(out[5], "10 Азимут(°)");
    EXPECT_EQ(out[6], "True");
    EXPECT_EQ(out[7], "Кількість записів 3");
    // Hill to Car: the level adds Car's threshold (system 2, -110 dBm).
    // The table writes its numbers in the regional format: read either separator.
    const QStringList signal = QString(out[8]).replace(QLatin1Char(','), QLatin1Char('.')).split(' ');
    EXPECT_NEAR(signal.value(0).toDouble() - signal.value(1).toDouble(), 110, 0.051);
}

TEST_F(RouteJob, TextTableUsesTheLocalesSeparatorAndKmlThePoint)
{
    const QString route = PlainRoute({{140, 128}, {200, 128}});
    UnderEachLocale([&](QString point) {
        const QString text = project->folder + "/loc.txt", kml = project->folder + "/loc.kml";
        Open([&](frmRoute* w) {
            Run(w, route, text);
            Run(w, route, kml);
        });
        const QString row = QString::fromUtf8(testsupport::runProgram("iconv", {"-f", "CP1251", "-t", "UTF-8", text}))
                                .split("\r\n")
                                .value(9);
        EXPECT_TRUE(row.split('\t').value(0).contains(point)) << row.toStdString();
        const QByteArray doc = testsupport::readBytes(kml);
        EXPECT_FALSE(doc.contains(" dBm</name>") && doc.contains(",0 dBm"));
        const int at = doc.indexOf("<Point><coordinates>");
        ASSERT_GT(at, 0);
        EXPECT_TRUE(doc.mid(at + 20, 12).contains('.'));
    });
}

TEST_F(RouteJob, KmlIsValidAndListsSegmentsAndPlacemarks)
{
    // Two breaks: three segments. The route file's name holds an ampersand.
    const PictureFrame frame = FrameOfPicture(picture.data());
    QByteArray track = "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Meters\r\nReserved 3\r\n"
                       "0,2,255,Trip,0,0,2,8421376\r\n5\r\n";
    const QPointF pts[5] = {{40, 40}, {80, 40}, {120, 80}, {160, 80}, {200, 120}};
    QList<QPointF> written;
    for (int i = 0; i < 5; ++i) {
        float lon = 0, lat = 0;
        PixelToLatLon(frame, float(pts[i].x()), float(pts[i].y()), lon, lat);
        written << QPointF(lon, lat);
        track += QByteArray::number(lat, 'f', 6) + "," + QByteArray::number(lon, 'f', 6) + ","
                 + (i == 2 || i == 4 ? "1" : "0") + ",100,,\r\n";
    }
    const QString path = project->folder + "/trip & 1.plt";
    testsupport::writeBytes(path, track);
    const QString kml = project->folder + "/route.kml";
    int points = 0;
    Open([&](frmRoute* w) {
        Run(w, path, kml);
        ASSERT_TRUE(w->ResultsShown());
        points = w->Route.Count();
    });
    const QByteArray doc = testsupport::readBytes(kml);
    EXPECT_TRUE(doc.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\">"));
    EXPECT_TRUE(doc.contains("<Folder><name>trip &amp; 1.plt</name>"));
    int code = -1;
    testsupport::runProgram("xmllint", {"--noout", kml}, &code);
    EXPECT_EQ(code, 0);
    const QString layers = QString::fromUtf8(testsupport::runProgram("ogrinfo", {"-ro", "-al", "-q", kml}));
    for (const char* s : {"Segment1", "Segment2", "Segment3"})
        EXPECT_TRUE(layers.contains(s)) << s;
    EXPECT_FALSE(layers.contains("Segment4"));
    const QString data = QString::fromUtf8(testsupport::runProgram("ogrinfo", {"-ro", "-so", kml, "Data"}));
    EXPECT_TRUE(data.contains(QStringLiteral("Feature Count: %1").arg(points))) << data.toStdString();
    // The coordinates of the track lines read back as the records.
    const QByteArray tracks = doc.left(doc.indexOf("<name>Data</name>"));
    QList<QPointF> lines;
    for (const QByteArray& line : tracks.split('\n')) {
        const QList<QByteArray> v = line.trimmed().split(',');
        if (v.size() == 3 && !line.contains('<'))
            lines << QPointF(v[0].toDouble(), v[1].toDouble());
    }
    ASSERT_EQ(lines.size(), written.size());
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_NEAR(lines[i].x(), written[i].x(), 1e-6);
        EXPECT_NEAR(lines[i].y(), written[i].y(), 1e-6);
    }
}

TEST_F(RouteJob, KmlStylesFollowTheThresholds)
{
    NetLineStyle = {175, 181, 129};
    const struct {
        double signal;
        const char* style;
    } cases[] = {{3, "g"}, {-3, "r"}, {-2.9, "y"}, {2.99, "y"}, {-50, "r"}};
    for (const auto& c : cases)
        EXPECT_EQ(RouteKmlStyle(c.signal), c.style) << c.signal;
    NetLineStyle = {175 & 127, 181 & 127, 129};   // the top bit does not count
    EXPECT_EQ(RouteKmlStyle(3), "g");
    EXPECT_EQ(RouteKmlStyle(-3), "r");
}

TEST_F(RouteJob, DrawingColoursTheRouteAndTheChart)
{
    // Signals from about 61 dB near Hill to about 45 dB far away: thresholds 50 and 55 dB.
    NetLineStyle = {100 | 128, 105 | 128, 129};
    PatternFile = "omni.ant";
    const QString route = PlainRoute({{136, 128}, {250, 128}});
    Open([&](frmRoute* w) {
        w->Check2->setChecked(false);
        w->Check4->setChecked(true);   // the directivity diagram
        Run(w, route, {}, 0, "500");
        ASSERT_TRUE(w->ResultsShown());
        const RoutePoints& r = w->Route;
        const QImage map = picture->Picture1->Image;
        const PictureFrame frame = FrameOfPicture(picture.data());
        auto mapPixel = [&](int i) {
            float x = 0, y = 0;
            LatLonToPixel(frame, r.Lon[size_t(i)], r.Lat[size_t(i)], x, y);
            return map.pixel(int(x), int(y)) & 0xFFFFFF;
        };
        int checked = 0;
        for (int i = 0; i < r.Count(); ++i) {
            const double s = r.Signal[size_t(i)];
            if (std::fabs(s - 50) < 0.5 || std::fabs(s - 55) < 0.5)
                continue;
            float x = 0, y = 0;
            LatLonToPixel(frame, r.Lon[size_t(i)], r.Lat[size_t(i)], x, y);
            if (std::hypot(x - 130, y - 130) < 64)
                continue;   // under the diagram
            const QRgb want = s >= 55 ? 0x00FF00 : s > 50 ? 0xFFFF00 : 0xFF0000;
            EXPECT_EQ(mapPixel(i), want) << i << " " << s;
            ++checked;
        }
        EXPECT_GT(checked, 10);
        // The diagram of "omni.ant": a yellow circle of radius 60 round Hill (128, 128),
        // inside it the map darkened to its top bits.
        float xc = 0, yc = 0;
        LatLonToPixel(frame, Units(1).lon, Units(1).lat, xc, yc);
        int yellow = 0;
        for (int dy = -2; dy <= 2; ++dy)
            yellow += (map.pixel(int(xc), int(yc) - 60 + dy) & 0xFFFFFF) == 0xFFFF00u;
        EXPECT_GE(yellow, 1);
        EXPECT_EQ(map.pixel(int(xc) - 20, int(yc) - 20) & 0xFFFFFF, 0x808080u);
        EXPECT_EQ(map.pixel(int(xc) - 70, int(yc) - 70) & 0xFFFFFF, 0xFFFFFFu);
        // The chart: grid lines, the 0 dB line, the segment start in blue.
        const PictureBox& chart = *w->Picture1;
        const QImage img = chart.Image;
        const int xm = int(chart.ToPixelX(r.Count() / 2.0));
        EXPECT_EQ(img.pixel(xm, int(std::lround(chart.ToPixelY(-30)))) & 0xFFFFFF, 0x505050u);
        EXPECT_EQ(img.pixel(xm, int(std::lround(chart.ToPixelY(0)))) & 0xFFFFFF, 0xFFFF00u);
        EXPECT_EQ(img.pixel(int(std::lround(chart.ToPixelX(1))), int(std::lround(chart.ToPixelY(-25)))) & 0xFFFFFF,
                  0x0000FFu);
        EXPECT_EQ(img.pixel(2, 2) & 0xFFFFFF, 0xC0C0C0u);
        // "&Копіювати": the whole chart as an image of its size.
        w->mnuCopy->trigger();
        const QImage copied = QGuiApplication::clipboard()->image();
        EXPECT_EQ(copied.size(), QSize(chart.Width(), chart.Height()));
    });
}

TEST_F(RouteJob, PointSelectionReadOutAndProfile)
{
    const QString route = PlainRoute({{140, 128}, {200, 128}, {200, 200}});
    Open([&](frmRoute* w) {
        Run(w, route, {}, 1);
        ASSERT_TRUE(w->ResultsShown());
        const int n = w->Route.Count();
        const struct {
            double x;
            int point;
        } picks[] = {{2.5, 2}, {3.5, 4}, {-7, 1}, {n + 5.0, n}};
        for (const auto& p : picks) {
            w->Picture1_MouseDown(1, 0, p.x, 0);
            EXPECT_EQ(w->Line1X, p.point) << p.x;
        }
        w->Picture1_MouseDown(1, 1, 5, 0);   // Shift + left
        EXPECT_EQ(w->Line1X, 1);
        w->Picture1_MouseDown(2, 1, 5, 0);   // Shift + right
        EXPECT_EQ(w->Line1X, n);
        w->Picture1_MouseDown(1, 2, 5, 0);   // Ctrl: an ordinary click
        EXPECT_EQ(w->Line1X, 5);
        // Central receives: "Rx", the profile from the mobile (left) to the central station.
        EXPECT_EQ(w->ReadoutTexts.value(4).left(2), "Rx");
        EXPECT_EQ(w->ProfileTitle.value(0), "Tower");
        EXPECT_EQ(w->ProfileTitle.value(1), w->Option2[1]->text());
        EXPECT_EQ(w->ProfileTitle.value(2), "Hill");
        const QString km = BoxNumberText(w->Route.Odometer[4], "0.000km");
        EXPECT_EQ(w->ReadoutTexts.value(1), "Маршрут: одометр=" + km);
        // The checkerboard of the read-out.
        const QImage panel = w->Picture2->Image;
        const int cw = w->Picture2->Width() / 4, rh = w->Picture2->Height() / 2;
        EXPECT_EQ(panel.pixel(cw / 2, rh - 2) & 0xFFFFFF, 0xA0FFA0u);
        EXPECT_EQ(panel.pixel(cw + cw / 2, rh - 2) & 0xFFFFFF, 0xDCFFA0u);
        EXPECT_EQ(panel.pixel(cw / 2, 2 * rh - 2) & 0xFFFFFF, 0xDCFFA0u);
        // A small negative signal: "-0.0dB".
        w->Route.Signal[0] = -0.04f;
        w->Picture1_MouseDown(1, 0, 1, 0);
        EXPECT_EQ(w->ReadoutTexts.value(7), testsupport::localNumber("Rx відносний =-0.0dB"));
        // Without a scroll bar a click on the read-out does nothing.
        w->Picture2_MouseDown(1, 0, 0, 0);
        EXPECT_EQ(w->HScroll1->value(), 0);
        // The step box.
        for (const auto& [text, value] : {std::pair{"0", 1.0f}, {"20000", 10000.0f}, {"abc", 1.0f}}) {
            w->Text2->setText(text);
            EXPECT_FLOAT_EQ(w->V.RouteStepMetres, value) << text;
            EXPECT_TRUE(IsRed(w->Text2)) << text;
        }
    });
}

TEST_F(RouteJob, ProfileAndSelectionPutTheProjectBack)
{
    const QString route = PlainRoute({{140, 128}, {200, 128}});
    NetMemberSystem(1, 2) = 1;   // one system at both ends
    SystemAntenna(1) = "panel.ant";
    NetMemberAzimuth(1, 1) = 450;
    NetMemberTilt(1, 1) = -20;
    PatternFile = "yagi.ant";
    Open([&](frmRoute* w) {
        Run(w, route);
        ASSERT_TRUE(w->ResultsShown());
        const UnitRecord b = Units(2);
        w->Picture1_MouseDown(1, 0, 3, 0);
        w->DrawP();
        EXPECT_EQ(Units(2).lon, b.lon);
        EXPECT_EQ(Units(2).lat, b.lat);
        EXPECT_EQ(Units(2).elevation, b.elevation);
        EXPECT_EQ(SystemAntenna(1), "panel.ant");
        EXPECT_EQ(NetMemberAzimuth(1, 1), 450);
        EXPECT_EQ(NetMemberTilt(1, 1), -20);
    });
}

TEST_F(RouteJob, StopDuringTheSecondPassEndsNotCompleted)
{
    const QString route = PlainRoute({{136, 128}, {250, 128}});
    qint64 now = 0;
    SetMonotonicSource([&now] { return now += 300; });
    Open([&](frmRoute* w) {
        // Stop once the second pass has computed a point.
        OperationHooks.ProcessEvents = [&] {
            if (project->fx->calls > 0)
                RunLevel = 0;
        };
        const UnitRecord b = Units(2);
        Run(w, route, {}, 0, "200");
        EXPECT_FALSE(w->ResultsShown());
        EXPECT_EQ(Units(2).lon, b.lon);
        EXPECT_EQ(RunLevel, 0);
    });
}

TEST_F(RouteJob, CompleteSoundPlaysOnceWithItsFlag)
{
    QStringList played;
    CompleteSoundPlayer = std::make_unique<Recorder>(&played);
    testsupport::writeBytes(ProgramFolder() + "/complete.wav", "RIFF");
    const QString route = PlainRoute({{140, 128}, {200, 128}});
    Open([&](frmRoute* w) {
        w->Check6->setChecked(true);
        Run(w, route);
    });
    CompleteSoundPlayer.reset();
    ASSERT_EQ(played.size(), 1);
    EXPECT_TRUE(played[0].endsWith("complete.wav"));
}

}  // namespace

namespace {

// A picture of the results page and of the map with the route, for looking at:
// saved into OVX_SHOT_DIR (else the scratch folder); with OVX_SHOT_SECONDS set
// (under scripts/screenshot) both windows stay on the screen that long.
// The level labels left of the chart, -30dB to 70dB, lie whole inside the picture,
// minus signs included, for a short route (a few wide points) and a long one (a
// chart wider than the window).
TEST_F(RouteJob, ChartLabelsLieWholeInsideThePicture)
{
    const QString route = PlainRoute({{10, 128}, {250, 128}});
    for (const char* step : {"2000", "50"}) {
        SCOPED_TRACE(step);
        Open([&](frmRoute* w) {
            Run(w, route, {}, 0, step);
            ASSERT_TRUE(w->ResultsShown());
            const PictureBox& chart = *w->Picture1;
            const QFontMetricsF fm(chart.Font);
            const QRectF picture(0, 0, chart.Width(), chart.Height());
            for (int d = -30; d <= 70; d += 10) {
                const QString label = QString::number(d) + "dB";
                const double right = chart.ToPixelX(0), middle = chart.ToPixelY(d);
                const QRectF box(right - fm.horizontalAdvance(label), middle - fm.height() / 2,
                                 fm.horizontalAdvance(label), fm.height());
                EXPECT_TRUE(picture.contains(box)) << label.toStdString() << " at " << box.x() << ", " << box.y()
                                                   << " in " << chart.Width() << " x " << chart.Height();
                EXPECT_LT(right, chart.ToPixelX(1)) << "left of the first point";
            }
            // The ink of the labels: none on the picture's left, top or bottom edge,
            // and the minus of "-30dB" in its place.
            const QImage img = chart.Image;
            auto black = [&](int x, int y) { return (img.pixel(x, y) & 0xFFFFFF) == 0; };
            for (int y = 0; y < img.height(); ++y)
                EXPECT_FALSE(black(0, y)) << "left edge, row " << y;
            const int strip = int(chart.ToPixelX(0));
            for (int x = 0; x < strip; ++x) {
                EXPECT_FALSE(black(x, 0)) << "top edge, column " << x;
                EXPECT_FALSE(black(x, img.height() - 1)) << "bottom edge, column " << x;
            }
            const int minusRight = int(chart.ToPixelX(0) - fm.horizontalAdvance("30dB"));
            bool minus = false;
            const int row = int(std::lround(chart.ToPixelY(-30)));
            for (int x = 0; x < minusRight; ++x)
                for (int y = row - 3; y <= row + 3; ++y)
                    minus = minus || black(x, y);
            EXPECT_TRUE(minus) << "the minus of -30dB";
        });
    }
}

TEST_F(RouteJob, PictureOfTheResults)
{
    NetLineStyle = {100 | 128, 105 | 128, 129};
    const QString route = PlainRoute({{40, 200}, {136, 128}, {250, 128}, {250, 40}});
    Open([&](frmRoute* w) {
        w->Check4->setChecked(true);
        w->Check3->setChecked(true);
        w->Check5->setChecked(true);
        Run(w, route, {}, 2, "500");
        ASSERT_TRUE(w->ResultsShown());
        w->Picture1_MouseDown(1, 0, 40, 0);
        QString dir = qEnvironmentVariable("OVX_SHOT_DIR");
        if (dir.isEmpty())
            dir = testsupport::scratchDir();
        QDir().mkpath(dir);
        w->adjustSize();
        w->show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->grab().toImage().save(dir + "/route_window.png"));
        EXPECT_TRUE(picture->Picture1->Image.save(dir + "/route_map.png"));
        w->mnuOptions->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->grab().toImage().save(dir + "/route_parameters.png"));
        w->Command1_Click();
        const int seconds = qEnvironmentVariableIntValue("OVX_SHOT_SECONDS");
        if (seconds > 0) {
            MainForm->show();
            w->move(0, 0);
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < seconds * 1000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        w->hide();
    });
}

}  // namespace

namespace {

// A chart wider than the window: the scroll bar shows; Shift-clicks go to the ends,
// a click on the read-out brings the cursor to the middle; a closing window draws nothing.
TEST_F(RouteJob, WideChartScrollsAndClosingDrawsNothing)
{
    const QString route = PlainRoute({{10, 128}, {250, 128}});
    Open([&](frmRoute* w) {
        Run(w, route, {}, 0, "50");
        ASSERT_TRUE(w->ResultsShown());
        const int n = w->Route.Count();
        ASSERT_GT(1.1 * n, 900);
        EXPECT_FALSE(w->HScroll1->isHidden());
        EXPECT_EQ(w->HScroll1->maximum(), w->Picture1->Width() - 880);
        w->Picture1_MouseDown(2, 1, 0, 0);
        EXPECT_EQ(w->Line1X, n);
        EXPECT_EQ(w->HScroll1->value(), w->HScroll1->maximum());
        w->Picture1_MouseDown(1, 1, 0, 0);
        EXPECT_EQ(w->HScroll1->value(), 0);
        w->Picture1_MouseDown(1, 0, n / 2.0, 0);
        w->Picture2_MouseDown(0, 0, 0, 0);
        const PictureBox& chart = *w->Picture1;
        const double cursor = chart.ToPixelX(w->Line1X);
        EXPECT_NEAR(cursor - w->HScroll1->value(), 440, 2);   // the middle of the window
        EXPECT_EQ(w->Picture1->Left, -w->HScroll1->value());

        const QImage before = chart.Image;
        w->V.RouteFormState = 2;
        w->drawRoute();
        EXPECT_EQ(chart.Image, before);
        w->V.RouteFormState = 0;
    });
}

// Mouse presses on the shown window's chart and read-out reach their handlers: a
// press selects the point under it, Shift with the left or right button goes to
// the first or last point, a press on the read-out brings the cursor line to the
// middle of the window.
TEST_F(RouteJob, ChartAndReadOutTakeMousePresses)
{
    const QString route = PlainRoute({{10, 128}, {250, 128}});
    Open([&](frmRoute* w) {
        Run(w, route, {}, 0, "50");
        ASSERT_TRUE(w->ResultsShown());
        w->show();
        QCoreApplication::processEvents();
        const int n = w->Route.Count();
        ASSERT_FALSE(w->HScroll1->isHidden());
        PictureBoxView* chart = w->Picture1View;
        // The view moves with the scroll bar: its own pixels are the chart's.
        auto at = [&](double point) { return QPoint(int(std::lround(w->Picture1->ToPixelX(point))), 20); };
        const struct {
            const char* what;
            Qt::MouseButton button;
            Qt::KeyboardModifiers keys;
            double x;
            int point;
        } presses[] = {
            {"left on point 7", Qt::LeftButton, {}, 7, 7},
            {"right on point 12", Qt::RightButton, {}, 12, 12},
            {"Shift+right: the last point", Qt::RightButton, Qt::ShiftModifier, 3, n},
            {"Shift+left: the first point", Qt::LeftButton, Qt::ShiftModifier, 9, 1},
            {"Ctrl+left: an ordinary press", Qt::LeftButton, Qt::ControlModifier, 5, 5},
        };
        for (const auto& p : presses) {
            QTest::mouseClick(chart, p.button, p.keys, at(p.x));
            EXPECT_EQ(w->Line1X, p.point) << p.what;
        }
        EXPECT_EQ(w->HScroll1->value(), 0);
        EXPECT_EQ(w->ReadoutTexts.value(0), "Маршрут: індекс=5");

        // A point near the left edge of the window, then a press on the read-out
        // scrolls it to the middle.
        const int middle = n / 2;
        w->HScroll1->setValue(int(w->Picture1->ToPixelX(middle)) - 100);
        QCoreApplication::processEvents();
        QTest::mouseClick(chart, Qt::LeftButton, {}, at(middle));
        ASSERT_EQ(w->Line1X, middle);
        QTest::mouseClick(w->Picture2View, Qt::LeftButton, {}, QPoint(30, 10));
        EXPECT_NEAR(w->Picture1->ToPixelX(w->Line1X) - w->HScroll1->value(), 440, 2);
    });
}

}  // namespace
