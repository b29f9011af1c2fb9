// The batch job's steps bound to the program's real operations: the project, map,
// drawing, coverage and saving of one job line.
#include "commands/jobrunner.h"

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/coveragetarget.h"
#include "coverage/plots/polarcoverage.h"
#include "coverage/plots/workpool.h"
#include "coverage/studies/combined.h"
#include "geo/corners.h"
#include "terrain/gridcell.h"
#include "network/coveragesettings.h"
#include "network/netmodel.h"
#include "pictureformats/imagelibrary.h"
#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "picture/picturefile.h"
#include "picture/savepicture.h"
#include "picture/settings_vars.h"
#include "platform/helpers.h"
#include "platform/promptsink.h"
#include "render/drawmap.h"
#include "render/keep.h"
#include "render/legend.h"
#include "terrain/palette.h"
#include "render/settings_vars.h"
#include "runtime/download.h"
#include "runtime/feedback.h"
#include "runtime/programfolder.h"
#include "terrain/extract.h"
#include "terrain/landcover.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

namespace {

// The not-enough-memory reports when the current line began: a line that could
// not have a picture, grid or pixel array it needed fails with that reason,
// instead of going on without it (and writing a picture of what it had).
int gMemoryReportsAtLineStart = 0;
// Whether the job said once that SRTM tiles are not fetched for want of a source.
bool gNoSrtmSourceSaid = false;

void FailWhenMemoryLacked()
{
    if (NotEnoughMemoryCount() == gMemoryReportsAtLineStart)
        return;
    // The line's picture is not whole: its window goes, with the memory it holds,
    // and nothing of it is written.
    if (PicDoc* window = SourcePicture.data())
        window->CloseWindow(1);
    // The message said why: the line fails with that reason and the run's end adds
    // no invalid-data message for fields that were not at fault.
    throw JobLineReported(LastNotEnoughMemoryText().toStdString());
}

// The drawing values of a job's map picture: a plain white picture (mode 6).
constexpr float kJobBrightness = 70;
constexpr float kJobContrast = 30;
constexpr int16_t kJobMapMode = 6;
// Membership byte of both units: member (bit 7) with role 0.
constexpr uint8_t kJobMemberRole0 = 0x80;
// Transmitter power without field 17: 1 mW (0 dBm).
constexpr float kJobDefaultPowerW = 0.001f;
// The level range spans 50 dB above the threshold unless field 21 says otherwise.
constexpr double kJobLevelSpanDb = 50;
constexpr int kJobLevelUnitDbm = 1;
constexpr int16_t kJobMaxPropagationMode = 2;
constexpr int32_t kJobMaxProfilePoints = 2000;
// Download modes of the tiles: fetched into the temporary folder and not kept;
// local tiles only.
constexpr int16_t kFetchNotKept = 0;
constexpr int16_t kSrtmLocalOnly = 2;
// HTTP answers of a server that has no such tile (SRTM has none over the sea):
// the tile is missing, as one that is nowhere on disk.
constexpr long kHttpNotFound = 404;
constexpr long kHttpGone = 410;

void BuildProject(const JobLine& line)
{
    InitNetData(1, 2, 1);
    SystemRecord& sys = RadioSystems(1);
    sys.RxThreshold = -static_cast<float>(line.number(2));
    UnitAntennaFile(1) = line.text(3);
    UnitAntennaAzimuth(1) = static_cast<float>(line.number(4));
    UnitAntennaTilt(1) = static_cast<float>(line.number(5));
    NetMemberHeight(1, 1) = static_cast<float>(line.number(6));
    Units(1).elevation = static_cast<float>(line.number(7));
    NetMemberHeight(1, 2) = static_cast<float>(line.number(8));
    Nets(1).FreqMin = static_cast<float>(line.number(9));
    Nets(1).FreqMax = Nets(1).FreqMin;
    MapRecord.lat = static_cast<float>(line.number(10));
    MapRecord.lon = static_cast<float>(line.number(11));
    Units(1).lat = MapRecord.lat;
    Units(1).lon = MapRecord.lon;
    PlotUnits.unitA = 1;
    PlotUnits.unitB = 2;
    PlotUnits.net = 1;
}

void SetupMap(const JobLine& line, int gridUpper)
{
    const double radius = line.number(13);
    CoverageSettings.MaxDistance = static_cast<float>(radius);
    CombineColor = HexVal(line.text(14));
    ElevationSources[0].type = SourceSrtm;
    ElevationSources[0].folder = line.text(15);
    QString landCover = line.text(16);
    if (landCover.size() > 2 && landCover.right(3).toLower() != QLatin1String("lcv") &&
        !landCover.endsWith(QLatin1Char('/')))
        landCover += QLatin1Char('/');
    LandCoverFile = landCover;
    MapRecord.size = static_cast<float>(2 * radius);
    try {
        ElevationGrid.Redim(gridUpper + 1, gridUpper + 1);
    } catch (const std::bad_alloc&) {
        ReportNotEnoughMemory(ElevationGridMemoryWhat(gridUpper + 1, gridUpper + 1));
        FailWhenMemoryLacked();
    }
    LandCoverMode = !landCover.isEmpty();
    IgnoreMissing = true;
    MapNoData = -1;
    // Tiles missing from the folders are fetched into the private temporary
    // folder and not kept. The built-in mirror addresses are placeholders that
    // never answer: without an SRTM source of the user's own, nothing is asked
    // for (the missing tiles are named with that reason).
    SrtmInternet = SrtmInternetPath.trimmed().isEmpty() ? kSrtmLocalOnly : kFetchNotKept;
    LcvInternet = kFetchNotKept;
}

// The run records of the line: the line's values, and the program's own state for
// what the line leaves as it is (minimum distance, direction, antenna outline,
// contour colour, fixed role, net line style, rainbow levels and palette).
void FillJobRuns(const JobSector& sector, float lower, float upper, int flags, JobCoverageRuns& runs)
{
    PolarRun& p = runs.polar;
    p = PolarRun{};
    p.unitA = 1;
    p.unitB = 2;
    p.net = 1;
    p.aztMin = sector.polar ? sector.start : 0.0f;
    p.aztMax = sector.polar ? sector.end : 0.0f;
    p.aztInc = sector.polar ? sector.step : 0.0f;
    p.dMax = CoverageSettings.MaxDistance;
    p.dMin = CoverageSettings.MinDistance;
    p.direction = CovDir;
    p.thresholdMode = kJobLevelUnitDbm;
    p.low = lower;
    p.high = upper;
    p.areaStyle = kAreaFill;
    // One colour for the plot without a colour scale, else the scale's colours.
    p.areaColour = LegendKind == 0 ? CombineColor : 0;
    p.contour = 0;
    p.contourColour = CoverageSettings.ContourColor;
    p.flags = flags;
    p.netLineStyle = NetLineStyle;
    p.patternFile = UnitAntennaFile(1);
    p.antennaAzimuth = UnitAntennaAzimuth(1);
    p.antennaTilt = UnitAntennaTilt(1);
    p.drawAntenna = CovAntDraw != 0;
    p.levels = RainbowLevels();
    p.palette = LevelPalette;
    p.legendPosition = 0;
    p.legendKind = LegendKind;
    p.maxProfilePoints = MaxProfilePoints();
    p.threads = CoverageThreads();

    CombinedRun& c = runs.combined;
    c = CombinedRun{};
    c.mobile = 2;
    c.net = 1;
    c.selected = {0, 1, 0};   // the station; the mobile unit is not one
    c.antennas.resize(3);
    c.antennas[1] = {UnitAntennaFile(1), UnitAntennaAzimuth(1), UnitAntennaTilt(1)};
    c.cellSize = 1;   // every pixel is a coverage cell
    c.useSelection = false;
    c.flags = flags;
    c.lead = 0;
    c.thresholdMode = kJobLevelUnitDbm;
    c.thresholds[kJobLevelUnitDbm] = lower;
    c.thresholds[kJobLevelUnitDbm + 4] = upper;
    c.fixedRole = CombFixedRole;
    c.netLineStyle = NetLineStyle;
    c.legendKind = LegendKind;
    c.legendPosition = 0;
    c.fillColour = CombineColor;
    c.dMax = CoverageSettings.MaxDistance;
    c.levels = RainbowLevels();
    c.palette = LevelPalette;
    c.maxProfilePoints = MaxProfilePoints();
    c.threads = CoverageThreads();
}

void SetupCoverage(const JobLine& line, int /*gridUpper*/, const JobSector& sector, JobCoverageRuns& runs)
{
    MapRecord.bri = kJobBrightness;
    MapRecord.con = kJobContrast;
    MapRecord.Mapmode = kJobMapMode;
    MapRecord.minx = 0;
    MapRecord.maxx = 0;
    SystemRecord& sys = RadioSystems(1);
    sys.AntennaGain = 0;
    sys.LineLoss = 0;
    for (int u = 1; u <= 2; ++u) {
        NetMember(1, u) = kJobMemberRole0;
        NetMemberSystem(1, u) = 1;
    }
    Nets(1).FreqMax = Nets(1).FreqMin;
    UnitSelected(1) = 1;

    int flags = PlotFlag::MaxRange;
    const double power = line.number(17);
    if (power > 0) {
        flags |= PlotFlag::SignalFile;
        sys.TxPower = static_cast<float>(power);
        sys.RxThreshold += static_cast<float>(10.0 * std::log10(power) + 30.0);
    } else {
        sys.TxPower = kJobDefaultPowerW;
    }
    if (!line.text(18).isEmpty()) {
        LandHeightFile = line.text(18);
        GetClutterHeight(-2);
    }
    if (line.number(19) > 0)
        Nets(1).PctSituation = static_cast<float>(line.number(19));

    PropParams.PropagationMode = 0;
    MaxPflPts = kJobMaxProfilePoints;
    ThresholdMode = kJobLevelUnitDbm;
    float lower = sys.RxThreshold;
    float upper = static_cast<float>(lower + kJobLevelSpanDb);
    CoverageLegendPosition = 0;
    if (!line.text(20).isEmpty()) {
        const QString scale = JobColourScalePath(line.text(20), ProgramFolder());
        LegendKind = 1;
        if (QFile::exists(scale))
            ReadColorFile(scale, 1);
        if (!line.text(21).isEmpty())
            upper = static_cast<float>(lower + line.number(21));
        for (int i = 0; i <= 10; ++i)
            LevelValues[size_t(i)] = lower + (upper - lower) * float(i) / 10.0f;
    } else {
        upper = 0;
        LegendKind = 0;
    }
    CombineLevelRange[kJobLevelUnitDbm] = {lower, upper};
    FillColor = CombineColor;
    // The project record remembers the antenna of a polar plot.
    if (sector.polar)
        CoverageSettings.AntennaFile = FixedText(UnitAntennaFile(1), kCoverageAntennaFileLength);
    if (line.number(24) > 0)
        PropParams.PropagationMode = std::min<int32_t>(kJobMaxPropagationMode, int32_t(line.number(24)));

    DrawObject = false;
    ContourInterval = 0;
    PicSaveOptions.PngWhiteTrans = true;
    PicSaveOptions.PngOptPallette = true;
    ElevationFromFiles = 0;
    FillJobRuns(sector, lower, upper, flags, runs);
}

// An address as the job names it: without a user name or password it may carry.
QString ShownAddress(const QString& address)
{
    const QUrl url(address);
    if (url.isValid() && url.scheme().size() > 1 && !url.userInfo().isEmpty())
        return url.toDisplayString(QUrl::RemoveUserInfo);
    return address;
}

// A fetch that failed (anything but the server's word that it has no such tile)
// fails the line with its reason: the map would be computed over missing terrain.
void FailOnFailedFetch(const DownloadFailureLog& downloads)
{
    for (const DownloadFailure& f : downloads.failures) {
        if (f.httpStatus == kHttpNotFound || f.httpStatus == kHttpGone)
            continue;
        throw JobLineError(QStringLiteral("%1 not fetched: %2").arg(ShownAddress(f.address), f.reason).toStdString());
    }
}

// The line's reason when a zipped tile of the folder could not be unpacked.
QString NotUnpackedReason()
{
    const QString zip = QDir::toNativeSeparators(SrtmMissing.notUnpacked);
    switch (SrtmMissing.unpackFault) {
    case UnzipFault::NoLibrary:
        return QStringLiteral("the zip library cannot be opened, SRTM tile not read: %1").arg(zip);
    case UnzipFault::Damaged:
        return QStringLiteral("%1: damaged archive, SRTM tile not read").arg(zip);
    default:
        return QStringLiteral("%1: archive not unpacked, SRTM tile not read: %2")
            .arg(zip, QString(SrtmMissing.unpackMessage).replace(QStringLiteral("\r\n"), QStringLiteral(": ")));
    }
}

// Missing tiles leave their cells at the no-data height: said, so that a wrong
// folder is not taken for flat ground; a map with no terrain at all fails the line,
// naming the tile files that were there but could not be read.
void ReportMissingTiles(const QStringList& damaged)
{
    if (SrtmMissing.tiles.isEmpty())
        return;
    const QString text = QStringLiteral("SRTM tiles not found in %1: %2 (their cells keep the no-data height)")
                             .arg(QDir::toNativeSeparators(SrtmMissing.folder), SrtmMissing.tiles.join(QStringLiteral(", ")));
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    if (SrtmInternet == kSrtmLocalOnly && !gNoSrtmSourceSaid) {
        gNoSrtmSourceSaid = true;
        std::fprintf(stderr, "SRTM tiles are not fetched: no SRTM source address is set (SRTMinternetPath)\n");
    }
    std::fflush(stderr);
    if (SrtmMissing.tilesCovered > 0 && SrtmMissing.tiles.size() >= SrtmMissing.tilesCovered) {
        QString reason = QStringLiteral("no SRTM tile of the map in %1").arg(QDir::toNativeSeparators(SrtmMissing.folder));
        if (!damaged.isEmpty())
            reason += QStringLiteral(" (not readable: %1)").arg(damaged.join(QStringLiteral(", ")));
        throw JobLineError(reason.toStdString());
    }
}

bool Extract(const JobLine& line)
{
    SrtmDamagedTiles.clear();
    // Every fetch of the line is watched: one that failed fails the line.
    DownloadFailureLog downloads;
    const bool extracted = ExtractSRTM(line.text(15), SrtmInternet == kFetchNotKept);
    // Damaged tiles were read as missing; the caller of the job learns which.
    QStringList damaged;
    for (const QString& tile : std::as_const(SrtmDamagedTiles)) {
        damaged << QDir::toNativeSeparators(tile);
        const QByteArray text = (tile + QStringLiteral(": damaged tile, read as missing\n")).toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    }
    std::fflush(stderr);
    // A tile that could not be unpacked was said with its message and left out (the
    // extraction goes on, or ends without the zip library): the map is not whole,
    // and the line fails with the reason.
    if (!SrtmMissing.notUnpacked.isEmpty())
        throw JobLineReported(NotUnpackedReason().toStdString());
    // No zip library for a tile to fetch: said by the extraction, which ended there;
    // the line fails.
    if (SrtmMissing.zipLibraryMissing || SrtmMissing.endedEarly)
        throw JobLineReported("the zip library cannot be opened, SRTM tiles not fetched");
    if (!extracted)
        return false;
    FailOnFailedFetch(downloads);
    ReportMissingTiles(damaged);
    if (LandCoverMode && !LoadLandCover()) {
        // A land-cover grid the memory cannot hold fails this line alone, with
        // the message that said so; a stop ends the run.
        FailWhenMemoryLacked();
        return false;
    }
    FailOnFailedFetch(downloads);
    return true;
}

JobElevationCheck CheckElevation(const JobLine&)
{
    JobElevationCheck c;
    float x = 0, y = 0, elevation = 0;
    uint8_t cover = 0;
    c.onGrid = LatLonToGridCell(Units(1).lon, Units(1).lat, x, y, elevation, 0, cover);
    c.mapElevation = elevation;
    c.landCoverClass = LandCoverMode ? cover : 0;
    return c;
}

void DrawJobMap(const QString& outputPath)
{
    PicDoc* window = OpenPicture(outputPath, -1, false);
    if (!window)
        throw JobLineError("no picture window");
    SourcePicture = window;
    DrawMap(window);
    FailWhenMemoryLacked();
}

void SaveJobPicture(const QString& outputPath, const QString& writeTo)
{
    FailWhenMemoryLacked();
    PicDoc* window = SourcePicture.data();
    if (!window)
        throw JobLineError("no picture to save");
    QString failure;
    const bool saved = SavePicture(window, writeTo, true, &failure);
    window->CloseWindow(1);
    // The save showed its reason: the line fails with it (the runner removes what
    // of the line was written).
    if (!saved && !failure.isEmpty())
        throw JobLineReported(failure.replace(QStringLiteral("\r\n"), QStringLiteral(": ")).toStdString());
    if (!saved)
        throw JobLineError((outputPath + QStringLiteral(": the picture or its side files were not written")).toStdString());
}

}  // namespace

JobSteps ProgramJobSteps(std::shared_ptr<JobCoverageRuns> runs)
{
    if (!runs)
        runs = std::make_shared<JobCoverageRuns>();
    JobSteps s;
    s.yield = [] { QCoreApplication::processEvents(); };
    s.checkOutput = [](const QString& outputPath) {
        // The picture is written before its side files, and only a name with a
        // picture format's extension gets one: refused here, before the work. A
        // ".dat" name asks for the companion alone (with the signal layer and the
        // ground overlay): no picture is written.
        if (PathHasExtension(outputPath) && PictureFileExtension(outputPath).toLower() == QLatin1String("dat"))
            return;
        QString fault = PictureNameFault(outputPath);
        if (fault.isEmpty())
            return;
        CurrentFeedback().Ask(fault, MsgStyle::Critical);
        throw JobLineReported(fault.replace(QStringLiteral("\r\n"), QStringLiteral(": ")).toStdString());
    };
    s.buildProject = [](const JobLine& line) {
        // The line's picture is made after its map is read: the image library
        // opens meanwhile on a thread of its own (during the start-up it would
        // hold up the toolkit's own plugin loading).
        StartLoadingImageLibrary();
        gMemoryReportsAtLineStart = NotEnoughMemoryCount();
        BuildProject(line);
    };
    s.setupMap = SetupMap;
    s.fillElevation = [] { return FillElevation(MapNoData); };
    s.setupCoverage = [runs](const JobLine& line, int gridUpper, const JobSector& sector) {
        SetupCoverage(line, gridUpper, sector, *runs);
    };
    s.extract = Extract;
    s.checkElevation = CheckElevation;
    s.setStationElevation = [](float used) { Units(1).elevation = used; };
    s.landCoverClassName = [](int cls) {
        if (LandCoverClassTables.name[0].isEmpty())
            InitLandCoverClasses();
        return LandCoverClassTables.name[size_t(cls)];
    };
    s.drawMap = DrawJobMap;
    s.coverage = [runs](const JobSector& sector) {
        if (!CurrentCoverageTarget)
            BindCoverageTarget();
        KeepWithoutAsking = true;
        const CoverageTarget target = CurrentCoverageTarget();
        const bool done = sector.polar ? PolarCoverage(runs->polar, target, CurrentFeedback())
                                       : CombinedCoverage(runs->combined, target, CurrentFeedback());
        FailWhenMemoryLacked();
        return done;
    };
    s.savePicture = SaveJobPicture;
    s.lineFiles = [](const QString& outputPath, const JobLine& line) {
        const QString tool = GeoTiffToolLookup ? GeoTiffToolLookup() : FindGeoTiffTool();
        return JobLineFiles(outputPath, line, !tool.isEmpty());
    };
    s.now = [] { return QDateTime::currentDateTime(); };
    s.runId = QCoreApplication::applicationPid();
    s.owner = ThisJobClaimOwner();
    return s;
}
