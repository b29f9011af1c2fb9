// Speed of the coverage computations with the real propagation engine on a
// deterministic synthetic 500 x 500 map (one picture pixel per grid cell):
// the combined coverage with 1 and with 4 stations (CombSize 1; frames, data file
// and signal file off) and the polar coverage of one station over the full circle
// at 1 degree out to the picture edge. One warm-up, then the median of 5.
//
// First the reference case of the batch job (coverage radius 30 km at 93 m per
// cell on the project's synthetic SRTM tile, 645 x 645 cells, the station on its
// plateau): the combined and the polar coverage at 1 thread (pinned to one core)
// and at 2, 4 and 8 threads up to the cores present, with the speed-up and the
// targets, the stop latency, the longest gap between event services, the
// comparison of the 1-thread and many-thread outputs, the per-link kernel at 250
// to 2000 points and the per-prefix and incremental per-point engine. The figures
// also go to coverage.txt beside this program.
#include <benchmark/benchmark.h>

#include "bench/benchcheck.h"
#include "radio/linkmargin.h"

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/polarcoverage.h"
#include "coverage/plots/interference.h"
#include "coverage/plots/visual.h"
#include "commands/jobrunner.h"
#include "coverage/plots/workpool.h"
#include "coverage/studies/bestsites.h"
#include "coverage/studies/combined.h"
#include "coverage/studies/fresnel.h"
#include "runtime/feedback.h"
#include "platform/numeric.h"
#include "radio/gridprofile.h"
#include "radio/linkbudget.h"
#include "radio/linkstate.h"
#include "runtime/engine.h"
#include "runtime/operation.h"
#include "terrain/settings_vars.h"
#include "engine/lrnew.h"
#include "network/netmodel.h"
#include "picture/picturebox.h"
#include "picture/picvalues.h"
#include "terrain/gridcell.h"
#include "render/keep.h"
#include "runtime/programfolder.h"
#include "terrain/mapmodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <vector>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>

namespace {

// The engine as the program binds it: the library of the program folder, called
// through each worker's per-run context; the linked LRnew when that library is
// not there.
void BindEngine()
{
    EngineFolder = QCoreApplication::applicationDirPath() + "/../bin";
    EngineUnload();
    LinkMarginEngine = nullptr;
    if (EngineExport(kEngineExportLRnew) == nullptr)
        LinkMarginEngine = [] { return LRnewCall(&LRnew); };
}

constexpr int kCells = 500;
constexpr float kMapKm = 50.0f;   // north-south extent: 100 m per cell

struct Scene {
    std::unique_ptr<PictureBox> box;
    PicValues values;
    QTemporaryDir folder;

    Scene()
    {
        ElevationGrid.Redim(kCells, kCells);
        for (int y = 0; y < kCells; ++y)
            for (int x = 0; x < kCells; ++x)
                ElevationGrid(x, y) = int16_t(300 + 150 * std::sin(x / 40.0) * std::cos(y / 55.0) + 40 * std::sin((x + y) / 9.0));
        LandCoverGrid.Redim(1, 1);
        MapRecord = {};
        MapRecord.lon = 30;
        MapRecord.lat = 50;
        MapRecord.size = kMapKm;
        ComputeMapCorners(MapRecord);
        box = std::make_unique<PictureBox>();
        box->Resize(kCells, kCells);
        box->Cls();
        values.Pictype = 1;
        values.lon1 = MapCorners.lon1; values.lat1 = MapCorners.lat1;
        values.lon2 = MapCorners.lon2; values.lat2 = MapCorners.lat2;
        values.lon3 = MapCorners.lon3; values.lat3 = MapCorners.lat3;
        values.lon4 = MapCorners.lon4; values.lat4 = MapCorners.lat4;
        values.Mapmode = 0;   // grey already: no question
        SetProgramFolder(folder.path());

        InitNetData(1, 6, 1);
        Nets(1).FreqMin = Nets(1).FreqMax = 450;
        RadioSystems(1) = SystemRecord{10, -107, 1, 2, 15, {}};
        const double pos[6][2] = {{250, 250}, {10, 10}, {120, 120}, {380, 120}, {120, 380}, {380, 380}};
        for (int u = 1; u <= 6; ++u) {
            NetMember(1, u) = 0x80;
            NetMemberSystem(1, u) = 1;
            Units(u).lon = float(MapCorners.lon1 + pos[u - 1][0] * (MapCorners.lon2 - MapCorners.lon1) / (kCells - 1));
            Units(u).lat = float(MapCorners.lat1 - pos[u - 1][1] * (MapCorners.lat1 - MapCorners.lat4) / (kCells - 1));
            Units(u).elevation = float(ElevationGrid(int(pos[u - 1][0]), kCells - 1 - int(pos[u - 1][1])));
            UnitAntennaFile(u) = QStringLiteral("omni.ant");
        }
        BindEngine();
        CurrentCoverageTarget = [this] {
            CoverageTarget t;
            t.box = box.get();
            t.values = &values;
            t.commit = [](const QString&) { return true; };
            return t;
        };
        std::printf("map %dx%d cells, %.0f km, 450 MHz, 10 W, -107 dBm, 15 m antennas; stations at (120,120) "
                    "(380,120) (120,380) (380,380), mobile at (10,10); polar centre (250,250); hardware threads %u\n",
                    kCells, kCells, double(kMapKm), std::thread::hardware_concurrency());
    }
};


// ---- the reference case ----

FILE* gOut = nullptr;

void Say(const char* fmt, ...)
{
    va_list a;
    va_start(a, fmt);
    std::vprintf(fmt, a);
    va_end(a);
    if (gOut) {
        va_start(a, fmt);
        std::vfprintf(gOut, fmt, a);
        va_end(a);
    }
    std::fflush(stdout);
}

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int CoresPresent();

void PinTo(int cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // OVX_BENCH_CPU=k starts the set at core k (a quieter core while others build).
    const int first = cpus < CoresPresent() ? qEnvironmentVariableIntValue("OVX_BENCH_CPU") : 0;
    for (int i = 0; i < cpus; ++i)
        CPU_SET((first + i) % CoresPresent(), &set);
    sched_setaffinity(0, sizeof set, &set);
}

// The cores the program may use, as found at its start (before any pinning).
int CoresPresent()
{
    static const int cores = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0)
            return int(std::thread::hardware_concurrency());
        return int(CPU_COUNT(&set));
    }();
    return cores;
}

QString CpuModel()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("model name"))
                return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
    return QStringLiteral("unknown");
}

struct RefScene {
    std::unique_ptr<PictureBox> box;
    PicValues values;
    SignalGrid sig;
    int n = 0;
    // The coverage runs the job's set-up step builds for the line.
    std::shared_ptr<JobCoverageRuns> runs = std::make_shared<JobCoverageRuns>();
};

// The links the last combined run computed (cells with a profile).
long CombinedLinks()
{
    long links = 0;
    for (int16_t v : CombinedGrid.cells)
        links += v < SignalNoProfile;
    return links;
}

// The job's polar run, as the job's coverage step passes it, with the sector, range
// and flags of the case (AztMin .. AztInc, DMin, DMax, PlotFlags) on the thread
// count in force.
bool RunJobPolar(RefScene& r)
{
    PolarRun run = r.runs->polar;
    run.aztMin = AztMin;
    run.aztMax = AztMax;
    run.aztInc = AztInc;
    run.dMin = DMin;
    run.dMax = DMax;
    run.flags = PlotFlags;
    run.threads = CoverageThreads();
    KeepWithoutAsking = true;
    return PolarCoverage(run, CurrentCoverageTarget(), CurrentFeedback());
}

// The pixels of the picture not in its background colour.
long PaintedPixels(const PictureBox& box)
{
    const QImage image = box.Image.convertToFormat(QImage::Format_RGB32);
    const QRgb background = 0xFF000000u | QRgb(box.BackColor & 0xFFFFFF);
    const QRgb backgroundBgr = 0xFF000000u | qRgb(box.BackColor & 0xFF, (box.BackColor >> 8) & 0xFF, (box.BackColor >> 16) & 0xFF);
    long painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            painted += line[x] != background && line[x] != backgroundBgr;
    }
    return painted;
}

// The job's combined run, as the job's coverage step passes it, with the case's
// flags and range on the thread count in force.
bool RunJobCombined(RefScene& r, int flags, float dMax)
{
    CombinedRun run = r.runs->combined;
    run.flags = flags;
    run.dMax = dMax;
    run.threads = CoverageThreads();
    KeepWithoutAsking = true;
    CombinedGrid = SignalGrid{};   // what the run leaves is its own work
    return CombinedCoverage(run, CurrentCoverageTarget(), CurrentFeedback());
}

// The map, net and station of the batch job line; false when the tile cannot be made.
bool SetUpReference(RefScene& r, const QString& dir)
{
    QDir().mkpath(dir + "/srtm");
    QProcess make;
    make.start(QStringLiteral("python3"), {QStringLiteral(OVX_SOURCE_DIR "/scripts/make-srtm-tile"), "--tile", "N49E030",
                                           "--out", dir + "/srtm"});
    if (!make.waitForFinished(120000) || make.exitCode() != 0)
        return false;
    QStringList f;
    f << "ref.png" << "107" << "omni.ant" << "0" << "0" << "30" << "250" << "10" << "450" << "49.5" << "30.5" << "93"
      << "30" << "FF0000" << dir + "/srtm" << "" << "" << "" << "50" << "" << "" << "" << "" << "2";
    NormaliseJobFields(f);
    JobLine line{f};
    r.n = JobGridUpper(30, 93);
    JobSteps s = ProgramJobSteps(r.runs);
    s.buildProject(line);
    s.setupMap(line, r.n);
    s.fillElevation();
    const JobSector sector = JobSectorOf(line, r.n);
    s.setupCoverage(line, r.n, sector);
    if (!s.extract(line))
        return false;
    ComputeMapCorners(MapRecord);
    const JobElevationCheck check = s.checkElevation(line);
    Units(1).elevation = std::max(250.0f, check.onGrid ? check.mapElevation : 0.0f);
    r.box = std::make_unique<PictureBox>();
    r.box->Resize(r.n + 1, r.n + 1);
    r.box->BackColor = 0xFFFFFF;
    r.box->Cls();
    r.values.Pictype = 1;
    r.values.lon1 = MapCorners.lon1; r.values.lat1 = MapCorners.lat1;
    r.values.lon2 = MapCorners.lon2; r.values.lat2 = MapCorners.lat2;
    r.values.lon3 = MapCorners.lon3; r.values.lat3 = MapCorners.lat3;
    r.values.lon4 = MapCorners.lon4; r.values.lat4 = MapCorners.lat4;
    r.values.Mapmode = 0;
    BindEngine();
    CurrentCoverageTarget = [&r] {
        CoverageTarget t;
        t.box = r.box.get();
        t.values = &r.values;
        t.commit = [](const QString&) { return true; };
        t.setSig = [&r](const SignalGrid& g) { r.sig = g; };
        return t;
    };
    KeepWithoutAsking = true;
    return true;
}

// Event services during a run: the longest gap, and a stop request after a delay.
struct EventWatch {
    double start = 0, last = 0, longest = 0, stopAt = -1, stopAsked = 0;
    void Begin(double stopAfter)
    {
        start = last = Now();
        longest = 0;
        stopAt = stopAfter >= 0 ? start + stopAfter : -1;
        stopAsked = 0;
        OperationHooks.ProcessEvents = [this] {
            const double t = Now();
            longest = std::max(longest, t - last);
            last = t;
            if (stopAt > 0 && t >= stopAt && stopAsked == 0) {
                stopAsked = t;
                RunLevel = 0;
            }
        };
    }
    void End()
    {
        longest = std::max(longest, Now() - last);
        OperationHooks.ProcessEvents = nullptr;
    }
};

struct Timing {
    double median = 0, min = 0, max = 0, gap = 0;
    double cpu = 0;   // median processor time of the process (all threads), s
};

// Processor time of the whole process: on a loaded machine the one-thread figure
// that other programs' load does not stretch.
double CpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The work a case must have done after each run: a count (links, painted pixels)
// that is 0 when the run did nothing.
using WorkDone = std::function<long()>;

// The timed runs of a case; ok false (the failure named) when a run reported a
// failure or left no work behind.
Timing TimeRuns(RefScene& r, const std::function<bool()>& run, const WorkDone& done, const char* name, bool& ok)
{
    ok = true;
    auto check = [&](bool returned) {
        const long work = done();
        if (!returned || work <= 0) {
            benchcheck::Fail("%s: the run %s (work done: %ld)", name, returned ? "left no work behind" : "reported a failure", work);
            ok = false;
        }
    };
    r.box->Cls();
    check(run());   // warm-up
    std::vector<double> t, cpu;
    double gap = 0;
    for (int k = 0; k < 5 && ok; ++k) {
        r.box->Cls();
        EventWatch w;
        w.Begin(-1);
        const double c0 = CpuNow();
        const double t0 = Now();
        const bool returned = run();
        t.push_back(Now() - t0);
        cpu.push_back(CpuNow() - c0);
        w.End();
        gap = std::max(gap, w.longest);
        check(returned);
    }
    if (!ok)
        return {};
    std::sort(t.begin(), t.end());
    std::sort(cpu.begin(), cpu.end());
    return {t[2], t[0], t[4], gap, cpu[2]};
}

void ReportCase(RefScene& r, const char* name, double work, const char* unit, double target1, double target8,
                const std::function<bool()>& run, const WorkDone& done, const std::function<void(const QString&)>& save)
{
    const int cores = CoresPresent();
    double one = 0;
    QByteArray firstPng, firstSig;
    // OVX_BENCH_THREADS=1 (or 1,8 ...) runs only those thread counts, for profiling.
    std::vector<int> counts{1, 2, 4, 8};
    if (qEnvironmentVariableIsSet("OVX_BENCH_THREADS")) {
        counts.clear();
        for (const QString& part : qEnvironmentVariable("OVX_BENCH_THREADS").split(u','))
            if (part.toInt() > 0)
                counts.push_back(part.toInt());
    }
    for (int threads : counts) {
        if (threads > 1 && threads > cores)
            break;
        PinTo(threads);
        SetCoverageThreads(threads);
        bool ok = false;
        const Timing t = TimeRuns(r, run, done, name, ok);
        if (!ok) {
            Say("%s, %d thread(s): FAILED (the run did no work)\n", name, threads);
            PinTo(cores);
            SetCoverageThreads(0);
            return;
        }
        if (threads == 1)
            one = t.median;
        const char* target = threads == 1 ? "" : "";
        QString mark;
        if (threads == 1)
            mark = QStringLiteral("target <= %1 s: %2").arg(target1).arg(t.median <= target1 ? "met" : "NOT met");
        else if (threads == 8)
            mark = QStringLiteral("target <= %1 s: %2").arg(target8).arg(t.median <= target8 ? "met" : "NOT met");
        else if (threads == 2)
            mark = QStringLiteral("expected <= 1.0 s: %1").arg(t.median <= 1.0 ? "met" : "NOT met");
        (void)target;
        Say("%s, %d thread(s) on %d core(s): %.3f s (min %.3f, max %.3f; processor time %.3f s), %.0f %s/s, "
            "speed-up %.2f; %s; longest event gap %.3f s\n",
            name, threads, threads, t.median, t.min, t.max, t.cpu, work / t.median, unit, one / t.median,
            mark.toUtf8().constData(), t.gap);
        // The outputs of this thread count against those of one thread.
        r.box->Cls();
        if (!run() || done() <= 0)
            benchcheck::Fail("%s, %d threads: the run for the comparison did no work", name, threads);
        const QString base = QCoreApplication::applicationDirPath() + QStringLiteral("/out_%1_%2").arg(name).arg(threads);
        save(base);
        if (threads == 1) {
            firstPng = (base + ".png").toUtf8();
            firstSig = (base + ".sig").toUtf8();
        } else if (firstPng.isEmpty()) {
            Say("%s, %d threads: not compared (the one-thread run was left out)\n", name, threads);
        } else {
            // cmp answers 0 for equal files (a missing .sig on both sides counts as equal).
            const bool png = QProcess::execute(QStringLiteral("cmp"), {QString::fromUtf8(firstPng), base + ".png"}) == 0;
            const bool sigBoth = QFile::exists(base + ".sig") || QFile::exists(QString::fromUtf8(firstSig));
            const bool sig = !sigBoth
                             || QProcess::execute(QStringLiteral("cmp"), {QString::fromUtf8(firstSig), base + ".sig"}) == 0;
            Say("%s, %d threads against 1 (cmp of the PNG%s): %s\n", name, threads, sigBoth ? " and the .sig" : "",
                png && sig ? "identical" : "DIFFERENT");
            benchcheck::Check(png && sig, "the outputs of many threads differ from those of one thread");
        }
    }
    PinTo(cores);
    // Stop latency on all cores: a stop requested 0.1 s into the run (the runs
    // on all cores last a few tenths of a second).
    SetCoverageThreads(std::min(8, cores));
    r.box->Cls();
    EventWatch w;
    w.Begin(0.1);
    run();
    const double returned = Now();
    w.End();
    if (w.stopAsked > 0)
        Say("%s, stop on %d threads: returned %.3f s after the request (target <= 0.5 s: %s); longest event gap "
            "%.3f s (target < 0.5 s: %s)\n",
            name, std::min(8, cores), returned - w.stopAsked, returned - w.stopAsked <= 0.5 ? "met" : "NOT met",
            w.longest, w.longest < 0.5 ? "met" : "NOT met");
    SetCoverageThreads(0);
}

// OVX_BENCH_CASES=combined (or polar, or both, comma-separated) runs only those
// reference cases and leaves the rest of the figures out, for profiling.
bool CaseWanted(const char* name)
{
    if (!qEnvironmentVariableIsSet("OVX_BENCH_CASES"))
        return true;
    return qEnvironmentVariable("OVX_BENCH_CASES").split(u',').contains(QLatin1String(name));
}

void ReferenceCase()
{
    QTemporaryDir dir;
    RefScene r;
    if (!SetUpReference(r, dir.path())) {
        Say("reference case: the synthetic tile could not be made (python3?)\n");
        benchcheck::Fail("the reference case could not be set up");
        return;
    }
    SetProgramFolder(dir.path());
    LinkBudget(1, 2, 1);
    const PropParamsBlock& p = PropParams;
    QFile load(QStringLiteral("/proc/loadavg"));
    const QByteArray loadText = load.open(QIODevice::ReadOnly) ? load.readAll().trimmed() : QByteArray("unknown");
    Say("CPU %s, %d cores present; compiler %s; flags %s; load average at the start %s\n",
        CpuModel().toUtf8().constData(), CoresPresent(), __VERSION__, OVX_BENCH_FLAGS, loadText.constData());
    Say("reference map %d x %d cells, %.1f km, station at %.4f N %.4f E on %.0f m; %.0f MHz, antennas %.0f m / "
        "%.0f m, eps %.0f, sigma %.3f, N0 %.0f, climate %d, polarization %d, time/location/situation %.0f/%.0f/%.0f "
        "%%, variability mode %d, propagation mode %d, land cover %s, omni antennas\n",
        r.n + 1, r.n + 1, double(MapRecord.size), double(Units(1).lat), double(Units(1).lon),
        double(Units(1).elevation), p.Frequency, p.HeightA, p.HeightB, p.Permittivity, p.Conductivity,
        p.Refractivity, p.Climate, p.Polarization, p.PctTime, p.PctLocation, p.PctSituation, p.VariabilityMode,
        p.PropagationMode, LandCoverMode ? "on" : "off");
    const int jobFlags = r.runs->combined.flags;
    const float jobDMax = r.runs->combined.dMax;
    auto saveCombined = [&r](const QString& base) {
        r.box->Image.save(base + ".png", "PNG");
        SignalGridRecord info = SignalGridInfo;
        SaveSignalGrid(base + ".sig", info, CombinedGrid);
    };
    const double cells = double(r.n + 1) * (r.n + 1);
    if (CaseWanted("combined")) {
    // Combined: the whole picture, 0x40 clear (0x1000 for the .sig of the comparison).
    ReportCase(r, "combined-1-station", cells, "links", 1.9, 0.4,
               [&r] { return RunJobCombined(r, PlotFlag::SignalFile, r.runs->combined.dMax); }, CombinedLinks,
               saveCombined);
    // Saving the picture (PNG) and the signal grid, timed apart from the computation.
    {
        const QString base = dir.path() + QStringLiteral("/saved");
        const double t0 = Now();
        r.box->Image.save(base + ".png", "PNG");
        const double t1 = Now();
        SignalGridRecord info = SignalGridInfo;
        SaveSignalGrid(base + ".sig", info, CombinedGrid);
        const double t2 = Now();
        Say("combined, saving the picture as PNG: %.3f s; the .sig: %.3f s\n", t1 - t0, t2 - t1);
    }
    // The job's own setting: 0x40 with DMax 30 km.
    {
        PinTo(1);
        SetCoverageThreads(1);
        bool ok = false;
        const Timing t = TimeRuns(
            r, [&] { return RunJobCombined(r, jobFlags | PlotFlag::SignalFile | PlotFlag::MaxRange, jobDMax); },
            CombinedLinks, "combined, the job's setting", ok);
        const long links = CombinedLinks();
        if (ok)
            Say("combined, the job's setting (0x40, DMax %.0f km, %ld links), 1 thread: %.3f s (min %.3f, max %.3f)\n",
            double(jobDMax), links, t.median, t.min, t.max);
        PinTo(CoresPresent());
        SetCoverageThreads(0);
    }
    // 4 and 16 stations on all cores.
    // OVX_BENCH_QUICK=1 leaves the many-station runs out.
    for (int stations : {4, 16}) {
        if (qEnvironmentVariable("OVX_BENCH_QUICK") == QLatin1String("1"))
            break;
        InitNetData(1, stations + 1, 1);
        Nets(1).FreqMin = Nets(1).FreqMax = 450;
        RadioSystems(1) = SystemRecord{10, -107, 0, 0, 10, {}};
        for (int u = 1; u <= stations + 1; ++u) {
            NetMember(1, u) = 0x80;
            NetMemberSystem(1, u) = 1;
            NetMemberHeight(1, u) = u == stations + 1 ? 10 : 30;
            UnitAntennaFile(u) = QStringLiteral("omni.ant");
            UnitSelected(u) = u <= stations ? 1 : 0;
            // Stations on a regular grid of the map; the mobile unit in a corner.
            const int side = stations == 4 ? 2 : 4;
            const int cx = u > stations ? 3 : ((u - 1) % side) * (r.n / side) + r.n / (2 * side);
            const int cy = u > stations ? 3 : ((u - 1) / side) * (r.n / side) + r.n / (2 * side);
            Units(u).lon = float(MapCorners.lon1 + cx * (double(MapCorners.lon2) - MapCorners.lon1) / r.n);
            Units(u).lat = float(MapCorners.lat1 - cy * (double(MapCorners.lat1) - MapCorners.lat4) / r.n);
            Units(u).elevation = float(ElevationGrid(cx, r.n - cy));
        }
        r.runs->combined.mobile = int16_t(stations + 1);
        r.runs->combined.selected.assign(size_t(stations) + 2, 0);
        r.runs->combined.antennas.assign(size_t(stations) + 2, {QStringLiteral("omni.ant"), 0, 0});
        for (int u = 1; u <= stations; ++u)
            r.runs->combined.selected[size_t(u)] = 1;
        bool ok = false;
        const Timing t = TimeRuns(r, [&r] { return RunJobCombined(r, PlotFlag::SignalFile, r.runs->combined.dMax); },
                                  CombinedLinks, "combined, many stations", ok);
        if (ok)
            Say("combined, %d stations, %d threads: %.3f s (min %.3f, max %.3f), %.0f links/s\n", stations,
            CoverageThreads(), t.median, t.min, t.max, stations * cells / t.median);
    }
    }
    if (!CaseWanted("polar"))
        return;
    // Back to the job's net for the polar line.
    if (!benchcheck::Check(SetUpReference(r, dir.path()), "the reference case could not be set up again for the polar coverage"))
        return;
    PlotFlags = 0;
    AztMin = 0;
    AztMax = 360;
    AztInc = float(360.0 / (num::kPi * r.n));
    DMax = 1000;
    DMin = 0;
    const int radials = PolarAzimuthCount(AztMin, AztMax, AztInc) + 1;
    const int steps = r.n / 2;
    Say("polar: AztInc %.4f degrees, %d radials of about %d steps\n", double(AztInc), radials, steps);
    ReportCase(r, "polar", double(radials) * steps, "points", 1.9, 0.4,
               [&r] { return RunJobPolar(r); }, [&r] { return PaintedPixels(*r.box); },
               [&r](const QString& base) { r.box->Image.save(base + ".png", "PNG"); });

    // The per-point engine on the radials of the reference map: per prefix and incremental.
    {
        PinTo(1);
        LinkBudget(1, 2, 1);
        PropParamsBlock params = PropParams;
        params.EndPointIndex = 0;
        std::vector<std::vector<double>> profiles;
        const double step = double(steps) / steps;
        float x0 = 0, y0 = 0;
        LatLonToPixel(CurrentCoverageTarget().frame(), Units(1).lon, Units(1).lat, x0, y0);
        for (int i = 0; i < radials; ++i) {
            const double az = i * double(AztInc);
            std::vector<double> h(kEngineArrayEntries, 0.0);
            int count = 0;
            for (int j = 1; j <= steps; ++j) {
                float e = 0;
                uint8_t c = 0;
                const int gx = int(std::nearbyint(j * std::cos((az - 90) * kCoverageDeg) * step + x0));
                const int gy = r.n - int(std::nearbyint(j * std::sin((az - 90) * kCoverageDeg) * step + y0));
                if (!GridElevationAt(float(gx), float(gy), e, c))
                    break;
                h[size_t(3 + j)] = e;
                ++count;
            }
            h[1] = count;
            h[2] = double(MapRecord.size) * 1000 / r.n;
            h[3] = Units(1).elevation;
            if (count > 1)
                profiles.push_back(std::move(h));
        }
        std::vector<double> lossA(kEngineArrayEntries), lossB(kEngineArrayEntries);
        std::vector<uint8_t> cls(kEngineArrayEntries, 0);
        double largest = 0, tInc = 0, tPre = 0;
        long points = 0;
        for (const auto& h : profiles) {
            PropParamsBlock a = params, b = params;
            double t0 = Now();
            LRnewWithMethod(h.data(), lossA.data(), nullptr, nullptr, cls.data(), &a, kPerPointIncremental);
            tInc += Now() - t0;
            t0 = Now();
            LRnewWithMethod(h.data(), lossB.data(), nullptr, nullptr, cls.data(), &b, kPerPointPerPrefix);
            tPre += Now() - t0;
            const int n = int(h[1]);
            for (int i = 1; i <= n; ++i)
                largest = std::max(largest, std::fabs(lossA[size_t(i) + 3] - lossB[size_t(i) + 3]));
            points += n;
        }
        benchcheck::Check(points > 0, "the per-point engine had no radial to compute");
        Say("per-point engine on %zu radials (%ld points), 1 thread: incremental %.3f s (%.2f us a point), per "
            "prefix %.3f s (%.2f us a point); largest difference %.2e dB\n",
            profiles.size(), points, tInc, tInc / points * 1e6, tPre, tPre / points * 1e6, largest);
        PinTo(CoresPresent());
    }
}

// The per-link kernel of the combined coverage (profile + model + gain) at a
// given number of profile points, on a 2100 x 2100 map.
void KernelFigures()
{
    ElevationGrid.Redim(2100, 2100);
    for (int y = 0; y < 2100; ++y)
        for (int x = 0; x < 2100; ++x)
            ElevationGrid(x, y) = int16_t(300 + 150 * std::sin(x / 40.0) * std::cos(y / 55.0) + 40 * std::sin((x + y) / 9.0));
    MapRecord = {};
    MapRecord.lon = 30;
    MapRecord.lat = 50;
    MapRecord.size = 195;
    MaxPflPts = 2000;
    ComputeMapCorners(MapRecord);
    InitNetData(1, 2, 1);
    Nets(1).FreqMin = Nets(1).FreqMax = 450;
    RadioSystems(1) = SystemRecord{10, -107, 0, 0, 10, {}};
    for (int u = 1; u <= 2; ++u) {
        NetMember(1, u) = 0x80;
        NetMemberSystem(1, u) = 1;
    }
    Units(1).lon = MapCorners.lon1 + 0.001f;
    Units(1).lat = MapCorners.lat3 + 0.001f;
    Units(2).lon = MapCorners.lon2;
    Units(2).lat = MapCorners.lat2;
    BindEngine();
    LinkBudget(1, 2, 1);
    PinTo(1);
    OwnedLinkContext c(PropParams, CurrentLinkEngine(1));
    AntennaPattern pattern;
    const CombinedStationInput s = CombinedStation(1, 0, 0, pattern);
    for (int points : {250, 500, 1000, 2000}) {
        const double f = points / 2100.0 / std::sqrt(2.0) * 2100 / 2099.0;
        const float lon = float(s.lon + (double(MapCorners.lon2) - s.lon) * f);
        const float lat = float(s.lat + (double(MapCorners.lat2) - s.lat) * f);
        CombinedCellKernel(c, s, lon, lat);
        const int reps = 2000000 / points;
        const double t0 = Now();
        for (int k = 0; k < reps; ++k)
            benchmark::DoNotOptimize(CombinedCellKernel(c, s, lon, lat));
        const double t = (Now() - t0) / reps;
        benchcheck::Check(c.heights[1] > 0, "the per-link kernel took no profile");
        Say("per-link kernel (profile + model + gain), %d intervals: %.2f us a link, %.0f k links/s\n",
            int(c.heights[1]), t * 1e6, 1e-3 / t);
    }
    PinTo(CoresPresent());
}

Scene& TheScene()
{
    static Scene s;
    return s;
}

void BM_CombinedCoverage(benchmark::State& state)
{
    Scene& s = TheScene();
    const int stations = int(state.range(0));
    for (int u = 1; u <= 6; ++u)
        UnitSelected(u) = (u >= 3 && u < 3 + stations) ? 1 : 0;
    CombNet = 1;
    CombMobile = 2;
    CombSize = 1;
    CombThresholdMode = 1;
    CombThresholds(1) = -107;
    CombThresholds(5) = -57;
    UseSelection = 0;
    IntfSI = 0;
    PlotFlags = 0;
    for (auto _ : state) {
        s.box->Cls();
        CombinedGrid = SignalGrid{};
        benchcheck::Check(state, CombinedCoverage(), "the combined coverage failed");
    }
    benchcheck::Check(state, CombinedLinks() > 0, "the combined coverage computed no link");
    const double links = double(stations) * kCells * kCells;
    state.counters["links_per_s"] = benchmark::Counter(links, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = 1;
}

void BM_PolarCoverage(benchmark::State& state)
{
    Scene& s = TheScene();
    PlotUnits = {1, 2, 1};
    AztMin = 0; AztMax = 360; AztInc = 1;
    DMax = 1000; DMin = 0.01f;
    CovDir = 0; CovAntDraw = 0;
    ThresholdMode = 1;
    CovLow = -107; CovHigh = -57;
    AreaStyle = 1; ColorArea = 0;
    PlotFlags = 0;
    PatternFile = QStringLiteral("omni.ant");
    for (auto _ : state) {
        s.box->Cls();
        benchcheck::Check(state, PolarCoverage(), "the polar coverage failed");
    }
    benchcheck::Check(state, PaintedPixels(*s.box) > 0, "the polar coverage painted nothing");
    state.counters["threads"] = 1;
}

// The interference zone of two stations over the whole picture, 2-pixel cells.
void BM_InterferenceCoverage(benchmark::State& state)
{
    TheScene();
    PlotUnits = {3, 2, 1};
    IntfUnit = 4;
    ThresholdMode = 1;
    CovLow = -107;
    IntfSI = 10;
    IntfAD = 0;
    CombSize = int16_t(state.range(0));
    UseSelection = 0;
    PlotFlags = 0;
    for (auto _ : state)
        benchcheck::Check(state, InterferenceCoverage(), "the interference coverage failed");
    const double cells = double(kCells / CombSize) * (kCells / CombSize);
    state.counters["links_per_s"] = benchmark::Counter(2 * cells, benchmark::Counter::kIsIterationInvariantRate);
}

// The visual coverage around the polar centre, every degree to the map's edge.
void BM_VisualCoverage(benchmark::State& state)
{
    TheScene();
    CurrentUnit = 1;
    SensorH = 10;
    TargetH = 2;
    VisualTargetGround = true;
    VisualAngleMin = -89;
    VisualAngleMax = 89;
    AztMin = 0; AztMax = 360; AztInc = float(state.range(0)) / 10.0f;
    DMax = 1000; DMin = 0.001f;
    AreaStyle = 1; Contour = 1;
    for (auto _ : state)
        benchcheck::Check(state, VisualCoverage(), "the visual coverage failed");
}

// The best sites search over 1024 route points (a ".dat" file across the map),
// cells of range(0) pixels.
void BM_BestSitesRoute(benchmark::State& state)
{
    Scene& s = TheScene();
    static QTemporaryDir dir;
    const QString route = dir.path() + QStringLiteral("/route.dat");
    QByteArray text = "route\r\n";
    for (int i = 0; i < kMaxRoutePoints; ++i) {
        const double f = (i + 0.5) / kMaxRoutePoints;
        text += "p," + QByteArray::number(MapCorners.lat4 + f * (MapCorners.lat1 - MapCorners.lat4), 'f', 6) + ","
                + QByteArray::number(MapCorners.lon1 + f * (MapCorners.lon2 - MapCorners.lon1), 'f', 6) + "\r\n";
    }
    QFile file(route);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    file.close();
    BestSitesRun r;
    r.route = route;
    r.minPercent = 0;
    r.maxPercent = 100;
    r.unitA = 1;
    r.unitB = 2;
    r.net = 1;
    r.cellSize = int16_t(state.range(0));
    r.threads = CoverageThreads();
    OperationFeedback fb;
    for (auto _ : state) {
        s.box->Cls();
        KeepWithoutAsking = true;
        benchcheck::Check(state, FindBestSites(r, CurrentCoverageTarget(), fb), "the best sites search failed");
    }
    const double cells = double(kCells / r.cellSize) * (kCells / r.cellSize);
    state.counters["links_per_s"] =
        benchmark::Counter(cells * kMaxRoutePoints, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = r.threads;
}

// The Fresnel-zone coverage of the polar centre, every pixel out to the map's edge.
void BM_FresnelCoverage(benchmark::State& state)
{
    Scene& s = TheScene();
    FresnelRun r;
    r.unitA = 1;
    r.unitB = 2;
    r.net = 1;
    r.dMin = 0.001f;
    r.dMax = 1000;
    r.fresnelMin = 0.55f;
    r.fresnelMax = 1.05f;
    OperationFeedback fb;
    for (auto _ : state) {
        s.box->Cls();
        KeepWithoutAsking = true;
        benchcheck::Check(state, FresnelCoverage(r, CurrentCoverageTarget(), fb), "the Fresnel-zone coverage failed");
    }
    state.counters["pixels_per_s"] =
        benchmark::Counter(double(kCells) * kCells, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_BestSitesRoute)->Arg(25)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_FresnelCoverage)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_InterferenceCoverage)->Arg(2)->Arg(4)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_VisualCoverage)->Arg(10)->Arg(2)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CombinedCoverage)->Arg(1)->Arg(4)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PolarCoverage)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    CoresPresent();
    gOut = std::fopen((QCoreApplication::applicationDirPath() + "/coverage.txt").toLocal8Bit().constData(), "w");
    ReferenceCase();
    // OVX_BENCH_CASES=interference, visual, bestsites or fresnel runs only that sweep on the scene.
    if (CaseWanted("interference") || CaseWanted("visual") || CaseWanted("bestsites") || CaseWanted("fresnel")) {
        if (qEnvironmentVariableIsSet("OVX_BENCH_CASES")) {
            QStringList filter;
            if (CaseWanted("bestsites"))
                filter << QStringLiteral("BM_BestSitesRoute");
            if (CaseWanted("fresnel"))
                filter << QStringLiteral("BM_FresnelCoverage");
            if (CaseWanted("interference"))
                filter << QStringLiteral("BM_InterferenceCoverage");
            if (CaseWanted("visual"))
                filter << QStringLiteral("BM_VisualCoverage");
            static QByteArray arg = "--benchmark_filter=" + filter.join(u'|').toLatin1();
            static char* args[] = {argv[0], arg.data(), nullptr};
            int count = 2;
            benchmark::Initialize(&count, args);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            return benchcheck::ExitStatus();
        }
    }
    if (qEnvironmentVariableIsSet("OVX_BENCH_CASES"))
        return benchcheck::ExitStatus();
    KernelFigures();
    if (gOut)
        std::fclose(gOut);
    gOut = nullptr;
    TheScene();
    // Warm-up: one polar run (loads the engine paths and the caches).
    PlotUnits = {1, 2, 1};
    AztMin = 0; AztMax = 360; AztInc = 10;
    ThresholdMode = 1; CovLow = -107; CovHigh = -57; AreaStyle = 1; ColorArea = 0; PlotFlags = 0;
    DMax = 1000;
    benchcheck::Check(PolarCoverage(), "the warm-up polar coverage failed");
    return benchcheck::RunAndAnswer(argc, argv);
}
