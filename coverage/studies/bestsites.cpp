/*
 * Counts, for the cells of the map picture, how many points of a route file or members of a net
 * the central unit would reach from there, then colours each cell by that share. FindBestSites
 * checks the run, remembers what the search will move and drives one BestSitesSearch. Its Run
 * reads the points, sizes the grid and makes one pass per point: workers fill row slots through
 * BestSiteCellKernel, and the calling thread merges them in row order into the counts. Unit
 * positions and the link budget are shared globals, so they are set before a pass starts its
 * workers. Stops and failures leave as exceptions.
 */
#include "coverage/studies/bestsites.h"

#include "radio/linkmargin.h"   // before the project model, whose PropParams variable hides the type

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/levelcolor.h"
#include "coverage/plots/polarcoverage.h"   // kCoverageErrorStatus
#include "coverage/plots/workpool.h"
#include "coverage/studies/runservices.h"
#include "network/netdraw.h"
#include "network/netmodel.h"
#include "network/netproject.h"
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "radio/gridprofile.h"
#include "radio/linkbudget.h"
#include "render/legend.h"
#include "render/settings_vars.h"
#include "runtime/feedback.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "runtime/settings.h"
#include "runtime/startup_logic.h"   // LeadingNumber
#include "terrain/gridcell.h"
#include "terrain/settings_vars.h"   // LevelPalette

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kMsgNo = 7;
constexpr int kStyleYesNoQuestion = 36;
constexpr int kLastFramesFolder = 999;

// Halves go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int R(double v) { return int(std::nearbyint(v)); }

// Ends the search as failed rather than stopped: FindBestSites catches it and sets the error
// status.
struct BestSitesFailed {};

QString Ending(const QString& path) { return path.trimmed().right(3).toLower(); }

// Appends a point while fewer than the capacity are held.
bool Append(std::vector<RoutePoint>& points, const RoutePoint& p)
{
    if (int(points.size()) >= kMaxRoutePoints)
        return false;
    points.push_back(p);
    return true;
}

// Has no way to report a bad field, unlike RegionalField, so a malformed number in a plt or dat
// file does not end the reading.
float Number(const QString& field) { return float(startup::LeadingNumber(field)); }

// A field of a station text file: written in the regional format of the run that
// wrote it, so either decimal separator reads (a file written under a decimal
// comma and read under a decimal point, or the other way round). No grouping.
bool RegionalField(QString text, float& out)
{
    text = text.trimmed();
    // "1,5" and "1.5" both read as 1.5, while "1.234,5" turns into "1.234.5", which is no number
    // and gives false. An empty field gives false too.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    out = QLocale::c().toFloat(text, &ok);
    return ok;
}

}  // namespace

bool IsNetRoute(const QString& route) { return route.right(3).toLower() == QLatin1String("net"); }

QString RouteNotDrawnWhy(const QString& route)
{
    // A pattern is answered first, because it names no single file that could be looked up below.
    if (route.contains(QLatin1Char('*')) || route.contains(QLatin1Char('?')))
        return QStringLiteral("жоден файл за зразком %1 не дав маршруту на цьому зображенні").arg(route);
    QString slashed = route.trimmed();   // a "\\" of an old name read as "/", as the drawing reads it
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A bare name carries no folder to test, so its message has to cover both a missing file and
    // one without a route here.
    if (FolderOfPath(slashed).isEmpty())
        return QStringLiteral("файлу %1 немає в теках об'єктів або в ньому немає маршруту на цьому зображенні").arg(route);
    const QFileInfo file(slashed);
    if (!file.exists())
        return QStringLiteral("файл %1 не знайдено").arg(route);
    if (!file.isFile())
        return QStringLiteral("%1 — це не файл").arg(route);
    return QStringLiteral("у файлі %1 немає маршруту (точок чи міток) на цьому зображенні").arg(route);
}

// The list is emptied first and filled as lines are read, so TooMany and BadNumber leave the
// points read so far in it. Ok with an empty list is a normal result, also for a file that cannot
// be opened.
RouteReadStatus ReadRoutePoints(const QString& path, std::vector<RoutePoint>& points, bool& useElevation)
{
    points.clear();
    const QString kind = Ending(path);
    if (kind != QLatin1String("plt") && kind != QLatin1String("dat") && kind != QLatin1String("txt"))
        return RouteReadStatus::UnknownType;
    // A route of any length, a line at a time; a pipe or a device reads as none.
    PlainLineFile file;
    if (!file.Open(path, kMaxDelimitedLineBytes))
        return RouteReadStatus::Ok;
    // The points of this format are stored with elevation 0 below; using that as a real elevation
    // would replace the terrain height at the far end of the profile.
    if (kind == QLatin1String("dat"))
        useElevation = false;
    const bool plt = kind == QLatin1String("plt"), txt = kind == QLatin1String("txt");
    QStringList fields;
    float factor = 1;
    QByteArray bytes;
    for (int line = 1;; ++line) {
        const PlainLineFile::Got got = file.Next(bytes);
        if (got == PlainLineFile::Got::End)
            break;
        // The skipped line still advances the line counter, so the header line numbers tested
        // below stay right.
        if (got == PlainLineFile::Got::TooLong)
            continue;
        // A fresh list for each line: a short line then cannot show fields left from the line
        // before, and the fixed indexes below exist whatever the line holds.
        fields = QStringList(txt ? 9 : 11);
        const int n = SplitDelimitedLine(Cp1251ToString(bytes.replace('\r', QByteArray())), fields, txt ? 1 : 0);
        RoutePoint p;
        if (plt) {
            if (line == 3)
                factor = fields[0].trimmed().toLower().endsWith(QLatin1String("feet")) ? 0.3048f : 1.f;
            if (line < 7 || n < 3 || n > 10)
                continue;
            p = {Number(fields[0]), Number(fields[1]), Number(fields[3]) * factor};
        } else if (!txt) {
            if (line < 2 || n < 3)
                continue;
            p = {Number(fields[1]), Number(fields[2]), 0};
        } else {
            if (line < 2 || n < 8)
                continue;
            // One unreadable number rejects the whole file, whereas a line with too few fields is
            // only skipped.
            if (!RegionalField(fields[2], p.lat) || !RegionalField(fields[3], p.lon)
                || !RegionalField(fields[4], p.elevation))
                return RouteReadStatus::BadNumber;
        }
        if (!Append(points, p))
            return RouteReadStatus::TooMany;
    }
    return RouteReadStatus::Ok;
}

// With ends 90 and 100, a share of 90 gives 1, 95 gives 6 and 100 gives 11; 85 works out as -4 and
// is clamped to 0. Index 0 is thus left for shares clearly below the minimum, and 11 is the last
// palette entry used.
int BestSitesIndex(double share, float minPercent, float maxPercent)
{
    // Equal ends would divide by zero below.
    if (maxPercent == minPercent)
        return share >= minPercent ? 11 : 0;
    const double v = (share - minPercent) / (double(maxPercent) - minPercent) * 10 + 1;
    return R(std::max(0.0, std::min(11.0, v)));
}

// Runs on worker threads, so everything it changes must belong to the caller's context or to
// *engineFailed. The profile runs from the cell to the point, which makes the point its far end.
bool BestSiteCellKernel(LinkKernelContext& c, float lon, float lat, const BestSitesPoint& p, bool* engineFailed)
{
    double* h = c.heights;
    const int n = SampleGridProfile(lon, lat, p.lon, p.lat, h, c.classes, c.distanceKm, nullptr, p.intervalLimit);
    // Without a profile the cell counts as missed. The engine is not run and *engineFailed keeps
    // the caller's value, so the caller must set it to false beforehand.
    if (n <= 0)
        return false;
    // Heights start at h[3], so with n intervals the far end is h[n + 3]. It has to be replaced
    // before the engine reads the profile.
    if (p.setElevation)
        h[n + 3] = p.elevation;
    const bool ok = RunLinkEngine(c.engine, h, c.pointLoss, c.classes, *c.params, 1, c.engineContext);
    if (engineFailed != nullptr)
        *engineFailed = !ok;
    // A loss exactly equal to the allowed one is not a reach.
    return p.allowedLoss - c.params->PathLoss > 0;
}

// Copies the plot state into one record at the start, so that the search takes these settings from
// the record and not from the globals.
BestSitesRun BestSitesRunOfState(const QString& route, float minPercent, float maxPercent, bool saveFrames,
                                 bool useRouteElevation)
{
    BestSitesRun r;
    r.route = route;
    r.minPercent = minPercent;
    r.maxPercent = maxPercent;
    r.saveFrames = saveFrames;
    r.useRouteElevation = useRouteElevation;
    r.unitA = PlotUnits.unitA;
    r.unitB = PlotUnits.unitB;
    r.net = PlotUnits.net;
    r.covDir = CovDir;
    r.cellSize = int16_t(CombSize);
    r.useSelection = UseSelection != 0;
    r.frameColour = ColorArea;
    r.plotFlags = PlotFlags;
    r.legendPosition = CoverageLegendPosition;
    // The root must end in "/", since folder names are appended to it directly.
    r.framesRoot = CoverageFileName.isEmpty() ? ProgramFolder() + QLatin1Char('/')
                                              : QFileInfo(CoverageFileName).absolutePath() + QLatin1Char('/');
    r.pictureExtension = GetIniSetting(QStringLiteral("PicExt"), QStringLiteral("bmp"));
    r.threads = CoverageThreads();
    return r;
}

namespace {

class BestSitesSearch {
public:
    BestSitesSearch(const BestSitesRun& run, const CoverageTarget& t, OperationFeedback& fb)
        : run_(run), t_(t), fb_(fb), box_(*t.box)
    {
    }
    // Throws OperationStopped or BestSitesFailed.
    void Run();

private:
    void OpenFramesFolder();
    void ReadPoints();
    void PrepareGrid();
    bool RowTaken(int y) const;
    // A cell belongs to the selection by its centre, with the right edge excluded. For a selection
    // from 10 to 20 and 5-pixel cells the centres 12.5 and 17.5 fall inside, so columns 2 and 3
    // are taken.
    bool ColumnTaken(float cx) const { return !sel_ || (cx >= selLeft_ && cx < selRight_); }
    void MaskPen();
    void Square(int x, int y, int32_t colour);
    void PointPass(int p);
    void ColourPass();
    void Finish();
    // Events are served before the test, because a Stop pressed by the user arrives through them.
    void Check()
    {
        LetEventsRun();
        if (fb_.Stopped())
            throw OperationStopped{};
    }

    const BestSitesRun& run_;
    const CoverageTarget& t_;
    OperationFeedback& fb_;
    PictureBox& box_;
    bool net_ = false, useElevation_ = false;
    std::vector<RoutePoint> points_;
    int count_ = 0;   // points
    int acc_ = 1, nx_ = 0, ny_ = 0;
    std::vector<int16_t> counts_;
    int evaluated_ = 0;
    bool sel_ = false;
    int selLeft_ = 0, selRight_ = 0, selTop_ = 0, selBottom_ = 0;
    QString folder_, ext_;
    PictureFrame frame_;
    std::vector<std::unique_ptr<OwnedLinkContext>> contexts_;
    // What a worker leaves for the merge. Failures are kept apart from the reach because the
    // message about them may be shown only on the calling thread.
    struct RowSlot {
        std::vector<uint8_t> reach;    // 0 not taken, 1 computed and missed, 2 reached
        std::vector<uint8_t> failed;   // 1: the engine failed on the cell
    };
    std::vector<RowSlot> rows_;
};

void BestSitesSearch::OpenFramesFolder()
{
    ext_ = run_.pictureExtension;
    // Takes the first number not yet in use, such as frames003 when 001 and 002 exist. Folder 999
    // is taken even if it exists, which is why old frames are looked for below.
    for (int n = 1; n <= kLastFramesFolder; ++n) {
        folder_ = run_.framesRoot + QStringLiteral("frames%1/").arg(n, 3, 10, QLatin1Char('0'));
        if (!QDir(folder_).exists() || n == kLastFramesFolder)
            break;
    }
    QDir().mkpath(folder_);
    const QStringList old = QDir(folder_).entryList({QStringLiteral("cov*.*")}, QDir::Files);
    if (old.isEmpty())
        return;
    if (fb_.Ask(QStringLiteral("Перезаписати cov Файли BMP?"), kStyleYesNoQuestion) == kMsgNo) {
        RunLevel = 0;
        throw OperationStopped{};
    }
    // Old frames go first: a shorter run would otherwise leave higher-numbered frames of the
    // earlier one among its own.
    for (const QString& f : old)
        QFile::remove(folder_ + f);
}

void BestSitesSearch::ReadPoints()
{
    useElevation_ = run_.useRouteElevation && !net_;
    if (net_) {
        // In net mode the pass number is a unit index, so every unit gets a pass and PointPass
        // drops those that do not qualify.
        count_ = Units.Upper();
        return;
    }
    switch (ReadRoutePoints(run_.route, points_, useElevation_)) {
    case RouteReadStatus::Ok: break;
    case RouteReadStatus::TooMany:
        fb_.Ask(QStringLiteral("Забагато точок (макс.=1024)"), 0);
        throw BestSitesFailed{};
    default: throw BestSitesFailed{};
    }
    count_ = int(points_.size());
    // All points of a file use the same unit B, so one budget serves every pass. Net mode needs
    // one per member, made in PointPass.
    LinkBudget(run_.unitA, run_.unitB, run_.net);
}

void BestSitesSearch::PrepareGrid()
{
    acc_ = std::clamp<int>(run_.cellSize, 1, 50);
    // nx_ and ny_ are the last indexes, not counts: a width of 800 with 5-pixel cells gives 159,
    // that is 160 columns from 0 to 159. Loops therefore run with <=, and arrays need nx_ + 1.
    nx_ = R(double(box_.Width()) / acc_) - 1;
    ny_ = R(double(box_.Height()) / acc_) - 1;
    if (nx_ < 0 || ny_ < 0 || nx_ > 32766 || ny_ > 32766)
        throw BestSitesFailed{};
    counts_.assign(size_t(nx_ + 1) * size_t(ny_ + 1), 0);
    double l = 0, tp = 0, w = 0, h = 0;
    // When there is no selection to be had, sel_ stays false and the whole picture is searched.
    if (run_.useSelection && t_.selection && t_.selection(l, tp, w, h)) {
        sel_ = true;
        selLeft_ = int(l);
        selRight_ = int(l + w);
        selTop_ = int(tp);
        selBottom_ = int(tp + h);
    }
    frame_ = t_.frame();
    const int threads = std::clamp(run_.threads, 1, kMaxCoverageThreads);
    const LinkEngineCall call = CurrentLinkEngine(run_.net);
    for (int i = 0; i < threads; ++i)
        contexts_.push_back(std::make_unique<OwnedLinkContext>(PropParams, call));
    // Rows share slots by their number modulo this size, which is also the look-ahead window given
    // to RunOrdered. The two must stay equal, or a row could overwrite another that is still
    // waiting for its merge.
    rows_.resize(size_t(threads) * 2);
    for (RowSlot& r : rows_) {
        r.reach.assign(size_t(nx_ + 1), 0);
        r.failed.assign(size_t(nx_ + 1), 0);
    }
}

bool BestSitesSearch::RowTaken(int y) const
{
    const float cy = float(y * acc_) + float(acc_) / 2;
    return !sel_ || (cy >= float(selTop_) && cy < float(selBottom_));
}

// This mode ANDs the fill with the picture, so the map's dark detail stays visible through the
// squares.
void BestSitesSearch::MaskPen()
{
    box_.DrawWidth = 1;
    box_.FillStyle = 0;
    box_.DrawMode = DrawModes::MaskPen;
    box_.DrawStyle = 5;
}

void BestSitesSearch::Square(int x, int y, int32_t colour)
{
    const int left = x * acc_, top = y * acc_;
    box_.FillColor = uint32_t(colour);
    box_.Line(left, top, left + acc_, top + acc_, colour, true, true);
}

// One pass: places the point, computes all rows against it and adds the reached cells to counts_.
// A point that is skipped returns before evaluated_ grows, so it does not lower the shares.
void BestSitesSearch::PointPass(int p)
{
    fb_.Progress(std::max(1.0f, float(p) / float(count_) * 100));
    const int b = net_ ? p : run_.unitB;
    BestSitesPoint point;
    if (net_) {
        PlotUnits.unitB = int16_t(p);
        // Leaves out units that are not members of the net, the central unit itself and units
        // whose lowest flag bit is clear.
        if ((NetMember.Get(run_.net, p) & 0x80) == 0 || p == run_.unitA || (Units(p).flags & 1) == 0) {
            PlotUnits.unitB = 0;
            return;
        }
        LinkBudget(run_.unitA, p, run_.net);
        point.setElevation = true;
        point.elevation = Units(p).elevation;
    } else {
        const RoutePoint& rp = points_[size_t(p - 1)];
        // Unit B is moved onto the route point for this pass; FindBestSites puts it back after the
        // search.
        Units(b).lat = rp.lat;
        Units(b).lon = rp.lon;
        point.setElevation = useElevation_;
        point.elevation = rp.elevation;
    }
    point.lon = Units(b).lon;
    point.lat = Units(b).lat;
    float gx = 0, gy = 0, ge = 0;
    uint8_t cover = 0;
    if (!LatLonToGridCell(point.lon, point.lat, gx, gy, ge, 0, cover))
        return;
    ClearCoverageOverlays();
    if (run_.saveFrames)
        MaskPen();
    else
        DrawUnits(b, 0);
    // Any direction value other than 0 and 1 takes the smaller gain, so the link has to hold both
    // ways.
    point.allowedLoss = run_.covDir == 0 ? NominalGainAB()
                        : run_.covDir == 1 ? NominalGainBA()
                                           : std::min(NominalGainAB(), NominalGainBA());
    point.intervalLimit = ProfileIntervalLimit();
    // Must follow LinkBudget and come before the workers start: each context computes on its own
    // copy of the budget and leaves its path loss there.
    for (auto& c : contexts_)
        c->ownParams = PropParams;

    OrderedRunRecord ordered;
    ordered.items = ny_ + 1;
    ordered.threads = int(contexts_.size());
    ordered.window = int(rows_.size());
    ordered.compute = [this, &point](int y, int worker) {
        RowSlot& slot = rows_[size_t(y) % rows_.size()];
        // The slot still holds an earlier row. It is cleared before the selection test, since the
        // merge reads the slot of an untaken row as well and would count old cells again.
        std::fill(slot.reach.begin(), slot.reach.end(), 0);
        std::fill(slot.failed.begin(), slot.failed.end(), 0);
        if (!RowTaken(y))
            return;
        const float cy = float(y * acc_) + float(acc_) / 2;
        for (int x = 0; x <= nx_; ++x) {
            const float cx = float(x * acc_) + float(acc_) / 2;
            float lon = 0, lat = 0;
            if (!PixelToLatLon(frame_, cx, cy, lon, lat) || !ColumnTaken(cx))
                continue;
            bool engineFailed = false;
            slot.reach[size_t(x)] =
                BestSiteCellKernel(*contexts_[size_t(worker)], lon, lat, point, &engineFailed) ? 2 : 1;
            slot.failed[size_t(x)] = engineFailed ? 1 : 0;
        }
    };
    // Only this step touches counts_ and the picture, so neither needs a lock. Returning false
    // ends the run after this row.
    ordered.merge = [this](int y) {
        const RowSlot& slot = rows_[size_t(y) % rows_.size()];
        for (int x = 0; x <= nx_; ++x) {
            // Said here, on the calling thread and in cell order: once per failed link.
            if (slot.failed[size_t(x)] != 0)
                ShowEngineFailure();
            if (slot.reach[size_t(x)] == 2) {
                ++counts_[size_t(y) * size_t(nx_ + 1) + size_t(x)];
                if (run_.saveFrames)
                    Square(x, y, run_.frameColour);
            }
            WaitWhilePaused(false);
        }
        LetEventsRun();
        return !fb_.Stopped();
    };
    ordered.serve = LetEventsRun;
    // Fewer rows than asked for means the merge ended the run. Throwing here keeps a half-counted
    // point out of evaluated_.
    if (RunOrdered(ordered) < ordered.items || fb_.Stopped())
        throw OperationStopped{};
    ++evaluated_;
    if (run_.saveFrames) {
        // Drawn after the squares, so that the unit lies on top of them in the saved frame.
        DrawUnits(b, 0);
        LetEventsRun();
        if (t_.savePicture)
            t_.savePicture(folder_ + QStringLiteral("cov%1.").arg(evaluated_, 4, 10, QLatin1Char('0')) + ext_);
    }
}

void BestSitesSearch::ColourPass()
{
    // With no point evaluated there is no share to form, and the division below would have a zero
    // divisor.
    if (RunLevel <= 0 || evaluated_ <= 0)
        return;
    for (int y = 0; y <= ny_; ++y) {
        if (RowTaken(y)) {
            for (int x = 0; x <= nx_; ++x) {
                const float cx = float(x * acc_) + float(acc_) / 2;
                if (ColumnTaken(cx)) {
                    // The share is of the points evaluated, not of all those read: 3 reached out
                    // of 4 evaluated gives 75.
                    const double share =
                        double(counts_[size_t(y) * size_t(nx_ + 1) + size_t(x)]) / evaluated_ * 100;
                    const int index = BestSitesIndex(share, run_.minPercent, run_.maxPercent);
                    Square(x, y, ColorRefFromRgb(LevelPaletteColour(LevelPalette[size_t(index)])));
                }
                WaitWhilePaused(false);
            }
        }
        Check();
    }
}

void BestSitesSearch::Finish()
{
    if (run_.legendPosition > 0) {
        LegendKind = 2;
        // Eleven evenly spaced marks that match palette indexes 1 to 11: with ends 90 and 100,
        // mark 5 is 95, the share for which BestSitesIndex gives 6.
        for (int k = 0; k <= 10; ++k)
            LevelValues[size_t(k)] = run_.minPercent + (run_.maxPercent - run_.minPercent) * float(k) / 10;
        if (t_.drawLegend)
            t_.drawLegend();
    }
    if (run_.saveFrames && t_.savePicture)
        t_.savePicture(folder_ + QStringLiteral("Combined.") + ext_);
    PlayCompleteSound(run_.plotFlags);
    t_.Commit(QStringLiteral("покриття"));
}

// The frames question comes first, so that a No leaves before anything is computed. ReadPoints
// precedes PrepareGrid, so a file that cannot be used ends the run before the grid is allocated.
void BestSitesSearch::Run()
{
    net_ = IsNetRoute(run_.route);
    if (run_.saveFrames)
        OpenFramesFolder();
    if (t_.toFront)
        t_.toFront();
    OperationProgress.ProgressTotal = 100;
    fb_.Progress(1);
    ReadPoints();
    PrepareGrid();
    for (int p = 1; p <= count_; ++p)
        PointPass(p);
    ClearCoverageOverlays();
    MaskPen();
    ColourPass();
    Finish();
}

}  // namespace

bool FindBestSites(const BestSitesRun& run, const CoverageTarget& t, OperationFeedback& fb)
{
    if (run.net == 0 || run.unitA == 0 || !Units.InBounds(run.unitA) || !Nets.InBounds(run.net) || !t.valid())
        return false;
    const bool net = IsNetRoute(run.route);
    // Only a route file needs a unit B, because that unit is moved from point to point; it must
    // differ from the central unit.
    if (!net && (run.unitB == 0 || run.unitB == run.unitA || !Units.InBounds(run.unitB)
                 || !QFileInfo(run.route).isFile()))
        return false;
    const float lonA = Units(run.unitA).lon, latA = Units(run.unitA).lat;
    // Zero in net mode, where members are computed at their own positions and there is no moved
    // unit to restore.
    const int16_t b = net ? int16_t(0) : run.unitB;
    const float lonB = b ? Units(b).lon : 0, latB = b ? Units(b).lat : 0;
    const int16_t plotB = PlotUnits.unitB;
    OperationScope op(OperationCode::Coverage);
    bool failed = false, stopped = false;
    BestSitesSearch search(run, t, fb);
    try {
        search.Run();
    } catch (const OperationStopped&) {
        stopped = true;
    } catch (const BestSitesFailed&) {
        failed = true;
    } catch (const std::exception& e) {
        qWarning("best sites failed: %s", e.what());
        failed = true;
    }
    // Reached on every outcome caught above, so a stop or a failure restores the positions too.
    Units(run.unitA).lon = lonA;
    Units(run.unitA).lat = latA;
    if (b) {
        Units(b).lon = lonB;
        Units(b).lat = latB;
    }
    if (net)
        PlotUnits.unitB = plotB;
    const bool ranToEnd = op.End();
    if (failed)
        SetStatus(QString::fromUtf8(kCoverageErrorStatus));
    return ranToEnd && !stopped && !failed;
}

void FindBestSites(const QString& route, float minPercent, float maxPercent, bool saveFrames, bool useRouteElevation)
{
    if (!CurrentCoverageTarget)
        return;
    FindBestSites(BestSitesRunOfState(route, minPercent, maxPercent, saveFrames, useRouteElevation),
                  CurrentCoverageTarget(), CurrentFeedback());
}
