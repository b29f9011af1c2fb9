/*
 * Paints the program's small pictures into transparent pixmaps with QPainter, from fixed
 * coordinates and colours. A toolbar button's number picks an ink and then, in DrawMark, one of
 * seven functions that each cover a range of numbers and switch on the exact one. They share one
 * painter, and the helper figures change its pen and brush without restoring them, so the order of
 * the calls decides the colours of what follows. The map history, unit and window icons have their
 * own functions; the first of these reuses the hills and the arrow.
 */
#include "shell/mainwindow_pictures.h"

#include "shell/mainwindow_layout.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace {

// Tests the upper bounds in rising order, so the first that holds wins: 12 fails 5 and 10 and gets
// the blue of 14. The groups are cut differently from the ranges in DrawMark: 15 has its own ink,
// though DrawPictureMark draws 11 to 18.
QColor GroupInk(int k)
{
    if (k <= 5) return QColor(150, 30, 30);
    if (k <= 10) return QColor(20, 110, 50);
    if (k <= 14) return QColor(40, 40, 160);
    if (k == 15) return QColor(20, 100, 110);
    if (k <= 32) return QColor(130, 100, 0);
    if (k <= 41) return QColor(30, 80, 150);
    if (k <= 58) return QColor(150, 20, 60);
    return QColor(20, 100, 110);
}

// Small figures shared by several buttons.
void Station(QPainter& p, int x, int y, const QColor& c)
{
    // Leaves the darkened pen and the filled brush set, so a caller that goes on drawing inherits
    // them. darker(150) divides the brightness by 1.5: a red of 200 gets an outline of about 133.
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(c);
    p.drawEllipse(QPoint(x, y), 2, 2);
}

// The filling is 1.7 times as bright as the outline: green 130 becomes 221. Marks 35 and 36 place
// their triangles by the peak at (11, 3) and the dip at (8, 9), so these belong together.
void Hills(QPainter& p, const QColor& ink)
{
    p.setPen(QPen(ink, 1));
    p.setBrush(ink.lighter(170));
    p.drawPolygon(QPolygon({QPoint(1, 13), QPoint(5, 5), QPoint(8, 9), QPoint(11, 3), QPoint(15, 13)}));
}

void Picture(QPainter& p, const QColor& ink)
{
    p.setPen(QPen(ink, 1));
    p.setBrush(Qt::white);
    p.drawRect(1, 3, 13, 10);
    p.setBrush(QColor(120, 180, 90));
    p.drawPolygon(QPolygon({QPoint(2, 12), QPoint(6, 7), QPoint(9, 10), QPoint(11, 8), QPoint(13, 12)}));
    p.setBrush(QColor(250, 200, 40));
    // The sun has no outline. The painter is left without a pen, so an overlay must set its own or
    // its lines will not show.
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(11, 6), 1, 1);
}

// The outline adds a pixel each way, so the body covers 8 x 8 pixels: placed at (8, 8) it ends at
// column and row 15, the last of the picture.
void Floppy(QPainter& p, int x, int y)
{
    p.setPen(QPen(QColor(30, 30, 90), 1));
    p.setBrush(QColor(60, 80, 170));
    p.drawRect(x, y, 7, 7);
    p.fillRect(x + 2, y + 1, 4, 2, Qt::white);
}

// Right and left are mirror images about x = 8, with tips at 15 and 1. The pen stays off
// afterwards, so lines must be drawn before the arrow or after setting a new pen.
void Arrow(QPainter& p, bool right, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    if (right)
        p.drawPolygon(QPolygon({QPoint(9, 4), QPoint(15, 9), QPoint(9, 14)}));
    else
        p.drawPolygon(QPolygon({QPoint(7, 4), QPoint(1, 9), QPoint(7, 14)}));
}

void Mast(QPainter& p, const QColor& ink)
{
    p.setPen(QPen(ink, 1));
    p.drawLine(4, 15, 4, 5);
    p.drawLine(2, 15, 4, 10);
    p.drawLine(6, 15, 4, 10);
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: 30 to 150
    // degrees gives a cap centred on straight up. The rectangle's centre is (4, 5), the top of the
    // mast.
    p.drawArc(QRect(1, 2, 6, 6), 30 * 16, 120 * 16);
}

const QColor kMarkRed(200, 30, 30), kMarkBlue(30, 60, 200), kMarkGreen(20, 140, 40);

// Marks 0 to 5: nets and units.
void DrawNetMark(QPainter& p, int k, const QColor& ink)
{
    const QColor &red = kMarkRed, &blue = kMarkBlue, &green = kMarkGreen;
    switch (k) {
    case 0: case 1: case 2: case 3:  // nets: two stations and their link
        p.setPen(QPen(ink, 1));
        // The link goes first, so that the two discs cover its ends.
        p.drawLine(3, 12, 12, 3);
        Station(p, 3, 12, red);
        Station(p, 12, 3, blue);
        if (k == 0) { p.setPen(QPen(green, 2)); p.drawLine(11, 9, 11, 15); p.drawLine(8, 12, 14, 12); }
        if (k == 1) { p.setPen(QPen(QColor(180, 140, 30), 1)); p.setBrush(QColor(250, 210, 90)); p.drawRect(8, 9, 7, 5); }
        if (k >= 2) Floppy(p, 8, 8);
        if (k == 3) { p.setPen(QPen(red, 1)); p.drawLine(13, 13, 15, 15); }
        return;
    case 4:  // net properties: a small table
        // The table relies on the ink pen and empty brush set by DrawMark. The station comes last
        // because it replaces both.
        p.drawRect(1, 2, 13, 11);
        p.drawLine(1, 6, 14, 6);
        p.drawLine(1, 10, 14, 10);
        p.drawLine(6, 2, 6, 13);
        Station(p, 3, 4, red);
        return;
    case 5:  // unit properties: a station and its mast
        Mast(p, ink);
        Station(p, 11, 9, red);
        // Drawn with the dark red pen that Station left, not with the ink.
        p.drawLine(9, 13, 14, 13);
        return;
    default:
        return;
    }
}

// Marks 6 to 10: the map file.
void DrawMapMark(QPainter& p, int k, const QColor& ink)
{
    const QColor &blue = kMarkBlue;
    switch (k) {
    case 6: case 7: case 8: case 9: case 10:  // the map
        Hills(p, QColor(60, 130, 60));
        if (k == 6) { p.setPen(QPen(QColor(180, 140, 30), 1)); p.setBrush(QColor(250, 210, 90)); p.drawRect(0, 0, 6, 4); }
        if (k == 7) Floppy(p, 8, 8);
        // A point above a short line, both two pixels wide, makes a letter i; mark 14 does the
        // same.
        if (k == 8) { p.setPen(QPen(blue, 2)); p.drawLine(11, 10, 11, 15); p.drawPoint(11, 8); }
        if (k == 9) Arrow(p, false, blue);
        if (k == 10) Arrow(p, true, blue);
        return;
    default:
        return;
    }
}

// Marks 11 to 18: picture files, printing and the clipboard.
void DrawPictureMark(QPainter& p, int k, const QColor& ink)
{
    const QColor &blue = kMarkBlue;
    switch (k) {
    case 11: case 12: case 13: case 14:  // pictures
        Picture(p, ink);
        if (k == 11) { p.setPen(QPen(QColor(230, 170, 0), 2)); p.drawLine(12, 0, 12, 5); p.drawLine(10, 2, 15, 2); }
        if (k == 12) { p.setPen(QPen(QColor(180, 140, 30), 1)); p.setBrush(QColor(250, 210, 90)); p.drawRect(8, 9, 7, 5); }
        if (k == 13) Floppy(p, 8, 8);
        if (k == 14) { p.setPen(QPen(blue, 2)); p.drawLine(13, 10, 13, 15); p.drawPoint(13, 8); }
        return;
    case 15:  // printing
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 8, 5);
        // The body covers the foot of the upper sheet, and the lower sheet covers the body, so
        // this order makes the paper pass through.
        p.setBrush(QColor(170, 170, 170));
        p.drawRect(1, 6, 14, 6);
        p.setBrush(Qt::white);
        p.drawRect(4, 10, 8, 5);
        return;
    case 16: case 17: case 18:  // clipboard
        p.setBrush(Qt::white);
        p.drawRect(1, 1, 8, 10);
        if (k == 16) p.drawRect(6, 5, 8, 10);
        if (k >= 17) { p.setBrush(QColor(200, 160, 90)); p.drawRect(5, 4, 10, 11); p.fillRect(8, 3, 4, 2, ink); }
        if (k == 18) { p.setPen(QPen(QColor(230, 170, 0), 2)); p.drawLine(13, 8, 13, 14); p.drawLine(10, 11, 15, 11); }
        return;
    default:
        return;
    }
}

// Marks 19 to 32: the picture tools.
void DrawPictureToolMark(QPainter& p, int k, const QColor& ink)
{
    const QColor &red = kMarkRed, &blue = kMarkBlue;
    switch (k) {
    case 19:  // merging pictures
        p.setBrush(QColor(150, 200, 255)); p.drawRect(1, 1, 8, 8);
        p.setBrush(QColor(150, 230, 150)); p.drawRect(6, 6, 8, 8);
        return;
    case 20:  // grid
        for (int i = 2; i <= 14; i += 4) { p.drawLine(i, 1, i, 14); p.drawLine(1, i, 14, i); }
        return;
    case 21:  // rings
        p.drawEllipse(QPoint(8, 8), 6, 6);
        p.drawEllipse(QPoint(8, 8), 3, 3);
        // The rings stay open because the brush is still empty; Station fills it, so it has to
        // come after them.
        Station(p, 8, 8, red);
        return;
    case 22:  // objects: a track and a label
        p.setPen(QPen(red, 1));
        p.drawPolyline(QPolygon({QPoint(1, 14), QPoint(5, 8), QPoint(9, 11), QPoint(14, 3)}));
        // Text is drawn with the pen, so the ink has to replace the red of the track first.
        p.setPen(ink);
        p.setFont(QFont(QStringLiteral("Sans Serif"), 6, QFont::Bold));
        p.drawText(QRect(0, 0, 9, 8), Qt::AlignCenter, QStringLiteral("A"));
        return;
    case 23:  // rotate / stretch
        p.drawRect(4, 4, 8, 8);
        p.drawArc(QRect(1, 1, 14, 14), 0, 90 * 16);
        Arrow(p, true, ink);
        return;
    case 24:  // flood: a bucket
        p.setBrush(QColor(90, 150, 230));
        p.drawPolygon(QPolygon({QPoint(3, 6), QPoint(11, 6), QPoint(10, 14), QPoint(4, 14)}));
        p.drawArc(QRect(3, 1, 8, 9), 0, 180 * 16);
        return;
    case 25:  // height bands
        // Hues 120, 85, 50 and 15 run from green to orange in rows 2 to 13. A fifth band would
        // need hue -20, which fromHsv does not accept.
        for (int i = 0; i < 4; ++i)
            p.fillRect(1, 2 + 3 * i, 14, 3, QColor::fromHsv(120 - 35 * i, 160, 220));
        return;
    case 26:  // contours
        p.drawEllipse(QPoint(8, 8), 6, 5);
        p.drawEllipse(QPoint(8, 8), 4, 3);
        p.drawEllipse(QPoint(8, 8), 1, 1);
        return;
    case 27:  // grey levels
        // i / 2 adds one pixel from the third strip on, so they start at 1, 4, 8 and 11 and fill
        // columns 1 to 14. Where two overlap, at 4 and 11, the later one wins. The greys are 40,
        // 100, 160 and 220.
        for (int i = 0; i < 4; ++i)
            p.fillRect(1 + 3 * i + i / 2, 2, 4, 12, QColor(40 + 60 * i, 40 + 60 * i, 40 + 60 * i));
        return;
    case 28:  // shading
        p.setBrush(QColor(200, 200, 200));
        p.drawEllipse(QPoint(8, 8), 6, 6);
        p.setBrush(QColor(90, 90, 90));
        // From -90 degrees over 180 degrees, the pie covers the right half. Its rectangle is the
        // one around the disc of radius 6, so the edges match.
        p.drawPie(QRect(2, 2, 12, 12), -90 * 16, 180 * 16);
        return;
    case 29:  // distance scale
        p.drawLine(1, 10, 14, 10);
        // 13 / 3 is an integer division and gives 4, so the ticks stand at 1, 5, 9 and 13. The two
        // blocks lie under the first and third spaces between them.
        for (int x = 1; x <= 14; x += 13 / 3) p.drawLine(x, 7, x, 10);
        p.fillRect(1, 11, 4, 2, ink);
        p.fillRect(9, 11, 4, 2, ink);
        return;
    case 30:  // corner coordinates
        p.drawRect(3, 3, 10, 10);
        for (QPoint c : {QPoint(3, 3), QPoint(13, 3), QPoint(13, 13), QPoint(3, 13)}) Station(p, c.x(), c.y(), red);
        return;
    case 31: case 32:  // fit the map
        Hills(p, QColor(60, 130, 60));
        p.setPen(QPen(red, 1, Qt::DashLine));
        // Hills left a filled brush; without emptying it the dashed frame would cover the hills.
        p.setBrush(Qt::NoBrush);
        p.drawRect(3, 3, 10, 9);
        if (k == 32) { Station(p, 4, 4, blue); Station(p, 12, 11, blue); }
        return;
    default:
        return;
    }
}

// Marks 33 to 41: the map view and the nets shown.
void DrawViewMark(QPainter& p, int k, const QColor& ink)
{
    const QColor &red = kMarkRed, &blue = kMarkBlue, &green = kMarkGreen;
    switch (k) {
    case 33:  // elevation grid
        p.setBrush(Qt::white);
        p.drawRect(1, 1, 14, 14);
        p.drawLine(1, 6, 15, 6); p.drawLine(1, 11, 15, 11);
        p.drawLine(6, 1, 6, 15); p.drawLine(11, 1, 11, 15);
        // Fills columns and rows 7 to 10, just the inside of the cell between the lines at 6 and
        // 11.
        p.fillRect(7, 7, 4, 4, QColor(230, 120, 40));
        return;
    case 34:  // world map
        p.setBrush(QColor(150, 200, 255));
        p.drawEllipse(QPoint(8, 8), 6, 6);
        p.setBrush(QColor(90, 170, 80));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRect(4, 4, 5, 4));
        p.drawEllipse(QRect(8, 9, 4, 4));
        return;
    case 35: case 36:  // highest and lowest point
        Hills(p, QColor(60, 130, 60));
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        // Both triangles point up: for 35 it stands on the peak at (11, 3), for 36 it sits beneath
        // the dip at (8, 9).
        if (k == 35) p.drawPolygon(QPolygon({QPoint(11, 0), QPoint(14, 4), QPoint(8, 4)}));
        else p.drawPolygon(QPolygon({QPoint(8, 11), QPoint(5, 15), QPoint(11, 15)}));
        return;
    case 37: case 38: case 39:  // showing and hiding the nets
        // 37 shows links and stations, 38 the stations alone, and 39 the full figure struck
        // through in red.
        if (k != 38) { p.setPen(QPen(green, 1)); p.drawLine(3, 12, 12, 3); p.drawLine(3, 12, 13, 12); }
        Station(p, 3, 12, red);
        Station(p, 12, 3, blue);
        Station(p, 13, 12, blue);
        if (k == 39) { p.setPen(QPen(red, 2)); p.drawLine(1, 1, 15, 15); }
        return;
    case 40:  // flight: a small plane
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawPolygon(QPolygon({QPoint(8, 1), QPoint(9, 6), QPoint(15, 9), QPoint(9, 9), QPoint(9, 13),
                                QPoint(11, 15), QPoint(5, 15), QPoint(7, 13), QPoint(7, 9), QPoint(1, 9), QPoint(7, 6)}));
        return;
    case 41:  // full screen
        // Drawn while the ink pen is still set; the arrows switch it off.
        p.drawRect(1, 1, 14, 14);
        Arrow(p, true, ink);
        Arrow(p, false, ink);
        return;
    default:
        return;
    }
}

// Marks 42 to 58: links, coverage and the radio tools.
void DrawRadioMark(QPainter& p, int k, const QColor& ink)
{
    const QColor &red = kMarkRed, &blue = kMarkBlue, &green = kMarkGreen;
    switch (k) {
    case 42:  // radio link: two masts and a wave
        Mast(p, ink);
        p.drawLine(12, 15, 12, 5);
        p.setPen(QPen(red, 1));
        p.drawLine(4, 6, 12, 6);
        return;
    case 43: case 44: case 45: case 46: case 47: case 48: {  // coverage
        // The block around this case is needed: without it, the jump to a later case would skip
        // the initialisation of these colours, which C++ forbids.
        const QColor c1(250, 120, 120), c2(250, 210, 120), c3(150, 220, 150);
        p.setPen(Qt::NoPen);
        if (k == 44 || k == 47) {
            // Cells are 3 x 3, and x / 2 opens a one-pixel gap in the middle: columns start at 1,
            // 4, 8 and 11. The colour follows (x + y) % 3, so it is the same along a diagonal: (1,
            // 2) and (3, 0) are both c1.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    p.fillRect(1 + 3 * x + x / 2, 1 + 3 * y + y / 2, 3, 3, (x + y) % 3 == 0 ? c1 : (x + y) % 3 == 1 ? c2 : c3);
        } else if (k == 48) {
            p.setPen(QPen(red, 2));
            p.drawPolyline(QPolygon({QPoint(1, 14), QPoint(5, 7), QPoint(10, 10), QPoint(14, 2)}));
        } else {
            // Largest disc first, since each next one covers the middle of the one before. Marks
            // 43, 45 and 46 share this figure.
            p.setBrush(c3); p.drawEllipse(QPoint(8, 8), 7, 7);
            p.setBrush(c2); p.drawEllipse(QPoint(8, 8), 5, 5);
            p.setBrush(c1); p.drawEllipse(QPoint(8, 8), 2, 2);
        }
        if (k == 45) { p.setPen(QPen(ink, 1)); p.drawLine(2, 2, 14, 14); p.drawLine(14, 2, 2, 14); }
        // The brush must be emptied, or the ellipse would hide the discs.
        if (k == 46) { p.setPen(QPen(blue, 1)); p.setBrush(Qt::NoBrush); p.drawEllipse(QRect(1, 5, 14, 6)); }
        if (k == 47) { p.setPen(QPen(blue, 1)); p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("★")); }
        return;
    }
    case 49: case 50:  // visual coverage and horizon: an eye
        p.setBrush(Qt::white);
        p.drawEllipse(QRect(1, 4, 14, 8));
        p.setBrush(k == 49 ? blue : green);
        p.drawEllipse(QPoint(8, 8), 2, 2);
        if (k == 50) p.drawLine(0, 14, 15, 14);
        return;
    case 51:  // direction finding: crossing bearings
        p.setPen(QPen(red, 1));
        p.drawLine(1, 14, 14, 4);
        p.drawLine(1, 3, 13, 14);
        // The two bearings cross at about (7.5, 9), where the station is put.
        Station(p, 8, 9, green);
        return;
    case 52:  // HAAT
        p.setFont(QFont(QStringLiteral("Sans Serif"), 5, QFont::Bold));
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("HA"));
        p.drawLine(1, 14, 14, 14);
        return;
    case 53:  // network manager: stacked nets
        p.setBrush(QColor(250, 230, 150));
        // A bar is 4 high plus one pixel of outline, so bars at 1, 6 and 11 touch without
        // overlapping.
        p.drawRect(3, 1, 11, 4);
        p.drawRect(2, 6, 11, 4);
        p.drawRect(1, 11, 11, 4);
        return;
    case 54:  // object editor: a pencil
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(250, 200, 60));
        p.drawPolygon(QPolygon({QPoint(3, 11), QPoint(11, 3), QPoint(13, 5), QPoint(5, 13)}));
        p.setBrush(ink);
        p.drawPolygon(QPolygon({QPoint(3, 11), QPoint(5, 13), QPoint(1, 15)}));
        return;
    case 55:  // antenna pattern
        p.setBrush(QColor(150, 200, 255));
        p.drawEllipse(QRect(6, 4, 9, 8));
        p.drawEllipse(QRect(1, 6, 5, 4));
        p.drawLine(1, 8, 15, 8);
        return;
    case 56:  // report: a page of lines
        p.setBrush(Qt::white);
        p.drawRect(3, 1, 10, 14);
        for (int y = 4; y <= 12; y += 3) p.drawLine(5, y, 11, y);
        return;
    case 57:  // monitor
        p.setBrush(QColor(20, 40, 20));
        p.drawRect(1, 2, 14, 10);
        p.setPen(QPen(QColor(80, 240, 80), 1));
        p.drawPolyline(QPolygon({QPoint(2, 9), QPoint(5, 5), QPoint(8, 8), QPoint(11, 4), QPoint(14, 7)}));
        // Goes back to the ink for the foot, after the green of the trace.
        p.setPen(ink);
        p.drawLine(5, 14, 11, 14);
        return;
    case 58:  // metric conversion
        p.setFont(QFont(QStringLiteral("Sans Serif"), 5, QFont::Bold));
        p.drawText(QRect(0, 0, 16, 8), Qt::AlignCenter, QStringLiteral("ft"));
        p.drawText(QRect(0, 8, 16, 8), Qt::AlignCenter, QStringLiteral("m"));
        return;
    default:
        return;
    }
}

// Marks 59 to 63: positions, the internet, data and Stop.
void DrawServiceMark(QPainter& p, int k, const QColor& ink)
{
    const QColor &red = kMarkRed, &blue = kMarkBlue;
    switch (k) {
    case 59:  // GPS: a satellite
        p.setBrush(blue);
        p.drawRect(6, 6, 4, 4);
        p.setBrush(QColor(150, 200, 255));
        p.drawRect(0, 7, 5, 2);
        p.drawRect(11, 7, 5, 2);
        p.drawArc(QRect(9, 9, 6, 6), 180 * 16, 90 * 16);
        return;
    case 60:  // APRS
        p.setFont(QFont(QStringLiteral("Sans Serif"), 5, QFont::Bold));
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("AP"));
        p.drawArc(QRect(1, 1, 14, 14), 30 * 16, 120 * 16);
        return;
    case 61:  // internet: a globe with meridians
        p.setBrush(QColor(200, 230, 255));
        p.drawEllipse(QPoint(8, 8), 6, 6);
        p.drawEllipse(QRect(5, 2, 6, 12));
        p.drawLine(2, 8, 14, 8);
        return;
    case 62:  // elevation data: a disc with a hill
        p.setBrush(QColor(230, 230, 230));
        p.drawEllipse(QRect(1, 2, 14, 5));
        // The sides join the lid, widest at about y = 4.5, to the lower half of an ellipse that
        // forms the bottom.
        p.drawLine(1, 4, 1, 11);
        p.drawLine(15, 4, 15, 11);
        p.drawArc(QRect(1, 9, 14, 5), 180 * 16, 180 * 16);
        p.setBrush(QColor(60, 130, 60));
        p.drawPolygon(QPolygon({QPoint(4, 12), QPoint(8, 8), QPoint(12, 12)}));
        return;
    case 63: {  // Stop: a red octagon
        // The corners are cut by 4 pixels from a square of 1 to 15. The block keeps the jump to
        // default from skipping the initialisation of oct.
        QPolygon oct({QPoint(5, 1), QPoint(11, 1), QPoint(15, 5), QPoint(15, 11), QPoint(11, 15),
                      QPoint(5, 15), QPoint(1, 11), QPoint(1, 5)});
        p.setBrush(QColor(210, 0, 0));
        p.setPen(QColor(120, 0, 0));
        p.drawPolygon(oct);
        p.setPen(Qt::white);
        p.drawLine(5, 8, 11, 8);
        return;
    }
    default:
        return;
    }
}

// The mark of toolbar button k, drawn in its group's ink on a 16 x 16 square.
void DrawMark(QPainter& p, int k, const QColor& ink)
{
    // The mark functions count on starting with the ink pen and an empty brush; several draw
    // without setting their own.
    p.setPen(QPen(ink, 1));
    p.setBrush(Qt::NoBrush);
    // The bounds have to agree with the case labels of the functions, because a number sent to the
    // wrong one meets its default and draws nothing. For example, 47 is above 41 but not above 58
    // and goes to DrawRadioMark. Numbers below 0 or above 63 leave the picture empty.
    if (k <= 5)
        DrawNetMark(p, k, ink);
    else if (k <= 10)
        DrawMapMark(p, k, ink);
    else if (k <= 18)
        DrawPictureMark(p, k, ink);
    else if (k <= 32)
        DrawPictureToolMark(p, k, ink);
    else if (k <= 41)
        DrawViewMark(p, k, ink);
    else if (k <= 58)
        DrawRadioMark(p, k, ink);
    else if (k <= 63)
        DrawServiceMark(p, k, ink);
}

}  // namespace

QPixmap ToolbarPicture(int k)
{
    QPixmap pm(16, 16);
    // A new pixmap has undefined contents, so it is cleared before painting; what a mark leaves
    // free stays see-through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    DrawMark(p, k, GroupInk(k));
    return pm;
}

QPixmap MapHistoryPicture(int i)
{
    // 0 previous available, 1 next available, 2 previous not available, 3 next not.
    // The buttons act in every state (the end of the history reopens its last
    // map), so none of the pictures is grey like a disabled button: where no map
    // lies further, the arrow is drawn as an outline.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    // i = 3, for example, gives available false and right true. A value outside 0 to 3 gives the
    // left outline.
    const bool available = i == 0 || i == 1;
    const bool right = i == 1 || i == 3;
    Hills(p, QColor(60, 130, 60));
    if (available) {
        Arrow(p, right, QColor(20, 60, 200));
    } else {
        // Arrow cannot be used here, as it switches the pen off. The corners repeat those in
        // Arrow, so that both states have the same shape; change them together.
        p.setPen(QPen(QColor(20, 60, 200), 1));
        p.setBrush(Qt::white);
        if (right)
            p.drawPolygon(QPolygon({QPoint(9, 4), QPoint(15, 9), QPoint(9, 14)}));
        else
            p.drawPolygon(QPolygon({QPoint(7, 4), QPoint(1, 9), QPoint(7, 14)}));
    }
    return pm;
}

// The remainder by ten picks the colour and the tens pick the shape: 37 is an orange diamond.
// Shapes repeat after 90. i must not be negative, since -1 % 10 is -1 and lies outside the colour
// table. With BuiltInUnitIconCount at 89 the last icon is 88, a black star.
QPixmap BuiltInUnitIcon(int i)
{
    // Simple drawn symbols: a shape per row of ten and a colour per column.
    static const QColor colours[10] = {
        QColor(200, 0, 0), QColor(0, 140, 0), QColor(0, 0, 200), QColor(200, 140, 0),
        QColor(140, 0, 160), QColor(0, 140, 160), QColor(90, 90, 90), QColor(230, 100, 0),
        QColor(0, 0, 0), QColor(255, 255, 255)};
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor c = colours[i % 10];
    p.setBrush(c);
    // A black outline would vanish against the black symbols of column 8, so these get a white
    // one.
    p.setPen(QPen(c == QColor(0, 0, 0) ? Qt::white : Qt::black, 1));
    switch ((i / 10) % 9) {
    case 0: p.drawEllipse(QRect(2, 2, 12, 12)); break;
    case 1: p.drawRect(QRect(2, 2, 11, 11)); break;
    case 2: p.drawPolygon(QPolygon({QPoint(8, 1), QPoint(15, 14), QPoint(1, 14)})); break;
    case 3: p.drawPolygon(QPolygon({QPoint(8, 1), QPoint(15, 8), QPoint(8, 15), QPoint(1, 8)})); break;
    case 4: p.drawPolygon(QPolygon({QPoint(1, 2), QPoint(15, 2), QPoint(8, 15)})); break;
    case 5: p.drawLine(8, 1, 8, 15); p.drawLine(1, 8, 15, 8); p.drawEllipse(QRect(5, 5, 6, 6)); break;
    case 6: p.drawRoundedRect(QRect(1, 4, 14, 8), 3, 3); break;
    // The brush is emptied after the inner disc; a filled outer ellipse would cover it.
    case 7: p.drawEllipse(QRect(4, 4, 8, 8)); p.setBrush(Qt::NoBrush); p.drawEllipse(QRect(1, 1, 14, 14)); break;
    default: {
        // Ten points, alternately outer and inner, run clockwise from the top; closeSubpath adds
        // the last edge.
        QPainterPath star;
        star.moveTo(8, 1);
        star.lineTo(10, 6); star.lineTo(15, 6); star.lineTo(11, 9); star.lineTo(13, 15);
        star.lineTo(8, 11); star.lineTo(3, 15); star.lineTo(5, 9); star.lineTo(1, 6);
        star.lineTo(6, 6); star.closeSubpath();
        p.drawPath(star);
        break;
    }
    }
    return pm;
}

QPixmap MainWindowIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(QColor(30, 90, 170));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(1, 1, 30, 30));
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(16, 27, 16, 10);
    p.setBrush(Qt::NoBrush);
    // Both arcs are centred on (16, 11), near the top of the mast, and are symmetric about
    // straight up: 30 to 150 and 40 to 140 degrees.
    p.drawArc(QRect(9, 4, 14, 14), 30 * 16, 120 * 16);
    p.drawArc(QRect(4, 0, 24, 22), 40 * 16, 100 * 16);
    return pm;
}
