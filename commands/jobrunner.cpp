#include "commands/jobrunner.h"

#include "platform/codepage.h"
#include "platform/helpers.h"
#include "platform/numbertext.h"   // RegionalGeneralNumber
#include "platform/numeric.h"
#include "platform/phasemarks.h"
#include "runtime/startup_logic.h"
#include "platform/savefile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <signal.h>
#include <unistd.h>

namespace {

constexpr double kPi = num::kPi;
// The grid's indexes are 16-bit.
constexpr int kMaxGridUpper = std::numeric_limits<int16_t>::max();
// Land-cover classes run 0..15.
constexpr int kMaxLandCoverClass = 15;

}  // namespace

QString JobErrorText(int code)
{
    switch (code) {
    case 2: return QStringLiteral("Файл не знайдено.");
    case 13: return QStringLiteral("Неправильні дані.");
    default: return QStringLiteral("Помилка %1.").arg(code);
    }
}

double JobLine::number(int n) const
{
    return startup::LeadingNumber(text(n));
}

bool IsNumericJobField(int n)
{
    return n == 2 || (n >= 4 && n <= 13) || n == 17 || n == 19 || (n >= 21 && n <= 24);
}

void NormaliseJobFields(QStringList& fields)
{
    while (fields.size() < kJobFieldCount)
        fields.append(QString());
    while (fields.size() > kJobFieldCount)
        fields.removeLast();
    for (int n = 1; n <= kJobFieldCount; ++n) {
        if (IsNumericJobField(n))
            CommaToPoint(fields[n - 1]);
    }
}

double JobRound(double v)
{
    // The default floating-point rounding mode rounds halves to even.
    return std::nearbyint(v);
}

QString JobOutputPath(const QString& field1, const QString& jobPath)
{
    if (!FolderOfPath(field1).isEmpty())
        return field1;
    return FolderOfPath(jobPath) + field1;
}

QString JobLogPath(const QString& outputPath)
{
    return outputPath.left(std::max<qsizetype>(0, outputPath.size() - 3)) + QStringLiteral("log");
}

QString JobColourScalePath(const QString& field20, const QString& programFolder)
{
    if (!FolderOfPath(field20).isEmpty())
        return field20;
    return programFolder + QLatin1Char('/') + field20;
}

int JobGridUpper(double radiusKm, int resolution)
{
    const double sizeKm = 2.0 * radiusKm;
    const double upper = JobRound(sizeKm * 1000.0 / resolution - 1.0);
    if (!std::isfinite(upper) || upper > kMaxGridUpper)
        throw JobLineError("grid size beyond the 16-bit range");
    if (upper < 1)
        throw JobLineError("grid without a cell to draw");
    return static_cast<int>(upper);
}

JobSector JobSectorOf(const JobLine& line, int gridUpper)
{
    JobSector s;
    const double start = line.number(22);
    const double end = line.number(23);
    if (start > 0)
        s.start = static_cast<float>(start);
    if (end > 0) {
        s.polar = true;
        s.end = static_cast<float>(end);
        s.step = static_cast<float>(360.0 / (kPi * gridUpper));
        const float span = s.end - s.start;
        s.valid = s.end <= 360.0f && s.end >= s.start && span >= s.step;
    }
    return s;
}

QString JobFailureText(const QString& jobPath, const QStringList& fields)
{
    QString text = JobErrorText(13) + QStringLiteral("\r\n") + jobPath + QStringLiteral("\r\n");
    for (int n = 1; n <= kJobFieldCount; ++n) {
        text += QStringLiteral("\r\n") + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')) +
                QStringLiteral(" - ") + (n - 1 < fields.size() ? fields.at(n - 1) : QString());
    }
    return text;
}

QString JobStampLine(const QString& word, qint64 runId, const QDateTime& when)
{
    return word + QLatin1Char('\t') + QString::number(runId) + QLatin1Char('\t') +
           when.toString(QStringLiteral("MM-dd-yyyy")) + QLatin1Char('\t') +
           when.toString(QStringLiteral("HH:mm:ss"));
}

QString JobFloatText(float value)
{
    return RegionalGeneralNumber(static_cast<double>(value), 7, QLocale::system());
}

void AppendJobLog(const QString& logPath, const QString& line)
{
    QFile f(logPath);
    // Unbuffered: a failed write leaves nothing behind to be written at close.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw JobLineError((logPath + QStringLiteral(": ") + f.errorString()).toStdString());
    const qint64 before = f.size();
    const QByteArray bytes = StringToCp1251(line) + QByteArray("\r\n");
    // A write that stops short is tried on until the system says why; a line that
    // did not go in whole is taken out again, so the log keeps what it had.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = f.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    bool ok = done == bytes.size() && f.error() == QFileDevice::NoError;
    QString why = ok ? QString() : f.errorString();
    if (const int err = ok && SaveFileFaultHook ? SaveFileFaultHook(logPath) : 0; err != 0) {
        ok = false;   // tests: a full disk
        why = QString::fromLocal8Bit(std::strerror(err));
    }
    if (!ok) {
        f.unsetError();
        f.resize(before);
        f.close();
        throw JobLineError((logPath + QStringLiteral(": ") + why).toStdString());
    }
    f.close();
}

bool BeginJobLog(const QString& logPath, const QString& line)
{
    QFile f(logPath);
    // Made here and nowhere else: of two runs that take the line up at once, one
    // makes the log and the other leaves the line to it.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (QFileInfo::exists(logPath))
            return false;
        throw JobLineError((logPath + QStringLiteral(": ") + f.errorString()).toStdString());
    }
    f.close();
    AppendJobLog(logPath, line);
    return true;
}

namespace {
// The most a line's log holds (eight short lines); a larger file is no job's log.
constexpr qint64 kMaxJobLogBytes = 64 * 1024;
// The log's stamps are whole seconds: a run started within them may have written it.
constexpr qint64 kStampSlackSeconds = 1;

// The run identifier of a stamped log line ("<word>\t<run id>\t..."), 0 when none.
qint64 StampedRunId(const QByteArray& line)
{
    const QList<QByteArray> parts = line.split('\t');
    bool ok = false;
    const qint64 id = parts.size() >= 2 ? parts.at(1).toLongLong(&ok) : 0;
    return ok && id > 0 ? id : 0;
}

// A process's start, seconds since the epoch, from its start in clock ticks after
// the boot (/proc/<pid>/stat) and the boot time (/proc/stat); 0 when unknown.
qint64 ProcessStartSeconds(const QByteArray& pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    QFile boot(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly) || !boot.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the name (which may hold blanks) in its parentheses: the
    // start time is field 22 of the line, the 20th after the name.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
    constexpr int kStartTimeAfterName = 19;
    if (after.size() <= kStartTimeAfterName)
        return 0;
    const qint64 ticks = after[kStartTimeAfterName].toLongLong();
    qint64 bootSeconds = 0;
    for (const QByteArray& l : boot.readAll().split('\n'))
        if (l.startsWith("btime "))
            bootSeconds = l.mid(6).trimmed().toLongLong();
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    return bootSeconds > 0 && perSecond > 0 ? bootSeconds + ticks / perSecond : 0;
}

// The program's name as the system keeps it for a process ("/proc/<pid>/comm").
QByteArray ProcessName(const QByteArray& pid)
{
    QFile f(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().trimmed();
}
}  // namespace

JobLogClaim ReadJobLogClaim(const QString& logPath)
{
    JobLogClaim claim;
    QFile f(logPath);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxJobLogBytes)
        return claim;
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty()) {
        claim.jobLog = true;   // made, and nothing written into it
        return claim;
    }
    if (!bytes.startsWith("BEGIN\t") || StampedRunId(bytes.left(bytes.indexOf('\r'))) == 0)
        return claim;
    claim.jobLog = true;
    for (const QByteArray& line : bytes.split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        if (l.startsWith("BEGIN\t")) {
            claim.runId = StampedRunId(l);
            claim.ended = false;
            const QList<QByteArray> parts = l.split('\t');
            claim.begun = parts.size() >= 4 ? QDateTime::fromString(QString::fromLatin1(parts[2] + ' ' + parts[3]),
                                                                    QStringLiteral("MM-dd-yyyy HH:mm:ss"))
                                            : QDateTime();
        } else if (l.startsWith("END\t")) {
            claim.ended = true;
        }
    }
    return claim;
}

bool JobRunIsGoing(qint64 runId, const QDateTime& begun)
{
    if (runId <= 0 || runId > std::numeric_limits<pid_t>::max())
        return false;
    if (runId != ::getpid() && ::kill(static_cast<pid_t>(runId), 0) != 0 && errno != EPERM)
        return false;
    const QByteArray pid = QByteArray::number(runId);
    // An identifier the system gave to another program since is no run of ours,
    // nor is a process that started after the line was begun.
    const QByteArray name = ProcessName(pid);
    if (!name.isEmpty() && name != ProcessName("self"))
        return false;
    const qint64 started = ProcessStartSeconds(pid);
    return !begun.isValid() || started == 0 || started <= begun.toSecsSinceEpoch() + kStampSlackSeconds;
}

namespace {
// Whether a field's text begins with a number (after blanks): a sign, then a
// digit or a point followed by a digit. An empty field keeps its default.
bool TextIsNumberOrEmpty(const QString& field)
{
    const QString t = field.trimmed();
    if (t.isEmpty())
        return true;
    qsizetype i = 0;
    if (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))
        ++i;
    if (i < t.size() && t[i] == QLatin1Char('.'))
        ++i;
    return i < t.size() && t[i].isDigit() && t[i].unicode() < 128;
}
}  // namespace

bool JobLineNumbersValid(const JobLine& line)
{
    for (int n = 1; n <= kJobFieldCount; ++n)
        if (IsNumericJobField(n) && (!TextIsNumberOrEmpty(line.text(n)) || !std::isfinite(line.number(n))))
            return false;
    const double frequency = line.number(9), lat = line.number(10), lon = line.number(11);
    const double percentage = line.number(19);
    return frequency >= 20 && frequency <= 20000 && line.number(6) > 0 && line.number(8) > 0 &&
           std::abs(lat) <= 90 && std::abs(lon) <= 180 && line.number(13) > 0 &&
           (percentage <= 0 || (percentage >= 0.01 && percentage <= 99.99));
}

namespace {

// Where a line ended.
enum class LineEnd { Next, Stop };

// A line whose picture is missing but whose log exists: skipped when the log is
// the line's result (it ended) or a run still works on it. A log that a run left
// without its picture (the line failed, or the run was ended) is the trace of a
// failure: it goes, and the line is taken up again.
bool LogKeepsTheLine(const QString& logPath, JobSteps& steps, const JobRunResult& result)
{
    const JobLogClaim claim = ReadJobLogClaim(logPath);
    const bool ours = claim.runId == steps.runId;
    const bool going = ours ? result.logsBegun.contains(logPath)
                       : claim.runId != 0 && (steps.runIsGoing ? steps.runIsGoing(claim.runId, claim.begun)
                                                               : JobRunIsGoing(claim.runId, claim.begun));
    if (!claim.jobLog || claim.ended || going)
        return true;
    QFile stale(logPath);
    if (!stale.remove())
        throw JobLineError((logPath + QStringLiteral(": ") + stale.errorString()).toStdString());
    return false;
}

LineEnd RunOneLine(const QString& jobPath, const JobLine& line, JobSteps& steps, JobRunResult& result)
{
    const auto stamp = [&](const char* word) {
        return JobStampLine(QString::fromLatin1(word), steps.runId,
                            steps.now ? steps.now() : QDateTime::currentDateTime());
    };
    if (steps.buildProject)
        steps.buildProject(line);
    const QString outputPath = JobOutputPath(line.text(1), jobPath);

    const double resolution = JobRound(line.number(12));
    if (resolution > 0) {
        ++result.jobsCounted;
        if (steps.setCaption)
            steps.setCaption(QStringLiteral("Job %1 of %2").arg(result.jobsCounted).arg(jobPath));
    }
    if ((line.number(10) == 0 && line.number(11) == 0) || resolution < 1)
        return LineEnd::Next;
    if (!JobLineNumbersValid(line)) {
        // Numbers no dialog of the program would take: the run ends with the
        // failure message listing this line, before anything is computed.
        result.status = JobStatus::Failed;
        return LineEnd::Stop;
    }

    result.status = JobStatus::Completed;
    const QString logPath = JobLogPath(outputPath);
    // A folder (or anything but a file) where the picture or its log goes is no
    // finished result: the line cannot be written.
    for (const QString& p : {outputPath, logPath}) {
        const QFileInfo f(p);
        if (f.exists() && !f.isFile())
            throw JobLineError((p + QStringLiteral(": not a file")).toStdString());
    }
    if (QFile::exists(outputPath))
        return LineEnd::Next;
    if (QFile::exists(logPath) && LogKeepsTheLine(logPath, steps, result))
        return LineEnd::Next;
    if (steps.checkOutput) {
        // A name no picture can be written under: the line fails before its log
        // begins, and the run does not end as completed with it.
        result.status = JobStatus::Failed;
        steps.checkOutput(outputPath);
        result.status = JobStatus::Completed;
    }
    if (!BeginJobLog(logPath, stamp("BEGIN")))
        return LineEnd::Next;
    result.logsBegun << logPath;
    MarkPhase("line");
    result.status = JobStatus::Failed;

    const int gridUpper = JobGridUpper(line.number(13), static_cast<int>(resolution));
    if (steps.setupMap)
        steps.setupMap(line, gridUpper);
    if (steps.fillElevation && !steps.fillElevation())
        return LineEnd::Stop;
    const JobSector sector = JobSectorOf(line, gridUpper);
    if (!sector.valid)
        return LineEnd::Stop;
    if (steps.setupCoverage)
        steps.setupCoverage(line, gridUpper, sector);

    if (steps.extract && !steps.extract(line))
        return LineEnd::Stop;
    AppendJobLog(logPath, QStringLiteral("SRTM path\t") + line.text(15));
    if (!line.text(16).isEmpty())
        AppendJobLog(logPath, QStringLiteral("Landcover path\t") + line.text(16));

    const float given = static_cast<float>(line.number(7));
    const JobElevationCheck check = steps.checkElevation ? steps.checkElevation(line) : JobElevationCheck{};
    float used = given;
    QString elevationLine = QStringLiteral("ELEVATION\tFile=") + JobFloatText(given);
    if (check.onGrid) {
        used = std::max(given, check.mapElevation);
        elevationLine += QStringLiteral("\tSRTM=") + JobFloatText(check.mapElevation);
    }
    elevationLine += QStringLiteral("\tUsed=") + JobFloatText(used);
    if (steps.setStationElevation)
        steps.setStationElevation(used);
    AppendJobLog(logPath, elevationLine);
    if (check.landCoverClass < 0 || check.landCoverClass > kMaxLandCoverClass)
        throw JobLineError("land-cover class out of range");
    AppendJobLog(logPath, QStringLiteral("Landcover test \t") +
                              (steps.landCoverClassName ? steps.landCoverClassName(check.landCoverClass)
                                                        : QString()));

    if (steps.drawMap)
        steps.drawMap(outputPath);
    AppendJobLog(logPath, stamp("COMPUTE_COV"));
    MarkPhase("coverage");
    if (steps.coverage && !steps.coverage(sector))
        return LineEnd::Stop;
    MarkPhase("coverage-end");

    AppendJobLog(logPath, stamp("SAVE_PIC"));
    if (steps.savePicture)
        steps.savePicture(outputPath);
    AppendJobLog(logPath, stamp("END"));
    MarkPhase("line-end");
    result.status = JobStatus::Completed;
    return LineEnd::Next;
}

}  // namespace

JobRunResult RunJobLines(const QString& jobPath, JobSteps& steps)
{
    JobRunResult result;
    result.lastFields = QStringList();
    NormaliseJobFields(result.lastFields);
    QFile file;
    if (!OpenForRead(file, jobPath)) {
        result.status = JobStatus::NotOpened;
        return result;
    }
    int lineNumber = 0;
    for (;;) {
        ++lineNumber;
        QStringList fields;
        for (int i = 0; i < kJobFieldCount; ++i)
            fields.append(QString());
        const int count = ReadDelimitedLine(file, fields, 1);
        NormaliseJobFields(fields);
        // The failure message lists the line that failed: the end of the file (or
        // a short line) after it keeps that line's fields.
        if (count >= kJobMinFields || count == kDelimitedLineTooLong || lineNumber == 1)
            result.lastFields = fields;
        if (count == kDelimitedLineTooLong) {
            // No job line is that long: the file is not a job file, or damaged.
            result.failedLines << QStringLiteral("line %1: longer than %2 bytes").arg(lineNumber).arg(kMaxDelimitedLineBytes);
            result.status = JobStatus::Failed;
            break;
        }
        if (count < kJobMinFields)
            break;
        if (steps.yield)
            steps.yield();
        JobLine line{fields};
        result.lastFaultShown = false;
        try {
            if (RunOneLine(jobPath, line, steps, result) == LineEnd::Stop)
                break;
        } catch (const JobLineReported& e) {
            result.failedLines << QStringLiteral("line %1: %2").arg(lineNumber).arg(QString::fromStdString(e.what()));
            result.lastFaultShown = true;
        } catch (const std::exception& e) {
            // A line fault (JobLineError) or any other run-time error inside a step:
            // the rest of the line is abandoned; the status flag keeps its value,
            // and the line is remembered as failed.
            result.failedLines << QStringLiteral("line %1: %2").arg(lineNumber).arg(QString::fromStdString(e.what()));
        }
    }
    file.close();
    return result;
}

QString JobEndMessage(const QString& jobPath, const JobRunResult& result, int* style)
{
    switch (result.status) {
    case JobStatus::NotOpened:
        if (style)
            *style = kJobCriticalStyle;
        return jobPath + QStringLiteral("\r\n") + JobErrorText(2);
    case JobStatus::Failed:
        if (result.lastFaultShown)
            break;
        if (style)
            *style = kJobExclamationStyle;
        return JobFailureText(jobPath, result.lastFields);
    case JobStatus::Completed:
        break;
    }
    return {};
}
