// The coverage loops on several worker threads give byte-identical output to one
// thread: the kept picture (PNG) and its signal grid, the data file, the frames
// and the log's area, on a 96 x 96 hilly map with three stations, for a table of
// output kinds. Goldens (SHA-256 of every output) recorded from the one-thread
// loop stand beside the tests; OVX_WRITE_GOLDENS=1 writes them anew.
#include "coveragefixture.h"

#include "coverage/plots/polarcoverage.h"
#include "coverage/plots/workpool.h"
#include "coverage/studies/combined.h"
#include "coverage/studies/runservices.h"
#include "engine/lrnew.h"
#include "network/netproject.h"
#include "platform/codepage.h"
#include "platform/promptsink.h"
#include "radio/antenna.h"
#include "render/legend.h"
#include "runtime/engine.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "runtime/feedback.h"
#include "shell/startup_settings.h"
#include "terrain/settings_vars.h"
#include "testing/testsupport.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

using namespace testsupport;

namespace {

// Side of the square map in cells. It also sets the row flip in SetUp and the call limit in the
// pause test, so a change here reaches both and makes the recorded goldens out of date.
constexpr int kCells = 96;
// One thread must stay first: Check takes the files of that pass as the reference for the counts
// after it.
const int kThreadCounts[] = {1, 2, 3, 8};

QString GoldenFile() { return QStringLiteral(OVX_TEST_DATA_DIR "/coverage_goldens.txt"); }

// Parses lines of the form "key digest". A line that does not split into exactly two parts at
// single spaces is skipped, which covers the empty piece after the last newline; a key must
// therefore hold no space. A file that cannot be opened gives an empty map, and Check then finds
// an empty digest for each key, so its comparisons fail instead of passing unnoticed.
std::map<QString, QString> ReadGoldens()
{
    std::map<QString, QString> g;
    QFile f(GoldenFile());
    if (!f.open(QIODevice::ReadOnly))
        return g;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> p = line.trimmed().split(' ');
        if (p.size() == 2)
            g[QString::fromUtf8(p[0])] = QString::fromUtf8(p[1]);
    }
    return g;
}

// Rewrites the whole file from the map, so the caller must pass the entries of other cases too;
// Check does so by reading the file first. The map is sorted by key, which keeps the line order
// the same between recordings. ASSERT_TRUE leaves just this function: the test is marked failed
// but its caller goes on.
void WriteGoldens(const std::map<QString, QString>& g)
{
    QDir().mkpath(QFileInfo(GoldenFile()).absolutePath());
    QFile f(GoldenFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const auto& [k, v] : g)
        f.write((k + QLatin1Char(' ') + v + QLatin1Char('\n')).toUtf8());
}

// Only the exact value 1 turns recording on; unset or anything else compares.
bool WritingGoldens() { return qEnvironmentVariable("OVX_WRITE_GOLDENS") == QLatin1String("1"); }

// Every file below a folder with its bytes, by relative name.
std::map<QString, QByteArray> FilesBelow(const QString& root)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Names are kept relative to the root, so runs made in differently named folders can be
        // matched file by file.
        out[QDir(root).relativeFilePath(path)] = readBytes(path);
    }
    return out;
}

// A hill and a ridge on a tilted plain; three stations and a mobile unit. The
// second station has a directional pattern.
struct IdentityTest : ::testing::Test {
    // Created anew for each test in SetUp and released last in TearDown, after the shared state is
    // put back.
    std::unique_ptr<CoverageFixture> fx;
    QString root;

    void SetUp() override
    {
        fx = std::make_unique<CoverageFixture>(kCells, 4);
        // The plain rises by 1 per cell in x, the hill adds up to 120 around (60, 40), and the
        // ridge adds 60 on the five cells of each full row where x - y - 10 lies between -2 and 2.
        // At (60, 40) this gives 100 + 60 + 120 = 280; at (50, 40) it is 100 + 50 + 34.4 + 60, cut
        // to 244.
        for (int y = 0; y < kCells; ++y)
            for (int x = 0; x < kCells; ++x)
                ElevationGrid(x, y) = int16_t(100 + x + 120 * std::exp(-((x - 60) * (x - 60) + (y - 40) * (y - 40)) / 80.0)
                                              + (std::abs(x - y - 10) < 3 ? 60 : 0));
        BindCoverageServices();
        // The folder is emptied first so that files of an earlier test cannot be counted among
        // this one's outputs.
        root = scratchDir() + "/identity";
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        AntennaFolder = root + "/";
        // The pattern file is 360 lines for one plane followed by 360 for the other. The first
        // block falls from 0 at 0 degrees to -22.5 at 180. The second is 0 at 90 and 270 and falls
        // to -15 at 0 and 180. Taking min(a, 360 - a) makes both symmetrical.
        QByteArray ant;
        for (int a = 0; a < 360; ++a)
            ant += QByteArray::number(-std::min(a, 360 - a) / 8.0) + "\r\n";
        for (int a = 0; a < 360; ++a)
            ant += QByteArray::number(-std::fabs(90 - std::min(a, 360 - a)) / 6.0) + "\r\n";
        writeBytes(root + "/dir.ant", ant);
        // Comes after the file is written, so that a pattern remembered from an earlier test under
        // the same name does not stand in for this one.
        ResetAntennaPatternCache();
        fx->Place(1, 20, 30);
        fx->Place(2, 70, 50);
        fx->Place(3, 40, 80);
        fx->Place(4, 3, 3);
        // Gives each unit the ground height of its own cell. The coordinates repeat those passed
        // to Place above and must change with them. The grid counts its rows the other way from
        // Place, hence the flip: unit 1 at (20, 30) reads row 95 - 30 = 65.
        for (int u = 1; u <= 4; ++u)
            Units(u).elevation = float(ElevationGrid(int(u == 1 ? 20 : u == 2 ? 70 : u == 3 ? 40 : 3),
                                                     kCells - 1 - (u == 1 ? 30 : u == 2 ? 50 : u == 3 ? 80 : 3)));
        // Unit 2 alone gets the directional pattern, turned and tilted, so a mix-up of stations or
        // of angles between workers would show in the picture.
        UnitAntennaFile(2) = "dir.ant";
        UnitAntennaAzimuth(2) = 240;
        UnitAntennaTilt(2) = 2;
        Units(1).backcolor = 0x0000FF;
        Units(2).backcolor = 0x00FF00;
        Units(3).backcolor = 0xFF0000;
        KeepWithoutAsking = true;
        SaveIniSetting("NotAskGray", "1");
        ClearPrompts();
        SetStatus("");
    }
    void TearDown() override
    {
        // Zero lifts the forced thread count, so later tests start from the default again.
        SetCoverageThreads(0);
        KeepWithoutAsking = false;
        UseSelection = 0;   // later tests of this program plot the whole picture
        AntennaFolder.clear();   // and read their patterns from their own folders
        ResetAntennaPatternCache();
        fx.reset();
    }

    // Runs one case in a fresh program folder; answers every output file by name.
    std::map<QString, QByteArray> Run(const std::function<bool()>& run, const QString& dir, bool dataFile)
    {
        // The folder must start empty because everything found in it at the end counts as output
        // of this run; a leftover file would upset the comparison of counts in Check.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        SetProgramFolder(dir);
        // These names outlive a run. Cleared, they cannot carry a file chosen by the previous run
        // into this one.
        CoverageFileName.clear();
        CoverageTextName.clear();
        fx->box->Cls();
        // Reset so that the CellStep test further down tells whether this run kept a signal grid;
        // otherwise the grid of the run before could be saved as if it were this one's.
        fx->sigInfo = {};
        KeepWithoutAsking = true;
        ClearPrompts();
        // The answer to the file name question has to be queued after ClearPrompts and before the
        // run that asks it.
        if (dataFile)
            QueuePromptText(dir + "/CoverageData.txt");
        // A failed run is noted without leaving, so its files are still gathered and compared.
        EXPECT_TRUE(run());
        // The picture and the grid are saved into the same folder as the run's own files, so one
        // walk over the folder collects them all for the byte comparison.
        fx->box->Image.save(dir + "/kept.png", "PNG");
        if (fx->sigInfo.CellStep > 0) {
            SignalGridRecord info = fx->sigInfo;
            SaveSignalGrid(dir + "/kept.sig", info, fx->sigGrid);
        }
        // The log's area (the date and time of the entry aside).
        QString log = Cp1251ToString(readBytes(dir + "/covlog.txt"));
        // The raw log holds the time of the run and would differ each time. It is deleted and
        // replaced by area.txt, which has the text after the first line: "A\r\nB\r\nC" becomes
        // "B\r\nC".
        QFile::remove(dir + "/covlog.txt");
        writeBytes(dir + "/area.txt", log.section("\r\n", 1).toUtf8());
        return FilesBelow(dir);
    }

    // Runs the case at every thread count; all must equal one thread and the goldens.
    void Check(const QString& name, const std::function<bool()>& run, bool dataFile, bool golden = true)
    {
        // Files of the one-thread pass by relative name; the reference for the other counts and
        // the source of the digests.
        std::map<QString, QByteArray> first;
        for (int threads : kThreadCounts) {
            SetCoverageThreads(threads);
            // Each count has its own folder, for example "sum53" for case sum5 at three threads.
            // The folder name is not part of the file keys, so it does not affect the comparison.
            const auto files = Run(run, root + "/" + name + QString::number(threads), dataFile);
            if (threads == 1) {
                first = files;
                continue;
            }
            // Comparing the counts first catches a file that is missing in this pass, which the
            // loop below, walking over this pass's files, would not look for. The assertion ends
            // Check for this case; the calling test goes on to its next one.
            ASSERT_EQ(files.size(), first.size()) << name.toStdString() << " at " << threads;
            for (const auto& [file, bytes] : files)
                EXPECT_TRUE(bytes == first[file]) << name.toStdString() << ": " << file.toStdString() << " differs at "
                                                  << threads << " threads";
        }
        if (!golden)
            return;
        // Reading before recording keeps the entries of the cases that are not part of this call,
        // since WriteGoldens replaces the whole file.
        std::map<QString, QString> goldens = ReadGoldens();
        for (const auto& [file, bytes] : first) {
            const QString key = name + "/" + file;
            // The data file writes its numbers in the regional format and its readers
            // turn "," into "." first: under a comma locale it must read as the golden.
            QByteArray read = bytes;
            if (file == "CoverageData.txt" && QLocale().decimalPoint() == QStringLiteral(","))
                read.replace(',', '.');
            // The digest is taken of the one-thread bytes only; the other counts have already been
            // compared with those bytes directly.
            const QString digest = QString::fromLatin1(QCryptographicHash::hash(read, QCryptographicHash::Sha256).toHex());
            // A key with no recorded golden reads as an empty string, so a new case fails until
            // the goldens are recorded.
            if (WritingGoldens())
                goldens[key] = digest;
            else
                EXPECT_EQ(goldens[key], digest) << key.toStdString() << " differs from its golden";
        }
        if (WritingGoldens())
            WriteGoldens(goldens);
    }
};

// One row of the combined table. The name serves as folder name and as the first part of the
// golden key, so renaming a case detaches it from its recorded digests. The flags are added to a
// set common to all rows, and lead goes into IntfSI.
struct CombinedCase {
    const char* name;
    int flags;
    int size;
    bool selection;
    int legendKind;
    float lead;
};

}  // namespace

// Sets the plot state in full for each row before running it, so that no row depends on what the
// row before it left behind, then hands a repeatable run to Check.
TEST_F(IdentityTest, CombinedOutputsAtEveryThreadCount)
{
    const CombinedCase cases[] = {
        {"strongest1", 0, 1, false, 0, 0},
        {"strongest5sel", 0, 5, true, 1, 0},
        {"sum1sel", 0x800, 1, true, 1, 0},
        {"sum5", 0x800, 5, false, 0, 0},
        {"best1", 0x200, 1, false, 0, 3},
        {"best5sel", 0x200, 5, true, 0, 0},
        {"netstyle1", 0x2000, 1, false, 0, 0},
    };
    for (const CombinedCase& c : cases) {
        for (int u = 1; u <= 3; ++u)
            UnitSelected(u) = 1;
        // Unit 4 is the mobile of these runs, so it is left out of the selected stations.
        UnitSelected(4) = 0;
        CombNet = 1;
        CombMobile = 4;
        CombSize = int16_t(c.size);
        CombThresholdMode = 1;
        CombThresholds(1) = -107;
        CombThresholds(5) = -77;
        CombFixedRole = 0;
        IntfSI = c.lead;
        LegendKind = int16_t(c.legendKind);
        FillColor = 0x00FFFF;
        NetLineStyle = {175, 181, 129};
        CoverageLegendPosition = 0;
        // The common flags add up to 0x5003, so sum1sel runs with 0x5803 and netstyle1 with
        // 0x7003. Bit 0x1 goes with the data file: it is set in all rows, which is why Check is
        // told to expect the file name question.
        PlotFlags = c.flags | 0x1 | 0x2 | 0x1000 | 0x4000;
        // The selection takes two settings that must agree: this flag, with -1 for yes, and the
        // callback on the target that supplies the rectangle.
        UseSelection = c.selection ? -1 : 0;
        const bool sel = c.selection;
        // Check calls this once per thread count, so the target is built afresh inside. The flag
        // is captured by value.
        auto run = [this, sel] {
            CoverageTarget t = fx->Target();
            if (sel)
                t.selection = [](double& l, double& tp, double& w, double& h) {
                    // The edges are deliberately not all whole: the right edge falls at 13.5 + 61
                    // = 74.5 and the bottom at 9 + 70.5 = 79.5. How the run rounds them is thus
                    // part of the compared output.
                    l = 13.5; tp = 9; w = 61; h = 70.5;
                    return true;
                };
            return CombinedCoverage(t);
        };
        Check(QString::fromLatin1(c.name), run, true);
    }
}

// Runs each polar case twice from the same plot state, once with the engine whose bytes are
// recorded as goldens and once with the incremental one, which is held only to its own one-thread
// result.
TEST_F(IdentityTest, PolarOutputsAtEveryThreadCount)
{
    // A colorArea of 0 selects the rainbow in place of a single colour, and the loop below derives
    // the legend kind from it. The names are parts of folder names and golden keys.
    struct PolarCase {
        const char* name;
        int16_t areaStyle;
        int32_t colorArea;
        int flags;
        int16_t contour;
        float inc;
    };
    // The steps differ on purpose: 0.7 does not divide 360 evenly (514 steps reach 359.8), so the
    // contour case also covers a sweep whose last step misses the end angle.
    const PolarCase cases[] = {
        {"single", 1, 0x00FFFF, 0x1, 0, 1},
        {"rainbowblur", 1 | 4, 0, 0x1, 0, 1},
        {"netstyle", 1, 0, 0x2000 | 0x1, 0, 2},
        {"contour", 1 | 2, 0x00FF00, 0, 2, 0.7f},
    };
    for (const PolarCase& c : cases) {
        // Unit 2 is the station with the directional pattern and unit 4 the mobile; the third
        // value is the net.
        PlotUnits = {2, 4, 1};
        AztMin = 0; AztMax = 360; AztInc = c.inc;
        DMax = 1000; DMin = 0.01f;
        CovDir = 0; CovAntDraw = 0;
        ThresholdMode = 1;
        CovLow = -100; CovHigh = -80;
        AreaStyle = c.areaStyle;
        ColorArea = c.colorArea;
        Contour = c.contour;
        ColorContour = 0x000000;
        PlotFlags = c.flags;
        PatternFile = "dir.ant";
        AntAzt = 200; AntElv = 1;
        LegendKind = c.colorArea == 0 ? 1 : 0;
        NetLineStyle = {175, 181, 129};
        CoverageLegendPosition = 0;
        // The per-prefix per-point path gives the goldens; the incremental one is
        // checked across thread counts.
        LinkMarginEngine = [] {
            return LRnewCall([](const double* h, double* l, const double* ch, const double* cf, const std::uint8_t* pc,
                                PropParamsBlock* p) { return LRnewWithMethod(h, l, ch, cf, pc, p, kPerPointPerPrefix); });
        };
        Check(QString::fromLatin1(c.name), [] { return PolarCoverage(); }, (c.flags & 0x1) != 0);
        // Replaces the engine before the second Check while the rest of the state stays as set
        // above. The suffix keeps its folders apart from those of the first, and the final false
        // skips the goldens.
        LinkMarginEngine = [] { return LRnewCall(&LRnew); };
        Check(QString::fromLatin1(c.name) + "_incremental", [] { return PolarCoverage(); }, (c.flags & 0x1) != 0,
              false);
    }
}

namespace {

// Sets RunLevel 0 (or the pause) at the first event service after row `row` of
// the first station's pass is merged, as a timer firing then would.
struct RowWatch {
    // Counted from 0, so the default 2 is the third row.
    int row = 2;
    // Makes the action happen once per watch; later services return at once. It is set before the
    // action is called, so an action that leads to another service cannot repeat itself.
    bool fired = false;
    std::function<void()> action;
    void Install()
    {
        // An earlier run's grid would already hold values in the watched row and set the action
        // off at the first service.
        CombinedGrid = SignalGrid{};
        // The hook keeps a pointer to this object, so it has to be removed before the watch goes
        // out of scope.
        OperationHooks.ProcessEvents = [this] {
            // The run sizes the grid itself, so both bounds are tested before the cell is read:
            // column 40 must exist, and the row index must lie below the upper bound.
            if (fired || CombinedGrid.ub1 < 40 || CombinedGrid.ub2 <= row)
                return;
            if (CombinedGrid.at(40, row) != SignalNoValue) {
                fired = true;
                action();
            }
        };
    }
};

// The combined settings shared by the tests below. PlotFlags is not among them and must be set by
// the caller. A test that needs another lead or legend position changes it after this call.
void SetUpCombined()
{
    for (int u = 1; u <= 3; ++u)
        UnitSelected(u) = 1;
    UnitSelected(4) = 0;
    CombNet = 1;
    CombMobile = 4;
    CombSize = 1;
    CombThresholdMode = 1;
    CombThresholds(1) = -107;
    CombThresholds(5) = -77;
    IntfSI = 0;
    LegendKind = 1;
    FillColor = 0x00FFFF;
    CoverageLegendPosition = 1;
    UseSelection = 0;
}

}  // namespace

// Stops the same run at the same merged row, first with one thread and then with four, and
// requires the same picture and grid, and no trace of a finished run: no legend, no question, no
// log entry.
TEST_F(IdentityTest, StopAfterTheThirdRowEndsAsOneThreadDoes)
{
    SetUpCombined();
    PlotFlags = 0x1 | 0x1000;
    QImage pictures[2];
    SignalGrid grids[2];
    int legends = 0;
    for (int k = 0; k < 2; ++k) {
        SetCoverageThreads(k == 0 ? 1 : 4);
        fx->box->Cls();
        ClearPrompts();
        SetProgramFolder(root);
        QFile::remove(root + "/covlog.txt");
        // The position is noted so that the test can show a stopped run leaves the mobile where it
        // stood.
        const float lon = Units(4).lon, lat = Units(4).lat;
        RowWatch watch;
        watch.action = [] { RunLevel = 0; };
        watch.Install();
        CoverageTarget t = fx->Target();
        // Counts the legend instead of drawing it; the total must still be 0 after both runs.
        t.drawLegend = [&legends] { ++legends; };
        EXPECT_FALSE(CombinedCoverage(t));
        // Removed while the watch still exists, because the hook points into it.
        OperationHooks.ProcessEvents = nullptr;
        // Without this a run in which the watched row was never seen could not be told from one
        // that was stopped in time.
        EXPECT_TRUE(watch.fired);
        EXPECT_TRUE(StatusText.startsWith(QStringLiteral("Зупинено користувачем. Покриття намальоване лише частково")))
            << "the rows drawn are told as part of the coverage: " << StatusText.toStdString();
        EXPECT_EQ(legends, 0);
        EXPECT_TRUE(AskedPrompts().isEmpty());
        EXPECT_FALSE(QFile::exists(root + "/covlog.txt"));
        EXPECT_EQ(Units(4).lon, lon);
        EXPECT_EQ(Units(4).lat, lat);
        EXPECT_EQ(LastOrderedRunStats().workersRunning, 0);
        // A deep copy, as the next pass clears and redraws the same picture.
        pictures[k] = fx->box->Image.copy();
        grids[k] = CombinedGrid;
    }
    EXPECT_TRUE(pictures[0] == pictures[1]);
    EXPECT_TRUE(grids[0] == grids[1]);
    // Rows 0..2 were merged, row 3 was not.
    EXPECT_NE(grids[1].at(40, 2), SignalNoValue);
    // Workers may have computed rows ahead when the stop came. Those results must not reach the
    // grid, so the row after the last merged one still has no value.
    EXPECT_EQ(grids[1].at(40, 3), SignalNoValue);
}

// Draws once without a pause as the reference, then again with a pause after the third row. It
// checks that the call count comes to rest while paused and that the finished picture and grid
// equal the reference.
TEST_F(IdentityTest, PauseHoldsTheMergeAndTheWorkersThenFinishesTheSame)
{
    SetUpCombined();
    PlotFlags = 0x1000;
    SetCoverageThreads(4);
    fx->box->Cls();
    ASSERT_TRUE(CombinedCoverage());
    const QImage unpaused = fx->box->Image.copy();
    const SignalGrid grid = CombinedGrid;

    fx->box->Cls();
    KeepWithoutAsking = true;
    // Cleared after the reference run, so the count covers the paused run alone.
    fx->calls = 0;
    RowWatch watch;
    watch.action = [] { PauseFlag = true; };
    watch.Install();
    // While paused, the pause loop serves events: the workers must come to rest.
    int served = 0, settledAt = -1, callsSeen = -1;
    // The watch's hook is copied before it is wrapped, since the assignment below replaces it.
    auto base = OperationHooks.ProcessEvents;
    OperationHooks.ProcessEvents = [&] {
        // The watch runs first, so the service in which it sets the pause is already counted as
        // the first paused one.
        base();
        if (!PauseFlag)
            return;
        ++served;
        const int now = fx->calls;
        // The count is taken as settled at the first service, from the third on, that sees the
        // same number as the service before. With counts 900, 1100, 1200, 1200 it settles at the
        // fourth, at 1200.
        if (served >= 3 && now == callsSeen && settledAt < 0)
            settledAt = now;
        callsSeen = now;
        // The sixth paused service lifts the pause, whether or not the count has settled;
        // otherwise the run would wait for ever.
        if (served >= 6)
            PauseFlag = false;
    };
    ASSERT_TRUE(CombinedCoverage());
    OperationHooks.ProcessEvents = nullptr;
    EXPECT_GE(served, 6);
    // Fails if the count never stood still, as settledAt is then still -1. The limit that follows
    // is 29 rows of 96 cells, 2784 calls, against 9216 cells on the whole map.
    ASSERT_GT(settledAt, 0);
    // At most the look-ahead beyond the held row (rows of 96 cells, 6 x 4 + 2 slots).
    EXPECT_LE(settledAt, (3 + 6 * 4 + 2) * kCells);
    EXPECT_TRUE(fx->box->Image == unpaused);
    EXPECT_TRUE(CombinedGrid == grid);
}

// Uses an engine that fails on certain profile lengths and compares the messages by position, so
// they must come in the same order at both thread counts, not merely in the same number. The
// second half does the like for a polar run with the same engine still bound.
TEST_F(IdentityTest, EngineFailuresGiveTheSameMessagesAtOneAndFourThreads)
{
    SetUpCombined();
    PlotFlags = 0x1000;
    CoverageLegendPosition = 0;
    // The free-space engine failing on every profile of a length divisible by 11.
    LinkMarginEngine = [] {
        return LRnewCall([](const double* h, double* loss, const double*, const double*, const std::uint8_t*,
                            PropParamsBlock* p) {
            // The profile carries its number of steps in h[1] and the step length in h[2]. The
            // loss at step j goes to loss[3 + j], so for 12 steps the results fill loss[4] to
            // loss[15] and PathLoss repeats the last. Lengths 11, 22, 33 and so on return 1 before
            // anything is written.
            const int n = int(h[1]);
            if (n % 11 == 0)
                return 1;
            for (int j = 1; j <= n; ++j)
                loss[3 + j] = CoverageFixture::FreeSpace(p->Frequency, j * h[2] / 1000.0);
            p->PathLoss = loss[3 + n];
            return 0;
        });
    };
    QList<PromptRequest> asked[2];
    SignalGrid grids[2];
    QImage pictures[2];
    for (int k = 0; k < 2; ++k) {
        SetCoverageThreads(k == 0 ? 1 : 4);
        fx->box->Cls();
        ClearPrompts();
        KeepWithoutAsking = true;
        EXPECT_TRUE(CombinedCoverage());
        asked[k] = AskedPrompts();
        grids[k] = CombinedGrid;
        pictures[k] = fx->box->Image.copy();
    }
    // A run with hardly any failures would prove little, so more than ten are required.
    ASSERT_GT(asked[0].size(), 10);
    // Must be an assertion: the loop below indexes both lists by the length of the first.
    ASSERT_EQ(asked[0].size(), asked[1].size());
    for (int i = 0; i < asked[0].size(); ++i)
        EXPECT_EQ(asked[0][i].text, asked[1][i].text);
    EXPECT_TRUE(grids[0] == grids[1]);
    EXPECT_TRUE(pictures[0] == pictures[1]);

    // A polar radial whose engine run fails: the same message per radial, and the
    // radial is not covered.
    PlotUnits = {1, 4, 1};
    AztMin = 0; AztMax = 360; AztInc = 5;
    DMax = 1000; DMin = 0.01f;
    CovDir = 0; CovAntDraw = 0; ThresholdMode = 1; CovLow = -107; CovHigh = -77;
    AreaStyle = 1; ColorArea = 0x00FFFF; Contour = 0; PlotFlags = 0; PatternFile = "omni.ant";
    for (int k = 0; k < 2; ++k) {
        SetCoverageThreads(k == 0 ? 1 : 4);
        fx->box->Cls();
        ClearPrompts();
        KeepWithoutAsking = true;
        PolarCoverage();
        asked[k] = AskedPrompts();
        pictures[k] = fx->box->Image.copy();
    }
    // At least one radial must have failed, or the equal counts and pictures below would say
    // nothing about failures.
    ASSERT_GT(asked[0].size(), 0);
    EXPECT_EQ(asked[0].size(), asked[1].size());
    EXPECT_TRUE(pictures[0] == pictures[1]);
}

// Checks the forced and the default thread count, then drives RunOrdered directly with small jobs:
// one ended early by its merge and one whose compute throws.
TEST(CoverageThreads, EnvironmentValueAndItsLimits)
{
    SetCoverageThreads(3);
    EXPECT_EQ(CoverageThreads(), 3);
    // Zero means no forced count; the default found instead must lie between 1 and the maximum.
    SetCoverageThreads(0);
    EXPECT_GE(CoverageThreads(), 1);
    EXPECT_LE(CoverageThreads(), kMaxCoverageThreads);
    // A run that ends early leaves no worker behind.
    OrderedRunRecord run;
    run.items = 50;
    run.threads = 4;
    run.window = 3;
    // Atomic because several workers add to it at once.
    std::atomic<int> computed{0};
    run.compute = [&](int, int) { ++computed; };
    // The merge of item 5 answers false and ends the run. Items 0 to 5 have been merged by then,
    // so RunOrdered returns 6: the item that ended it counts.
    run.merge = [](int item) { return item < 5; };
    EXPECT_EQ(RunOrdered(run), 6);
    EXPECT_EQ(LastOrderedRunStats().workersRunning, 0);
    // Workers may run ahead of the merge by no more than the window, so at most 6 + 3 = 9 of the
    // 50 items are computed.
    EXPECT_LE(computed.load(), 6 + 3);
    // A failure of a worker comes out at its item's merge.
    run.compute = [](int item, int) {
        if (item == 7)
            throw std::runtime_error("x");
    };
    // Always goes on, so only the exception from item 7 can end this second run, which reuses the
    // item count, threads and window set above.
    run.merge = [](int) { return true; };
    EXPECT_THROW(RunOrdered(run), std::runtime_error);
    EXPECT_EQ(LastOrderedRunStats().workersRunning, 0);
}

namespace {

// A Stop pressed through the event loop: a posted event that, at each service of
// the loop, waits for its moment and then asks the running operation to stop.
// No timer: it fires at the first service at which `when` holds.
struct PostedStop {
    // Asked at each service of the event loop; it must be set before Post is called.
    std::function<bool()> when;
    bool fired = false;
    QObject context;   // pending posts go with it

    void Post()
    {
        // A zero delay queues the call for the next service of the loop. If the moment has not
        // come, the call posts itself again; once it has fired, nothing is posted any more. The
        // lambda holds a pointer to this struct, which is why it is tied to the context object.
        QTimer::singleShot(0, &context, [this] {
            if (!when()) {
                Post();
                return;
            }
            fired = true;
            RunLevel = 0;
        });
    }
};

}  // namespace

TEST_F(IdentityTest, TheEventLoopIsServedDuringACombinedRun)
{
    // No event hook: the run serves the event loop itself, and a Stop it serves
    // counts, be it at the first service of the run or at the last one, which the
    // operation frame makes as it ends.
    const bool kRunning = true, kEnding = false;
    const struct {
        bool polar;
        bool running;
    } cases[] = {{false, kRunning}, {false, kEnding}, {true, kRunning}, {true, kEnding}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.polar ? "polar" : "combined") + (c.running ? ", first service" : ", last service"));
        SetUpCombined();
        PlotFlags = 0;
        PlotUnits = {2, 4, 1};
        AztMin = 0; AztMax = 360; AztInc = 5;
        DMax = 1000; DMin = 0.01f;
        CovDir = 0; CovAntDraw = 0; ThresholdMode = 1; CovLow = -107; CovHigh = -77;
        AreaStyle = 1; ColorArea = 0x00FFFF; Contour = 0; PatternFile = "omni.ant";
        SetCoverageThreads(2);
        LinkMarginEngine = [] { return LRnewCall(&LRnew); };
        OperationHooks.ProcessEvents = nullptr;
        KeepWithoutAsking = true;
        PostedStop stop;
        // RunLevel is nonzero only while an operation runs, so this holds at the first service
        // inside the run.
        if (c.running)
            stop.when = [] { return RunLevel != 0; };
        else
            stop.when = [] { return StatusText == QStringLiteral("Завершено."); };
        stop.Post();
        // Both moments must make the run answer false, even the late one, where the coverage is
        // already complete.
        EXPECT_FALSE(c.polar ? PolarCoverage() : CombinedCoverage());
        EXPECT_TRUE(stop.fired);
        if (c.running)   // stopped while drawing: what is drawn is told as part of the coverage
            EXPECT_TRUE(StatusText.startsWith(QStringLiteral("Зупинено користувачем. Покриття намальоване лише частково")))
                << StatusText.toStdString();
        else   // the coverage drawn whole, the stop served as the frame ends
            EXPECT_EQ(StatusText, QStringLiteral("Зупинено користувачем."));
        EXPECT_EQ(LastOrderedRunStats().workersRunning, 0);
        EXPECT_EQ(RunLevel, 0);
    }
}

namespace {

// Plot state that no run fed a record may read: every value a run could take
// from it is wrong, and the flags ask for frames, a data file and a sound.
void SpoilPlotState()
{
    // The values clash with each other or with any real run: an azimuth step of 0, a least
    // distance of 999 above a greatest of 0.001, units numbered 0. Reading even one of them would
    // change the picture or stop the run.
    PlotUnits = {0, 0, 0};
    AztMin = 17; AztMax = 18; AztInc = 0;
    DMax = 0.001f; DMin = 999;
    CovDir = 1; CovAntDraw = 1;
    ThresholdMode = 3; CovLow = 500; CovHigh = 600;
    AreaStyle = 0; ColorArea = 0x123456; Contour = 2; ColorContour = 0x00FF00;
    PlotFlags = 0x1 | 0x2 | 0x100 | 0x400 | 0x4000;
    PatternFile = "none.ant"; AntAzt = 90; AntElv = 45;
    CombNet = 0; CombMobile = 0; CombSize = 7; CombThresholdMode = 2; CombFixedRole = 1;
    for (int i = 0; i < 8; ++i)
        CombThresholds(i) = 1;
    IntfSI = 50; UseSelection = -1;
    LegendKind = 3; FillColor = 0x0000FF; CoverageLegendPosition = 0;
    NetLineStyle = {0, 0, 0};
    RainbowNbCol = 3;
    LevelPalette.fill(qRgb(1, 2, 3));
    MaxPflPts = 3;
    // Covers all units, so a run that looks up a station's selection or antenna here, not in its
    // record, is found out.
    for (int u = 1; u <= UnitSelected.Upper(); ++u) {
        UnitSelected(u) = 0;
        UnitAntennaFile(u) = "none.ant";
        UnitAntennaAzimuth(u) = 0;
        UnitAntennaTilt(u) = 0;
    }
    CoverageTextName = "spoilt.txt";
    // Differs from the 3 threads that the records ask for.
    SetCoverageThreads(5);
}

// Puts back, at the end of a test, the plot state that SpoilPlotState changes, so
// that the tests after it in the same program start from what they expect.
class PlotStateKeeper {
public:
    // Copies the values as they stand, so the object has to be made before the test changes any of
    // them. A variable added to SpoilPlotState needs a field, a line here and a line in the
    // destructor.
    PlotStateKeeper()
    {
        plotUnits_ = PlotUnits;
        aztMin_ = AztMin;
        aztMax_ = AztMax;
        aztInc_ = AztInc;
        dMax_ = DMax;
        dMin_ = DMin;
        covDir_ = CovDir;
        covAntDraw_ = CovAntDraw;
        thresholdMode_ = ThresholdMode;
        covLow_ = CovLow;
        covHigh_ = CovHigh;
        areaStyle_ = AreaStyle;
        colorArea_ = ColorArea;
        contour_ = Contour;
        colorContour_ = ColorContour;
        plotFlags_ = PlotFlags;
        patternFile_ = PatternFile;
        antAzt_ = AntAzt;
        antElv_ = AntElv;
        combNet_ = CombNet;
        combMobile_ = CombMobile;
        combSize_ = CombSize;
        combThresholdMode_ = CombThresholdMode;
        combFixedRole_ = CombFixedRole;
        intfSI_ = IntfSI;
        useSelection_ = UseSelection;
        legendKind_ = LegendKind;
        fillColor_ = FillColor;
        legendPosition_ = CoverageLegendPosition;
        netLineStyle_ = NetLineStyle;
        rainbowNbCol_ = RainbowNbCol;
        levelPalette_ = LevelPalette;
        maxPflPts_ = MaxPflPts;
        coverageTextName_ = CoverageTextName;
        for (int i = 0; i < 8; ++i)
            combThresholds_[i] = CombThresholds(i);
    }
    // Runs on any way out of the test, including a failed ASSERT, which returns early.
    ~PlotStateKeeper()
    {
        PlotUnits = plotUnits_;
        AztMin = aztMin_;
        AztMax = aztMax_;
        AztInc = aztInc_;
        DMax = dMax_;
        DMin = dMin_;
        CovDir = covDir_;
        CovAntDraw = covAntDraw_;
        ThresholdMode = thresholdMode_;
        CovLow = covLow_;
        CovHigh = covHigh_;
        AreaStyle = areaStyle_;
        ColorArea = colorArea_;
        Contour = contour_;
        ColorContour = colorContour_;
        PlotFlags = plotFlags_;
        PatternFile = patternFile_;
        AntAzt = antAzt_;
        AntElv = antElv_;
        CombNet = combNet_;
        CombMobile = combMobile_;
        CombSize = combSize_;
        CombThresholdMode = combThresholdMode_;
        CombFixedRole = combFixedRole_;
        IntfSI = intfSI_;
        UseSelection = useSelection_;
        LegendKind = legendKind_;
        FillColor = fillColor_;
        CoverageLegendPosition = legendPosition_;
        NetLineStyle = netLineStyle_;
        RainbowNbCol = rainbowNbCol_;
        LevelPalette = levelPalette_;
        MaxPflPts = maxPflPts_;
        CoverageTextName = coverageTextName_;
        for (int i = 0; i < 8; ++i)
            CombThresholds(i) = combThresholds_[i];
    }

private:
    // The field types follow the globals. Stripping reference and const gives a field that holds
    // its own copy and can be filled in the constructor body; a reference would merely follow the
    // global as it changes.
    std::remove_cvref_t<decltype(PlotUnits)> plotUnits_;
    std::remove_cvref_t<decltype(AztMin)> aztMin_;
    std::remove_cvref_t<decltype(AztMax)> aztMax_;
    std::remove_cvref_t<decltype(AztInc)> aztInc_;
    std::remove_cvref_t<decltype(DMax)> dMax_;
    std::remove_cvref_t<decltype(DMin)> dMin_;
    std::remove_cvref_t<decltype(CovDir)> covDir_;
    std::remove_cvref_t<decltype(CovAntDraw)> covAntDraw_;
    std::remove_cvref_t<decltype(ThresholdMode)> thresholdMode_;
    std::remove_cvref_t<decltype(CovLow)> covLow_;
    std::remove_cvref_t<decltype(CovHigh)> covHigh_;
    std::remove_cvref_t<decltype(AreaStyle)> areaStyle_;
    std::remove_cvref_t<decltype(ColorArea)> colorArea_;
    std::remove_cvref_t<decltype(Contour)> contour_;
    std::remove_cvref_t<decltype(ColorContour)> colorContour_;
    std::remove_cvref_t<decltype(PlotFlags)> plotFlags_;
    std::remove_cvref_t<decltype(PatternFile)> patternFile_;
    std::remove_cvref_t<decltype(AntAzt)> antAzt_;
    std::remove_cvref_t<decltype(AntElv)> antElv_;
    std::remove_cvref_t<decltype(CombNet)> combNet_;
    std::remove_cvref_t<decltype(CombMobile)> combMobile_;
    std::remove_cvref_t<decltype(CombSize)> combSize_;
    std::remove_cvref_t<decltype(CombThresholdMode)> combThresholdMode_;
    std::remove_cvref_t<decltype(CombFixedRole)> combFixedRole_;
    std::remove_cvref_t<decltype(IntfSI)> intfSI_;
    std::remove_cvref_t<decltype(UseSelection)> useSelection_;
    std::remove_cvref_t<decltype(LegendKind)> legendKind_;
    std::remove_cvref_t<decltype(FillColor)> fillColor_;
    std::remove_cvref_t<decltype(CoverageLegendPosition)> legendPosition_;
    std::remove_cvref_t<decltype(NetLineStyle)> netLineStyle_;
    std::remove_cvref_t<decltype(RainbowNbCol)> rainbowNbCol_;
    std::remove_cvref_t<decltype(LevelPalette)> levelPalette_;
    std::remove_cvref_t<decltype(MaxPflPts)> maxPflPts_;
    std::remove_cvref_t<decltype(CoverageTextName)> coverageTextName_;
    // The type comes from a call, which may yield a reference, and an array of references is not
    // allowed; hence the stripping here too. The eight elements match the loops over 0 to 7.
    std::remove_cvref_t<decltype(CombThresholds(0))> combThresholds_[8];
};

}  // namespace

// A run fed an explicit record reads nothing of the plot state: with that state
// spoilt it draws what the same values drew through the state.
TEST_F(IdentityTest, AnExplicitRecordRunsWithNoPlotStateSet)
{
    // Declared first, so it saves the state before the first case touches it and restores it last.
    const PlotStateKeeper keeper;
    // A copy taken before any spoiling, used by both halves of each case, since SpoilPlotState
    // overwrites the global palette.
    const auto palette = LevelPalette;
    struct Case {
        const char* name;
        bool polar;
        int flags;
        int16_t areaStyle;
        int32_t colour;   // single fill colour; 0 = rainbow
        int16_t contour;
    };
    const Case cases[] = {
        {"polar rainbow blur", true, 0, 1 | 4, 0, 0},
        {"polar net style contour", true, 0x2000, 1, 0, 2},
        {"combined best station", false, 0x200 | 0x1000, 1, 0x00FFFF, 0},
        {"combined rainbow selection", false, 0x1000, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Through the plot state.
        SetCoverageThreads(2);
        // These have to be set in each round, because the previous case ended with the state
        // spoilt.
        RainbowNbCol = 10;
        LevelPalette = palette;
        MaxPflPts = 2000;
        NetLineStyle = {175, 181, 129};
        CoverageLegendPosition = 0;
        PlotFlags = c.flags;
        UseSelection = c.polar ? 0 : -1;
        // Shared by both halves, so the rectangle is the same through the state and through the
        // record.
        auto selection = [](double& l, double& tp, double& w, double& h) {
            l = 13.5; tp = 9; w = 61; h = 70.5;
            return true;
        };
        if (c.polar) {
            PlotUnits = {2, 4, 1};
            AztMin = 10; AztMax = 350; AztInc = 2;
            DMax = 1000; DMin = 0.01f;
            CovDir = 0; CovAntDraw = 0; ThresholdMode = 1; CovLow = -100; CovHigh = -80;
            AreaStyle = c.areaStyle; ColorArea = c.colour; Contour = c.contour; ColorContour = 0x000000;
            PatternFile = "dir.ant"; AntAzt = 200; AntElv = 1;
            LegendKind = c.colour == 0 ? 1 : 0;
        } else {
            for (int u = 1; u <= 3; ++u)
                UnitSelected(u) = 1;
            UnitSelected(4) = 0;
            // Written again for each combined case, as the spoiling of the case before replaced
            // the antenna names and angles.
            UnitAntennaFile(2) = "dir.ant"; UnitAntennaAzimuth(2) = 240; UnitAntennaTilt(2) = 2;
            CombNet = 1; CombMobile = 4; CombSize = 3; CombThresholdMode = 1;
            CombThresholds(1) = -107; CombThresholds(5) = -77; CombFixedRole = 0;
            IntfSI = 2; FillColor = c.colour; LegendKind = c.colour == 0 ? 1 : 0;
        }
        fx->box->Cls();
        KeepWithoutAsking = true;
        CoverageTarget t = fx->Target();
        t.selection = selection;
        ASSERT_TRUE(c.polar ? PolarCoverage() : CombinedCoverage(t));
        // Picture and grid are copied before the second run, which draws into the same picture box
        // and fills the same grid.
        const QImage viaState = fx->box->Image.copy();
        const SignalGrid gridViaState = CombinedGrid;

        // Through a record written out here, the state spoilt.
        SpoilPlotState();
        fx->box->Cls();
        KeepWithoutAsking = true;
        ClearPrompts();
        // If the run obeyed the spoilt flags, its frames would land below this folder, where the
        // last check looks for them. An old frames folder is removed so it cannot be mistaken for
        // a new one.
        SetProgramFolder(root);
        QDir(root + "/frames001").removeRecursively();
        bool ok = false;
        if (c.polar) {
            PolarRun run;
            // The numbers repeat those of the polar branch above and must change together with
            // them; a difference would show up as a picture mismatch that has nothing to do with
            // the plot state.
            run.unitA = 2; run.unitB = 4; run.net = 1;
            run.aztMin = 10; run.aztMax = 350; run.aztInc = 2;
            run.dMax = 1000; run.dMin = 0.01f;
            run.direction = 0; run.thresholdMode = 1; run.low = -100; run.high = -80;
            run.areaStyle = c.areaStyle; run.areaColour = c.colour; run.contour = c.contour; run.contourColour = 0;
            run.flags = c.flags;
            run.netLineStyle = {175, 181, 129};
            run.patternFile = "dir.ant"; run.antennaAzimuth = 200; run.antennaTilt = 1;
            run.levels = 10; run.palette = palette;
            run.legendKind = c.colour == 0 ? 1 : 0;
            run.maxProfilePoints = 2000;
            run.threads = 3;
            ok = PolarCoverage(run, fx->Target(), CurrentFeedback());
        } else {
            CombinedRun run;
            run.mobile = 4; run.net = 1;
            // Indexed by unit number with slot 0 unused, so units 1 to 3 are stations and 4 is
            // not.
            run.selected = {0, 1, 1, 1, 0};
            // Five entries give slots 0 to 4, all with the plain antenna, after which unit 2 gets
            // the pattern, azimuth 240 and tilt 2 that the state half uses.
            run.antennas.resize(5, {"omni.ant", 0, 0});
            run.antennas[2] = {"dir.ant", 240, 2};
            run.cellSize = 3; run.useSelection = true; run.flags = c.flags; run.lead = 2;
            run.thresholdMode = 1;
            run.thresholds[1] = -107; run.thresholds[5] = -77;
            run.netLineStyle = {175, 181, 129};
            run.legendKind = c.colour == 0 ? 1 : 0; run.fillColour = c.colour;
            run.levels = 10; run.palette = palette;
            // One more than the 2 threads of the first half, so the comparison also spans two
            // thread counts.
            run.threads = 3;
            CoverageTarget target = fx->Target();
            target.selection = selection;
            ok = CombinedCoverage(run, target, CurrentFeedback());
        }
        EXPECT_TRUE(ok);
        EXPECT_TRUE(fx->box->Image == viaState);
        if (!c.polar)
            EXPECT_TRUE(CombinedGrid == gridViaState);
        // The spoilt flags ask for a data file and frames; a question or a frames folder would
        // show that they had been read.
        EXPECT_TRUE(AskedPrompts().isEmpty());
        EXPECT_FALSE(QDir(root + "/frames001").exists());
    }
}

// The engine library bound as the program binds it: every worker calls the model
// through its own per-run engine context. The outputs are byte for byte those of
// fresh calls of the same model (the linked LRnew) at every thread count.
TEST_F(IdentityTest, TheEngineContextGivesTheBytesOfFreshCalls)
{
    EngineFolder = QStringLiteral(OVX_PROGRAM_DIR);
    // Drops a library loaded earlier, so the lookup below is made in the folder just set.
    EngineUnload();
    if (EngineExport(kEngineExportLRnewInContext) == nullptr)
        GTEST_SKIP() << "the engine library is not in " << OVX_PROGRAM_DIR;
    // Builds on the shared settings and then overrides some of them, so the order matters. The
    // flags include 0x1, as do the polar ones, which is why each run below is told to expect a
    // data file.
    const auto setUpCombined = [] {
        SetUpCombined();
        CombFixedRole = 0;
        IntfSI = 3;
        CoverageLegendPosition = 0;
        PlotFlags = 0x200 | 0x1 | 0x2 | 0x1000 | 0x4000;
    };
    const auto setUpPolar = [] {
        PlotUnits = {2, 4, 1};
        AztMin = 0; AztMax = 360; AztInc = 1;
        DMax = 1000; DMin = 0.01f;
        CovDir = 0; CovAntDraw = 0;
        ThresholdMode = 1;
        CovLow = -100; CovHigh = -80;
        AreaStyle = 1 | 4;
        ColorArea = 0;
        Contour = 0;
        PlotFlags = 0x1;
        PatternFile = "dir.ant";
        AntAzt = 200; AntElv = 1;
        LegendKind = 1;
        CoverageLegendPosition = 0;
    };
    // The settings are apart from the run because they are applied once, while the run is repeated
    // with different engines and thread counts.
    struct Kind {
        const char* name;
        std::function<void()> setUp;
        std::function<bool()> run;
    };
    const Kind kinds[] = {
        {"combined", setUpCombined, [this] { return CombinedCoverage(fx->Target()); }},
        {"polar", setUpPolar, [] { return PolarCoverage(); }},
    };
    for (const Kind& k : kinds) {
        k.setUp();
        SetCoverageThreads(1);
        // The reference: the linked model called directly, on one thread.
        LinkMarginEngine = [] { return LRnewCall(&LRnew); };
        const auto fresh = Run(k.run, root + "/fresh_" + k.name, true);
        // With no engine set here, the run uses the program's own binding to the library.
        LinkMarginEngine = nullptr;
        // Compares the context runs with one another across the thread counts; there are no
        // goldens for them, as the fresh calls are the measure.
        Check(QStringLiteral("context_") + k.name, k.run, true, false);
        // Runs at the thread count that Check left, the last in kThreadCounts, so the comparison
        // with the fresh calls is also one of many workers against one thread.
        const auto viaContext = Run(k.run, root + "/context1_" + k.name, true);
        // Checked before the loop, where at() throws if a file of the reference is absent by name.
        ASSERT_EQ(fresh.size(), viaContext.size()) << k.name;
        for (const auto& [file, bytes] : fresh)
            EXPECT_TRUE(bytes == viaContext.at(file)) << k.name << ": " << file.toStdString() << " differs";
    }
    // Folder and library are both let go so that later tests do not run on this binding.
    EngineFolder.clear();
    EngineUnload();
}
