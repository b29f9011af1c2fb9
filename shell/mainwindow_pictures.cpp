#include "shell/mainwindow_pictures.h"

#include "shell/mainwindow_layout.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace {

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

// A short mark per button: letters and simple figures that tell the buttons apart.
void DrawMark(QPainter& p, int k, const QColor& ink)
{
    p.setPen(QPen(ink, 1));
    p.setBrush(Qt::NoBrush);
    switch (k) {
    case 0: case 1: case 2: case 3: {  // nets: two stations and a link
        p.setBrush(ink);
        p.drawEllipse(QPoint(4, 11), 2, 2);
        p.drawEllipse(QPoint(12, 4), 2, 2);
        p.drawLine(4, 11, 12, 4);
        if (k == 1) p.drawRect(1, 1, 5, 4);
        if (k >= 2) { p.setBrush(Qt::NoBrush); p.drawRect(9, 9, 5, 5); }
        if (k == 3) p.drawLine(9, 14, 14, 9);
        return;
    }
    case 4: case 5: {
        p.drawLine(8, 2, 8, 14);
        p.drawLine(4, 14, 12, 14);
        p.drawLine(5, 5, 8, 2);
        p.drawLine(11, 5, 8, 2);
        if (k == 5) p.drawEllipse(QPoint(8, 8), 5, 5);
        return;
    }
    case 6: case 7: case 8: case 9: case 10: {  // map: hills
        QPolygon hill({QPoint(1, 13), QPoint(5, 5), QPoint(8, 9), QPoint(11, 3), QPoint(15, 13)});
        p.setBrush(ink.lighter(170));
        p.drawPolygon(hill);
        if (k == 9) { p.setBrush(ink); p.drawPolygon(QPolygon({QPoint(1, 8), QPoint(5, 4), QPoint(5, 12)})); }
        if (k == 10) { p.setBrush(ink); p.drawPolygon(QPolygon({QPoint(15, 8), QPoint(11, 4), QPoint(11, 12)})); }
        if (k == 7) p.drawRect(10, 10, 5, 5);
        return;
    }
    case 11: case 12: case 13: case 14: case 15: {  // pictures and printing
        p.drawRect(2, 3, 12, 10);
        p.drawLine(3, 11, 7, 7);
        p.drawLine(7, 7, 10, 10);
        p.drawEllipse(QPoint(11, 6), 1, 1);
        if (k == 15) { p.fillRect(4, 1, 8, 3, ink); }
        return;
    }
    default:
        break;
    }
    if (k == 63) {  // Stop: a red octagon
        QPolygon oct({QPoint(5, 1), QPoint(11, 1), QPoint(15, 5), QPoint(15, 11), QPoint(11, 15),
                      QPoint(5, 15), QPoint(1, 11), QPoint(1, 5)});
        p.setBrush(QColor(210, 0, 0));
        p.setPen(QColor(120, 0, 0));
        p.drawPolygon(oct);
        p.setPen(Qt::white);
        p.drawLine(5, 8, 11, 8);
        return;
    }
    if (k == 34) {  // world map
        p.drawEllipse(QPoint(8, 8), 6, 6);
        p.drawLine(2, 8, 14, 8);
        p.drawEllipse(QRect(5, 2, 6, 12));
        return;
    }
    if (k >= 42 && k <= 48) {  // radio: a mast and waves
        p.drawLine(4, 14, 4, 4);
        p.drawArc(QRect(5, 3, 6, 6), -60 * 16, 120 * 16);
        p.drawArc(QRect(4, 1, 10, 10), -60 * 16, 120 * 16);
        p.setFont(QFont(QStringLiteral("Sans Serif"), 5));
        p.drawText(QRect(8, 9, 8, 7), Qt::AlignCenter, QString::number(k - 42));
        return;
    }
    // Others: the button's number in small digits over a tinted square.
    p.setFont(QFont(QStringLiteral("Sans Serif"), 6, QFont::Bold));
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::number(k));
}

}  // namespace

QPixmap ToolbarPicture(int k)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor back = QColor::fromRgb(mainlayout::GroupColour(k));
    p.fillRect(QRect(1, 1, 14, 14), back.lighter(105));
    DrawMark(p, k, GroupInk(k));
    return pm;
}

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
    p.setPen(QPen(c == QColor(0, 0, 0) ? Qt::white : Qt::black, 1));
    switch ((i / 10) % 9) {
    case 0: p.drawEllipse(QRect(2, 2, 12, 12)); break;
    case 1: p.drawRect(QRect(2, 2, 11, 11)); break;
    case 2: p.drawPolygon(QPolygon({QPoint(8, 1), QPoint(15, 14), QPoint(1, 14)})); break;
    case 3: p.drawPolygon(QPolygon({QPoint(8, 1), QPoint(15, 8), QPoint(8, 15), QPoint(1, 8)})); break;
    case 4: p.drawPolygon(QPolygon({QPoint(1, 2), QPoint(15, 2), QPoint(8, 15)})); break;
    case 5: p.drawLine(8, 1, 8, 15); p.drawLine(1, 8, 15, 8); p.drawEllipse(QRect(5, 5, 6, 6)); break;
    case 6: p.drawRoundedRect(QRect(1, 4, 14, 8), 3, 3); break;
    case 7: p.drawEllipse(QRect(4, 4, 8, 8)); p.setBrush(Qt::NoBrush); p.drawEllipse(QRect(1, 1, 14, 14)); break;
    default: {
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
    p.drawArc(QRect(9, 4, 14, 14), 30 * 16, 120 * 16);
    p.drawArc(QRect(4, 0, 24, 22), 40 * 16, 100 * 16);
    return pm;
}
