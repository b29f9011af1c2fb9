// The picture box: the drawing surface every picture window, dialog preview and
// plot of the program draws on. It keeps two images, as picture boxes of the
// classic toolkit do with AutoRedraw on:
//   Picture  the lasting picture (background a Cls comes back to; may be null),
//   Image    what is drawn now (the lasting image; Cls resets it to Picture).
// Coordinates of the drawing calls are in the box's scale: pixels (ScaleMode 3),
// twips (1, 15 per pixel) or a user scale (0). Colours are toolkit colour
// numbers: red + 256 * green + 65536 * blue.
//
// Overlay controls (lines, shapes, labels, icons placed inside the box) are not
// pixels of the box: they are kept apart (picture/overlays.h) and drawn by the
// view above the image, so a transfer, a commit, a copy or a save takes only what
// was drawn.
//
// This file has no widget code; picture/pictureboxview.h shows a box on screen.
#pragma once
#include "pictureformats/dib.h"

#include <QFont>
#include <QPointF>
#include <array>
#include <QImage>
#include <QObject>
#include <QString>
#include <cstdint>
#include <initializer_list>

namespace ScaleModes {
enum : int16_t { User = 0, Twips = 1, Pixels = 3 };
}
namespace DrawModes {
enum : int16_t { Invert = 6, MaskPen = 9, CopyPen = 13 };
}

// Twips per pixel of the program's screens (96 dpi).
inline constexpr double TwipsPerPixel = 15.0;

// Toolkit colour number <-> Qt colour.
QColor ToolkitColorToQColor(uint32_t colour);
uint32_t QColorToToolkitColor(const QColor& colour);

// PictureMemoryWhat, the words of the not-enough-memory message: pictureformats/dib.h.

class PictureBox : public QObject {
    Q_OBJECT
public:
    // name: the control name ("Picture1"); window: the window the box lies in
    // (its object name is the window's name, e.g. "frmPic"), or null.
    explicit PictureBox(const QString& name = QStringLiteral("Picture1"), QObject* window = nullptr);

    // The window the box lies in (null for a free box).
    QObject* ParentWindow() const { return parent(); }
    QString Name() const { return objectName(); }

    // Placement in the window, pixels.
    int Left = 0;
    int Top = 0;
    bool Visible = true;
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Resizes the surface; what is drawn is kept where it still fits, the rest
    // becomes BackColor. A size of 0 leaves the box without a surface. False when
    // the new surface cannot be made: the not-enough-memory message says so
    // (ReportNotEnoughMemory), the running operation stops, and the box keeps its
    // size, surface and picture as they were, so a caller that goes on to write
    // a picture of the new size into it must stop instead. Under a memory limit a
    // surface that would leave less than the reserve of platform/memorylimit.h is
    // not made. A window's own small boxes, sized once when it is built, need not
    // look: a box refused its first surface has none, and drawing on it does nothing.
    bool Resize(int width, int height);
    // The same, the not-enough-memory message naming what (the caller's own words
    // for what the surface holds) in place of its size in pixels.
    bool Resize(int width, int height, const QString& memoryWhat);
    // A surface for a box of width x height pixels, made aside: on any thread,
    // so that a large picture's pixels are written into it off the interface
    // thread. Its pixels are as the memory gave them. Null when the surface
    // limit, the memory or its reserve refuse it (nothing said: the caller says
    // so, as Resize would).
    static QImage NewSurfaceAside(int width, int height);
    // Takes surface (NewSurfaceAside, written whole) as the box's own, the box
    // taking its size; nothing drawn before is kept. False, the box as it was,
    // for a null surface or one of another format.
    bool TakeSurface(QImage surface);
    void Move(int left, int top);
    bool HasSurface() const { return !Image.isNull(); }
    // Whether the surface shows dib pixel for pixel, known without a look at a
    // pixel: it was last written from dib whole, or dib from it, or found to show
    // it (NoteShowsBitmap), and neither was written since. Every access that may
    // write the surface's pixels (a painter, scanLine, bits, fill, setPixel, a new
    // image) counts as a write, whichever code makes it. False means only that
    // the pixels must be looked at (ImageShowsDib).
    bool ShowsBitmapUnwritten(Dib dib) const;
    // Notes that the surface shows dib pixel for pixel now.
    void NoteShowsBitmap(Dib dib);
    // Largest surface in pixels (0 = the default, 400 million). A larger size is
    // refused as when memory runs out.
    static void SetSurfaceLimit(qint64 pixels);
    static qint64 SurfaceLimit();

    // Scale.
    int16_t ScaleMode() const { return scaleMode_; }
    void SetScaleMode(int16_t mode);
    // User scale: (x1, y1) the top-left corner, (x2, y2) the bottom-right.
    void Scale(double x1, double y1, double x2, double y2);
    double ScaleLeft() const;
    double ScaleTop() const;
    double ScaleWidth() const;
    double ScaleHeight() const;
    double ToPixelX(double x) const;
    double ToPixelY(double y) const;
    double FromPixelX(double px) const;
    double FromPixelY(double py) const;

    // Drawing state.
    bool AutoRedraw = true;
    uint32_t BackColor = 0xFFFFFF;
    uint32_t ForeColor = 0;
    uint32_t FillColor = 0;
    int16_t DrawMode = DrawModes::CopyPen;
    int16_t DrawStyle = 0;      // 0 solid, 2 dotted (width 1; wider draws solid), 5 transparent (nothing drawn)
    int16_t FillStyle = 1;      // 0 solid, 1 transparent
    int16_t DrawWidth = 1;
    bool FontTransparent = true;
    QFont Font;
    double CurrentX = 0;
    double CurrentY = 0;

    QImage Picture;  // RGB32, or null
    QImage Image;    // RGB32, Width() x Height()

    // Resets the image to BackColor with Picture at the top-left; CurrentX/Y to 0.
    void Cls();
    // Line from (x1, y1) to (x2, y2) in scale units; the end pixel is left out,
    // as the toolkit does. box draws the rectangle, filled with the colour when
    // filled (else filled with FillColor when FillStyle is 0). colour < 0: ForeColor.
    void Line(double x1, double y1, double x2, double y2, int64_t colour = -1, bool box = false,
              bool filled = false);
    // Circle of radius r (scale units, horizontal) centred on (x, y).
    void Circle(double x, double y, double r, int64_t colour = -1);
    // Circles around one centre, drawn in turn as Circle draws each (a mark of
    // rings); one painter for all of them.
    struct Ring {
        double r;
        int64_t colour = -1;
    };
    void Circles(double x, double y, std::initializer_list<Ring> rings);
    void PSet(double x, double y, int64_t colour = -1);
    // Four-point polygon (scale units): filled with FillColor when FillStyle is 0,
    // outlined with ForeColor unless DrawStyle is 5; the drawing mode applies
    // (MaskPen ANDs the fill with the picture, Invert inverts it).
    void Polygon(const std::array<QPointF, 4>& points);
    // Toolkit colour of a pixel (scale units); -1 outside.
    int64_t Point(double x, double y) const;
    // Writes text at CurrentX/Y (top-left of the text), then moves to the next line.
    void Print(const QString& text);
    double TextWidth(const QString& text) const;
    double TextHeight(const QString& text) const;
    // Tells the views to repaint.
    void Refresh();

    // Whole-pixel helpers used by the transfers.
    void SetPixelRgb(int x, int y, uint32_t rgb);  // rgb = 0xRRGGBB, drawing mode applied
    // SetPixelRgb for every pixel of the one-pixel line from (x1, y1) towards
    // (x2, y2), the end pixel left out (dotted: every other one), whole pixels;
    // the views are not told.
    void SetLinePixelsRgb(int x1, int y1, int x2, int y2, uint32_t rgb, bool dotted = false);

signals:
    void changed();          // content changed (views repaint)
    void changedArea(const QRect& pixels);  // only these pixels changed
    void geometryChanged();  // placement, size or visibility changed

private:
    void plot(int x, int y, uint32_t rgb);
    void plotRow(int y, int x1, int x2, uint32_t rgb);
    void pixelLine(int x1, int y1, int x2, int y2, uint32_t rgb);
    void painterSetup(class QPainter& p, uint32_t rgb) const;

    int width_ = 0;
    int height_ = 0;
    // NoteShowsBitmap: the surface's content key and the bitmap's pixels mark.
    qint64 shownImageKey_ = 0;
    quint64 shownDibMark_ = 0;
    int16_t scaleMode_ = ScaleModes::Pixels;
    double userLeft_ = 0, userTop_ = 0, userWidth_ = 1, userHeight_ = 1;
};
