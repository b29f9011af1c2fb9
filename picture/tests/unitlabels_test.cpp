// Clicks on unit labels and icons of a picture window: link ends, Shift
// selection, moving a unit, the information label and the unit properties.
#include "geo/cursorinfo.h"
#include "network/netdraw.h"
#include "network/netmodel.h"
#include "network/settings_vars.h"
#include "network/unitclicks.h"
#include "picture/mousetools.h"
#include "picture/picturehost.h"
#include "picture/ui/pictureboxview.h"
#include "picture/ui/picwindow.h"
#include "platform/clock.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

class UnitLabels : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (PicDoc* w : PictureWindows())
            delete w;
        SourcePicture = nullptr;
        RunLevel = 0;
        ClearPrompts();
        PictureHost.unitUpperBound = [] { return 6; };
        InitNetData(1, 6, 1);
        for (int u = 1; u <= 6; ++u) {
            Units(u).flags = 1;
            Units(u).name = QStringLiteral("  Unit%1").arg(u).leftJustified(kUnitNameLength);
            Units(u).lon = 30.0f + 0.3f * float(u);   // pixels 60, 120 ... 360
            Units(u).lat = 50.0f;                     // row 100
        }
        PlotUnits = {};
        LastShiftUnit = 0;
        InfoLabelShownAt = 0;
        AprsSettings.AprsMode = 0;
        AprsStationCalls.clear();
        AprsStationText.clear();
        PictureMouseHooks = {};
        PictureMouseHooks.openLinkWindow = [this](int a, int b) { links.push_back({a, b}); };
        PictureMouseHooks.openUnitWindow = [this] { unitWindows.push_back(CurrentUnit); };
        PictureMouseHooks.closeGridAndLink = [this] { ++closedTools; };
        PictureMouseHooks.showCursorInfo = [this](float lon, float lat, bool) {
            cursor.push_back({lon, lat});
        };
        StatusText.clear();
    }
    void TearDown() override
    {
        for (PicDoc* w : PictureWindows())
            delete w;
        PictureHost.unitUpperBound = {};
        PictureMouseHooks = {};
        InitNetData(1, 1, 1);
        LastShiftUnit = 0;
        InfoLabelShownAt = 0;
        AprsSettings.AprsMode = 0;
        SetMonotonicSource({});
        ClearPrompts();
    }
    // A north-up map 401 x 201, 30 E to 32 E, 50.5 N to 49.5 N, with the unit
    // labels placed.
    frmPic* mapWindow()
    {
        auto* win = new frmPic();
        win->resize(600, 400);
        FreeDib(win->dib);
        win->dib = NewWhiteDib(401, 201);
        win->PicCls();
        win->Pictype = 1;
        win->lon1 = win->lon4 = 30;
        win->lon2 = win->lon3 = 32;
        win->lat1 = win->lat2 = 50.5f;
        win->lat3 = win->lat4 = 49.5f;
        LayoutPictureWindow(win);
        DrawUnits(0, 3);
        return win;
    }
    static QPoint labelPoint(frmPic* w, int unit)
    {
        return OverlayLabelRect(w->Label4[size_t(unit)]).center().toPoint();
    }
    std::vector<std::pair<int, int>> links;
    std::vector<int> unitWindows;
    int closedTools = 0;
    struct LonLat {
        float lon, lat;
    };
    std::vector<LonLat> cursor;
};

TEST_F(UnitLabels, AnAmpersandIsShownAsWrittenInABoxCentredOnTheUnit)
{
    Units(2).name = QStringLiteral("R&D");
    frmPic* w = mapWindow();
    const OverlayLabel& label = w->Label4[2];
    ASSERT_TRUE(label.Visible);
    const QRect box = OverlayLabelRect(label).toRect();
    // The label as painted, against the name drawn as plain text in the same box.
    auto paint = [&](const std::function<void(QPainter&)>& draw) {
        QImage img(box.size() + QSize(40, 0), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.translate(-box.topLeft());
        draw(p);
        return img;
    };
    const QImage shown = paint([&](QPainter& p) { PaintOverlayLabel(p, label); });
    const QImage plain = paint([&](QPainter& p) {
        p.fillRect(box, ToolkitColorToQColor(label.BackColor));
        p.setFont(label.Font);
        p.setPen(ToolkitColorToQColor(label.ForeColor));
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("R&D"));
    });
    EXPECT_EQ(shown, plain) << "the label does not read R&D";
    // Centred on the unit at x 120 (the box reaches one pixel past the text each side).
    EXPECT_NEAR(box.left() + box.width() / 2.0, 121, 1.0);
}

TEST_F(UnitLabels, CtrlClicksPickTheLinkEnds)
{
    frmPic* w = mapWindow();
    ASSERT_TRUE(w->Label4[3].Visible);
    QTest::mousePress(w->Picture1View, Qt::LeftButton, Qt::ControlModifier, labelPoint(w, 3));
    EXPECT_EQ(PlotUnits.unitA, 3);
    EXPECT_EQ(PlotUnits.unitB, 0);
    EXPECT_TRUE(links.empty());
    EXPECT_EQ(CurrentUnit, 3);
    QTest::mousePress(w->Picture1View, Qt::RightButton, Qt::ControlModifier, labelPoint(w, 5));
    EXPECT_EQ(PlotUnits.unitB, 5);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0], std::make_pair(3, 5));   // list items 2 and 4
    EXPECT_EQ(w->Mouse.LastMouseCode, 22);
    // A = B: nothing opens, the toggle flips on every Ctrl+click.
    links.clear();
    frmPic* v = mapWindow();
    PlotUnits.unitB = 3;
    v->Label4_MouseDown(3, kLeftButton, kCtrlBit, 1, 1);
    EXPECT_TRUE(v->Mouse.LinkPickToggle);
    v->Label4_MouseDown(3, kLeftButton, kCtrlBit, 1, 1);
    EXPECT_FALSE(v->Mouse.LinkPickToggle);
    EXPECT_TRUE(links.empty());
}

TEST_F(UnitLabels, ShiftClicksSelectAndDeselect)
{
    frmPic* w = mapWindow();
    QTest::mousePress(w->Picture1View, Qt::LeftButton, Qt::ShiftModifier, labelPoint(w, 2));
    EXPECT_EQ(StatusText, QStringLiteral("Unit2 вибране"));
    EXPECT_EQ(LastShiftUnit, 2);
    EXPECT_EQ(Units(2).name, QStringLiteral("Unit2").leftJustified(kUnitNameLength));
    EXPECT_TRUE(w->Label4[2].Font.bold());
    w->Label4_MouseDown(4, kRightButton, kShiftBit, 1, 1);
    EXPECT_EQ(LastShiftUnit, 0);
    EXPECT_EQ(UnitSelected(2) & 1, 1);
    EXPECT_EQ(UnitSelected(4) & 1, 1);
    UnitSelected(2) |= 2;   // a bit of the coverage tools stays
    w->Label4_MouseDown(2, kLeftButton, kShiftBit, 1, 1);
    EXPECT_EQ(StatusText, QStringLiteral("Unit2 не вибрано"));
    EXPECT_EQ(UnitSelected(2), 2);
    EXPECT_FALSE(w->Label4[2].Font.bold());
    EXPECT_EQ(LastShiftUnit, 0);   // unit 2 still holds a bit
    UnitSelected(2) = 0;
    w->Label4_MouseDown(1, kLeftButton, kShiftBit, 1, 1);
    w->Label4_MouseDown(1, kLeftButton, kShiftBit, 1, 1);
    EXPECT_EQ(LastShiftUnit, 4);
    EXPECT_EQ(w->Mouse.LastMouseCode, 11);
}

TEST_F(UnitLabels, RightClickMovesTheUnitToTheCursor)
{
    frmPic* w = mapWindow();
    CursorPosition.lon = 31.25f;
    CursorPosition.lat = 49.75f;
    QueuePromptButton(MsgAnswer::No);
    w->Label4_MouseDown(3, kRightButton, 0, 1, 1);
    EXPECT_EQ(closedTools, 1);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral("Рухатися Unit3 до курсора?"));
    EXPECT_EQ(AskedPrompts()[0].style, 36);
    EXPECT_FLOAT_EQ(Units(3).lon, 30.9f);
    EXPECT_EQ(Units(3).name, QStringLiteral("Unit3").leftJustified(kUnitNameLength));   // stored back
    ClearPrompts();
    QueuePromptButton(MsgAnswer::Yes);
    w->Label4_MouseDown(3, kRightButton, kAltBit, 1, 1);
    EXPECT_FLOAT_EQ(Units(3).lon, 31.25f);
    EXPECT_FLOAT_EQ(Units(3).lat, 49.75f);
    EXPECT_EQ(CurrentUnit, 3);
    EXPECT_NEAR(w->Label4[3].Top, 150, 1.0);   // redrawn at the cursor's row
    // A locked unit stays where it is.
    ClearPrompts();
    Units(4).locked = 255;
    w->Label4_MouseDown(4, kRightButton, 0, 1, 1);
    ASSERT_EQ(AskedPrompts().size(), 1);
    EXPECT_EQ(AskedPrompts()[0].text, QStringLiteral(" Unit4  позиція заблокована"));
    EXPECT_EQ(AskedPrompts()[0].style, 48);
    EXPECT_FLOAT_EQ(Units(4).lon, 31.2f);
    EXPECT_EQ(closedTools, 3);
}

TEST_F(UnitLabels, LeftClickShowsTheNoteOrTheAprsReport)
{
    qint64 now = 123456;
    SetMonotonicSource([&now] { return now; });
    frmPic* w = mapWindow();
    UnitNote(1) = QStringLiteral("Вежа на пагорбі");
    // Unit 1 lies left of the middle: the label goes against the right edge.
    QTest::mousePress(w->Picture1View, Qt::LeftButton, {}, labelPoint(w, 1));
    EXPECT_TRUE(w->Label1.Visible);
    EXPECT_EQ(w->Label1.Caption, QStringLiteral("Вежа на пагорбі"));
    const double width = OverlayLabelRect(w->Label1).width();
    EXPECT_DOUBLE_EQ(w->Label1.Left, 401 - width - 10);
    EXPECT_EQ(InfoLabelShownAt, 123456);
    EXPECT_EQ(w->Mouse.LastMouseCode, 10);
    EXPECT_EQ(w->Mouse.FrontUnit, 1);   // brought to the front
    EXPECT_TRUE(cursor.empty());
    // A click on Label1 hides it.
    QTest::mousePress(w->Picture1View, Qt::LeftButton, {}, OverlayLabelRect(w->Label1).center().toPoint());
    EXPECT_FALSE(w->Label1.Visible);
    // Right of the middle: 10 pixels from the left edge; APRS on without a report.
    AprsSettings.AprsMode = 1;
    w->Label4_MouseDown(5, kMiddleButton, 0, 1, 1);
    EXPECT_EQ(w->Label1.Caption, Units(5).name + QStringLiteral("\r\nЩе не отримано"));
    EXPECT_EQ(w->Label1.Left, 10);
    // With a report: the trimmed name and the report; names compare trimmed and
    // without case.
    AprsStationCalls = {QStringLiteral("X1"), QStringLiteral(" unit5 ")};
    AprsStationText = {QStringLiteral("-"), QStringLiteral("12:00 52.1N 30.2E")};
    w->Label4_MouseDown(5, kLeftButton, 0, 1, 1);
    EXPECT_EQ(w->Label1.Caption, QStringLiteral("Unit5\r\n12:00 52.1N 30.2E"));
    // A call sign without its report counts as nothing heard.
    AprsStationText.removeLast();
    w->Label4_MouseDown(5, kLeftButton, 0, 1, 1);
    EXPECT_TRUE(w->Label1.Caption.endsWith(QStringLiteral("Ще не отримано")));
    // An empty note hides the label.
    AprsSettings.AprsMode = 0;
    w->Label4_MouseDown(2, kLeftButton, 0, 1, 1);
    EXPECT_FALSE(w->Label1.Visible);
    // Wider than the picture: left 0.
    EXPECT_EQ(InfoLabelLeft(50, 401, 500), 0);
    EXPECT_EQ(InfoLabelLeft(201, 401, 500), 10);
    EXPECT_EQ(InfoLabelLeft(200.5, 401, 100), 291);
    // Alt+left also places the cursor at the point under the mouse.
    const QPoint p = labelPoint(w, 4);
    QTest::mousePress(w->Picture1View, Qt::LeftButton, Qt::AltModifier, p);
    ASSERT_EQ(cursor.size(), 1u);
    EXPECT_NEAR(cursor[0].lon, 30 + p.x() * 0.005, 1e-4);
    EXPECT_NEAR(cursor[0].lat, 50.5 - p.y() * 0.005, 1e-4);
    EXPECT_EQ(w->Mouse.LastMouseCode, 14);
    // The timer hides every information label.
    HideUnitInfoLabels();
    EXPECT_FALSE(w->Label1.Visible);
}

TEST_F(UnitLabels, IconClickActsAsAClickOnItsLabel)
{
    frmPic* w = mapWindow();
    // An icon beside unit 6's label.
    w->Image1[6].Picture = QImage(16, 16, QImage::Format_RGB32);
    w->Image1[6].Left = w->Label4[6].Left - 20;
    w->Image1[6].Top = w->Label4[6].Top - 18;
    w->Image1[6].Visible = true;
    UnitNote(6) = QStringLiteral("n6");
    const QPoint p(int(w->Image1[6].Left) + 3, int(w->Image1[6].Top) + 4);
    QTest::mousePress(w->Picture1View, Qt::LeftButton, Qt::AltModifier, p);
    EXPECT_EQ(CurrentUnit, 6);
    EXPECT_EQ(w->Label1.Caption, QStringLiteral("n6"));
    ASSERT_EQ(cursor.size(), 1u);
    // The same point of the picture as the one clicked on the icon.
    EXPECT_NEAR(cursor[0].lon, 30 + p.x() * 0.005, 1e-4);
    EXPECT_NEAR(cursor[0].lat, 50.5 - p.y() * 0.005, 1e-4);
}

TEST_F(UnitLabels, DoubleClickOpensTheUnitWindowAfterAPlainLeftClick)
{
    frmPic* w = mapWindow();
    QTest::mouseClick(w->Picture1View, Qt::LeftButton, {}, labelPoint(w, 2));
    QTest::mouseDClick(w->Picture1View, Qt::LeftButton, {}, labelPoint(w, 2));
    ASSERT_EQ(unitWindows.size(), 1u);
    EXPECT_EQ(unitWindows[0], 2);
    EXPECT_EQ(closedTools, 1);
    w->Label4_MouseDown(3, kLeftButton, kShiftBit, 1, 1);
    w->Label4_DblClick(3);
    w->Image1_DblClick(3);
    EXPECT_EQ(unitWindows.size(), 1u);
}

}  // namespace
