#include "coverage/plots/ui/coveragewindows.h"
#include "radio/ui/frmantenna.h"

#include "coverage/plots/coveragestate.h"
#include "radio/linkstate.h"
#include "network/coveragesettings.h"
#include "render/legend.h"
#include "runtime/commandindex.h"
#include "terrain/settings_vars.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

void OpenPatternViewer(QWidget* owner)
{
    // The dialog's central antenna; the caller has set the view direction.
    PatternView.File = PatternFile;
    PatternView.Tilt = AntElv;
    ShowPatternViewer(owner);
}

void OpenColourScaleEditor(QWidget* owner, const QString& caption)
{
    (void)owner;
    const QString name = QStringLiteral("frmColors");
    if (!caption.isEmpty() && HasWindowFactory(name))
        LoadRegisteredWindow(name)->setProperty("windowTitle", caption);
    ShowRegisteredWindow(name, WindowShow::Modal);
}

QPixmap LandIconPicture(int index)
{
    QPixmap p(16, 16);
    p.fill(index == 0 ? QColor(160, 255, 160) : QColor(255, 160, 140));
    QPainter g(&p);
    g.setPen(Qt::black);
    g.drawRect(0, 0, 15, 15);
    // A tree on green ground while land cover is in use, a crossed one otherwise.
    g.setBrush(QColor(0, 110, 0));
    g.drawEllipse(QPoint(8, 6), 4, 4);
    g.drawLine(8, 10, 8, 14);
    if (index != 0) {
        g.setPen(QPen(QColor(200, 0, 0), 2));
        g.drawLine(2, 14, 14, 2);
    }
    return p;
}

void ShowLandIcon(QWidget* dialog)
{
    if (!dialog || !LandCoverIconShown)
        return;
    auto* icon = new QLabel(dialog);
    icon->setObjectName(QStringLiteral("LandIcon"));
    icon->setPixmap(LandIconPicture(LandCoverMode ? 0 : 1));
    icon->setGeometry(0, 0, 16, 16);
    icon->raise();
    icon->show();
}

QPushButton* NewDialogButton(QWidget* parent, const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}
