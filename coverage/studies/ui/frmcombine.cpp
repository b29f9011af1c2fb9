/*
 * Collects the settings of a combined coverage plot and starts the drawing, a preview of the
 * station patterns, or the loading and saving of coverage files. The constructor builds the
 * controls, connects the handlers and then runs Form_Load, so filling a control also runs its
 * handler. Most edits go at once into shared variables such as PlotFlags, CombThresholds and the
 * antenna arrays, and Cancel does not take them back. The mobile unit, the net and the station
 * selection are stored only when a button needs them. List1_Click is the centre of the station
 * panel: net, row and selection changes all end there.
 */
#include "coverage/studies/ui/frmcombine.h"
#include "network/ui/namelists.h"
#include "platform/numeric.h"   // ToWhole

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/coveragetarget.h"
#include "coverage/plots/levelcolor.h"
#include "coverage/plots/polarsetup.h"
#include "coverage/plots/ui/coveragewindows.h"
#include "coverage/studies/combined.h"
#include "coverage/studies/combinedsetup.h"
#include "coverage/studies/covfile.h"
#include "coverage/studies/coveragedata.h"
#include "coverage/studies/outlines.h"
#include "geo/unitconversion.h"   // ConversionKind
#include "network/netmodel.h"
#include "network/netproject.h"
#include "picture/picdoc.h"
#include "platform/helpers.h"
#include "radio/antenna.h"
#include "radio/linkstate.h"
#include "network/coveragesettings.h"
#include "render/legend.h"
#include "runtime/dialogs.h"
#include "runtime/settings.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/fittexts.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QLineEdit* NewBox(QWidget* parent, const QString& name) { return NewNumberBox(parent, name, 90); }

// A push button in a dialog is auto-default unless told otherwise. Switching that off keeps Enter
// in a number box from pressing a button such as Draw.
QPushButton* NewButton(QWidget* parent, const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// A Single as a box shows it: up to 7 significant digits, the locale's separator.
QString ValueText(double v) { return SingleBoxText(v); }

// The number in a box, when it holds one.
bool BoxNumber(const QLineEdit* box, double& value) { return ReadNumber(box->text(), value); }

}  // namespace

// The order counts: start values need the controls, Form_Load relies on connected handlers, and
// WatchKeys reaches only the widgets that exist when it runs.
frmCombine::frmCombine(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmCombine"));
    setWindowTitle(QStringLiteral("Комбіноване декартове радіопокриття"));
    setModal(true);
    auto* top = new QGridLayout(this);

    BuildMobileAndNet(top);
    BuildStations(top);
    BuildSignalRange(top);
    BuildDirectionAndArea(top);
    BuildOptions(top);
    SetStartValues();
    ConnectHandlers();
    WatchKeys();
    Form_Load();
}

void frmCombine::BuildMobileAndNet(QGridLayout* top)
{
    // Mobile unit and net.
    Label2 = NewLabel(this, QStringLiteral("Label2"), QStringLiteral("Мобільна станція"));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Label3 = NewLabel(this, QStringLiteral("Label3"), QStringLiteral("У мережі"));
    Combo2 = new QComboBox(this);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    auto* head = new QGridLayout;
    head->addWidget(Label2, 0, 0);
    head->addWidget(Combo1, 1, 0);
    head->addWidget(Label3, 0, 1);
    head->addWidget(Combo2, 1, 1);
    top->addLayout(head, 0, 0, 1, 2);
}

void frmCombine::BuildStations(QGridLayout* top)
{
    // Fixed stations and the station panel.
    Frame2 = new QGroupBox(QStringLiteral("Стаціонарна станція(ї)"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto* stations = new QGridLayout(Frame2);
    List1 = new QListWidget(Frame2);
    List1->setObjectName(QStringLiteral("List1"));
    // Each click switches one row and leaves the others alone. The current row, whose data the
    // panel shows, is thus separate from the set of selected rows.
    List1->setSelectionMode(QAbstractItemView::MultiSelection);
    stations->addWidget(List1, 0, 0, 2, 1);
    Frame4 = new QGroupBox(Frame2);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    auto* panel = new QGridLayout(Frame4);
    Label10 = NewLabel(Frame4, QStringLiteral("Label10"), QStringLiteral("Спрямованість антени"));
    Combo3 = new QComboBox(Frame4);
    Combo3->setObjectName(QStringLiteral("Combo3"));
    Label1 = NewLabel(Frame4, QStringLiteral("Label1"), QStringLiteral("Азимут"));
    Text3 = NewBox(Frame4, QStringLiteral("Text3"));
    Label4 = NewLabel(Frame4, QStringLiteral("Label4"), QStringLiteral("Кут піднесення"));
    Text6 = NewBox(Frame4, QStringLiteral("Text6"));
    Label7 = NewLabel(Frame4, QStringLiteral("Label7"), QStringLiteral("Висота антени (м)"));
    Text4 = NewBox(Frame4, QStringLiteral("Text4"));
    Check3 = NewCheck(Frame4, QStringLiteral("Check3"), QStringLiteral("Малювати спрямованість"));
    Command6 = NewButton(Frame4, QStringLiteral("Command6"), QStringLiteral("Переглянути спрямованість"));
    Command9 = NewButton(Frame4, QStringLiteral("Command9"), QStringLiteral("Колір фону"));
    Shape2 = NewLabel(Frame4, QStringLiteral("Shape2"), QString());
    Shape2->setFixedSize(24, 16);
    Shape2->setAutoFillBackground(true);
    panel->addWidget(Label10, 0, 0, 1, 2);
    panel->addWidget(Combo3, 1, 0, 1, 2);
    panel->addWidget(Label1, 2, 0);
    panel->addWidget(Text3, 2, 1);
    panel->addWidget(Label4, 3, 0);
    panel->addWidget(Text6, 3, 1);
    panel->addWidget(Label7, 4, 0);
    panel->addWidget(Text4, 4, 1);
    panel->addWidget(Check3, 5, 0, 1, 2);
    panel->addWidget(Command6, 6, 0, 1, 2);
    panel->addWidget(Command9, 7, 0);
    panel->addWidget(Shape2, 7, 1);
    stations->addWidget(Frame4, 0, 1);
    Frame5 = new QGroupBox(QStringLiteral("Спрямованість антени"), Frame2);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    auto* outline = new QHBoxLayout(Frame5);
    Check7 = NewCheck(Frame5, QStringLiteral("Check7"), QStringLiteral("Маленька"));
    Check6 = NewCheck(Frame5, QStringLiteral("Check6"), QStringLiteral("Малювати фон"));
    Command8 = NewButton(Frame5, QStringLiteral("Command8"), QStringLiteral("Попередній перегляд"));
    outline->addWidget(Check7);
    outline->addWidget(Check6);
    outline->addWidget(Command8);
    stations->addWidget(Frame5, 1, 1);
    top->addWidget(Frame2, 1, 0, 3, 1);
}

void frmCombine::BuildSignalRange(QGridLayout* top)
{
    // The signal range.
    Frame1 = new QGroupBox(QStringLiteral("Діапазон сигналу для малювання"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* range = new QGridLayout(Frame1);
    // The last two captions stay empty here because Form_Load builds them from MicrovoltUnit after
    // the form is translated.
    const char* units[4] = {"S-Unit", "dBm", "", ""};
    for (int i = 0; i < 4; ++i) {
        Option1[size_t(i)] = new QRadioButton(QString::fromUtf8(units[i]), Frame1);
        Option1[size_t(i)]->setObjectName(QStringLiteral("Option1(%1)").arg(i));
        range->addWidget(Option1[size_t(i)], 0, i);
    }
    Label11 = NewLabel(Frame1, QStringLiteral("Label11"), QStringLiteral("Від (> =)"));
    Label5 = NewLabel(Frame1, QStringLiteral("Label5"), QStringLiteral("до (<)"));
    for (int i = 0; i < 2; ++i)
        Text1[size_t(i)] = NewBox(Frame1, QStringLiteral("Text1(%1)").arg(i));
    Check13 = NewCheck(Frame1, QStringLiteral("Check13"), QString());
    Check1 = NewCheck(Frame1, QStringLiteral("Check1"), QStringLiteral("Веселка"));
    Command1 = NewButton(Frame1, QStringLiteral("Command1"), QStringLiteral("Колір"));
    Shape1 = NewLabel(Frame1, QStringLiteral("Shape1"), QString());
    Shape1->setFixedSize(24, 16);
    Shape1->setAutoFillBackground(true);
    Check10 = NewCheck(Frame1, QStringLiteral("Check10"), QStringLiteral("Суцільний"));
    Check14 = NewCheck(Frame1, QStringLiteral("Check14"), QStringLiteral("Σ"));
    Check16 = NewCheck(Frame1, QStringLiteral("Check16"), QStringLiteral("Стиль цієї мережі"));
    Check12 = NewCheck(Frame1, QStringLiteral("Check12"), QStringLiteral("Найкраща станція"));
    Label8 = NewLabel(Frame1, QStringLiteral("Label8"), QStringLiteral("Мінім. С/Ш (дБ)"));
    Text7 = NewBox(Frame1, QStringLiteral("Text7"));
    Label6 = NewLabel(Frame1, QStringLiteral("Label6"), QStringLiteral("Розмір малювання (пікселі)"));
    Text2 = NewBox(Frame1, QStringLiteral("Text2"));
    range->addWidget(Label11, 1, 0);
    range->addWidget(Text1[0], 1, 1);
    range->addWidget(Label5, 1, 2);
    range->addWidget(Text1[1], 1, 3);
    range->addWidget(Check13, 1, 4);
    range->addWidget(Check1, 2, 0);
    range->addWidget(Command1, 2, 1);
    range->addWidget(Shape1, 2, 2);
    range->addWidget(Check10, 3, 0);
    range->addWidget(Check14, 3, 1);
    range->addWidget(Check16, 3, 2, 1, 2);
    range->addWidget(Check12, 4, 0);
    range->addWidget(Label8, 4, 1, 1, 2);
    range->addWidget(Text7, 4, 3);
    range->addWidget(Label6, 5, 0, 1, 3);
    range->addWidget(Text2, 5, 3);
    top->addWidget(Frame1, 1, 1);
}

void frmCombine::BuildDirectionAndArea(QGridLayout* top)
{
    // Direction and area.
    Frame6 = new QGroupBox(QStringLiteral("Напрямок каналу"), this);
    Frame6->setObjectName(QStringLiteral("Frame6"));
    auto* dir = new QHBoxLayout(Frame6);
    const char* roles[2] = {"Приймальна станція", "Передавальна станція"};
    for (int i = 0; i < 2; ++i) {
        Option2[size_t(i)] = new QRadioButton(QString::fromUtf8(roles[i]), Frame6);
        Option2[size_t(i)]->setObjectName(QStringLiteral("Option2(%1)").arg(i));
        dir->addWidget(Option2[size_t(i)]);
    }
    Frame3 = new QGroupBox(QStringLiteral("Режим"), this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    auto* area = new QHBoxLayout(Frame3);
    const char* modes[2] = {"Все зображення", "Вибір"};
    for (int i = 0; i < 2; ++i) {
        Option3[size_t(i)] = new QRadioButton(QString::fromUtf8(modes[i]), Frame3);
        Option3[size_t(i)]->setObjectName(QStringLiteral("Option3(%1)").arg(i));
        area->addWidget(Option3[size_t(i)]);
    }
    auto* frames = new QHBoxLayout;
    frames->addWidget(Frame6);
    frames->addWidget(Frame3);
    top->addLayout(frames, 2, 1);
}

void frmCombine::BuildOptions(QGridLayout* top)
{
    // Study options and buttons.
    auto* options = new QGridLayout;
    Check9 = NewCheck(this, QStringLiteral("Check9"), QStringLiteral("Максимальна дальність (км)"));
    Text5 = NewBox(this, QStringLiteral("Text5"));
    Check8 = NewCheck(this, QStringLiteral("Check8"), QStringLiteral("Використовувати параметри антени у мережі"));
    Check2 = NewCheck(this, QStringLiteral("Check2"), QStringLiteral("Зберегти растрові дані у файлі"));
    Check15 = NewCheck(this, QStringLiteral("Check15"), QString());
    Check5 = NewCheck(this, QStringLiteral("Check5"), QStringLiteral("Зберегти також не вибрані станції"));
    Check4 = NewCheck(this, QStringLiteral("Check4"),
                      QStringLiteral("Зберегти зображення покриття в каталозі \"frames\"."));
    Check17 = NewCheck(this, QStringLiteral("Check17"), QStringLiteral("PNG"));
    Check11 = NewCheck(this, QStringLiteral("Check11"), QStringLiteral("Complete.wav"));
    options->addWidget(Check9, 0, 0);
    options->addWidget(Text5, 0, 1);
    options->addWidget(Check8, 1, 0, 1, 2);
    options->addWidget(Check2, 2, 0, 1, 2);
    options->addWidget(Check15, 3, 0, 1, 2);
    options->addWidget(Check5, 4, 0, 1, 2);
    options->addWidget(Check4, 5, 0);
    options->addWidget(Check17, 5, 1);
    options->addWidget(Check11, 6, 0);
    top->addLayout(options, 3, 1);
    Command2 = NewButton(this, QStringLiteral("Command2"), QStringLiteral("Малювати"));
    Command3 = NewButton(this, QStringLiteral("Command3"), QStringLiteral("Скасувати"));
    Command4 = NewButton(this, QStringLiteral("Command4"), QStringLiteral("Завантажити налаштування"));
    Command5 = NewButton(this, QStringLiteral("Command5"), QStringLiteral("Зберегти налаштування"));
    Command7 = NewButton(this, QStringLiteral("Command7"), QStringLiteral("Завантажити дані"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Command4, Command5, Command7})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(Command2);
    buttons->addWidget(Command3);
    top->addLayout(buttons, 4, 0, 1, 2);
}

void frmCombine::SetStartValues()
{
    // What the dialog starts with until the handlers change it.
    Check17->setVisible(false);
    Text7->setVisible(false);
    Label8->setVisible(false);
    Frame5->setVisible(false);
    // The station panels keep their room while hidden: picking a station does not
    // widen the dialog under the mouse.
    for (QWidget* panel : {static_cast<QWidget*>(Frame4), static_cast<QWidget*>(Frame5)}) {
        QSizePolicy keep = panel->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        panel->setSizePolicy(keep);
    }
    Text5->setEnabled(false);
    Text1[1]->setEnabled(false);
    // While this box is disabled its handler stores nothing; List1_Click enables it once it shows
    // the height of a station.
    Text4->setEnabled(false);
    Option3[1]->setEnabled(false);
    Command5->setEnabled(false);
}

// Links each control to the shared state it edits. The lambdas read the current station, net and
// mode when they run, not when they are connected, so the same box serves whichever station or
// unit is chosen at that moment.
void frmCombine::ConnectHandlers()
{
    // Handlers on the change signals.
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this] { Combo1_Click(); });
    connect(Combo2, &QComboBox::currentIndexChanged, this, [this] { Combo2_Click(); });
    connect(Combo3, &QComboBox::currentIndexChanged, this, [this] { Combo3_Click(); });
    // Both signals are needed: the arrow keys can move the current row without selecting it, and a
    // click on the row that is already current changes only its selection.
    connect(List1, &QListWidget::currentRowChanged, this, [this] { List1_Click(); });
    connect(List1, &QListWidget::itemSelectionChanged, this, [this] { List1_Click(); });
    for (int i = 0; i < 4; ++i)
        connect(Option1[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Option1_Click(i);
        });
    for (int i = 0; i < 2; ++i) {
        connect(Option2[size_t(i)], &QRadioButton::toggled, this, [i](bool on) {
            if (on)
                CombFixedRole = int16_t(i);
        });
        // The selection is stored as -1 for yes and 0 for no. The button going off also signals,
        // and the test skips it so that only the new choice is written.
        connect(Option3[size_t(i)], &QRadioButton::toggled, this, [i](bool on) {
            if (on)
                UseSelection = int16_t(i == 1 ? -1 : 0);
        });
    }
    for (int i = 0; i < 2; ++i)
        connect(Text1[size_t(i)], &QLineEdit::textChanged, this, [this, i] {
            // The array holds the four lower limits at 0..3 and the four upper ones at 4..7. In
            // mode 1 the first box writes entry 1 and the second writes entry 5. The allowed range
            // also depends on the mode.
            const ThresholdLimits l = ThresholdLimitsOf(CombThresholdMode);
            CombThresholds(CombThresholdMode + 4 * i) = float(CheckRange(l.low, l.high, Text1[size_t(i)]));
        });
    connect(Text2, &QLineEdit::textChanged, this,
            [this] { CombSize = ToWhole<int16_t>(CheckRange(1, 50, Text2)); });
    connect(Text3, &QLineEdit::textChanged, this, [this] {
        // The text is checked even when no station is current; only the storing needs a valid
        // entry. The upper end stops just short of 360, which would be the same direction as 0.
        const double v = CheckRange(0, 359.999, Text3);
        if (UnitAntennaAzimuth.InBounds(CurrentEntry()))
            UnitAntennaAzimuth(CurrentEntry()) = float(v);
    });
    connect(Text6, &QLineEdit::textChanged, this, [this] {
        const double v = CheckRange(-90, 90, Text6);
        if (UnitAntennaTilt.InBounds(CurrentEntry()))
            UnitAntennaTilt(CurrentEntry()) = float(v);
    });
    connect(Text4, &QLineEdit::textChanged, this, [this] {
        // List1_Click disables the box while it swaps the text to another station. Without this
        // test, clearing the box would pass through here and could overwrite that station's
        // height.
        if (!Text4->isEnabled())
            return;
        const double v = CheckRange(0.5, 99999, Text4);
        // Writes only a real difference, compared as float because that is what is stored. Typing
        // the same height again therefore does not mark the project as modified.
        if (NetMemberHeight.InBounds(ChosenNet(), CurrentEntry()) &&
            NetMemberHeight(ChosenNet(), CurrentEntry()) != float(v)) {
            NetMemberHeight(ChosenNet(), CurrentEntry()) = float(v);
            NetModified = true;   // the member's antenna height is the project's
        }
    });
    // Only checks the range. The typed distance reaches DMax in Command2_Click, so closing the
    // dialog without Draw leaves the old maximum in force.
    connect(Text5, &QLineEdit::textChanged, this, [this] { CheckRange(0.001, 1000, Text5); });
    connect(Text7, &QLineEdit::textChanged, this, [this] { IntfSI = float(CheckRange(-500, 500, Text7)); });

    connect(Check2, &QCheckBox::toggled, this, [this](bool on) { SetFlag(PlotFlag::DataFile, on); });
    connect(Check5, &QCheckBox::toggled, this, [this](bool on) { SetFlag(PlotFlag::UnselectedToo, on); });
    // The box reads the other way round than its flag: ticked means the background is drawn, so
    // NoBackground is cleared.
    connect(Check6, &QCheckBox::toggled, this, [this](bool on) { SetFlag(PlotFlag::NoBackground, !on); });
    connect(Check7, &QCheckBox::toggled, this, [this](bool on) { SetFlag(PlotFlag::Small, on); });
    connect(Check10, &QCheckBox::toggled, this, [this](bool on) { SetFlag(PlotFlag::Opaque, on); });
    connect(Check11, &QCheckBox::toggled, this, [this](bool on) { SetFlag(PlotFlag::Sound, on); });
    connect(Check14, &QCheckBox::toggled, this, [this](bool on) { SetFlag(PlotFlag::SumLevels, on); });
    connect(Check15, &QCheckBox::toggled, this, [this](bool on) { SetFlag(PlotFlag::SignalFile, on); });
    connect(Check17, &QCheckBox::toggled, this, [this](bool on) { SetFlag(PlotFlag::PngFrames, on); });
    // The single colour has no meaning for a rainbow, so its swatch goes. The upper limit is open
    // to editing when either the band or the rainbow is ticked, which is why both handlers test
    // both boxes.
    connect(Check1, &QCheckBox::toggled, this, [this] {
        Shape1->setVisible(!Ticked(Check1));
        Text1[1]->setEnabled(Ticked(Check13) || Ticked(Check1));
    });
    connect(Check13, &QCheckBox::toggled, this, [this](bool on) {
        SetFlag(PlotFlag::BandOnly, on);
        Text1[1]->setEnabled(Ticked(Check13) || Ticked(Check1));
    });
    connect(Check4, &QCheckBox::toggled, this, [this](bool on) {
        SetFlag(PlotFlag::Frames, on);
        Check17->setVisible(on);
    });
    connect(Check9, &QCheckBox::toggled, this, [this](bool on) {
        SetFlag(PlotFlag::MaxRange, on);
        Text5->setEnabled(on);
    });
    connect(Check12, &QCheckBox::toggled, this, [this](bool on) {
        SetFlag(PlotFlag::BestStation, on);
        Text7->setVisible(on);
        Label8->setVisible(on);
    });
    connect(Check16, &QCheckBox::toggled, this, [this] { Check16_Click(); });
    // The net's antenna settings replace the station's own, so its three fields are locked. The
    // flag and both boxes follow the state just given to Combo3. Combo2_Click then fetches the
    // net's antennas and refreshes the panel.
    connect(Check8, &QCheckBox::toggled, this, [this] {
        Combo3->setEnabled(!Ticked(Check8));
        Text3->setEnabled(Combo3->isEnabled());
        Text6->setEnabled(Combo3->isEnabled());
        SetFlag(PlotFlag::NetAntenna, !Combo3->isEnabled());
        Combo2_Click();
    });
    // UnitSelected holds two marks: bit 1 for selected and bit 2 for drawing the pattern. Ticking
    // turns 1 into 3 and unticking turns 3 back into 1, so the selection survives.
    connect(Check3, &QCheckBox::toggled, this, [this](bool on) {
        const int u = CurrentEntry();
        if (UnitSelected.InBounds(u))
            UnitSelected(u) = int16_t(on ? (UnitSelected(u) | 2) : (UnitSelected(u) & ~2));
        Frame5->setVisible(on);
    });

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { close(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
    connect(Command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
    connect(Command9, &QPushButton::clicked, this, [this] { Command9_Click(); });
}

void frmCombine::WatchKeys()
{
    // Ctrl+A outside the text boxes reaches the dialog before a control's own
    // select-all; Shift and a mouse release on some boxes open the unit converter.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    installEventFilter(this);
}

// ---- small helpers

void frmCombine::SetFlag(int bit, bool on)
{
    // Only the given bit changes. With flags 5, switching bit 4 off leaves 1, and switching bit 2
    // on gives 7. The cast brings the int result back to the stored width.
    PlotFlags = int16_t(on ? (PlotFlags | bit) : (PlotFlags & ~bit));
}

// Gives the unit of the row whose data the panel shows, whether or not that row is selected. The
// result may be no valid unit, so the callers test it before using it as an index.
int frmCombine::CurrentEntry() const
{
    return UnitOfRow(List1, List1->currentRow());
}

int frmCombine::ChosenNet() const
{
    // Nets were added to the list in order from 1, so the row plus one is the net number. No
    // choice is row -1 and gives 0.
    return Combo2->currentIndex() + 1;
}

std::vector<bool> frmCombine::SelectedEntries() const
{
    return MarkedUnits(List1);
}

// Copies the list's selection into bit 1 of each unit; entry k - 1 belongs to unit k. Bit 2 stays:
// a deselected unit goes from 3 to 2 and keeps its pattern mark. A unit beyond the end of the
// list's answer counts as not selected.
void frmCombine::StoreSelection()
{
    const std::vector<bool> s = SelectedEntries();
    for (int k = 1; k <= UnitSelected.Upper(); ++k) {
        const bool on = size_t(k - 1) < s.size() && s[size_t(k - 1)];
        UnitSelected(k) = int16_t(on ? (UnitSelected(k) | 1) : (UnitSelected(k) & ~1));
    }
}

// The label carries its colour as a property in the stored form, beside the converted palette
// colour. SwatchColour can therefore return the exact value without converting back.
void frmCombine::ShowSwatch(QLabel* swatch, int32_t colour)
{
    QPalette pal = swatch->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(RgbFromColorRef(colour)));
    swatch->setPalette(pal);
    swatch->setProperty("colour", colour);
}

int32_t frmCombine::SwatchColour(const QLabel* swatch) const
{
    return swatch->property("colour").toInt();
}

// ---- loading

void frmCombine::Form_Load()
{
    // 1., 2.
    TranslateForm(this);
    // Check15 borrows the translated caption of Check2, so it must be set first. In the other
    // order its caption would end in " (TXT) (SIG)".
    SetCaptionU(Check15, GetCaptionU(Check2) + QStringLiteral(" (SIG)"));
    SetCaptionU(Check2, GetCaptionU(Check2) + QStringLiteral(" (TXT)"));
    const QString degree = QStringLiteral(" (") + DegreeSign + QStringLiteral(")");
    // Added after the translation, which would otherwise meet a caption that already has the
    // degree sign in it.
    Label1->setText(Label1->text() + degree);
    Label4->setText(Label4->text() + degree);
    SetCaptionU(Option1[2], MicrovoltUnit);
    SetCaptionU(Option1[3], QStringLiteral("dB") + MicrovoltUnit + QStringLiteral("/m"));
    // 3.
    IntfSI = float(CheckRangeValue(GetIniSetting(QStringLiteral("IntfSI"), QStringLiteral("10"))));
    SelectAllText(ValueText(IntfSI), Text7);
    // 4. The selection of the picture.
    if (SourcePicture && SourcePicture->Shape2.Visible) {
        Option3[1]->setEnabled(true);
        Option3[1]->setChecked(true);
    } else {
        Option3[0]->setChecked(true);
        UseSelection = 0;
    }
    // 5.
    {
        // Filling the list and resetting its row would otherwise run Combo3_Click before any
        // station is listed.
        const QSignalBlocker block(Combo3);
        FillAntennaList([this](const QString& name) { AddItemU(Combo3, name); });
        Combo3->setCurrentIndex(-1);
    }
    // 6.
    if (CombRainbow != 0)
        LegendKind = 1;
    // 7. The option boxes of the flags.
    const int flags = PlotFlags;
    // The boxes are tested against the copy in flags, because ticking them runs handlers that
    // write PlotFlags while the loop is still going. Ticking Check8 also runs Combo2_Click, but
    // the net list is still empty, so ChosenNet gives 0 and no antennas are fetched yet.
    const std::pair<QCheckBox*, int> boxes[] = {
        {Check2, PlotFlag::DataFile},     {Check4, PlotFlag::Frames},     {Check5, PlotFlag::UnselectedToo},
        {Check7, PlotFlag::Small},        {Check8, PlotFlag::NetAntenna}, {Check9, PlotFlag::MaxRange},
        {Check10, PlotFlag::Opaque},      {Check11, PlotFlag::Sound},     {Check12, PlotFlag::BestStation},
        {Check13, PlotFlag::BandOnly},    {Check14, PlotFlag::SumLevels}, {Check15, PlotFlag::SignalFile},
        {Check16, PlotFlag::NetStyle},    {Check17, PlotFlag::PngFrames},
    };
    for (const auto& [box, bit] : boxes)
        if ((flags & bit) != 0)
            box->setChecked(true);
    // Handled apart from the table because a clear bit, not a set one, ticks this box.
    if ((flags & PlotFlag::NoBackground) == 0)
        Check6->setChecked(true);
    // 8., 9.
    SelectAllText(ValueText(DMax), Text5);
    // Comes after the option boxes: choosing the net in there runs Combo2_Click, which looks at
    // Check8 to decide whether to take the net's antennas.
    FillLists();
    // 10.
    ShowLandIcon(this);
}

// Fills the lists from the units and nets, then puts the shared choices into the controls. It runs
// when the window opens and again after Command4_Click has loaded a coverage file, so it must also
// work on controls that already hold values.
void frmCombine::FillLists()
{
    // 1.
    {
        // Clearing and adding change the current row again and again. The blockers keep the
        // handlers from running on half-filled lists, and they end with this block so that the
        // choices made below are signalled.
        const QSignalBlocker b1(Combo1), b2(Combo2), b3(List1);
        Combo1->clear();
        Combo2->clear();
        for (int u = 1; u <= Units.Upper(); ++u)
            AddItemU(Combo1, Units(u).name.trimmed());
        // A station's choice starts as its selection on the pictures, also for a
        // unit added while the window is open; a choice made here stays with its unit.
        FillMarkedUnits(List1, UnitMark::Selection, {}, [](int u, std::optional<bool> kept) {
            return kept ? *kept : (UnitSelected.Get(u) & 1) != 0;
        });
        for (int n = 1; n <= Nets.Upper(); ++n)
            AddItemU(Combo2, Nets(n).name.trimmed());
        // The lists are tied to the names only once, although this method can run many times for
        // the same window.
        if (!watched_) {
            watched_ = true;
            ListNamesAsTheyAre(Combo1, UnitNamesNow);
            ListNamesAsTheyAre(Combo2, NetNamesNow);
        }
        Combo1->setCurrentIndex(-1);
        Combo2->setCurrentIndex(-1);
        // NoUpdate moves the current row without touching which stations are selected.
        List1->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
        // The station names whole, not cut at the list's edge.
        FitListToItems(List1);
    }
    // 2.
    Combo1->setCurrentIndex(CombMobile - 1 < Combo1->count() ? CombMobile - 1 : -1);
    // A stored number that no longer fits gives no choice: net 3 with only two nets tests 2 < 2
    // and ends at -1, and a stored 0 is -1 as well.
    Combo2->setCurrentIndex(CombNet - 1 < Combo2->count() ? CombNet - 1 : -1);
    // 3., 4.
    const int mode = std::clamp<int>(CombThresholdMode, 0, 3);
    // The mode is clamped because it indexes the four buttons. If that button is already checked,
    // nothing is signalled, so Option1_Click is called again at the end to show newly loaded
    // limits.
    Option1[size_t(mode)]->setChecked(true);
    Option2[size_t(std::clamp<int>(CombFixedRole, 0, 1))]->setChecked(true);
    // 5.
    SelectAllText(QString::number(CombSize), Text2);
    // 6.
    if (List1->count() > 0)
        List1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    // An empty list signals no row change, so this direct call is what settles the panels and
    // buttons in that case.
    List1_Click();
    Option1_Click(mode);
    // 7.
    if (LegendKind == 1)
        Check1->setChecked(true);
}

// ---- lists and the station panel

void frmCombine::UpdateDrawButton()
{
    // Row plus one is the unit number here, and 0 stands for no choice. CombinedDrawAllowed holds
    // the rule; the lists and the antenna choice come here after a change.
    Command2->setEnabled(CombinedDrawAllowed(Combo1->currentIndex() + 1, ChosenNet(), SelectedEntries()));
}

void frmCombine::Combo1_Click()
{
    UpdateDrawButton();
}

// With the net's antennas in use, a new net brings its own values for the stations. They must be
// fetched before List1_Click shows them in the panel.
void frmCombine::Combo2_Click()
{
    if (Ticked(Check8) && ChosenNet() >= 1)
        TakeNetAntennas(ChosenNet());
    List1_Click();
}

void frmCombine::Combo3_Click()
{
    const int u = CurrentEntry();
    const QString chosen = Combo3->currentText();
    // Stores the file only for a valid unit, with a row chosen and a name that differs. No chosen
    // row has empty text, which must not replace the unit's antenna.
    if (UnitAntennaFile.InBounds(u) && Combo3->currentIndex() >= 0 && chosen != UnitAntennaFile(u))
        UnitAntennaFile(u) = chosen;
    // Azimuth and tilt change nothing for an antenna that radiates equally in all directions, so
    // their boxes and labels are hidden. Letter case in the name does not count.
    const bool directed = chosen.compare(QLatin1String(kIsotropicAntenna), Qt::CaseInsensitive) != 0;
    for (QWidget* w : {static_cast<QWidget*>(Text3), static_cast<QWidget*>(Text6), static_cast<QWidget*>(Label1),
                       static_cast<QWidget*>(Label4)})
        w->setVisible(directed);
    UpdateDrawButton();
}

// Shows the current station in the panel, or hides the panel when it does not apply. Without a
// net, saving is off and both frames are hidden. With a net, the current row must also be selected
// and its unit placed in that net.
void frmCombine::List1_Click()
{
    // A signal raised while the panel is being filled cannot start the filling over again; the
    // nested call just returns.
    if (inListClick_)
        return;
    inListClick_ = true;
    const int u = CurrentEntry();
    const int n = ChosenNet();
    if (n < 1) {
        Command5->setEnabled(false);
        Frame4->setVisible(false);
        Frame5->setVisible(false);
    } else {
        Command5->setEnabled(true);
        // The tests run from left to right: the unit is checked before it is used for the
        // membership, and the item is asked for last, when a station is known to be current.
        const bool station = u >= 1 && (NetMember.Get(n, u) & 0x80) != 0 && List1->currentItem()->isSelected();
        if (!station) {
            Frame4->setVisible(false);
            Frame5->setVisible(false);
        } else {
            const int s = NetMemberSystem.Get(n, u);
            // Puts the antenna gain of the member's radio system into the shared link results. A
            // system number outside the table leaves the previous gain there.
            if (RadioSystems.InBounds(s))
                LinkResults.PathGainA = RadioSystems(s).AntennaGain;
            // "omni.ant" unless the list has the unit's file; the choice is stored
            // as the unit's file when it differs.
            const QString file = UnitAntennaFile.Get(u);
            int row = 0;
            for (int i = 0; i < Combo3->count(); ++i)
                if (Combo3->itemText(i).compare(file, Qt::CaseInsensitive) == 0) {
                    row = i;
                    break;
                }
            {
                // Combo3_Click is called by hand after this block because the signal would come
                // only if the row changed. Two stations with the same antenna share a row, yet the
                // second still needs the fields shown or hidden for it.
                const QSignalBlocker block(Combo3);
                Combo3->setCurrentIndex(row);
            }
            Combo3_Click();
            Frame4->setTitle(List1->currentItem()->text());
            // Filling these boxes runs their handlers, which write to the unit of the current row.
            // That is u itself, so the values go back to the station they came from.
            SelectAllText(ValueText(UnitAntennaAzimuth.Get(u)), Text3);
            SelectAllText(ValueText(UnitAntennaTilt.Get(u)), Text6);
            Check3->setChecked((UnitSelected.Get(u) & 2) != 0);
            // Disabled for the exchange so that neither the empty text nor the new height is taken
            // as an edit. Enabling it comes last for the same reason.
            Text4->setEnabled(false);
            Text4->clear();
            Text4->setText(ValueText(UnitAntennaHeight(n, u)));
            Text4->setEnabled(true);
            Frame4->setVisible(true);
            Frame5->setVisible(Ticked(Check3));
            ShowSwatch(Shape2, Units(u).backcolor);
        }
    }
    UpdateDrawButton();
    inListClick_ = false;
}

void frmCombine::Option1_Click(int index)
{
    // The mode has to change before the boxes do. Their handlers use it to choose the range and
    // the array entry, so with the old mode the new texts would land in the old unit's limits.
    CombThresholdMode = int16_t(index);
    SelectAllText(ValueText(CombThresholds(index)), Text1[0]);
    // The upper limit lies four entries after the lower one: mode 2 shows entries 2 and 6.
    SelectAllText(ValueText(CombThresholds(index + 4)), Text1[1]);
    ShowSwatch(Shape1, FillColor);
}

// With the net's own style in use, the limits and the single colour set here do not apply, so they
// are hidden and the rainbow box is locked. Unticking brings the limits back.
void frmCombine::Check16_Click()
{
    const bool on = Ticked(Check16);
    SetFlag(PlotFlag::NetStyle, on);
    for (QWidget* w : {static_cast<QWidget*>(Text1[0]), static_cast<QWidget*>(Text1[1]),
                       static_cast<QWidget*>(Label11), static_cast<QWidget*>(Label5), static_cast<QWidget*>(Check13)})
        w->setVisible(!on);
    Check1->setEnabled(!on);
    // The swatch needs both boxes unticked: after leaving the net style it stays hidden if the
    // rainbow is on.
    Shape1->setVisible(!on && !Ticked(Check1));
}

// Works as a switch: if every station is already selected, all are deselected, otherwise all are
// selected. With two of three selected, the first call selects the third and the next one clears
// all three.
void frmCombine::SelectAllStations()
{
    const int current = List1->currentRow();
    // An empty list counts as not all selected; the loops below then have nothing to do.
    bool all = List1->count() > 0;
    for (int i = 0; i < List1->count(); ++i)
        all = all && List1->item(i)->isSelected();
    {
        // Each changed row would signal and refill the panel. The signals are held back, and one
        // List1_Click after the block does the work once.
        const QSignalBlocker block(List1);
        for (int i = 0; i < List1->count(); ++i)
            List1->item(i)->setSelected(!all);
        List1->setCurrentRow(current, QItemSelectionModel::NoUpdate);
    }
    List1_Click();
}

// ---- buttons

void frmCombine::ComputeLevelValues()
{
    double lo = 0, hi = 0;
    // An empty or unreadable box counts as 0, whatever the failed read left in the variable.
    if (!BoxNumber(Text1[0], lo))
        lo = 0;
    if (!BoxNumber(Text1[1], hi))
        hi = 0;
    FillLevelValues(CombThresholdMode, lo, hi, false, LevelValues);
}

void frmCombine::Command1_Click()
{
    if (Ticked(Check16) || Ticked(Check1)) {
        ComputeLevelValues();
        // The net style wins if both boxes are ticked: kind 3 is set and the editor gets that
        // box's caption. The level values are computed first from the two limit boxes.
        LegendKind = Ticked(Check16) ? 3 : 1;
        OpenColourScaleEditor(this, Ticked(Check16) ? GetCaptionU(Check16) : QString());
    } else {
        FillColor = int32_t(PickColor(this, quint32(FillColor)));
        ShowSwatch(Shape1, FillColor);
    }
}

void frmCombine::Command9_Click()
{
    const int32_t colour = int32_t(PickColor(this, quint32(SwatchColour(Shape2))));
    // The colour goes to the swatch first and then straight to the unit, without waiting for Draw.
    // With no valid current unit only the swatch changes.
    ShowSwatch(Shape2, colour);
    const int u = CurrentEntry();
    if (Units.InBounds(u))
        Units(u).backcolor = colour;
}

void frmCombine::Command2_Click()
{
    // 1.-4.
    StoreSelection();
    // The rainbow needs its levels computed from the present texts, since the limits may have
    // changed since the colour editor was last open.
    if (Ticked(Check1)) {
        ComputeLevelValues();
        LegendKind = 1;
    } else {
        LegendKind = 0;
    }
    // Remembers the rainbow as -1 or 0 apart from LegendKind, which other dialogs change too;
    // Form_Load uses it to restore the rainbow.
    CombRainbow = LegendKind == 1 ? -1 : 0;
    CombMobile = int16_t(Combo1->currentIndex() + 1);
    CombNet = int16_t(ChosenNet());
    // 5. The maximum range; a text that is no number leaves it.
    double range = 0;
    // The value is clamped, so 5000 becomes 1000 and 0 becomes 0.01.
    if (BoxNumber(Text5, range))
        DMax = float(std::clamp(range, 0.01, 1000.0));
    // 6., 7.
    SaveIniSetting(QStringLiteral("IntfSI"), SettingText(IntfSI));
    // CombinedCoverage gets no arguments and works from the shared variables set above, so the
    // dialog can be closed before the drawing starts.
    close();
    CombinedCoverage();
}

void frmCombine::Command8_Click()
{
    // The preview takes the same stored selection, unit and net as the real drawing, but the
    // dialog stays open.
    StoreSelection();
    CombMobile = int16_t(Combo1->currentIndex() + 1);
    CombNet = int16_t(ChosenNet());
    // The hook may be unset, and a target may come without a toFront function, so each is tested
    // before its call.
    if (CurrentCoverageTarget) {
        const CoverageTarget t = CurrentCoverageTarget();
        if (t.toFront)
            t.toFront();
    }
    ClearCoverageOverlays();
    // Override cursors form a stack, so this call needs exactly one matching restore after the
    // drawing.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DrawStationPatterns();
    QApplication::restoreOverrideCursor();
}

void frmCombine::Command6_Click()
{
    // The viewer receives only the dialog as an argument; angles and file name reach it through
    // shared variables, which must be set before it opens. Angles are clamped here once more, so
    // an azimuth text of 400 gives 360.
    AntAzt = float(std::clamp(CheckRangeValue(Text3->text()), 0.0, 360.0));
    AntElv = float(std::clamp(CheckRangeValue(Text6->text()), -90.0, 90.0));
    PatternFile = Combo3->currentText().toLower();
    PatternView.ViewAzimuth = -2;
    OpenPatternViewer(this);
}

void frmCombine::Command7_Click()
{
    // A name is suggested only the first time; afterwards the last chosen file is offered again.
    if (CoverageTextName.isEmpty())
        CoverageTextName = QStringLiteral("CoverageData.txt");
    const QString file = ShowOpenDialog(this, CoverageTextName, QStringLiteral("Текстовий файл (TXT)"),
                                        QStringLiteral("*.txt"), QStringLiteral("Завантажити дані покриття"),
                                        QStringLiteral("txt"));
    if (file.isEmpty())
        return;
    CoverageTextName = file;
    // The colouring is decided by the present state of the rainbow box, and it must be stored
    // before the loading draws anything.
    LegendKind = Ticked(Check1) ? 1 : 0;
    CombRainbow = LegendKind == 1 ? -1 : 0;
    close();
    LoadCoverageData(file);
}

void frmCombine::Command5_Click()
{
    // A coverage file needs a mobile unit, a net and at least one selected station. If one is
    // missing, the method returns before a file name is asked for.
    if (Combo1->currentIndex() < 0 || Combo2->currentIndex() < 0)
        return;
    const std::vector<bool> s = SelectedEntries();
    if (std::none_of(s.begin(), s.end(), [](bool b) { return b; }))
        return;
    const QString file = ShowSaveDialog(this, CoverageFileName, QStringLiteral("Файл покриття (COV)"),
                                        QStringLiteral("*.cov"), QStringLiteral("Зберегти файл покриття"),
                                        QStringLiteral("cov"));
    if (file.isEmpty())
        return;
    CoverageFileName = file;
    // SaveCovFile gets just the file name and a place for the reason, so the choices of the dialog
    // are put into the shared variables first.
    CombMobile = int16_t(Combo1->currentIndex() + 1);
    CombNet = int16_t(ChosenNet());
    StoreSelection();
    QString reason;
    // The reason is added on a line of its own, and only if there is one.
    if (!SaveCovFile(file, &reason))
        MsgBoxU(QStringLiteral("Не вдається зберегти ") + file
                    + (reason.isEmpty() ? QString() : QStringLiteral("\r\n") + reason),
                48);
}

void frmCombine::Command4_Click()
{
    const QString file = ShowOpenDialog(this, CoverageFileName, QStringLiteral("Файл покриття (COV)"),
                                        QStringLiteral("*.cov"), QStringLiteral("Відкрити файл покриття"),
                                        QStringLiteral("cov"));
    // An empty name means the dialog was cancelled; a name typed for a file that does not exist is
    // dropped without a message.
    if (file.isEmpty() || !FileExists(file))
        return;
    CoverageFileName = file;
    const CovLoadResult r = LoadCovFile(file);
    // A file that could not be opened and one that was refused get different texts, and both
    // return before FillLists, leaving the controls as they are.
    if (!r.opened || r.refused) {
        MsgBoxU(r.opened ? CovFileRefusedText(file) : r.unread, 48);
        return;
    }
    for (const CovMessage& m : r.messages)
        MsgBoxU(m.text, m.style);
    // The loaded values are in the shared variables now; the controls still show the former ones
    // until the lists are filled again.
    FillLists();
}

// ---- closing, keys and the unit converter

void frmCombine::closeEvent(QCloseEvent* event)
{
    // The base class answers a close event by calling reject, which here calls close. Accepting
    // directly keeps the two from calling each other.
    event->accept();
}

// Escape comes here. Going through close gives it the same path as the Cancel button and the
// window's own close control.
void frmCombine::reject()
{
    close();
}

// Sees the events of the dialog and its widgets before they do. Returning true ends an event here;
// everything else goes on to the base class.
bool frmCombine::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(event);
        // In a text box Ctrl+A selects the box's text.
        if (k->key() == Qt::Key_A && k->modifiers() == Qt::ControlModifier && !EditsOwnText(watched)) {
            // One key stroke can arrive twice, first as ShortcutOverride and then as KeyPress.
            // Both are accepted, but only the second acts; otherwise the selection would be
            // switched on and straight off again.
            if (event->type() == QEvent::KeyPress)
                SelectAllStations();
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->modifiers() == Qt::ShiftModifier) {
            // The cast gives null for a widget that is no line edit, and null equals none of the
            // four boxes, so kind stays -1 and nothing opens.
            auto* box = qobject_cast<QLineEdit*>(watched);
            int kind = -1;
            if (box == Text3 || box == Text6)
                kind = 2;
            else if (box == Text4)
                kind = 1;
            else if (box == Text5)
                kind = 0;
            if (kind >= 0) {
                // The kind is shared and must be set first, because the converter is handed only
                // the box.
                ConversionKind = qint16(kind);
                ShowUnitConverter(box);
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
