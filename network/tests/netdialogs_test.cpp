// What the project dialogs decide: the new network estimate, the network
// manager's lists and enlarging, and the save-all dialog's order of work.
#include "netstubs.h"
#include "stalledwatch.h"

#include "geo/coordtext.h"
#include "network/netdialogs.h"
#include "testing/testsupport.h"
#include "runtime/operation.h"

#include <algorithm>

#include <QFile>

TEST(NewNetLogic, EstimatesAndStoredCounts)
{
    struct Case {
        int n, u, s;
        int32_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {25, 50, 25, 79700, "80K"},            // 25·454 + 3750 + 2100 + 62500
        {50, 2000, 2000, 201023200, "201023K"}, // 32-bit, no overflow
        {1, 10, 10, 1864, "2K"},
        {5, 5, 5, 1615, "2K"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NewNetEstimateBytes(c.n, c.u, c.s), c.bytes) << c.n << " " << c.u << " " << c.s;
        EXPECT_EQ(NewNetEstimateText(c.n, c.u, c.s), QString::fromLatin1(c.text));
    }
    // Rounded halves to even, then raised to at least 5; text that is no number is 0.
    const std::pair<const char*, int> stored[] = {{"25", 25}, {"3", 5}, {"12.5", 12}, {"13.5", 14},
                                                  {"abc", 5}, {"", 5}, {"-7", 5}};
    for (auto [text, n] : stored)
        EXPECT_EQ(NewNetStoredCount(QString::fromLatin1(text)), n) << text;
}

TEST(NewNetLogic, HomeLineAndTheMap)
{
    HomePosition = {45.5f, -73.5f, 50};
    const QString line = NewNetHomeText();
    FormatLat(45.5f);
    const QString lat = LastLatText;
    FormatLon(-73.5f);
    // The seconds' tenths too in the user's separator.
    EXPECT_EQ(line, testsupport::localNumber(lat + QLatin1Char(' ') + LastLonText + QStringLiteral(" 50.00 Km")));
    MapRecord.lon = 30.5f;
    MapRecord.lat = 50.25f;
    MapRecord.size = 12.345f;
    NewNetUseMap();
    EXPECT_FLOAT_EQ(HomePosition.lon, 30.5f);
    EXPECT_FLOAT_EQ(HomePosition.lat, 50.25f);
    EXPECT_TRUE(NewNetHomeText().endsWith(testsupport::localNumber(QStringLiteral(" 12.35 Km"))) ||
                NewNetHomeText().endsWith(testsupport::localNumber(QStringLiteral(" 12.34 Km"))));
}

class ManagerLogic : public NetServicesTest {
protected:
    void SetUp() override
    {
        NetServicesTest::SetUp();
        InitNetData(3, 5, 4);
        // Unit 2 uses system 3 in nets 1 and 3; unit 4 uses system 3 in net 3.
        NetMember(1, 1) = 128;
        NetMemberSystem(1, 1) = 2;
        NetMember(1, 2) = 129;
        NetMemberSystem(1, 2) = 3;
        NetMember(3, 2) = 128;
        NetMemberSystem(3, 2) = 3;
        NetMember(3, 4) = 130;
        NetMemberSystem(3, 4) = 3;
        NetMember(2, 5) = 128;
        NetMemberSystem(2, 5) = 99;   // a number beyond the systems, as a set may hold it
    }
};

TEST_F(ManagerLogic, AssociationListsAndHighlights)
{
    // Mode 0, net 1: its members and the systems they use there.
    ManagerAssociations a = ManagerFill(kManagerNets, 1);
    EXPECT_EQ(a.frameCaption, QStringLiteral("Асоціації [") + Nets(1).name.trimmed() + QLatin1Char(']'));
    EXPECT_EQ(a.list1, (QStringList{Units(1).name.trimmed(), Units(2).name.trimmed()}));
    EXPECT_EQ(a.list2, (QStringList{RadioSystems(2).name.trimmed(), RadioSystems(3).name.trimmed()}));
    EXPECT_EQ(ManagerLinkedSelection(a, kManagerNets, true, {1}), (std::vector<bool>{false, true}));
    EXPECT_EQ(ManagerLinkedSelection(a, kManagerNets, false, {0}), (std::vector<bool>{true, false}));
    // Two selected entries clear the other list and hide the arrow.
    EXPECT_EQ(ManagerLinkedSelection(a, kManagerNets, true, {0, 1}), (std::vector<bool>{false, false}));
    EXPECT_EQ(ManagerArrowMode(true, 2), 0);
    EXPECT_EQ(ManagerArrowMode(true, 1), 1);
    EXPECT_EQ(ManagerArrowMode(false, 1), 2);

    // Mode 1, unit 2: its nets and systems.
    a = ManagerFill(kManagerUnits, 2);
    EXPECT_EQ(a.list1, (QStringList{Nets(1).name.trimmed(), Nets(3).name.trimmed()}));
    EXPECT_EQ(a.list2, QStringList{RadioSystems(3).name.trimmed()});
    EXPECT_EQ(ManagerLinkedSelection(a, kManagerUnits, false, {0}), (std::vector<bool>{true, true}));

    // Mode 2, system 3: unit 2 is listed once; selecting it highlights both nets.
    a = ManagerFill(kManagerSystems, 3);
    EXPECT_EQ(a.list1, (QStringList{Units(2).name.trimmed(), Units(4).name.trimmed()}));
    EXPECT_EQ(a.list2, (QStringList{Nets(1).name.trimmed(), Nets(3).name.trimmed()}));
    EXPECT_EQ(ManagerLinkedSelection(a, kManagerSystems, true, {0}), (std::vector<bool>{true, true}));
    EXPECT_EQ(ManagerLinkedSelection(a, kManagerSystems, true, {1}), (std::vector<bool>{false, true}));
    EXPECT_EQ(ManagerLinkedSelection(a, kManagerSystems, false, {0}), (std::vector<bool>{true, false}));

    // A system number beyond the systems lists the member but no system.
    a = ManagerFill(kManagerNets, 2);
    EXPECT_EQ(a.list1.size(), 1);
    EXPECT_TRUE(a.list2.isEmpty());
    EXPECT_EQ(ManagerLinkedSelection(a, kManagerNets, true, {0}), std::vector<bool>{});
}

TEST_F(ManagerLogic, InitialSelectionAndArrow)
{
    CurrentNet = 3;
    EXPECT_EQ(ManagerInitialPosition(kManagerNets, 0, 3), 2);
    EXPECT_EQ(ManagerInitialPosition(kManagerNets, 1, 3), 0);
    EXPECT_EQ(ManagerInitialPosition(kManagerUnits, 0, 5), 0);
    EXPECT_EQ(ManagerInitialPosition(kManagerUnits, 9, 5), 4);
    CurrentNet = 0;
    EXPECT_EQ(ManagerInitialPosition(kManagerNets, 0, 3), 0);

    EXPECT_FALSE(ManagerArrow(0, 100, 900).visible);
    const ArrowLines toSecond = ManagerArrow(1, 100, 900);
    EXPECT_TRUE(toSecond.visible);
    EXPECT_DOUBLE_EQ(toSecond.headFrom, 780);
    EXPECT_DOUBLE_EQ(toSecond.headTo, 900);
    const ArrowLines toFirst = ManagerArrow(2, 100, 900);
    EXPECT_DOUBLE_EQ(toFirst.headFrom, 220);
    EXPECT_DOUBLE_EQ(toFirst.headTo, 100);
}

TEST_F(ManagerLogic, EnlargingKeepsEveryUnitNetAndSystem)
{
    InitNetData(25, 50, 25);
    Units(7).name = FixedText(QStringLiteral("Сьома"), kUnitNameLength);
    Units(7).lat = 50.5f;
    Units(7).lon = 30.25f;
    SetUnitIcon(7, 300);
    UnitNote(7) = QStringLiteral("нотатка");
    UnitSelected(7) = 1;
    NetMember(2, 7) = 129;
    NetMemberSystem(2, 7) = 4;
    NetMemberHeight(2, 7) = 9;
    NetMemberAzimuth(2, 7) = 10003;
    NetMemberTilt(2, 7) = -20;
    Nets(2).name = FixedText(QStringLiteral("Друга"), kNetNameLength);
    NetExtraLoss(2) = 7.5;
    RadioSystems(4).TxPower = 25;
    SystemAntenna(4) = QStringLiteral("yagi.ant");
    SystemCableLoss(4) = 0.1f;
    LinkCache.Redim(25, 50);
    const std::vector<quint64> identities = UnitIdentity.raw();

    EXPECT_FALSE(ManagerCanEnlarge(25, 50, 25));
    EXPECT_FALSE(ManagerEnlarge(25, 50, 25, [] { FAIL() << "nothing to close"; }));
    EXPECT_TRUE(ManagerCanEnlarge(25, 60, 25));

    int closed = 0;
    ASSERT_TRUE(ManagerEnlarge(25, 60, 25, [&closed] { ++closed; }));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Units.Upper(), 60);
    EXPECT_EQ(Nets.Upper(), 25);
    EXPECT_EQ(Units(7).name.trimmed(), QStringLiteral("Сьома"));
    EXPECT_FLOAT_EQ(Units(7).lat, 50.5f);
    EXPECT_EQ(GetUnitIcon(7), 300);
    EXPECT_EQ(UnitNote(7), QStringLiteral("нотатка"));
    EXPECT_EQ(UnitSelected(7), 1);
    EXPECT_EQ(NetMember(2, 7), 129);
    EXPECT_EQ(NetMemberSystem(2, 7), 4);
    EXPECT_FLOAT_EQ(NetMemberHeight(2, 7), 9);
    EXPECT_EQ(NetMemberAzimuth(2, 7), 10003);
    EXPECT_EQ(NetMemberTilt(2, 7), -20);
    EXPECT_EQ(Nets(2).name.trimmed(), QStringLiteral("Друга"));
    EXPECT_DOUBLE_EQ(NetExtraLoss(2), 7.5);
    EXPECT_FLOAT_EQ(RadioSystems(4).TxPower, 25);
    EXPECT_EQ(SystemAntenna(4), QStringLiteral("yagi.ant"));
    EXPECT_FLOAT_EQ(SystemCableLoss(4), 0.1f);
    // The new units: default names, in no net; the old nets' entries for them.
    for (int u = 51; u <= 60; ++u) {
        EXPECT_EQ(Units(u).name, DefaultUnitName(u));
        for (int n = 1; n <= 25; ++n) {
            EXPECT_EQ(NetMember(n, u), 0);
            EXPECT_EQ(NetMemberSystem(n, u), 1);
            EXPECT_FLOAT_EQ(NetMemberHeight(n, u), 0);
        }
    }
    // The old units stay the units they were; the new ones are units no list has seen.
    EXPECT_EQ(std::vector<quint64>(UnitIdentity.raw().begin(), UnitIdentity.raw().begin() + 50), identities);
    for (int u = 51; u <= 60; ++u)
        EXPECT_EQ(std::count(UnitIdentity.raw().begin(), UnitIdentity.raw().end(), UnitIdentity(u)), 1) << u;
    EXPECT_GT(UnitIdentity(51), *std::max_element(identities.begin(), identities.end()));
    EXPECT_EQ(Units(51).name, QStringLiteral("Станція   51") + QString(kUnitNameLength - 12, QLatin1Char(' ')));
    EXPECT_EQ(LinkCache.UpperUnit(), 50);   // not touched
}

// Enlarging to counts that memory cannot hold (here the link cache of 50 nets of
// 2000 units, 200 MB) says so and keeps the tables and the windows.
TEST_F(ManagerLogic, EnlargingBeyondMemoryKeepsTheTablesAndWindows)
{
    const QStringList before = ModelText();
    NetTableMemoryLimit = qint64(100) << 20;
    ClearPrompts();
    EXPECT_FALSE(ManagerEnlarge(50, 2000, 2000, [] { FAIL() << "the windows stay"; }));
    NetTableMemoryLimit = 0;
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Недостатньо пам'яті для 50 мереж, 2000 станцій і 2000 систем."));
    EXPECT_EQ(ModelText(), before);
    ClearPrompts();
}

class SaveAllLogic : public NetServicesTest {
protected:
    QString dir;
    QStringList calls;
    QStringList answers;   // what the file questions answer, in order
    QString failing;       // the save that fails: "map", "pic" or "project"
    SaveAllServices services;

    void SetUp() override
    {
        NetServicesTest::SetUp();
        dir = QDir(testsupport::scratchDir()).canonicalPath();
        QDir::setCurrent(dir);
        RunLevel = 1;
        services.askName = [this](const QString& initial, const QString& f1, const QString& f2, const QString& title,
                                  const QString& ext) {
            calls << QStringLiteral("ask %1 [%2] [%3] %4 %5").arg(initial, f1, f2, title, ext);
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
        services.saveMap = [this](const QString& p) {
            calls << QStringLiteral("map ") + p;
            return failing != QStringLiteral("map");
        };
        services.askPictureName = [this](int i, const QString& name) {
            calls << QStringLiteral("askpic %1 %2").arg(i).arg(name);
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
        services.savePicture = [this](int i, const QString& name) {
            calls << QStringLiteral("pic %1 %2").arg(i).arg(name);
            return failing != QStringLiteral("pic");
        };
        services.saveProject = [this](const QString& p) {
            calls << QStringLiteral("project ") + p;
            return failing != QStringLiteral("project");
        };
    }
    void TearDown() override
    {
        RunLevel = 0;
        NetServicesTest::TearDown();
    }
};

TEST_F(SaveAllLogic, PreselectionAndLabel)
{
    ASSERT_TRUE(testsupport::writeBytes(dir + QStringLiteral("/area.map"), "m"));
    ASSERT_TRUE(testsupport::writeBytes(dir + QStringLiteral("/old.png"), "p"));
    const SaveAllList l = SaveAllEntries(QStringLiteral("Збережіть наступні файли, пов’язані з"),
                                         QStringLiteral("default.net"), QStringLiteral("area.map"), false,
                                         {{QStringLiteral("old.png"), false}, {QStringLiteral("new.png"), false},
                                          {QStringLiteral("old.png"), true}});
    EXPECT_EQ(l.names, (QStringList{"default.net", "area.map", "old.png", "new.png", "old.png"}));
    EXPECT_EQ(l.selected, (std::vector<bool>{true, false, false, true, true}));
    EXPECT_EQ(l.label, QStringLiteral("Збережіть наступні файли, пов’язані з default.net"));
    // A modified map is preselected even when its file exists.
    EXPECT_TRUE(SaveAllEntries(QString(), QStringLiteral("x.net"), QStringLiteral("area.map"), true, {}).selected[1]);
}

// The offer to save before a load looks at the project's files on a worker: a
// map on a share that stopped answering holds no window, and the interface
// thread looks at nothing there.
TEST_F(SaveAllLogic, AFileOnAStalledShareIsLookedAtOnAWorker)
{
    const QString share = QDir(testsupport::scratchDir()).canonicalPath();
    ASSERT_TRUE(testsupport::writeBytes(share + QStringLiteral("/area.map"), "m"));
    StalledLookWatch watch(share);
    const SaveAllList l = SaveAllEntries(QString(), QStringLiteral("x.net"), share + QStringLiteral("/area.map"), false, {});
    watch.End();
    EXPECT_TRUE(watch.servedWhileHeld) << "no look waited on a worker while the window answered";
    EXPECT_EQ(watch.looks, 0) << "the interface thread looked at " << watch.firstLook;
    EXPECT_EQ(l.selected, (std::vector<bool>{true, false})) << "the map there, unmodified: not offered";
}

TEST_F(SaveAllLogic, YesAsksForMissingNamesAndWritesTheProjectLast)
{
    ASSERT_TRUE(testsupport::writeBytes(dir + QStringLiteral("/area.map"), "m"));
    const QStringList names = {QStringLiteral("default.net"), QStringLiteral("area.map"), QStringLiteral("new.png")};
    answers = {dir + QStringLiteral("/chosen.net"), dir + QStringLiteral("/saved.png")};
    EXPECT_FALSE(SaveAllYes(names, {true, true, true}, services));
    const QString net = QStringLiteral("[Мережевий файл (NET)|*.net] [Мережевий файл (CSV)|*.csv]");
    EXPECT_EQ(calls, (QStringList{QStringLiteral("ask %1/default ").arg(dir) + net + QStringLiteral(" Зберегти мережі net"),
                                  QStringLiteral("map %1/area.map").arg(dir),
                                  QStringLiteral("askpic 0 %1/new.png").arg(dir),
                                  QStringLiteral("pic 0 %1/saved.png").arg(dir),
                                  QStringLiteral("project %1/chosen.net").arg(dir)}));
    EXPECT_EQ(RunLevel, 1);

    // A ".csv" project puts the CSV filter first with the default extension "csv".
    calls.clear();
    answers = {QString()};
    EXPECT_TRUE(SaveAllYes({QStringLiteral("set.csv"), QStringLiteral("area.map")}, {true, false}, services));
    EXPECT_EQ(calls, QStringList{QStringLiteral("ask %1/set [Мережевий файл (CSV)|*.csv] [Мережевий файл (NET)|*.net] "
                                                "Зберегти мережі csv")
                                     .arg(dir)});
    // Cancelling the name question cancels the offer and writes nothing.
    EXPECT_EQ(RunLevel, 0);

    // A deselected project whose file exists is still written; a cancelled
    // picture question keeps what was written before it and skips the project.
    ASSERT_TRUE(testsupport::writeBytes(dir + QStringLiteral("/p.net"), "n"));
    RunLevel = 1;
    calls.clear();
    EXPECT_FALSE(SaveAllYes({QStringLiteral("p.net"), QStringLiteral("area.map")}, {false, false}, services));
    EXPECT_EQ(calls, QStringList{QStringLiteral("project %1/p.net").arg(dir)});
    calls.clear();
    answers.clear();
    EXPECT_TRUE(SaveAllYes({QStringLiteral("p.net"), QStringLiteral("area.map"), QStringLiteral("new.png")},
                           {true, true, true}, services));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("map %1/area.map").arg(dir), QStringLiteral("askpic 0 %1/new.png").arg(dir)}));
    EXPECT_EQ(RunLevel, 0);
}

// An existing file that is not the entry's own (a map or picture never read from
// it nor written to it) is asked for like a missing one; its own file is written
// without a question.
TEST_F(SaveAllLogic, AFileThatIsNotTheEntrysOwnIsAskedFor)
{
    ASSERT_TRUE(testsupport::writeBytes(dir + QStringLiteral("/p.net"), "n"));
    ASSERT_TRUE(testsupport::writeBytes(dir + QStringLiteral("/net1.map"), "m"));
    ASSERT_TRUE(testsupport::writeBytes(dir + QStringLiteral("/old.png"), "p"));
    const QStringList names = {QStringLiteral("p.net"), QStringLiteral("net1.map"), QStringLiteral("old.png"),
                               QStringLiteral("old.png")};
    QString own;   // the one file that is its entry's own
    int ownEntry = -1;
    services.ownFile = [&](int entry, const QString& path) { return entry == ownEntry && path == own; };
    answers = {dir + QStringLiteral("/chosen.map"), dir + QStringLiteral("/pasted.png")};
    ownEntry = 2;
    own = dir + QStringLiteral("/old.png");
    EXPECT_FALSE(SaveAllYes(names, {false, true, true, true}, services));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("ask %1/net1.map [Файл карти (MAP)|*.map] [] Зберегти карту map").arg(dir),
                                  QStringLiteral("map %1/chosen.map").arg(dir),
                                  QStringLiteral("pic 0 %1/old.png").arg(dir),
                                  QStringLiteral("askpic 1 %1/old.png").arg(dir),
                                  QStringLiteral("pic 1 %1/pasted.png").arg(dir),
                                  QStringLiteral("project %1/p.net").arg(dir)}));
    EXPECT_EQ(RunLevel, 1);

    // The map's own file: written over without a question.
    calls.clear();
    ownEntry = 1;
    own = dir + QStringLiteral("/net1.map");
    EXPECT_FALSE(SaveAllYes({QStringLiteral("p.net"), QStringLiteral("net1.map")}, {false, true}, services));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("map %1/net1.map").arg(dir), QStringLiteral("project %1/p.net").arg(dir)}));
}

// A save in "Так" that fails (full disk, read-only folder) cancels the offer as
// "Скасувати" does: nothing after it is written and the caller keeps its data.
TEST_F(SaveAllLogic, AFailedSaveCancelsTheOffer)
{
    ASSERT_TRUE(testsupport::writeBytes(dir + QStringLiteral("/p.net"), "n"));
    ASSERT_TRUE(testsupport::writeBytes(dir + QStringLiteral("/area.map"), "m"));
    ASSERT_TRUE(testsupport::writeBytes(dir + QStringLiteral("/old.png"), "p"));
    const QStringList names = {QStringLiteral("p.net"), QStringLiteral("area.map"), QStringLiteral("old.png")};
    const QString map = QStringLiteral("map %1/area.map").arg(dir), pic = QStringLiteral("pic 0 %1/old.png").arg(dir),
                  project = QStringLiteral("project %1/p.net").arg(dir);
    struct Case {
        const char* failing;
        QStringList calls;
    };
    const Case cases[] = {
        {"map", {map}},
        {"pic", {map, pic}},
        {"project", {map, pic, project}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        failing = QString::fromLatin1(c.failing);
        calls.clear();
        RunLevel = 1;
        EXPECT_TRUE(SaveAllYes(names, {true, true, true}, services));
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(RunLevel, 0);
    }
}
