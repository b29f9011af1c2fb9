#include "network/netproject.h"

#include "platform/accessrefused.h"
#include "runtime/feedback.h"
#include "platform/numeric.h"

#include "network/coveragesettings.h"
#include "network/csvset.h"
#include "network/netfile.h"
#include "network/netmodel.h"
#include "network/netservices.h"
#include "network/projectpictures.h"
#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "platform/helpers.h"
#include "platform/plainfile.h"
#include "platform/readbounds.h"
#include "saving/saving.h"
#include "runtime/dialogs.h"
#include "runtime/interfacealive.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "runtime/recent.h"
#include "runtime/settings.h"
#include "runtime/uitext/uitext.h"
#include "terrain/landcover.h"
#include "terrain/mapmodel.h"
#include "terrain/settings_vars.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include <cerrno>
#include <sys/stat.h>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>
#include <stdexcept>

QString CoverageFileName;
QString CoverageTextName;
QString ProjectFolder;
int16_t ProjectCounter = 0;

namespace {

// Margins of the map area inside the main window, twips.
constexpr double kWidthMargin = 300;
constexpr double kHeightMargin = 500;
// Limits of the default map size, pixels.
constexpr int32_t kMinMapWidth = 400;
constexpr int32_t kMinMapHeight = 200;
// Map width per degree of unit spread after a load, km (about 111 km a degree,
// with a margin).
constexpr double kLoadMapKmPerDegree = 120;

// ---- Services ---------------------------------------------------------------

void StoreSetting(const QString& key, const QString& value)
{
    SaveIniSetting(key, value);
}
// The recent list trims the copy it is given; the project's own name keeps its
// spelling.
void Recent(const QString& path)
{
    QString copy = path;
    AddRecentFile(copy);
}
// While the open project is set aside for a read (ProjectAside) nothing is said:
// a message box runs window events (paint, timers, the live feed) over the model,
// so what there is to say waits until the open project is back.
int projectAsideDepth = 0;
std::vector<std::pair<QString, int>> heldMessages;

void Message(const QString& text, int style)
{
    if (projectAsideDepth > 0) {
        heldMessages.emplace_back(text, style);
        return;
    }
    CurrentFeedback().Ask(text, style);
}

void SayHeldMessages()
{
    std::vector<std::pair<QString, int>> held;
    held.swap(heldMessages);
    for (const auto& [text, style] : held)
        Message(text, style);
}
// Lets pending window events run.
void Events()
{
    QCoreApplication::processEvents();
}
// The wait cursor on (true) and the normal cursor back (false); nothing without
// a window system.
void Cursor(bool wait)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (wait)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
}

// Gives the keyboard focus to the first open map picture window.
void FocusFirstPicture()
{
    for (PicDoc* w : PictureWindows())
        if (w && (w->Pictype == 1 || w->Pictype == 2)) {
            w->FocusWindow();
            return;
        }
}

ScreenMetricsRecord Metrics()
{
    return NetServices.ScreenMetrics ? NetServices.ScreenMetrics() : PrimaryScreenMetrics();
}

// The metrics with a usable screen size: a provider without a screen gives 1024 by
// 768 at 96 DPI.
ScreenMetricsRecord ScreenSizeMetrics()
{
    const ScreenMetricsRecord m = Metrics();
    if (!(m.twipsPerPixelX > 0) || !(m.twipsPerPixelY > 0) || !(m.screenWidth > 0) || !(m.screenHeight > 0))
        return ScreenMetricsRecord{};
    return m;
}

// ---- The map's grids ---------------------------------------------------------

// A grid of zeros of nx by ny cells (at least 1 by 1), or nothing when memory
// cannot hold it; a size no grid can index counts the same.
template <class Grid>
std::optional<Grid> FreshGrid(qint64 nx, qint64 ny)
{
    nx = std::max<qint64>(nx, 1);
    ny = std::max<qint64>(ny, 1);
    if (nx > std::numeric_limits<int>::max() || ny > std::numeric_limits<int>::max())
        return std::nullopt;
    try {
        std::optional<Grid> grid(std::in_place);
        grid->Redim(int(nx), int(ny));
        return grid;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return std::nullopt;
}

// Columns (or rows) of a grid of one cell per screen pixel: the integer part of
// (screen size - 1) / pixel size, plus one; sizes no grid can index stay beyond
// the int range, where FreshGrid refuses them.
qint64 ScreenCells(double screen, double perPixel)
{
    const double cells = std::floor((screen - 1) / perPixel) + 1;
    if (!(cells < 4e18))
        return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(std::max(cells, 1.0));
}

// The map's new grid after a load: every cell 0, one per screen pixel. Taken
// before the project is read; nothing when memory cannot hold it, said with the
// grid's size.
std::optional<ElevationGridType> ScreenGrid()
{
    const ScreenMetricsRecord m = ScreenSizeMetrics();
    const qint64 nx = ScreenCells(m.screenWidth, m.twipsPerPixelX);
    const qint64 ny = ScreenCells(m.screenHeight, m.twipsPerPixelY);
    std::optional<ElevationGridType> grid = FreshGrid<ElevationGridType>(nx, ny);
    if (!grid)
        ReportNotEnoughMemory(ElevationGridMemoryWhat(nx, ny));
    return grid;
}

// ---- Paths ----------------------------------------------------------------

// Up to and including the last "/", "\" or ":"; empty when there is none.
QString FolderPart(const QString& path)
{
    const QString p = path.trimmed();
    for (qsizetype i = p.size() - 1; i >= 0; --i)
        if (p[i] == QLatin1Char('/') || p[i] == QLatin1Char('\\') || p[i] == QLatin1Char(':'))
            return p.left(i + 1);
    return {};
}

// The part after the last "/", "\" or ":".
QString NamePart(const QString& path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (path[i] == QLatin1Char('/') || path[i] == QLatin1Char('\\') || path[i] == QLatin1Char(':'))
            return path.mid(i + 1);
    return path;
}

// The path without its last three characters, followed by ext.
QString Companion(const QString& path, const QString& ext)
{
    return path.left(std::max<qsizetype>(0, path.size() - 3)) + ext;
}

void SetCompanionNames(const QString& path)
{
    CoverageFileName = Companion(path, QStringLiteral("cov"));
    CoverageTextName = Companion(path, QStringLiteral("txt"));
}

// The objects folder of a project: the folder of its coverage companion.
void SetObjectFolderFromProject()
{
    ObjectEditorState.ObjectDrive = FolderPart(CoverageFileName);
    StoreSetting(QStringLiteral("ObjectDrive"), ObjectEditorState.ObjectDrive);
}

bool EndsWithNoCase(const QString& text, const QString& tail)
{
    return text.endsWith(tail, Qt::CaseInsensitive);
}

// ---- Loading --------------------------------------------------------------

// The clutter table file a project names becomes the setting; the table is
// reloaded from it when it is there (the load looked).
void UseClutterFile(const QString& file, bool there)
{
    LandHeightFile = file;
    StoreSetting(QStringLiteral("LandHeightFile"), file);
    if (there)
        GetClutterHeight(-2);
}

// The clutter table's name as the project read last spells it, and the file
// that spelling led to: a save stores that spelling again while the table is
// that file and the spelling leads there from the saved project's folder too,
// so that a load then a save writes the project as it was.
struct ClutterSpelling {
    QString stored, file;
};
ClutterSpelling ClutterAsRead;

// Where a relative name the project stores means: joined to the project's folder.
QString ProjectRelative(const QString& name, const QString& projectPath)
{
    const QString folder = FolderPart(projectPath);
    return ProjectNameIn(name, folder.isEmpty() ? QString() : QDir(folder).absolutePath());
}

// The clutter table's name as the project at projectPath stores it.
QString ClutterNameToStore(const QString& projectPath)
{
    const ClutterSpelling& s = ClutterAsRead;
    if (s.stored.isEmpty() || QDir::cleanPath(LandHeightFile) != QDir::cleanPath(s.file))
        return LandHeightFile;
    QStringList leadsTo{ProjectRelative(s.stored, projectPath)};
    if (NamePart(s.stored) == s.stored && !ProgramFolder().isEmpty())
        leadsTo << ProgramFolder() + QLatin1Char('/') + s.stored;   // looked for there first
    for (const QString& to : leadsTo)
        if (QDir::cleanPath(to) == QDir::cleanPath(s.file))
            return s.stored;
    return LandHeightFile;
}

// The program's own clutter table, the setting's default.
QString DefaultClutterFile()
{
    return ProgramFolder().isEmpty() ? QString() : ProgramFolder() + QStringLiteral("/landheight.dat");
}

// The clutter table a project names, where it is: a full name as stored; a
// relative name with a folder in the project's folder, as the map and the
// pictures are; a name stored without its folder (or whose folder is not there)
// in the program folder, where the program's own tables are, then beside the
// project. Never in the working folder. Empty when it is nowhere. Only looks:
// run on a worker.
QString FoundClutterFile(const QString& name, const QString& projectPath, const QString& programFolder)
{
    if (name.trimmed().isEmpty())
        return {};
    if (QFileInfo(name).isAbsolute()) {
        if (QFileInfo(name).isFile())
            return name;
    } else if (const QString joined = ProjectRelative(name, projectPath);
               NamePart(name) != name && QFileInfo(joined).isFile()) {
        return joined;
    }
    const QString bare = NamePart(name);
    const QString folders[] = {programFolder, FolderPart(projectPath)};
    for (QString folder : folders) {
        if (folder.isEmpty() || bare.isEmpty())
            continue;
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        if (QFileInfo(folder + bare).isFile())
            return folder + bare;
    }
    return {};
}

// A clutter table taken from another folder in place of the one the project
// names (its folder is not there, or the file is not in it): said once while the
// program runs for each such pair, naming both, since the table found may not be
// the one the project was made with. So is the program's own table taken for a
// missing one of the same name (a table on a drive that is away, or another
// installation's): its heights may differ for every class.
void TellClutterFileTakenElsewhere(const QString& stored, const QString& found, const QString& projectPath)
{
    const QString named = stored.trimmed();
    if (named.isEmpty() || found.isEmpty() || NamePart(named) == named
        || QDir::cleanPath(QDir::fromNativeSeparators(named)) == QDir::cleanPath(found)
        || QDir::cleanPath(ProjectRelative(named, projectPath)) == QDir::cleanPath(found))
        return;
    static QStringList told;
    const QString pair = named + QLatin1Char('\n') + found;
    if (told.contains(pair))
        return;
    told << pair;
    Message(QStringLiteral("Файл висоти землі ") + named + QStringLiteral(", названий у проекті, не знайдено. "
                                                                         "Замість нього взято ") + found,
            48);
}

bool IsDefaultClutterFile(const QString& name)
{
    return !DefaultClutterFile().isEmpty() && QDir::cleanPath(name) == QDir::cleanPath(DefaultClutterFile());
}

// Names the project stores without their folder, or not at all, because code
// page 1251 lacks a letter of them: each is told once while the program runs.
// The program's own clutter table is not told: it reads back as the default.
void TellShortenedNames(const QStringList& pictures)
{
    static QStringList told;
    QStringList lines;
    for (const QString& n : ProjectFileNamesShortened(MapFileName, pictures, ClutterNameToStore(NetFileName))) {
        if (told.contains(n) || IsDefaultClutterFile(n))
            continue;
        told << n;
        const QString stored = StoredFileName(n);
        lines << (stored.isEmpty() ? n + QStringLiteral(" — не записано")
                                   : n + QStringLiteral(" — записано як ") + stored);
    }
    if (!lines.isEmpty())
        Message(QStringLiteral("У назвах цих файлів є літери, яких немає в кодовій сторінці 1251. У проекті записано "
                               "лише назву файлу, яку буде шукано в папці проекту та в папці програми:\r\n")
                    + lines.join(QStringLiteral("\r\n")),
                48);
}

// The project a load may replace, set aside while a file is read into the model:
// every table and the project values a project file carries. Unless the read is
// kept, it comes back as it was when the aside ends, so a load that fails leaves
// the open project exactly as it was.
class ProjectAside {
public:
    // fromCurrent: the read starts from the project as it is (a CSV set without
    // counts writes its rows over the tables there are), so a copy is set aside;
    // when memory cannot hold one the tables are moved aside, and such a set stops
    // at its first row. Otherwise the tables are moved aside and the model is left
    // without tables for a reader that sizes it before anything else.
    explicit ProjectAside(bool fromCurrent) : tables_((++projectAsideDepth, SetAside(fromCurrent))) {}
    ProjectAside(const ProjectAside&) = delete;
    ProjectAside& operator=(const ProjectAside&) = delete;
    // What was to be said while it was aside is said once the outermost aside ends.
    ~ProjectAside()
    {
        Restore();
        if (--projectAsideDepth == 0)
            SayHeldMessages();
    }

    // The project read stays; the one set aside is dropped.
    void Keep() { done_ = true; }
    // The project set aside comes back now.
    void Restore()
    {
        if (done_)
            return;
        done_ = true;
        PutNetModelTables(std::move(tables_));
        CoverageSettings = coverage_;
        RememberedAreaColor = areaColor_;
        NetLineStyle = lineStyle_;
        PropParams.PropagationMode = propagationMode_;
        RadioSysFileIndex = systemsLibrary_;
        MapFileName = mapFile_;
    }

private:
    static NetModelTables SetAside(bool fromCurrent)
    {
        if (fromCurrent && NetTablesMemoryFits(ModelTableBytes(Nets.Upper(), Units.Upper(), RadioSystems.Upper()))) {
            try {
                return CopyNetModelTables();
            } catch (const std::bad_alloc&) {
            } catch (const std::length_error&) {
            }
        }
        return TakeNetModelTables();
    }

    NetModelTables tables_;
    CoverageSettingsRecord coverage_ = CoverageSettings;
    int32_t areaColor_ = RememberedAreaColor;
    decltype(NetLineStyle) lineStyle_ = NetLineStyle;
    int32_t propagationMode_ = PropParams.PropagationMode;
    decltype(RadioSysFileIndex) systemsLibrary_ = RadioSysFileIndex;
    QString mapFile_ = MapFileName;
    bool done_ = false;
};

// A ".net" file's bytes, its counts weighed first: counts the file or memory
// cannot hold refuse it before it is read whole (a sparse file may declare
// gigabytes of tables in a few kilobytes on disk), and so does a file larger
// than memory can hold. Nothing, with the reason said, when it is refused.
std::optional<QByteArray> ProjectFileBytes(const QString& path)
{
    // A named pipe (or a device) under a project's name is said so, never waited on.
    QFile f;
    int error = 0;
    struct stat st {};
    if (!OpenPlainFileNoWait(path, f, &error, LinkAtName::Follow, &st)) {
        const QString why = OpenRefusedReason(error, unsigned(st.st_mode), path);
        Message(QStringLiteral("Не вдається відкрити файл ") + path + QStringLiteral("\r\n") + why, 16);
        return std::nullopt;
    }
    // The size is taken once, on the open file: a file that grows while it is
    // read is read to that size, never further.
    const qint64 size = f.size();
    const QString refused = WeighNetFileCounts(f.read(kNetFileHeadBytes), size);
    if (!refused.isEmpty()) {
        Message(path + QStringLiteral("\r\n") + refused, 16);
        return std::nullopt;
    }
    if (size > readbound::kProjectFile) {
        Message(path + QStringLiteral("\r\n") + FileTooLargeReason(size, readbound::kProjectFile), 16);
        return std::nullopt;
    }
    try {
        if (!NetTablesMemoryFits(size) || !f.seek(0))
            throw std::bad_alloc();
        return f.read(size);
    } catch (const std::bad_alloc&) {
        Message(path + QStringLiteral("\r\n") + NotEnoughMemoryText(), 16);
    }
    return std::nullopt;
}

// What a read of a project gives the load.
struct ProjectRead {
    bool read = false;                // the load counts as read
    QString error;                    // why it failed, to be said; empty for a silent stop
    QStringList pictures;             // the project's picture files
    bool landNamed = false;           // the project names a clutter table (landFileStored)
    QString landFileStored;           // that file's name as the project stores it
    QString notice;                   // a set's: what its settling did, to be said
};

// Reads a ".net" file's bytes into the model with the open project set aside,
// which comes back unless the whole file was read. A map file given the project
// ending is refused, said so.
ProjectRead ReadProjectFile(const QString& path, const QByteArray& data)
{
    ProjectRead out;
    ProjectAside aside(false);
    PropParams.PropagationMode = 0;
    NetLineStyle = {175, 181, 129};
    const NetFileReadResult r = ReadNetFileBytes(data);
    if (!r.ok) {
        out.error = path + QStringLiteral("\r\n") + r.error;
        return out;
    }
    out.read = true;
    if (!r.modelSized)
        return out;   // nothing was read: the project comes back as it was
    if (r.haveMapFile)
        MapFileName = r.mapFile;
    out.pictures = r.pictures;
    out.landNamed = !r.clutterFile.trimmed().isEmpty();
    out.landFileStored = r.clutterFile;
    aside.Keep();
    return out;
}

// Reads a CSV project set into the model with the open project set aside, which
// comes back unless every file of the set was read whole: a file that is no set,
// a missing or cut file and damage all end the load unread, said.
ProjectRead ReadProjectSet(const QString& path)
{
    ProjectRead out;
    ProjectAside aside(true);
    const CsvReadResult r = ReadCsvSet(path);
    out.notice = r.notice;
    if (r.end == CsvReadEnd::Failed)
        out.error = r.error;
    if (r.end != CsvReadEnd::Read)
        return out;
    out.read = true;
    out.landNamed = r.haveLandFile;
    out.landFileStored = r.landFile;
    out.pictures = r.pictures;
    aside.Keep();
    return out;
}

// Writes the set as one: every file is written and synced beside the old one
// before any old one is replaced, and a replacement cut short (a kill, a power
// cut) is finished or undone by the next open, so the set on disk is never part
// old and part new. A name the set cannot carry refuses the save before anything
// is written.
bool WriteFilesTogether(const CsvSetFiles& set, QString* error)
{
    if (!set.refused.isEmpty()) {
        *error = set.refused;
        return false;
    }
    // Another instance saving the set is waited for once, as the user sees; the
    // steps then find the folder held. It is let go before anything is said:
    // no other instance waits on this one's message.
    std::optional<FilesTogetherLock> held(std::in_place, set.paths.front());
    FilesTogetherLock& hold = *held;
    bool stalled = false;
    if (!HoldCsvSetFolder(hold, set.paths.front(), &stalled)) {
        *error = stalled ? CsvSetStillText(set.paths.front(), true, true)
                         : CsvSetWaitStoppedText(set.paths.front(), true);
        return false;
    }
    // A folder that cannot be locked for someone else's doing is not saved.
    if (hold.state() == FolderLock::Try::CannotLock && !hold.noLocks()) {
        *error = set.paths.front() + QStringLiteral("\r\n") + FilesTogetherNotLockedText(hold.reason());
        return false;
    }
    QString notice;
    const bool written = ReplaceFilesTogether(std::vector<QString>(set.paths.begin(), set.paths.end()),
                                              std::vector<QByteArray>(set.bytes.begin(), set.bytes.end()), error,
                                              &notice);
    // Unguarded: that the folder could not be locked comes first, then what the
    // save met.
    if (!written && hold.state() == FolderLock::Try::CannotLock)
        *error = CsvSetUnlockedSaveFailedText(hold.reason(), *error);
    held.reset();
    if (!notice.isEmpty())
        Message(set.paths.front() + QStringLiteral("\r\n") + notice, 48);
    return written;
}

QString AskSeparator()
{
    if (NetServices.AskCsvSeparator)
        return NetServices.AskCsvSeparator();
    const QString stored = GetIniSetting(QStringLiteral("NetSaveType"), QStringLiteral(","));
    return stored == QStringLiteral(";") ? stored : QStringLiteral(",");
}

// Makes a freshly read project visible: the grid sized to the screen (taken
// before the read), map centred on the placed units, the project's folder
// current, its map and pictures opened, the nets drawn.
void ShowLoadedProject(const QStringList& pictures, ElevationGridType&& screenGrid)
{
    // The frame runs on through the map, the pictures and the nets, which end it.
    OperationScope(OperationCode::OpenMapFile).HandOver();
    const ScreenMetricsRecord m = ScreenSizeMetrics();
    ElevationGrid = std::move(screenGrid);

    double minLon = 180, maxLon = -180, minLat = 90, maxLat = -90;
    bool placed = false;
    for (int i = 1; i <= Units.Upper(); ++i) {
        const UnitRecord& u = Units(i);
        if (u.lon != 0 && u.lat != 0) {
            minLon = std::min(minLon, double(u.lon));
            maxLon = std::max(maxLon, double(u.lon));
            minLat = std::min(minLat, double(u.lat));
            maxLat = std::max(maxLat, double(u.lat));
            placed = true;
        }
    }
    // Without a placed unit the box would be empty (centre 0, 0 and a negative
    // size): the current map record stays.
    if (placed) {
        const double lon = (minLon + maxLon) / 2;
        const double lat = (minLat + maxLat) / 2;
        MapRecord.lon = static_cast<float>(lon);
        MapRecord.lat = static_cast<float>(lat);
        MapRecord.size = static_cast<float>(
            kLoadMapKmPerDegree
            * std::max(maxLat - minLat,
                       (maxLon - minLon) * std::cos(lat * num::kDegToRadMap) * m.screenHeight / m.screenWidth));
    }

    // The project's folder: its file's, else the program's. The names the
    // project stores without a folder of their own, or with a relative one, are
    // opened in it, by name: no open waits for the working folder, nor counts on
    // when it changes. The working folder becomes the project's all the same
    // (the next dialog without a folder of its own starts there, and the names
    // the project keeps as it stores them mean what they meant), on a worker.
    const QString part = FolderPart(NetFileName);
    const QString folder = part.isEmpty() ? ProgramFolder() : QDir(part).absolutePath();
    if (!folder.isEmpty())
        EnterFolder(folder);

    SetStatus(StatusText + QLatin1Char(' ') + NamePart(MapFileName));
    {
        // Opening a map file ends the frame itself when the name ends in "map".
        // A map read where its stored name means it keeps that name: a load then
        // a save writes the project as it was.
        const QString map = UnquotedPath(MapFileName);
        const QString inFolder = ProjectNameIn(map, folder);
        // Where the map is, looked for on a worker (a map on a share that stopped
        // answering holds no window; Стій: the map is not opened, nor said missing).
        std::optional<QString> found;
        if (EndsWithNoCase(map, QStringLiteral("map"))) {
            const QString project = NetFileName, programFolder = ProgramFolder();
            found = LookWithInterfaceAlive<QString>(ChosenFileLookText(inFolder), [inFolder, project, programFolder] {
                return FindMapFile(inFolder, project, programFolder);
            });
        }
        const bool opened = OpenFoundMapFile(inFolder, found.value_or(QString()));
        if (opened && MapFileName == inFolder)
            MapFileName = MapFileOwn = map;
        if (!opened && found && found->isEmpty() && !NamesNoMapOfItsOwn(map)) {
            // The project names a map that is nowhere: said, by its name. A project
            // whose map was never saved names none, and nothing is said.
            Message(QStringLiteral("Карту проекту не знайдено: ") + map, 48);
        }
    }

    // Each picture begins the drawing frame again; drawing the nets ends it. A
    // picture that cannot be read (its drive away, the file damaged) stays in
    // the project without a window, and is named once the nets are drawn.
    const QStringList notOpened = OpenProjectPictures(pictures, folder);
    if (NetServices.DrawNetworks)
        NetServices.DrawNetworks(0);
    else
        EndOperation();
    TellPicturesNotOpened(notOpened);
}

} // namespace

// Whether the map a project stores is only the name a new project gives its map
// (NewProject: "default.map" at the start, "net<N>.map" from the menu, no folder),
// no map ever saved or opened: the project then names no map of its own.
bool NamesNoMapOfItsOwn(const QString& map)
{
    if (NamePart(map) != map || !EndsWithNoCase(map, QStringLiteral(".map")))
        return false;
    const QString base = map.left(map.size() - 4).toLower();
    if (base == QLatin1String("default"))
        return true;
    if (!base.startsWith(QLatin1String("net")) || base.size() == 3)
        return false;
    return std::all_of(base.begin() + 3, base.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

void NewProject(bool fromMenu)
{
    ClutterAsRead = {};   // the table stays; a new project spells it in full
    if (ProjectFolder.isEmpty())
        ProjectFolder = QDir::currentPath();
    ForgetKeptProjectPictures();

    // The new map's grids (all 0), taken before anything changes. When memory
    // cannot hold them the map there was stays (its grids, record and file name)
    // and the rest of the project is made.
    const qint64 nx = fromMenu ? qint64(DefaultMapWidth()) + 1 : 514;
    const qint64 ny = fromMenu ? qint64(DefaultMapHeight()) + 1 : 514;
    std::optional<ElevationGridType> grid = FreshGrid<ElevationGridType>(nx, ny);
    std::optional<LandCoverGridType> cover;
    if (!grid)
        ReportNotEnoughMemory(ElevationGridMemoryWhat(nx, ny));
    else if (!(cover = FreshGrid<LandCoverGridType>(LandCoverMode ? nx : 1, LandCoverMode ? ny : 1)))
        ReportNotEnoughMemory(LandCoverGridMemoryWhat(nx, ny));
    const bool newMap = grid && cover;
    if (newMap)
        ElevationGrid = std::move(*grid);

    if (fromMenu) {
        ++ProjectCounter;
        NetFileName = ProjectFolder + QStringLiteral("/net") + QString::number(ProjectCounter) + QStringLiteral(".net");
        QDir::setCurrent(ProjectFolder);
        // Named in the caption; the recent list takes it once it is saved.
        ShowRecentList();
    } else {
        InitNetData(25, 50, 25);
        NetFileName = QStringLiteral("default.net");
    }

    if (NetServices.Set3DView)
        NetServices.Set3DView(false);

    if (newMap) {
        MapRecord.con = 30;
        MapRecord.bri = 70;
        MapRecord.light = 335;
        MapRecord.Mapmode = 5;
        MapRecord.size = HomePosition.size;
        MapRecord.lon = HomePosition.lon;
        MapRecord.lat = HomePosition.lat;
    }

    CoverageSettingsRecord& c = CoverageSettings;
    c.AzimuthMin = 0;
    c.AzimuthMax = 360;
    c.AzimuthStep = 1;
    c.AntennaAzimuth = 0;
    PatternView.Tilt = 0;
    c.MinDistance = 0.01f;
    const double tens = std::nearbyint(double(HomePosition.size) / 10) * 10;
    c.MaxDistance = static_cast<float>(std::clamp(tens, 50.0, 1000.0));
    c.ThresholdLevel = -107;
    c.ContourStyle = 0;
    c.ContourColor = 0;
    c.AreaStyle = 1;
    c.AreaColor = 0x00FFFF;   // yellow
    c.SensorHeight = 2;
    c.TargetHeight = 2;
    c.VisualColor = 0x00FFFF;
    VisualAngleMin = -89;
    VisualAngleMax = 89;

    if (NetServices.SetFlightValues)
        NetServices.SetFlightValues(3, 500, 20);

    if (newMap) {
        MapFileName = Companion(NamePart(NetFileName), QStringLiteral("map"));
        MapFileOwn.clear();   // a proposed name: its file, if any, is another map's
    }
    NetLineStyle = {175, 181, 129};
    CurrentNet = 1;
    PlotUnits = {1, 2, 1};
    VisualTargetGround = true;
    NetModified = false;
    CombSize = 5;
    CombineColor = c.AreaColor;
    CombineLevelRange = {{{1, 40}, {-107, -67}, {1, 100}, {50, 200}}};
    PropParams.PropagationMode = 0;

    SetCompanionNames(NetFileName);

    QString& objects = ObjectEditorState.ObjectDrive;
    objects = FolderPart(CoverageFileName);
    const QString program = ProgramFolder();
    if (!program.isEmpty() && objects.trimmed().startsWith(program, Qt::CaseInsensitive)
        && QFileInfo(program + QStringLiteral("/object")).isDir())
        objects += QStringLiteral("object/");

    if (newMap) {
        LandCoverGrid = std::move(*cover);
        LandCoverGridRead = false;
    }
}

int32_t DefaultMapWidth()
{
    const ScreenMetricsRecord m = Metrics();
    double w = 0;
    if (m.panel1Visible)
        w = m.panel1Width;
    if (m.panel2Visible)
        w = m.panel2Width;
    if (w == 0)
        w = std::nearbyint(m.mainWidth - kWidthMargin);
    const double px = std::nearbyint((w - kWidthMargin) / m.twipsPerPixelX);
    return static_cast<int32_t>(std::max<double>(kMinMapWidth, px));
}

int32_t DefaultMapHeight()
{
    const ScreenMetricsRecord m = Metrics();
    const double h1 = m.panel1Visible ? m.panel1Height : 0;
    double h = 0;
    if (m.panel2Visible)
        h = m.panel2Top - m.panel2Height - h1;
    if (!m.panel2Visible || h == 0)
        h = std::nearbyint(m.mainHeight - kHeightMargin - h1);
    const double px = std::floor((h - kHeightMargin) / m.twipsPerPixelY);
    return static_cast<int32_t>(std::max<double>(kMinMapHeight, px));
}

namespace {

// A project read whole from its file and held outside the model until it
// replaces the open one: its tables, the project values the file carries, what
// the load opens after it and the map's new grid.
struct ReadProjectHeld {
    QString path;
    // False when the file counted as read without a table of its own (a map file
    // given the project ending): the open project's tables and values stay.
    bool tablesRead = true;
    NetModelTables tables;
    CoverageSettingsRecord coverage;
    int32_t areaColor = 0;
    decltype(NetLineStyle) lineStyle{};
    int32_t propagationMode = 0;
    decltype(RadioSysFileIndex) systemsLibrary = 0;
    QString mapFile;
    QStringList pictures;
    // The clutter table file the project names, where it was found (a set's
    // that is nowhere: as it stores it), and whether it is there.
    std::optional<QString> landFile;
    bool landFileThere = false;
    QString landFileStored;
    ElevationGridType screenGrid;
};

// Reads the project at path (quotes off, trimmed) into a model of its own: the
// open project is set aside while the file is read and is back, exactly as it
// was, before this returns, whatever the file held. Nothing, with the reason said
// where there is one, when the readers refuse the file: damaged, memory too
// small, a set that stops.
std::optional<ReadProjectHeld> ReadWholeProject(const QString& path, bool net)
{
    std::optional<ElevationGridType> screenGrid = ScreenGrid();
    if (!screenGrid)
        return std::nullopt;
    // The file's bytes, and all that is said about them, come while the open
    // project is in place: a project file is read whole and weighed, a save of a
    // set cut short is settled (a set that cannot be settled is not read).
    std::optional<QByteArray> data;
    // A set is held from its settling to its last file read; where another
    // instance holds it, a set whole as it stands is read so (and said), and
    // one part old and part new is waited for, as the user sees (Стій ends it).
    std::optional<FilesTogetherLock> setHold;
    QString settled;   // what a set's settling said before its read
    if (net) {
        data = ProjectFileBytes(path);
        if (!data)
            return std::nullopt;
    } else {
        setHold.emplace(path);
        if (setHold->state() == FolderLock::Try::Held)
            setHold.reset();   // held elsewhere: only a look (never a place in line kept meanwhile)
        bool stuck = false;
        settled = SettleCsvSetSave(path, &stuck);
        if (!settled.isEmpty()) {
            // Said with the folder let go: no other instance waits on this message.
            setHold.reset();
            Message(settled, stuck ? 16 : 64);
            if (stuck)
                return std::nullopt;
        }
        // Free now (the other's save ended during the wait): held from here to
        // the last file read.
        if (!setHold) {
            setHold.emplace(path);
            if (setHold->state() == FolderLock::Try::Held)
                setHold.reset();
        }
    }
    std::optional<ReadProjectHeld> held;
    ProjectRead r;
    {
        // The open project, back at the end of this block; nothing runs between
        // (no window event, no message). A set's rows are read over the project
        // as it is, so a set starts from a copy; a project file sizes the model
        // itself.
        ProjectAside open(!net);
        r = net ? ReadProjectFile(path, *data) : ReadProjectSet(path);
        if (r.read) {
            held.emplace();
            // A read that left the model without tables read nothing.
            held->tablesRead = Units.Upper() >= 1;
        }
        if (held && held->tablesRead) {
            held->tables = TakeNetModelTables();
            held->coverage = CoverageSettings;
            held->areaColor = RememberedAreaColor;
            held->lineStyle = NetLineStyle;
            held->propagationMode = PropParams.PropagationMode;
            held->systemsLibrary = RadioSysFileIndex;
            held->mapFile = MapFileName;
        }
    }
    setHold.reset();   // let go before anything is said
    // What the read's own settling did (a save killed or ended between the
    // look above and the read, finished or undone there) is said too; a set
    // read as it stands was looked at again after its read, and read again
    // when a save moved its files meanwhile (ReadCsvSet).
    for (const QString& line : r.notice.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        if (!settled.contains(line)) {
            Message(r.notice, 64);
            break;
        }
    if (!r.error.isEmpty())
        Message(r.error, 16);
    if (!held)
        return std::nullopt;
    held->path = path;
    held->pictures = r.pictures;
    held->landFileStored = r.landFileStored;
    if (r.landNamed) {
        // Looked for on a worker: a table on a share that stopped answering holds
        // no window (Стій: as if it were nowhere).
        const QString programFolder = ProgramFolder();
        const QString stored = r.landFileStored;
        const QString found = LookWithInterfaceAlive<QString>(ChosenFileLookText(stored), [stored, path, programFolder] {
                                  return FoundClutterFile(stored, path, programFolder);
                              }).value_or(QString());
        held->landFileThere = !found.isEmpty();
        if (!found.isEmpty())
            held->landFile = found;
        else if (!net)
            held->landFile = stored;
    }
    held->screenGrid = std::move(*screenGrid);
    return held;
}

// The project read replaces the open one, becomes the current and last project
// and is made visible.
void UseReadProject(ReadProjectHeld&& p)
{
    if (p.tablesRead) {
        PutNetModelTables(std::move(p.tables));
        CoverageSettings = p.coverage;
        RememberedAreaColor = p.areaColor;
        NetLineStyle = p.lineStyle;
        PropParams.PropagationMode = p.propagationMode;
        RadioSysFileIndex = p.systemsLibrary;
        MapFileName = p.mapFile;
    }
    NetFileName = p.path;
    SetCompanionNames(p.path);
    SetObjectFolderFromProject();
    StoreSetting(QStringLiteral("LastProject"), p.path);
    Recent(p.path);
    if (p.landFile) {
        UseClutterFile(*p.landFile, p.landFileThere);
        if (p.landFileThere)
            TellClutterFileTakenElsewhere(p.landFileStored, *p.landFile, p.path);
        // A relative name is saved as the project spells it (ClutterNameToStore).
        ClutterAsRead = {QDir::isAbsolutePath(p.landFileStored.trimmed()) ? QString() : p.landFileStored, *p.landFile};
    }
    ShowLoadedProject(p.pictures, std::move(p.screenGrid));
    Events();
    FocusFirstPicture();
    NetModified = false;
}

// What tells a file replaced or rewritten since it was read.
struct FileStamp {
    qint64 size = -1;
    QDateTime modified, changed;
    int err = 0;   // not there: why (a folder that shuts this user out is no file missing)
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        FileStamp none;
        none.err = errno;
        return none;
    }
    const QFileInfo f(path);
    return {f.size(), f.lastModified(), f.metadataChangeTime()};
}

// Opening a project: the file is read whole first; only a project read whole goes
// on to the offer (offer: the save list and the closing of the open project's
// windows, NetServices.CleanNet) and replaces the open project. A refused file or
// a cancelled offer leaves everything as it was.
bool OpenProject(QString path, bool offer)
{
    // The name as the project is looked for: without the quotes and outer
    // blanks a command line or a list may bring. The case is kept: on this
    // system "X.NET" and "x.net" are different files.
    path = UnquotedPath(path);
    if (path.isEmpty())
        return false;
    // Looked at on a worker, as every look of the load: a project on a share that
    // stopped answering holds no window (Стій ends the open, nothing changed).
    const auto stampNow = [&path] {
        return LookWithInterfaceAlive<FileStamp>(ChosenFileLookText(path), [path] { return StampOf(path); });
    };
    const std::optional<FileStamp> stamp = stampNow();
    if (!stamp)
        return false;
    if (stamp->size < 0) {
        // A project that is not there: said by its name, and nothing else changes.
        // One the folder's group or mode keeps this user from is said as a
        // save says it: the folder, its owner, group and mode, what to ask.
        Message(QStringLiteral("Не вдається відкрити файл ") + path +
                    (IsAccessRefusal(stamp->err) ? QStringLiteral("\r\n") + RefusalReason(path, stamp->err) : QString()),
                16);
        return false;
    }
    // Any other ending is no project: nothing is read, nothing changes.
    const bool net = EndsWithNoCase(path, QStringLiteral(".net"));
    if (path.size() < 5 || (!net && !EndsWithNoCase(path, QStringLiteral(".csv"))))
        return false;
    Cursor(true);
    Events();
    std::optional<ReadProjectHeld> read = ReadWholeProject(path, net);
    Cursor(false);
    if (!read)
        return false;
    if (offer && NetServices.CleanNet && NetServices.CleanNet())
        return false;   // cancelled (or a save failed): the project read is dropped
    Cursor(true);
    const std::optional<FileStamp> now = stampNow();
    if (!now) {
        Cursor(false);
        return false;   // stopped: the project read is dropped
    }
    if (*now != *stamp) {
        // The offer saved the open project under the name being opened: what
        // opens is the file as it is now. Should it fail, the project saved stays.
        read.reset();
        read = ReadWholeProject(path, net);
        if (!read) {
            Cursor(false);
            return false;
        }
    }
    UseReadProject(std::move(*read));
    Cursor(false);
    return true;
}

} // namespace

void LoadNetFile(QString path)
{
    OpenProject(std::move(path), false);
}

bool OpenNetFile(QString path)
{
    return OpenProject(std::move(path), true);
}

bool SaveNetFile(QString path)
{
    bool done = false;
    QString error;
    QStringList pictures, unlisted;
    if (path.right(4).compare(QStringLiteral(".net"), Qt::CaseInsensitive) == 0) {
        Cursor(true);
        Events();
        QByteArray bytes;
        pictures = ProjectPictureFiles(&unlisted);
        if (WriteNetFileBytes(MapFileName, pictures, ClutterNameToStore(path), &bytes, &error)) {
            // Written beside the old file and renamed over it, so a failed save
            // keeps the old project; a full disk or a file-size limit is named.
            if (ReplaceFileWhole(path, bytes, &error)) {
                NetFileName = path;
                done = true;
            }
        }
    } else if (path.right(4).compare(QStringLiteral(".csv"), Qt::CaseInsensitive) == 0) {
        const QString separator = AskSeparator();
        if (separator.isEmpty()) {
            RunLevel = 0;   // cancelled: nothing written, nothing remembered
            return false;
        }
        Cursor(true);
        Events();
        pictures = ProjectPictureFiles(&unlisted);
        const CsvSetFiles set = BuildCsvSet(path, separator == QStringLiteral(";") ? QLatin1Char(';') : QLatin1Char(','),
                                            MapFileName, pictures, ClutterNameToStore(path));
        if (WriteFilesTogether(set, &error)) {
            // The main file as written: base + ".csv" keeps the case it was given.
            NetFileName = path;
            done = true;
        }
    }
    if (done) {
        StoreSetting(QStringLiteral("LastProject"), NetFileName);
        SetCompanionNames(NetFileName);
        SetObjectFolderFromProject();
    }
    Cursor(false);
    if (done) {
        NetModified = false;
        Recent(NetFileName);
        SetStatus(NamePart(NetFileName) + QStringLiteral(" було збережено"));
        TellShortenedNames(pictures);
        TellUnlistedPictures(unlisted);
    } else {
        // One message: the file, and the reason beside it when there is one.
        // A reason whose first line is the path itself says it once.
        QString text = QStringLiteral("Не вдається зберегти ") + path;
        const QString pathLine = path + QStringLiteral("\r\n");
        if (!error.isEmpty())
            text += QStringLiteral("\r\n") + (error.startsWith(pathLine) ? error.mid(pathLine.size()) : error);
        Message(text, 48);
    }
    return done;
}
