#include "network/netdraw.h"
#include "picture/project3d.h"

#include "live/settings_vars.h"
#include "network/netmodel.h"
#include "network/netservices.h"
#include "network/settings_vars.h"
#include "picture/bitmaps.h"
#include "picture/keptviews.h"
#include "picture/picdoc.h"
#include "picture/picturehost.h"
#include "platform/clock.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"
#include "terrain/settings_vars.h"
#include "testing/testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <QPainter>

#include <limits>
#include <memory>
#include <random>

namespace {

constexpr QRgb kGrey = 0xFF808080u;

// Two elevation map pictures (lon 10..11, lat 49..50, 200 x 200 pixels) and a
// project of eight units in one shown net; the link computation is a stand-in
// that writes chosen margin entries.
class NetDrawTest : public ::testing::Test {
protected:
    std::vector<PicDoc*> pictures;
    std::vector<std::tuple<int, int, int, int>> entries;   // net, row, column, value
    qint64 clock = 0;
    int computed = 0, unticked = 0, moved = 0;
    std::vector<int> sent;
    std::function<void()> onEvents;

    void SetUp() override
    {
        SetMonotonicSource([this] { return clock; });
        OperationHooks = {};
        OperationHooks.ProcessEvents = [this] {
            if (onEvents)
                onEvents();
        };
        NetDrawHooks = {};
        ProjectTo3DPictureHook = nullptr;
        NetDrawHooks.ComputeNetLinks = [this](int) {
            ++computed;
            BeginOperation(20);
            OperationProgress.ProgressTotal = 2;
            LinkCache.Redim(Nets.Upper(), Units.Upper());
            for (auto [k, a, b, v] : entries)
                LinkCache.Set(k, a, b, uint8_t(v));
        };
        NetDrawHooks.UncheckAutoRedraw = [this] { ++unticked; };
        NetDrawHooks.MarkUnitsMoved = [this] { ++moved; };
        NetDrawHooks.SendUnitUdp = [this](int u) { sent.push_back(u); };
        BindNetDrawing();
        BindKeptViews();   // the frames keep what the pictures showed, as in the program
        RunLevel = 0;
        UnitShowIfMember = 0;
        UnitFontSize = 0;
        AprsSettings = {};
        GpsSettings = {};
        ElevationFromFiles = 0;
        PropParams.PropagationMode = 0;
        NetLineStyle = {175, 181, 129};
        InitNetData(2, 8, 1);
        PictureHost.unitUpperBound = [] { return 8; };
        for (int u = 1; u <= 8; ++u) {
            UnitRecord& r = Units(u);
            r.flags = 1;
            r.lon = (u % 2) ? 10.1f : 10.9f;             // x 20 and 180
            r.lat = 50 - 0.2f * float((u + 1) / 2) + 0.05f;  // rows 30, 70, 110, 150
            r.name = QStringLiteral("U%1").arg(u);
            r.forecolor = 0x0000FF;
            r.backcolor = 0x00FFFF;
            NetMember(1, u) = 0x80;
            SetUnitIcon(u, 0);
        }
        Nets(2).Topology = 0;
        pictures = {Map(1), Map(1)};
    }
    void TearDown() override
    {
        for (PicDoc* p : pictures)
            delete p;
        SetMonotonicSource({});
        PictureHost.unitUpperBound = {};
        OperationHooks = {};
        NetServices = {};
        ProjectTo3DPictureHook = nullptr;
        RunLevel = 0;
        LinkCache.Redim(1, 1);
    }
    static PicDoc* Map(int kind)
    {
        PicDoc* w = NewPictureDoc();
        w->Pictype = int16_t(kind);
        w->lon1 = w->lon4 = 10;
        w->lon2 = w->lon3 = 11;
        w->lat1 = w->lat2 = 50;
        w->lat3 = w->lat4 = 49;
        w->Picture1->Resize(200, 200);
        w->Picture1->BackColor = 0x808080;
        w->Picture1->Cls();
        w->Picture1->Picture = w->Picture1->Image.copy();
        w->WithFreeImage = true;
        w->dib = ImageToDib(w->Picture1->Image);
        return w;
    }
    // Margin entry of the pair a < b in net k.
    void Margin(int k, int a, int b, int dB, int relay = -1)
    {
        entries.emplace_back(k, b, a, dB + 50);
        if (relay >= 0)
            entries.emplace_back(k, a, b, relay);
        else if (dB >= 0)
            entries.emplace_back(k, a, b, 50);
    }
    // Colours down the column x from y - 4 to y + 4, counted.
    static std::map<QRgb, int> Column(const QImage& img, int x, int y)
    {
        std::map<QRgb, int> c;
        for (int r = y - 4; r <= y + 4; ++r)
            ++c[img.pixel(x, r) | 0xFF000000u];
        return c;
    }
    static QRgb C(uint32_t rrggbb) { return 0xFF000000u | rrggbb; }
    float Px(PicDoc* w, int unit, char which)
    {
        float x = 0, y = 0;
        UnitPixel(w, PictureKind(w), unit, 2000, x, y);
        return which == 'x' ? x : y;
    }
};

TEST_F(NetDrawTest, MarginBandsGiveTheClassLook)
{
    struct Band {
        int a, b, dB;
        uint32_t line, outline;
        int width, outlineWidth;
        bool dotted;
    } bands[] = {
        {1, 2, -7, 0xFF0000, 0xC80000, 2, 3, false},
        {3, 4, -3, 0xFFFF00, 0x503C00, 1, 3, true},
        {5, 6, 3, 0x00FF00, 0x003C00, 1, 3, true},
        {7, 8, 9, 0x00FF00, 0x003C00, 2, 4, false},
    };
    for (const Band& b : bands)
        Margin(1, b.a, b.b, b.dB);
    DrawNetworks(0);
    EXPECT_EQ(computed, 1);
    const QImage& img = pictures[0]->Picture1->Image;
    for (const Band& b : bands) {
        const int y = int(std::lrint(Px(pictures[0], b.a, 'y')));
        auto col = Column(img, 100, y);
        auto next = Column(img, 101, y);
        const int line = col[C(b.line)] + next[C(b.line)];
        const int outline = col[C(b.outline)] + next[C(b.outline)];
        EXPECT_EQ(line + outline, 2 * b.outlineWidth) << b.dB;
        if (b.dotted) {
            EXPECT_EQ(line, 1) << b.dB << ": one of two pixels along a dotted line";
        } else {
            EXPECT_EQ(line, 2 * b.width) << b.dB;
        }
        EXPECT_EQ(col[kGrey] + col[C(b.line)] + col[C(b.outline)], 9) << b.dB;
    }
    EXPECT_EQ(LinkCache.UpperNet(), 1);
    EXPECT_EQ(LinkCache.UpperUnit(), 1);
    EXPECT_EQ(RunLevel, 0);
    EXPECT_TRUE(pictures[1]->Label4[1].Visible);
}

TEST_F(NetDrawTest, ClassesAcrossNets)
{
    Nets(2).Topology = 256;
    Nets(1).Topology = 256 + 2;   // cluster
    Nets(1).MaxRelays = 2;
    LinkCache.Redim(2, 4);
    struct Case {
        int m1, r1, m2, r2;
        std::array<uint8_t, 3> style;
        int want;
    } cases[] = {
        {43, 0, 59, 0, {175, 181, 129}, 2},    // cluster without a route: dotted red
        {59, 48, 59, 0, {175, 181, 129}, 4},   // two relays: dotted green
        {59, 50, 59, 0, {175, 181, 129}, 6},   // direct
        {59, 49, 43, 0, {175, 181, 129}, 1},   // the smaller class wins
        {43, 0, 59, 0, {47, 181, 129}, 6},     // red off: the other net decides
        {0, 0, 53, 0, {175, 181, 129}, 4},     // not computed in net 1
    };
    for (const Case& c : cases) {
        NetLineStyle = c.style;
        LinkCache.Set(1, 2, 1, uint8_t(c.m1));
        LinkCache.Set(1, 1, 2, uint8_t(c.r1));
        LinkCache.Set(2, 2, 1, uint8_t(c.m2));
        LinkCache.Set(2, 1, 2, uint8_t(c.r2));
        EXPECT_EQ(PairLinkClass(1, 2), c.want) << c.m1 << " " << c.r1 << " " << c.m2;
    }
    // Margin bands of a plain net.
    Nets(1).Topology = 256;
    NetLineStyle = {175, 181, 129};
    LinkCache.Set(2, 2, 1, 0);
    const std::pair<int, int> bands[] = {{-8, 1}, {-7, 1}, {-6, 2}, {-4, 2}, {-3, 3}, {2, 3},
                                         {3, 4},  {5, 4},  {6, 5},  {8, 5},  {9, 6},  {49, 6}};
    for (auto [dB, cls] : bands) {
        LinkCache.Set(1, 2, 1, uint8_t(dB + 50));
        EXPECT_EQ(PairLinkClass(1, 2), cls) << dB;
    }
}

TEST_F(NetDrawTest, WindowsThatGetNoLink)
{
    Margin(1, 1, 2, 9);
    pictures[1]->lon2 = pictures[1]->lon3 = 10.5f;   // unit 2 lies outside
    pictures.push_back(Map(1));
    pictures[2]->Source = QStringLiteral("STEREO left");
    DrawNetworks(0);
    const int y = int(std::lrint(Px(pictures[0], 1, 'y')));
    for (size_t i = 0; i < 3; ++i) {
        auto col = Column(pictures[i]->Picture1->Image, 60, y);
        EXPECT_EQ(col[C(0x00FF00)] > 0, i == 0) << i;
    }
    EXPECT_FALSE(pictures[2]->Label4[1].Visible) << "stereo pictures get no units";
}

TEST_F(NetDrawTest, ModesOneAndTwo)
{
    Margin(1, 1, 2, 9);
    DrawNetworks(2);
    EXPECT_EQ(computed, 1);
    for (int u = 1; u <= 8; ++u)
        EXPECT_FALSE(pictures[0]->Label4[size_t(u)].Visible);
    const int y = int(std::lrint(Px(pictures[0], 1, 'y')));
    EXPECT_GT(Column(pictures[0]->Picture1->Image, 100, y)[C(0x00FF00)], 0);

    DrawNetworks(1);
    EXPECT_EQ(computed, 1) << "mode 1 computes nothing";
    EXPECT_EQ(Column(pictures[0]->Picture1->Image, 100, y)[C(0x00FF00)], 0);
    EXPECT_TRUE(pictures[0]->Label4[1].Visible);
}

TEST_F(NetDrawTest, StopDuringTheLinks)
{
    Margin(1, 1, 2, 9);
    onEvents = [this] { RunLevel = 0; };
    NetDrawHooks.ComputeNetLinks = [this](int) {
        BeginOperation(20);
        LinkCache.Redim(Nets.Upper(), Units.Upper());
        for (auto [k, a, b, v] : entries)
            LinkCache.Set(k, a, b, uint8_t(v));
        clock += 600;
    };
    DrawNetworks(0);
    EXPECT_FALSE(pictures[0]->Label4[1].Visible) << "the units stay undrawn";
    EXPECT_EQ(StatusText, QStringLiteral("Зупинено користувачем."));
    EXPECT_EQ(RunLevel, 0);
}

TEST_F(NetDrawTest, NegativeModeLongDrawingAndInterference)
{
    PropParams.PropagationMode = 1;
    NetDrawHooks.ComputeNetLinks = [this](int) {
        BeginOperation(20);
        LinkCache.Redim(Nets.Upper(), Units.Upper());
        clock += 16000;
    };
    DrawNetworks(-1);
    EXPECT_EQ(RunLevel, 20) << "operation 20 stays for the caller";
    EXPECT_EQ(StatusText, QStringLiteral("Режим поширення перешкод"));
    EXPECT_EQ(unticked, 1);
    EXPECT_EQ(LinkCache.UpperNet(), 1);
}

TEST_F(NetDrawTest, PerspectivePicturesGetMastsAndLinks)
{
    pictures.push_back(Map(3));
    // A stand-in projection: x from the longitude, y from the height.
    ProjectTo3DPictureHook = [this](PicDoc* w, float lon, float, float h, float& x, float& y) {
        if (w != pictures[2])
            return false;
        x = (lon - 10) * 200;
        y = 190 - h / 20;
        return true;
    };
    Margin(1, 1, 2, 9);
    for (int u = 1; u <= 8; ++u)
        Units(u).backcolor = 0xFF00FF;   // magenta masts
    DrawNetworks(0);
    const QImage& img = pictures[2]->Picture1->Image;
    EXPECT_EQ(img.pixel(20, 150) | 0xFF000000u, C(0xFF00FF)) << "mast of unit 1";
    EXPECT_EQ(Column(img, 100, 90)[C(0x00FF00)], 2) << "link at the net height";
    EXPECT_EQ(Column(img, 100, 150)[C(0x00FF00)], 0);
    EXPECT_FALSE(pictures[2]->Label4[1].Visible) << "no unit controls on perspective pictures";
}

// Many units in several nets, on a plain map, a map of part of the area and a
// perspective picture whose points run past its edges: the pictures hold the same
// pixels as when every link line is drawn, in pair order, with nothing left out.
TEST_F(NetDrawTest, ManyLinksGiveThePixelsOfEveryLineDrawnInOrder)
{
    struct Case {
        int units;
        std::array<uint8_t, 3> style;
    } cases[] = {
        {1000, {175, 181, 129}},   // every class, outlines on
        {400, {175, 181, 128}},    // outlines off: the dotted lines leave gaps
        {300, {47, 181, 129}},     // red off
    };
    for (const Case& c : cases) {
        NetLineStyle = c.style;
        InitNetData(3, c.units, 1);
        PictureHost.unitUpperBound = [] { return Units.Upper(); };
        std::mt19937 rng(uint32_t(c.units));
        std::uniform_real_distribution<float> pos(0.0f, 1.0f);
        for (int u = 1; u <= c.units; ++u) {
            Units(u).flags = (u % 17) ? 1 : 0;
            Units(u).lon = 10 + pos(rng);
            Units(u).lat = 49 + pos(rng);
            for (int k = 1; k <= 3; ++k)
                NetMember(k, u) = 0x80;
        }
        Nets(1).Topology = 256;
        Nets(2).Topology = 256 + 2;   // a cluster with relays
        Nets(2).MaxRelays = 2;
        Nets(3).Topology = 0;         // not shown
        NetDrawHooks.ComputeNetLinks = [](int) {
            BeginOperation(20);
            OperationProgress.ProgressTotal = 2;
            LinkCache.Redim(Nets.Upper(), Units.Upper());
            for (int k = 1; k <= 3; ++k)
                for (int b = 2; b <= Units.Upper(); ++b)
                    for (int a = 1; a < b; ++a) {
                        uint32_t r = uint32_t(k * 7919 + a) * 2654435761u ^ uint32_t(b) * 40503u;
                        r ^= r >> 13;
                        r *= 2246822519u;
                        if (r % 5 == 0)
                            continue;   // not computed
                        LinkCache.Set(k, b, a, uint8_t(36 + (r >> 8) % 30));
                        if (k == 2)
                            LinkCache.Set(k, a, b, uint8_t((r >> 16) % 4 ? 47 + (r >> 20) % 4 : 0));
                    }
        };
        for (PicDoc* p : pictures)
            delete p;
        pictures = {Map(1), Map(2), Map(3)};
        pictures[1]->lon1 = pictures[1]->lon4 = 10.3f;   // the western part only
        pictures[1]->lon2 = pictures[1]->lon3 = 10.7f;
        ProjectTo3DPictureHook = [this](PicDoc* w, float lon, float lat, float h, float& x, float& y) {
            if (w != pictures[2])
                return false;
            x = (lon - 10) * 260 - 30 + (lat - 49) * 40;
            y = (50 - lat) * 250 - 20 + (2000 - h) / 40;
            return true;
        };

        // The reference: every link of the computed cache, pair by pair.
        NetDrawHooks.ComputeNetLinks(0);
        EndOperation();
        std::vector<QImage> clean, want;
        const std::vector<int> shown = {1, 2};
        for (PicDoc* w : pictures) {
            clean.push_back(w->Picture1->Image.copy());
            PictureBox box;
            box.Resize(200, 200);
            box.Image = clean.back().copy();
            std::unique_ptr<QPainter> painter;
            for (int a = 1; a < c.units; ++a)
                for (int b = a + 1; b <= c.units; ++b) {
                    if (!(Units(a).flags & 1) || !(Units(b).flags & 1))
                        continue;
                    const int cls = PairLinkClass(a, b, shown);
                    float xa, ya, xb, yb;
                    if (cls > 0 && UnitPixel(w, PictureKind(w), a, 2000, xa, ya)
                        && UnitPixel(w, PictureKind(w), b, 2000, xb, yb))
                        PaintLink(box, xa, ya, xb, yb, cls, c.style[2] & 1, &painter);
                }
            painter.reset();
            want.push_back(box.Image);
        }

        DrawNetworks(2);
        for (size_t i = 0; i < pictures.size(); ++i) {
            const QImage& got = pictures[i]->Picture1->Image;
            int differ = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 200; ++x)
                    differ += (got.pixel(x, y) | 0xFF000000u) != (want[i].pixel(x, y) | 0xFF000000u);
            EXPECT_EQ(differ, 0) << c.units << " units, picture " << i;
            EXPECT_NE(got, clean[i]) << "links drawn on picture " << i;
        }
    }
}

// ---- DrawUnits ----

TEST_F(NetDrawTest, WhichUnitsAreDrawn)
{
    Units(3).lon = Units(3).lat = 0;
    NetMember(1, 4) = 0;
    UnitShowIfMember = 1;
    DrawUnits(0, 0);
    EXPECT_TRUE(pictures[0]->Label4[1].Visible);
    EXPECT_FALSE(pictures[0]->Label4[3].Visible) << "a unit at (0, 0)";
    EXPECT_FALSE(pictures[0]->Label4[4].Visible) << "no shown net";
    EXPECT_FALSE(pictures[0]->Label4[4].Enabled);
    DrawUnits(4, 0);
    EXPECT_TRUE(pictures[0]->Label4[4].Visible) << "a call for the unit alone";
    for (int u : {0, 9}) {
        ClearPictureOverlays();
        UnitShowIfMember = 0;
        DrawUnits(u, 0);
        EXPECT_TRUE(pictures[1]->Label4[8].Visible) << u;
    }
}

TEST_F(NetDrawTest, LabelTextsAndPlaces)
{
    EXPECT_EQ(UnitLabelCaption(QStringLiteral("R&D   "), 0), QStringLiteral("R&D"));   // painted as plain text
    EXPECT_EQ(UnitPrintedText(QStringLiteral("  R&D  "), 0), QStringLiteral("R&D "));
    EXPECT_EQ(UnitLabelCaption(QStringLiteral("R&D"), 0x80), QString());
    EXPECT_EQ(UnitPrintedText(QStringLiteral("R&D"), 0x80), QString());
    for (int align = 0; align < 8; ++align) {
        const double want = align == 0 ? 90 : align == 2 ? 80 : 100;
        EXPECT_EQ(UnitLabelLeft(align << 1, 100, 20), want) << align;
        EXPECT_EQ(UnitLabelLeft((align << 1) | 0x71, 100, 20), want) << align;
    }

    Units(1).name = QStringLiteral("R&D");
    Units(3).style = 0x80;
    Units(5).name = QStringLiteral("     ");
    DrawUnits(0, 0);
    PicDoc* w = pictures[0];
    EXPECT_EQ(w->Label4[1].Caption, QStringLiteral("R&D"));
    EXPECT_FALSE(w->Label4[1].Transparent);
    EXPECT_FALSE(w->Label4[3].Visible);
    EXPECT_FALSE(w->Label4[5].Visible);
    EXPECT_TRUE(w->Label4[5].Transparent);
    const int x3 = int(std::lrint(Px(w, 3, 'x'))), y3 = int(std::lrint(Px(w, 3, 'y')));
    EXPECT_EQ(w->Picture1->Image.pixel(x3 + 1, y3) | 0xFF000000u, C(0xFF0000))
        << "the cross takes the unit's text colour";
    const int y5 = int(std::lrint(Px(w, 5, 'y')));
    EXPECT_EQ(w->Picture1->Image.pixel(int(Px(w, 5, 'x')), y5 + 4) | 0xFF000000u, kGrey) << "no box";
}

TEST_F(NetDrawTest, IconsAreCentredWithTheNameBelow)
{
    QImage icon(10, 12, QImage::Format_RGB32);
    icon.fill(QColor(1, 2, 3));
    QImage last(10, 12, QImage::Format_RGB32);
    last.fill(QColor(4, 5, 6));
    NetDrawHooks.IconCount = [] { return 2; };
    NetDrawHooks.Icon = [&](int k) { return k == 0 ? icon : last; };
    SetUnitIcon(1, 1);
    SetUnitIcon(2, 40);
    AprsSettings.AprsMode = 1;
    AprsSettings.AprsLog = 1;
    DrawUnits(0, 0);
    PicDoc* w = pictures[0];
    const float x = Px(w, 1, 'x'), y = Px(w, 1, 'y');
    EXPECT_EQ(w->Image1[1].Left, x - 5);
    EXPECT_EQ(w->Image1[1].Top, y - 6);
    EXPECT_EQ(w->Label4[1].Top, y + 6);
    EXPECT_EQ(w->Image1[2].Picture, last) << "numbers above the list show the last icon";
    EXPECT_EQ(w->Picture1->Image.pixel(int(x), int(y)) | 0xFF000000u, 0xFF010203u) << "icons are still painted";
    const float x3 = Px(w, 3, 'x'), y3 = Px(w, 3, 'y');
    EXPECT_EQ(w->Picture1->Image.pixel(int(x3) + 1, int(y3)) | 0xFF000000u, kGrey) << "no cross with the APRS log";
}

TEST_F(NetDrawTest, ModesOfTheMarks)
{
    PicDoc* w = pictures[0];
    const QImage clean = w->Picture1->Image.copy();
    DrawUnits(0, 3);
    EXPECT_EQ(w->Picture1->Image, clean) << "mode 3 draws nothing";
    EXPECT_TRUE(w->Label4[1].Visible);

    DrawUnits(1, 2);
    const int x = int(std::lrint(Px(w, 1, 'x'))), y = int(std::lrint(Px(w, 1, 'y')));
    int changed = 0;
    for (int r = 0; r < 200; ++r)
        for (int c = 0; c < 200; ++c)
            if (w->Picture1->Image.pixel(c, r) != clean.pixel(c, r)) {
                ++changed;
                EXPECT_LE(std::abs(c - x), 3);
                EXPECT_LE(std::abs(r - y), 3);
            }
    EXPECT_GT(changed, 0) << "mode 2 draws a dot";

    DrawUnits(0, 0);
    const int x3 = int(std::lrint(Px(w, 3, 'x'))), y3 = int(std::lrint(Px(w, 3, 'y')));
    EXPECT_NE(w->Picture1->Image.pixel(x3 + 1, y3), clean.pixel(x3 + 1, y3));
    DrawUnits(1, 1);
    EXPECT_EQ(w->Picture1->Image.pixel(x3 + 1, y3), clean.pixel(x3 + 1, y3)) << "other marks erased";
    EXPECT_TRUE(w->Label4[3].Visible) << "their labels stay";
}

TEST_F(NetDrawTest, KindsWithoutUnitsAndClearing)
{
    for (int kind : {0, 3, 4})
        pictures.push_back(Map(kind));
    const QImage clean = pictures[0]->Picture1->Image.copy();
    DrawUnits(0, 0);
    EXPECT_NE(pictures[0]->Picture1->Image, clean);
    for (size_t i = 2; i < pictures.size(); ++i)
        EXPECT_FALSE(pictures[i]->Label4[1].Visible) << i;
    PicDoc* w = pictures[0];
    w->Line4[0].Visible = w->Line1.Visible = w->Shape1[2].Visible = true;
    pictures[3]->Label4[2].Visible = true;
    ClearPictureOverlays();
    EXPECT_FALSE(w->Line4[0].Visible);
    EXPECT_FALSE(w->Line1.Visible);
    EXPECT_FALSE(w->Shape1[2].Visible);
    EXPECT_FALSE(w->Label4[1].Visible);
    EXPECT_FALSE(pictures[3]->Label4[2].Visible) << "every kind of picture is cleared";
    EXPECT_EQ(w->Picture1->Image.convertToFormat(QImage::Format_RGB32), clean.convertToFormat(QImage::Format_RGB32));
}

// A long operation begun while idle clears every picture's overlays; one that
// does not run to its end (the user's Стій, a refusal) gives each picture back
// what it showed: the units' marks, labels and icons, the cursor cross and the
// other lines; one that runs to its end leaves them cleared, and a picture that
// holds the stopped operation's own drawing keeps that drawing alone.
TEST_F(NetDrawTest, AnOperationNotRunToItsEndGivesThePicturesBackWhatItCleared)
{
    const QImage clean = pictures[1]->Picture1->Image.convertToFormat(QImage::Format_RGB32);
    DrawUnits(0, 0);
    for (PicDoc* w : pictures) {
        w->Line1 = {true, 100, 0, 100, 200, 0xFFFFFF, 1};
        w->Line2 = {true, 0, 60, 200, 60, 0xFFFFFF, 1};
        w->Line4[0].Visible = true;
    }
    const QImage shown = pictures[1]->Picture1->Image.convertToFormat(QImage::Format_RGB32);
    ASSERT_NE(shown, clean) << "marks on the picture";
    const auto showsAll = [&](PicDoc* w) {
        return w->Picture1->Image.convertToFormat(QImage::Format_RGB32) == shown && w->Label4[1].Visible &&
               w->Label4[8].Visible && w->Line1.Visible && w->Line1.X1 == 100 && w->Line2.Visible &&
               w->Line2.Y1 == 60 && w->Line4[0].Visible;
    };
    ASSERT_TRUE(showsAll(pictures[0]) && showsAll(pictures[1]));

    enum End { Stop, Refusal, ToItsEnd, StopWithADrawing };
    struct Case {
        const char* what;
        End end;
    };
    for (const Case& c : {Case{"Стій", Stop}, Case{"a refusal", Refusal}, Case{"its drawing stopped part way", StopWithADrawing},
                          Case{"run to its end", ToItsEnd}}) {
        SCOPED_TRACE(c.what);
        {
            OperationScope op(OperationCode::Greyscale);
            EXPECT_FALSE(pictures[1]->Label4[1].Visible) << "cleared by the frame";
            EXPECT_FALSE(pictures[1]->Line1.Visible);
            if (c.end == StopWithADrawing)
                pictures[0]->Picture1->Line(0, 190, 200, 190, 0x00FF00);
            if (c.end == Stop || c.end == StopWithADrawing)
                RequestStop();
            if (c.end == Refusal)
                RefuseOperation(QStringLiteral("не вистачає пам'яті"));
        }
        if (c.end == ToItsEnd) {
            EXPECT_FALSE(pictures[1]->Label4[1].Visible);
            EXPECT_FALSE(pictures[1]->Line1.Visible);
            EXPECT_EQ(pictures[1]->Picture1->Image.convertToFormat(QImage::Format_RGB32), clean);
            continue;
        }
        EXPECT_TRUE(showsAll(pictures[1])) << "the picture as it was shown";
        if (c.end == StopWithADrawing) {
            EXPECT_EQ(pictures[0]->Picture1->Image.pixel(100, 190) & 0xFFFFFF, 0x00FF00u) << "its drawing stays";
            EXPECT_FALSE(pictures[0]->Label4[1].Visible) << "alone";
            pictures[0]->PicCls();
            continue;
        }
        EXPECT_TRUE(showsAll(pictures[0]));
    }
}

// ---- SetUnitPosition ----

TEST_F(NetDrawTest, MovingAUnit)
{
    CurrentUnit = 2;
    Units(2).elevation = 300;
    SetUnitPosition(10.5f, 49.5f);
    EXPECT_FLOAT_EQ(Units(2).lon, 10.5f);
    EXPECT_FLOAT_EQ(Units(2).elevation, 0) << "no map: elevation 0";
    EXPECT_TRUE(pictures[0]->Label4[2].Visible) << "redrawn";
    EXPECT_NEAR(pictures[0]->Label4[2].Top, 100, 1);
    EXPECT_EQ(moved, 1);
    EXPECT_TRUE(sent.empty());

    // From the elevation files: a 3-second tile of 100 m everywhere.
    const QString dir = testsupport::scratchDir();
    QFile tile(dir + QStringLiteral("/N45W074.hgt"));
    ASSERT_TRUE(tile.open(QIODevice::WriteOnly));
    QByteArray post("\x00\x64", 2);
    tile.write(post.repeated(1201 * 1201));
    tile.close();
    const auto sources = ElevationSources;
    ElevationSources = {};
    ElevationSources[0] = {SourceSrtm, dir};
    GpsSettings.GPSstatus = 0x10;
    ElevationFromFiles = 1;
    SetUnitPosition(-73.5f, 45.5f);
    ElevationSources = sources;
    EXPECT_FLOAT_EQ(Units(2).elevation, 100);
    EXPECT_EQ(sent, std::vector<int>{2});
    EXPECT_EQ(moved, 2);

    // A current unit outside the table changes nothing.
    for (int bad : {0, 9, -1}) {
        CurrentUnit = int16_t(bad);
        SetUnitPosition(1, 2);
    }
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(sent.size(), 1u);
    for (int u = 1; u <= 8; ++u)
        EXPECT_NE(Units(u).lon, 1);

    // A position that is no place on the earth leaves the unit where it is.
    CurrentUnit = 2;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, float> refused[] = {{inf, 45}, {30, nan}, {500, 45}, {30, 95}, {-180.5f, 0}, {0, -90.5f}};
    for (const auto& [lon, lat] : refused)
        SetUnitPosition(lon, lat);
    EXPECT_FLOAT_EQ(Units(2).lon, -73.5f);
    EXPECT_FLOAT_EQ(Units(2).lat, 45.5f);
    EXPECT_EQ(moved, 2);
    SetUnitPosition(180, -90);
    EXPECT_FLOAT_EQ(Units(2).lon, 180);
    EXPECT_EQ(moved, 3);
}

TEST_F(NetDrawTest, ProjectLoaderDrawsThroughTheService)
{
    ASSERT_TRUE(NetServices.DrawNetworks);
    Margin(1, 1, 2, 9);
    NetServices.DrawNetworks(0);
    EXPECT_EQ(computed, 1);
    EXPECT_TRUE(pictures[0]->Label4[1].Visible);
}

}  // namespace

// The straight line of the overlays: the end pixel left out, the box's pen
// width taken, its ForeColor left as it was.
TEST(GdiLine, LeavesOutTheEndPixelAndKeepsTheForeColor)
{
    struct Case {
        int16_t width;
        int row;
        int halfWidth;   // pixels 0..9 inked in rows row - halfWidth .. row + halfWidth
    };
    for (const Case c : {Case{1, 0, 0}, Case{3, 1, 1}}) {
        PictureBox box;
        ASSERT_TRUE(box.Resize(20, 5));
        box.BackColor = 0xFFFFFF;
        box.Cls();
        box.ForeColor = 0x00FF00;
        box.DrawWidth = c.width;
        GdiLine(box, 0, float(c.row), 10, float(c.row), 0x0000FF);   // red, toolkit order
        EXPECT_EQ(box.ForeColor, 0x00FF00u) << c.width;
        for (int x = 0; x < 20; ++x)
            for (int y = 0; y < 5; ++y) {
                const bool inked = x <= 9 && std::abs(y - c.row) <= c.halfWidth;
                const QRgb want = inked ? 0xFFFF0000u : 0xFFFFFFFFu;
                ASSERT_EQ(box.Image.pixel(x, y), want) << "width " << c.width << " at " << x << "," << y;
            }
    }
}
