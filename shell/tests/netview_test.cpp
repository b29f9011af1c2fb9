// The View commands of the nets, reached through the toolbar and the View menu.
#include "shell_fixture.h"

#include "network/netcommands.h"
#include "network/netdraw.h"
#include "network/netmodel.h"
#include "picture/bitmaps.h"
#include "picture/picturehost.h"
#include "picture/ui/picwindow.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"

#include <QAction>
#include <QMenu>

// Runs toolbar commands 37, 39 and 38, then two View menu items, against one net of two units on a
// grey picture. Each step is judged by the unit labels, by green pixels where the link would
// cross, and by how often links were computed. The steps share one picture and one link cache, so
// their order matters.
TEST_F(ShellRun, ToolbarAndViewMenuShowAndHideTheNets)
{
    ASSERT_EQ(Start(), 0);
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
    // One degree over 200 pixels puts the units near x=20 and x=180, both at y=100, so their link
    // crosses column 100 level.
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
    // Counts calls and fills the cache for both orders of the pair, so no real link computation is
    // needed.
    NetDrawHooks.ComputeNetLinks = [&](int) {
        ++computed;
        BeginOperation(20);
        LinkCache.Redim(1, 2);
        LinkCache.Set(1, 2, 1, 59);
        LinkCache.Set(1, 1, 2, 50);
    };
    RegisterNetCommands();
    auto green = [&] {
        int n = 0;
        // Eleven rows around y=100 leave room for rounding and line width; the mask drops alpha,
        // so 0xFF00FF00 counts as green.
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
    MainForm->RunToolbarCommand(38);
    // Still 1: showing labels alone asks for no links.
    EXPECT_EQ(computed, 1);
    EXPECT_TRUE(w->Label4[2].Visible);
    EXPECT_EQ(green(), 0);

    auto* links = MainForm->menu[3]->findChild<QAction*>(QStringLiteral("mnuShowNet2"));
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->text(), QStringLiteral("Лінії зв'язку"));
    links->trigger();
    // The links are computed again although the cache was filled earlier.
    EXPECT_EQ(computed, 2);
    EXPECT_FALSE(w->Label4[2].Visible);
    EXPECT_EQ(green(), 2);
    auto* hide = MainForm->menu[3]->findChild<QAction*>(QStringLiteral("mnuViewHideNet"));
    ASSERT_NE(hide, nullptr);
    hide->trigger();
    EXPECT_EQ(green(), 0);

    delete w;
    PictureHost.unitUpperBound = {};
    // The hook holds a reference to the local counter, so it must not outlive this test.
    NetDrawHooks = {};
}
