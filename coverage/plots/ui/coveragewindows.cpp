/*
 * Opens the windows the coverage dialogs borrow, paints their land-cover indicator and builds and
 * fills their station, net and antenna lists. The viewer takes its antenna from shared state, so a
 * caller sets that state before opening it. The list helpers clear a choice with signals blocked
 * and make a new one with signals on, so the dialog's own handlers react to real choices.
 */
#include "coverage/plots/ui/coveragewindows.h"
#include "network/ui/namelists.h"
#include "radio/ui/frmantenna.h"

#include "coverage/plots/coveragestate.h"
#include "network/netmodel.h"
#include "radio/antenna.h"
#include "radio/linkstate.h"
#include "network/coveragesettings.h"
#include "render/legend.h"
#include "runtime/commandindex.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"
#include "terrain/settings_vars.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVariant>
#include <QWidget>

void OpenPatternViewer(QWidget* owner)
{
    // The dialog's central antenna; the caller has set the view direction.
    PatternView.File = PatternFile;
    // File and tilt are all that is copied here; a view direction left over from an earlier call
    // would be used again if the caller did not set it.
    PatternView.Tilt = AntElv;
    ShowPatternViewer(owner);
}

void OpenColourScaleEditor(QWidget* owner, const QString& caption)
{
    const QString name = QStringLiteral("frmColors");
    // Loaded before it is shown, so that title and parent are in place when the modal call starts.
    QObject* w = LoadRegisteredWindow(name);
    if (!w)
        return;   // said already
    if (!caption.isEmpty())
        w->setProperty("windowTitle", caption);
    // The editor belongs to the dialog that opened it (it goes with it), not to
    // the main window the registry made it for.
    if (auto* editor = qobject_cast<QWidget*>(w); editor && owner && editor->parentWidget() != owner)
        editor->setParent(owner, editor->windowFlags());
    ShowRegisteredWindow(name, WindowShow::Modal);
}

QPixmap LandIconPicture(int index)
{
    QPixmap p(16, 16);
    p.fill(index == 0 ? QColor(160, 255, 160) : QColor(255, 160, 140));
    QPainter g(&p);
    g.setPen(Qt::black);
    // With a one-pixel pen this outline covers pixels 0 to 15, the full edge of the 16 x 16
    // picture.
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
    // Looked up by object name, so a second call updates the same label instead of stacking
    // another one on it.
    auto* icon = dialog->findChild<QLabel*>(QStringLiteral("LandIcon"), Qt::FindDirectChildrenOnly);
    if (!icon) {
        icon = new QLabel(dialog);
        icon->setObjectName(QStringLiteral("LandIcon"));
    }
    icon->setPixmap(LandIconPicture(LandCoverMode ? 0 : 1));
    icon->setGeometry(0, 0, 16, 16);
    // The indicator lies in the top-left corner behind the controls, and the
    // dialog's layout keeps its controls below it, so it covers no label.
    if (QLayout* layout = dialog->layout()) {
        QMargins m = layout->contentsMargins();
        // The margin is only ever raised: the 16 pixel icon needs 18, a top margin of 9 becomes
        // 18, and one of 20 stays.
        if (m.top() < icon->height() + 2) {
            m.setTop(icon->height() + 2);
            layout->setContentsMargins(m);
        }
    }
    icon->lower();
    icon->show();
}

QPushButton* NewDialogButton(QWidget* parent, const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QGridLayout* NewStationsAndNet(QWidget* parent, QLabel*& label4, QLabel*& label5, QLabel*& label6,
                               std::array<QComboBox*, 2>& combo2, QComboBox*& combo3)
{
    auto* grid = new QGridLayout;
    label4 = NewLabel(parent, QStringLiteral("Label4"), QStringLiteral("Центральна станція"));
    label5 = NewLabel(parent, QStringLiteral("Label5"), QStringLiteral("Мобільна станція"));
    label6 = NewLabel(parent, QStringLiteral("Label6"), QStringLiteral("Мережа"));
    for (int i = 0; i < 2; ++i) {
        combo2[size_t(i)] = new QComboBox(parent);
        combo2[size_t(i)]->setObjectName(QStringLiteral("Combo2(%1)").arg(i));
    }
    combo3 = new QComboBox(parent);
    combo3->setObjectName(QStringLiteral("Combo3"));
    grid->addWidget(label4, 0, 0);
    grid->addWidget(combo2[0], 1, 0);
    grid->addWidget(label5, 0, 1);
    grid->addWidget(combo2[1], 1, 1);
    grid->addWidget(label6, 0, 2);
    grid->addWidget(combo3, 1, 2);
    return grid;
}

void FillUnitLists(const std::array<QComboBox*, 2>& lists)
{
    for (QComboBox* c : lists) {
        FillNamesAsTheyAre(c, UnitNamesNow);
        // Keeps the reset to "no row" from reaching the dialog's handler as if the user had chosen
        // something.
        const QSignalBlocker block(c);
        c->setCurrentIndex(-1);
    }
}

void FillAntennaChoice(QComboBox* list)
{
    {
        const QSignalBlocker block(list);
        FillAntennaList([list](const QString& name) { AddItemU(list, name); });
        list->setCurrentIndex(-1);
    }
    // Done after the blocker has gone: the step from -1 to 0 raises the change signal, so the
    // dialog's handler runs once. An empty list stays at -1 and raises nothing.
    list->setCurrentIndex(0);
}

void ChooseAntennaEntry(QComboBox* list, const QString& lowerFile)
{
    if (lowerFile.isEmpty() || lowerFile == QLatin1String(kIsotropicAntenna)) {
        list->setCurrentIndex(0);
        return;
    }
    // Only the list's side is lowered for the comparison, so a name passed with capitals would
    // match no entry.
    for (int i = 0; i < list->count(); ++i)
        if (list->itemText(i).toLower() == lowerFile) {
            list->setCurrentIndex(i);
            return;
        }
}
