#include "picture/ui/pictureboxview.h"

#include "picture/picturebox.h"

#include <QFontMetrics>
#include <QPainter>

PictureBoxView::PictureBoxView(PictureBox* box, QWidget* parent) : QWidget(parent), box_(box)
{
    setObjectName(box->Name());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    connect(box, &PictureBox::changed, this, qOverload<>(&QWidget::update));
    connect(box, &PictureBox::geometryChanged, this, &PictureBoxView::syncGeometry);
    syncGeometry();
}

void PictureBoxView::syncGeometry()
{
    setGeometry(box_->Left, box_->Top, box_->Width(), box_->Height());
    setVisible(box_->Visible);
}

void PictureBoxView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (box_->HasSurface())
        p.drawImage(0, 0, box_->Image);
    else
        p.fillRect(rect(), ToolkitColorToQColor(box_->BackColor));
    if (paintOverlays)
        paintOverlays(p);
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

void PaintOverlayLabel(QPainter& p, const OverlayLabel& label)
{
    if (!label.Visible || label.Caption.isEmpty())
        return;
    p.setFont(label.Font);
    QFontMetrics fm(label.Font);
    QRect r(int(label.Left), int(label.Top), fm.horizontalAdvance(label.Caption) + 2, fm.height());
    if (!label.Transparent)
        p.fillRect(r, ToolkitColorToQColor(label.BackColor));
    p.setPen(ToolkitColorToQColor(label.ForeColor));
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, label.Caption);
}

void PaintOverlayImage(QPainter& p, const OverlayImage& image)
{
    if (image.Visible && !image.Picture.isNull())
        p.drawImage(QPointF(image.Left, image.Top), image.Picture);
}
