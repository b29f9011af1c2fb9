// The project on the picture windows: unit labels, icons and marks (DrawUnits),
// the link lines of the shown nets (DrawNetworks), the removal of every overlay
// (ClearPictureOverlays) and the move of a unit (SetUnitPosition).
//
// The decisions (which units are drawn, the class of a pair of units across the
// shown nets, the look of each class, where a label goes) are plain functions;
// the painting works on the pictures' surfaces (PicDoc::Picture1) and overlay
// controls. What lies above this folder (the link computation, the 3-D
// projection, the main window's icons and menu item, the position feeds) is
// reached through NetDrawHooks.
#pragma once
#include "platform/hookslot.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class PicDoc;
class QPainter;
class PictureBox;

struct NetDrawHooksRecord {
    // Fills LinkCache for the shown nets (mode 0) and leaves operation 20 running.
    // Unset: operation 20 is begun and no link is computed.
    Hook<void(int mode)> ComputeNetLinks{"NetDrawHooks.ComputeNetLinks"};
    // Hides the link arrow of a picture. Unset: Line4 0 to 5 are hidden here.
    Hook<void(PicDoc* window)> HideLinkLine{"NetDrawHooks.HideLinkLine"};
    // The height of the nets on perspective pictures ("NetHeight", m above sea
    // level). Unset: 2000.
    Hook<float()> NetHeight{"NetDrawHooks.NetHeight"};
    // The main window's unit icons: how many, and element k (icon k + 1).
    Hook<int()> IconCount{"NetDrawHooks.IconCount"};
    Hook<QImage(int element)> Icon{"NetDrawHooks.Icon"};
    // Lets pending window events run. Unset: the long-operation frame's way.
    Hook<void()> ProcessEvents{"NetDrawHooks.ProcessEvents", HookNeed::TestSeam};
    // Unticks the main window's automatic net redraw item.
    Hook<void()> UncheckAutoRedraw{"NetDrawHooks.UncheckAutoRedraw"};
    // Tells the main window's timer that a unit moved.
    Hook<void()> MarkUnitsMoved{"NetDrawHooks.MarkUnitsMoved"};
    // Sends the unit's position to the position group.
    Hook<void(int unit)> SendUnitUdp{"NetDrawHooks.SendUnitUdp"};
};
extern NetDrawHooksRecord NetDrawHooks;

// ---- decisions ----

// The kind a drawing gives a picture: its Pictype, or 10 when its Source begins
// with "stereo" (any case).
inline constexpr int kStereoKind = 10;
int PictureKind(const PicDoc* window);

// A net is shown when its Topology is 256 or more.
bool NetShown(int net);
// The unit is a member of at least one shown net.
bool MemberOfShownNet(int unit);
// Draw table of units first..last (index unit - first): enabled, and with
// "UnitShowIfMember" set and more than one unit in the range, a member of a shown net.
std::vector<uint8_t> UnitDrawTable(int first, int last);

// Class (0 none, 1..6) of the pair a < b in one net, from LinkCache and NetLineStyle.
int NetLinkClass(int net, int a, int b);
// Class of the pair across the shown nets: the smallest non-zero net class.
int PairLinkClass(int a, int b);
// The same over the shown nets given (NetShown, in net order).
int PairLinkClass(int a, int b, const std::vector<int>& shownNets);

// The look of a class; colours are toolkit colour numbers (red in the lowest byte).
struct LinkClassLook {
    bool dotted = false;
    uint32_t colour = 0;
    uint32_t outline = 0;
    int width = 1;
    int outlineWidth = 3;
};
LinkClassLook LinkLookOf(int linkClass);

// Label texts of a unit: the caption (trimmed name, as written: the label paints
// plain text, so an "&" is shown as it stands) and the printed
// text (trimmed name + " "); both empty with style bit 7.
QString UnitLabelCaption(const QString& name, int style);
QString UnitPrintedText(const QString& name, int style);
// Left edge of a name of width w at the unit's x: alignment (style bits 1-3)
// 0 centred, 2 to the left, any other to the right.
double UnitLabelLeft(int style, double x, double w);

// The pixel of a unit on a picture: on a perspective picture (kind 3) projected
// at height, else LatLonToPixel of the picture's corners.
bool UnitPixel(PicDoc* window, int kind, int unit, float height, float& x, float& y);

// ---- painting ----

// A straight line in a colour (toolkit number) with the box's width and style
// (DrawStyle 2 dotted): both ends rounded, the last pixel left out; the box's
// pen colour stays as it was. A wide pen draws through *painter (opened on the
// box's image when empty and kept open for the next lines) when painter is given.
void GdiLine(PictureBox& box, float x1, float y1, float x2, float y2, uint32_t colour,
             std::unique_ptr<QPainter>* painter = nullptr);
// One link line: the outline (when on) and then the class's line.
void PaintLink(PictureBox& box, float x1, float y1, float x2, float y2, int linkClass, bool outline,
               std::unique_ptr<QPainter>* painter = nullptr);

// ---- operations ----

// Places the labels and icons of one unit (a unit number within Units) or of all
// units (any other number) on every 2-D map picture and draws their marks as the
// mode says: 0 marks, 1 clean picture first then marks, 2 a dot only, 3 or more
// controls only; negative as 0.
void DrawUnits(int unit, int mode);
// Hides every overlay of every picture and repaints its clean picture.
void ClearPictureOverlays();
// Computes and draws the shown nets on every picture: mode 0 all, 1 units only,
// 2 links only; negative: as 0 inside the caller's own long operation.
void DrawNetworks(int mode);
// Moves CurrentUnit to the position, takes its ground elevation, redraws it and
// shares the move. Nothing changes when CurrentUnit is no unit.
void SetUnitPosition(float lon, float lat);

// Binds the hooks of the lower folders that wait for these operations (the
// project loader's drawing, the long-operation frame's and the coverage plots'
// clearing is bound by the program).
void BindNetDrawing();
