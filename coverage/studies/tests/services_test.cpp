// Run services, level sums, signal grid bytes and antenna outlines.
#include "coveragefixture.h"

#include "coverage/studies/addlevels.h"
#include "coverage/studies/outlines.h"
#include "coverage/studies/runservices.h"
#include "platform/codepage.h"
#include "platform/promptsink.h"
#include "picture/signalgrid.h"
#include "runtime/settings.h"
#include "runtime/uitext/uitext.h"
#include "shell/startup_settings.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace testsupport;

TEST(AddLevels, PrintedExamplesAndRange)
{
    // Two equal values sum 60 lower (20 log10 2 = 6.02 dB); a sum below -32768
    // leaves the 16-bit range and gives 0, one that reaches -32768 stays.
    struct Case { int a, b, want; };
    // In 100 and 160 the values are tenths of a dB, lower meaning stronger: 10^(-10/20) +
    // 10^(-16/20) = 0.316 + 0.158 = 0.475, which is 6.5 dB, so 65. With 20000 and -300 the weaker
    // term is too small to move the result.
    for (const Case c : {Case{100, 100, 40}, Case{100, 160, 65}, Case{0, 0, -60}, Case{20000, -300, -300},
                         Case{20000, 20000, 19940}, Case{-32708, -32708, -32768}, Case{-32709, -32709, 0},
                         Case{-32768, -32768, 0}, Case{-32768, 20000, -32768}, Case{20000, -32768, -32768},
                         Case{-32768, 32767, -32768}, Case{32767, 32767, 32707}})
        EXPECT_EQ(AddLevels(int16_t(c.a), int16_t(c.b)), c.want) << c.a << " " << c.b;
}

TEST(SignalGridFile, BytesReadByPythonStruct)
{
    if (!haveTool("python3"))
        GTEST_SKIP() << "python3 missing";
    const QString file = scratchDir() + "/grid.sig";
    SignalGridRecord info;
    info.DisplayUnit = 1;
    info.ReferenceGain = 147.5f;
    info.FrequencyMHz = 100;
    info.ThresholdDbm = -107;
    info.ValueOffset = -20;
    info.Width = 3;
    info.Height = 2;
    info.CellStep = 5;
    SignalGrid g;
    ASSERT_TRUE(g.Resize(3, 2));
    // Both loops include their end, so a grid resized to 3 by 2 holds 4 * 3 = 12 cells, and each
    // cell gets a value that tells its column and row apart.
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 3; ++i)
            g.at(i, j) = int16_t(i + 10 * j - 5);
    SaveSignalGrid(file, info, g);
    EXPECT_EQ(info.Mark, 23130);
    // An independent reader pins the layout: little-endian without padding, a 30-byte header (two
    // shorts, five floats, three shorts), then 12 two-byte cells, 54 bytes in all. Columns run
    // fastest: cell 1 is 1 - 5 = -4, cell 4 is the start of row 1, 10 - 5 = 5, and cell 11 is 3 +
    // 20 - 5 = 18.
    const QByteArray out = runProgram("python3", {"-c",
        "import struct,sys;d=open(sys.argv[1],'rb').read();h=struct.unpack('<hhfffffhhh',d[:30]);"
        "c=struct.unpack('<%dh'%((len(d)-30)//2),d[30:]);print(len(d),h[0],h[1],h[2],h[7],h[8],h[9],c[1],c[4],c[11])",
        file});
    EXPECT_EQ(out.trimmed(), "54 23130 1 147.5 3 2 5 -4 5 18");
    SignalGridRecord back;
    SignalGrid gb;
    ASSERT_TRUE(LoadSignalGrid(file, back, gb));
    EXPECT_EQ(back, info);
    EXPECT_EQ(gb, g);
    // Saving with a zero width must also remove the good file written above. The load then fails
    // and has to leave the caller's grid as it was.
    info.Width = 0;
    SaveSignalGrid(file, info, g);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(LoadSignalGrid(file, back, gb));
    EXPECT_EQ(gb, g);
}

TEST(CoverageLog, TwoEntriesInCp1251)
{
    SetProgramFolder(scratchDir());
    // Entries are appended and the pattern below is anchored at both ends, so an entry left by an
    // earlier run would make the match fail.
    QFile::remove(ProgramFolder() + "/covlog.txt");
    AppTitle = QStringLiteral("Orvanta");
    AppendCoverageLog(QStringLiteral("Перше\r\nдруге"));
    AppendCoverageLog(QStringLiteral("Третє"));
    const QString text = Cp1251ToString(readBytes(ProgramFolder() + "/covlog.txt"));
    const QRegularExpression re(QStringLiteral(
        "^(Orvanta) \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\\r\\nПерше\\r\\nдруге\\r\\n"
        "\\1 \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\\r\\nТретє\\r\\n$"));
    EXPECT_TRUE(re.match(text).hasMatch()) << text.toStdString();
}

namespace {
// Records the file names instead of playing them. It only borrows the list, so the list must
// outlive the player.
struct RecordingPlayer : SoundPlayer {
    QStringList* played;
    explicit RecordingPlayer(QStringList* p) : played(p) {}
    void Play(const QString& f) override { played->append(f); }
};
}  // namespace

TEST(CompleteSound, OnlyWithTheBitAndTheFile)
{
    SetProgramFolder(scratchDir() + "/snd");
    QDir().mkpath(ProgramFolder());
    QStringList played;
    CompleteSoundPlayer = std::make_unique<RecordingPlayer>(&played);
    QFile::remove(ProgramFolder() + "/complete.wav");
    PlotFlags = 0x100;
    // Three calls follow: the first lacks the file, the second the bit, the third has both, so
    // exactly one name may be recorded.
    PlayCompleteSound();                       // no file
    writeBytes(ProgramFolder() + "/complete.wav", "RIFF");
    PlotFlags = 0;
    PlayCompleteSound();                       // no bit
    PlotFlags = 0x100;
    PlayCompleteSound();
    ASSERT_EQ(played.size(), 1);
    EXPECT_TRUE(played[0].endsWith("/complete.wav"));
    // The global player points at the local list and has to go before the list does.
    CompleteSoundPlayer.reset();
    PlotFlags = 0;
}

TEST(GreyRedraw, QuestionsAndRestoredMapState)
{
    CoverageFixture fx(17);
    int redraws = 0;
    bool throwIt = false;
    // The callback is a global that captures locals by reference, so it is cleared at the end of
    // the test.
    CoverageRedrawMap = [&](const CoverageTarget&) {
        ++redraws;
        EXPECT_EQ(MapRecord.Mapmode, 0);
        if (throwIt)
            throw std::runtime_error("draw failed");
        return true;
    };
    const MapRecordType record = MapRecord;
    const MapCornersType corners = MapCorners;

    SaveIniSetting("NotAskGray", "0");
    for (int mode : {0, 6}) {
        ClearPrompts();
        fx.values.Mapmode = int16_t(mode);
        AskRedrawGrey(fx.Target());
        EXPECT_TRUE(AskedPrompts().isEmpty()) << mode;
    }
    // Yes with a failing redraw: map state back, picture mode unchanged.
    fx.values.Mapmode = 3;
    // Changed after the two copies were taken, so a picture value left behind in the global record
    // would show in the comparison.
    fx.values.minx = 11;
    throwIt = true;
    ClearPrompts();
    QueuePromptButton(MsgAnswer::Yes);
    // The exception thrown by the redraw must be absorbed inside this call, since nothing here
    // catches it.
    AskRedrawGrey(fx.Target());
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(MapRecord, record);
    EXPECT_EQ(MapCorners, corners);
    EXPECT_EQ(fx.values.Mapmode, 3);
    // Yes with a good redraw: the picture is grey now, the map's own values stay.
    throwIt = false;
    QueuePromptButton(MsgAnswer::Yes);
    AskRedrawGrey(fx.Target());
    EXPECT_EQ(fx.values.Mapmode, 0);
    EXPECT_EQ(MapRecord, record);
    // No, then Yes to "never ask again".
    fx.values.Mapmode = 3;
    ClearPrompts();
    // Answers are used in the order queued: No to the redraw, then Yes to the second question. The
    // redraw count therefore stays at 2, one failed and one good.
    QueuePromptButton(MsgAnswer::No);
    QueuePromptButton(MsgAnswer::Yes);
    AskRedrawGrey(fx.Target());
    EXPECT_EQ(AskedPrompts().size(), 2);
    EXPECT_EQ(GetIniSetting("NotAskGray", "0"), "1");
    EXPECT_EQ(redraws, 2);
    ClearPrompts();
    // The mode is still 3, which did raise a question before, so only the saved setting keeps this
    // call silent.
    AskRedrawGrey(fx.Target());
    EXPECT_TRUE(AskedPrompts().isEmpty());
    SaveIniSetting("NotAskGray", "0");
    CoverageRedrawMap = nullptr;
}

TEST(AntennaOutline, OmniCirclesDiscAndOffPicture)
{
    struct Case { int flags; int radius; bool disc; };
    for (const Case c : {Case{0, 60, true}, Case{0x10, 30, true}, Case{0x8, 60, false}}) {
        CoverageFixture fx(201);
        // Bit 0x8 turns the filled disc off and bit 0x10 halves the radius from 60 to 30 pixels.
        DrawAntennaPattern(fx.Target(), 1, "omni.ant", 0, (c.flags & 8) == 0, (c.flags & 0x10) == 0);
        // Centre at (100, 100): yellow on the circle, black just outside it.
        EXPECT_EQ(fx.Pixel(100 + c.radius, 100), 0xFFFF00u) << c.flags;
        EXPECT_EQ(fx.Pixel(100, 100 - c.radius), 0xFFFF00u) << c.flags;
        EXPECT_EQ(fx.Pixel(100 + c.radius + 1, 100), 0u) << c.flags;
        EXPECT_EQ(fx.Pixel(100 + c.radius / 2, 100), c.disc ? 0x808080u : 0xFFFFFFu) << c.flags;
        EXPECT_EQ(fx.Pixel(100 + c.radius + 5, 100), 0xFFFFFFu) << c.flags;
        fx.box->Image.save(scratchDir() + QStringLiteral("/outline_%1.png").arg(c.flags));
    }
    CoverageFixture fx(201);
    Units(1).lon = 100;   // off the picture
    DrawAntennaPattern(fx.Target(), 1, "omni.ant", 0, true, true);
    // Every pixel still white means that nothing at all was drawn.
    EXPECT_EQ(fx.CountPixels(0xFFFFFF), 201 * 201);
}

TEST(AntennaOutline, StationPatternsChooseTheirUnits)
{
    CoverageFixture fx(201, 5);
    CombNet = 1;
    CombMobile = 2;
    fx.Place(2, 100, 100);
    fx.Place(3, 40, 40);
    fx.Place(4, 160, 40);
    fx.Place(5, 40, 160);
    fx.Place(1, 160, 160);
    UnitSelected(1) = 1;     // no outline bit
    UnitSelected(2) = 3;     // the mobile unit
    // Bit 1 selects the unit and bit 2 asks for its outline; both are needed, along with net
    // membership and not being the mobile unit. Each other unit fails exactly one of these
    // conditions.
    UnitSelected(3) = 3;     // drawn
    UnitSelected(4) = 3;
    NetMember(1, 4) = 0;     // not a member
    UnitSelected(5) = 2;     // not selected
    // Gives 30-pixel circles without a disc. The units stand far enough apart that no circle
    // reaches another unit's probe point, 30 pixels to its right.
    PlotFlags = 0x10 | 0x8;
    DrawStationPatterns();
    EXPECT_EQ(fx.Pixel(40 + 30, 40), 0xFFFF00u);
    for (auto [x, y] : {std::pair{160, 160}, {100, 100}, {160, 40}, {40, 160}})
        EXPECT_EQ(fx.Pixel(x + 30, y), 0xFFFFFFu) << x << "," << y;
    PlotFlags = 0;
}
