// The whole batch job, as a user runs it: the program started on a one-line job
// file over the real SRTM tile N44W072 (Appalachians), combined coverage at 78 m
// per cell, plain terrain model (field 24 = 2), the signal grid file on, waits off,
// at coverage radius 24 km and 50 km, on 1 thread and on every core.
//
// Each run is measured from outside (wall, user and system time, minor faults and
// peak memory of the process, from wait4) and split by the program's phase marks
// (OVX_PHASE_MARKS): before the coverage loop (start-up, map extraction and
// drawing; "to first row" is the time from process start to the first merged
// row), the loop itself, and after it (the combined pass, saving the picture and
// its companions, the end of the program); outside_pct is the share of the wall
// time before and after the loop. A run counts only when the program ended with
// status 0 and wrote the picture, its signal grid, companion, ground overlay and a
// log with its END line (each non-empty); otherwise the case fails and the program
// ends with a non-zero status.
//
// OVX_BENCH_JOB_BASELINE=DIR (a program folder holding another build's ovxukr and
// engine) pairs every run with one of that build, alternating which goes first,
// reports its figures beside ours (base_*) with the ratios, and compares the two
// builds' outputs byte for byte (same_bytes 1: picture, companions and signal grid
// identical; the log is compared without its run identifier, date and time).
// OVX_BENCH_JOB_RUNS=N runs every case N times (default 1); OVX_BENCH_JOB_RADII
// and OVX_BENCH_JOB_THREADS (comma lists, 0 = every core) choose the cases.
#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"

#include "runtime/unzip.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kResolutionM = 78;
constexpr const char* kTile = "N44W072";

double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }

struct Figures {
    bool ok = false;
    double wall = 0, user = 0, sys = 0;
    long minflt = 0, maxrssKiB = 0;
    double toFirstRow = 0, before = 0, loop = 0, after = 0;
    double beforeCpu = 0, loopCpu = 0, afterCpu = 0;   // user + system of the process in the phase
    std::map<QString, QByteArray> outputs;             // file name -> SHA-256 (log normalised)
};

// The shared scratch: the unpacked tile, and one program folder per build (start-up
// deletes files in its program folder, so the builds' own folders stay untouched).
struct Scratch {
    QTemporaryDir dir;
    bool ready = false;
    QString work, srtm, home;
    std::map<QString, QString> programs;   // source folder -> copy

    Scratch()
    {
        if (!dir.isValid())
            return;
        work = dir.path() + "/work";
        srtm = work + "/srtm";
        home = dir.path() + "/home";
        QDir().mkpath(srtm);
        QDir().mkpath(home + "/Orvanta");
        QFile ini(home + "/Orvanta/Orvanta.ini");
        if (!ini.open(QIODevice::WriteOnly))
            return;
        ini.write("[Settings]\nAppId=L1A2B3C4D\n");
        ini.close();
        ready = UnzipFile(QStringLiteral(OVX_SHARED_DIR "/data/srtm/") + kTile + ".hgt.zip", srtm);
    }

    QString ProgramCopy(const QString& from)
    {
        auto it = programs.find(from);
        if (it != programs.end())
            return it->second;
        const QString to = dir.path() + QStringLiteral("/prog%1").arg(programs.size());
        QDir().mkpath(to);
        QDirIterator files(from, QDir::Files);
        while (files.hasNext()) {
            const QString f = files.next();
            QFile::copy(f, to + "/" + QFileInfo(f).fileName());
            QFile::setPermissions(to + "/" + QFileInfo(f).fileName(), QFileInfo(f).permissions());
        }
        programs[from] = to;
        return to;
    }
};

Scratch& TheScratch()
{
    static Scratch s;
    return s;
}

QByteArray JobLine(const QString& out, int radiusKm, const QString& srtm)
{
    const QStringList fields = {out, "107", "omni.ant", "0", "0", "30", "200", "1.5", "446", "44.5", "-71.5",
                                QString::number(kResolutionM), QString::number(radiusKm), "0000FF", srtm, "",
                                "10", "", "", "", "", "", "", "2"};
    return (fields.join('\t') + "\r\n").toLatin1();
}

// The log without what changes from run to run (run identifier, date, time).
QByteArray NormalisedLog(const QByteArray& log)
{
    QByteArray out;
    for (const QByteArray& line : log.split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        out += (f.size() == 4 && !f[0].isEmpty() && f[0].toUpper() == f[0] && f[0] != "ELEVATION") ? f[0] : line;
        out += '\n';
    }
    return out;
}

std::vector<std::string> Environment(int threads, const QString& marks)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        bool replaced = false;
        for (const char* drop : {"OVX_COVERAGE_THREADS=", "OVX_PHASE_MARKS=", "OVX_START_WAIT_MS=", "XDG_CONFIG_HOME=",
                                 "QT_QPA_PLATFORM=", "LC_ALL=", "http_proxy=", "https_proxy="})
            replaced = replaced || v.rfind(drop, 0) == 0;
        if (!replaced)
            env.push_back(v);
    }
    const QString home = TheScratch().home;
    env.push_back("OVX_COVERAGE_THREADS=" + std::to_string(threads));
    env.push_back("OVX_PHASE_MARKS=" + marks.toStdString());
    env.push_back("OVX_START_WAIT_MS=0");
    env.push_back("XDG_CONFIG_HOME=" + home.toStdString());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("LC_ALL=C.UTF-8");
    env.push_back("http_proxy=http://127.0.0.1:9");
    env.push_back("https_proxy=http://127.0.0.1:9");
    return env;
}

// One run of the program in programFolder (copied into the scratch) on the job.
Figures RunJob(const QString& programFolder, int radiusKm, int threads)
{
    Figures fig;
    Scratch& s = TheScratch();
    const QString prog = s.ProgramCopy(programFolder);
    const QString outDir = s.work + "/out";
    QDir(outDir).removeRecursively();
    QDir().mkpath(outDir);
    const QString job = s.work + "/job.txt";
    const QString marks = s.work + "/marks.txt";
    QFile::remove(marks);
    {
        QFile f(job);
        if (!f.open(QIODevice::WriteOnly))
            return fig;
        f.write(JobLine(outDir + "/job.png", radiusKm, s.srtm));
    }
    const std::string program = (prog + "/ovxukr").toStdString();
    const std::string jobArg = job.toStdString();
    std::vector<std::string> env = Environment(threads, marks);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(jobArg.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (s.work + "/stderr.txt").toLocal8Bit().constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const QByteArray cwd = s.work.toLocal8Bit();
    if (chdir(cwd.constData()) != 0)
        return fig;
    pid_t pid = 0;
    const double start = Now();
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return fig;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return fig;
    const double end = Now();
    fig.wall = end - start;
    fig.user = Seconds(usage.ru_utime);
    fig.sys = Seconds(usage.ru_stime);
    fig.minflt = usage.ru_minflt;
    fig.maxrssKiB = usage.ru_maxrss;

    // Phase marks: name, monotonic time, user, system.
    std::map<QByteArray, std::pair<double, double>> at;   // first mark of each name: time, CPU
    std::map<QByteArray, std::pair<double, double>> last; // last mark of each name
    QFile m(marks);
    if (m.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : m.readAll().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() < 5)
                continue;
            const std::pair<double, double> v{f[1].toDouble(), f[2].toDouble() + f[3].toDouble()};
            at.try_emplace(f[0], v);
            last[f[0]] = v;
        }
    }
    const double cpu = fig.user + fig.sys;
    if (at.count("loop") && last.count("loop-end")) {
        const auto loop = at["loop"], loopEnd = last["loop-end"];
        fig.before = loop.first - start;
        fig.loop = loopEnd.first - loop.first;
        fig.after = end - loopEnd.first;
        fig.beforeCpu = loop.second;
        fig.loopCpu = loopEnd.second - loop.second;
        fig.afterCpu = cpu - loopEnd.second;
        if (at.count("first-row"))
            fig.toFirstRow = at["first-row"].first - start;
    }
    std::map<QString, qint64> sizes;
    QDirIterator out(outDir, QDir::Files);
    while (out.hasNext()) {
        const QString f = out.next();
        QFile file(f);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray bytes = file.readAll();
        sizes[QFileInfo(f).fileName()] = bytes.size();
        if (f.endsWith(".log"))
            bytes = NormalisedLog(bytes);
        fig.outputs[QFileInfo(f).fileName()] = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    }
    // The work was done: the program ended well and wrote the picture, its signal
    // grid, companion, ground overlay and a log that reached the line's end.
    fig.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    for (const char* name : {"job.png", "job.sig", "job.dat", "job.kml", "job.log"}) {
        if (sizes[name] <= 0) {
            std::fprintf(stderr, "bench_job: %s missing or empty\n", name);
            fig.ok = false;
        }
    }
    QFile log(outDir + "/job.log");
    if (log.open(QIODevice::ReadOnly) && !log.readAll().contains("\nEND\t")) {
        std::fprintf(stderr, "bench_job: the log has no END line\n");
        fig.ok = false;
    }
    if (!fig.ok)
        std::fprintf(stderr, "bench_job: exit status %d (see %s)\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                     qPrintable(s.work + "/stderr.txt"));
    return fig;
}

QString OwnProgramFolder() { return QCoreApplication::applicationDirPath() + "/../bin"; }

void Report(benchmark::State& state, const char* prefix, const Figures& f, int runs)
{
    auto put = [&](const char* name, double v) {
        state.counters[std::string(prefix) + name] = benchmark::Counter(v / runs);
    };
    put("wall", f.wall);
    put("user", f.user);
    put("sys", f.sys);
    put("minflt", double(f.minflt));
    // The peak is the largest of the runs (Add keeps the maximum), not a sum.
    state.counters[std::string(prefix) + "maxrss_MiB"] = benchmark::Counter(double(f.maxrssKiB) / 1024.0);
    put("to_row1", f.toFirstRow);
    put("before", f.before);
    put("loop", f.loop);
    put("after", f.after);
    put("before_cpu", f.beforeCpu);
    put("loop_cpu", f.loopCpu);
    put("after_cpu", f.afterCpu);
    // The share of the wall time outside the coverage loop (before and after it).
    state.counters[std::string(prefix) + "outside_pct"] =
        benchmark::Counter(f.wall > 0 ? 100.0 * (f.before + f.after) / f.wall : 0.0);
}

void Add(Figures& sum, const Figures& f)
{
    sum.wall += f.wall;
    sum.user += f.user;
    sum.sys += f.sys;
    sum.minflt += f.minflt;
    sum.maxrssKiB = std::max(sum.maxrssKiB, f.maxrssKiB);
    sum.toFirstRow += f.toFirstRow;
    sum.before += f.before;
    sum.loop += f.loop;
    sum.after += f.after;
    sum.beforeCpu += f.beforeCpu;
    sum.loopCpu += f.loopCpu;
    sum.afterCpu += f.afterCpu;
}

void BM_BatchJob(benchmark::State& state)
{
    const int radius = int(state.range(0));
    const int threads = state.range(1) > 0 ? int(state.range(1)) : int(std::max(1u, std::thread::hardware_concurrency()));
    if (!benchcheck::Check(state, TheScratch().ready, "real SRTM tile not available"))
        return;
    const QString baseline = qEnvironmentVariable("OVX_BENCH_JOB_BASELINE");
    Figures ours, base;
    int runs = 0;
    bool same = true;
    for (auto _ : state) {
        Figures a, b;
        const bool baseFirst = !baseline.isEmpty() && runs % 2 == 1;
        if (baseFirst)
            b = RunJob(baseline, radius, threads);
        a = RunJob(OwnProgramFolder(), radius, threads);
        if (!baseline.isEmpty() && !baseFirst)
            b = RunJob(baseline, radius, threads);
        if (!benchcheck::Check(state, a.ok && (baseline.isEmpty() || b.ok),
                               "the job failed or did not write its outputs"))
            return;
        benchcheck::Check(state, a.loop > 0, "the job left no mark of its coverage loop");
        state.SetIterationTime(a.wall);
        Add(ours, a);
        if (!baseline.isEmpty()) {
            Add(base, b);
            same = same && a.outputs == b.outputs;
        }
        ++runs;
    }
    if (runs == 0)
        return;
    Report(state, "", ours, runs);
    state.counters["threads"] = threads;
    if (!baseline.isEmpty()) {
        Report(state, "base_", base, runs);
        state.counters["speedup"] = base.wall / ours.wall;
        state.counters["cpu_ratio"] = (base.user + base.sys) / (ours.user + ours.sys);
        state.counters["same_bytes"] = same ? 1 : 0;
        benchcheck::Check(state, same, "the outputs differ from the baseline's");
    }
}

std::vector<int64_t> ListFromEnvironment(const char* name, std::vector<int64_t> fallback)
{
    const QString text = qEnvironmentVariable(name);
    if (text.isEmpty())
        return fallback;
    std::vector<int64_t> values;
    for (const QString& v : text.split(',', Qt::SkipEmptyParts))
        values.push_back(v.trimmed().toLongLong());
    return values.empty() ? fallback : values;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const int runs = std::max(1, qEnvironmentVariableIntValue("OVX_BENCH_JOB_RUNS"));
    auto* b = benchmark::RegisterBenchmark("BM_BatchJob", BM_BatchJob);
    b->ArgNames({"radius_km", "threads"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs);
    for (int64_t r : ListFromEnvironment("OVX_BENCH_JOB_RADII", {24, 50}))
        for (int64_t t : ListFromEnvironment("OVX_BENCH_JOB_THREADS", {1, 0}))
            b->Args({r, t});
    if (benchmark::RunSpecifiedBenchmarks() == 0)
        benchcheck::Fail("no benchmark case ran");
    benchmark::Shutdown();
    return benchcheck::ExitStatus();
}
