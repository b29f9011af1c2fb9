// The coverage data file question goes through the operation feedback: a test
// object answers it, no window opens and nothing reaches the prompt sink; the
// question keeps its texts. Without an object of its own a run asks the prompt sink.
#include "coveragefixture.h"

#include "coverage/plots/polarcoverage.h"
#include "coverage/studies/combined.h"
#include "coverage/studies/runservices.h"
#include "network/netproject.h"
#include "platform/codepage.h"
#include "platform/promptsink.h"
#include "render/keep.h"
#include "render/legend.h"
#include "render/settings_vars.h"
#include "runtime/feedback.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "shell/startup_settings.h"
#include "testing/fulldisk.h"
#include "testing/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Answers every file question with one path and records the questions.
struct AnsweringFeedback : OperationFeedback {
    // Returned for every question. An object that never sets it hands back a null string, which
    // the polar test uses as the user's cancel.
    QString answer;
    QList<SaveFileQuestion> asked;
    QString ChooseSaveFile(const SaveFileQuestion& q) override
    {
        asked.append(q);
        // Nothing on screen while the computation asks.
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                    std::none_of(QApplication::topLevelWidgets().cbegin(), QApplication::topLevelWidgets().cend(),
                                 [](QWidget* w) { return w->isVisible(); }));
        return answer;
    }
};

// SetUp only prepares the folder and the shared globals. Each test then calls PolarSetUp or
// CombinedSetUp to build the map and the inputs, so fx is null until one of them has run.
struct FeedbackTest : ::testing::Test {
    std::unique_ptr<CoverageFixture> fx;
    QString folder;
    void SetUp() override
    {
        folder = scratchDir() + "/feedback";
        // Files of an earlier run must go, or a check that a data file exists could pass on a
        // stale one.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        KeepWithoutAsking = true;
        ClearPrompts();
        SetStatus("");
    }
    void TearDown() override
    {
        // A global that outlives the test object, so it is put back for the tests that run next in
        // this process.
        KeepWithoutAsking = false;
        fx.reset();
    }
    void PolarSetUp()
    {
        fx = std::make_unique<CoverageFixture>(129, 2);
        BindCoverageServices();
        SetProgramFolder(folder);
        PlotUnits = {1, 2, 1};
        AztMin = 0; AztMax = 360; AztInc = 10;
        DMax = 1000; DMin = 0.01f;
        CovDir = 0; CovAntDraw = 0;
        ThresholdMode = 1;
        AreaStyle = 1;
        ColorArea = 0x00FFFF;
        Contour = 0;
        PlotFlags = 0x1;   // the data file
        PatternFile = "omni.ant";
        AntAzt = 0; AntElv = 0;
        CoverageLegendPosition = 0;
        LegendKind = 0;
        // The low threshold is set from the free-space loss at 100 MHz and 30 km, so the covered
        // disc should end about 30 km from the station. The high one lies 40 above it.
        CovLow = float(-107 + (147 - CoverageFixture::FreeSpace(100, 30)));
        CovHigh = CovLow + 40;
        // Keeps the offer of a grey redraw out of the run; it would be counted among the prompts
        // that the test expects to be absent.
        SaveIniSetting("NotAskGray", "1");
        CoverageTextName.clear();
    }
    void CombinedSetUp()
    {
        fx = std::make_unique<CoverageFixture>(64, 3);
        BindCoverageServices();
        SetProgramFolder(folder);
        CoverageFileName.clear();
        CoverageTextName.clear();
        // Stations 1 and 2 stand on one row, 32 pixels apart. Unit 3 is the mobile (CombMobile)
        // and so stays unselected below.
        fx->Place(1, 16, 32);
        fx->Place(2, 48, 32);
        fx->Place(3, 5, 60);
        UnitSelected(1) = 1;
        UnitSelected(2) = 1;
        UnitSelected(3) = 0;
        CombNet = 1;
        CombMobile = 3;
        CombSize = 1;
        CombThresholdMode = 1;
        CombThresholds(1) = -107;
        CombThresholds(5) = -67;
        CombFixedRole = 0;
        UseSelection = 0;
        IntfSI = 0;
        PlotFlags = 0x1;   // the data file
        LegendKind = 0;
        FillColor = 0x00FFFF;
        CoverageLegendPosition = 0;
    }
};

}  // namespace

TEST_F(FeedbackTest, PolarDataFileQuestionAnsweredWithoutAWindow)
{
    PolarSetUp();
    AnsweringFeedback answers;
    answers.answer = folder + "/polar.txt";
    {
        // PolarCoverage takes no feedback argument; it finds the object through this scope. The
        // object is declared outside the braces because it must outlive the scope and is read
        // after it.
        FeedbackScope scope(answers);
        ASSERT_TRUE(PolarCoverage());
    }
    ASSERT_EQ(answers.asked.size(), 1);
    EXPECT_EQ(answers.asked[0].initialPath, QStringLiteral("CoverageData.txt"));
    EXPECT_EQ(answers.asked[0].title, QStringLiteral("Зберегти дані покриття"));
    EXPECT_EQ(answers.asked[0].filterDescription, QStringLiteral("Text file (TXT)"));
    EXPECT_EQ(answers.asked[0].filterPattern, QStringLiteral("*.txt"));
    EXPECT_EQ(answers.asked[0].defaultExtension, QStringLiteral("txt"));
    EXPECT_TRUE(AskedPrompts().isEmpty());
    const QString text = Cp1251ToString(readBytes(answers.answer));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Azimuth(deg)\tDistance(Km)"))) << text.left(60).toStdString();

    // A cancel writes nothing; the default feedback (no scope) asks the prompt sink.
    AnsweringFeedback cancels;
    {
        FeedbackScope scope(cancels);
        // The run still succeeds: declining the data file does not fail the coverage.
        ASSERT_TRUE(PolarCoverage());
    }
    EXPECT_EQ(cancels.asked.size(), 1);
    fx->box->Cls();
    const QString viaSink = folder + "/sink.txt";
    // Queued before the call, since the sink must have its answer ready when the question comes up
    // inside the run.
    QueuePromptText(viaSink);
    ASSERT_TRUE(PolarCoverage());
    // Exactly one, because the two scoped runs above left nothing in the sink.
    EXPECT_EQ(AskedPrompts().size(), 1);
    EXPECT_TRUE(QFile::exists(viaSink));
}

TEST_F(FeedbackTest, CombinedDataFileQuestionAnsweredWithoutAWindow)
{
    CombinedSetUp();
    AnsweringFeedback answers;
    answers.answer = folder + "/combined.txt";
    {
        FeedbackScope scope(answers);
        ASSERT_TRUE(CombinedCoverage());
    }
    ASSERT_EQ(answers.asked.size(), 1);
    EXPECT_EQ(answers.asked[0].initialPath, QStringLiteral("CoverageData.txt"));
    EXPECT_EQ(answers.asked[0].title, QStringLiteral("Зберегти дані покриття"));
    EXPECT_EQ(answers.asked[0].filterDescription, QStringLiteral("Текстовий файл (TXT)"));
    EXPECT_TRUE(AskedPrompts().isEmpty());
    // An empty or unwritten file would split into a single piece, so the size check below stops
    // the test before the heading is read.
    const QStringList lines = Cp1251ToString(readBytes(answers.answer)).split("\r\n");
    ASSERT_GT(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Діапазон\t")));
}

// On a full disk neither data file is torn: the old file stays as it was, and the
// failure is said (through the feedback, here the prompt sink) instead of "written".
TEST_F(FeedbackTest, DataFilesOnAFullDiskKeepTheOldFileAndSaySo)
{
    struct Case {
        const char* name;
        bool polar;
    } cases[] = {{"polar", true}, {"combined", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old fixture must be gone before the next is built. Plain assignment would construct
        // the new one first, and the old one's destructor would then undo global state the new one
        // had just set.
        fx.reset();
        if (c.polar)
            PolarSetUp();
        else
            CombinedSetUp();
        // The count of messages below is for this case alone.
        ClearPrompts();
        testsupport::FullDisk disk;
        const QString path = disk.dir() + "/CoverageData.txt";
        const QByteArray old = "old coverage data\r\n" + QByteArray(500, 'o');
        ASSERT_TRUE(writeBytes(path, old));
        // Filled only after the old file is written, which itself needs room.
        disk.fill();
        AnsweringFeedback answers;
        answers.answer = path;
        {
            FeedbackScope scope(answers);
            // True even though the file could not be written: the coverage itself is complete.
            ASSERT_TRUE(c.polar ? PolarCoverage() : CombinedCoverage());
        }
        ASSERT_EQ(answers.asked.size(), 1);
        EXPECT_EQ(readBytes(path), old);
        QStringList said;
        for (const PromptRequest& r : AskedPrompts())
            said << r.text;
        ASSERT_EQ(said.size(), 1) << said.join(" | ").toStdString();
        EXPECT_TRUE(said[0].startsWith(QStringLiteral("Не вдається записати файл ") + path + "\r\n"))
            << said[0].toStdString();
        // Strictly longer than the heading and path, so a reason must follow the line break.
        EXPECT_GT(said[0].size(), (QStringLiteral("Не вдається записати файл ") + path + "\r\n").size());
        // Hidden files are listed too, so a temporary file left by the failed write would show up
        // here.
        const QStringList left = QDir(disk.dir()).entryList(QDir::Files | QDir::Hidden);
        // When disk.real() is false, the filter drops .filler and the data file alone is expected.
        EXPECT_EQ(left, QStringList({".filler", "CoverageData.txt"}).filter(disk.real() ? "" : "Coverage"));
    }
}
