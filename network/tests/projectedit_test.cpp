// The unsaved-change mark of an edit span: it marks exactly the edits that change
// what the project file would hold (the file's own bytes are the oracle), also
// when memory is exhausted, and never ends the program.
#include "network/coveragesettings.h"
#include "network/netfile.h"
#include "network/netmodel.h"
#include "network/projectedit.h"
#include "testing/addressspace.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstdlib>
#include <functional>
#include <optional>
#include <sys/resource.h>

namespace {

// The project file's bytes, or nothing when the project cannot be written.
std::optional<QByteArray> FileBytes()
{
    QByteArray bytes;
    QString error;
    if (!WriteNetFileBytes(QString(), QStringList(), QString(), &bytes, &error))
        return std::nullopt;
    return bytes;
}

void SmallProject()
{
    ASSERT_TRUE(InitNetData(3, 4, 2));
    Units(1).name = QStringLiteral("Перша");   // held unpadded
    Units(2).name = FixedText(QStringLiteral("Друга"), kUnitNameLength);
    Units(3).name = QStringLiteral("Łuk");   // "?uk" in the file
    UnitNote(2) = QStringLiteral("Примітка");
    SystemAntenna(1) = QStringLiteral("omni.ant");
    NetMember(2, 3) = 0x81;
    CoverageSettings = {};
    NetLineStyle = {0x80, 0x80, 0};
    PropParams.PropagationMode = 1;
    RadioSysFileIndex = 0;
}

}  // namespace

TEST(ProjectEdit, MarksWhatTheProjectFileWouldHoldDifferently)
{
    const QString tooLong(40000, QLatin1Char('x'));   // a text the file cannot hold
    const struct Edit {
        const char* what;
        std::function<void()> make;
    } edits[] = {
        {"nothing", [] {}},
        {"a name padded to its field", [] { Units(1).name = FixedText(QStringLiteral("Перша"), kUnitNameLength); }},
        {"a name cut at its field", [] { Units(2).name = FixedText(QStringLiteral("Друга"), kUnitNameLength) + "zz"; }},
        {"a letter cp1251 lacks for another", [] { Units(3).name = QStringLiteral("Śuk"); }},
        {"a unit renamed", [] { Units(1).name = QStringLiteral("Третя"); }},
        {"a latitude", [] { Units(3).lat = 50.25f; }},
        {"0 to -0", [] { Units(3).lon = -0.0f; }},
        {"a label colour", [] { Units(4).backcolor = 0x123456; }},
        {"a net's frequency", [] { Nets(2).FreqMax = 450; }},
        {"a net renamed in case", [] { Nets(1).name = Nets(1).name.toLower(); }},
        {"a system's power", [] { RadioSystems(2).TxPower = 5; }},
        {"a membership", [] { NetMember(1, 4) = 0x80; }},
        {"a member's system", [] { NetMemberSystem(3, 2) = 2; }},
        {"an antenna height", [] { NetMemberHeight(2, 3) = 12.5f; }},
        {"an azimuth", [] { NetMemberAzimuth(2, 3) = 10004; }},
        {"a tilt", [] { NetMemberTilt(2, 3) = -15; }},
        {"an icon", [] { SetUnitIcon(2, 7); }},
        {"a note", [] { UnitNote(2) = QStringLiteral("Інша примітка"); }},
        {"a note the file cannot hold", [tooLong] { UnitNote(3) = tooLong; }},
        {"an antenna file", [] { SystemAntenna(1) = QStringLiteral("yagi.ant"); }},
        {"a cable loss", [] { SystemCableLoss(2) = 0.1f; }},
        {"an extra loss", [] { NetExtraLoss(3) = 20; }},
        {"a coverage setting", [] { CoverageSettings.MaxDistance = 30; }},
        {"the coverage antenna file", [] { CoverageSettings.AntennaFile = QStringLiteral("a.ant"); }},
        {"the link line style", [] { NetLineStyle[1] = 0x90; }},
        {"the propagation mode", [] { PropParams.PropagationMode = 2; }},
        {"the radio systems library", [] { RadioSysFileIndex = 3; }},
        {"more units", [] { ASSERT_TRUE(InitNetData(3, 5, 2)); }},
        {"a change undone", [] {
             Units(3).lat += 1;
             NetMember(1, 1) = 0x80;
             Units(3).lat -= 1;
             NetMember(1, 1) = 0;
         }},
        {"memory-only values", [] {
             UnitSelected(1) = 1;
             UnitAntennaFile(1) = QStringLiteral("x.ant");
             LinkCache.Set(1, 1, 1, 7);
         }},
    };
    int marked = 0;
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        SmallProject();
        const std::optional<QByteArray> before = FileBytes();
        ASSERT_TRUE(before);
        NetModified = false;
        {
            const ProjectEdit edit;
            e.make();
        }
        const std::optional<QByteArray> after = FileBytes();
        EXPECT_EQ(NetModified, !after || *after != *before);
        marked += NetModified;
        // A span ends with the mark as it was when nothing changes.
        NetModified = true;
        { const ProjectEdit edit; }
        EXPECT_TRUE(NetModified);
    }
    EXPECT_EQ(marked, int(std::size(edits)) - 6);
    NetModified = false;
}

// Commit marks a change within the span and begins the span anew.
TEST(ProjectEdit, CommitMarksAndBeginsAnew)
{
    SmallProject();
    NetModified = false;
    ProjectEdit edit;
    edit.Commit();
    EXPECT_FALSE(NetModified);
    Units(1).lat = 10;
    edit.Commit();
    EXPECT_TRUE(NetModified);
    NetModified = false;
    edit.Commit();
    EXPECT_FALSE(NetModified);
}

// Memory exhausted: the span weighs the project without allocating, so it
// neither ends the program nor marks what did not change, and marks what did.
TEST(ProjectEdit, UnderExhaustedMemoryTheSpanStillMarksExactly)
{
    OVX_SKIP_UNDER_ASAN();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [] {
        // 400 nets of 3000 units: 13 MB of member tables, far beyond what is left.
        if (!InitNetData(400, 3000, 2))
            std::_Exit(100);
        Units(5).name = QStringLiteral("Стара");
        UnitNote(5) = QStringLiteral("примітка");
        NetModified = false;
        if (!testsupport::LimitAddressSpaceTo(std::size_t(2) << 20))
            std::_Exit(101);
        int faults = 0;
        {
            const ProjectEdit edit;   // looked at, not changed
        }
        faults += NetModified;
        {
            ProjectEdit edit;
            NetMemberTilt(400, 3000) = 5;
            edit.Commit();
            faults += !NetModified;
            NetModified = false;
            UnitNote(5)[0] = QLatin1Char('n');
        }
        faults += !NetModified;
        faults += Units(5).name != QStringLiteral("Стара") || NetMember.UpperUnit() != 3000;
        std::_Exit(faults);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}
