#include "commands/jobrunner.h"

#include "platform/codepage.h"
#include "platform/helpers.h"
#include "platform/numbertext.h"   // RegionalGeneralNumber
#include "platform/numeric.h"
#include "platform/phasemarks.h"
#include "platform/plainfile.h"
#include "platform/writeplace.h"
#include "platform/readbounds.h"
#include "runtime/dialogs.h"
#include "runtime/startup_logic.h"
#include "saving/saving.h"
#include "platform/promptsink.h"
#include "picture/savepicture.h"
#include "picture/picturefile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double kPi = num::kPi;
// The grid's indexes are 16-bit.
constexpr int kMaxGridUpper = std::numeric_limits<int16_t>::max();
// Land-cover classes run 0..15.
constexpr int kMaxLandCoverClass = 15;
// The range of frequencies the model is made for, MHz: outside it, it computes
// with a warning.
constexpr double kModelMinFrequency = 20, kModelMaxFrequency = 20000;

// The line's log grows from the run and from the renewal of its claim at once:
// one line at a time.
std::mutex gLogAppend;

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
    const auto fault = [&](const char* why) {
        return JobLineError(QStringLiteral("fields 12 and 13: a radius of %1 km at %2 m a cell gives %3")
                                .arg(radiusKm).arg(resolution).arg(QString::fromLatin1(why)).toStdString());
    };
    if (!std::isfinite(upper) || upper > kMaxGridUpper)
        throw fault("a grid beyond the 16-bit range");
    if (upper < 1)
        throw fault("no grid cell to draw");
    return static_cast<int>(upper);
}

bool JobLineIsPolar(const JobLine& line)
{
    return line.number(23) > 0;
}

JobSector JobSectorOf(const JobLine& line, int gridUpper)
{
    JobSector s;
    const double start = line.number(22);
    const double end = line.number(23);
    if (start > 0)
        s.start = static_cast<float>(start);
    if (JobLineIsPolar(line)) {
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

QString JobFloatText(float value)
{
    return RegionalGeneralNumber(static_cast<double>(value), 7, QLocale::system());
}

std::function<void(const QString& logPath)> JobLogAppendHook;

namespace {

// Whether the open file's bytes begin with claim (read where they stand, the
// file's position untouched).
bool FileBeginsWith(int fd, const QByteArray& claim)
{
    QByteArray head(claim.size(), '\0');
    qsizetype got = 0;
    while (got < head.size()) {
        const ssize_t n = ::pread(fd, head.data() + got, size_t(head.size() - got), off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += n;
    }
    return head == claim;
}

// AppendJobLog, with claim: only into the file opened holding it.
bool AppendLogLine(const QString& logPath, const QString& line, const QByteArray& claim)
{
    const std::lock_guard<std::mutex> one(gLogAppend);
    if (JobLogAppendHook)
        JobLogAppendHook(logPath);
    const bool held = !claim.isEmpty();
    QFile f;
    // Where the line goes is the table's of platform/writeplace.h: never
    // through another user's link, never into a FIFO, a socket or a device
    // (opened without waiting, judged on the open file). Unbuffered: a failed
    // write leaves nothing behind to be written at close. A held log is never
    // made anew: one gone is no longer this run's.
    const WritePlace place = LookAtWritePlace(logPath);
    if (!place.ok())
        throw JobLineError(place.refusal.toStdString());
    if (held) {
        const int fd = ::open(QFile::encodeName(place.path).constData(),
                              O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const int err = errno;
        struct stat st {};
        if (fd < 0 && err == ENOENT)
            return false;
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            !f.open(fd, QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            if (fd >= 0)
                ::close(fd);
            throw JobLineError((logPath + QStringLiteral(": ") + qt_error_string(fd < 0 ? err : EINVAL)).toStdString());
        }
    } else if (QString refusal; !OpenPlainFileToAppendNoWait(place.path, f, nullptr, nullptr, nullptr, &refusal)) {
        throw JobLineError((logPath + QStringLiteral(": ") + refusal).toStdString());
    }
    if (held && !FileBeginsWith(f.handle(), claim))
        return false;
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
    return true;
}

}  // namespace

void AppendJobLog(const QString& logPath, const QString& line)
{
    AppendLogLine(logPath, line, {});
}

bool AppendHeldJobLog(const QString& logPath, const QString& line, const QByteArray& claim)
{
    return AppendLogLine(logPath, line, claim);
}

QString JobFailedLine(qint64 runId, const QDateTime& when, const QString& reason)
{
    QString text = reason;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(": ")).replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    return JobStampLine(QStringLiteral("FAILED"), runId, when) + QLatin1Char('\t') + text;
}

QStringList JobLineFiles(const QString& outputPath, const JobLine& line, bool geoTiffTool)
{
    QStringList files;
    const bool datOnly = PathHasExtension(outputPath) && PictureFileExtension(outputPath).toLower() == QLatin1String("dat");
    if (!datOnly)
        files << outputPath;
    const QString base = SideFileBase(outputPath);
    for (const char* ext : {"dat", "inf", "geo", "kml"})
        files << base + QLatin1String(ext);
    // Only the combined coverage keeps a signal layer: a polar plot writes none,
    // whatever power the line gives.
    if (line.number(17) > 0 && !JobLineIsPolar(line))
        files << base + QStringLiteral("sig");
    if (!datOnly && geoTiffTool && FileNameOfPath(outputPath).right(4).contains(QLatin1String("tif"), Qt::CaseInsensitive))
        files << base + QStringLiteral("tag") << GeoTiffCopyPath(outputPath);
    return files;
}

namespace {

// How a field of the table is named in a refusal.
QString FieldName(int n)
{
    switch (n) {
    case 6: return QStringLiteral("field 6 (antenna height of the station, m)");
    case 8: return QStringLiteral("field 8 (antenna height of the mobile, m)");
    case 9: return QStringLiteral("field 9 (frequency, MHz)");
    case 10: return QStringLiteral("field 10 (latitude)");
    case 11: return QStringLiteral("field 11 (longitude)");
    case 19: return QStringLiteral("field 19 (percentage of situations)");
    default: return QStringLiteral("field %1").arg(n);
    }
}

}  // namespace

QString JobLineFieldFault(const JobLine& line)
{
    const auto fault = [&line](int n, const QString& why) {
        return FieldName(n) + QStringLiteral(": ") + line.text(n) + QStringLiteral(" ") + why;
    };
    // The model computes any frequency above 0 (outside its range with a warning).
    const double frequency = line.number(9);
    if (!(frequency > 0) || !std::isfinite(frequency))
        return fault(9, QStringLiteral("not above 0"));
    for (int n : {6, 8})
        if (line.number(n) < 0)
            return fault(n, QStringLiteral("below 0"));
    if (std::abs(line.number(10)) > 90)
        return fault(10, QStringLiteral("beyond 90 degrees"));
    if (std::abs(line.number(11)) > 180)
        return fault(11, QStringLiteral("beyond 180 degrees"));
    const double percentage = line.number(19);
    if (percentage > 0 && (percentage < 0.01 || percentage > 99.99))
        return fault(19, QStringLiteral("outside 0.01..99.99"));
    return {};
}

QStringList JobLineFieldWarnings(const JobLine& line)
{
    QStringList warnings;
    const double frequency = line.number(9);
    if (frequency < kModelMinFrequency || frequency > kModelMaxFrequency)
        warnings << FieldName(9) + QStringLiteral(": ") + line.text(9) +
                        QStringLiteral(" outside 20..20000, computed with the model's warning");
    return warnings;
}

int JobExitStatus(const JobRunResult& result)
{
    if (result.completed())
        return kJobExitMade;
    if (result.status != JobStatus::Completed || !result.failedLines.isEmpty())
        return kJobExitFailed;
    return kJobExitLinesLeft;
}

namespace {

// Where a line ended.
enum class LineEnd { Next, Stop };

// Another run took over the claim of the line this run works on (it judged this
// run gone): the line is left to it, and nothing more of this run goes into its log.
struct JobClaimTakenOver : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Renews this run's claim of a line while it runs: a RENEW line every interval,
// from a thread of its own, so that a long step holds the claim too. Stops when
// the log no longer holds the claim (another run took it over).
class ClaimRenewal {
public:
    ClaimRenewal(const QString& logPath, const QByteArray& claim, qint64 runId, int everySeconds)
    {
        if (everySeconds <= 0)
            return;
        thread_ = std::thread([this, logPath, claim, runId, everySeconds] {
            std::unique_lock<std::mutex> lock(m_);
            for (;;) {
                if (cv_.wait_for(lock, std::chrono::seconds(everySeconds), [this] { return stop_; }))
                    return;
                lock.unlock();
                try {
                    if (!AppendHeldJobLog(logPath, JobClaimRenewLine(runId, QDateTime::currentDateTime()), claim)) {
                        lost_ = true;
                        return;
                    }
                } catch (const std::exception&) {
                    // Not renewed this time (a full disk): the next try may be.
                }
                lock.lock();
            }
        });
    }
    ~ClaimRenewal()
    {
        if (!thread_.joinable())
            return;
        {
            const std::lock_guard<std::mutex> l(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    ClaimRenewal(const ClaimRenewal&) = delete;
    ClaimRenewal& operator=(const ClaimRenewal&) = delete;
    bool lost() const { return lost_; }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::atomic<bool> lost_{false};
    std::thread thread_;
};

// What one line left for the run: its log when this run made it, and why a line
// that stopped the run did so.
struct LineState {
    QString logPath;   // the log this run began for the line (empty: none)
    QByteArray claim;  // the claim this run made in it
    QString stopReason;
    QString leftReason;   // why the line was left (not made, not failed)
    QString skipReason;   // why the job file's rule skips it
    QString leftLog;      // the log of a line left to another run: made if it ends
    bool takenOver = false;   // left because another run took this run's claim over
};

// Why a line whose claim another run took over was left, naming that run.
QString TakenOverReason(const QString& logPath)
{
    QString text = QStringLiteral("left to another run, which took its claim over (%1)").arg(logPath);
    const JobLogClaim now = ReadJobLogClaim(logPath);
    if (now.runId != 0) {
        text += QStringLiteral(": run %1").arg(now.runId);
        if (!now.owner.host.isEmpty())
            text += QStringLiteral(" on host ") + now.owner.host;
    }
    return text;
}

// Whether the line's outputs count as made: its log records its end, or (without
// a log) its picture and every side file are there. A claim of another run still
// going leaves the line to it. A claim left by a run that is over (the line
// failed, the run was ended, its machine went down or stopped renewing it) is
// taken over by this run alone, and the line is made again.
enum class LineOutcome { Made, Left, TakeUp, TakeOver };

struct Judgement {
    LineOutcome outcome = LineOutcome::TakeUp;
    QString why;          // Left: why; TakeOver: what the stale claim was
    QByteArray judged;    // TakeOver: the stale claim's bytes
};

Judgement JudgeLine(const QString& outputPath, const QString& logPath, const JobLine& line, JobSteps& steps,
                    const JobRunResult& result)
{
    if (!QFileInfo::exists(logPath)) {
        const QStringList files = steps.lineFiles ? steps.lineFiles(outputPath, line) : QStringList{outputPath};
        for (const QString& f : files)
            if (!QFileInfo(f).isFile())
                return {LineOutcome::TakeUp, {}, {}};
        return {LineOutcome::Made, {}, {}};
    }
    const JobLogClaim claim = ReadJobLogClaim(logPath);
    if (claim.ended)
        return {LineOutcome::Made, {}, {}};
    if (!claim.jobLog)
        return {LineOutcome::Left, logPath + QStringLiteral(" is no job's log: left alone"), {}};
    // This run's own claim (its identifier, and its machine and start when the
    // claim names them) goes while this run works on it.
    const bool ours = claim.runId == steps.runId &&
                      (!claim.owner.known() || (claim.owner.sameMachine(steps.owner) &&
                                                claim.owner.startTicks == steps.owner.startTicks));
    // Another run's claim is judged on the job folder's own clock.
    JobFolderClock clock;
    if (!ours) {
        clock = ReadJobFolderClock(QFileInfo(logPath).path(), steps.clockUtc ? steps.clockUtc() : QDateTime());
        if (!clock.valid())
            throw JobLineError((logPath + QStringLiteral(": its claim cannot be judged, no file can be made beside it (") +
                                clock.why + QLatin1Char(')')).toStdString());
    }
    const bool going = ours ? result.logsBegun.contains(logPath) && !claim.failed
                       : steps.claimIsGoing
                           ? steps.claimIsGoing(claim)
                           : JobClaimIsGoing(claim, steps.owner, {}, clock, steps.claimStaleSeconds);
    if (going) {
        if (claim.empty)
            return {LineOutcome::Left, QStringLiteral("left to the run whose claim %1 is being made").arg(logPath), {}};
        QString who = QStringLiteral("run %1").arg(claim.runId);
        if (!claim.owner.host.isEmpty())
            who += QStringLiteral(" on host ") + claim.owner.host;
        return {LineOutcome::Left, QStringLiteral("left to %1, which works on it (%2)").arg(who, logPath), {}};
    }
    if (steps.afterClaimJudged)
        steps.afterClaimJudged(logPath);
    // A line its run gave up is simply made anew; a claim that ended otherwise is
    // replaced with the reason.
    return {LineOutcome::TakeOver,
            claim.failed ? QString() : JobClaimStaleReason(claim, steps.owner, clock, steps.claimStaleSeconds),
            claim.bytes};
}

// ---- the stage of a line's files ----
//
// A line's picture and side files are written into a hidden folder beside the
// picture, ".<picture name>.ovx-line-" and six letters or digits, and put in place
// from there, the side files first and the picture last: whatever cuts the line
// short, the folder never shows its picture without the side files that place
// it. The run holds its stage (a lock on the open folder) while it lives; a stage
// that no run holds was left by a run ended in the middle of its save, and the
// next run of the line clears it.
constexpr char kLineStageTag[] = ".ovx-line-";
constexpr int kStageRandomChars = 6;

QString StagePrefix(const QString& outputPath)
{
    return QLatin1Char('.') + QFileInfo(outputPath).fileName() + QLatin1String(kLineStageTag);
}

bool IsStageName(const QString& entry, const QString& prefix)
{
    return IsPrefixAndRandomName(entry, prefix, kStageRandomChars);
}

// Removes the regular files of the open stage folder fd (a link or anything else
// in it stays), then the folder itself when that left it empty.
void ClearStage(int fd, const QString& path)
{
    for (const QString& entry : QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray name = QFile::encodeName(entry);
        struct stat st {};
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(fd, name.constData(), 0);
    }
    ::rmdir(QFile::encodeName(path).constData());
}

// Clears the stages of the line's picture in folder that no living run holds.
void ClearLeftStages(const QString& folder, const QString& prefix)
{
    for (const QString& entry : QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!IsStageName(entry, prefix))
            continue;
        const QString path = folder + QLatin1Char('/') + entry;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Where the file system gives no lock (a network file system may refuse one
        // on a folder), the line's claim, which this run holds, is the one holder.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR))
            ClearStage(fd, path);
        ::close(fd);
    }
}

// The output folder's names to the disk; a file system that cannot sync a folder
// has nothing more to give.
void SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

[[noreturn]] void FailOn(const QString& path, int err)
{
    throw JobLineError((path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err))).toStdString());
}

class LineStage {
public:
    explicit LineStage(const QString& outputPath) : folder_(QFileInfo(outputPath).absolutePath())
    {
        const QString prefix = StagePrefix(outputPath);
        ClearLeftStages(folder_, prefix);
        QByteArray name = QFile::encodeName(folder_ + QLatin1Char('/') + prefix + QString(kStageRandomChars, QLatin1Char('X')));
        if (!::mkdtemp(name.data()))
            FailOn(outputPath, errno);
        path_ = QFile::decodeName(name);
        fd_ = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0) {
            const int err = errno;
            ::rmdir(name.constData());
            FailOn(path_, err);
        }
        // Held while this run lives; a file system without the lock leaves the
        // line's claim alone to hold it.
        (void)::flock(fd_, LOCK_EX | LOCK_NB);
    }
    ~LineStage()
    {
        ClearStage(fd_, path_);
        ::close(fd_);
    }
    LineStage(const LineStage&) = delete;
    LineStage& operator=(const LineStage&) = delete;

    // Where the save writes a file of the line.
    QString staged(const QString& finalPath) const { return path_ + QLatin1Char('/') + QFileInfo(finalPath).fileName(); }
    // A reason as the line's own files name it.
    std::string unstaged(const char* what) const
    {
        return QString::fromStdString(what).replace(path_ + QLatin1Char('/'), folder_ + QLatin1Char('/')).toStdString();
    }
    const QString& folder() const { return folder_; }

private:
    QString folder_;
    QString path_;
    int fd_ = -1;
};

// Puts the line's files from the stage in place: every one of them written and
// on the disk first, then the side files, and the picture last.
void PutLineFilesInPlace(const QString& outputPath, const QStringList& files, const LineStage& stage,
                         JobSteps& steps)
{
    for (const QString& f : files) {
        const QString staged = stage.staged(f);
        struct stat st {};
        if (::lstat(QFile::encodeName(staged).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            throw JobLineError((f + QStringLiteral(": not written")).toStdString());
        if (!SyncToDisk(staged))
            FailOn(f, errno);
    }
    QStringList order;
    for (const QString& f : files)
        if (f != outputPath)
            order << f;
    if (files.contains(outputPath)) {
        order << outputPath;
    }
    for (const QString& f : order) {
        // The side files' names reach the disk before the picture's.
        if (f == outputPath && order.size() > 1)
            SyncFolder(stage.folder());
        if (steps.movingLineFile)
            steps.movingLineFile(f);
        if (::rename(QFile::encodeName(stage.staged(f)).constData(), QFile::encodeName(f).constData()) != 0)
            FailOn(f, errno);
    }
    SyncFolder(stage.folder());
}

// The line's own log, each line of it written while it holds this run's claim.
class HeldLog {
public:
    HeldLog(const QString& logPath, const QByteArray& claim, qint64 runId, int renewSeconds)
        : path_(logPath), claim_(claim), renewal_(logPath, claim, runId, renewSeconds)
    {
    }
    void operator()(const QString& text) const
    {
        if (renewal_.lost() || !AppendHeldJobLog(path_, text, claim_))
            throw JobClaimTakenOver(path_.toStdString());
    }
    // Throws JobClaimTakenOver when the log no longer holds this run's claim.
    void check() const
    {
        if (renewal_.lost() || !JobClaimStillOurs(path_, claim_))
            throw JobClaimTakenOver(path_.toStdString());
    }

private:
    QString path_;
    QByteArray claim_;
    ClaimRenewal renewal_;
};

// Saves the line's picture and side files through its stage; a line whose
// picture or side files are not all written leaves none of them. Nothing is put
// in place once another run has taken the claim over: the line is its now.
void SaveLine(const QString& outputPath, const JobLine& line, JobSteps& steps, const HeldLog& log)
{
    const QStringList files = steps.lineFiles ? steps.lineFiles(outputPath, line) : QStringList{outputPath};
    // The picture goes first, so that no picture stays without its side files.
    const auto removeAll = [&files] {
        for (const QString& f : files)
            if (QFileInfo(f).isFile())
                QFile::remove(f);
    };
    const LineStage stage(outputPath);
    try {
        if (steps.savePicture)
            steps.savePicture(outputPath, stage.staged(outputPath));
        log.check();
        PutLineFilesInPlace(outputPath, files, stage, steps);
    } catch (const JobClaimTakenOver&) {
        throw;   // what is in place is the other run's
    } catch (const JobLineReported& e) {
        removeAll();
        throw JobLineReported(stage.unstaged(e.what()));
    } catch (const JobLineError& e) {
        removeAll();
        throw JobLineError(stage.unstaged(e.what()));
    } catch (...) {
        removeAll();
        throw;
    }
}

// ---- one line ----

// Counts the line and applies the rules that pass it over before anything is
// claimed: a line skipped by rule (no position, a resolution below 1) and one
// whose numbers nothing can be computed with, which ends the run. Empty when the
// line goes on.
std::optional<LineEnd> ScreenLine(const QString& jobPath, const JobLine& line, JobSteps& steps,
                                  JobRunResult& result, LineState& state)
{
    const double resolution = JobRound(line.number(12));
    if (resolution > 0) {
        ++result.jobsCounted;
        if (steps.setCaption)
            steps.setCaption(QStringLiteral("Job %1 of %2").arg(result.jobsCounted).arg(jobPath));
    }
    if (resolution < 1) {
        state.skipReason = QStringLiteral("skipped: a resolution (field 12) below 1 m");
        return LineEnd::Next;
    }
    if (line.number(10) == 0 && line.number(11) == 0) {
        state.skipReason = QStringLiteral("skipped: latitude and longitude (fields 10 and 11) are 0");
        return LineEnd::Next;
    }
    if (const QString fault = JobLineFieldFault(line); !fault.isEmpty()) {
        // Numbers nothing can be computed with: the run ends with the failure
        // message listing this line, before anything is computed.
        result.status = JobStatus::Failed;
        state.stopReason = fault;
        return LineEnd::Stop;
    }
    return std::nullopt;
}

// Takes the line up for this run: judged, then claimed (its log made, or a stale
// one taken over). False when the line is made already or left to another run.
bool TakeUpLine(const QString& outputPath, const JobLine& line, JobSteps& steps, JobRunResult& result,
                LineState& state)
{
    const QString logPath = JobLogPath(outputPath);
    // A folder (or anything but a file) where the picture or its log goes is no
    // finished result: the line cannot be written.
    for (const QString& p : {outputPath, logPath}) {
        const QFileInfo f(p);
        if (f.exists() && !f.isFile())
            throw JobLineError((p + QStringLiteral(": not a file")).toStdString());
    }
    const Judgement judged = JudgeLine(outputPath, logPath, line, steps, result);
    if (judged.outcome == LineOutcome::Made)
        return false;
    if (judged.outcome == LineOutcome::Left) {
        state.leftReason = judged.why;
        state.leftLog = logPath;
        return false;
    }
    if (steps.checkOutput) {
        // A name no picture can be written under: the line fails before its log
        // begins, and the run does not end as completed with it.
        result.status = JobStatus::Failed;
        steps.checkOutput(outputPath);
        result.status = JobStatus::Completed;
    }
    const QDateTime begun = steps.now ? steps.now() : QDateTime::currentDateTime();
    QString claim = JobStampLine(QStringLiteral("BEGIN"), steps.runId, begun) + QLatin1Char('\t') +
                    JobClaimOwnerFields(steps.owner, begun);
    if (judged.outcome == LineOutcome::TakeOver && !judged.why.isEmpty())
        claim += QLatin1Char('\n') + JobStampLine(QStringLiteral("TAKEOVER"), steps.runId, begun) + QLatin1Char('\t') +
                 judged.why;
    for (const QString& warning : JobLineFieldWarnings(line))
        claim += QStringLiteral("\nWARNING\t") + warning;
    const bool claimed = judged.outcome == LineOutcome::TakeOver
                             ? TakeOverStaleJobClaim(logPath, judged.judged, claim)
                             : MakeJobClaim(logPath, claim);
    if (!claimed) {
        // Another run took the line up first, or renewed its claim meanwhile.
        state.leftReason = QStringLiteral("left to another run, which took it up meanwhile (%1)").arg(logPath);
        state.leftLog = logPath;
        return false;
    }
    result.logsBegun << logPath;
    state.logPath = logPath;
    state.claim = JobClaimBytes(claim);
    return true;
}

// The map of the line: its grid, the no-data fill, the sector and the coverage
// settings. False with the stop reason when the run ends on it.
bool SetUpLine(const JobLine& line, int gridUpper, JobSteps& steps, LineState& state, JobSector& sector)
{
    if (steps.setupMap)
        steps.setupMap(line, gridUpper);
    if (steps.fillElevation && !steps.fillElevation()) {
        state.stopReason = QStringLiteral("the elevation fill was stopped");
        return false;
    }
    sector = JobSectorOf(line, gridUpper);
    if (!sector.valid) {
        state.stopReason = QStringLiteral("fields 22 and 23: no azimuth sector from %1 to %2 degrees (at least %3 wide, "
                                          "ending at 360 at most)")
                               .arg(JobFloatText(sector.start), JobFloatText(sector.end), JobFloatText(sector.step));
        return false;
    }
    if (steps.setupCoverage)
        steps.setupCoverage(line, gridUpper, sector);
    return true;
}

// The elevation check at the station and its two log lines.
void CheckStation(const JobLine& line, JobSteps& steps, const HeldLog& log)
{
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
    log(elevationLine);
    if (check.landCoverClass < 0 || check.landCoverClass > kMaxLandCoverClass)
        throw JobLineError(QStringLiteral("land-cover class %1 out of range").arg(check.landCoverClass).toStdString());
    log(QStringLiteral("Landcover test \t") +
        (steps.landCoverClassName ? steps.landCoverClassName(check.landCoverClass) : QString()));
}

LineEnd RunOneLine(const QString& jobPath, const JobLine& line, JobSteps& steps, JobRunResult& result, LineState& state)
{
    const auto stamp = [&](const char* word) {
        return JobStampLine(QString::fromLatin1(word), steps.runId, steps.now ? steps.now() : QDateTime::currentDateTime());
    };
    if (steps.buildProject)
        steps.buildProject(line);
    const QString outputPath = JobOutputPath(line.text(1), jobPath);
    if (const std::optional<LineEnd> end = ScreenLine(jobPath, line, steps, result, state))
        return *end;
    result.status = JobStatus::Completed;
    if (!TakeUpLine(outputPath, line, steps, result, state))
        return LineEnd::Next;
    const HeldLog log(state.logPath, state.claim, steps.runId, steps.claimRenewSeconds);
    MarkPhase("line");
    result.status = JobStatus::Failed;

    const int gridUpper = JobGridUpper(line.number(13), static_cast<int>(JobRound(line.number(12))));
    JobSector sector;
    if (!SetUpLine(line, gridUpper, steps, state, sector))
        return LineEnd::Stop;
    if (steps.extract && !steps.extract(line)) {
        state.stopReason = QStringLiteral("the elevation or land-cover data were not read (stopped or failed)");
        return LineEnd::Stop;
    }
    log(QStringLiteral("SRTM path\t") + line.text(15));
    if (!line.text(16).isEmpty())
        log(QStringLiteral("Landcover path\t") + line.text(16));
    CheckStation(line, steps, log);

    if (steps.drawMap)
        steps.drawMap(outputPath);
    log(stamp("COMPUTE_COV"));
    MarkPhase("coverage");
    if (steps.coverage && !steps.coverage(sector)) {
        state.stopReason = QStringLiteral("the coverage was not computed (stopped or failed)");
        return LineEnd::Stop;
    }
    MarkPhase("coverage-end");

    log(stamp("SAVE_PIC"));
    SaveLine(outputPath, line, steps, log);
    log(stamp("END"));
    MarkPhase("line-end");
    result.status = JobStatus::Completed;
    return LineEnd::Next;
}

// The reason of a failed line with what was said meanwhile and is not in it yet.
QString WithWhatWasSaid(QString reason, const QStringList& said)
{
    QStringList extra;
    for (QString text : said) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral(": ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (!text.isEmpty() && !reason.contains(text) && !extra.contains(text))
            extra << text;
    }
    if (!extra.isEmpty())
        reason += QStringLiteral(" (") + extra.join(QStringLiteral("; ")) + QLatin1Char(')');
    return reason;
}

}  // namespace

JobRunResult RunJobLines(const QString& jobPath, JobSteps& steps)
{
    // Nothing a step asks waits for a person: every question is answered as in a
    // run without a screen, and what was said becomes part of a failed line's reason.
    UnattendedPrompts unattended;
    JobRunResult result;
    result.lastFields = QStringList();
    NormaliseJobFields(result.lastFields);
    // The job file is read whole, within a job file's bound, before its first
    // line runs: a large file, a named pipe or a device in its place is refused
    // at once, by its size or by what it is, never read a byte at a time.
    PlainFileRead read = ReadPlainFileBounded(jobPath, readbound::kJobFile);
    if (!read.ok()) {
        result.status = JobStatus::NotOpened;
        if (!(read.fault == PlainReadFault::CannotOpen && read.error == ENOENT))
            result.notOpenedReason = PlainReadRefusedReason(read);
        return result;
    }
    QBuffer file(&read.bytes);
    file.open(QIODevice::ReadOnly);
    const auto now = [&] { return steps.now ? steps.now() : QDateTime::currentDateTime(); };
    // Lines left to other runs: made, after all, when their logs end before this run.
    struct Left {
        QString text;
        QString log;
    };
    QList<Left> left;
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
        UnattendedPrompts::TakeTexts();
        LineState state;
        QString reason;
        bool stop = false;
        try {
            stop = RunOneLine(jobPath, line, steps, result, state) == LineEnd::Stop;
            if (stop)
                reason = WithWhatWasSaid(state.stopReason, UnattendedPrompts::TakeTexts());
        } catch (const JobClaimTakenOver&) {
            // The line is the other run's now: left to it, not failed, and named
            // however that run's work on it ends.
            state.leftReason = TakenOverReason(state.logPath);
            state.takenOver = true;
            state.logPath.clear();
            result.status = JobStatus::Completed;
        } catch (const JobLineReported& e) {
            // Its reason is what the program said.
            reason = QString::fromStdString(e.what());
            result.failedLines << QStringLiteral("line %1: %2").arg(lineNumber).arg(reason);
            result.lastFaultShown = true;
        } catch (const std::exception& e) {
            // A line fault (JobLineError) or any other run-time error inside a step:
            // the rest of the line is abandoned; the status flag keeps its value,
            // and the line is remembered as failed.
            reason = WithWhatWasSaid(QString::fromStdString(e.what()), UnattendedPrompts::TakeTexts());
            result.failedLines << QStringLiteral("line %1: %2").arg(lineNumber).arg(reason);
        }
        if (stop)
            result.stopReason = QStringLiteral("line %1: %2").arg(lineNumber).arg(reason);
        if (!state.skipReason.isEmpty())
            result.skippedLines << QStringLiteral("line %1: %2").arg(lineNumber).arg(state.skipReason);
        if (!state.leftReason.isEmpty() && reason.isEmpty())
            left.append({QStringLiteral("line %1: %2").arg(lineNumber).arg(state.leftReason),
                         state.takenOver ? QString() : state.leftLog});
        // The line's own log ends with why it failed (a run started without a
        // terminal leaves its trace there); the next run takes the line up again.
        if (!reason.isEmpty() && !state.logPath.isEmpty()) {
            try {
                AppendHeldJobLog(state.logPath, JobFailedLine(steps.runId, now(), reason), state.claim);
            } catch (const std::exception&) {
                // The log cannot grow (a full disk): the reason still goes to the caller.
            }
        }
        if (stop)
            break;
    }
    file.close();
    for (const Left& l : left)
        if (l.log.isEmpty() || !ReadJobLogClaim(l.log).ended)
            result.leftLines << l.text;
    return result;
}

namespace {

// The failed lines and the line the run ended on, each with its reason, after an
// empty line; empty when there is none.
QString FailedLinesText(const JobRunResult& result)
{
    QStringList lines = result.failedLines;
    if (!result.stopReason.isEmpty() && !lines.contains(result.stopReason))
        lines << result.stopReason;
    if (lines.isEmpty())
        return {};
    return QStringLiteral("\r\n\r\n") + lines.join(QStringLiteral("\r\n"));
}

}  // namespace

QString JobEndMessage(const QString& jobPath, const JobRunResult& result, int* style)
{
    switch (result.status) {
    case JobStatus::NotOpened:
        if (style)
            *style = kJobCriticalStyle;
        return jobPath + QStringLiteral("\r\n")
               + (result.notOpenedReason.isEmpty() ? JobErrorText(2) : result.notOpenedReason);
    case JobStatus::Failed:
        if (result.lastFaultShown)
            break;
        if (style)
            *style = kJobExclamationStyle;
        // Why each line failed (a tile, companion or member that could not be
        // read, named as the line's log names it) follows the fields.
        return JobFailureText(jobPath, result.lastFields) + FailedLinesText(result);
    case JobStatus::Completed:
        break;
    }
    return {};
}
