// The link window's charts without the window: the signal distribution (what it
// leaves in the link state, the spread, the verdict bar) and the range plot (the
// read-out point, the colours of the margin curve, the scale).
#include "linkprofile_support.h"

#include "platform/promptsink.h"
#include "radio/linkcharts.h"
#include "radio/linkdetails.h"

#include <cmath>

using namespace linkfixture;

namespace {

class LinkCharts : public RidgeLink {
protected:
    void SetUp() override
    {
        RidgeLink::SetUp();
        ClearPrompts();
        Nets(1).PctTime = 70;
        Nets(1).PctLocation = 60;
        Nets(1).PctSituation = 55;
        // The stand-in loss follows the percentage of time: 120 dB at the net's 70 %.
        engine.pathLoss = 0;
        LinkMarginEngine = [this] {
            return LRnewCall([this](const double* heights, double* pointLoss, const double*, const double*,
                                    const std::uint8_t*, PropParamsBlock* p) {
                ++engine.calls;
                if (failOnCall == engine.calls)
                    return 1;
                for (int i = 0; i <= int(heights[1]); ++i)
                    pointLoss[i + 3] = 100;
                p->PathLoss = lossAt(p->PctTime);
                return 0;
            });
        };
        LinkDetailsText(1, 2, 1);
        ASSERT_FALSE(LinkDetailsLines[2].isEmpty());
        pic.BackColor = 0x445566;
        pic.Cls();
    }
    void TearDown() override
    {
        ClearPrompts();
        RidgeLink::TearDown();
    }
    // The chart's colour at a chart position.
    int64_t At(double x, double y) const { return pic.Point(x, y); }
    // A colour within two pixels of a chart position (lines of 2 pixels).
    bool Near(double x, double y, int64_t colour) const
    {
        const double px = pic.ToPixelX(x), py = pic.ToPixelY(y);
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                if (pic.Point(pic.FromPixelX(px + dx), pic.FromPixelY(py + dy)) == colour)
                    return true;
        return false;
    }
    std::function<double(double)> lossAt = [](double pct) { return 50 + pct; };
    int failOnCall = -1;
};

constexpr int64_t kGreen = 0x00FF00, kRed = 0x0000FF;

TEST_F(LinkCharts, DistributionLeavesTheNetsOwnLinkBehind)
{
    ASSERT_DOUBLE_EQ(PropParams.PathLoss, 120);
    // On a sound run, and when the model fails at 50 % or at 84.1 % in between, or
    // on the closing run at the net's own percentages (which then leaves 1000 dB).
    // Each failed run says so once.
    for (int fail : {0, 1, 2, 3}) {
        SCOPED_TRACE(fail);
        LinkDetailsText(1, 2, 1);
        ClearPrompts();
        failOnCall = fail ? engine.calls + fail : -1;
        PropParams.PathLoss = 120;
        try {
            DrawSignalChart(pic, 1, 1, 2);
        } catch (const std::exception&) {
            EXPECT_TRUE(fail == 1 || fail == 2);
        }
        EXPECT_DOUBLE_EQ(PropParams.PctTime, 70);
        EXPECT_DOUBLE_EQ(PropParams.PctLocation, 60);
        EXPECT_DOUBLE_EQ(PropParams.PctSituation, 55);
        EXPECT_DOUBLE_EQ(PropParams.PathLoss, fail == 3 ? 1000 : 120);
        ASSERT_EQ(AskedPrompts().size(), fail ? 1 : 0);
        if (fail) {
            EXPECT_EQ(AskedPrompts()[0].text, QString::fromUtf8("Помилка DLL") + QChar(13)
                                                  + QString::fromUtf8("Не вдається обчислити."));
            EXPECT_EQ(AskedPrompts()[0].style, 48);
        }
    }
    // No engine at all: the 50 % run ends the chart and the closing run fails too.
    LinkMarginEngine = [] { return LRnewCall(); };
    ClearPrompts();
    EXPECT_THROW(DrawSignalChart(pic, 1, 1, 2), std::exception);
    EXPECT_EQ(AskedPrompts().size(), 2);
    EXPECT_DOUBLE_EQ(PropParams.PctTime, 70);
}

TEST_F(LinkCharts, NothingWithoutDetailsOrNet)
{
    for (int net : {1, 0}) {
        if (net == 1)
            LinkDetailsLines[2].clear();
        const int calls = engine.calls;
        DrawSignalChart(pic, int16_t(net), 1, 2);
        EXPECT_EQ(engine.calls, calls);
        EXPECT_EQ(pic.Point(pic.Width() / 2, pic.Height() / 2), 0x445566);
        LinkDetailsText(1, 2, 1);
    }
}

TEST_F(LinkCharts, SpreadBelowOneDecibelIsDrawnWithOne)
{
    // loss84 - loss50 = -0.5: sigma 1, so the bar 1 dB off the median stands
    // e^-0.5 = 0.61 high (with sigma 0.5 it would be 0.14).
    lossAt = [](double pct) { return pct == 84.1 ? 119.5 : 120.0; };
    LinkResults.SystemGainAB = 200;   // all bars green
    DrawSignalChart(pic, 1, 1, 2);
    EXPECT_EQ(At(121, 0.5), kGreen);
    EXPECT_NE(At(121, 0.7), kGreen);
    EXPECT_EQ(At(120.35, 0.95), kGreen);
}

TEST_F(LinkCharts, VerdictBarColour)
{
    // gainAB above the loss: the bar from the larger to the smaller in green;
    // below: red from the loss to the gain.
    for (const auto& [gain, colour] : {std::pair{130.0, kGreen}, std::pair{110.0, kRed}}) {
        LinkDetailsText(1, 2, 1);
        LinkResults.SystemGainAB = gain;
        pic.Cls();
        DrawSignalChart(pic, 1, 1, 2);
        if (const QByteArray out = qgetenv("OVX_SCREENSHOT_DIR"); !out.isEmpty())
            pic.Image.save(QString::fromLocal8Bit(out) + QStringLiteral("/chart%1.png").arg(gain));
        EXPECT_EQ(At((gain + 120) / 2, 1.45), colour) << gain;
    }
}

// ---- the range plot ----

class LinkRange : public LinkCharts {
protected:
    // Losses that give the margin m(j) at every point (omni antennas: no gains).
    void Margins(const std::function<double(int)>& m)
    {
        n = int(PathProfile.Heights[1]);
        const double G = LinkResults.NominalSystemGain[0];
        for (int j = 0; j <= n; ++j)
            PathProfile.PointLoss[size_t(j + 3)] = G - m(j);
    }
    int n = 0;
};

TEST_F(LinkRange, ReadOutGoesToTheFirstPointBelowLo)
{
    ASSERT_GT(LinkResults.NominalSystemGain[0], 0);
    const struct {
        const char* what;
        std::function<double(int, int)> margin;
        std::function<int(int)> first;
    } cases[] = {
        {"never below Lo", [](int, int) { return 1.0; }, [](int n) { return n; }},
        {"above Hi, then below Lo", [](int j, int n) { return j < n / 2 ? 10.0 : -10.0; }, [](int n) { return n / 2; }},
        {"below Lo, up again", [](int j, int n) { return j == n / 4 ? -10.0 : 10.0; }, [](int n) { return n / 4; }},
    };
    for (const auto& c : cases) {
        Margins([&](int j) { return c.margin(j, int(PathProfile.Heights[1])); });
        EXPECT_EQ(DrawLinkRange(pic, 1, 1, 2), c.first(n)) << c.what;
    }
}

TEST_F(LinkRange, ScaleBandAndCrossingColours)
{
    Margins([this](int j) { return j < n / 2 ? 10.0 : -10.0; });
    const int first = DrawLinkRange(pic, 1, 1, 2);
    if (const QByteArray out = qgetenv("OVX_SCREENSHOT_DIR"); !out.isEmpty())
        pic.Image.save(QString::fromLocal8Bit(out) + "/range.png");
    const double G = LinkResults.NominalSystemGain[0];
    EXPECT_DOUBLE_EQ(pic.ScaleLeft(), -0.05 * n);
    EXPECT_DOUBLE_EQ(pic.ScaleLeft() + pic.ScaleWidth(), 1.05 * n);
    EXPECT_DOUBLE_EQ(pic.ScaleTop(), G);
    EXPECT_DOUBLE_EQ(pic.ScaleTop() + pic.ScaleHeight(), -0.25 * G);
    // The grey band between -3 and +3 dB, the curve green above, red below, and
    // the fall at point first - 0.5: green to Hi, yellow to Lo.
    EXPECT_EQ(At(n / 4.0, 2), 0x808080);
    EXPECT_EQ(At(n / 4.0, 10), kGreen);
    EXPECT_EQ(At(n * 0.8, -10), kRed);
    EXPECT_TRUE(Near(first - 0.5, 1.5, 0x00FFFF));
    EXPECT_TRUE(Near(first - 0.75, 6.5, kGreen));
    EXPECT_FALSE(Near(first - 0.75, 6.5, 0x00FFFF));
}

TEST_F(LinkRange, NothingWithoutLossesOrWithOneUnit)
{
    PathProfile.PointLoss[5] = 0;
    EXPECT_EQ(DrawLinkRange(pic, 1, 1, 2), -1);
    LinkDetailsText(1, 2, 1);
    EXPECT_EQ(DrawLinkRange(pic, 1, 2, 2), -1);
}

}  // namespace
