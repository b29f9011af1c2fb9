#include "radio/linkmargin.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <vector>

#include "network/netmodel.h"
#include "platform/promptsink.h"
#include "radio/linkstate.h"
#include "runtime/engine.h"
#include "radio/settings_vars.h"

namespace {

// What a stand-in engine saw on its call.
struct Seen {
    int calls = 0;
    // The losses start at -1, so a test that expects 0 fails if the engine was never called. The
    // same holds for endPointIndex.
    double heightA = 0, heightB = 0, urban = -1, forest = -1;
    int endPointIndex = -1;
};

class LinkMarginTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitNetData(2, 3, 1);
        NetExtraLoss(1) = 40;
        PropParams = PropParamsBlock{};
        PropParams.HeightA = 12;
        // 12 and 650 lie on either side of the threshold of 500 that some tests set.
        PropParams.HeightB = 650;
        PropParams.VariabilityMode = 1;
        PathProfile.Heights.fill(0);
        // The number of intervals, which is also the index of the far end point; slot 2 holds the
        // interval length in metres.
        PathProfile.Heights[1] = 250;
        PathProfile.Heights[2] = 90;
        // The two directions differ so that a test can tell which gain was used.
        LinkResults.SystemGainAB = 150;
        LinkResults.SystemGainBA = 148;
        FixElevThreshold = 0;
        ClearPrompts();
    }
    void TearDown() override {
        // The installed closure holds a pointer to this fixture, so it must not outlive the test.
        LinkMarginEngine = nullptr;
        FixElevThreshold = 0;
        ClearPrompts();
    }
    // An engine that records its inputs and answers rc with a path loss of loss.
    void UseEngine(double loss, int rc = 0) {
        // The outer closure hands out the call and the inner one is the call itself. loss and rc
        // are copied because both run after UseEngine has returned.
        LinkMarginEngine = [this, loss, rc] {
            return LRnewCall([this, loss, rc](const double*, double*, const double*, const double*,
                                              const std::uint8_t*, PropParamsBlock* p) {
                ++seen.calls;
                seen.heightA = p->HeightA;
                seen.heightB = p->HeightB;
                seen.urban = p->UrbanLoss;
                seen.forest = p->ForestLoss;
                seen.endPointIndex = p->EndPointIndex;
                // On failure the path loss stays untouched, so the 1000 expected after a failure
                // has to come from LinkMargin.
                if (rc == 0) p->PathLoss = loss;
                return rc;
            });
        };
    }
    Seen seen;
};

}  // namespace

TEST_F(LinkMarginTest, MarginIsTheWeakerGainMinusThePathLoss) {
    UseEngine(140);
    // min(150, 148) - 140 = 8; the stronger direction would give 10.
    EXPECT_DOUBLE_EQ(LinkMargin(1, 2, 1, 0), 8.0);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_TRUE(AskedPrompts().isEmpty());
}

TEST_F(LinkMarginTest, ExtraLossOfTheNetFollowsTheVariabilityMode) {
    struct Case { int mode; double urban, forest; };
    const Case cases[] = {{101, 40, 0}, {201, 0, 40}, {3, 0, 0}, {12, 0, 0}};
    for (const auto& c : cases) {
        UseEngine(140);
        PropParams.VariabilityMode = c.mode;
        // A stale 77 shows that both losses are rewritten on a call, also to 0 when the mode uses
        // neither.
        PropParams.UrbanLoss = PropParams.ForestLoss = 77;  // left from an earlier link
        LinkMargin(1, 2, 1, 0);
        EXPECT_EQ(seen.urban, c.urban) << c.mode;
        EXPECT_EQ(seen.forest, c.forest) << c.mode;
    }
}

TEST_F(LinkMarginTest, EndOnlySelectsTheFarEnd) {
    UseEngine(140);
    LinkMargin(1, 2, 1, 1);
    EXPECT_EQ(seen.endPointIndex, 250);
    LinkMargin(1, 2, 1, 0);
    EXPECT_EQ(seen.endPointIndex, 0);
    // A negative value counts as not set, just like 0.
    LinkMargin(1, 2, 1, -3);
    EXPECT_EQ(seen.endPointIndex, 0);
}

TEST_F(LinkMarginTest, HeightsAtOrAboveTheThresholdTravelAsAltitudes) {
    UseEngine(140);
    FixElevThreshold = 500;
    LinkMargin(1, 2, 1, 0);
    EXPECT_EQ(seen.heightA, 12);
    // The engine gets 100000 + 650, while the height below the threshold goes unchanged.
    EXPECT_EQ(seen.heightB, 100650);
    // The offset is only for the engine: after the call the globals hold the user's heights again.
    EXPECT_EQ(double(PropParams.HeightA), 12);
    EXPECT_EQ(double(PropParams.HeightB), 650);
    // Compared as float32: 499.99999999 rounds to 500 and counts as at the threshold.
    PropParams.HeightB = 499.99999999;
    LinkMargin(1, 2, 1, 0);
    // Only the comparison is rounded; the offset is added to the full double value.
    EXPECT_EQ(seen.heightB, 100000 + 499.99999999);
    EXPECT_EQ(double(PropParams.HeightB), 499.99999999);
    // No threshold: the heights go as they are.
    FixElevThreshold = 0;
    PropParams.HeightB = 650;
    LinkMargin(1, 2, 1, 0);
    EXPECT_EQ(seen.heightB, 650);
}

TEST_F(LinkMarginTest, EngineFailuresAreReportedAndCountAsAThousandDecibels) {
    struct Case { const char* what; bool missing; };
    for (const Case c : {Case{"failing engine", false}, Case{"missing engine or export", true}}) {
        ClearPrompts();
        if (c.missing) LinkMarginEngine = [] { return LRnewCall(); };
        else UseEngine(140, 5);
        FixElevThreshold = 500;
        PropParams.HeightA = 12;
        PropParams.HeightB = 650;
        // A leftover loss that must be replaced, or a failed link would pass for a computed one.
        PropParams.PathLoss = 123;
        bool failed = false;
        const double margin = LinkMargin(1, 2, 1, 1, &failed);
        EXPECT_TRUE(failed) << c.what;
        // The weaker gain still counts: 148 - 1000 = -852.
        EXPECT_DOUBLE_EQ(margin, 148 - 1000) << c.what;
        EXPECT_EQ(double(PropParams.PathLoss), 1000) << c.what;
        EXPECT_EQ(double(PropParams.HeightA), 12) << c.what;
        EXPECT_EQ(double(PropParams.HeightB), 650) << c.what;
        // The computation opens no message box; its caller says it once.
        EXPECT_TRUE(AskedPrompts().isEmpty()) << c.what;
        ShowEngineFailure();
        const auto asked = AskedPrompts();
        ASSERT_EQ(asked.size(), 1) << c.what;
        EXPECT_EQ(asked[0].kind, PromptKind::Message);
        EXPECT_EQ(asked[0].text, QString::fromUtf8("Помилка DLL") + QChar(13) + QString::fromUtf8("Не вдається обчислити."));
        EXPECT_EQ(asked[0].style, 48);
    }
}

TEST_F(LinkMarginTest, ABadNetIndexIsAnErrorOfTheCall) {
    UseEngine(140);
    PropParams.VariabilityMode = 101;
    bool failed = false;
    // The engine would answer 140 here, so the failure comes from net 9 alone, in a mode that
    // needs the net's extra loss.
    const double margin = LinkMargin(1, 2, 9, 0, &failed);
    EXPECT_DOUBLE_EQ(margin, 148 - 1000);
    EXPECT_TRUE(failed);
}

TEST_F(LinkMarginTest, TheLoadedEngineComputesTheLink) {
    const QString folder = QStringLiteral(OVX_PROGRAM_DIR);
    if (!QFile::exists(folder + QStringLiteral("/libovxeng32.so"))) GTEST_SKIP() << "engine library not built";
    EngineFolder = folder;
    EngineUnload();
    // 250 intervals of 90 m over hills around 600 m; B at 20 m above its ground.
    PathProfile.Heights[1] = 250;
    PathProfile.Heights[2] = 90;
    // Points 0 to 250 sit in slots 3 to 253, one more than there are intervals.
    for (int i = 0; i <= 250; ++i) PathProfile.Heights[i + 3] = 600 + 40 * std::sin(i / 9.0);
    const double groundB = PathProfile.Heights[253];
    PropParams.Frequency = 450;
    PropParams.Refractivity = 301;
    PropParams.Permittivity = 15;
    PropParams.Conductivity = 0.005;
    PropParams.Climate = 5;
    PropParams.VariabilityMode = 12;
    PropParams.PctTime = PropParams.PctLocation = PropParams.PctSituation = 50;
    PropParams.PropagationMode = 2;
    PropParams.HeightA = 30;
    PropParams.HeightB = 20;
    const double plain = LinkMargin(1, 2, 1, 1);
    // Copied now, because the next LinkMargin overwrites PathLoss.
    const double plainLoss = PropParams.PathLoss;
    EXPECT_GT(plainLoss, 100);
    EXPECT_DOUBLE_EQ(plain, 148 - plainLoss);

    FixElevThreshold = 500;  // B's height is now an altitude above sea level
    // About 619 + 20 = 639, which is over the threshold; A's 30 stays a height above ground. Both
    // runs describe the same antenna tops.
    PropParams.HeightB = groundB + 20;
    LinkMargin(1, 2, 1, 1);
    // A tolerance, since adding and removing the large offset can cost the last bits.
    EXPECT_NEAR(PropParams.PathLoss, plainLoss, 1e-9);
    EXPECT_EQ(double(PropParams.HeightB), groundB + 20);
    EXPECT_TRUE(AskedPrompts().isEmpty());
    // TearDown does not reset the engine folder or unload the library, so the test does it itself.
    EngineFolder.clear();
    EngineUnload();
}
