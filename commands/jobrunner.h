// The batch job runner: a ".txt" job file named on the command line makes one
// coverage picture per line, with no user, and then the program ends.
//
// This header holds the runner's own logic (line format, order of the steps, the
// log, skipping and the failure message) without any window code. The map,
// drawing, coverage and saving steps are reached through JobSteps, which
// RunJobFile fills with the program's real operations (jobsteps.cpp) and tests
// fill with stand-ins.
#pragma once

#include "coverage/plots/polarcoverage.h"
#include "coverage/studies/combined.h"
#include "commands/jobclaim.h"
#include "commands/jobline.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

// Fields of one job line: 25, numbered 1..25 in the texts (element 0 is field 1).
inline constexpr int kJobFieldCount = 25;
// A line with fewer fields ends the run.
inline constexpr int kJobMinFields = 15;

// Message styles of the two end messages.
inline constexpr int kJobCriticalStyle = 16;
inline constexpr int kJobExclamationStyle = 48;

// Texts of the two error codes the runner reports: 2 (file not found) and 13
// (invalid data). Linux has no message table for these codes, so they are ours.
QString JobErrorText(int code);

// Caption of the main window after a completed run.
inline constexpr const char* kJobCompletedCaption = "Job completed - shutting down";

// One line of the job file, fields already normalised (see NormaliseJobFields).
struct JobLine {
    QStringList fields;   // always kJobFieldCount elements

    // Field n (1..25) as text.
    const QString& text(int n) const { return fields.at(n - 1); }
    // Field n read as a number from its start ("." decimal point); 0 when it does
    // not start with a number.
    double number(int n) const;
};

// The numeric fields (2, 4..13, 17, 19, 21..24) get "," replaced by "."; the
// paths, names, the colour and field 25 keep their text (a comma is a valid
// character of a file name). Pads or cuts the list to kJobFieldCount.
void NormaliseJobFields(QStringList& fields);
bool IsNumericJobField(int n);

// Rounds halves to even (2.5 -> 2, 3.5 -> 4, 0.5 -> 0).
double JobRound(double v);

// Field 1 as the picture path: a name without a folder is put in the job file's folder.
QString JobOutputPath(const QString& field1, const QString& jobPath);
// The log beside the picture: the path less its last three characters, plus "log"
// ("a.png" -> "a.log", "a.tiff" -> "a.tlog").
QString JobLogPath(const QString& outputPath);
// Field 20 as the colour scale path: a name without a folder lies in programFolder.
QString JobColourScalePath(const QString& field20, const QString& programFolder);

// The upper grid index N of a line: the map is 2 x radius km wide, n metres a cell,
// N = round-half-even(size x 1000 / n - 1). Throws JobLineError naming fields 12
// and 13 when N does not fit the grid's 16-bit indexes or leaves no cell to draw
// (N < 1).
int JobGridUpper(double radiusKm, int resolution);

// The polar sector of a line: step = 360 / (pi x N); valid when end <= 360,
// end >= start and end - start >= step, compared in single precision.
struct JobSector {
    bool polar = false;   // field 23 above 0
    float start = 0;
    float end = 0;
    float step = 0;
    bool valid = true;    // always true when not polar
};
JobSector JobSectorOf(const JobLine& line, int gridUpper);
// Whether the line asks for a polar plot (field 23 above 0) rather than the
// combined coverage.
bool JobLineIsPolar(const JobLine& line);

// The failure message: the invalid-data text, the job path, then "01 - <field 1>"
// ... "25 - <field 25>", each on its own line.
QString JobFailureText(const QString& jobPath, const QStringList& fields);

// A 32-bit float as its default text: up to 7 significant digits, no trailing
// zeros, the decimal separator of the system's number format.
QString JobFloatText(float value);
// Appends one line (cp1251, CR LF) to the log: opened, appended, closed. Throws
// JobLineError when it cannot be written.
void AppendJobLog(const QString& logPath, const QString& line);
// Appends the line only while the log holds this run's claim (its bytes begin
// with claim), judged on the very file the line goes into: another run's
// take-over may put its own log in place at any moment, and nothing of this run
// goes into that. False, nothing written, when the log no longer holds the
// claim (or is gone). Throws JobLineError as AppendJobLog does.
bool AppendHeldJobLog(const QString& logPath, const QString& line, const QByteArray& claim);
// Tests: called as a line is about to go into a job log, before it is opened.
extern std::function<void(const QString& logPath)> JobLogAppendHook;
// The failure line a line's log ends with when the line failed:
// "FAILED\t<run id>\t<MM-DD-YYYY>\t<hh:mm:ss>\t<reason>". A log ending so is
// taken up again by the next run.
QString JobFailedLine(qint64 runId, const QDateTime& when, const QString& reason);

// The files a made line leaves beside its log: the picture (none for an output
// ending in ".dat"), then the side files its save writes for the job's map
// picture: the companion, the corner and tie-point texts, the ground overlay, the
// signal layer of a combined coverage when field 17 asks for one (a polar plot
// has none), and for a TIFF when the GeoTIFF tool is at hand its description and
// copy.
QStringList JobLineFiles(const QString& outputPath, const JobLine& line, bool geoTiffTool);

// What the elevation check of a line found at the station.
struct JobElevationCheck {
    bool onGrid = false;   // the station lies on the grid
    float mapElevation = 0;
    int landCoverClass = 0;
};

// The operations a line goes through, in the order the runner calls them. Every
// step may throw JobLineError to abandon the line. Unset steps are skipped (and
// answer True / nothing found).
struct JobSteps {
    // The main window's caption (the runner also reports it to the caller).
    std::function<void(const QString&)> setCaption;
    // Lets window events run once after each line read.
    std::function<void()> yield;
    // Refuses an output path that no picture can be written under, before the
    // line's log begins: throws JobLineError (JobLineReported once its reason was
    // shown).
    std::function<void(const QString& outputPath)> checkOutput;
    // A fresh one-net, two-unit, one-system project with fields 2..11 stored.
    std::function<void(const JobLine&)> buildProject;
    // Map settings for a grid of columns and rows 0..gridUpper; then the fill with
    // the no-data value: False when stopped.
    std::function<void(const JobLine&, int gridUpper)> setupMap;
    std::function<bool()> fillElevation;
    // Drawing, net and coverage settings for the line and its sector.
    std::function<void(const JobLine&, int gridUpper, const JobSector&)> setupCoverage;
    // Elevation (and land cover when field 16 is given) from the tiles; False when
    // stopped or failed.
    std::function<bool(const JobLine&)> extract;
    // The station's cell; the elevation used (the larger of field 7 and the map's)
    // then goes to setStationElevation.
    std::function<JobElevationCheck(const JobLine&)> checkElevation;
    std::function<void(float used)> setStationElevation;
    // Name of a land-cover class 0..15.
    std::function<QString(int)> landCoverClassName;
    // A new picture window for the output path with the map drawn in it.
    std::function<void(const QString& outputPath)> drawMap;
    // The coverage (polar or combined); False when stopped or failed.
    std::function<bool(const JobSector&)> coverage;
    // Saves the active picture with its companions under writeTo (the line's
    // output path, or its name in the folder the runner puts the line's files
    // in place from) and unloads its window; throws JobLineError when the
    // picture could not be written.
    std::function<void(const QString& outputPath, const QString& writeTo)> savePicture;
    // Tests: called before each of the line's files is put in place (its final
    // path; the side files first, the picture last).
    std::function<void(const QString& path)> movingLineFile;
    // The files a made line leaves (its picture first); unset: the picture alone.
    std::function<QStringList(const QString& outputPath, const JobLine&)> lineFiles;
    // Whether the run that made a claim still works on its line; unset:
    // JobClaimIsGoing seen from owner.
    std::function<bool(const JobLogClaim&)> claimIsGoing;
    // Tests: another run acting between the judgement of a stale claim and its
    // take-over.
    std::function<void(const QString& logPath)> afterClaimJudged;
    // How long another machine's claim holds after its last renewal (seconds), and
    // how often this run renews its own while a line runs (0: never).
    int claimStaleSeconds = kJobClaimStaleSeconds;
    int claimRenewSeconds = kJobClaimRenewSeconds;
    // Clock of the log stamps (local time; its UTC instant goes into the claim).
    std::function<QDateTime()> now;
    // This machine's clock (UTC) as it is read beside the job folder's own
    // (unset: the system's; tests: a clock set wrong).
    std::function<QDateTime()> clockUtc;
    qint64 runId = 0;
    JobClaimOwner owner;   // this run, as its claims name it
};

// Status flag of a run: -1 the job file did not open, 0 a line was taken up and
// did not reach its end, 1 the last line was completed or skipped.
enum class JobStatus : int { NotOpened = -1, Failed = 0, Completed = 1 };

struct JobRunResult {
    JobStatus status = JobStatus::Failed;
    QStringList lastFields;   // the fields of the last line read (kJobFieldCount)
    int jobsCounted = 0;
    // Lines abandoned by a line fault (a log or picture not written, ...): the
    // run went on with the next line, but the program's exit status is not 0.
    // Each entry: "line <n>: <reason>".
    QStringList failedLines;
    // The last line taken up failed with a reason already shown (JobLineReported).
    bool lastFaultShown = false;
    // Why the run ended failed on a line ("line <n>: <reason>"), empty otherwise.
    QString stopReason;
    // The logs this run began: a log of this run's identifier but not among them
    // is an earlier run's.
    QStringList logsBegun;
    // Lines neither made nor failed: left to a run that still works on them, or
    // to a log that is no job's. Each entry: "line <n>: <why>". A line another run
    // ended before this run ended is made, not left.
    QStringList leftLines;
    // Lines the job file's rule skips (latitude and longitude 0, a resolution
    // below 1): handled, as the rule says, and named ("line <n>: skipped: <why>").
    QStringList skippedLines;
    // Why the job file was not read when it is there (no plain file, past a job
    // file's bound, memory); empty when it is missing.
    QString notOpenedReason;

    // Whether the run completed: every line of the file made, by this run or
    // another (its log records its end, or its files are there).
    bool completed() const { return status == JobStatus::Completed && failedLines.isEmpty() && leftLines.isEmpty(); }
};

// The program's exit status after a job: 0 every line made (or skipped by the
// job file's rule); 1 a line failed, the run ended on a line, or the job file did
// not open; 3 no line failed, but some were left to other runs.
inline constexpr int kJobExitMade = 0;
inline constexpr int kJobExitFailed = 1;
inline constexpr int kJobExitLinesLeft = 3;
int JobExitStatus(const JobRunResult& result);

// Why a line's numbers cannot be computed, naming the field ("field 9 (frequency,
// MHz): 0 not above 0"); empty when they can. Every field is read as the
// job file's rules say (a leading number, 0 where there is none): an antenna
// height of 0 takes the system's, an optional field of 0, empty or text keeps its
// default. Refused: a frequency not above 0, a negative antenna height,
// a latitude beyond +-90 or a longitude beyond +-180, and a percentage of
// situations (when above 0) outside 0.01..99.99. A line refused ends the run with
// the failure message. A resolution below 1 skips the line; a radius that leaves
// no grid abandons the line (JobGridUpper).
QString JobLineFieldFault(const JobLine& line);
// What a line's numbers are computed with but the model warns of, naming the field
// ("field 9 (frequency, MHz): 10 outside 20..20000, computed with the model's
// warning"): each goes into the line's log as "WARNING<TAB><text>" after its BEGIN
// line. A frequency outside 20..20000 MHz.
QStringList JobLineFieldWarnings(const JobLine& line);

// Runs every line of the job file through steps (reading, checks, logging,
// skipping); stops at the first line with fewer than 15 fields or at a step that
// failed. Shows no message and does not end the program.
JobRunResult RunJobLines(const QString& jobPath, JobSteps& steps);

// The message of the end of a run, as RunJobFile shows it; empty for a completed
// run and for one whose last line failed with a reason already shown
// (lastFaultShown). style receives the message style.
QString JobEndMessage(const QString& jobPath, const JobRunResult& result, int* style);

// ---- the program's runner ----

// Runs the job file with the program's real operations and ends the program: no
// setting is written, the main window's closing sequence does not run. Every
// caption it sets is also printed on standard output as one line. Exit status 0
// after a completed run without a failed line, non-zero otherwise; each failed
// line is named on standard error with its reason.
void RunJobFile(const QString& jobPath);
// Whether RunJobFile has run in this process: the program then ends with its
// status, every file of the job written and closed.
bool JobFileRan();

// The coverage runs a line's set-up step builds for its coverage step: the line's
// values in the records the coverage computations take.
struct JobCoverageRuns {
    PolarRun polar;
    CombinedRun combined;
};

// The steps RunJobFile uses (jobsteps.cpp); tests may call parts of it. The
// set-up step leaves the line's coverage runs in runs (a record of its own when
// not given).
JobSteps ProgramJobSteps(std::shared_ptr<JobCoverageRuns> runs = nullptr);

// Hands RunJobFile to the start-up (its batch job hook).
void InstallJobRunner();
