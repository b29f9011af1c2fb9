/*
 * Runs ComputeNetLinks on small projects built in memory and checks the entries it leaves in
 * LinkCache, then checks the relay step by itself and the link arrow on the map pictures. The
 * fixture puts table lookups in place of the profile and margin stages, so a test sets nets, roles
 * and margins, computes, and reads the cache. Get(net, higher unit, lower unit) is the margin
 * entry and Get(net, lower, higher) the relay entry of the same pair. Projects, cache, hooks and
 * RunLevel are globals, so the fixtures set them up and put them back around each test.
 */
#include "radio/netlinks.h"
#include "radio/linkmargin.h"   // before the PropParams variable hides the type
#include "radio/linkarrow.h"

#include "network/netdraw.h"
#include "network/netmodel.h"
#include "network/settings_vars.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "picture/picturehost.h"
#include "platform/clock.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>

namespace {

// A project of n units and nets, every unit enabled at its own position; the
// link stage answers margins from a table, keyed (i, j, net).
class NetLinksTest : public ::testing::Test {
protected:
    // The lower unit comes first in the key, as the stage is called with i < j. A pair that is not
    // listed gets the fallback margin.
    std::map<std::tuple<int, int, int>, double> margins;
    double fallback = 10;
    // Counts the profile calls, which shows how often a pair's path was worked out.
    int profiles = 0;
    std::map<std::pair<int, int>, int> intervals;   // pairs with no profile
    // Milliseconds handed out as the monotonic time; it stands still unless a test moves it.
    qint64 clock = 0;

    void SetUp() override
    {
        SetMonotonicSource([this] { return clock; });
        OperationHooks = {};
        OperationHooks.ProcessEvents = [] {};
        NetDrawHooks = {};
        SetSlaveFlag = false;
        RunLevel = 0;
        NetLinkStage.profile = [this](int i, int j, int) {
            ++profiles;
            auto it = intervals.find({i, j});
            return it == intervals.end() ? 10 : it->second;
        };
        NetLinkStage.margin = [this](int i, int j, int k) {
            auto it = margins.find({i, j, k});
            return it == margins.end() ? fallback : it->second;
        };
    }
    // The clock and the stages hold lambdas that point into this fixture, so they must go before
    // it does. RunLevel is reset because a finished computation leaves it at 20.
    void TearDown() override
    {
        SetMonotonicSource({});
        NetLinkStage = {};
        RunLevel = 0;
        LinkCache.Redim(1, 1);
    }
    // Topology 256 is a shown voice net; the tests add 1 for a star net and 2 for a cluster net,
    // and 0 hides the net. No unit is a member until Member() is called.
    void Project(int nets, int units, int topology = 256)
    {
        InitNetData(nets, units, 1);
        for (int u = 1; u <= units; ++u) {
            Units(u).flags = 1;
            Units(u).lon = float(u);
            Units(u).lat = 50;
        }
        for (int k = 1; k <= nets; ++k)
            Nets(k).Topology = int16_t(topology);
    }
    // 0x80 marks the membership, without which role 0 could not be told from no member at all.
    void Member(int net, int unit, int role) { NetMember(net, unit) = uint8_t(0x80 | role); }
};

// The link margin leaves the engine's failure to its caller: the net links say
// it, once for each link that failed, and go on.
TEST_F(NetLinksTest, AFailingEngineIsSaidByTheLinks)
{
    Project(1, 2);
    Member(1, 1, 0);
    Member(1, 2, 1);
    NetLinkStage.margin = nullptr;                    // the real link margin
    // An LRnewCall made this way holds no function, so the real margin code finds nothing to call.
    LinkMarginEngine = [] { return LRnewCall(); };    // no engine
    ClearPrompts();
    ComputeNetLinks(0);
    const auto asked = AskedPrompts();
    ASSERT_FALSE(asked.isEmpty());
    for (const PromptRequest& r : asked) {
        EXPECT_EQ(r.text, QString::fromUtf8("Помилка DLL") + QChar(13) + QString::fromUtf8("Не вдається обчислити."));
        EXPECT_EQ(r.style, 48);
    }
    EXPECT_EQ(RunLevel, 20) << "the links went on";
    // TearDown does not reset the engine, so the test has to.
    LinkMarginEngine = nullptr;
    ClearPrompts();
}

TEST_F(NetLinksTest, MarginsBecomeEntries)
{
    // The margin entry is 50 plus the margin rounded halves to even, held within 1 to 99, so 0 is
    // left to mean "not computed". 7.4 gives 57, -60 gives 1 and 70 gives 99. The relay entry is
    // 50 where the margin entry reaches 50: -0.5 rounds to 0 and still counts, -1.5 rounds to -2,
    // giving 48 and no relay entry.
    struct Case {
        double margin;
        int marginEntry, relayEntry;
    } cases[] = {{7.4, 57, 50}, {-60, 1, 0}, {70, 99, 50}, {0.5, 50, 50}, {-0.5, 50, 50}, {-1.5, 48, 0}, {2.5, 52, 50}};
    for (const Case& c : cases) {
        Project(1, 2);
        Member(1, 1, 0);
        Member(1, 2, 1);
        fallback = c.margin;
        ComputeNetLinks(0);
        EXPECT_EQ(LinkCache.Get(1, 2, 1), c.marginEntry) << c.margin;
        EXPECT_EQ(LinkCache.Get(1, 1, 2), c.relayEntry) << c.margin;
        EXPECT_EQ(RunLevel, 20) << "operation 20 stays for the caller";
    }
}

TEST_F(NetLinksTest, VoiceRelayJoinsTwoSubordinates)
{
    Project(1, 3, 256);   // voice net
    Member(1, 1, 1);
    Member(1, 2, 1);
    Member(1, 3, 2);
    ComputeNetLinks(0);
    EXPECT_EQ(LinkCache.Get(1, 2, 1), 0) << "two subordinates are not computed";
    // A relay entry is 50 less the number of relays on the way: 49 is one relay, here unit 3, and
    // 50 a direct link.
    EXPECT_EQ(LinkCache.Get(1, 1, 2), 49);
    EXPECT_EQ(LinkCache.Get(1, 3, 1), 60);
    EXPECT_EQ(LinkCache.Get(1, 1, 3), 50);

    // A relay that does not reach one of them gives no route.
    Project(1, 3, 256);
    Member(1, 1, 1);
    Member(1, 2, 1);
    Member(1, 3, 2);
    // A margin of -1 makes the entry 49, just under the 50 that a usable direct link needs, so the
    // way from 3 to 2 is broken.
    margins[{2, 3, 1}] = -1;
    ComputeNetLinks(0);
    EXPECT_EQ(LinkCache.Get(1, 1, 2), 0);
}

TEST_F(NetLinksTest, ClusterChainNeedsEnoughRelays)
{
    // terminal 1 - node 2 - node 3 - node 4 - terminal 5; only neighbours link.
    for (int maxRelays : {3, 2}) {
        Project(1, 5, 256 + 2);
        // MaxRelays is the number of levels searched. From 1 to 5 the way passes three nodes, so a
        // limit of 3 gives 50 - 3 = 47 and a limit of 2 leaves the entry at 0.
        Nets(1).MaxRelays = int16_t(maxRelays);
        Member(1, 1, 1);
        Member(1, 2, 0);
        Member(1, 3, 0);
        Member(1, 4, 0);
        Member(1, 5, 1);
        // Pairs that are not neighbours get 50 - 20 = 30, computed but too weak for a relay entry.
        fallback = -20;
        for (int i = 1; i < 5; ++i)
            margins[{i, i + 1, 1}] = 10;
        ComputeNetLinks(0);
        EXPECT_EQ(LinkCache.Get(1, 1, 5), maxRelays == 3 ? 47 : 0) << maxRelays;
        EXPECT_EQ(LinkCache.Get(1, 1, 3), 49);
        EXPECT_EQ(LinkCache.Get(1, 2, 4), 49);
        EXPECT_EQ(LinkCache.Get(1, 5, 1), 0) << "two terminals are not computed";
    }
    // More than 40 levels: no relay entries beyond the direct ones.
    Project(1, 5, 256 + 2);
    Nets(1).MaxRelays = 41;
    for (int u = 1; u <= 5; ++u)
        Member(1, u, 0);
    fallback = -20;
    for (int i = 1; i < 5; ++i)
        margins[{i, i + 1, 1}] = 10;
    ComputeNetLinks(0);
    EXPECT_EQ(LinkCache.Get(1, 1, 3), 0);
    EXPECT_EQ(LinkCache.Get(1, 1, 2), 50);
}

TEST_F(NetLinksTest, TwoMembersGetNoRelayEntry)
{
    // Unit 2 exists but is no member, so the net has two members although the project has three
    // units. The relay step needs three; the 50 below is the direct entry.
    Project(1, 3, 256);
    Member(1, 1, 1);
    Member(1, 3, 2);
    ComputeNetLinks(0);
    EXPECT_EQ(LinkCache.Get(1, 1, 3), 50);
    EXPECT_EQ(LinkCache.Get(1, 3, 1), 60);
}

TEST_F(NetLinksTest, StarNetsAndPointedSlaves)
{
    Project(1, 3, 256 + 1);
    Member(1, 1, 0);
    Member(1, 2, 1);
    Member(1, 3, 1);
    ComputeNetLinks(0);
    EXPECT_EQ(LinkCache.Get(1, 2, 1), 60);
    // Units 2 and 3 are both slaves, and a star net computes links between the master and a slave.
    EXPECT_EQ(LinkCache.Get(1, 3, 2), 0);
    EXPECT_EQ(LinkCache.Get(1, 2, 3), 0) << "star nets get no relay entries";

    // With "SetSlave" the slave's antenna has to point at the master.
    SetSlaveFlag = true;
    SystemAntenna(1) = QStringLiteral("yagi.ant");
    NetMemberSystem(1, 2) = 1;
    NetMemberAzimuth(1, 2) = 10001;           // unit 2 points at unit 1
    NetMemberSystem(1, 3) = 77;               // a system outside the tables: no antenna file
    NetMemberAzimuth(1, 3) = 10001;
    // Computing again starts from an empty cache: the entry of 60 that unit 3 had from the first
    // run must be gone.
    ComputeNetLinks(0);
    EXPECT_EQ(LinkCache.Get(1, 2, 1), 60);
    EXPECT_EQ(LinkCache.Get(1, 3, 1), 0);

    NetMemberAzimuth(1, 2) = 32000;           // unit 22000 does not exist
    // Unit 3 now has a system with an antenna file, so its azimuth alone decides the result.
    NetMemberSystem(1, 3) = 1;
    NetMemberAzimuth(1, 3) = 10009;           // points at unit 9, which does not exist
    ComputeNetLinks(0);
    EXPECT_EQ(LinkCache.Get(1, 2, 1), 0);
    EXPECT_EQ(LinkCache.Get(1, 3, 1), 0);
}

TEST_F(NetLinksTest, DisabledUnitsEmptyProfilesAndShownNets)
{
    Project(3, 3);
    for (int k = 1; k <= 3; ++k)
        for (int u = 1; u <= 3; ++u)
            Member(k, u, 0);
    Nets(3).Topology = 0;   // not shown
    Units(2).flags = 0;
    // A profile with no intervals gives no margin, so the pair 1-3 stays at 0 in the three nets.
    intervals[{1, 3}] = 0;
    ComputeNetLinks(0);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(LinkCache.Get(k, 2, 1), 0);
        EXPECT_EQ(LinkCache.Get(k, 3, 1), 0);
    }
    // With unit 2 disabled, 1-3 is the one pair left of three.
    EXPECT_EQ(profiles, 1) << "one profile for the one pair of enabled units";

    intervals.clear();
    profiles = 0;
    ComputeNetLinks(0);
    EXPECT_EQ(LinkCache.Get(1, 3, 1), 60);
    EXPECT_EQ(LinkCache.Get(3, 3, 1), 0) << "mode 0 leaves hidden nets out";
    EXPECT_EQ(profiles, 1) << "the profile serves every net of the pair";
    ComputeNetLinks(-1);
    EXPECT_EQ(LinkCache.Get(3, 3, 1), 60) << "the report computes every net";
}

TEST_F(NetLinksTest, ProgressTotal)
{
    Project(1, 5);
    ComputeNetLinks(0);
    // Five units make 5 x 4 / 2 = 10 pairs. Mode 0 counts them twice, mode -1 once.
    EXPECT_FLOAT_EQ(OperationProgress.ProgressTotal, 20);
    ComputeNetLinks(-1);
    EXPECT_FLOAT_EQ(OperationProgress.ProgressTotal, 10);
}

TEST_F(NetLinksTest, StopKeepsTheEntriesSoFar)
{
    Project(1, 4, 256);
    Member(1, 1, 1);
    Member(1, 2, 1);
    Member(1, 3, 2);
    Member(1, 4, 0);
    // Each link takes 0.3 s; the user stops during the third.
    int links = 0;
    // Setting RunLevel to 0 in the middle of a link is how a user's stop looks to the computation.
    // Time moves 300 ms a link, so a check made every 0.5 s comes after every second link: the
    // stop in the third is seen after the fourth at the latest.
    NetLinkStage.margin = [&](int, int, int) {
        clock += 300;
        if (++links == 3)
            RunLevel = 0;
        return 10.0;
    };
    ComputeNetLinks(0);
    EXPECT_EQ(RunLevel, 0);
    EXPECT_LE(links, 4) << "the stop is seen within 0.5 s";
    EXPECT_EQ(LinkCache.Get(1, 3, 1), 60) << "entries so far stay";
    // A full run would put 49 here, as unit 3 relays between the two subordinates.
    EXPECT_EQ(LinkCache.Get(1, 1, 2), 0) << "the relay step is skipped";
}

// A link cache that memory cannot hold (300 nets of 3200 units: 3 GB) is said with
// the not-enough-memory message and ends the computation as a stop does, before
// any link: the old cache stays.
TEST_F(NetLinksTest, ACacheMemoryCannotHoldIsSaidAndComputesNothing)
{
    // The limit is raised first so that the tables of the big project fit, and lowered to 1 GB
    // afterwards so that the cache alone fails. The cast comes before the shift because 4 << 30
    // does not fit an int.
    NetTableMemoryLimit = qint64(4) << 30;
    Project(300, 3200);
    Member(1, 1, 0);
    Member(1, 2, 1);
    // A small cache with one known entry stands for the old results; its size and that entry are
    // checked after the failure.
    ASSERT_TRUE(LinkCache.Redim(2, 3));
    LinkCache.Set(2, 3, 1, 60);
    NetTableMemoryLimit = qint64(1) << 30;
    ClearPrompts();
    // Starts above 0, so that the 0 checked below can only come from the computation.
    RunLevel = 1;
    ComputeNetLinks(0);
    // Put back before the checks, because the ASSERT below can leave the test early.
    NetTableMemoryLimit = 0;
    EXPECT_EQ(RunLevel, 0);
    EXPECT_EQ(profiles, 0);
    EXPECT_EQ(LinkCache.UpperNet(), 2);
    EXPECT_EQ(LinkCache.UpperUnit(), 3);
    EXPECT_EQ(LinkCache.Get(2, 3, 1), 60);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Недостатньо пам'яті для 300 мереж, 3200 станцій і 1 систем."));
    ClearPrompts();
    // Replaces the tables of 300 nets and 3200 units, so that later tests do not carry them along.
    InitNetData(1, 2, 1);
}

TEST_F(NetLinksTest, FailingEngineGivesEntryOneWithOneMessagePerLink)
{
    Project(1, 3, 256);
    Member(1, 1, 0);
    Member(1, 2, 1);
    Member(1, 3, 1);
    NetLinkStage.margin = {};
    LinkMarginEngine = [] { return LRnewCall{}; };
    ClearPrompts();
    ComputeNetLinks(0);
    LinkMarginEngine = {};
    // A failed calculation counts as the lowest margin and not as "not computed", so the entry is
    // 1 and not 0.
    EXPECT_EQ(LinkCache.Get(1, 2, 1), 1);
    EXPECT_EQ(LinkCache.Get(1, 3, 1), 1);
    // Units 2 and 3 are both subordinates, so of the three pairs two are computed and can fail.
    EXPECT_EQ(AskedPrompts().size(), 2);
}

// The relay levels as written, without the shortcut over reached members.
void NaiveRelayLevels(int net, const std::vector<int>& members, const std::vector<int>& roles, int levels, int relayRole)
{
    const size_t m = members.size();
    if (m < 3 || levels > 40)
        return;
    // Relay entries stand with the lower unit first; the other order would read the margin entry.
    auto relay = [&](size_t x, size_t y) {
        return int(LinkCache.Get(net, std::min(members[x], members[y]), std::max(members[x], members[y])));
    };
    // Level h looks for ways with h relays, whose entry is q = 50 - h. At h = 1 only direct links
    // of 50 lie above q; at h = 2 the 49s of the level before count too.
    for (int h = 1; h <= levels; ++h) {
        const int q = 50 - h;
        bool changed = false;
        for (size_t a = 0; a < m; ++a) {
            if (roles[a] != relayRole)
                continue;
            // d is the member's entry less 1, or 0 when relay a does not reach it. The sum 98 -
            // d[c] - d[e] is then the number of relays on the two halves: 0 for two direct links,
            // 1 for 49 and 48. An unreached end makes it at least 49, which no level up to 40
            // exceeds.
            std::vector<int> d(m, 0);
            for (size_t b = 0; b < m; ++b)
                if (b != a && relay(a, b) > q)
                    d[b] = relay(a, b) - 1;
            for (size_t c = 0; c < m; ++c)
                for (size_t e = c + 1; e < m; ++e)
                    if (98 - d[c] - d[e] < h && relay(c, e) < q) {
                        // Writing during the level is harmless for the reach of later relays: the
                        // new entry equals q, and d takes in entries above q. A way found here is
                        // first extended in the next level.
                        LinkCache.Set(net, std::min(members[c], members[e]), std::max(members[c], members[e]),
                                      uint8_t(q));
                        changed = true;
                    }
        }
        // A shortest way with one more relay contains a shortest way of this level, so when none
        // was found the later levels find none either.
        if (!changed)
            break;
    }
}

TEST_F(NetLinksTest, RelayLevelsEqualTheNaiveLoop)
{
    // The seed is fixed, so a failing round can be repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        const int n = 3 + int(rng() % 8);
        const int levels = 1 + int(rng() % 5);
        const int relayRole = int(rng() % 3);
        std::vector<int> members, roles;
        // About one unit in five is left out, which gives gaps in the numbering and now and then
        // fewer than three members.
        for (int u = 1; u <= n; ++u)
            if (rng() % 5) {
                members.push_back(u);
                roles.push_back(int(rng() % 3));
            }
        LinkCache.Redim(1, n);
        for (int a = 1; a <= n; ++a)
            for (int b = a + 1; b <= n; ++b)
                if (rng() % 3 == 0)
                    LinkCache.Set(1, a, b, 50);
        // Both loops start from the same copy of the cache, since each writes its results over its
        // input.
        LinkCacheTable start = LinkCache;
        NaiveRelayLevels(1, members, roles, levels, relayRole);
        LinkCacheTable naive = LinkCache;
        LinkCache = start;
        RelayLevels(1, members, roles, levels, relayRole);
        // Goes through both orders of a pair, so a stray write to the margin entries would show as
        // well.
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b)
                ASSERT_EQ(LinkCache.Get(1, a, b), naive.Get(1, a, b)) << round << " " << a << " " << b;
    }
}

// ---- the link arrow ----

TEST(LinkArrowGeometry, WorkedExampleAndSamePixel)
{
    // The head sits at the middle of the line, not at its end. Its two strokes run back from
    // there, 27.12 along the line and 12.82 to either side, which makes each 30 pixels long.
    LinkArrowShape s = LinkArrowGeometry(100, 100, 200, 100);
    EXPECT_NEAR(s.mx, 150, 1e-9);
    EXPECT_NEAR(s.h1x, 122.88, 0.005);
    EXPECT_NEAR(s.h1y, 112.82, 0.005);
    EXPECT_NEAR(s.h2x, 122.88, 0.005);
    EXPECT_NEAR(s.h2y, 87.18, 0.005);
    // With both ends on one pixel there is no direction; the angle is taken as 0 and the head
    // points right, its strokes starting 27.12 to the left.
    s = LinkArrowGeometry(50, 60, 50, 60);
    EXPECT_EQ(s.theta, 0);
    EXPECT_NEAR(s.h1x, 50 - 27.12, 0.01);
}

// Two maps over the same two units: a holds both, b ends at longitude 10.5 and loses unit 2 at
// 10.9. The test owns the documents and deletes them in TearDown.
class LinkArrowTest : public ::testing::Test {
protected:
    PicDoc* a = nullptr;
    PicDoc* b = nullptr;
    void SetUp() override
    {
        InitNetData(1, 2, 1);
        PictureHost.unitUpperBound = [] { return 2; };
        NetDrawHooks = {};
        a = Map(10, 50, 1);   // lon 10..11, lat 49..50, 100 x 100 pixels
        b = Map(10, 50, 1);
        b->lon2 = b->lon3 = 10.5f;  // a narrower map: unit 2 lies outside
        Units(1).flags = Units(2).flags = 1;
        Units(1).lon = 10.1f, Units(1).lat = 49.5f;
        Units(2).lon = 10.9f, Units(2).lat = 49.5f;
        Units(1).name = QStringLiteral("A");
        Units(2).name = QStringLiteral("B");
    }
    void TearDown() override
    {
        delete a;
        delete b;
        PictureHost.unitUpperBound = {};
    }
    // The corners run clockwise from the north-west, so 1 and 4 share the western longitude, 1 and
    // 2 the northern latitude. The size and BackColor are set before Cls() fills the picture, and
    // Picture and dib are taken from the finished image.
    static PicDoc* Map(float west, float north, float span)
    {
        PicDoc* w = NewPictureDoc();
        w->Pictype = 1;
        w->lon1 = w->lon4 = west;
        w->lon2 = w->lon3 = west + span;
        w->lat1 = w->lat2 = north;
        w->lat3 = w->lat4 = north - span;
        w->Picture1->Resize(100, 100);
        w->Picture1->BackColor = 0x808080;
        w->Picture1->Cls();
        w->Picture1->Picture = w->Picture1->Image.copy();
        w->WithFreeImage = true;
        w->dib = ImageToDib(w->Picture1->Image);
        return w;
    }
};

TEST_F(LinkArrowTest, ShowsOnlyWhereBothEndsLieAndChangesNoBitmap)
{
    // A deep copy, so that drawing into the picture would show as a difference.
    const QImage before = a->Picture1->Image.copy();
    NetLineStyle = {175, 181, 128};
    ShowLinkArrow(1, 2, 0x00FF00);
    EXPECT_TRUE(a->Line4[0].Visible);
    EXPECT_TRUE(a->Line4[1].Visible);
    EXPECT_TRUE(a->Line4[2].Visible);
    EXPECT_FALSE(a->Line4[3].Visible) << "outline bit clear";
    EXPECT_EQ(a->Line4[0].BorderWidth, 2);
    EXPECT_EQ(a->Line4[0].BorderColor, 0x00FF00u);
    EXPECT_FALSE(b->Line4[0].Visible) << "B outside the picture";
    EXPECT_EQ(a->Picture1->Image, before) << "the arrow is no pixel of the picture";
    EXPECT_TRUE(a->Label4[1].Visible);
    EXPECT_TRUE(a->Label4[2].Visible);

    // The last number differs from the one above in its lowest bit, which turns the outline on.
    NetLineStyle = {175, 181, 129};
    ShowLinkArrow(1, 2, 0x0000FF);
    for (size_t k = 3; k <= 5; ++k) {
        EXPECT_TRUE(a->Line4[k].Visible);
        EXPECT_EQ(a->Line4[k].BorderWidth, 4);
        EXPECT_EQ(a->Line4[k].BorderColor, 0u);
        EXPECT_EQ(a->Line4[k].X2, a->Line4[k - 3].X2);
    }
    HideLinkLine(a);
    for (const OverlayLine& l : a->Line4)
        EXPECT_FALSE(l.Visible);
}

}  // namespace
