/*
 * Passes pointer events from the toolbar pictures, the strip and the status panels to the main
 * window's handlers, with the buttons translated by ClassicButtons. The strip reads the separators
 * and the bevel from the window when it paints, so a change there shows at its next repaint. The
 * labels handle clicks themselves instead, by a signal or a message.
 */
#include "shell/mainwindow_widgets.h"

#include "shell/mainwindow.h"

#include "platform/promptsink.h"
#include "runtime/uitext/uitext.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

using namespace mainlayout;

// ---------------------------------------------------------------- small widgets

int ClassicButtons(Qt::MouseButtons b)
{
    // One bit per button, so left and middle together give 5; other buttons add nothing.
    int v = 0;
    if (b & Qt::LeftButton) v |= 1;
    if (b & Qt::RightButton) v |= 2;
    if (b & Qt::MiddleButton) v |= 4;
    return v;
}

// For presses and releases, which report the one button that changed; moves pass the set of held
// buttons to ClassicButtons instead.
static int ClassicButton(Qt::MouseButton b)
{
    return ClassicButtons(Qt::MouseButtons(b));
}

ToolbarButtonImage::ToolbarButtonImage(MainWindow* owner, int index, QWidget* parent)
    : QLabel(parent), owner_(owner), index_(index)
{
    // Without tracking, moves would arrive only while a button is held, and hovering would go
    // unreported.
    setMouseTracking(true);
    setFixedSize(16, 16);
}

void ToolbarButtonImage::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    owner_->Image1_MouseDown(index_, ClassicButton(e->button()), p.x(), p.y());
}

void ToolbarButtonImage::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    owner_->Image1_MouseMove(index_, ClassicButtons(e->buttons()), p.x(), p.y());
}

void ToolbarButtonImage::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    owner_->Image1_MouseUp(index_, ClassicButton(e->button()), p.x(), p.y());
}

MainToolbarStrip::MainToolbarStrip(MainWindow* owner) : QWidget(owner), owner_(owner)
{
    setMouseTracking(true);
    // The background is filled before paintEvent runs, which therefore has only lines to draw.
    setAutoFillBackground(true);
}

void MainToolbarStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    p.setPen(shadow);
    p.drawLine(0, 0, owner_->frameGeometry().width(), 0);  // Line1
    for (const SeparatorLine& s : owner_->LastToolbarLayout.separators)  // Line3
        p.drawLine(s.x, s.y1, s.x, s.y2);
    if (owner_->bevelVisible_) {  // Line2 0..3
        const QRect r = owner_->bevelRect_;
        const bool pressed = owner_->bevelPressed_;
        p.setPen(pressed ? shadow : light);
        p.drawLine(r.left(), r.top(), r.left(), r.bottom() + 1);
        p.drawLine(r.left(), r.top(), r.right() + 1, r.top());
        // QRect::right() is left + width - 1, so + 1 puts the line just past the area: left 10 and
        // width 20 give column 30. Light above and dark below looks raised; pressed swaps the two.
        p.setPen(pressed ? light : shadow);
        p.drawLine(r.right() + 1, r.top(), r.right() + 1, r.bottom() + 1);
        p.drawLine(r.left(), r.bottom() + 1, r.right() + 1, r.bottom() + 1);
    }
}

void MainToolbarStrip::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    owner_->Picture1_MouseDown(ClassicButton(e->button()), p.x(), p.y());
}

void MainToolbarStrip::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    owner_->Picture1_MouseMove(ClassicButtons(e->buttons()), p.x(), p.y());
}

void MainToolbarStrip::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    owner_->Picture1_MouseUp(ClassicButton(e->button()), p.x(), p.y());
}

void ClickLabel::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(e);
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent* e)
{
    // QWidget's default handler passes a double click on to mousePressEvent, so a left double
    // click emits clicked again after this signal.
    emit doubleClicked();
    QLabel::mouseDoubleClickEvent(e);
}

StatusPanel::StatusPanel(MainWindow* owner, int index, QWidget* parent)
    : QWidget(parent), owner_(owner), index_(index)
{
    if (index_ == 3)
        setCursor(Qt::SizeFDiagCursor);
}

void StatusPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    if (index_ == 3) {  // the size grip: three diagonal ridges
        for (int i = 0; i < 3; ++i) {
            // Offsets 4, 8 and 12 from the corner; each dark line lies one pixel nearer the corner
            // than its light one.
            const int o = 4 + 4 * i;
            p.setPen(light);
            p.drawLine(width() - 1, height() - 1 - o, width() - 1 - o, height() - 1);
            p.setPen(shadow);
            p.drawLine(width() - 1, height() - o, width() - o, height() - 1);
        }
        return;
    }
    // A sunken panel.
    p.setPen(shadow);
    p.drawLine(0, 0, width() - 1, 0);
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(light);
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
    p.drawLine(width() - 1, 0, width() - 1, height() - 1);
}

void StatusPanel::mousePressEvent(QMouseEvent* e)
{
    // Screen coordinates, since the panel's own would shift if the window moved or grew between
    // press and release. They are converted to twips and rounded.
    const QPointF g = e->globalPosition();
    owner_->Picture3_MouseDown(index_, int(std::lround(g.x() * owner_->TwipsPerPixelX())),
                               int(std::lround(g.y() * owner_->TwipsPerPixelY())));
}

void StatusPanel::mouseReleaseEvent(QMouseEvent* e)
{
    const QPointF g = e->globalPosition();
    owner_->Picture3_MouseUp(index_, int(std::lround(g.x() * owner_->TwipsPerPixelX())),
                             int(std::lround(g.y() * owner_->TwipsPerPixelY())));
}


// Hides QLabel::setText, which is not virtual: a call through a QLabel pointer would leave the old
// tooltip.
void StatusTextLabel::setText(const QString& text)
{
    QLabel::setText(text);
    UpdateTip();
}

bool StatusTextLabel::IsCut() const
{
    const QString whole = text();
    if (whole.isEmpty())
        return false;
    const QRect area = contentsRect();
    // A line break counts as cut because the text is then painted on one line. A text exactly as
    // wide as the pane is not cut.
    return fontMetrics().horizontalAdvance(whole) > area.width() || whole.contains(QLatin1Char('\n'));
}

void StatusTextLabel::UpdateTip()
{
    setToolTip(IsCut() ? text() : QString());
}

void StatusTextLabel::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    // The same text may fit at one width and be cut at another.
    UpdateTip();
}

void StatusTextLabel::paintEvent(QPaintEvent* e)
{
    if (!IsCut()) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    const QRect area = contentsRect();
    QString line = text();
    // Only this copy is flattened; the tooltip and the message still get text() with its line
    // breaks.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    p.setPen(palette().color(foregroundRole()));
    p.drawText(area, int(alignment()), fontMetrics().elidedText(line, Qt::ElideRight, area.width()));
}

void StatusTextLabel::mousePressEvent(QMouseEvent* e)
{
    QLabel::mousePressEvent(e);
    if (e->button() == Qt::LeftButton && IsCut())
        MsgBoxU(text(), MsgStyle::Information);
}
