// The View commands of the nets, reached through the toolbar and the View menu of
// the program as its binding makes it.
#include "app/ovxukr/tests/program_run.h"

#include "network/netdraw.h"
#include "network/netmodel.h"
#include "picture/bitmaps.h"
#include "picture/picturehost.h"
#include "picture/ui/pictureboxview.h"
#include "picture/ui/picwindow.h"
#include "radio/linkarrow.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"

#include <QAction>
#include <QMenu>

using NetView = ProgramRun;

// One picture window goes through a whole cycle: draw links, hide them, show labels alone, then
// links and hide again from the menu. Each step is judged by pixels in the picture, by label
// visibility and by how often the links were computed, so the steps depend on their order.
TEST_F(NetView, ToolbarAndViewMenuShowAndHideTheNets)
{
    InitNetData(1, 2, 1);
    for (int u = 1; u <= 2; ++u) {
        Units(u).flags = 1;
        Units(u).lon = u == 1 ? 10.1f : 10.9f;
        Units(u).lat = 49.5f;
        Units(u).name = QStringLiteral("U%1").arg(u);
        NetMember(1, u) = 0x80;
    }
    PictureHost.unitUpperBound = [] { return 2; };
    auto* w = new frmPic();
    w->Pictype = 1;
    // The corners run clockwise from the top left, one degree each way over 200 pixels. Unit 1 at
    // 10.1 falls at x = 20 and unit 2 at 10.9 at x = 180, both at y = 100, so their link is a
    // level line through the picture's centre.
    w->lon1 = w->lon4 = 10;
    w->lon2 = w->lon3 = 11;
    w->lat1 = w->lat2 = 50;
    w->lat3 = w->lat4 = 49;
    w->Picture1->Resize(200, 200);
    w->Picture1->BackColor = 0x808080;
    w->Picture1->Cls();
    w->WithFreeImage = true;
    w->dib = ImageToDib(w->Picture1->Image);
    NetDrawHooks = {};
    int computed = 0;
    // Stands in for the link computation: it fills the cache with fixed values for the pair in
    // both orders and counts its calls, which shows which commands compute anew.
    NetDrawHooks.ComputeNetLinks = [&](int) {
        ++computed;
        BeginOperation(20);
        LinkCache.Redim(1, 2);
        LinkCache.Set(1, 2, 1, 59);
        LinkCache.Set(1, 1, 2, 50);
    };
    // Counts pure green pixels in column 100, halfway between the units, within five rows of y =
    // 100; a drawn link gives 2 there, none gives 0.
    auto green = [&] {
        int n = 0;
        for (int y = 95; y <= 105; ++y)
            n += (w->Picture1->Image.pixel(100, y) & 0xFFFFFF) == 0x00FF00;
        return n;
    };

    MainForm->RunToolbarCommand(37);
    EXPECT_EQ(computed, 1);
    EXPECT_TRUE(w->Label4[1].Visible);
    EXPECT_EQ(green(), 2);
    MainForm->RunToolbarCommand(39);
    EXPECT_FALSE(w->Label4[1].Visible);
    EXPECT_EQ(green(), 0);
    // Labels alone need no links: the count stays at 1 and no line appears.
    MainForm->RunToolbarCommand(38);
    EXPECT_EQ(computed, 1);
    EXPECT_TRUE(w->Label4[2].Visible);
    EXPECT_EQ(green(), 0);

    auto* links = MainForm->menu[3]->findChild<QAction*>(QStringLiteral("mnuShowNet2"));
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->text(), QStringLiteral("Лінії зв'язку"));
    // Links alone are computed again, and the labels left by the previous command go away.
    links->trigger();
    EXPECT_EQ(computed, 2);
    EXPECT_FALSE(w->Label4[2].Visible);
    EXPECT_EQ(green(), 2);
    auto* hide = MainForm->menu[3]->findChild<QAction*>(QStringLiteral("mnuViewHideNet"));
    ASSERT_NE(hide, nullptr);
    hide->trigger();
    EXPECT_EQ(green(), 0);

    // The arrow lies over the picture and under the unit labels.
    for (int u = 1; u <= 2; ++u)
        Units(u).backcolor = 0xFF0000;   // blue label boxes
    MainForm->RunToolbarCommand(37);
    ShowLinkArrow(1, 2, 0x00FFFF);       // yellow
    w->Picture1View->syncGeometry();
    const QImage shot = w->Picture1View->grab().toImage();
    if (!qEnvironmentVariableIsEmpty("OVX_SAVE_GRABS"))
        shot.save(qEnvironmentVariable("OVX_SAVE_GRABS"));
    // Colours given to the program hold red in the low byte, QImage pixels hold it in the high
    // one: 0x00FFFF reads back as 0xFFFF00.
    EXPECT_EQ(shot.pixel(100, 100) & 0xFFFFFF, 0xFFFF00u) << "the arrow's shaft";
    // Where unit 1's label covers the shaft, no arrow pixel shows.
    const OverlayLabel& label = w->Label4[1];
    int blue = 0, yellow = 0;
    for (int x = int(label.Left) + 1; x < int(label.Left) + 8; ++x)
        for (int y = int(label.Top); y <= int(label.Top) + 1; ++y) {
            blue += (shot.pixel(x, y) & 0xFFFFFF) == 0x0000FFu;
            yellow += (shot.pixel(x, y) & 0xFFFFFF) == 0xFFFF00u;
        }
    EXPECT_GT(blue, 0);
    EXPECT_EQ(yellow, 0) << "unit 1's label lies above the arrow";
    // The arrow shows only in the grabbed view; the picture's own image keeps the green link at
    // that point.
    EXPECT_EQ(w->Picture1->Image.pixel(100, 100) & 0xFFFFFF, 0x00FF00u) << "the link line stays below";
    MainForm->RunToolbarCommand(37);
    for (const OverlayLine& l : w->Line4)
        EXPECT_FALSE(l.Visible) << "a new drawing removes the arrow";

    delete w;
    PictureHost.unitUpperBound = {};
    // The hook refers to this test's local counter, so it must not outlive the test.
    NetDrawHooks = {};
}
