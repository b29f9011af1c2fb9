// Where the map pictures show the mobile station once route coverage ends. While
// the route window is open its point read-out puts the station at the chosen route
// point; when the window closes, whatever the answer to the keep question, the
// station is shown where it is stored, as a redraw of the nets shows it. All
// through the main program's binding: Tools > "&Радіопокриття" > "&Маршрут".
#include "radio/tests/linkprofile_support.h"   // first: the engine's PropParams type

#include "app/ovxukr/tests/program_run.h"

#include "geo/corners.h"
#include "network/netdraw.h"
#include "network/netmodel.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "picture/ui/pictureboxview.h"
#include "picture/ui/picwindow.h"
#include "platform/promptsink.h"
#include "render/keep.h"
#include "route/ui/frmroute.h"
#include "runtime/commandindex.h"
#include "shell/mainwindow.h"
#include "terrain/mapmodel.h"
#include "testing/testsupport.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <ostream>

namespace {

// How a unit's label and icon lie on a picture.
struct UnitLook {
    bool labelShown = false, iconShown = false;
    QRectF label, icon;
    bool operator==(const UnitLook&) const = default;
};

void PrintTo(const UnitLook& l, std::ostream* os)
{
    *os << "label " << (l.labelShown ? "at " : "hidden ") << l.label.x() << "," << l.label.y() << " icon "
        << (l.iconShown ? "at " : "hidden ") << l.icon.x() << "," << l.icon.y();
}

UnitLook LookOf(PicDoc* w, int unit)
{
    const OverlayLabel& l = w->Label4[size_t(unit)];
    const OverlayImage& i = w->Image1[size_t(unit)];
    UnitLook look;
    look.labelShown = l.Visible;
    look.iconShown = i.Visible;
    if (l.Visible)
        look.label = OverlayLabelRect(l);
    if (i.Visible)
        look.icon = QRectF(i.Left, i.Top, i.Picture.width(), i.Picture.height());
    return look;
}

// The part of the picture a unit's label and icon cover.
QRect AreaOf(const UnitLook& look)
{
    return look.label.united(look.icon).toAlignedRect();
}

bool SamePixels(const QImage& a, const QImage& b, const QRect& area)
{
    const QRect r = area.intersected(a.rect()).intersected(b.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((a.pixel(x, y) | 0xFF000000u) != (b.pixel(x, y) | 0xFF000000u))
                return false;
    return true;
}

class RouteMobileUnit : public ProgramRun {
protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        // Alpha (the central station) at pixel (20, 20), Bravo (the mobile one)
        // at pixel (80, 80) of a 101 x 101 picture of the ridge map, in net 1.
        InitNetData(1, 3, 1);
        linkfixture::RidgeMap();
        linkfixture::PlaceUnit(1, 20, 80);
        linkfixture::PlaceUnit(2, 80, 20);
        const char* names[] = {"Alpha", "Bravo", "Charlie"};
        for (int u = 1; u <= 3; ++u) {
            Units(u).name = FixedText(QString::fromLatin1(names[u - 1]), kUnitNameLength);
            Units(u).flags = 1;
            Units(u).elevation = 100;
            NetMember(1, u) = 0x80;
            NetMemberSystem(1, u) = 1;
        }
        Nets(1).FreqMin = Nets(1).FreqMax = 100;
        RadioSystems(1) = SystemRecord{10, -107, 0, 0, 10, {}};
        PlotUnits = {1, 2, 1};
        // A stand-in engine: 100 dB everywhere; what is computed plays no part here.
        LinkMarginEngine = [] {
            return LRnewCall([](const double* h, double* loss, const double*, const double*, const std::uint8_t*,
                                PropParamsBlock* p) {
                for (int j = 0; j <= int(h[1]); ++j)
                    loss[j + 3] = 100;
                p->PathLoss = 100;
                return 0;
            });
        };
        map = dynamic_cast<frmPic*>(NewPictureDoc());
        ASSERT_NE(map, nullptr);
        map->Pictype = 1;
        map->lon1 = map->lon4 = MapCorners.lon1;
        map->lon2 = map->lon3 = MapCorners.lon2;
        map->lat1 = map->lat2 = MapCorners.lat2;
        map->lat3 = map->lat4 = MapCorners.lat3;
        QImage green(101, 101, QImage::Format_RGB32);
        green.fill(qRgb(40, 160, 40));
        map->WithFreeImage = true;
        map->dib = ImageToDib(green);
        map->PicCls();
        ASSERT_GE(map->Label4.size(), 3u);
        SourcePicture = map.data();
    }
    void TearDown() override
    {
        LinkMarginEngine = nullptr;
        ProgramRun::TearDown();
    }

    // A TAB list route from pixel (30, 75) to pixel (60, 40): away from both stations.
    QString RouteFile()
    {
        const PictureFrame frame = FrameOfPicture(map.data());
        float lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0;
        PixelToLatLon(frame, 30, 75, lon1, lat1);
        PixelToLatLon(frame, 60, 40, lon2, lat2);
        const QString path = testsupport::scratchDir() + "/trip.txt";
        testsupport::writeBytes(path, QStringLiteral("%1\t%2\t120\r\n%3\t%4\t130\r\n")
                                          .arg(lat1, 0, 'f', 6).arg(lon1, 0, 'f', 6)
                                          .arg(lat2, 0, 'f', 6).arg(lon2, 0, 'f', 6).toLatin1());
        return path;
    }

    QImage Shown() { return map->Picture1View->grab().toImage(); }

    QPointer<frmPic> map;
};

TEST_F(RouteMobileUnit, ClosingTheRouteWindowShowsTheMobileWhereItIs)
{
    const float storedLon = Units(2).lon, storedLat = Units(2).lat;
    const QString route = RouteFile();
    struct Case {
        int keep;            // the answer to "Зберегти маршрут у зображенні?"
        bool unitsShown;     // keeping in this picture clears every overlay
    };
    const Case cases[] = {{0, false}, {1, true}, {2, true}, {3, true}};
    // Each case draws on the map as it was: a route already kept in it would be
    // drawn over itself, which adds nothing to keep.
    const QImage mapAsItWas = map->Picture1->Image.copy();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        for (PicDoc* other : PictureWindows())
            if (other != map.data())
                other->CloseWindow(1);
        map->Picture1->Image = mapAsItWas;
        map->PicSet();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(map->FrameWindow()))
            MainForm->mdiArea()->setActiveSubWindow(sub);
        SourcePicture = map.data();
        DrawNetworks(1);
        const UnitLook clean = LookOf(map, 2);
        ASSERT_TRUE(clean.labelShown);

        UnitLook atPoint;
        QImage shownAtPoint, boxAtPoint;
        WindowShownHook = [&](const QString&, QObject* window, WindowShow) {
            auto* w = qobject_cast<frmRoute*>(window);
            ASSERT_NE(w, nullptr);
            w->Text1->setText(route);
            w->Text2->setText("1000");
            w->Check4->setChecked(false);   // no directivity diagram over the stations
            w->Command1->click();
            ASSERT_TRUE(w->ResultsShown());
            // The read-out of point 1 shows the mobile station there, not where it is stored.
            atPoint = LookOf(map, 2);
            shownAtPoint = Shown();
            boxAtPoint = map->Picture1->Image.copy();
            PromptAnswer keep;
            keep.accepted = true;
            keep.value = c.keep;
            QueuePromptAnswer(keep);
            w->close();
        };
        MainForm->MenuAction("mnuCov6")->trigger();
        WindowShownHook = nullptr;
        ClearPrompts();
        ASSERT_TRUE(atPoint.labelShown);
        ASSERT_NE(atPoint, clean);
        EXPECT_FALSE(SamePixels(shownAtPoint, boxAtPoint, AreaOf(atPoint)));

        // The route work has ended: the station is stored where it was ...
        EXPECT_EQ(Units(2).lon, storedLon);
        EXPECT_EQ(Units(2).lat, storedLat);
        // ... nothing of it is left at the route's first point ...
        const UnitLook after = LookOf(map, 2);
        const QImage shown = Shown(), box = map->Picture1->Image.copy();
        EXPECT_TRUE(SamePixels(shown, box, AreaOf(atPoint)));
        EXPECT_EQ(after.labelShown, c.unitsShown);
        if (!c.unitsShown) {
            EXPECT_FALSE(LookOf(map, 1).labelShown);
            continue;
        }
        // ... and it is drawn where a redraw of the nets draws it: the same label and
        // icon, the label reading the same (the redraw also paints the name and the
        // icon into the picture, under them).
        EXPECT_EQ(after, clean);
        EXPECT_FALSE(SamePixels(shown, box, clean.icon.toRect()));
        DrawNetworks(1);
        EXPECT_EQ(LookOf(map, 2), after);
        EXPECT_TRUE(SamePixels(shown, Shown(), clean.label.toRect().adjusted(1, 1, -1, -1)));
        if (c.keep == 1)   // the new picture took the route, the map window is back to its own
            EXPECT_NE(SourcePicture.data(), map.data());
    }
}

}  // namespace
