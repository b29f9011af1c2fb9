/*
 * Takes a route from its file to computed signals in two passes that share one RouteJobState.
 * ReadRouteWithDataRows hands ReadRoute a callback that moves the mobile unit, computes its signal
 * and writes a data row per record; ComputeRouteSignals then walks the resampled points, fills the
 * result arrays and writes placemarks. Both passes change the unit's position in the shared Units,
 * so Keep has to come before them and PutBack after them on every way out. Faults do not break off
 * a pass: they gather in the job, and EndingOfRouteJob turns them into the final message.
 */
#include "route/routepasses.h"

#include "geo/corners.h"
#include "network/netmodel.h"
#include "picture/picdoc.h"
#include "radio/linkstate.h"   // PlaceAntenna
#include "runtime/feedback.h"
#include "runtime/operation.h"

#include <algorithm>
#include <limits>

namespace {

// A line of the route file that gave no record.
QString LineFaultText(const RouteLineFault& fault)
{
    return QStringLiteral("Рядок %1 файлу маршруту не прочитано: %2.").arg(fault.line).arg(fault.reason);
}

// A point whose signal could not be computed; where names it ("рядок 5 файлу
// маршруту", "точка маршруту 12").
QString PointFaultText(RoutePointFault why, const QString& where)
{
    const QString reason = why == RoutePointFault::ProfileTooLong
                               ? QStringLiteral("профіль траси довший, ніж уміщує масив профілю")
                               : QStringLiteral("результат не є числом");
    return QStringLiteral("Сигнал не обчислено (%1): %2.").arg(where, reason);
}

}  // namespace

void RouteJobState::MarkFault(const QString& why, int count)
{
    if (!fault)
        faultText = why;
    fault = true;
    faultCount += std::max(1, count);
}

RouteJobEnding EndingOfRouteJob(const RouteJobState& job, bool stopped, int points, bool resultsShown)
{
    RouteJobEnding e;
    // A stop counts whether the caller or a pass saw it; it hides the results and leaves the
    // message empty.
    stopped = stopped || job.stopped;
    // A fault leaves a drawn result shown: the user is told which line or point
    // it lacks instead of losing the whole route.
    e.showResults = !stopped && !job.readFailed && points >= 2 && resultsShown;
    if (job.fault && !stopped) {
        e.message = job.faultText;
        if (job.faultCount > 1)
            e.message += QStringLiteral("\r\nУсього помилок: %1.").arg(job.faultCount);
        e.message += e.showResults ? QStringLiteral("\r\nМаршрут показано.")
                                   : QStringLiteral("\r\nМаршрут не показано.");
    }
    if (!job.notShown.isEmpty() && !stopped)
        e.message += (e.message.isEmpty() ? QString() : QStringLiteral("\r\n")) + job.notShown;
    return e;
}

void MobileUnitPlace::Keep(int unit)
{
    // On a fresh object a refused unit leaves kept_ false, which turns MoveTo and PutBack into
    // no-ops instead of indexing Units out of range.
    if (!Units.InBounds(unit))
        return;
    unit_ = unit;
    lon_ = Units(unit).lon;
    lat_ = Units(unit).lat;
    kept_ = true;
}

void MobileUnitPlace::MoveTo(float lon, float lat)
{
    if (!kept_)
        return;
    Units(unit_).lon = lon;
    Units(unit_).lat = lat;
}

void MobileUnitPlace::PutBack()
{
    MoveTo(lon_, lat_);
}

RouteInsideTest RouteInsidePicture(const PicDoc* source)
{
    // The frame is worked out once and copied into the test, not taken anew for each point; source
    // itself is only checked for null there.
    const PictureFrame frame = FrameOfPicture(source);
    return [source, frame](float lon, float lat) {
        float x = 0, y = 0;
        return source && LatLonToPixel(frame, lon, lat, x, y);
    };
}

RouteDataRow MakeRouteDataRow(const RouteRecord& rec, int index, double odometer, const RoutePointResult& last,
                              double antennaHeightB)
{
    RouteDataRow row;
    row.lat = rec.lat;
    row.lon = rec.lon;
    row.height = rec.height;
    row.odometer = odometer;
    row.distance = last.distance;
    // Without a profile the azimuth is written as 0 rather than whatever the result holds.
    row.azimuth = last.intervals > 0 ? last.azimuth : 0;
    row.signal = last.signal;
    // Relative signal plus threshold gives the received level: 12 dB over a threshold of -107 dBm
    // is -95 dBm.
    row.level = last.signal + last.threshold;
    row.urban = last.urbanLoss;
    row.forest = last.forestLoss;
    // The first record has no track before it, so its break mark is dropped.
    row.trackBreak = rec.trackBreak && index > 1;
    row.antennaHeight = antennaHeightB;
    return row;
}

namespace {

// The data-file step of the first pass for every record read: the mobile unit
// goes to the record; a record not at 0, 0 is written with its point result (the
// last one when it repeats the previous written record) and the odometer of the
// written records.
class DataRowStep {
public:
    // useFileHeights_ must stay a reference: the step is built before ReadRoute opens the file,
    // and opening an NMEA log clears the value. A copy would keep the old one.
    DataRowStep(const RouteReadingInput& in, const int16_t& useFileHeights, RouteJobState& job)
        : setup_(in.setup), antennaHeightB_(in.antennaHeightB), useFileHeights_(useFileHeights), job_(job)
    {
    }

    void operator()(int index, const RouteReader& reader)
    {
        const RouteRecord& rec = reader.Record();
        job_.mobile.MoveTo(rec.lon, rec.lat);
        if (!(rec.lat == 0 && rec.lon == 0)) {
            // previous_ is the last written record, not the last one read, so a record at 0, 0 in
            // between does not force a new computation. A repeated record, for example after a
            // line that could not be read, reuses last_ and saves the propagation run.
            if (firstWritten_ || rec.lat != previous_.lat || rec.lon != previous_.lon || rec.height != previous_.height) {
                setup_.useFileHeights = useFileHeights_ != 0;
                setup_.fileHeight = rec.height;
                last_ = ComputeRoutePoint(setup_);
                if (last_.fault)
                    job_.MarkFault(PointFaultText(last_.why, QStringLiteral("рядок %1 файлу маршруту").arg(reader.Line())));
            }
            // This runs after the reader has resampled the leg, so InSegment answers for the state
            // the leg left. The first written record has no leg and starts the odometer at 0.
            if (!firstWritten_ && reader.InSegment())
                odometer_ += RouteDistanceKm(previous_.lat, previous_.lon, previous_.height, rec.lat, rec.lon, rec.height);
            job_.writer.WriteRow(MakeRouteDataRow(rec, index, odometer_, last_, antennaHeightB_));
            previous_ = rec;
            firstWritten_ = false;
        }
        ShowProgress(float(index));
        LetEventsRun();
    }

private:
    RoutePointSetup setup_;
    double antennaHeightB_;
    const int16_t& useFileHeights_;
    RouteJobState& job_;
    bool firstWritten_ = true;
    RouteRecord previous_;
    RoutePointResult last_;
    double odometer_ = 0;
};

}  // namespace

QString RouteReadFailureText(const QString& routeFile, const QString& why)
{
    const QString path = routeFile.trimmed();
    if (path.isEmpty())
        return QStringLiteral("Не вибрано файл маршруту.");
    return QStringLiteral("Не вдалося прочитати файл маршруту: ") + path +
           (why.isEmpty() ? QString() : QStringLiteral(" ") + why);
}

QString RouteNotDrawnText(const QString& routeFile, int positions)
{
    const QString path = routeFile.trimmed();
    if (positions == 0)
        return QStringLiteral("У файлі маршруту %1 не прочитано жодної позиції. Маршрут читається з треку PLT "
                              "(перший рядок починається з \"OZI\"), з журналу GPS з реченнями $GPRMC або $GPGGA "
                              "або з текстового списку, де в кожному рядку через табуляцію стоять широта, довгота "
                              "й висота (градуси з десятковою крапкою, метри).")
            .arg(path);
    // "з 1 позиції", "з 21 позиції", but "з 11 позицій", "з 2 позицій": the genitive
    // after "з" is singular only where the count ends in one (and not in eleven).
    const bool one = positions % 10 == 1 && positions % 100 != 11;
    return QStringLiteral("Маршрут із файлу %1 не лежить на карті: з %2 %3 на зображення карти потрапляє менше "
                          "двох точок. Виберіть карту, що охоплює маршрут.")
        .arg(path)
        .arg(positions)
        .arg(one ? QStringLiteral("позиції") : QStringLiteral("позицій"));
}

QString RouteSelectionProblemText(int central, int mobile, int net)
{
    // This test comes first because the later text reads Units by these numbers.
    if (central <= 0 || mobile <= 0 || !Units.InBounds(central) || !Units.InBounds(mobile))
        return QStringLiteral("Не вибрано центральну або мобільну станцію.");
    if (central == mobile)
        return QStringLiteral("Центральна й мобільна станції однакові: виберіть дві різні станції.");
    if (net <= 0)
        return QStringLiteral("Станції \"%1\" і \"%2\" не мають спільної мережі, у якій обидві ввімкнені. "
                              "Додайте їх до однієї мережі.")
            .arg(Units(central).name.trimmed(), Units(mobile).name.trimmed());
    return {};
}

int RouteChartMostPoints(qint64 surfaceLimit, int chartHeight)
{
    if (chartHeight <= 0)
        return 0;
    // ceil(1.1 n) columns fit in w when 11 n <= 10 w.
    const qint64 w = surfaceLimit / chartHeight;
    // For 1100 columns this gives 11000 / 11 = 1000 points. The product stays in 64 bits and is
    // cut to the int range at the end.
    return int(std::min<qint64>(w * 10 / 11, std::numeric_limits<int>::max()));
}

QString RouteChartTooLongText(int points, int most, float stepMetres)
{
    return QStringLiteral("Графік маршруту не вміщується у вікні: точок маршруту %1, а графік уміщує не більше %2. "
                          "Збільште максимальний крок (зараз %3 м) або розділіть файл маршруту на частини.")
        .arg(points)
        .arg(most)
        .arg(double(stepMetres));
}

QString RouteChartMemoryWhat(int points)
{
    return QStringLiteral("графіка маршруту (точок: %1). Збільште максимальний крок або розділіть файл маршруту на "
                          "частини")
        .arg(points);
}

void ReadRouteWithDataRows(const RouteReadingInput& in, RoutePoints& route, int16_t& useFileHeights,
                           RouteJobState& job)
{
    DataRowStep step(in, useFileHeights, job);
    RouteRecordStep perRecord;
    // The callback stays empty without an open data file; ReadRoute then calls nothing per record,
    // and this pass neither moves the unit nor computes signals.
    if (job.writer.IsOpen())
        perRecord = [&step](int index, const RouteReader& reader, bool) { step(index, reader); };
    const RouteReadResult read = ReadRoute(in.routeFile.trimmed(), in.stepMetres, in.inside, route, useFileHeights,
                                           perRecord);
    // Line faults enter the same count as the point faults of the data rows, but their text is
    // kept only if no point fault came first.
    if (read.fault)
        job.MarkFault(LineFaultText(read.firstFault), read.faultLines);
    // The feedback is asked again because the reader looks for a stop only about once a second and
    // could finish before seeing it.
    job.stopped = read.end == RouteReadEnd::Stopped || CurrentFeedback().Stopped();
    job.readFailed = read.end == RouteReadEnd::Missing || read.end == RouteReadEnd::BadCount;
    job.unread = read.unread;
    job.positions = read.positions;
}

void StoreRoutePointResult(RoutePoints& route, size_t k, const RoutePointResult& r)
{
    // Ground is stored even when no profile was computed; the other results then keep the zeros
    // from ResetResults.
    route.Ground[k] = float(r.ground);
    if (r.intervals > 0) {
        route.Signal[k] = float(r.signal);
        route.Distance[k] = float(r.distance);
        route.Azimuth[k] = float(r.azimuth);
        route.ElevAngle[k] = float(r.elevationAngle);
        route.LineOfSight[k] = r.lineOfSight != 0 ? 1 : 0;
    }
    // Sums up from the point before, so points have to be stored in rising k. A segment start
    // repeats the previous value: 2.0 km and a leg of 0.1 km give 2.1, and a new segment then
    // begins at 2.1 again.
    if (k >= 1)
        route.Odometer[k] = route.Odometer[k - 1]
                            + (route.SegmentStart[k] == 1
                                   ? 0.0f
                                   : float(RouteDistanceKm(route.Lat[k - 1], route.Lon[k - 1], route.Altitude[k - 1],
                                                           route.Lat[k], route.Lon[k], route.Altitude[k])));
}

void ComputeRouteSignals(RoutePointSetup setup, bool useFileHeights, double antennaHeightB, RoutePoints& route,
                         RouteJobState& job)
{
    const int n = route.Count();
    route.ResetResults();
    OperationProgress.ProgressTotal = float(n);
    RouteTicker ticker;
    for (int i = 1; i <= n; ++i) {
        if (!ticker.Tick()) {
            // Points not reached keep zero results; the stop flag tells the caller that the pass
            // is incomplete.
            job.stopped = true;
            return;
        }
        ShowProgress(float(i));
        const size_t k = size_t(i - 1);
        job.mobile.MoveTo(route.Lon[k], route.Lat[k]);
        setup.useFileHeights = useFileHeights;
        setup.fileHeight = route.Altitude[k];
        const RoutePointResult r = ComputeRoutePoint(setup);
        if (r.fault)
            job.MarkFault(PointFaultText(r.why, QStringLiteral("точка маршруту %1").arg(i)));
        StoreRoutePointResult(route, k, r);
        const double top = PlaceAntenna(route.Altitude[k], antennaHeightB).aboveSea;
        // A point without a computed profile gets signal 0 and level 0, as its threshold does not
        // count.
        job.writer.WritePlacemark(route.Lat[k], route.Lon[k], top, route.Signal[k],
                                  double(route.Signal[k]) + (r.intervals > 0 ? r.threshold : 0.0));
    }
}
