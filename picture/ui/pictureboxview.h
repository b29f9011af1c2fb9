// The on-screen view of a PictureBox: paints its image and, above it, the
// overlay controls of its window.
#pragma once

#include "picture/overlays.h"

#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QWidget>
#include <functional>

class PictureBox;

class PictureBoxView : public QWidget {
    Q_OBJECT
public:
    PictureBoxView(PictureBox* box, QWidget* parent);
    PictureBox* box() const { return box_; }
    // Draws the overlays above the image (set by the window that owns them).
    std::function<void(class QPainter&)> paintOverlays;
    // Places and sizes the view as the box says.
    void syncGeometry();
    // Repaints the part of the view that is not hidden by its window's edges
    // or by the controls above it.
    void RepaintShown();
    // Repaints only that area (pixels of the picture) where it shows.
    void RepaintArea(const QRect& area);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QRegion ShownRegion() const;
    PictureBox* box_;
};

// Paints overlay controls (used by the view and by screenshots of a window).
void PaintOverlayLine(class QPainter& p, const OverlayLine& line);
void PaintOverlayShape(class QPainter& p, const OverlayShape& shape);
void PaintOverlayLabel(class QPainter& p, const OverlayLabel& label);
void PaintOverlayImage(class QPainter& p, const OverlayImage& image);
// Where a label lies in its drawing area (pixels), as it is painted; a caption
// of several lines (CR LF) takes the widest line.
QRectF OverlayLabelRect(const OverlayLabel& label);
// The pixels an overlay line or shape covers as it is painted (empty when hidden).
QRect OverlayLineArea(const OverlayLine& line);
QRect OverlayShapeArea(const OverlayShape& shape);
