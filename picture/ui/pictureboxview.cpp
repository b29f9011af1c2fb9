/*
 * Puts a PictureBox on the screen: its signals move the widget or mark parts of it for repainting,
 * and paintEvent copies the image and lets paintOverlays draw above it. The free functions paint
 * single overlays and work out the pixels they cover, so that a change can be repainted by area.
 * The view does not own its box, which must outlive it.
 */
#include "picture/ui/pictureboxview.h"

#include "picture/picturebox.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

PictureBoxView::PictureBoxView(PictureBox* box, QWidget* parent) : QWidget(parent), box_(box)
{
    setObjectName(box->Name());
    // Qt no longer clears the background first, so paintEvent has to fill each rectangle itself,
    // with the image or with BackColor.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    connect(box, &PictureBox::changed, this, &PictureBoxView::RepaintShown);
    connect(box, &PictureBox::changedArea, this, &PictureBoxView::RepaintArea);
    connect(box, &PictureBox::geometryChanged, this, &PictureBoxView::syncGeometry);
    // The signals tell only of later changes; this takes over the box's present place.
    syncGeometry();
}

void PictureBoxView::RepaintShown()
{
    update(ShownRegion());
}

void PictureBoxView::RepaintArea(const QRect& area)
{
    update(ShownRegion() & area);
}

QRegion PictureBoxView::ShownRegion() const
{
    // Only the part that shows: a picture larger than its window lies partly
    // under the window's scroll bars, and marking that part would repaint the
    // bars with it on every change.
    QRegion shown = visibleRegion();
    if (const QWidget* parent = parentWidget()) {
        bool above = false;
        // Qt keeps children in stacking order, so those after this view lie above it.
        for (const QObject* o : parent->children()) {
            if (o == this) {
                above = true;
                continue;
            }
            const auto* w = qobject_cast<const QWidget*>(o);
            // Only scroll bars and widgets that fill their background are cut out; others may let
            // the picture show through. Geometry is in the parent's coordinates: with the view at
            // x -100, a bar at x 384 covers the view from x 484.
            if (above && w && !w->isWindow() && w->isVisible() &&
                (qobject_cast<const QScrollBar*>(w) || w->autoFillBackground()))
                shown -= w->geometry().translated(-pos());
        }
    }
    return shown;
}

void PictureBoxView::syncGeometry()
{
    setGeometry(box_->Left, box_->Top, box_->Width(), box_->Height());
    setVisible(box_->Visible);
}

void PictureBoxView::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    // Rectangle by rectangle: clipped to a region of several rectangles the
    // painter works row by row and hands long runs of rows to other threads,
    // which costs more than the few pixels a moved mark repaints.
    for (const QRect& r : e->region()) {
        p.setClipRect(r);
        if (box_->HasSurface())
            p.drawImage(r.topLeft(), box_->Image, r);
        else
            p.fillRect(r, ToolkitColorToQColor(box_->BackColor));
        // Runs once for each rectangle with the same painter, so the callback must set its own
        // pens and brushes and draw the same each time.
        if (paintOverlays)
            paintOverlays(p);
    }
}

void PaintOverlayLine(QPainter& p, const OverlayLine& line)
{
    if (!line.Visible)
        return;
    p.setPen(QPen(ToolkitColorToQColor(line.BorderColor), line.BorderWidth));
    p.drawLine(QPointF(line.X1, line.Y1), QPointF(line.X2, line.Y2));
}

void PaintOverlayShape(QPainter& p, const OverlayShape& shape)
{
    if (!shape.Visible)
        return;
    p.setPen(QPen(ToolkitColorToQColor(shape.BorderColor), shape.BorderWidth));
    p.setBrush(Qt::NoBrush);
    QRectF r(shape.Left, shape.Top, shape.Width, shape.Height);
    if (shape.Shape == 2 || shape.Shape == 3)
        p.drawEllipse(r);
    else
        p.drawRect(r);
}

QRect OverlayLineArea(const OverlayLine& line)
{
    if (!line.Visible)
        return {};
    // Room for the pen's width and 2 pixels more. A line of width 1 from (10, 20) to (50, 20) has
    // a reach of 3 and gives x 7 to 53, y 17 to 23. A width of 0 counts as 1, as Qt still draws
    // such a pen one pixel wide.
    const double reach = std::max(1, line.BorderWidth) + 2;
    return QRectF(QPointF(std::min(line.X1, line.X2) - reach, std::min(line.Y1, line.Y2) - reach),
                  QPointF(std::max(line.X1, line.X2) + reach, std::max(line.Y1, line.Y2) + reach))
        .toAlignedRect();
}

QRect OverlayShapeArea(const OverlayShape& shape)
{
    if (!shape.Visible)
        return {};
    const double reach = std::max(1, shape.BorderWidth) + 2;
    // A negative width or height is turned round first, or the margin would shrink the area
    // instead of growing it.
    return QRectF(shape.Left, shape.Top, shape.Width, shape.Height)
        .normalized()
        .adjusted(-reach, -reach, reach, reach)
        .toAlignedRect();
}

QRectF OverlayLabelRect(const OverlayLabel& label)
{
    QFontMetrics fm(label.Font);
    QString text = label.Caption;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!text.contains(QLatin1Char('\n')))
        return QRectF(int(label.Left), int(label.Top), fm.horizontalAdvance(text) + 2, fm.height());
    // The huge rectangle keeps lines from being wrapped. The 4 and 2 pixels added leave room for
    // the inset of 2 and 1 with which PaintOverlayLabel draws several lines; the two must agree.
    const QRect b = fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, text);
    return QRectF(int(label.Left), int(label.Top), b.width() + 4, b.height() + 2);
}

void PaintOverlayLabel(QPainter& p, const OverlayLabel& label)
{
    // An empty caption paints nothing, not even its background.
    if (!label.Visible || label.Caption.isEmpty())
        return;
    p.setFont(label.Font);
    const QRect r = OverlayLabelRect(label).toRect();
    if (!label.Transparent)
        p.fillRect(r, ToolkitColorToQColor(label.BackColor));
    p.setPen(ToolkitColorToQColor(label.ForeColor));
    QString text = label.Caption;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.contains(QLatin1Char('\n')))
        p.drawText(r.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    else
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
}

void PaintOverlayImage(QPainter& p, const OverlayImage& image)
{
    if (image.Visible && !image.Picture.isNull())
        p.drawImage(QPointF(image.Left, image.Top), image.Picture);
}
