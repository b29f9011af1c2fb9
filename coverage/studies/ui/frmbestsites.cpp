/*
 * Lets the user set up a search for central station sites and starts it. The constructor builds
 * the controls, connects their handlers and only then loads the stored settings, so loading runs
 * the same handlers as typing does. Unit and mode choices lead to Combo2_Click, which refills the
 * net list together with NetList, the table from list row to net number. Command3_Click saves the
 * choices, turns the chosen row back into a net and passes the rest to FindBestSites.
 * UseSelection, CombSize and PlotFlags are shared state that the handlers change at once, before
 * Draw.
 */
#include "coverage/studies/ui/frmbestsites.h"
#include "network/ui/namelists.h"

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/coveragetarget.h"
#include "coverage/plots/levelcolor.h"   // RgbFromColorRef
#include "coverage/plots/polarsetup.h"   // SingleBoxText
#include "coverage/plots/ui/coveragewindows.h"
#include "coverage/studies/bestsites.h"
#include "network/netmodel.h"
#include "picture/picdoc.h"
#include "platform/helpers.h"   // FolderOfPath
#include "render/keep.h"
#include "render/legend.h"
#include "render/overlays.h"
#include "runtime/commandindex.h"
#include "runtime/dialogs.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "runtime/settings_vars.h"   // NetFileName
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QGroupBox* NewFrame(QWidget* parent, const char* name, const char* caption)
{
    auto* f = new QGroupBox(QString::fromUtf8(caption), parent);
    f->setObjectName(QString::fromLatin1(name));
    return f;
}

QRadioButton* NewOption(QWidget* parent, const QString& name, const char* caption)
{
    auto* o = new QRadioButton(QString::fromUtf8(caption), parent);
    o->setObjectName(name);
    return o;
}

float Whole(double v) { return float(std::nearbyint(v)); }

}  // namespace

frmBestSites::frmBestSites(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmBestSites"));
    setWindowTitle(QStringLiteral("Знайти найкращі місця для центральної станції"));
    setModal(true);

    auto* units = new QGridLayout;
    units->addWidget(NewLabel(this, QStringLiteral("Label4"), QStringLiteral("Центральна станція")), 0, 0);
    Label5 = NewLabel(this, QStringLiteral("Label5"), QStringLiteral("Мобільна станція"));
    for (int i = 0; i < 2; ++i) {
        Combo2[size_t(i)] = new QComboBox(this);
        Combo2[size_t(i)]->setObjectName(QStringLiteral("Combo2(%1)").arg(i));
        units->addWidget(Combo2[size_t(i)], i, 1);
    }
    units->addWidget(Label5, 1, 0);
    Combo3 = new QComboBox(this);
    Combo3->setObjectName(QStringLiteral("Combo3"));
    units->addWidget(NewLabel(this, QStringLiteral("Label6"), QStringLiteral("Мережа")), 2, 0);
    units->addWidget(Combo3, 2, 1);

    Frame2 = NewFrame(this, "Frame2", "");
    auto* modes = new QHBoxLayout(Frame2);
    Option1[0] = NewOption(Frame2, QStringLiteral("Option1(0)"), "У межах мережі");
    Option1[1] = NewOption(Frame2, QStringLiteral("Option1(1)"), "З точками маршруту");
    modes->addWidget(Option1[0]);
    modes->addWidget(Option1[1]);

    Frame1 = NewFrame(this, "Frame1", "Маршрут або файл точок маршруту");
    auto* route = new QGridLayout(Frame1);
    Label1 = NewLabel(Frame1, QStringLiteral("Label1"), QStringLiteral("Шлях до файлу (PLT DAT TXT)"));
    Text1 = new QLineEdit(Frame1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Command1 = NewDialogButton(Frame1, QStringLiteral("Command1"), QStringLiteral("Огляд…..."));
    Command6 = NewDialogButton(Frame1, QStringLiteral("Command6"), QStringLiteral("Малювати маршрут"));
    Check2 = NewCheck(Frame1, QStringLiteral("Check2"), QStringLiteral("Використовувати висоту з файлу маршруту"));
    route->addWidget(Label1, 0, 0, 1, 2);
    route->addWidget(Text1, 1, 0);
    route->addWidget(Command1, 1, 1);
    route->addWidget(Check2, 2, 0);
    route->addWidget(Command6, 2, 1);

    Frame6 = NewFrame(this, "Frame6", "Напрямок каналу");
    auto* dir = new QVBoxLayout(Frame6);
    const char* dirs[3] = {"Центральний Tx", "Центральний Rx", "Найгірший випадок"};
    for (int i = 0; i < 3; ++i) {
        Option2[size_t(i)] = NewOption(Frame6, QStringLiteral("Option2(%1)").arg(i), dirs[i]);
        dir->addWidget(Option2[size_t(i)]);
    }
    Frame3 = NewFrame(this, "Frame3", "Режим");
    auto* area = new QVBoxLayout(Frame3);
    Option3[0] = NewOption(Frame3, QStringLiteral("Option3(0)"), "Все зображення");
    Option3[1] = NewOption(Frame3, QStringLiteral("Option3(1)"), "Вибір");
    area->addWidget(Option3[0]);
    area->addWidget(Option3[1]);

    auto* scale = new QGridLayout;
    Text2 = NewNumberBox(this, QStringLiteral("Text2"), 60);
    Text4 = NewNumberBox(this, QStringLiteral("Text4"), 60);
    Text3 = NewNumberBox(this, QStringLiteral("Text3"), 60);
    Command2 = NewDialogButton(this, QStringLiteral("Command2"), QStringLiteral("Колір"));
    scale->addWidget(NewLabel(this, QStringLiteral("Label3"), QStringLiteral("Мінімальне покриття (%)")), 0, 0);
    scale->addWidget(Text2, 0, 1);
    scale->addWidget(NewLabel(this, QStringLiteral("Label7"), QStringLiteral("Максимальне покриття (%)")), 1, 0);
    scale->addWidget(Text4, 1, 1);
    scale->addWidget(Command2, 0, 2, 2, 1);
    scale->addWidget(NewLabel(this, QStringLiteral("Label2"), QStringLiteral("Точність (пікс)")), 2, 0);
    scale->addWidget(Text3, 2, 1);

    Check1 = NewCheck(this, QStringLiteral("Check1"),
                      QStringLiteral("Зберегти зображення покриття у каталозі ") + QStringLiteral("\"frames\""));
    Command5 = NewDialogButton(this, QStringLiteral("Command5"), QStringLiteral("Колір"));
    Shape1 = NewLabel(this, QStringLiteral("Shape1"), QString());
    Shape1->setFixedSize(24, 16);
    Shape1->setAutoFillBackground(true);
    Check6 = NewCheck(this, QStringLiteral("Check6"), QStringLiteral("Complete.wav"));
    auto* frames = new QHBoxLayout;
    frames->addWidget(Check1);
    frames->addWidget(Command5);
    frames->addWidget(Shape1);
    frames->addWidget(Check6);

    Command3 = NewDialogButton(this, QStringLiteral("Command3"), QStringLiteral("Малювати"));
    Command4 = NewDialogButton(this, QStringLiteral("Command4"), QStringLiteral("Скасувати"));
    // As the default button, Draw also answers Enter pressed in one of the text boxes.
    Command3->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command3);
    buttons->addWidget(Command4);
    auto* options = new QHBoxLayout;
    options->addWidget(Frame6);
    options->addWidget(Frame3);
    auto* top = new QVBoxLayout(this);
    top->addLayout(units);
    top->addWidget(Frame2);
    top->addWidget(Frame1);
    top->addLayout(options);
    top->addLayout(scale);
    top->addLayout(frames);
    top->addLayout(buttons);

    for (QComboBox* c : Combo2)
        connect(c, &QComboBox::currentIndexChanged, this, [this] { Combo2_Click(); });
    // A radio button signals toggled both when it goes off and when it goes on. Acting only on
    // "on" makes one change of mode run Option1_Click once, with the index of the new mode.
    for (int i = 0; i < 2; ++i)
        connect(Option1[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Option1_Click(i);
        });
    for (int i = 0; i < 2; ++i)
        connect(Option3[size_t(i)], &QRadioButton::toggled, this, [i](bool on) {
            if (on)
                UseSelection = int16_t(i == 1 ? -1 : 0);
        });
    connect(Check1, &QCheckBox::toggled, this, [this] { Check1_Click(); });
    connect(Check2, &QCheckBox::toggled, this, [this](bool on) { RouteElevationChoice = on ? 1 : 0; });
    connect(Check6, &QCheckBox::toggled, this, [](bool on) {
        PlotFlags = on ? (PlotFlags | PlotFlag::Sound) : (PlotFlags & ~PlotFlag::Sound);
    });
    connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
    // Each limit bounds the other: this box is checked against the present MaxCoverage, and Text4
    // against the present MinCoverage, so both members need sensible values before either box is
    // edited.
    connect(Text2, &QLineEdit::textChanged, this, [this] { MinCoverage = Whole(CheckRange(0, MaxCoverage, Text2)); });
    connect(Text4, &QLineEdit::textChanged, this,
            [this] { MaxCoverage = Whole(CheckRange(MinCoverage, 100, Text4)); });
    connect(Text3, &QLineEdit::textChanged, this, [this] { CombSize = int16_t(Whole(CheckRange(1, 50, Text3))); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { close(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });

    // Loading.
    TranslateForm(this);
    // The blocker starts after the names are filled in and covers the reset to no choice, which
    // therefore does not run Combo2_Click. The stored units are chosen further down, once the mode
    // is known.
    for (QComboBox* c : Combo2) {
        FillNamesAsTheyAre(c, UnitNamesNow);
        const QSignalBlocker quiet(c);
        c->setCurrentIndex(-1);
    }
    ListNamesAsTheyAre(Combo3, [this] { return NetRowsNow(Combo3, NetList); });
    RoutePath = GetIniSetting(QStringLiteral("MobileRoute"), QStringLiteral("L1.plt"));
    double v = 0;
    // A setting that does not read as a number gives the built-in limit, 90 here and 100 for the
    // maximum.
    MinCoverage = ReadNumber(GetIniSetting(QStringLiteral("MinCovPer"), QStringLiteral("90")), v) ? float(v) : 90;
    MaxCoverage = ReadNumber(GetIniSetting(QStringLiteral("MaxCovPer"), QStringLiteral("100")), v) ? float(v) : 100;
    RouteElevationChoice = GetIniSetting(QStringLiteral("UseMobElv"), QStringLiteral("0")).toInt();
    FramesChoice = GetIniSetting(QStringLiteral("SavMobPic"), QStringLiteral("0")).toInt();
    // The value is used as an index into Option1, so it is forced into 0..1: a stored 5 becomes 1,
    // and text that is no number becomes 0 through toInt.
    RouteMode = std::clamp(GetIniSetting(QStringLiteral("WayUseNet"), QStringLiteral("0")).toInt(), 0, 1);
    Option1[size_t(RouteMode)]->setChecked(true);
    Option1_Click(RouteMode);
    // Clamped because it indexes the three Option2 buttons; without a stored value the third one
    // is taken. These buttons have no handler, and Command3_Click reads them.
    CovDir = uint8_t(std::clamp(GetIniSetting(QStringLiteral("CovDir"), QStringLiteral("2")).toInt(), 0, 2));
    Option2[CovDir]->setChecked(true);
    Check1->setChecked(FramesChoice == 1);
    // Unticking a box that is already unticked signals nothing, so for a stored 0 only this direct
    // call disables the colour button and hides the swatch. It also turns a stored value other
    // than 1 into 0.
    Check1_Click();
    Check2->setChecked(RouteElevationChoice == 1);
    // Units count from 1 and rows from 0, so unit 3 is row 2. Unit 0, meaning none chosen yet,
    // gives -1 and is raised to the first row.
    Combo2[0]->setCurrentIndex(std::max(0, PlotUnits.unitA - 1));
    Combo2[1]->setCurrentIndex(std::max(0, PlotUnits.unitB - 1));
    Combo2_Click();
    double l = 0, t = 0, w = 0, h = 0;
    const CoverageTarget target = CurrentCoverageTarget ? CurrentCoverageTarget() : CoverageTarget{};
    // The target hook may be unset, and so may the selection function inside it; both count as no
    // selection. The rectangle is only a place for the call to write to, as just the answer is
    // used here.
    const bool selection = target.selection && target.selection(l, t, w, h);
    Option3[1]->setEnabled(selection);
    if (selection) {
        Option3[1]->setChecked(true);
    } else {
        Option3[0]->setChecked(true);
        // UseSelection is shared and may still hold -1 from an earlier window, so it is cleared
        // when the picture has no selection.
        UseSelection = 0;
    }
    SelectAllText(RoutePath, Text1);
    // Both limits are already loaded at this point. Filling a box runs its handler, which takes
    // the other limit as the edge of its range.
    SelectAllText(SingleBoxText(MinCoverage), Text2);
    SelectAllText(SingleBoxText(MaxCoverage), Text4);
    SelectAllText(SingleBoxText(CombSize), Text3);
    ShowSwatch(ColorArea);
    Check6->setChecked((PlotFlags & PlotFlag::Sound) != 0);
    ShowLandIcon(this);
}

// The swatch label itself stores the frame colour: the palette gets the converted colour to paint,
// while the property keeps the unconverted value that SwatchColour returns.
void frmBestSites::ShowSwatch(int32_t colour)
{
    QPalette pal = Shape1->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(RgbFromColorRef(colour)));
    Shape1->setPalette(pal);
    Shape1->setProperty("colour", colour);
}

int32_t frmBestSites::SwatchColour() const { return Shape1->property("colour").toInt(); }

// Rebuilds the net list for the present units and mode. In net mode a net qualifies when the
// central unit is placed in it; in route mode the mobile unit must be in it too. It runs on either
// unit change, on a mode change and while loading.
void frmBestSites::Combo2_Click()
{
    // One slot more than there are nets, all zero, so that row 0 has an entry even when no net
    // fits. If nets 3 and 5 qualify, the table starts 3, 5 and the rest stays 0.
    NetList.assign(size_t(Nets.Upper()) + 1, 0);
    const QSignalBlocker quiet(Combo3);
    Combo3->clear();
    CentralUnit = Combo2[0]->currentIndex() + 1;
    MobileUnit = Combo2[1]->currentIndex() + 1;
    // Without a valid central unit the list stays empty and its index is -1, which Command3_Click
    // takes as an incomplete choice.
    if (CentralUnit < 1 || !Units.InBounds(CentralUnit))
        return;
    // Two marks are needed: bit 0x80 of the net membership, and bit 1 of the unit's own flags. The
    // bounds test comes first because Units is indexed last.
    auto placedMember = [](int n, int u) {
        return Units.InBounds(u) && (NetMember.Get(n, u) & 0x80) != 0 && (Units(u).flags & 1) != 0;
    };
    const bool netMode = Option1[0]->isChecked();
    int found = 0, chosen = 0;
    for (int n = 1; n <= Nets.Upper(); ++n) {
        if (!placedMember(n, CentralUnit))
            continue;
        // A link needs two different stations, so a mobile unit equal to the central one lets no
        // net through in route mode.
        if (!netMode && !(MobileUnit > 0 && MobileUnit != CentralUnit && placedMember(n, MobileUnit)))
            continue;
        // The row and its NetList entry are added together; found is both the row number and the
        // index, and the two must stay in step.
        AddItemU(Combo3, Nets(n).name);
        NetList[size_t(found)] = n;
        // Keeps the net of the last plot chosen when it still qualifies; otherwise chosen stays 0,
        // the first row.
        if (n == PlotUnits.net)
            chosen = found;
        ++found;
    }
    // This row stands for no net: NetList[0] is still 0, and Command3_Click starts nothing for net
    // 0.
    if (found == 0)
        AddItemU(Combo3, QStringLiteral("Без мережі"));
    Combo3->setCurrentIndex(chosen);
}

void frmBestSites::Option1_Click(int index)
{
    Combo2[1]->setVisible(index == 1);
    Frame1->setVisible(index == 1);
    Label5->setVisible(index == 1);
    // The shown window takes the height its controls need now, so that hiding the
    // route part again gives back the room it took (the width stays the user's).
    if (isVisible()) {
        // The layout has to take in the hidden or shown controls first, or sizeHint would still
        // give the height of the former mode.
        layout()->activate();
        resize(width(), sizeHint().height());
    }
    // The mode decides which nets qualify, so the list has to be refilled after each switch.
    Combo2_Click();
}

void frmBestSites::Check1_Click()
{
    FramesChoice = Check1->isChecked() ? 1 : 0;
    Command5->setEnabled(FramesChoice == 1);
    Shape1->setVisible(Command5->isEnabled());
}

void frmBestSites::Text1_Change()
{
    // Looks at the last three characters only, in either case: "L1.PLT" gives "plt". A name that
    // ends otherwise matches no branch and leaves both controls as they were for the previous
    // text.
    const QString kind = Text1->text().right(3).toLower().trimmed();
    if (kind == QLatin1String("plt")) {
        Command6->setEnabled(true);
        Check2->setEnabled(true);
    } else if (kind == QLatin1String("dat")) {
        Command6->setEnabled(true);
        Check2->setEnabled(false);
    } else if (kind == QLatin1String("txt")) {
        Command6->setEnabled(false);
        Check2->setEnabled(true);
    }
}

void frmBestSites::Command1_Click()
{
    const QString typed = Text1->text().trimmed();
    // A path to an existing file is offered as it stands. Otherwise only its file name is kept and
    // placed in the folder of the net file. No separator is added, so FolderOfPath has to return
    // one at its end.
    const QString initial =
        QFileInfo(typed).isFile() ? typed : FolderOfPath(NetFileName) + QFileInfo(typed).fileName();
    const QString chosen =
        ShowOpenDialog(this, initial, QStringLiteral("Файл із точками маршруту (PLT DAT TXT)"),
                       QStringLiteral("*.plt;*.dat;*.txt"), QStringLiteral("Завантажити маршрут"), QStringLiteral("plt"));
    if (!chosen.isEmpty())
        SelectAllText(chosen, Text1);
}

void frmBestSites::Command2_Click()
{
    // Eleven evenly spaced values from the minimum to the maximum. For 50 and 100 the step is 5,
    // so index 3 gets 65 and index 10 gets 100.
    for (int i = 0; i <= 10; ++i)
        LevelValues[size_t(i)] = (MaxCoverage - MinCoverage) / 10 * float(i) + MinCoverage;
    LegendKind = 2;
    OpenColourScaleEditor(this, QString());
}

void frmBestSites::Command5_Click()
{
    // Changes only the swatch; the shared ColorArea takes the colour in Command3_Click, so Cancel
    // drops the choice.
    ShowSwatch(int32_t(PickColor(this, quint32(SwatchColour()))));
}

void frmBestSites::Command6_Click()
{
    // The dialog gets out of the way while the route is drawn. The inner block ends the operation
    // scope before the window returns.
    hide();
    {
        OperationScope op(OperationCode::DrawMap);
        QString pattern = Text1->text().trimmed();
        if (PicDoc* picture = SourcePicture.data()) {
            const QString named = pattern;   // DrawObjectFiles keeps only the name of it
            DrawObjectFiles(picture, pattern, false, 0);
            CommitOverlay(picture->Picture1, QStringLiteral("маршрут"), RouteNotDrawnWhy(named));
        }
    }
    // Modality can only change while the window is hidden, hence between hide and show. Afterwards
    // the user can work with the picture beside the open dialog.
    setModal(false);
    show();
}

void frmBestSites::Command3_Click()
{
    RoutePath = Text1->text().trimmed();
    const bool netMode = Option1[0]->isChecked();
    // In net mode the word "net" goes to the search in place of a file path. RoutePath still keeps
    // the typed path, so it is saved and offered again next time.
    const QString route = netMode ? QStringLiteral("net") : RoutePath;
    RouteMode = netMode ? 0 : 1;
    for (int i = 0; i < 3; ++i)
        if (Option2[size_t(i)]->isChecked())
            CovDir = uint8_t(i);
    SaveIniSetting(QStringLiteral("MobileRoute"), RoutePath);
    SaveIniSetting(QStringLiteral("MinCovPer"), SettingText(MinCoverage));
    SaveIniSetting(QStringLiteral("MaxCovPer"), SettingText(MaxCoverage));
    SaveIniSetting(QStringLiteral("UseMobElv"), SettingText(RouteElevationChoice));
    SaveIniSetting(QStringLiteral("SavMobPic"), SettingText(FramesChoice));
    SaveIniSetting(QStringLiteral("WayUseNet"), SettingText(RouteMode));
    SaveIniSetting(QStringLiteral("CovDir"), SettingText(int(CovDir)));
    // From here on the frame colour is shared. This happens before the checks below, so it holds
    // even if they stop the run.
    ColorArea = SwatchColour();
    hide();
    // An incomplete choice or no net runs nothing; the window stays loaded, hidden,
    // and the next opening shows it again with these choices.
    if (Combo3->currentIndex() < 0 || CentralUnit <= 0
        || !((MobileUnit > 0 && MobileUnit != CentralUnit) || RouteMode == 0)) {
        KeepWindowLoaded(this);
        return;
    }
    const int net = NetList[size_t(Combo3->currentIndex())];
    // Stored before the test for net 0, so the unit choice is remembered for the next opening even
    // when there is nothing to search.
    PlotUnits = {int16_t(CentralUnit), int16_t(MobileUnit), int16_t(net)};
    if (net == 0) {
        KeepWindowLoaded(this);
        return;
    }
    // Brings the maximum up when it lies below the minimum: 95 and 80 become 95 and 95.
    MaxCoverage = std::max(MinCoverage, MaxCoverage);
    FindBestSites(route, MinCoverage, MaxCoverage, FramesChoice == 1, RouteElevationChoice == 1);
    close();
}
