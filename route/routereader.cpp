/*
 * Reads a route file line by line and turns its records into points spaced about one step apart,
 * keeping those inside the map. ReadRoute drives it: OpenRouteInput has to settle the kind of
 * file, the height factor and the record count first, then for each record ReadRouteRecord fills
 * record_, IsNewRecord compares it with previous_, ResampleRouteLeg adds the points of the leg
 * between them and FinishRecord closes the round. A line that cannot be taken marks a fault and
 * leaves record_ as it was, so reading goes on. An empty first field, the end of the file or a
 * stop ends it.
 */
#include "route/routereader.h"

#include "live/nmeafields.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "platform/numeric.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "runtime/dialogs.h"
#include "runtime/feedback.h"
#include "runtime/operation.h"
#include "runtime/settings.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cfloat>
#include <cmath>

namespace {

constexpr int kFieldCount = 10;
// SplitDelimitedLine kinds: 1 TAB, anything else comma with quotes.
constexpr int kSplitTab = 1;
constexpr int kSplitComma = 0;

bool FitsFloat(double v)
{
    return std::isfinite(v) && std::fabs(v) <= double(FLT_MAX);
}

QString TooManyPointsReason()
{
    return QStringLiteral("маршрут дає більше %1 точок").arg(kMaxRoutePoints);
}

// Why the coordinates of a sentence could not be taken.
QString NmeaFaultReason(NmeaPositionRead read)
{
    switch (read) {
    case NmeaPositionRead::BadLatitude:
        return QStringLiteral("широта не має вигляду ггхх.ххх (хвилини менше 60)");
    case NmeaPositionRead::BadLongitude:
        return QStringLiteral("довгота не має вигляду гггхх.ххх (хвилини менше 60)");
    case NmeaPositionRead::BadNorthSouth:
        return QStringLiteral("півкуля широти не N і не S");
    case NmeaPositionRead::BadEastWest:
        return QStringLiteral("півкуля довготи не E і не W");
    case NmeaPositionRead::OffTheGlobe:
        return QStringLiteral("положення за межами ±90° широти або ±180° довготи");
    case NmeaPositionRead::Taken:
    case NmeaPositionRead::Empty:
        break;
    }
    return QString();
}

}  // namespace

RouteTicker::RouteTicker() : last_(MonotonicMs()) {}

bool RouteTicker::Tick()
{
    const qint64 now = MonotonicMs();
    // Within a second of the last look the answer is true without asking, so a stop can be noticed
    // about a second late but a tight loop stays cheap.
    if (now - last_ <= 1000)
        return true;
    last_ = now;
    LetEventsRun();
    return !CurrentFeedback().Stopped();
}

RouteReader::RouteReader(RoutePoints& points, float stepMetres, RouteInsideTest inside, RouteTicker& ticker)
    : points_(points), step_(stepMetres), inside_(std::move(inside)), ticker_(ticker)
{
    fields_.resize(kFieldCount);
}

bool RouteReader::ReadLine(int splitKind)
{
    // A short line or the end of the file must not leave fields of the line before; the loops take
    // an empty first field as the end.
    for (QString& f : fields_)
        f.clear();
    tooLong_ = false;
    QByteArray line;
    const PlainLineFile::Got got = file_.Next(line);
    if (got == PlainLineFile::Got::End)
        return false;
    line_ = int(std::min<qint64>(file_.LineNumber(), INT_MAX));
    if (got == PlainLineFile::Got::TooLong) {
        // Its rest was passed over: no position from it.
        MarkFault(QStringLiteral("рядок довший за %1 байтів").arg(kMaxRouteLineBytes));
        // The fields are empty although a line was read, so callers have to look at tooLong_
        // before they take the empty first field for the end.
        tooLong_ = true;
        return true;
    }
    line.replace('\r', QByteArray());
    SplitDelimitedLine(Cp1251ToString(line), fields_, splitKind);
    return true;
}

bool RouteReader::FieldNumber(int field, double& value)
{
    value = SettingLeadingNumber(fields_[field - 1]);
    if (FitsFloat(value))
        return true;
    MarkFault(QStringLiteral("число в полі %1 поза межами").arg(field));
    return false;
}

void RouteReader::MarkFault(const QString& reason)
{
    fault_ = true;
    if (firstFault_.line == 0)
        firstFault_ = {line_, reason};
    if (lastFaultLine_ != line_) {
        lastFaultLine_ = line_;
        ++faultLines_;
    }
}

bool RouteReader::OpenRouteInput(const QString& path, int16_t& useFileHeights)
{
    kind_ = kRoutePlainList;
    heightFactor_ = 1.0f;
    count_ = 0;
    stated_ = 0;
    line_ = 0;
    unread_.clear();
    PlainFileRead read;
    // A log of any length, read a line at a time.
    if (!file_.Open(path, kMaxRouteLineBytes, &read)) {
        if (!(read.fault == PlainReadFault::CannotOpen && read.error == ENOENT))
            unread_ = PlainReadRefusedReason(read);
        return false;
    }
    ReadLine(kSplitComma);
    if (fields_[0].toUpper().startsWith(QLatin1String("OZI"))) {
        kind_ = kRouteTrack;
        for (int line = 2; line <= 6; ++line) {
            ReadLine(kSplitComma);
            const QString& first = fields_[0];
            if (first.size() > 6 && first.trimmed().toLower().endsWith(QLatin1String("feet")))
                heightFactor_ = 0.3048f;
        }
        const double n = std::nearbyint(SettingLeadingNumber(fields_[0]));
        // A stated 0 means unknown: the count becomes the limit and the reading ends with the
        // file. Other values outside 1 to the limit become -1, so a stated -3 is refused later,
        // while stated_ keeps -3 for the message.
        count_ = n == 0 ? kMaxRouteRecords : (n >= 1 && n <= kMaxRouteRecords ? int(n) : -1);
        stated_ = n == 0 ? kMaxRouteRecords : qint64(std::clamp(n, -1e15, 1e15));
    } else {
        // Count the lines up to the first empty one; the first line counts.
        bool more = true;
        while (more && (!fields_[0].isEmpty() || tooLong_)) {
            // The first RMC or GGA sentence fixes the kind for the whole log; in a mixed log the
            // other type is later passed over. No height is taken from these sentences, so file
            // heights are switched off.
            if (kind_ == kRoutePlainList) {
                const NmeaKind head = NmeaSentenceKind(fields_[0]);
                if (head == NmeaKind::Rmc)
                    kind_ = kRouteRmcLog;
                else if (head == NmeaKind::Gga)
                    kind_ = kRouteGgaLog;
                if (kind_ != kRoutePlainList)
                    useFileHeights = 0;
            }
            // Stops at one past the limit, enough to be refused without overflowing, while stated_
            // goes on to the true number for the message.
            if (count_ <= kMaxRouteRecords)
                ++count_;
            ++stated_;
            more = ReadLine(kSplitComma);
            if (!ticker_.Tick()) {
                stopped_ = true;
                file_.Close();
                return false;
            }
        }
        // Read again from the first line: what the counting saw of its lines is
        // seen again by the reading.
        file_.Rewind();
        line_ = 0;
        fault_ = false;
        firstFault_ = {};
        faultLines_ = 0;
        lastFaultLine_ = 0;
    }
    OperationProgress.ProgressTotal = float(count_);
    return true;
}

bool RouteReader::NmeaPosition(int latField)
{
    // The same check as the live receiver's (minutes below 60, the position on
    // the globe), with an empty hemisphere read as the south or the west. A
    // sentence without coordinates (no fix yet) leaves the record as it is, as a
    // sentence of another type does; coordinates that cannot be taken are a fault.
    float lat = 0, lon = 0;
    // latField counts from 1 with the sentence name as field 1; dropping the name shifts it by
    // one, so 4 for RMC becomes 3 in the shortened list.
    const NmeaPositionRead read =
        ReadNmeaPositionFields(fields_.mid(1), latField - 1, NmeaEmptyHemisphere::Negative, lat, lon);
    if (read == NmeaPositionRead::Empty)
        return false;
    if (read != NmeaPositionRead::Taken) {
        MarkFault(NmeaFaultReason(read));
        return false;
    }
    record_.lat = lat;
    record_.lon = lon;
    return true;
}

bool RouteReader::ReadRouteRecord()
{
    if (!ticker_.Tick()) {
        stopped_ = true;
        return false;
    }
    const int split = kind_ == kRoutePlainList ? kSplitTab : kSplitComma;
    if (!ReadLine(split))
        return false;
    if (tooLong_)
        return true;   // no position from it; the record stays
    if (fields_[0].isEmpty())
        return false;
    double a = 0, b = 0, c = 0, d = 0;
    switch (kind_) {
    case kRouteTrack:
        // The fields are all read before any is stored, so a bad number leaves the whole record
        // unchanged and it then counts as a repeat. A positive third field marks a break in the
        // track.
        if (FieldNumber(1, a) && FieldNumber(2, b) && FieldNumber(3, c) && FieldNumber(4, d)
            && FitsFloat(d * heightFactor_)) {
            record_.lat = float(a);
            record_.lon = float(b);
            record_.height = float(d * heightFactor_);
            record_.trackBreak = c > 0;
        }
        break;
    case kRouteRmcLog:
        if (NmeaSentenceKind(fields_[0]) == NmeaKind::Rmc)
            NmeaPosition(4);
        break;
    case kRouteGgaLog:
        if (NmeaSentenceKind(fields_[0]) == NmeaKind::Gga)
            NmeaPosition(3);
        break;
    default:
        if (FieldNumber(1, a) && FieldNumber(2, b) && FieldNumber(3, c)) {
            record_.lat = float(a);
            record_.lon = float(b);
            record_.height = float(c);
        }
        break;
    }
    return true;
}

bool RouteReader::IsNewRecord() const
{
    if (record_.lat == 0 && record_.lon == 0)
        return false;
    return !(record_.lat == previous_.lat && record_.lon == previous_.lon && record_.height == previous_.height);
}

void RouteReader::AppendPoint(double lat, double lon, double height)
{
    const bool start = !inSegment_;
    inSegment_ = true;
    points_.Append(float(lat), float(lon), float(height), start);
    ++k_;
}

void RouteReader::ResampleRouteLeg(int index)
{
    const RouteRecord& r = record_;
    const RouteRecord& p = previous_;
    // The first position adds no point; it only becomes previous_, and its point comes as n = 0 of
    // the next leg.
    if (k_ == -1) {
        k_ = 0;
    } else if (r.trackBreak) {
        // Ordinary legs stop at the last full step, so the segment is closed at the previous
        // record itself. Setting l_ to -1 keeps a second break in a row from adding a closing
        // point again.
        if (inside_(p.lon, p.lat) && k_ > 1 && l_ >= 0) {
            if (k_ < kMaxRoutePoints) {
                points_.Append(p.lat, p.lon, p.height, false);
                ++k_;
            } else {
                MarkFault(TooManyPointsReason());
            }
            l_ = -1;
        }
        inSegment_ = false;
    } else {
        const double dLat = double(r.lat) - double(p.lat);
        const double dLon = (double(r.lon) - double(p.lon)) * std::cos((double(p.lat) + double(r.lat)) / 2 * num::kDegToRadMap);
        // Leg length in steps: 250 m at a step of 100 m gives q = 2.5, so a leg before the last
        // record's has n = 0, 1, 2 at 0, 100 and 200 m. The next leg starts again at its own
        // record.
        double q = std::sqrt(dLon * dLon + dLat * dLat) * num::kDegToRadMap * num::kEarthRadiusKm * 1000 / double(step_);
        const double steps = std::floor(q) + (index == count_ ? 1 : 0);
        // Checked before the conversion to int, which a huge or non-finite value would make
        // undefined; a step of 0 also ends here. The refused leg adds no points, but the route
        // goes on from its end.
        if (!std::isfinite(q) || steps > double(kMaxRoutePoints - k_)) {
            MarkFault(TooManyPointsReason());   // a leg beyond what the arrays may hold
        } else {
            l_ = int(steps);
            // For a leg shorter than a step, dividing by 1 keeps f within 0 to 1 and avoids 0 / 0
            // when only the height changed.
            q = std::max(1.0, q);
            for (int n = 0; n <= l_; ++n) {
                const double f = n / q;
                const double lat = p.lat + (double(r.lat) - p.lat) * f;
                const double lon = p.lon + (double(r.lon) - p.lon) * f;
                // Leaving the map closes the segment, so the first point back inside starts a new
                // one instead of a line across the gap.
                if (inside_(float(lon), float(lat)))
                    AppendPoint(lat, lon, p.height + (double(r.height) - p.height) * f);
                else
                    inSegment_ = false;
            }
        }
    }
    previous_ = r;
    previous_.trackBreak = false;
}

QString RouteCountOutOfRangeReason(qint64 count, int16_t kind)
{
    if (count > kMaxRouteRecords)
        return QStringLiteral("Записів у ньому: %1, а прочитати можна не більше %2. Розділіть журнал на частини, "
                              "не довші за %2 записів, і малюйте кожну окремо.")
            .arg(count)
            .arg(kMaxRouteRecords);
    if (kind == kRouteTrack)
        return QStringLiteral("У заголовку вказано записів: %1, а має бути від 1 до %2.").arg(count).arg(kMaxRouteRecords);
    return QStringLiteral("У ньому немає жодного запису: перший рядок порожній.");
}

RouteReadResult ReadRoute(const QString& path, float stepMetres, const RouteInsideTest& inside, RoutePoints& points,
                          int16_t& useFileHeights, const RouteRecordStep& perRecord)
{
    RouteReadResult result;
    points.ClearReading();
    RouteTicker ticker;
    RouteReader reader(points, stepMetres, inside, ticker);
    if (!reader.OpenRouteInput(path, useFileHeights)) {
        result.end = reader.Stopped() ? RouteReadEnd::Stopped : RouteReadEnd::Missing;
        result.unread = reader.Unread();
        return result;
    }
    result.kind = reader.Kind();
    result.recordCount = reader.RecordCount();
    if (!reader.CountInRange()) {
        reader.Close();
        result.end = RouteReadEnd::BadCount;
        result.unread = RouteCountOutOfRangeReason(reader.StatedCount(), reader.Kind());
        return result;
    }
    // The count is an upper bound: a shorter file ends the loop earlier through ReadRouteRecord.
    for (int i = 1; i <= reader.RecordCount(); ++i) {
        if (!reader.ReadRouteRecord())
            break;
        const bool isNew = reader.IsNewRecord();
        if (isNew) {
            reader.ResampleRouteLeg(i);
            ++result.positions;
        }
        // Called for repeats too, after resampling and before FinishRecord, so the callback sees
        // the reader as this record left it.
        if (perRecord)
            perRecord(i, reader, isNew);
        reader.FinishRecord();
    }
    reader.Close();
    result.fault = reader.Fault();
    result.firstFault = reader.FirstFault();
    result.faultLines = reader.FaultLines();
    if (reader.Stopped())
        result.end = RouteReadEnd::Stopped;
    return result;
}
