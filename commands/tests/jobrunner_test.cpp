// The batch job runner's own logic, run against stand-ins of the map, drawing,
// coverage and saving steps.
#include "commands/jobrunner.h"
#include "platform/codepage.h"
#include "saving/saving.h"
#include "platform/helpers.h"
#include "platform/promptsink.h"
#include "runtime/uitext/uitext.h"
#include "testing/fulldisk.h"
#include "testing/killedsave.h"
#include "testing/outsider.h"
#include "testing/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <QLocale>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::readBytes;
using testsupport::writeBytes;

// A complete combined-coverage line (fields 22/23 empty) with the given output.
QString Line(const QString& out, const QString& extra = QString())
{
    QStringList f = {out, "107", "omni.ant", "0", "0", "30", "200", "1.5", "446",
                     "49.5", "30.5", "100", "5", "0000FF", "srtm"};
    QString line = f.join('\t');
    if (!extra.isEmpty())
        line += '\t' + extra;
    return line;
}

// The owner the stand-in runs name in their claims.
JobClaimOwner Owner()
{
    JobClaimOwner o;
    o.host = "here";
    o.boot = "boot-1";
    o.pidSpace = "pid:[1]";
    o.pid = 4242;
    o.startTicks = 5;
    o.program = "1:2";
    return o;
}

// The BEGIN line of a stand-in run at the stand-ins' clock.
QByteArray BeginLine()
{
    const QDateTime when(QDate(2026, 3, 7), QTime(14, 5, 9));
    return "BEGIN\t4242\t03-07-2026\t14:05:09\t" + JobClaimOwnerFields(Owner(), when).toLatin1() + "\r\n";
}

// Records what the runner asked of its steps.
struct StandIn {
    QStringList calls;
    QStringList captions;
    bool fillOk = true, extractOk = true, coverageOk = true;
    QList<qint64> runsGoing;   // the run identifiers of other runs still going
    JobElevationCheck check{true, 250.0f, 0};
    JobSector lastSector;

    JobSteps steps()
    {
        JobSteps s;
        s.setCaption = [this](const QString& c) { captions << c; };
        s.buildProject = [this](const JobLine& l) { calls << "project " + l.text(1); };
        s.setupMap = [this](const JobLine&, int n) { calls << QString("map %1").arg(n); };
        s.fillElevation = [this] { calls << "fill"; return fillOk; };
        s.setupCoverage = [this](const JobLine&, int, const JobSector& sec) {
            calls << "settings";
            lastSector = sec;
        };
        s.extract = [this](const JobLine&) { calls << "extract"; return extractOk; };
        s.checkElevation = [this](const JobLine&) { return check; };
        s.landCoverClassName = [](int c) { return c == 0 ? QStringLiteral("Вода") : QString("class %1").arg(c); };
        s.drawMap = [this](const QString& p) { calls << "draw " + p; };
        s.coverage = [this](const JobSector& sec) {
            calls << (sec.polar ? "polar" : "combined");
            return coverageOk;
        };
        s.savePicture = [this](const QString& out, const QString& p) {
            calls << "save " + out;
            writeBytes(p, "PNG");
        };
        s.claimIsGoing = [this](const JobLogClaim& c) { return runsGoing.contains(c.runId); };
        s.now = [] { return QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9)); };
        s.runId = 4242;
        s.owner = Owner();
        return s;
    }
};

QString WriteJob(const QString& dir, const QStringList& lines)
{
    const QString path = dir + "/job.txt";
    writeBytes(path, lines.join("\r\n").toUtf8() + "\r\n");
    return path;
}

}  // namespace

TEST(JobFields, NumbersPathsAndNames)
{
    QStringList f = {"out,1.png", "107,5", "ant,x.ant", "1,5", "", "", "", "", "", "49,25", "30,75",
                     "12,5", "", "00FF,FF", "d,srtm", "lc,v", "2,5", "cl,h", "", "sc,ale", "", "", "", "", "x,y"};
    NormaliseJobFields(f);
    const JobLine l{f};
    // Numeric fields read with the decimal comma; every other field keeps its text.
    EXPECT_DOUBLE_EQ(l.number(2), 107.5);
    EXPECT_DOUBLE_EQ(l.number(4), 1.5);
    EXPECT_DOUBLE_EQ(l.number(10), 49.25);
    EXPECT_DOUBLE_EQ(l.number(12), 12.5);
    EXPECT_DOUBLE_EQ(l.number(17), 2.5);
    for (int n : {1, 3, 14, 15, 16, 18, 20, 25})
        EXPECT_TRUE(l.text(n).contains(',')) << n;
    // Padded to 25, cut at 25.
    QStringList shortList = {"a"};
    NormaliseJobFields(shortList);
    EXPECT_EQ(shortList.size(), kJobFieldCount);

    // A number is read from the start of its field; anything else reads as 0.
    const struct { const char* text; double value; } numbers[] = {
        {"12.5", 12.5}, {" 7km", 7}, {"abc", 0}, {"", 0}, {"-3.25", -3.25}, {"\"5\"", 0}};
    for (const auto& c : numbers) {
        QStringList g;
        g << "" << c.text;
        NormaliseJobFields(g);
        EXPECT_DOUBLE_EQ(JobLine{g}.number(2), c.value) << c.text;
    }
    for (auto [v, r] : {std::pair{0.5, 0.0}, {1.5, 2.0}, {2.5, 2.0}, {3.5, 4.0}, {99.4, 99.0}})
        EXPECT_EQ(JobRound(v), r) << v;
}

TEST(JobFields, PathsOfOutputLogAndColourScale)
{
    EXPECT_EQ(JobOutputPath("a.png", "/jobs/j.txt"), "/jobs/a.png");
    EXPECT_EQ(JobOutputPath("a.png", "j.txt"), "a.png");
    EXPECT_EQ(JobOutputPath("/out/a,b.png", "/jobs/j.txt"), "/out/a,b.png");
    EXPECT_EQ(JobLogPath("/out/a.png"), "/out/a.log");
    EXPECT_EQ(JobLogPath("/out/a.tiff"), "/out/a.tlog");
    EXPECT_EQ(JobColourScalePath("levels.dat", "/prog"), "/prog/levels.dat");
    EXPECT_EQ(JobColourScalePath("/x/levels.dat", "/prog"), "/x/levels.dat");
}

TEST(JobFields, GridSizeAndSector)
{
    // 5 km radius at 100 m: 10 km / 100 m - 1 = 99.
    EXPECT_EQ(JobGridUpper(5, 100), 99);
    EXPECT_EQ(JobGridUpper(0.0625, 50), 2);     // 125 / 50 - 1 = 1.5 -> 2 (halves to even)
    EXPECT_THROW(JobGridUpper(500, 1), JobLineError);   // beyond 16-bit indexes
    EXPECT_THROW(JobGridUpper(0.01, 100), JobLineError);

    const float step99 = float(360.0 / (3.14159265358979323846 * 99));
    const struct { const char* f22; const char* f23; bool polar; bool valid; } cases[] = {
        {"", "", false, true},
        {"", "360", true, true},
        {"10", "20", true, true},
        {"20", "10", true, false},      // end below start
        {"0", "361", true, false},      // above 360
        {"10", "11", true, false},      // closer than the step (1.157 degrees)
        {"10", "11.2", true, true},
        {"-5", "0", false, true},       // no end: combined coverage
    };
    for (const auto& c : cases) {
        QStringList f;
        for (int i = 0; i < kJobFieldCount; ++i)
            f << QString();
        f[21] = c.f22;
        f[22] = c.f23;
        const JobSector s = JobSectorOf(JobLine{f}, 99);
        EXPECT_EQ(s.polar, c.polar) << c.f22 << " " << c.f23;
        EXPECT_EQ(s.valid, c.valid) << c.f22 << " " << c.f23;
        if (s.polar)
            EXPECT_FLOAT_EQ(s.step, step99);
    }
}

TEST(JobRun, OneLineRunsTheStepsInOrderAndWritesTheLog)
{
    const QString dir = testsupport::scratchDir();
    const QString job = WriteJob(dir, {Line("cov.png", "\t2")});
    StandIn si;
    JobSteps steps = si.steps();
    const JobRunResult r = RunJobLines(job, steps);
    EXPECT_EQ(r.status, JobStatus::Completed);
    EXPECT_EQ(si.captions, QStringList{"Job 1 of " + job});
    EXPECT_EQ(si.calls, (QStringList{"project cov.png", "map 99", "fill", "settings", "extract",
                                     "draw " + dir + "/cov.png", "combined", "save " + dir + "/cov.png"}));
    // Map 250 m above the given 200 m: Used is the map's.
    // The claim names its owner after the four fields of the BEGIN line, with the
    // UTC instant of the local stamp.
    EXPECT_TRUE(BeginLine().contains("\tutc=" + QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9)).toUTC()
                                                     .toString("yyyy-MM-ddTHH:mm:ssZ").toLatin1() +
                                     "\thost=here\tboot=boot-1\tpidns=pid:[1]\tstart=5\tprogram=1:2\r\n"));
    const QByteArray expected =
        BeginLine() +
        "SRTM path\tsrtm\r\n"
        "ELEVATION\tFile=200\tSRTM=250\tUsed=250\r\n"
        "Landcover test \t\xc2\xee\xe4\xe0\r\n"
        "COMPUTE_COV\t4242\t03-07-2026\t14:05:09\r\n"
        "SAVE_PIC\t4242\t03-07-2026\t14:05:09\r\n"
        "END\t4242\t03-07-2026\t14:05:09\r\n";
    EXPECT_EQ(readBytes(dir + "/cov.log"), expected);
}

TEST(JobRun, ElevationLineAndLandCoverPath)
{
    const struct { JobElevationCheck check; const char* f7; const char* line; } cases[] = {
        {{false, 0, 0}, "123.5", "ELEVATION\tFile=123.5\tUsed=123.5\r\n"},
        {{true, 99.5f, 0}, "312", "ELEVATION\tFile=312\tSRTM=99.5\tUsed=312\r\n"},
        // An exponent keeps its Latin letter under every locale.
        {{true, 1.5e-5f, 0}, "312", "ELEVATION\tFile=312\tSRTM=1.5E-05\tUsed=312\r\n"},
    };
    for (const auto& c : cases) {
        const QString dir = testsupport::scratchDir();
        QStringList f = Line("a.png").split('\t');
        f[6] = c.f7;
        const QString job = WriteJob(dir, {f.join('\t') + "\t/lc"});
        StandIn si;
        si.check = c.check;
        JobSteps steps = si.steps();
        RunJobLines(job, steps);
        const QByteArray log = readBytes(dir + "/a.log");
        // The log's numbers in the system's number format.
        const QByteArray line = QString::fromLatin1(c.line).replace(QLatin1Char('.'), QLocale::system().decimalPoint()).toLatin1();
        EXPECT_TRUE(log.contains("SRTM path\tsrtm\r\nLandcover path\t/lc\r\n" + line)) << log.toStdString();
    }
}

TEST(JobRun, ReRunsSkipFinishedLines)
{
    const QString dir = testsupport::scratchDir();
    const QString job = WriteJob(dir, {Line("one.png"), Line("two.png")});
    writeBytes(dir + "/one.png", "old");
    {
        StandIn si;
        JobSteps steps = si.steps();
        EXPECT_EQ(RunJobLines(job, steps).status, JobStatus::Completed);
        EXPECT_EQ(si.calls.filter("save").size(), 1);
        EXPECT_TRUE(si.calls.contains("save " + dir + "/two.png"));
        EXPECT_EQ(si.captions, (QStringList{"Job 1 of " + job, "Job 2 of " + job}));
        EXPECT_FALSE(QFile::exists(dir + "/one.log"));
    }
    // Everything exists now (a log of a line that ended is enough): nothing is
    // computed again.
    QFile::remove(dir + "/one.png");
    const QByteArray ended = "BEGIN\t77\t03-07-2026\t14:05:09\r\nEND\t77\t03-07-2026\t14:06:09\r\n";
    writeBytes(dir + "/one.log", ended);
    const QByteArray log2 = readBytes(dir + "/two.log");
    StandIn si;
    JobSteps steps = si.steps();
    const JobRunResult r = RunJobLines(job, steps);
    EXPECT_EQ(r.status, JobStatus::Completed);
    EXPECT_TRUE(r.completed());
    EXPECT_TRUE(si.calls.filter("fill").isEmpty());
    EXPECT_EQ(readBytes(dir + "/two.log"), log2);
    EXPECT_EQ(readBytes(dir + "/one.log"), ended);
}

// A log without its picture is the line's result only when the line ended, or
// while the run that took it up still goes; the trace a failed line (or a run
// that was ended) left is taken up again, its log made anew. A file that is no
// job's log is left alone.
TEST(JobRun, ALogWithoutItsPictureIsTakenUpAgainWhenItsRunIsOver)
{
    const QByteArray begun = "BEGIN\t77\t03-07-2026\t14:05:09\r\nSRTM path\tsrtm\r\n";
    const struct {
        const char* what;
        QByteArray log;
        bool run77Going;
        bool takenUp;
        bool made;   // by this run or another: the run completed
    } cases[] = {
        {"failed, its run over", begun, false, true, true},
        {"its run still going", begun, true, false, false},
        {"ended, picture removed", begun + "END\t77\t03-07-2026\t14:06:09\r\n", false, false, true},
        {"taken up again and failed again", begun + "BEGIN\t78\t03-07-2026\t15:00:00\r\n", true, true, true},
        {"made, nothing written (a full disk)", "", false, true, true},
        {"no job's log", "notes of my own\r\n", false, false, false},
        {"BEGIN without a run", "BEGIN\r\n", false, false, false},
        // The identifier given out again (a new container): not this run's line.
        {"an earlier run under this run's identifier", "BEGIN\t4242\t03-07-2026\t14:05:09\r\n", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = testsupport::scratchDir();
        const QString job = WriteJob(dir, {Line("a.png")});
        writeBytes(dir + "/a.log", c.log);
        StandIn si;
        if (c.run77Going)
            si.runsGoing << 77;
        JobSteps steps = si.steps();
        const JobRunResult r = RunJobLines(job, steps);
        EXPECT_EQ(r.completed(), c.made);
        // A line not made is named, and the run ends with its own status.
        EXPECT_EQ(r.leftLines.size(), c.made ? 0 : 1);
        EXPECT_EQ(JobExitStatus(r), c.made ? kJobExitMade : kJobExitLinesLeft);
        EXPECT_EQ(si.calls.contains("save " + dir + "/a.png"), c.takenUp);
        const QByteArray log = readBytes(dir + "/a.log");
        if (c.takenUp) {
            EXPECT_TRUE(log.startsWith("BEGIN\t4242\t")) << log.toStdString();
            EXPECT_TRUE(log.endsWith("END\t4242\t03-07-2026\t14:05:09\r\n")) << log.toStdString();
            EXPECT_EQ(log.count("BEGIN"), 1);
        } else {
            EXPECT_EQ(log, c.log);
        }
    }
}

// The runs the system says are going: this one, and a live process of this
// program; not one that ended, nor another program under a reused identifier.
TEST(JobRun, WhichRunsStillGo)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime longAgo = now.addDays(-400);
    EXPECT_TRUE(JobRunIsGoing(QCoreApplication::applicationPid(), now));
    EXPECT_TRUE(JobRunIsGoing(QCoreApplication::applicationPid(), QDateTime()));
    // A line begun before this process started was not begun by it.
    EXPECT_FALSE(JobRunIsGoing(QCoreApplication::applicationPid(), longAgo));
    EXPECT_FALSE(JobRunIsGoing(0, now));
    EXPECT_FALSE(JobRunIsGoing(-5, now));
    EXPECT_FALSE(JobRunIsGoing(qint64(1) << 40, now));
    // A copy of this process (the same program) waits on a pipe until told to end.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t copy = ::fork();
    ASSERT_GE(copy, 0);
    if (copy == 0) {
        char b;
        ::close(fds[1]);
        while (::read(fds[0], &b, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(fds[0]);
    EXPECT_TRUE(JobRunIsGoing(copy, QDateTime::currentDateTime()));
    EXPECT_FALSE(JobRunIsGoing(copy, longAgo));
    ::close(fds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(copy, &status, 0), copy);
    EXPECT_FALSE(JobRunIsGoing(copy, QDateTime::currentDateTime()));
    // Another program alive under the identifier.
    QProcess other;
    other.start("sleep", {"30"});
    ASSERT_TRUE(other.waitForStarted());
    EXPECT_FALSE(JobRunIsGoing(other.processId(), QDateTime::currentDateTime()));
    other.kill();
    other.waitForFinished();
}

TEST(JobRun, SkippedLinesAndCounting)
{
    const QString dir = testsupport::scratchDir();
    QStringList zeroRes = Line("z.png").split('\t');
    zeroRes[11] = "0,5";   // rounds to 0: skipped, not counted
    QStringList origin = Line("o.png").split('\t');
    origin[9] = "0";
    origin[10] = "0";      // counted, skipped, no log
    const QString job = WriteJob(dir, {zeroRes.join('\t'), origin.join('\t'), Line("c.png")});
    StandIn si;
    JobSteps steps = si.steps();
    const JobRunResult r = RunJobLines(job, steps);
    EXPECT_EQ(r.status, JobStatus::Completed);
    // Both skipped lines are named, and handled: the rule skips them, so the run
    // that made every other line completed.
    EXPECT_EQ(r.skippedLines, (QStringList{"line 1: skipped: a resolution (field 12) below 1 m",
                                           "line 2: skipped: latitude and longitude (fields 10 and 11) are 0"}));
    EXPECT_TRUE(r.leftLines.isEmpty());
    EXPECT_TRUE(r.completed());
    EXPECT_EQ(JobExitStatus(r), kJobExitMade);
    EXPECT_EQ(JobEndMessage(job, r, nullptr), QString());
    EXPECT_EQ(si.captions, (QStringList{"Job 1 of " + job, "Job 2 of " + job}));
    EXPECT_FALSE(QFile::exists(dir + "/z.log"));
    EXPECT_FALSE(QFile::exists(dir + "/o.log"));
    EXPECT_TRUE(QFile::exists(dir + "/c.log"));
    EXPECT_EQ(si.calls.filter("save").size(), 1);
}

TEST(JobRun, FailuresEndTheRunWithTheFailureMessage)
{
    enum Stage { Fill, Extract, Coverage, None };
    const struct {
        const char* name;
        QString f22, f23;
        Stage fail;
        const char* lastLogWord;
        const char* reason;        // how the reason beside it begins
    } cases[] = {
        {"end below start", "20", "10", None, "BEGIN", "fields 22 and 23: no azimuth sector from 20 to 10"},
        {"end above 360", "", "361", None, "BEGIN", "fields 22 and 23: no azimuth sector from 0 to 361"},
        {"closer than the step", "10", "11", None, "BEGIN", "fields 22 and 23: no azimuth sector from 10 to 11"},
        {"fill stopped", "", "", Fill, "BEGIN", "the elevation fill was stopped"},
        {"extraction failed", "", "", Extract, "BEGIN", "the elevation or land-cover data were not read"},
        {"coverage failed", "", "", Coverage, "COMPUTE_COV", "the coverage was not computed"},
    };
    for (const auto& c : cases) {
        const QString dir = testsupport::scratchDir();
        const QString first = Line("a.png", "\t\t\t\t\t\t" + c.f22 + "\t" + c.f23);
        const QString job = WriteJob(dir, {first, Line("b.png")});
        StandIn si;
        si.fillOk = c.fail != Fill;
        si.extractOk = c.fail != Extract;
        si.coverageOk = c.fail != Coverage;
        JobSteps steps = si.steps();
        const JobRunResult r = RunJobLines(job, steps);
        EXPECT_EQ(r.status, JobStatus::Failed) << c.name;
        // The lines after it are not read; no picture is saved.
        EXPECT_FALSE(QFile::exists(dir + "/b.log")) << c.name;
        EXPECT_TRUE(si.calls.filter("save").isEmpty()) << c.name;
        // The line's log ends with why it failed, after the last step it reached.
        const QList<QByteArray> log = readBytes(dir + "/a.log").split('\n');
        ASSERT_GE(log.size(), 3) << c.name;
        EXPECT_TRUE(log.at(log.size() - 3).startsWith(c.lastLogWord)) << c.name;
        EXPECT_TRUE(log.at(log.size() - 2).startsWith("FAILED\t4242\t03-07-2026\t14:05:09\t" + QByteArray(c.reason)))
            << c.name << ": " << log.at(log.size() - 2).toStdString();
        EXPECT_EQ(r.stopReason.left(8), "line 1: ");
        EXPECT_TRUE(r.stopReason.contains(c.reason)) << r.stopReason.toStdString();
        int style = 0;
        const QString msg = JobEndMessage(job, r, &style);
        EXPECT_EQ(style, 48);
        EXPECT_TRUE(msg.startsWith(JobErrorText(13) + "\r\n" + job + "\r\n")) << c.name;
        EXPECT_FALSE(msg.contains("01 - " + dir)) << "field 1 as written";
        EXPECT_TRUE(msg.contains("\r\n01 - a.png\r\n02 - 107\r\n")) << c.name;
        // The fields, then why the line failed: the planner sees the reason
        // (a tile that could not be read, named) that the line's log gives.
        EXPECT_TRUE(msg.endsWith("\r\n25 - \r\n\r\n" + r.stopReason)) << c.name << ": " << msg.toStdString();
    }
}

TEST(JobRun, EndsOfTheFile)
{
    const QString dir = testsupport::scratchDir();
    // An empty file: the failure message with 25 empty fields.
    writeBytes(dir + "/empty.txt", "");
    StandIn si;
    JobSteps steps = si.steps();
    JobRunResult r = RunJobLines(dir + "/empty.txt", steps);
    EXPECT_EQ(r.status, JobStatus::Failed);
    QString expected = JobErrorText(13) + "\r\n" + dir + "/empty.txt\r\n";
    for (int n = 1; n <= 25; ++n)
        expected += QString("\r\n%1 - ").arg(n, 2, 10, QChar('0'));
    EXPECT_EQ(JobEndMessage(dir + "/empty.txt", r, nullptr), expected);

    // A missing file: only the critical message with the path and the not-found text.
    r = RunJobLines(dir + "/missing.txt", steps);
    EXPECT_EQ(r.status, JobStatus::NotOpened);
    int style = 0;
    EXPECT_EQ(JobEndMessage(dir + "/missing.txt", r, &style), dir + "/missing.txt\r\n" + JobErrorText(2));
    EXPECT_EQ(style, 16);

    // An empty line in the middle ends the run; the line after it is never read.
    const QString job = WriteJob(dir, {Line("a.png"), "", Line("b.png")});
    StandIn si2;
    steps = si2.steps();
    EXPECT_EQ(RunJobLines(job, steps).status, JobStatus::Completed);
    EXPECT_TRUE(QFile::exists(dir + "/a.log"));
    EXPECT_FALSE(QFile::exists(dir + "/b.log"));

    // A short line (fewer than 15 fields) ends it as well; extra text after the 25th
    // TAB is dropped, and "\"" is an ordinary character.
    const QString job2 = dir + "/job2.txt";
    writeBytes(job2, (Line("\"q\".png", QString(9, '\t') + "25th\textra") + "\na\tb\n" + Line("c.png")).toUtf8());
    StandIn si3;
    steps = si3.steps();
    r = RunJobLines(job2, steps);
    EXPECT_TRUE(QFile::exists(dir + "/\"q\".log"));
    EXPECT_FALSE(QFile::exists(dir + "/c.log"));
    EXPECT_EQ(r.status, JobStatus::Completed);
}

TEST(JobRun, LineFaultsAbandonOnlyTheirLine)
{
    const QString dir = testsupport::scratchDir();
    // A log that cannot be written (its folder is missing), a grid beyond 16 bits,
    // then a good line.
    QStringList huge = Line("huge.png").split('\t');
    huge[11] = "1";
    huge[12] = "100";
    QDir().mkpath(dir + "/folder.png");   // a folder in the picture's place
    const QString job = WriteJob(dir, {Line(dir + "/no/such/x.png"), huge.join('\t'), Line("folder.png"),
                                       Line(QString(300, 'n') + ".png"), Line("ok.png")});
    StandIn si;
    JobSteps steps = si.steps();
    const JobRunResult result = RunJobLines(job, steps);
    EXPECT_EQ(result.status, JobStatus::Completed);
    EXPECT_EQ(si.calls.filter("save").size(), 1);
    EXPECT_TRUE(QFile::exists(dir + "/ok.log"));
    // Both failed lines are named with their reason, so the run does not end as a success.
    ASSERT_EQ(result.failedLines.size(), 4) << result.failedLines.join(" | ").toStdString();
    EXPECT_EQ(result.failedLines[2], "line 3: " + dir + "/folder.png: not a file");
    EXPECT_TRUE(result.failedLines[3].startsWith("line 4: ")) << result.failedLines[3].toStdString();
    // The system's own words for the reason, in the language of its locale.
    EXPECT_TRUE(result.failedLines[3].contains(QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))))
        << result.failedLines[3].toStdString();
    EXPECT_TRUE(result.failedLines[0].startsWith("line 1: " + dir + "/no/such/x.log: ")) << result.failedLines[0].toStdString();
    EXPECT_TRUE(result.failedLines[0].contains("No such file or directory")) << result.failedLines[0].toStdString();
    EXPECT_TRUE(result.failedLines[1].startsWith("line 2: ")) << result.failedLines[1].toStdString();
    // The overflowing line had begun: its log ends at BEGIN.
    EXPECT_TRUE(readBytes(dir + "/huge.log").startsWith("BEGIN"));
    EXPECT_FALSE(readBytes(dir + "/huge.log").contains("SRTM"));

    // A class above 15 abandons the line after the ELEVATION line; the status flag
    // keeps 0, so a run ending there shows the failure message.
    const QString dir2 = testsupport::scratchDir();
    const QString job2 = WriteJob(dir2, {Line("a.png")});
    StandIn si2;
    si2.check.landCoverClass = 16;
    steps = si2.steps();
    EXPECT_EQ(RunJobLines(job2, steps).status, JobStatus::Failed);
    EXPECT_TRUE(readBytes(dir2 + "/a.log").contains("Used=250\r\nFAILED\t4242\t03-07-2026\t14:05:09\tland-cover class 16 out of range\r\n"));
    EXPECT_TRUE(si2.calls.filter("draw").isEmpty());

    // Any other run-time error inside a step is a line fault as well.
    const QString dir3 = testsupport::scratchDir();
    const QString job3 = WriteJob(dir3, {Line("a.png"), Line("b.png")});
    StandIn si3;
    steps = si3.steps();
    steps.drawMap = [](const QString& p) {
        if (p.endsWith("a.png"))
            throw std::out_of_range("index");
    };
    EXPECT_EQ(RunJobLines(job3, steps).status, JobStatus::Completed);
    EXPECT_TRUE(readBytes(dir3 + "/a.log").endsWith("\xc2\xee\xe4\xe0\r\nFAILED\t4242\t03-07-2026\t14:05:09\tindex\r\n"));
    EXPECT_TRUE(si3.calls.contains("save " + dir3 + "/b.png"));
}

// Every numeric field of the table as the job file's rules read it: a number from
// the start of the field, 0 where there is none; the line runs unless the rules
// skip it (resolution below 1) or its numbers cannot be computed with (a
// frequency, position or percentage out of range, a radius that leaves no grid).
TEST(JobRun, EveryFieldIsReadAsTheFileRulesSay)
{
    enum Outcome { Runs, Skipped, LineFault, Refused };
    // field, its value with a leading number and trailing text (and what it
    // reads as); what 0, an empty field and "-" make of it.
    const struct {
        int field;
        const char* withText;
        double read;
        Outcome zero;    // 0, "" and "-" read alike: as 0
    } cases[] = {
        {2, "107dB", 107, Runs},          // threshold
        {4, "45deg", 45, Runs},           // azimuth
        {5, "-2deg", -2, Runs},           // tilt
        {6, "30m", 30, Runs},             // 0: the system's antenna height
        {7, "200m", 200, Runs},           // 0: the map's elevation is used
        {8, "1.5m", 1.5, Runs},           // 0: the system's antenna height
        {9, "446MHz", 446, Refused},      // no frequency
        {10, "49.5N", 49.5, Runs},        // the equator
        {11, "30.5E", 30.5, Runs},        // the prime meridian
        {12, "100m", 100, Skipped},       // no resolution: skipped, not counted
        {13, "5km", 5, LineFault},        // no radius: no grid
        {17, "2W", 2, Runs},              // 0: 1 mW, no signal layer
        {19, "50%", 50, Runs},            // 0: the net's percentage stays
        {21, "40dB", 40, Runs},           // the level range
        {22, "10deg", 10, Runs},          // 0: start at north
        {23, "360deg", 360, Runs},        // 0: combined coverage
        {24, "1st", 1, Runs},             // 0: propagation mode 0
    };
    for (const auto& c : cases) {
        for (const char* value : {"0", "", "-", "x", c.withText}) {
            const bool withText = QByteArray(value) == c.withText;
            const std::string what = std::to_string(c.field) + " = \"" + value + "\"";
            SCOPED_TRACE(what);
            const QString dir = testsupport::scratchDir();
            QStringList f = Line("a.png", QString(9, '\t')).split('\t');
            f[c.field - 1] = value;
            NormaliseJobFields(f);
            EXPECT_DOUBLE_EQ(JobLine{f}.number(c.field), withText ? c.read : 0.0);
            const QString job = WriteJob(dir, {f.join('\t'), Line("b.png")});
            StandIn si;
            JobSteps steps = si.steps();
            const JobRunResult r = RunJobLines(job, steps);
            const Outcome want = withText ? Runs : c.zero;
            EXPECT_EQ(si.calls.contains("save " + dir + "/a.png"), want == Runs);
            EXPECT_EQ(QFile::exists(dir + "/a.log"), want == Runs || want == LineFault);
            // A skipped line is not counted; a line fault leaves the next line to run.
            EXPECT_EQ(si.captions.size(), want == Refused ? 1 : want == Skipped ? 1 : 2);
            EXPECT_EQ(si.calls.contains("save " + dir + "/b.png"), want != Refused);
            EXPECT_EQ(r.status, want == Refused ? JobStatus::Failed : JobStatus::Completed);
            // A line skipped by the rule is named and handled: the run completes.
            EXPECT_EQ(r.completed(), want == Runs || want == Skipped);
            if (want == Skipped)
                EXPECT_EQ(r.skippedLines, QStringList{"line 1: skipped: a resolution (field 12) below 1 m"});
            EXPECT_EQ(JobExitStatus(r), want == Runs || want == Skipped ? kJobExitMade : kJobExitFailed);
            const QString field = QStringLiteral("field %1").arg(c.field);
            if (want == Refused) {
                EXPECT_TRUE(r.stopReason.startsWith("line 1: " + field)) << r.stopReason.toStdString();
                EXPECT_TRUE(JobEndMessage(job, r, nullptr).contains(QString("\r\n%1 - %2").arg(c.field, 2, 10, QChar('0')).arg(value)));
            }
            if (want == LineFault) {
                ASSERT_EQ(r.failedLines.size(), 1);
                EXPECT_TRUE(r.failedLines[0].startsWith("line 1: fields 12 and 13: ")) << r.failedLines[0].toStdString();
            }
        }
    }
}

// What the rules read but nothing can be computed with ends the run with the
// failure message, naming the field, before the line's log begins; the edges
// the program's dialogs accept pass.
TEST(JobRun, NumbersNothingCanBeComputedWithEndTheRunNamingTheField)
{
    const struct {
        int field;
        const char* value;
    } cases[] = {
        {9, "nan"}, {9, "-10"}, {9, "1e999"}, {6, "-0.5"}, {8, "-1.5"}, {10, "90.5"},
        {10, "-91"}, {11, "180.01"}, {11, "-200"}, {19, "99.995"}, {19, "0.001"},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.field) + " = " + c.value;
        SCOPED_TRACE(what);
        const QString dir = testsupport::scratchDir();
        QStringList bad = Line("bad.png", QString(9, '\t')).split('\t');
        bad[c.field - 1] = c.value;
        const QString job = WriteJob(dir, {bad.join('\t'), Line("b.png")});
        StandIn si;
        JobSteps steps = si.steps();
        const JobRunResult r = RunJobLines(job, steps);
        EXPECT_EQ(r.status, JobStatus::Failed);
        EXPECT_TRUE(si.calls.filter("map").isEmpty() && si.calls.filter("save").isEmpty());
        EXPECT_FALSE(QFile::exists(dir + "/bad.log"));
        EXPECT_FALSE(QFile::exists(dir + "/b.log"));
        EXPECT_TRUE(r.stopReason.startsWith(QStringLiteral("line 1: field %1 (").arg(c.field))) << r.stopReason.toStdString();
        EXPECT_TRUE(JobEndMessage(job, r, nullptr).contains(QString("\r\n%1 - %2").arg(c.field, 2, 10, QChar('0')).arg(c.value)));
    }
    QStringList edge = Line("e.png", QString(9, '\t')).split('\t');
    edge[8] = "20";
    edge[9] = "-90";
    edge[10] = "180";
    edge[18] = "99.99";
    NormaliseJobFields(edge);
    EXPECT_EQ(JobLineFieldFault(JobLine{edge}), QString());
    edge[8] = "0.001";   // far below the model's range: computed with its warning
    edge[18] = "0.01";
    edge[5] = "0";
    edge[7] = "0";
    EXPECT_EQ(JobLineFieldFault(JobLine{edge}), QString());
}

TEST(JobRun, ALineBeyondTheBoundEndsTheRunAsFailed)
{
    const QString dir = testsupport::scratchDir();
    const QString job = WriteJob(dir, {Line("a.png"), QString(kMaxDelimitedLineBytes + 10, 'x'), Line("b.png")});
    StandIn si;
    JobSteps steps = si.steps();
    const JobRunResult r = RunJobLines(job, steps);
    EXPECT_EQ(r.status, JobStatus::Failed);
    EXPECT_EQ(r.failedLines, QStringList{QStringLiteral("line 2: longer than %1 bytes").arg(kMaxDelimitedLineBytes)});
    EXPECT_TRUE(QFile::exists(dir + "/a.png"));
    EXPECT_FALSE(QFile::exists(dir + "/b.log"));
}

TEST(JobRun, ALogThatCannotGrowKeepsWhatItHad)
{
    testsupport::FullDisk disk;
    const QString log = disk.dir() + "/a.log";
    ASSERT_TRUE(writeBytes(log, "BEGIN\r\n"));
    disk.fill();
    try {
        AppendJobLog(log, QString(5000, 'x'));
        ADD_FAILURE() << "no fault reported";
    } catch (const JobLineError& e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).contains(log));
        EXPECT_TRUE(QString::fromStdString(e.what()).contains("No space left on device")) << e.what();
    }
    EXPECT_EQ(readBytes(log), QByteArray("BEGIN\r\n"));
}


// A line that fails with a reason the program has already shown (a damaged
// archive, a picture name refused) is named with it and leaves the run failed,
// but the end shows no invalid-data message for data that were right; a later
// line that stops the run still shows its own.
TEST(JobRun, ALineFaultAlreadyShownGetsNoInvalidDataMessage)
{
    const struct {
        const char* what;
        bool refuseName;       // the output check refuses line 1
        bool extractShown;     // line 1's extraction fails with a shown reason
        bool plainFault;       // line 1's extraction fails with a reason not shown
        bool secondStops;      // a second line with an invalid sector
    } cases[] = {
        {"name refused", true, false, false, false},
        {"archive damaged", false, true, false, false},
        {"archive damaged, then a line that stops", false, true, false, true},
        {"a fault not shown", false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = testsupport::scratchDir();
        QStringList lines{Line("a.png")};
        if (c.secondStops)
            lines << Line("b.png", "\t\t\t\t\t\t20\t10");
        const QString job = WriteJob(dir, lines);
        StandIn si;
        JobSteps steps = si.steps();
        steps.checkOutput = [&](const QString& out) {
            if (c.refuseName && out.endsWith("/a.png"))
                throw JobLineReported("refused");
        };
        steps.extract = [&](const JobLine& l) {
            if (l.text(1) == "a.png" && c.extractShown)
                throw JobLineReported("a.zip: damaged archive");
            if (l.text(1) == "a.png" && c.plainFault)
                throw JobLineError("a fault");
            return true;
        };
        const JobRunResult r = RunJobLines(job, steps);
        EXPECT_EQ(r.status, JobStatus::Failed);
        ASSERT_EQ(r.failedLines.size(), 1);
        EXPECT_TRUE(r.failedLines[0].startsWith("line 1: "));
        EXPECT_TRUE(si.calls.filter("save").isEmpty());
        // A refused name fails before the line's log begins.
        EXPECT_EQ(QFile::exists(dir + "/a.log"), !c.refuseName);
        int style = 0;
        const QString message = JobEndMessage(job, r, &style);
        if (c.secondStops || c.plainFault) {
            EXPECT_TRUE(message.startsWith(JobErrorText(13)));
            EXPECT_EQ(message.contains("01 - b.png"), c.secondStops);
            // The fields of the line that failed, not the empty ones of the end
            // of the file after it.
            EXPECT_EQ(message.contains("\r\n01 - a.png\r\n02 - 107\r\n"), c.plainFault) << message.toStdString();
        } else {
            EXPECT_EQ(message, QString());
        }
    }
}

// A line is done only when all of it is: without a log that records its end, a
// picture whose side files are not all there is made again; a save that fails
// (or leaves a side file out) leaves none of the line's files, and its log ends
// with the reason; the rerun makes the line whole.
TEST(JobRun, ALineIsDoneOnlyWithAllItsFiles)
{
    const auto files = [](const QString& out, const JobLine&) {
        return QStringList{out, out.chopped(3) + "dat"};
    };
    // What is on disk before the run: the picture, its companion, the log.
    const struct {
        const char* what;
        bool picture, companion;
        QByteArray log;
        bool madeAgain;
    } cases[] = {
        {"picture alone", true, false, {}, true},
        {"picture and companion", true, true, {}, false},
        {"killed between the picture and its companion",
         true, false, "BEGIN\t77\t03-07-2026\t14:05:09\r\nSAVE_PIC\t77\t03-07-2026\t14:05:10\r\n", true},
        {"a log recording the end", false, false, "BEGIN\t77\t03-07-2026\t14:05:09\r\nEND\t77\t03-07-2026\t14:06:09\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = testsupport::scratchDir();
        const QString job = WriteJob(dir, {Line("a.png")});
        if (c.picture)
            writeBytes(dir + "/a.png", "old");
        if (c.companion)
            writeBytes(dir + "/a.dat", "old");
        if (!c.log.isEmpty())
            writeBytes(dir + "/a.log", c.log);
        StandIn si;
        JobSteps steps = si.steps();
        steps.lineFiles = files;
        steps.savePicture = [](const QString&, const QString& p) {
            writeBytes(p, "PNG");
            writeBytes(p.chopped(3) + "dat", "DAT");
        };
        const JobRunResult r = RunJobLines(job, steps);
        EXPECT_TRUE(r.completed());
        EXPECT_EQ(si.calls.contains("draw " + dir + "/a.png"), c.madeAgain);
        if (c.madeAgain) {
            EXPECT_EQ(readBytes(dir + "/a.png"), "PNG");
            EXPECT_EQ(readBytes(dir + "/a.dat"), "DAT");
            EXPECT_TRUE(readBytes(dir + "/a.log").endsWith("END\t4242\t03-07-2026\t14:05:09\r\n"));
        }
    }

    // The companion fails (a file-size limit), or the save says it succeeded but
    // left it out: nothing of the line stays but its log, ending with the reason.
    for (bool throws : {true, false}) {
        SCOPED_TRACE(throws ? "the save fails" : "a side file missing");
        const QString dir = testsupport::scratchDir();
        const QString job = WriteJob(dir, {Line("a.png"), Line("b.png")});
        StandIn si;
        JobSteps steps = si.steps();
        steps.lineFiles = files;
        steps.savePicture = [throws](const QString&, const QString& p) {
            writeBytes(p, "PNG");
            if (!p.endsWith("/a.png"))
                writeBytes(p.chopped(3) + "dat", "DAT");
            else if (throws)
                throw JobLineError((p.chopped(3) + "dat: File too large").toStdString());
        };
        JobRunResult r = RunJobLines(job, steps);
        EXPECT_FALSE(r.completed());
        ASSERT_EQ(r.failedLines.size(), 1);
        const QString reason = throws ? dir + "/a.dat: File too large" : dir + "/a.dat: not written";
        EXPECT_EQ(r.failedLines[0], "line 1: " + reason);
        EXPECT_FALSE(QFile::exists(dir + "/a.png"));
        EXPECT_FALSE(QFile::exists(dir + "/a.dat"));
        EXPECT_TRUE(readBytes(dir + "/a.log").endsWith("SAVE_PIC\t4242\t03-07-2026\t14:05:09\r\nFAILED\t4242\t03-07-2026\t14:05:09\t" +
                                                       reason.toUtf8() + "\r\n"));
        EXPECT_TRUE(QFile::exists(dir + "/b.dat"));
        // The rerun takes the failed line up again and makes it whole; the made
        // line is left alone.
        StandIn again;
        steps = again.steps();
        steps.lineFiles = files;
        steps.savePicture = [](const QString&, const QString& p) {
            writeBytes(p, "PNG");
            writeBytes(p.chopped(3) + "dat", "DAT");
        };
        r = RunJobLines(job, steps);
        EXPECT_TRUE(r.completed());
        EXPECT_EQ(again.calls.filter("draw"), QStringList{"draw " + dir + "/a.png"});
        EXPECT_EQ(readBytes(dir + "/a.dat"), "DAT");
        const QByteArray log = readBytes(dir + "/a.log");
        EXPECT_EQ(log.count("BEGIN"), 1);
        EXPECT_TRUE(log.endsWith("END\t4242\t03-07-2026\t14:05:09\r\n"));
    }
}

// A run killed (SIGKILL) while it writes a line's files, or at any step of
// putting them in place, never leaves the picture without its side files: the
// side files go first and the picture last. The rerun makes the line whole and
// clears what the killed run left.
TEST(JobRun, AKilledSaveNeverLeavesThePictureWithoutItsSideFiles)
{
    const auto files = [](const QString& out, const JobLine&) {
        return QStringList{out, out.chopped(3) + "dat", out.chopped(3) + "inf", out.chopped(3) + "kml"};
    };
    const auto save = [](const QString&, const QString& p) {
        writeBytes(p, "PNG");
        for (const char* ext : {"dat", "inf", "kml"})
            writeBytes(p.chopped(3) + ext, ext);
    };
    // -1: killed in the save, between the picture and its side files; k: killed
    // as the k-th file is about to be put in place.
    for (int killAt = -1; killAt < 4; ++killAt) {
        SCOPED_TRACE(killAt);
        const QString dir = testsupport::scratchDir();
        const QString job = WriteJob(dir, {Line("a.png")});
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            StandIn si;
            JobSteps steps = si.steps();
            steps.claimRenewSeconds = 0;
            steps.lineFiles = files;
            steps.savePicture = [killAt](const QString&, const QString& p) {
                writeBytes(p, "PNG");
                if (killAt < 0)
                    ::raise(SIGKILL);
                for (const char* ext : {"dat", "inf", "kml"})
                    writeBytes(p.chopped(3) + ext, ext);
            };
            int moved = 0;
            steps.movingLineFile = [&moved, killAt](const QString&) {
                if (moved++ == killAt)
                    ::raise(SIGKILL);
            };
            RunJobLines(job, steps);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // The side files come first, one by one; the picture, last, is never
        // there before them all.
        EXPECT_FALSE(QFile::exists(dir + "/a.png"));
        int i = 0;
        for (const char* ext : {"dat", "inf", "kml"})
            EXPECT_EQ(QFile::exists(dir + "/a." + ext), i++ < killAt) << ext;
        EXPECT_FALSE(readBytes(dir + "/a.log").contains("END"));

        StandIn again;
        JobSteps steps = again.steps();
        steps.lineFiles = files;
        steps.savePicture = save;
        const JobRunResult r = RunJobLines(job, steps);
        EXPECT_TRUE(r.completed());
        EXPECT_EQ(readBytes(dir + "/a.png"), "PNG");
        EXPECT_EQ(readBytes(dir + "/a.kml"), "kml");
        EXPECT_TRUE(readBytes(dir + "/a.log").endsWith("END\t4242\t03-07-2026\t14:05:09\r\n"));
        // Besides the line's files, only the folder's lock file its take-over held.
        EXPECT_EQ(testsupport::NamesIn(dir),
                  (QStringList{kFolderLockName, "a.dat", "a.inf", "a.kml", "a.log", "a.png", "job.txt"}));
    }
}

// A run whose failed line is followed by good ones: the failed line's log ends
// with its reason, with what a step said meanwhile (asked of nobody); the run is
// not completed, and a rerun takes that line up again and nothing else.
TEST(JobRun, AFailedLineLeavesItsReasonBesideItAndIsTakenUpAgain)
{
    const QString dir = testsupport::scratchDir();
    const QString job = WriteJob(dir, {Line("a.png"), Line("b.png"), Line("c.png")});
    StandIn si;
    JobSteps steps = si.steps();
    steps.extract = [](const JobLine& l) {
        if (l.text(1) == "b.png") {
            // A step that would show a box: answered at once, kept for the reason.
            EXPECT_TRUE(PromptIsHeadless());
            MsgBoxU("Архів b.zip пошкоджений.", MsgStyle::Exclamation);
            throw JobLineError("no SRTM tile of the map in srtm");
        }
        return true;
    };
    JobRunResult r = RunJobLines(job, steps);
    EXPECT_FALSE(r.completed());
    const QString reason = "no SRTM tile of the map in srtm (Архів b.zip пошкоджений.)";
    EXPECT_EQ(r.failedLines, QStringList{"line 2: " + reason});
    EXPECT_TRUE(QFile::exists(dir + "/a.png") && QFile::exists(dir + "/c.png"));
    const QByteArray log = readBytes(dir + "/b.log");
    EXPECT_TRUE(log.endsWith("FAILED\t4242\t03-07-2026\t14:05:09\t" + StringToCp1251(reason) + "\r\n")) << log.toStdString();

    StandIn again;
    steps = again.steps();
    r = RunJobLines(job, steps);
    EXPECT_TRUE(r.completed());
    EXPECT_EQ(again.calls.filter("save"), QStringList{"save " + dir + "/b.png"});
    EXPECT_TRUE(readBytes(dir + "/b.log").endsWith("END\t4242\t03-07-2026\t14:05:09\r\n"));
}

namespace {

// Names in dir other than the job's own files: what a claim left behind.
QStringList Leftovers(const QString& dir)
{
    QStringList left;
    for (const QString& n : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (n.endsWith(".claim") || n.endsWith(".stale") || n.endsWith(".clock"))
            left << n;
    return left;
}

// Sets when the file last changed, as its file system would have stamped it.
void ChangedAt(const QString& path, const QDateTime& when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// A claim of owner o at when, as a run makes it.
QByteArray ClaimOf(const JobClaimOwner& o, const QDateTime& when)
{
    return JobStampLine("BEGIN", o.pid, when).toLatin1() + '\t' + JobClaimOwnerFields(o, when).toLatin1() + "\r\n";
}

}  // namespace

// The claim is made in one step with its content: created new-only, never empty,
// through a file of the run's own that leaves nothing behind; a claim that exists
// is never replaced, and one that cannot be written says why and leaves nothing.
TEST(JobClaim, MadeWholeNewOnlyAndNeverEmpty)
{
    const QString dir = testsupport::scratchDir();
    const QString log = dir + "/a.log";
    ASSERT_TRUE(MakeJobClaim(log, "BEGIN\t1\t03-07-2026\t14:05:09\tutc=2026-03-07T12:05:09Z"));
    EXPECT_EQ(readBytes(log), "BEGIN\t1\t03-07-2026\t14:05:09\tutc=2026-03-07T12:05:09Z\r\n");
    EXPECT_FALSE(MakeJobClaim(log, "BEGIN\t2\t03-07-2026\t14:05:10"));
    EXPECT_EQ(readBytes(log), "BEGIN\t1\t03-07-2026\t14:05:09\tutc=2026-03-07T12:05:09Z\r\n");
    EXPECT_EQ(Leftovers(dir), QStringList());

    testsupport::FullDisk disk;
    disk.fill();
    const QString full = disk.dir() + "/b.log";
    try {
        MakeJobClaim(full, "BEGIN\t1\t03-07-2026\t14:05:09\t" + QString(8000, 'x'));
        ADD_FAILURE() << "no fault reported";
    } catch (const JobLineError& e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).startsWith(full + ": ")) << e.what();
        EXPECT_TRUE(QString::fromStdString(e.what()).contains("No space left on device")) << e.what();
    }
    EXPECT_FALSE(QFileInfo::exists(full));
    EXPECT_EQ(Leftovers(disk.dir()), QStringList());
}

// A renewal of o's claim at when, as its run writes it.
QByteArray RenewOf(const JobClaimOwner& o, const QDateTime& when)
{
    return JobClaimRenewLine(o.pid, when).toLatin1() + "\r\n";
}

// Whose claim still goes, seen from this machine: another machine's (host, boot
// or process-id space) while it is renewed, until it records its end or gives the
// line up; one of this host from before its boot no more; one of this machine
// while a process with its identifier, start and program lives; an empty one
// while it is fresh.
TEST(JobClaim, WhoseRunStillGoes)
{
    const QDateTime now = QDateTime::currentDateTimeUtc().addMSecs(-QDateTime::currentDateTimeUtc().time().msec());
    JobClaimOwner self = Owner();
    self.bootStartedUtc = now.addSecs(-3600);   // booted an hour ago
    JobClaimOwner live = self;
    live.pid = 200;
    live.startTicks = 7000;
    const qint64 stale = kJobClaimStaleSeconds;
    const auto host = [](JobClaimOwner& o) { o.host = "there"; };
    const auto boot = [](JobClaimOwner& o) { o.boot = "boot-0"; };
    const auto container = [](JobClaimOwner& o) { o.pidSpace = "pid:[2]"; };
    const struct {
        const char* what;
        std::function<void(JobClaimOwner&)> change;
        qint64 begunAgo;           // seconds before now
        QList<qint64> renewedAgo;  // its renewals
        QByteArray after;          // lines after them
        JobClaimOwner seen;        // the process with that identifier now
        bool going;
    } cases[] = {
        {"another host, just begun", host, 5, {}, {}, {}, true},
        {"another host, renewed in time", host, 5000, {4000, stale - 10}, {}, {}, true},
        {"another host, no renewal for the stale time", host, stale + 10, {}, {}, {}, false},
        {"another host, last renewed too long ago", host, 5000, {stale + 60, 4000}, {}, {}, false},
        {"another host, ended", host, 5, {}, "END\t200\t03-07-2026\t14:05:09\r\n", {}, false},
        {"another host, given up", host, 5, {}, "FAILED\t200\t03-07-2026\t14:05:09\tx\r\n", {}, false},
        // A power cut: stamped before this boot began, however fresh the limit.
        {"this host, an earlier boot", boot, 3700, {3605}, {}, {}, false},
        // Stamped since this boot: another machine of the same name.
        {"this host's name, another boot, since this boot", boot, 60, {}, {}, {}, true},
        {"another container (or this one restarted), renewed", container, 400, {30}, {}, {}, true},
        {"another container (or this one restarted), not renewed", container, stale + 1, {}, {}, {}, false},
        {"this machine, alive", [](JobClaimOwner&) {}, 5000, {}, {}, live, true},
        {"this machine, identifier reused", [](JobClaimOwner&) {}, 5, {}, {}, [&] { auto o = live; o.startTicks = 7001; return o; }(), false},
        {"this machine, another program", [](JobClaimOwner&) {}, 5, {}, {}, [&] { auto o = live; o.program = "9:9"; return o; }(), false},
        {"this machine, no such process", [](JobClaimOwner&) {}, 5, {}, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JobClaimOwner o = live;
        c.change(o);
        const QString log = testsupport::scratchDir() + "/a.log";
        QByteArray bytes = ClaimOf(o, now.addSecs(-c.begunAgo).toLocalTime());
        for (qint64 ago : c.renewedAgo)
            bytes += RenewOf(o, now.addSecs(-ago).toLocalTime());
        // Another run's renewal is none of this claim's.
        bytes += RenewOf([&] { auto x = o; x.pid = 999; return x; }(), now.toLocalTime());
        writeBytes(log, bytes + c.after);
        const qint64 lastAgo = c.renewedAgo.isEmpty() ? c.begunAgo : std::min(c.begunAgo, *std::min_element(c.renewedAgo.begin(), c.renewedAgo.end()));
        JobLogClaim claim = ReadJobLogClaim(log);
        EXPECT_LE(std::abs(claim.modified.secsTo(QDateTime::currentDateTimeUtc())), 60);
        // The log last changed here with its last renewal.
        claim.modified = now.addSecs(-lastAgo);
        EXPECT_TRUE(claim.owner.known());
        EXPECT_EQ(claim.owner.host, o.host);
        EXPECT_EQ(claim.owner.startTicks, o.startTicks);
        EXPECT_EQ(claim.begunUtc, now.addSecs(-c.begunAgo));
        EXPECT_EQ(claim.renewedUtc, now.addSecs(-lastAgo));
        const auto probe = [&c](qint64 pid) { return pid == c.seen.pid ? c.seen : JobClaimOwner{}; };
        EXPECT_EQ(JobClaimIsGoing(claim, self, probe, now), c.going);
        // The stated time is a parameter: a shorter one ends a claim sooner.
        if (!o.sameMachine(self) && c.going && c.after.isEmpty())
            EXPECT_FALSE(JobClaimIsGoing(claim, self, probe, now, int(lastAgo) - 1));
        if (!c.going && c.after.isEmpty() && !o.sameMachine(self)) {
            const QString why = JobClaimStaleReason(claim, self, now);
            EXPECT_TRUE(why.startsWith("run 200 on host " + o.host)) << why.toStdString();
            EXPECT_TRUE(why.contains(o.boot == self.boot ? QString("a claim holds %1 s after its last renewal").arg(stale)
                                                         : QString("before this host's boot")))
                << why.toStdString();
        }
    }
    // An empty claim is being written while it is fresh; an old one is a leftover.
    const QString empty = testsupport::scratchDir() + "/e.log";
    writeBytes(empty, "");
    EXPECT_TRUE(JobClaimIsGoing(ReadJobLogClaim(empty), self));
    QFile f(empty);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-kFreshEmptyClaimSeconds - 5),
                              QFileDevice::FileModificationTime));
    f.close();
    EXPECT_FALSE(JobClaimIsGoing(ReadJobLogClaim(empty), self));
}

// Clocks that may be wrong, this machine's or the other host's: a claim of
// another host is judged by when its log last changed against the job folder's
// own clock, whatever its stamps say (2099, an hour and a half ahead, ten
// minutes behind, garbled) and whatever this machine's clock says (two hours
// ahead of the folder's, or ten minutes behind it). A host renewing every minute
// holds its line for an hour; once it stops, its claim is stale after the stale
// time on the folder's clock. A log changed "ahead" of the folder's clock (a time
// set by hand) holds nothing.
TEST(JobClaim, ClaimsAreJudgedOnTheFoldersOwnClock)
{
    const QDateTime folderNow = QDateTime::currentDateTimeUtc().addMSecs(-QDateTime::currentDateTimeUtc().time().msec());
    const qint64 stale = kJobClaimStaleSeconds;
    JobClaimOwner far = Owner();
    far.host = "far";
    far.pid = 200;
    const QByteArray stamped = ClaimOf(far, folderNow.toLocalTime());
    const struct {
        const char* what;
        QByteArray claim;
    } stamps[] = {
        {"stamped 2099", ClaimOf(far, QDateTime(QDate(2099, 1, 1), QTime(0, 0), Qt::UTC).toLocalTime())},
        {"an hour and a half ahead", ClaimOf(far, folderNow.addSecs(5400).toLocalTime())},
        {"ten minutes behind", ClaimOf(far, folderNow.addSecs(-600).toLocalTime())},
        {"a garbled stamp", QByteArray(stamped).replace("utc=", "utc=2O26-")},
        {"a garbled renewal", stamped + "RENEW\t200\t99-99-9999\t99:99:99\tutc=when?\r\n"},
    };
    const QString log = testsupport::scratchDir() + "/a.log";
    for (const auto& c : stamps) {
        for (const qint64 localAhead : {qint64(0), qint64(7200), qint64(-600)}) {
            SCOPED_TRACE(QString("%1, this machine %2 s ahead").arg(c.what).arg(localAhead).toStdString());
            JobClaimOwner self = Owner();
            writeBytes(log, c.claim);
            ChangedAt(log, folderNow);
            const JobLogClaim claim = ReadJobLogClaim(log);
            ASSERT_TRUE(claim.owner.known());
            const auto at = [&](qint64 later) {
                const QDateTime folder = folderNow.addSecs(later);
                self.bootStartedUtc = folder.addSecs(localAhead - 3600);   // booted an hour ago, on its own clock
                return JobFolderClock(folder, folder.addSecs(localAhead));
            };
            EXPECT_TRUE(JobClaimIsGoing(claim, self, {}, at(0)));
            EXPECT_TRUE(JobClaimIsGoing(claim, self, {}, at(stale)));
            EXPECT_FALSE(JobClaimIsGoing(claim, self, {}, at(stale + 1)));
            const QString why = JobClaimStaleReason(claim, self, at(stale + 1));
            EXPECT_TRUE(why.startsWith("run 200 on host far (boot boot-1, pid:[1]): not renewed since " +
                                       folderNow.toString("yyyy-MM-ddTHH:mm:ssZ") + " (the folder's clock reads " +
                                       folderNow.addSecs(stale + 1).toString("yyyy-MM-ddTHH:mm:ssZ") + ")"))
                << why.toStdString();
        }
    }
    // A log changed at a time set ahead of the folder's clock holds nothing.
    writeBytes(log, stamped);
    ChangedAt(log, folderNow.addSecs(stale + 60));
    JobClaimOwner self = Owner();
    EXPECT_FALSE(JobClaimIsGoing(ReadJobLogClaim(log), self, {}, folderNow));
    EXPECT_TRUE(JobClaimStaleReason(ReadJobLogClaim(log), self, folderNow).contains("ahead of the folder's own clock"));

    // Renewing every minute for an hour, its own clock ten minutes behind: never
    // stale; once it stops, stale after the stale time.
    QByteArray bytes = ClaimOf(far, folderNow.addSecs(-600).toLocalTime());
    QDateTime last = folderNow;
    for (int minute = 1; minute <= 60; ++minute) {
        last = folderNow.addSecs(60 * minute);
        bytes += RenewOf(far, last.addSecs(-600).toLocalTime());
        writeBytes(log, bytes);
        ChangedAt(log, last);   // what the folder's file system stamps on the renewal
        EXPECT_TRUE(JobClaimIsGoing(ReadJobLogClaim(log), self, {}, JobFolderClock(last.addSecs(59), last.addSecs(7259))))
            << minute;
    }
    EXPECT_TRUE(JobClaimIsGoing(ReadJobLogClaim(log), self, {}, last.addSecs(stale)));
    EXPECT_FALSE(JobClaimIsGoing(ReadJobLogClaim(log), self, {}, last.addSecs(stale + 1)));

    // The clock read in a folder is the one its file system stamps a new file with,
    // and the file goes again.
    const QString dir = testsupport::scratchDir();
    const QDateTime local = QDateTime::currentDateTimeUtc().addSecs(7200);
    const JobFolderClock clock = ReadJobFolderClock(dir, local);
    ASSERT_TRUE(clock.valid()) << clock.why.toStdString();
    EXPECT_EQ(clock.localUtc, local);
    EXPECT_LE(std::abs(clock.folderUtc.secsTo(QDateTime::currentDateTimeUtc())), 5);
    EXPECT_EQ(Leftovers(dir), QStringList());
    EXPECT_FALSE(ReadJobFolderClock(dir + "/none").valid());

    // Clock files left by runs killed while they read the clock (on this host or
    // another: the names tell no host) go once they are old on the folder's own
    // clock; one just made, and files of other names, stay.
    const QString swept = testsupport::scratchDir();
    const QString leftClock = swept + "/.ovx-clock.4321.0badf00d.clock";
    const QString newClock = swept + "/.ovx-clock.4322.0badf00e.clock";
    const QString notClock = swept + "/.ovx-clock.notes";
    for (const QString& f : {leftClock, newClock, notClock})
        ASSERT_TRUE(writeBytes(f, {}));
    ChangedAt(leftClock, QDateTime::currentDateTimeUtc().addSecs(-3600));
    ChangedAt(notClock, QDateTime::currentDateTimeUtc().addSecs(-3600));
    ASSERT_TRUE(ReadJobFolderClock(swept).valid());
    EXPECT_FALSE(QFileInfo::exists(leftClock));
    EXPECT_TRUE(QFileInfo::exists(newClock));
    EXPECT_TRUE(QFileInfo::exists(notClock));
}

// Three runs of one job at once, as the runs on other hosts see them: this run's
// clock two hours ahead of the job folder's, or ten minutes behind it. A line
// whose owner renews its claim (its log changed half a minute ago on the folder's
// clock, its stamps on its own) is left to it; one whose owner stopped renewing
// is taken over, and so is a claim of this host from before its boot. The run's
// own clock changes none of it.
TEST(JobRun, RunsWithAClockAheadOrBehindTakeNoLineItsOwnerRenews)
{
    for (const qint64 ahead : {qint64(7200), qint64(-600)}) {
        SCOPED_TRACE(ahead);
        const QDateTime realNow = QDateTime::currentDateTimeUtc();
        JobClaimOwner self = Owner();
        self.bootStartedUtc = realNow.addSecs(ahead - 1800);   // on this machine's clock
        JobClaimOwner renewing = Owner();
        renewing.host = "b";
        renewing.pid = 21;
        JobClaimOwner stopped = renewing;
        stopped.pid = 22;
        JobClaimOwner earlierBoot = Owner();
        earlierBoot.pid = 23;
        earlierBoot.boot = "boot-0";
        const QString dir = testsupport::scratchDir();
        const QString job = WriteJob(dir, {Line("l1.png"), Line("l2.png"), Line("l3.png")});
        const QByteArray live = ClaimOf(renewing, realNow.addSecs(-900).toLocalTime()) +
                                RenewOf(renewing, realNow.addSecs(-30).toLocalTime());
        writeBytes(dir + "/l1.log", live);
        writeBytes(dir + "/l2.log", ClaimOf(stopped, realNow.addSecs(-900).toLocalTime()));
        // Stamped by this host before its boot, an hour ago on its clock.
        writeBytes(dir + "/l3.log", ClaimOf(earlierBoot, realNow.addSecs(ahead - 3600).toLocalTime()));
        ChangedAt(dir + "/l1.log", realNow.addSecs(-30));
        ChangedAt(dir + "/l2.log", realNow.addSecs(-kJobClaimStaleSeconds - 5));
        ChangedAt(dir + "/l3.log", realNow.addSecs(-3600));
        StandIn si;
        JobSteps steps = si.steps();
        steps.claimIsGoing = nullptr;
        steps.owner = self;
        steps.clockUtc = [ahead] { return QDateTime::currentDateTimeUtc().addSecs(ahead); };
        const JobRunResult r = RunJobLines(job, steps);
        EXPECT_EQ(si.calls.filter("save"), (QStringList{"save " + dir + "/l2.png", "save " + dir + "/l3.png"}));
        EXPECT_EQ(readBytes(dir + "/l1.log"), live);
        EXPECT_TRUE(readBytes(dir + "/l2.log").contains("\r\nTAKEOVER\t4242\t03-07-2026\t14:05:09\trun 22 on host b"));
        EXPECT_TRUE(readBytes(dir + "/l3.log").contains("before this host's boot"));
        EXPECT_EQ(r.leftLines, QStringList{"line 1: left to run 21 on host b, which works on it (" + dir + "/l1.log)"});
        EXPECT_EQ(Leftovers(dir), QStringList());
    }
}

// A run of this program (a copy of this process) that made its claim in one time
// zone goes, seen from a run in another, whatever the local stamps say; a claim
// naming its identifier with another start does not; once it ended, its claim
// goes no more.
TEST(JobClaim, ALiveRunOfThisMachineAcrossATimeZoneChange)
{
    const QByteArray savedTz = qgetenv("TZ");
    const QString dir = testsupport::scratchDir();
    const QString log = dir + "/a.log";
    int ready[2], hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t copy = ::fork();
    ASSERT_GE(copy, 0);
    if (copy == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        // Eight hours behind UTC, no summer time.
        ::setenv("TZ", "PST8", 1);
        ::tzset();
        const QDateTime now = QDateTime::currentDateTime();
        const bool made = MakeJobClaim(log, QString::fromLatin1(ClaimOf(ThisJobClaimOwner(), now)).trimmed());
        const char b = made ? 'y' : 'n';
        (void)!::write(ready[1], &b, 1);
        char c;
        while (::read(hold[0], &c, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char made = 0;
    ASSERT_EQ(::read(ready[0], &made, 1), 1);
    ASSERT_EQ(made, 'y');
    // Twelve hours ahead of UTC: the copy's local stamp reads 20 hours too early here.
    qputenv("TZ", "NZST-12");
    ::tzset();
    const JobLogClaim claim = ReadJobLogClaim(log);
    EXPECT_EQ(claim.runId, copy);
    EXPECT_LE(std::abs(claim.begunUtc.secsTo(QDateTime::currentDateTimeUtc())), 60);
    EXPECT_TRUE(JobClaimIsGoing(claim, ThisJobClaimOwner()));
    // The same identifier with another start: another process.
    JobClaimOwner other = claim.owner;
    other.startTicks += 1;
    writeBytes(dir + "/b.log", ClaimOf(other, QDateTime::currentDateTime()));
    EXPECT_FALSE(JobClaimIsGoing(ReadJobLogClaim(dir + "/b.log"), ThisJobClaimOwner()));
    ::close(hold[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(copy, &status, 0), copy);
    ::close(ready[0]);
    EXPECT_FALSE(JobClaimIsGoing(ReadJobLogClaim(log), ThisJobClaimOwner()));
    if (savedTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz);
    ::tzset();
}

// A claim judged stale is taken over by the run that judged it alone: a claim
// another run made in its place between the judgement and the take-over stays,
// and the line is left to that run.
TEST(JobClaim, AStaleClaimIsTakenOverByOneRunAlone)
{
    const QByteArray stale = "BEGIN\t77\t03-07-2026\t14:05:09\r\nSRTM path\tsrtm\r\n";
    const QByteArray fresh = "BEGIN\t99\t03-07-2026\t14:05:11\r\n";
    for (bool another : {false, true}) {
        SCOPED_TRACE(another ? "another run claims it meanwhile" : "nobody else");
        const QString dir = testsupport::scratchDir();
        const QString job = WriteJob(dir, {Line("a.png")});
        writeBytes(dir + "/a.log", stale);
        StandIn si;
        si.runsGoing << 99;
        JobSteps steps = si.steps();
        steps.afterClaimJudged = [&](const QString& log) {
            if (!another)
                return;
            // The other run took the stale claim over first and made its own.
            QFile::remove(log);
            ASSERT_TRUE(MakeJobClaim(log, QString::fromLatin1(fresh).trimmed()));
        };
        const JobRunResult r = RunJobLines(job, steps);
        // Left to the other run, and named so.
        EXPECT_EQ(r.completed(), !another);
        EXPECT_EQ(r.leftLines.size(), another ? 1 : 0);
        EXPECT_EQ(si.calls.contains("save " + dir + "/a.png"), !another);
        const QByteArray log = readBytes(dir + "/a.log");
        if (another)
            EXPECT_EQ(log, fresh);
        else
            EXPECT_TRUE(log.startsWith(BeginLine()) && log.endsWith("END\t4242\t03-07-2026\t14:05:09\r\n"));
        EXPECT_EQ(Leftovers(dir), QStringList());
    }
}

// Claims left by runs elsewhere, as the next run of the job meets them: one of
// this host from before its boot (a power cut) and one of another host or
// container not renewed for the stated time are taken over, the new log telling
// whose claim it replaced and why; one of another host renewed in time is left
// to it and named, and the run is not completed but ends with the status of lines
// left. Once that run records its end, the line counts as made.
TEST(JobRun, ClaimsOfRunsElsewhereAreTakenOverOnlyWhenStale)
{
    const QDateTime now = QDateTime::currentDateTime();
    JobClaimOwner self = Owner();
    self.bootStartedUtc = now.toUTC().addSecs(-600);
    JobClaimOwner earlierBoot = Owner();
    earlierBoot.pid = 11;
    earlierBoot.boot = "boot-0";
    JobClaimOwner remote = Owner();
    remote.pid = 12;
    remote.host = "far";
    JobClaimOwner restarted = Owner();   // this container before its restart
    restarted.pid = 13;
    restarted.pidSpace = "pid:[9]";
    const QString dir = testsupport::scratchDir();
    const QString job = WriteJob(dir, {Line("boot.png"), Line("stale.png"), Line("fresh.png"), Line("restart.png")});
    writeBytes(dir + "/boot.log", ClaimOf(earlierBoot, now.addSecs(-700)) + RenewOf(earlierBoot, now.addSecs(-610)));
    writeBytes(dir + "/stale.log", ClaimOf(remote, now.addSecs(-3600)) + RenewOf(remote, now.addSecs(-200)));
    const QByteArray fresh = ClaimOf(remote, now.addSecs(-3600)) + RenewOf(remote, now.addSecs(-30));
    writeBytes(dir + "/fresh.log", fresh);
    writeBytes(dir + "/restart.log", ClaimOf(restarted, now.addSecs(-150)));
    // Each log last changed with its last stamp, on a clock that agrees with ours.
    ChangedAt(dir + "/boot.log", now.addSecs(-610));
    ChangedAt(dir + "/stale.log", now.addSecs(-200));
    ChangedAt(dir + "/fresh.log", now.addSecs(-30));
    ChangedAt(dir + "/restart.log", now.addSecs(-150));
    StandIn si;
    JobSteps steps = si.steps();
    steps.claimIsGoing = nullptr;
    steps.owner = self;
    steps.claimStaleSeconds = 120;   // shortened: the stale claims are older
    const JobRunResult r = RunJobLines(job, steps);
    EXPECT_EQ(si.calls.filter("save"), (QStringList{"save " + dir + "/boot.png", "save " + dir + "/stale.png",
                                                    "save " + dir + "/restart.png"}));
    const struct {
        const char* log;
        QString why;
    } takenOver[] = {
        {"boot.log", "run 11 on host here (boot boot-0, pid:[1]): last stamped " +
                         now.toUTC().addSecs(-610).toString("yyyy-MM-ddTHH:mm:ssZ") + ", before this host's boot at " +
                         self.bootStartedUtc.toString("yyyy-MM-ddTHH:mm:ssZ")},
        {"stale.log", "run 12 on host far (boot boot-1, pid:[1]): not renewed since " +
                          now.toUTC().addSecs(-200).toString("yyyy-MM-ddTHH:mm:ssZ") + " (the folder's clock reads "},
        {"restart.log", "run 13 on host here (boot boot-1, pid:[9]): not renewed since " +
                            now.toUTC().addSecs(-150).toString("yyyy-MM-ddTHH:mm:ssZ") + " (the folder's clock reads "},
    };
    for (const auto& t : takenOver) {
        SCOPED_TRACE(t.log);
        const QList<QByteArray> log = readBytes(dir + "/" + t.log).split('\n');
        ASSERT_GE(log.size(), 3);
        EXPECT_TRUE(log[0].startsWith("BEGIN\t4242\t"));
        EXPECT_TRUE(log[1].startsWith("TAKEOVER\t4242\t03-07-2026\t14:05:09\t" + t.why.toLatin1())) << log[1].toStdString();
        if (t.why.endsWith("reads "))
            EXPECT_TRUE(log[1].endsWith("); a claim holds 120 s after its last renewal\r")) << log[1].toStdString();
        EXPECT_EQ(QByteArray(log.join('\n')).count("BEGIN"), 1);
        EXPECT_TRUE(log[log.size() - 2].startsWith("END\t4242\t"));
    }
    EXPECT_EQ(readBytes(dir + "/fresh.log"), fresh);
    EXPECT_EQ(r.status, JobStatus::Completed);
    EXPECT_TRUE(r.failedLines.isEmpty());
    EXPECT_EQ(r.leftLines, QStringList{"line 3: left to run 12 on host far, which works on it (" + dir + "/fresh.log)"});
    EXPECT_FALSE(r.completed());
    EXPECT_EQ(JobExitStatus(r), kJobExitLinesLeft);

    // The other run ends its line while this one still runs: made, after all.
    StandIn again;
    JobSteps steps2 = again.steps();
    steps2.claimIsGoing = nullptr;
    steps2.owner = self;
    steps2.extract = [&](const JobLine& l) {
        if (l.text(1) == "restart.png")   // made again, after line 3: the other run ends meanwhile
            writeBytes(dir + "/fresh.log", fresh + "END\t12\t03-07-2026\t14:06:09\r\n");
        return true;
    };
    QFile::remove(dir + "/restart.log");
    QFile::remove(dir + "/restart.png");
    const JobRunResult r2 = RunJobLines(job, steps2);
    EXPECT_EQ(again.calls.filter("save"), QStringList{"save " + dir + "/restart.png"});
    EXPECT_TRUE(r2.leftLines.isEmpty()) << r2.leftLines.join('|').toStdString();
    EXPECT_TRUE(r2.completed());
    EXPECT_EQ(JobExitStatus(r2), kJobExitMade);
}

// While a line runs, its run renews its claim from a thread of its own, also in a
// step that does not come back for a while; a claim another run took over
// meanwhile (this run judged gone) is left to it: nothing of this run goes into
// its log after that, no picture is saved, and the line is named as left.
TEST(JobRun, ARunRenewsItsClaimAndGivesUpOneTakenOver)
{
    enum Case { Renewed, TakenOver, TakenOverThenFailed };
    for (Case k : {Renewed, TakenOver, TakenOverThenFailed}) {
        SCOPED_TRACE(k);
        const bool takenOver = k != Renewed;
        const QString dir = testsupport::scratchDir();
        const QString job = WriteJob(dir, {Line("a.png")});
        const QString logPath = dir + "/a.log";
        const QByteArray other = "BEGIN\t99\t03-07-2026\t14:05:11\r\n";
        StandIn si;
        JobSteps steps = si.steps();
        steps.claimRenewSeconds = 1;
        steps.coverage = [&](const JobSector&) {
            // A long step: waits (without serving anything) for the renewal.
            QElapsedTimer t;
            t.start();
            while (!readBytes(logPath).contains("RENEW\t") && t.elapsed() < 60000)   // a generous bound
                ::usleep(20000);
            EXPECT_TRUE(readBytes(logPath).contains("\r\nRENEW\t4242\t")) << readBytes(logPath).toStdString();
            const JobLogClaim claim = ReadJobLogClaim(logPath);
            EXPECT_GE(claim.renewedUtc, claim.begunUtc);
            EXPECT_LE(std::abs(claim.renewedUtc.secsTo(QDateTime::currentDateTimeUtc())), 5);
            if (takenOver) {
                const QString own = dir + "/other.claim";
                writeBytes(own, other);
                EXPECT_EQ(::rename(QFile::encodeName(own).constData(), QFile::encodeName(logPath).constData()), 0);
            }
            return k != TakenOverThenFailed;
        };
        const JobRunResult r = RunJobLines(job, steps);
        const QByteArray log = readBytes(logPath);
        if (k == TakenOverThenFailed) {
            // The run fails, but the other run's log gets nothing of it.
            EXPECT_EQ(log, other);
            EXPECT_EQ(r.status, JobStatus::Failed);
            EXPECT_EQ(JobExitStatus(r), kJobExitFailed);
        } else if (takenOver) {
            EXPECT_EQ(log, other);
            EXPECT_TRUE(si.calls.filter("save").isEmpty());
            ASSERT_EQ(r.leftLines.size(), 1);
            EXPECT_TRUE(r.leftLines[0].startsWith("line 1: left to another run, which took its claim over"));
            EXPECT_EQ(JobExitStatus(r), kJobExitLinesLeft);
        } else {
            EXPECT_TRUE(log.startsWith(BeginLine()) && log.endsWith("END\t4242\t03-07-2026\t14:05:09\r\n"));
            EXPECT_TRUE(r.completed());
        }
    }
}

// A claim taken over from this run is named on its way out (the lines taken
// from it), even when the run that took it over has made the line meanwhile; and
// once it is taken over, nothing of this run's line is put in place: neither
// while it computes nor between writing its picture and putting it in place.
TEST(JobRun, ALineTakenOverIsNamedAndNeverPutInPlaceTwice)
{
    enum When { Computing, Saving };
    for (When when : {Computing, Saving}) {
        SCOPED_TRACE(when);
        const QString dir = testsupport::scratchDir();
        const QString job = WriteJob(dir, {Line("a.png")});
        const QString logPath = dir + "/a.log";
        // The other run's claim, its line made already.
        const QByteArray other = "BEGIN\t99\t03-07-2026\t14:05:11\r\nEND\t99\t03-07-2026\t14:09:11\r\n";
        const auto takeOver = [&] {
            writeBytes(dir + "/a.png", "theirs");
            writeBytes(dir + "/other.claim", other);
            ASSERT_EQ(::rename(QFile::encodeName(dir + "/other.claim").constData(), QFile::encodeName(logPath).constData()), 0);
        };
        StandIn si;
        JobSteps steps = si.steps();
        steps.coverage = [&](const JobSector&) {
            if (when == Computing)
                takeOver();
            return true;
        };
        steps.savePicture = [&](const QString& out, const QString& staged) {
            si.calls << "save " + out;
            writeBytes(staged, "PNG");
            if (when == Saving)
                takeOver();
        };
        const JobRunResult r = RunJobLines(job, steps);
        EXPECT_EQ(readBytes(dir + "/a.png"), "theirs");
        EXPECT_EQ(readBytes(logPath), other);
        EXPECT_EQ(si.calls.filter("save").size(), when == Saving ? 1 : 0);
        EXPECT_EQ(r.leftLines,
                  QStringList{"line 1: left to another run, which took its claim over (" + logPath + "): run 99"});
        EXPECT_EQ(JobExitStatus(r), kJobExitLinesLeft);
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{"a.log", "a.png", "job.txt"}));
    }
}

// A take-over that lands just as a line of this run is about to go into the
// log (after any look at the log by its name) still gets nothing of this run:
// the line goes in only where the file it opened holds this run's claim.
TEST(JobRun, ATakeOverAsALogLineGoesInGetsNothingOfThisRun)
{
    const QString dir = testsupport::scratchDir();
    const QString job = WriteJob(dir, {Line("a.png")});
    const QString logPath = dir + "/a.log";
    const QByteArray other = "BEGIN\t99\t03-07-2026\t14:05:11\r\n";
    StandIn si;
    JobSteps steps = si.steps();
    steps.claimRenewSeconds = 0;
    int appends = 0;
    JobLogAppendHook = [&](const QString& path) {
        if (path != logPath || ++appends != 1)
            return;
        const QString own = dir + "/other.claim";
        writeBytes(own, other);
        EXPECT_EQ(::rename(QFile::encodeName(own).constData(), QFile::encodeName(logPath).constData()), 0);
    };
    const JobRunResult r = RunJobLines(job, steps);
    JobLogAppendHook = nullptr;
    EXPECT_GE(appends, 1);
    EXPECT_EQ(readBytes(logPath), other);
    EXPECT_TRUE(si.calls.filter("save").isEmpty());
    ASSERT_EQ(r.leftLines.size(), 1);
    EXPECT_TRUE(r.leftLines[0].startsWith("line 1: left to another run, which took its claim over"));
    EXPECT_EQ(JobExitStatus(r), kJobExitLinesLeft);

    // A log gone under the run is not made anew by it.
    const QString job2 = WriteJob(dir, {Line("b.png")});
    const QString log2 = dir + "/b.log";
    JobLogAppendHook = [&](const QString& path) {
        if (path == log2)
            QFile::remove(log2);
    };
    const JobRunResult r2 = RunJobLines(job2, steps);
    JobLogAppendHook = nullptr;
    EXPECT_FALSE(QFileInfo::exists(log2));
    EXPECT_EQ(r2.leftLines.size(), 1);
}

// A link that answers "exists" after it was made (a network file system sending it
// again) is this run's claim: believed when the name holds the run's own file,
// never when it holds another's.
TEST(JobClaim, ALinkThatSaysExistsIsCheckedAgainstItsFile)
{
    const QString dir = testsupport::scratchDir();
    JobClaimLink = [](const char* from, const char* to) {
        const int rc = ::link(from, to);
        if (rc == 0 || errno == EEXIST)
            errno = EEXIST;   // made, and answered as if it existed before
        return -1;
    };
    EXPECT_TRUE(MakeJobClaim(dir + "/a.log", "BEGIN\t1\t03-07-2026\t14:05:09"));
    EXPECT_EQ(readBytes(dir + "/a.log"), "BEGIN\t1\t03-07-2026\t14:05:09\r\n");
    writeBytes(dir + "/b.log", "BEGIN\t2\t03-07-2026\t14:05:10\r\n");
    EXPECT_FALSE(MakeJobClaim(dir + "/b.log", "BEGIN\t1\t03-07-2026\t14:05:09"));
    EXPECT_EQ(readBytes(dir + "/b.log"), "BEGIN\t2\t03-07-2026\t14:05:10\r\n");
    JobClaimLink = nullptr;
    EXPECT_EQ(Leftovers(dir), QStringList());
}

// A frequency the model computes with its warning (below 20 or above 20000 MHz)
// is computed: the warning goes into the line's log after its BEGIN line.
TEST(JobRun, AFrequencyOutsideTheModelsRangeIsComputedWithAWarning)
{
    for (const char* f : {"10", "25000"}) {
        SCOPED_TRACE(f);
        const QString dir = testsupport::scratchDir();
        QStringList fields = Line("a.png").split('\t');
        fields[8] = f;
        const QString job = WriteJob(dir, {fields.join('\t')});
        StandIn si;
        JobSteps steps = si.steps();
        const JobRunResult r = RunJobLines(job, steps);
        EXPECT_TRUE(r.completed());
        EXPECT_TRUE(si.calls.contains("combined"));
        const QList<QByteArray> log = readBytes(dir + "/a.log").split('\n');
        ASSERT_GE(log.size(), 2);
        EXPECT_EQ(log[1], "WARNING\tfield 9 (frequency, MHz): " + QByteArray(f) +
                              " outside 20..20000, computed with the model's warning\r");
        EXPECT_EQ(log[2], "SRTM path\tsrtm\r");
    }
}

// Of runs taking over one stale claim at once, the one holding the lock of the
// log's folder alone replaces it (a reader's lock on the log or the folder holds
// back no one); the others leave it, and the claim is replaced whole,
// in one step, never through a link planted in its place.
TEST(JobClaim, ATakeOverHoldsTheJudgedClaimsLock)
{
    const QString dir = testsupport::scratchDir();
    const QString log = dir + "/a.log";
    const QByteArray stale = "BEGIN\t77\t03-07-2026\t14:05:09\r\n";
    writeBytes(log, stale);
    {
        // Another run holds the lock of the log's folder (an open-file lock: it
        // excludes this process too) for longer than a take-over waits.
        FolderLock other(dir);
        ASSERT_EQ(other.TryTake(), FolderLock::Try::Taken);
        EXPECT_FALSE(TakeOverStaleJobClaim(log, stale, "BEGIN\t1\t03-07-2026\t14:05:10"));
        EXPECT_EQ(readBytes(log), stale);
    }
    // Someone who may read the log locks it for reading, and the folder too:
    // that holds back no run.
    const int reader = ::open(QFile::encodeName(log).constData(), O_RDONLY);
    const int folder = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(reader, 0);
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(reader, F_OFD_SETLK, &lock), 0);
    ASSERT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(TakeOverStaleJobClaim(log, stale, "BEGIN\t1\t03-07-2026\t14:05:10\nTAKEOVER\tx"));
    ::close(reader);
    ::close(folder);
    EXPECT_EQ(readBytes(log), "BEGIN\t1\t03-07-2026\t14:05:10\r\nTAKEOVER\tx\r\n");
    // The claim judged is no more: nothing is replaced.
    EXPECT_FALSE(TakeOverStaleJobClaim(log, stale, "BEGIN\t2\t03-07-2026\t14:05:11"));
    // A link in the log's place is refused with its reason; its target stays.
    writeBytes(dir + "/target", stale);
    QFile::remove(log);
    ASSERT_TRUE(QFile::link(dir + "/target", log));
    EXPECT_THROW(TakeOverStaleJobClaim(log, stale, "BEGIN\t3\t03-07-2026\t14:05:12"), JobLineError);
    EXPECT_EQ(readBytes(dir + "/target"), stale);
    EXPECT_EQ(Leftovers(dir), QStringList());
}

// Another user who may only read the job's folder (shared by "chmod -R a+rX")
// holds every lock it can open on the folder and its files, a stale claim's log
// among them: the run takes the line over and makes it, never leaving it as
// "taken up meanwhile".
TEST(JobRun, AnOutsidersLocksHoldBackNoLine)
{
    const QByteArray stale = "BEGIN\t77\t03-07-2026\t14:05:09\r\nSRTM path\tsrtm\r\n";
    const QString dir = testsupport::scratchDir();
    const QString job = WriteJob(dir, {Line("a.png")});
    writeBytes(dir + "/a.log", stale);
    testsupport::ShareForReading(dir);
    testsupport::Outsider outsider(dir);
    if (!outsider.running())
        GTEST_SKIP() << "needs to become another user";
    ASSERT_TRUE(outsider.Locked("a.log")) << qPrintable(outsider.locked().join(' '));
    ASSERT_TRUE(outsider.Locked(".")) << qPrintable(outsider.locked().join(' '));
    StandIn si;
    JobSteps steps = si.steps();
    const JobRunResult r = RunJobLines(job, steps);
    EXPECT_TRUE(r.completed());
    EXPECT_TRUE(r.leftLines.isEmpty());
    EXPECT_TRUE(si.calls.contains("save " + dir + "/a.png"));
    EXPECT_TRUE(readBytes(dir + "/a.log").startsWith(BeginLine()));
}

// Several runs of the same job at once (copies of this process), over and over:
// every line is made by exactly one of them, the stale claims of another host and
// the given-up ones taken over by one run alone, and no claim is left half-made
// or behind. A run ends with status 0 when every line was made by the time it
// ended, else with the status of lines left to other runs.
TEST(JobClaim, RunsAtOnceMakeEachLineOnce)
{
    JobClaimOwner elsewhere = Owner();
    elsewhere.host = "elsewhere";
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const QString dir = testsupport::scratchDir();
        QStringList lines;
        const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
        for (int i = 0; i < 12; ++i) {
            lines << Line(QStringLiteral("p%1.png").arg(i));
            const QString log = dir + QStringLiteral("/p%1.log").arg(i);
            if (i % 3 == 1)
                writeBytes(log, ClaimOf(elsewhere, longAgo));
            else if (i % 3 == 2)
                writeBytes(log, ClaimOf(elsewhere, longAgo) + "FAILED\t4242\t03-07-2026\t14:05:09\tx\r\n");
            if (i % 3 != 0)
                ChangedAt(log, longAgo);
        }
        const QString job = WriteJob(dir, lines);
        const QString record = dir + "/saves.txt";
        QList<pid_t> runs;
        for (int k = 0; k < 3; ++k) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                StandIn si;
                JobSteps steps = si.steps();
                steps.claimIsGoing = nullptr;
                steps.now = nullptr;
                steps.runId = ::getpid();
                steps.owner = ThisJobClaimOwner();
                steps.extract = [](const JobLine&) {
                    ::usleep(20000);
                    return true;
                };
                steps.savePicture = [&](const QString& out, const QString& p) {
                    const QByteArray line = QByteArray::number(::getpid()) + ' ' + QFile::encodeName(out) + '\n';
                    const int fd = ::open(QFile::encodeName(record).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
                    (void)!::write(fd, line.constData(), size_t(line.size()));
                    ::close(fd);
                    writeBytes(p, "PNG");
                };
                const JobRunResult r = RunJobLines(job, steps);
                ::_exit(JobExitStatus(r));
            }
            runs << pid;
        }
        for (pid_t pid : runs) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) &&
                        (WEXITSTATUS(status) == kJobExitMade || WEXITSTATUS(status) == kJobExitLinesLeft))
                << status;
        }
        const QList<QByteArray> saves = readBytes(record).split('\n');
        for (int i = 0; i < 12; ++i) {
            const QByteArray name = QFile::encodeName(dir + QStringLiteral("/p%1.png").arg(i));
            int count = 0;
            for (const QByteArray& s : saves)
                count += s.endsWith(' ' + name) ? 1 : 0;
            EXPECT_EQ(count, 1) << name.toStdString();
            const QByteArray log = readBytes(dir + QStringLiteral("/p%1.log").arg(i));
            EXPECT_EQ(log.count("BEGIN"), 1) << log.toStdString();
            // Only a claim that was not given up is told as taken over.
            EXPECT_EQ(log.count("TAKEOVER\t"), i % 3 == 1 ? 1 : 0) << log.toStdString();
            EXPECT_TRUE(log.startsWith("BEGIN\t") && log.contains("\tutc=") && log.contains("\tboot="));
            EXPECT_TRUE(log.contains("\r\nEND\t")) << log.toStdString();
        }
        EXPECT_EQ(Leftovers(dir), QStringList());
    }
}

// The files a made line leaves: its picture and the side files of the job's map
// picture, the signal layer of a combined coverage when field 17 asks for one, the GeoTIFF description
// and copy of a TIFF when the tool is at hand; a ".dat" output has no picture.
TEST(JobFields, TheFilesOfAMadeLine)
{
    QStringList f = Line("a.png").split('\t');
    NormaliseJobFields(f);
    JobLine line{f};
    EXPECT_EQ(JobLineFiles("/o/a.png", line, true), (QStringList{"/o/a.png", "/o/a.dat", "/o/a.inf", "/o/a.geo", "/o/a.kml"}));
    line.fields[16] = "2";
    EXPECT_EQ(JobLineFiles("/o/a.dat", line, true), (QStringList{"/o/a.dat", "/o/a.inf", "/o/a.geo", "/o/a.kml", "/o/a.sig"}));
    EXPECT_EQ(JobLineFiles("/o/a.TIFF", line, true),
              (QStringList{"/o/a.TIFF", "/o/a.dat", "/o/a.inf", "/o/a.geo", "/o/a.kml", "/o/a.sig", "/o/a.tag", "/o/a_geo.tif"}));
    EXPECT_EQ(JobLineFiles("/o/a.tif", line, false).size(), 6);
    // A polar plot keeps no signal layer, whatever power the line gives.
    line.fields[22] = "90";
    EXPECT_EQ(JobLineFiles("/o/a.png", line, true), (QStringList{"/o/a.png", "/o/a.dat", "/o/a.inf", "/o/a.geo", "/o/a.kml"}));
}

// Another user's link at a job log's name (to a private file of this user's),
// or a FIFO there: a line, held or not, goes neither through nor into it; the
// job's line is abandoned in words naming it and its owner, nothing waits and
// the private file stays as it was.
TEST(JobRun, ALogLineNeverGoesThroughAnotherUsersLinkNorIntoAFifo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's link can be planted only as the administrator";
    const QString dir = testsupport::scratchDir();
    const QString privateFile = dir + "/private.txt", log = dir + "/job.log";
    for (const bool fifo : {false, true}) {
        for (const bool held : {false, true}) {
            SCOPED_TRACE(std::string(fifo ? "a FIFO" : "a link") + (held ? ", held" : ""));
            ASSERT_TRUE(testsupport::writeBytes(privateFile, "claim private"));
            ASSERT_EQ(::chmod(QFile::encodeName(privateFile).constData(), 0600), 0);
            const QByteArray at = QFile::encodeName(log);
            ::unlink(at.constData());
            ASSERT_EQ(fifo ? ::mkfifo(at.constData(), 0666) : ::symlink(QFile::encodeName(privateFile).constData(), at.constData()), 0);
            ASSERT_EQ(::lchown(at.constData(), 65534, 65534), 0);
            std::string said;
            try {
                if (held)
                    AppendHeldJobLog(log, QStringLiteral("line"), "claim");
                else
                    AppendJobLog(log, QStringLiteral("line"));
            } catch (const JobLineError& e) {
                said = e.what();
            }
            EXPECT_NE(said.find(log.toStdString()), std::string::npos) << said;
            EXPECT_NE(said.find("uid 65534"), std::string::npos) << said;
            EXPECT_EQ(testsupport::readBytes(privateFile), "claim private");
        }
    }
}
