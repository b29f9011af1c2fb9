/*
 * Lets the user pick the coordinate grid and the parts of the cursor read-out. The constructor
 * loads the controls from CoordinateGrid and CoordinateFormat, and a click on a grid option only
 * records its caption in ChosenGrid and relabels the second check box. Nothing outside the dialog
 * changes until Command1_Click, which applies the grid, updates the globals and saves both
 * settings.
 */
#include "geo/ui/frmcoor.h"
#include "runtime/ui/uitext_widgets.h"

#include "geo/coordgrid.h"
#include "geo/gridref.h"
#include "geo/settings_vars.h"
#include "runtime/settings.h"
#include "runtime/uitext/uitext.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Finds the window by its mnuViewStatusBar action, not through a pointer, and takes the first
// match.
QString StatusBarItemCaption()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (QAction* a = w->findChild<QAction*>(QStringLiteral("mnuViewStatusBar")))
            return a->text();
    return QString();
}

frmCoor::frmCoor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCoor"));
    setWindowTitle(QStringLiteral("Параметри координат"));
    auto* top = new QVBoxLayout(this);
    auto* frames = new QHBoxLayout;
    top->addLayout(frames);

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* v1 = new QVBoxLayout(Frame1);
    // The order must match the index worked out while loading. The captions are also the names
    // given to SetCoordinateGrid and saved under "Coor", so changing one changes the setting.
    const char* options[4] = {"QRA", "UTM", "MGRS", "GEOSYS.DAT"};
    for (int i = 0; i < 4; ++i) {
        Option1[i] = new QRadioButton(QString::fromLatin1(options[i]), Frame1);
        Option1[i]->setObjectName(QStringLiteral("Option1_%1").arg(i));
        v1->addWidget(Option1[i]);
        connect(Option1[i], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
    }
    frames->addWidget(Frame1);

    Frame2 = new QGroupBox(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto* v2 = new QVBoxLayout(Frame2);
    const QString checks[5] = {QStringLiteral("LAT-LON"), QStringLiteral("QRA"), QStringLiteral("X Y"),
                               QStringLiteral("Висота"), QStringLiteral("Рослинність")};
    for (int i = 0; i < 5; ++i) {
        Check1[i] = new QCheckBox(checks[i], Frame2);
        Check1[i]->setObjectName(QStringLiteral("Check1_%1").arg(i));
        v2->addWidget(Check1[i]);
    }
    frames->addWidget(Frame2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Command1 = new QPushButton(QStringLiteral("Застосувати"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Скасувати"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    top->addLayout(buttons);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });

    // Loading.
    TranslateForm(this);
    Frame2->setTitle(StatusBarItemCaption());
    const QString& g = CoordinateGrid.name;
    // A grid read from a file carries the name written in it, such as "My grid", so a name other
    // than the first three selects the file option.
    const int index = g == QLatin1String("QRA") ? 0 : g == QLatin1String("UTM") ? 1 : g == QLatin1String("MGRS") ? 2 : 3;
    Option1[index]->setChecked(true);
    // setChecked() does not emit clicked, so the handler is called by hand to fill ChosenGrid and
    // the check box caption.
    Option1_Click(index);
    for (int i = 0; i < 5; ++i)
        Check1[i]->setChecked((CoordinateFormat >> i) & 1);
}

void frmCoor::Option1_Click(int index)
{
    ChosenGrid = Option1[index]->text();
    Check1[1]->setText(ChosenGrid);
}

void frmCoor::Command1_Click()
{
    // Chosen just now: a grid file that cannot be taken is told again.
    if (!ChosenGrid.isEmpty())
        SetCoordinateGrid(ChosenGrid, true);
    // The caption is kept, not the name of the grid in force: if GEOSYS.DAT is missing, the grid
    // falls back to QRA but the setting still names the file.
    CoordinateGridName = ChosenGrid;
    SaveIniSetting(QStringLiteral("Coor"), ChosenGrid);
    // 32 is included whatever is ticked, and box i adds 2^i: none gives 32, boxes 1, 2 and 4 give
    // 32 + 2 + 4 + 16 = 54, all five give 63.
    int format = 32;
    for (int i = 0; i < 5; ++i)
        if (Check1[i]->isChecked())
            format += 1 << i;
    CoordinateFormat = qint16(format);
    SaveIniSetting(QStringLiteral("CursLabel"), QString::number(format));
    accept();
}

void frmCoor::Command2_Click()
{
    reject();
}

void ShowCoordinateSettings(QWidget* owner)
{
    frmCoor dialog(owner);
    dialog.exec();
}
