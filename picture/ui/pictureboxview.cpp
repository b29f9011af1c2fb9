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

QRectF OverlayLabelRect(const OverlayLabel& label)
{
    QFontMetrics fm(label.Font);
    QString text = label.Caption;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!text.contains(QLatin1Char('\n')))
        return QRectF(int(label.Left), int(label.Top), fm.horizontalAdvance(text) + 2, fm.height());
    const QRect b = fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, text);
    return QRectF(int(label.Left), int(label.Top), b.width() + 4, b.height() + 2);
}

void PaintOverlayLabel(QPainter& p, const OverlayLabel& label)
{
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
