/*
 * Lets the user set up a polar coverage plot, previews its style and starts it. Construction
 * builds the controls, connects their handlers and then loads the settings, in that order, so
 * loaded values pass through the same handlers as user edits. A change of units rebuilds the list
 * of common nets, and the chosen net sets up the central antenna. Angles and plot flags reach the
 * shared state as they are edited; thresholds, colours, sector and range wait for the draw button,
 * which stores them, closes the dialog and plots from that shared state.
 */
#include "coverage/plots/ui/frmcoverage.h"
#include "network/ui/namelists.h"

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/levelcolor.h"
#include "coverage/plots/polarcoverage.h"
#include "coverage/plots/polarsetup.h"
#include "coverage/plots/ui/coveragewindows.h"
#include "geo/unitconversion.h"   // ConversionKind
#include "network/netmodel.h"
#include "radio/antenna.h"
#include "radio/linkbudget.h"
#include "radio/linkstate.h"
#include "network/coveragesettings.h"
#include "render/legend.h"
#include "runtime/dialogs.h"
#include "runtime/feedback.h"
#include "runtime/settings.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// When set, replaces the random generator behind the preview's outline, so the picture can be made
// repeatable. DrawCov calls it 72 times per redraw and expects values from 0 to 1.
std::function<double()> frmCoverage::PreviewRandom;

namespace {

constexpr int kPreviewSize = 73;

QLineEdit* NewBox(QWidget* parent, const QString& name) { return NewNumberBox(parent, name, 80); }

QString ValueText(double v) { return SingleBoxText(v); }

// The number a box holds (0 for a text that is no number).
double BoxValue(const QLineEdit* box) { return box ? CheckRangeValue(box->text()) : 0.0; }

// A grey shaded relief of 73 x 73 pixels: a few hills lit from the north-west.
QImage ReliefPicture()
{
    QImage img(kPreviewSize, kPreviewSize, QImage::Format_RGB32);
    auto height = [](double x, double y) {
        return 30 * std::exp(-((x - 20) * (x - 20) + (y - 25) * (y - 25)) / 200.0)
               + 22 * std::exp(-((x - 52) * (x - 52) + (y - 45) * (y - 45)) / 300.0)
               + 12 * std::sin(x / 9.0) * std::cos(y / 11.0);
    };
    for (int y = 0; y < kPreviewSize; ++y)
        for (int x = 0; x < kPreviewSize; ++x) {
            // Differences across two pixels, left undivided; the factor 6 below is applied to this
            // doubled slope.
            const double dzdx = height(x + 1, y) - height(x - 1, y);
            const double dzdy = height(x, y + 1) - height(x, y - 1);
            // Level ground gives grey 170. Rising to the right or downwards darkens it: a slope
            // sum of 5 gives 140, while a sum of 20 would give 50 and is held at 90. The limits
            // keep the relief free of pure black and white.
            const int g = std::clamp(int(170 - 6 * (dzdx + dzdy)), 90, 235);
            img.setPixel(x, y, qRgb(g, g, g));
        }
    return img;
}

}  // namespace

frmCoverage::frmCoverage(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmCoverage"));
    setWindowTitle(QStringLiteral("Покриття у полярних координатах"));
    setModal(true);
    auto* top = new QGridLayout(this);

    BuildUnits(top);
    BuildDirection(top);
    BuildRadialRange(top);
    BuildSector(top);
    BuildThresholds(top);
    BuildPlotStyle(top);
    BuildAntenna(top);
    BuildOptions(top);
    // Connected before Form_Load because loading relies on the handlers, for instance to fill the
    // threshold boxes when the unit button is checked. All controls must exist by now, since the
    // handlers use them without null checks.
    ConnectHandlers();
    Form_Load();
}

void frmCoverage::BuildUnits(QGridLayout* top)
{
    // Units and net.
    top->addLayout(NewStationsAndNet(this, Label4, Label5, Label6, Combo2, Combo3), 0, 0, 1, 3);
}

void frmCoverage::BuildDirection(QGridLayout* top)
{
    // Link direction.
    Frame6 = new QGroupBox(QStringLiteral("Напрямок каналу"), this);
    Frame6->setObjectName(QStringLiteral("Frame6"));
    auto* dir = new QVBoxLayout(Frame6);
    // The position in this array is the value of CovDir: Form_Load checks the button of that index
    // and Command1_Click stores the index of the checked one.
    const char* dirs[3] = {"Центральний Tx - Мобільний Rx", "Центральний Rx - Мобільний Tx", "Найгірший напрямок"};
    for (int i = 0; i < 3; ++i) {
        Option2[size_t(i)] = new QRadioButton(QString::fromUtf8(dirs[i]), Frame6);
        Option2[size_t(i)]->setObjectName(QStringLiteral("Option2(%1)").arg(i));
        dir->addWidget(Option2[size_t(i)]);
    }
    top->addWidget(Frame6, 1, 0);
}

void frmCoverage::BuildRadialRange(QGridLayout* top)
{
    // Radial range.
    Frame5 = new QGroupBox(QStringLiteral("Радіальний діапазон (км)"), this);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    auto* range = new QGridLayout(Frame5);
    Label3 = NewLabel(Frame5, QStringLiteral("Label3"), QStringLiteral("Мінімум"));
    Text8 = NewBox(Frame5, QStringLiteral("Text8"));
    Label2 = NewLabel(Frame5, QStringLiteral("Label2"), QStringLiteral("Максимум"));
    Text5 = NewBox(Frame5, QStringLiteral("Text5"));
    range->addWidget(Label3, 0, 0);
    range->addWidget(Text8, 0, 1);
    range->addWidget(Label2, 1, 0);
    range->addWidget(Text5, 1, 1);
    top->addWidget(Frame5, 1, 1);
}

void frmCoverage::BuildSector(QGridLayout* top)
{
    // Sector.
    Frame3 = new QGroupBox(QStringLiteral("Сектор"), this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    auto* sector = new QGridLayout(Frame3);
    Label7 = NewLabel(Frame3, QStringLiteral("Label7"), QStringLiteral("Мінімум"));
    Text1 = NewBox(Frame3, QStringLiteral("Text1"));
    Label8 = NewLabel(Frame3, QStringLiteral("Label8"), QStringLiteral("Максимум"));
    Text2 = NewBox(Frame3, QStringLiteral("Text2"));
    Label9 = NewLabel(Frame3, QStringLiteral("Label9"), QStringLiteral("Крок"));
    Text3 = NewBox(Frame3, QStringLiteral("Text3"));
    sector->addWidget(Label7, 0, 0);
    sector->addWidget(Text1, 0, 1);
    sector->addWidget(Label8, 1, 0);
    sector->addWidget(Text2, 1, 1);
    sector->addWidget(Label9, 2, 0);
    sector->addWidget(Text3, 2, 1);
    top->addWidget(Frame3, 1, 2);
}

void frmCoverage::BuildThresholds(QGridLayout* top)
{
    // Thresholds.
    Frame1 = new QGroupBox(QStringLiteral("Поріг"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* thr = new QGridLayout(Frame1);
    // The index of a unit button doubles as ThresholdMode, so the order is fixed. The last two
    // captions are empty here because Form_Load sets them from MicrovoltUnit.
    const char* unitsText[4] = {"S-Unit", "dBm", "", ""};
    for (int i = 0; i < 4; ++i) {
        Option1[size_t(i)] = new QRadioButton(QString::fromUtf8(unitsText[i]), Frame1);
        Option1[size_t(i)]->setObjectName(QStringLiteral("Option1(%1)").arg(i));
        thr->addWidget(Option1[size_t(i)], 0, i);
    }
    Label11 = NewLabel(Frame1, QStringLiteral("Label11"), QStringLiteral("Від"));
    Text6 = NewBox(Frame1, QStringLiteral("Text6"));
    Label12 = NewLabel(Frame1, QStringLiteral("Label12"), QStringLiteral("До"));
    Text7 = NewBox(Frame1, QStringLiteral("Text7"));
    Check2 = NewCheck(Frame1, QStringLiteral("Check2"), QString());
    Check5 = NewCheck(Frame1, QStringLiteral("Check5"), QStringLiteral("Автоматично"));
    thr->addWidget(Label11, 1, 0);
    thr->addWidget(Text6, 1, 1);
    thr->addWidget(Label12, 1, 2);
    thr->addWidget(Text7, 1, 3);
    thr->addWidget(Check2, 1, 4);
    thr->addWidget(Check5, 2, 0, 1, 2);
    top->addWidget(Frame1, 2, 0, 1, 3);
}

void frmCoverage::BuildPlotStyle(QGridLayout* top)
{
    // Plot style.
    Frame2 = new QGroupBox(QStringLiteral("Графік"), this);
    Frame2->setObjectName(QStringLiteral("Frame2(1)"));
    auto* style = new QGridLayout(Frame2);
    const char* styles[5] = {"", "Контурна лінія", "Заповнити область", "Суцільний", "Розмиття"};
    // Numbering starts at 1 to match the object names, so the first caption is a placeholder and
    // Check1[0] gets no control. Loops over this array must start at 1 as well.
    for (int i = 1; i <= 4; ++i)
        Check1[size_t(i)] = NewCheck(Frame2, QStringLiteral("Check1(%1)").arg(i), QString::fromUtf8(styles[i]));
    Command4 = new QPushButton(QStringLiteral("B"), Frame2);
    Command4->setObjectName(QStringLiteral("Command4"));
    Command4->setMaximumWidth(28);
    {
        QFont f = Command4->font();
        f.setBold(true);
        Command4->setFont(f);
    }
    // Index 1 is the contour's colour button and index 2 the area's, the same numbers as the check
    // boxes they belong to.
    for (int i = 1; i <= 2; ++i) {
        Command2[size_t(i)] = new QPushButton(QStringLiteral("Колір"), Frame2);
        Command2[size_t(i)]->setObjectName(QStringLiteral("Command2(%1)").arg(i));
    }
    Check3 = NewCheck(Frame2, QStringLiteral("Check3"), QStringLiteral("Веселка"));
    Check10 = NewCheck(Frame2, QStringLiteral("Check10"), QStringLiteral("Стиль цієї мережі"));
    Picture1 = new QLabel(Frame2);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFixedSize(kPreviewSize, kPreviewSize);
    style->addWidget(Check1[1], 0, 0);
    style->addWidget(Command4, 0, 1);
    style->addWidget(Command2[1], 0, 2);
    style->addWidget(Check1[2], 1, 0);
    style->addWidget(Command2[2], 1, 2);
    style->addWidget(Check1[3], 2, 0);
    style->addWidget(Check3, 3, 0);
    style->addWidget(Check1[4], 4, 0);
    style->addWidget(Check10, 5, 0, 1, 3);
    style->addWidget(Picture1, 0, 3, 5, 1);
    top->addWidget(Frame2, 3, 0, 1, 2);
}

void frmCoverage::BuildAntenna(QGridLayout* top)
{
    // Antenna.
    Frame4 = new QGroupBox(QStringLiteral("Спрямованість антени"), this);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    auto* ant = new QGridLayout(Frame4);
    Combo1 = new QComboBox(Frame4);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Label1 = NewLabel(Frame4, QStringLiteral("Label1"), QStringLiteral("Азимут"));
    Text4 = NewBox(Frame4, QStringLiteral("Text4"));
    Label10 = NewLabel(Frame4, QStringLiteral("Label10"), QStringLiteral("Кут піднесення"));
    Text9 = NewBox(Frame4, QStringLiteral("Text9"));
    Check8 = NewCheck(Frame4, QStringLiteral("Check8"), QStringLiteral("Врах. спрямованість антени"));
    Check4 = NewCheck(Frame4, QStringLiteral("Check4"), QStringLiteral("Малювати"));
    Check6 = NewCheck(Frame4, QStringLiteral("Check6"), QStringLiteral("Малювати фон"));
    Check7 = NewCheck(Frame4, QStringLiteral("Check7"), QStringLiteral("Маленька"));
    Command5 = new QPushButton(QStringLiteral("Показати спрямованість"), Frame4);
    Command5->setObjectName(QStringLiteral("Command5"));
    ant->addWidget(Combo1, 0, 0, 1, 2);
    ant->addWidget(Label1, 1, 0);
    ant->addWidget(Text4, 1, 1);
    ant->addWidget(Label10, 2, 0);
    ant->addWidget(Text9, 2, 1);
    ant->addWidget(Check8, 3, 0, 1, 2);
    ant->addWidget(Check4, 4, 0);
    ant->addWidget(Check6, 5, 0);
    ant->addWidget(Check7, 5, 1);
    ant->addWidget(Command5, 6, 0, 1, 2);
    top->addWidget(Frame4, 3, 2);
}

void frmCoverage::BuildOptions(QGridLayout* top)
{
    // Other options and the buttons.
    Check11 = NewCheck(this, QStringLiteral("Check11"), QStringLiteral("Зберегти дані покриття"));
    Check9 = NewCheck(this, QStringLiteral("Check9"), QStringLiteral("Complete.wav"));
    Command1 = new QPushButton(QStringLiteral("Малювати"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command3 = new QPushButton(QStringLiteral("Скасувати"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command1->setAutoDefault(false);
    Command3->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Check11);
    bottom->addWidget(Check9);
    bottom->addStretch();
    bottom->addWidget(Command1);
    bottom->addWidget(Command3);
    top->addLayout(bottom, 4, 0, 1, 3);

    // DrawCov starts each preview from a copy of this picture, so it has to exist before the first
    // refresh at the end of Form_Load.
    background_ = ReliefPicture();
}

void frmCoverage::ConnectHandlers()
{
    // Handlers on the change signals, so that values set from code cascade.
    for (int i = 0; i < 2; ++i)
        connect(Combo2[size_t(i)], &QComboBox::currentIndexChanged, this, [this] { Combo2_Click(); });
    connect(Combo3, &QComboBox::currentIndexChanged, this, [this] { Combo3_Click(); });
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this] { Combo1_Click(); });
    for (int i = 0; i < 4; ++i)
        connect(Option1[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            // A change of unit raises the signal twice, off for the old button and on for the new
            // one; only the second may refill the threshold boxes.
            if (on)
                Option1_Click(i);
        });
    connect(Text1, &QLineEdit::textChanged, this, [this] { SectorChanged(); });
    connect(Text2, &QLineEdit::textChanged, this, [this] { SectorChanged(); });
    connect(Text3, &QLineEdit::textChanged, this, [this] { SectorChanged(); });
    // The checked number goes straight into the shared angle, without waiting for the draw button,
    // and Cancel does not bring the former angle back.
    connect(Text4, &QLineEdit::textChanged, this, [this] { AntAzt = float(CheckRange(0, 359.999, Text4)); });
    connect(Text9, &QLineEdit::textChanged, this, [this] { AntElv = float(CheckRange(-90, 90, Text9)); });
    connect(Text5, &QLineEdit::textChanged, this, [this] { RangeChanged(); });
    connect(Text8, &QLineEdit::textChanged, this, [this] { RangeChanged(); });
    connect(Text6, &QLineEdit::textChanged, this, [this] { ThresholdChanged(); });
    connect(Text7, &QLineEdit::textChanged, this, [this] { ThresholdChanged(); });
    // Sets or clears one bit and leaves the others alone: flags 5 with bit 4 switched off become
    // 1. The result is cast back because the bit operations work in int while PlotFlags holds 16
    // bits.
    auto flag = [](int bit, bool on) { PlotFlags = int16_t(on ? (PlotFlags | bit) : (PlotFlags & ~bit)); };
    connect(Check11, &QCheckBox::toggled, this, [flag](bool on) { flag(PlotFlag::DataFile, on); });
    // Inverted, because the box says "draw the background" while the flag says not to.
    connect(Check6, &QCheckBox::toggled, this, [flag](bool on) { flag(PlotFlag::NoBackground, !on); });
    connect(Check7, &QCheckBox::toggled, this, [flag](bool on) { flag(PlotFlag::Small, on); });
    connect(Check9, &QCheckBox::toggled, this, [flag](bool on) { flag(PlotFlag::Sound, on); });
    connect(Check2, &QCheckBox::toggled, this, [this, flag](bool on) {
        flag(PlotFlag::BandOnly, on);
        UpdateControlStates();
    });
    connect(Check10, &QCheckBox::toggled, this, [this, flag](bool on) {
        flag(PlotFlag::NetStyle, on);
        UpdateControlStates();
    });
    connect(Check5, &QCheckBox::toggled, this, [this](bool on) {
        CovAutoset = on ? 1 : 0;
        UpdateControlStates();
    });
    for (int i = 1; i <= 4; ++i)
        connect(Check1[size_t(i)], &QCheckBox::toggled, this, [this] { UpdateControlStates(); });
    connect(Check3, &QCheckBox::toggled, this, [this] { UpdateControlStates(); });
    connect(Check4, &QCheckBox::toggled, this, [this] { UpdateControlStates(); });
    // The box already has its new state when this runs, so SetUpCentralAntenna takes the matching
    // branch. Ticking loads the net's antenna into the disabled controls; unticking makes the list
    // and the boxes the source again.
    connect(Check8, &QCheckBox::toggled, this, [this, flag](bool on) {
        Combo1->setEnabled(!on);
        Text4->setEnabled(!on);
        Text9->setEnabled(!on);
        flag(PlotFlag::NetAntenna, on);
        SetUpCentralAntenna();
    });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2[1], &QPushButton::clicked, this, [this] { Command2_Click(1); });
    connect(Command2[2], &QPushButton::clicked, this, [this] { Command2_Click(2); });
    connect(Command3, &QPushButton::clicked, this, [this] { close(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    // The boxes that offer the unit converter on a Shift click. The threshold boxes are left out,
    // so eventFilter does not see their mouse events.
    for (QLineEdit* box : {Text1, Text2, Text3, Text4, Text9, Text5, Text8})
        box->installEventFilter(this);
}

// ---- loading

void frmCoverage::Form_Load()
{
    // Holds back UpdateControlStates while the controls are only partly filled; otherwise nearly
    // each value set below would redraw the preview and judge controls not yet loaded.
    loading_ = true;
    // 1., 2. Texts, suffixes and the unit captions.
    TranslateForm(this);
    // The suffixes are added after TranslateForm, so the translation works on the plain captions.
    const QString degree = QStringLiteral(" (") + DegreeSign + QStringLiteral(")");
    SetCaptionU(Check11, GetCaptionU(Check11) + QStringLiteral(" (TXT)"));
    Frame3->setTitle(Frame3->title() + degree);
    Label1->setText(Label1->text() + degree);
    Label10->setText(Label10->text() + degree);
    SetCaptionU(Option1[2], MicrovoltUnit);
    SetCaptionU(Option1[3], QStringLiteral("dB") + MicrovoltUnit + QStringLiteral("/m"));

    // 3. The units, with no row chosen yet.
    FillUnitLists(Combo2);
    ListNamesAsTheyAre(Combo3, [this] { return NetRowsNow(Combo3, CommonNets); });

    // 4. The central antenna list.
    const QString remembered = PatternFile.toLower();
    FillAntennaChoice(Combo1);
    if (!remembered.isEmpty()) {
        for (int i = 0; i < Combo1->count(); ++i)
            if (Combo1->itemText(i).toLower() == remembered) {
                Combo1->setCurrentIndex(i);
                break;
            }
        // An isotropic antenna looks the same from all directions, so leftover angles are cleared
        // before they are shown.
        if (remembered == QLatin1String(kIsotropicAntenna)) {
            AntElv = 0;
            AntAzt = 0;
        }
    }
    // 5. The antenna angles.
    SelectAllText(ValueText(AntAzt), Text4);
    SelectAllText(ValueText(AntElv), Text9);

    // 6. The dialog's settings.
    auto number = [](const char* key, const char* def) {
        // The default is given as text, so it passes through the same number parsing as a stored
        // setting.
        return CheckRangeValue(GetIniSetting(QString::fromLatin1(key), QString::fromLatin1(def)));
    };
    CovLow = float(number("CovLow", "-107"));
    CovHigh = float(number("CovHigh", "-67"));
    // Rounded and limited before the cast, since converting an out-of-range floating value to a
    // small integer is undefined. A stored 1.7 becomes 2 and 300 becomes 255; values above 2 are
    // skipped below when the direction button is chosen.
    CovDir = uint8_t(std::clamp(std::nearbyint(number("CovDir", "2")), 0.0, 255.0));
    CovAntDraw = uint8_t(std::clamp(std::nearbyint(number("CovAntDraw", "0")), 0.0, 255.0));
    CovIndex = int16_t(std::clamp(std::nearbyint(number("CovIndex", "0")), -32768.0, 32767.0));
    CovAutoset = number("CovAutoset", "1") != 0 ? 1 : 0;
    Check5->setChecked(CovAutoset != 0);

    // 7. Direction and outline drawing.
    if (CovDir <= 2)
        Option2[CovDir]->setChecked(true);
    Check4->setChecked(CovAntDraw != 0);

    // 8. The flag boxes.
    Check11->setChecked((PlotFlags & PlotFlag::DataFile) != 0);
    Check6->setChecked((PlotFlags & PlotFlag::NoBackground) == 0);
    Check7->setChecked((PlotFlags & PlotFlag::Small) != 0);
    Check2->setChecked((PlotFlags & PlotFlag::BandOnly) != 0);
    // Net style does not go with field strength, so the flag is dropped before the box is set from
    // it.
    if (ThresholdMode == kUnitFieldStrength)
        PlotFlags = int16_t(PlotFlags & ~PlotFlag::NetStyle);
    Check10->setChecked((PlotFlags & PlotFlag::NetStyle) != 0);

    // 9. The threshold unit fills the boxes.
    Option1[size_t(std::clamp<int>(ThresholdMode, 0, 3))]->setChecked(true);

    // 10., 11. Contour and area style.
    Check1[1]->setChecked(Contour > 0);
    // A stored 2 means a bold contour. The check box starts in normal weight, so one simulated
    // click on the B button brings both fonts to the bold state.
    if (Contour > 1)
        Command4_Click();
    Check1[2]->setChecked((AreaStyle & kAreaFill) != 0);
    Check1[3]->setChecked((AreaStyle & kAreaSolid) != 0);
    Check1[4]->setChecked((AreaStyle & kAreaBlur) != 0);

    // 12. Sector and range.
    SelectAllText(ValueText(std::clamp<double>(AztMin, 0, 360)), Text1);
    SelectAllText(ValueText(std::clamp<double>(AztMax, 0, 360)), Text2);
    // The lower limit keeps a stored step of 0 from reaching the box, where SectorChanged divides
    // by it.
    SelectAllText(ValueText(std::clamp<double>(AztInc, 0.01, 45)), Text3);
    // The maximum goes in first because RangeChanged checks the minimum against it; an empty
    // maximum box counts as 0 and would leave no valid range for the minimum.
    SelectAllText(ValueText(DMax), Text5);
    SelectAllText(ValueText(DMin), Text8);

    // 13. Colours.
    ContourColorChoice = ColorContour;
    // Working copies: the colour buttons change these, and ColorContour and FillColor follow only
    // in Command1_Click, so Cancel leaves the plotted colours as they were.
    FillColorChoice = FillColor;
    // Zero in ColorArea stands for the rainbow, as Command1_Click stores it.
    if (ColorArea == 0)
        Check3->setChecked(true);

    // 14. The units of PlotUnits rebuild the net list and set up the antenna.
    if (Units.Upper() > 0) {
        // Unit numbers count from 1 and list rows from 0, so unit 3 selects row 2. Unit 0 and a
        // number beyond the end of the list both fall back to the first row.
        Combo2[0]->setCurrentIndex(std::max(0, PlotUnits.unitA - 1) < Combo2[0]->count() ? std::max(0, PlotUnits.unitA - 1)
                                                                                          : 0);
        Combo2[1]->setCurrentIndex(std::max(0, PlotUnits.unitB - 1) < Combo2[1]->count() ? std::max(0, PlotUnits.unitB - 1)
                                                                                          : 0);
    }
    // Called directly because an empty unit list raises no change signal, yet CommonNets must
    // still be sized and the draw button disabled. Check8 is set only afterwards, when its handler
    // can find a chosen net.
    Combo2_Click();

    // 15. Antenna from the net, sound.
    Check8->setChecked((PlotFlags & PlotFlag::NetAntenna) != 0);
    Check9->setChecked((PlotFlags & PlotFlag::Sound) != 0);

    // 16., 17.
    loading_ = false;
    // The single refresh that stands in for those skipped while loading_ was set.
    UpdateControlStates();
    ShowLandIcon(this);
}

// ---- units, net and antenna

void frmCoverage::Combo2_Click()
{
    // Maps rows of Combo3 to net numbers: common nets 2 and 5 give entries 2 and 5 for rows 0 and
    // 1. The size leaves room for each net, and 0 marks a row without one.
    CommonNets.assign(size_t(std::max(0, Nets.Upper()) + 1), 0);
    {
        // Keeps Combo3_Click from running between the clearing of the list and its refilling.
        const QSignalBlocker block(Combo3);
        Combo3->clear();
    }
    // A list without a choice reports -1, which becomes unit 0 and fails the test below.
    CentralUnit = Combo2[0]->currentIndex() + 1;
    MobileUnit = Combo2[1]->currentIndex() + 1;
    bool found = false;
    if (CentralUnit >= 1 && MobileUnit >= 1 && CentralUnit != MobileUnit) {
        // The first row is chosen when the net of the last plot is not among the common ones.
        int remembered = 0;
        const std::vector<int> nets = CommonNetsOf(CentralUnit, MobileUnit);
        {
            const QSignalBlocker block(Combo3);
            for (int n : nets) {
                const int row = Combo3->count();
                AddItemU(Combo3, Nets(n).name);
                CommonNets[size_t(row)] = n;
                if (n == PlotUnits.net)
                    remembered = row;
            }
            found = !nets.empty();
            if (!found)
                AddItemU(Combo3, QStringLiteral("Немає спільної мережі"));
            // Adding the first item makes it current by itself. Going back to -1 under the blocker
            // ensures that the selection below is a real change and runs Combo3_Click, even for
            // row 0.
            Combo3->setCurrentIndex(-1);
        }
        Combo3->setCurrentIndex(remembered);
    }
    // The "no common net" row keeps net number 0 in CommonNets, so it sets up no antenna and
    // leaves drawing disabled.
    Command1->setEnabled(found);
}

void frmCoverage::Combo3_Click()
{
    SetUpCentralAntenna();
}

void frmCoverage::SetUpCentralAntenna()
{
    const int unit = Combo2[0]->currentIndex() + 1;
    const int row = Combo3->currentIndex();
    // A missing row and the placeholder row both come out as net 0, and the method then returns
    // with the antenna state untouched.
    const int net = row >= 0 && size_t(row) < CommonNets.size() ? CommonNets[size_t(row)] : 0;
    if (unit < 1 || net < 1)
        return;
    if (Ticked(Check8)) {
        // Filled by the lookup; when that fails, file, gain and angles keep their former values
        // because nothing has been copied yet.
        NetAntenna a;
        if (!NetAntennaOf(net, unit, true, a))
            return;
        PatternFile = a.file;
        LinkResults.PathGainA = a.gain;
        AntAzt = a.azimuth;
        AntElv = a.tilt;
        {
            // The boxes are disabled while the antenna comes from the net; showing the
            // angles must not store the box values back over them.
            const QSignalBlocker b4(Text4), b9(Text9);
            SelectAllText(ValueText(AntAzt), Text4);
            SelectAllText(ValueText(AntElv), Text9);
        }
        // Copied before the list is changed: choosing an entry can run Combo1_Click, which puts
        // that entry's name into PatternFile.
        const QString lower = PatternFile.toLower();
        ChooseAntennaEntry(Combo1, lower);
        // Puts the net's own file back after the selection, which also covers a pattern that has
        // no entry in the list.
        if (!lower.isEmpty() && lower != QLatin1String(kIsotropicAntenna))
            PatternFile = lower;
    } else {
        // Selecting a row runs Combo1_Click, so the visibility of the angle boxes is settled
        // before the file and angles are read.
        if (Combo1->currentIndex() < 0)
            Combo1->setCurrentIndex(0);
        PatternFile = Combo1->currentText();
        AntElv = float(CheckRange(-90, 90, Text9));
        AntAzt = float(CheckRange(0, 359.999, Text4));
    }
}

void frmCoverage::Combo1_Click()
{
    // Lower case, because the comparison with the isotropic name below and the searches in the
    // list work on lowered names.
    PatternFile = Combo1->currentText().toLower();
    // Azimuth and elevation mean nothing without a directional pattern, so their boxes are hidden;
    // the numbers in them stay for the next directional choice.
    const bool directed = PatternFile != QLatin1String(kIsotropicAntenna);
    for (QWidget* w : {static_cast<QWidget*>(Text4), static_cast<QWidget*>(Text9), static_cast<QWidget*>(Label1),
                       static_cast<QWidget*>(Label10)})
        w->setVisible(directed);
}

// ---- thresholds

void frmCoverage::Option1_Click(int index)
{
    // Runs first, so the boxes are enabled or disabled for the new unit before they are filled.
    UpdateControlStates();
    // Starts from the stored CovLow and CovHigh, not from the boxes, so numbers typed under the
    // previous unit and not yet plotted are replaced.
    const ThresholdPair p = PolarThresholdPair(index, CovLow, CovHigh);
    Text6->setText(BoxNumberText(p.low, p.pattern));
    Text7->setText(BoxNumberText(p.high, p.pattern));
    SelectAllText(Text6->text(), Text6);
    SelectAllText(Text7->text(), Text7);
}

void frmCoverage::ThresholdChanged()
{
    // The unit assumed while no button is checked, the same fallback as in Command1_Click.
    int unit = 1;
    for (int i = 0; i < 4; ++i)
        if (Option1[size_t(i)]->isChecked())
            unit = i;
    // Each box is checked against the other so that the two stay at least the unit's gap apart.
    // With an upper value of -67 and a gap of 1, the lower one may reach -68.
    const ThresholdLimits l = ThresholdLimitsOf(unit);
    CheckRange(l.low, BoxValue(Text7) - l.gap, Text6);
    CheckRange(BoxValue(Text6) + l.gap, l.high, Text7);
}

void frmCoverage::SectorChanged()
{
    CheckRange(0, 360, Text1);
    CheckRange(0, 360, Text2);
    CheckRange(0.01, 45, Text3);
    const double step = BoxValue(Text3);
    // An empty or unreadable step counts as 0 and would make the division below meaningless.
    if (step == 0)
        return;   // the rule cannot be applied: the box keeps its state
    // Saving coverage data is offered for at most 360 steps: a full circle in steps of 1 gives 360
    // and keeps the box, steps of 0.5 give 720 and hide it.
    Check11->setVisible(!((BoxValue(Text2) - BoxValue(Text1)) / step > 360));
}

void frmCoverage::RangeChanged()
{
    // The two limits keep the minimum at least 0.001 km under the maximum: a maximum of 50 allows
    // a minimum up to 49.999, and a minimum of 10 a maximum from 10.001.
    CheckRange(0.001, BoxValue(Text5) - 0.001, Text8);
    CheckRange(BoxValue(Text8) + 0.001, 1000, Text5);
}

// ---- control states and the preview

void frmCoverage::UpdateControlStates()
{
    if (loading_)
        return;
    // The two colour buttons must be updated before DrawCov, which reads their enabled state to
    // decide whether to paint the contour and the area.
    Command2[1]->setEnabled(Ticked(Check1[1]));
    Command2[2]->setEnabled(Ticked(Check1[2]));
    DrawCov();
    // From here the order matters, as later lines ask whether earlier controls are enabled.
    // Without area fill this box goes off, and net style, rainbow and blur go off after it.
    Check1[3]->setEnabled(Ticked(Check1[2]));
    Check10->setEnabled(Check1[3]->isEnabled() && !Option1[3]->isChecked());
    Check3->setEnabled(Check1[3]->isEnabled() && !Ticked(Check10));
    Check1[4]->setEnabled(Ticked(Check3) && Check1[3]->isEnabled() && Check3->isEnabled());
    // Automatic thresholds exist for dBm and microvolts only, the two units for which
    // Command1_Click applies them.
    Check5->setEnabled(Option1[1]->isChecked() || Option1[2]->isChecked());
    // Typing a threshold makes sense only when it is not automatic and something, contour or area,
    // will be drawn with it.
    Text6->setEnabled(!Ticked(Check5) && (Ticked(Check1[1]) || Ticked(Check1[2])));
    // The upper threshold counts only for a band or for the rainbow; a plain contour or area needs
    // just the lower one.
    Text7->setEnabled(Text6->isEnabled() && (Ticked(Check2) || Ticked(Check3)));
    Check6->setEnabled(Ticked(Check4));
    Check7->setEnabled(Check6->isEnabled());
    Frame1->setVisible(!Ticked(Check10));
    Command4->setVisible(Command2[1]->isEnabled());
}

QImage frmCoverage::PreviewImage() const
{
    // QImage shares its pixels until one side writes, so a caller's picture is not altered by the
    // next redraw.
    return preview_;
}

void frmCoverage::DrawCov()
{
    // A fresh copy of the relief, so the previous rings do not show through the new ones.
    preview_ = background_.copy();
    const double c = kPreviewSize / 2.0;
    const std::function<double()> random =
        PreviewRandom ? PreviewRandom : std::function<double()>([] { return QRandomGenerator::global()->generateDouble(); });
    // Points on rows d = 0..12 at (13 - d) R / 24 around the centre.
    std::array<std::array<QPointF, 73>, 13> pts{};
    for (int b = 0; b < 72; ++b) {
        const double angle = b * 5.0 * num::kDegToRad;
        // One random radius per bearing, from 36.5 to 73 pixels, shared by all rows; the rings are
        // therefore scaled copies of one ragged outline and do not cross.
        const double radius = c * (1.0 + random());
        for (int d = 0; d <= 12; ++d) {
            // With a random value of 0.5 the radius is 54.75, which puts row 0 at about 29.7
            // pixels and row 12 at about 2.3. The largest possible distance is 39.5, slightly past
            // the picture's edge, where the painter clips it.
            const double dist = (13 - d) * radius / 24.0;
            pts[size_t(d)][size_t(b)] = QPointF(std::nearbyint(c + dist * std::cos(angle)),
                                                std::nearbyint(c + dist * std::sin(angle)));
        }
    }
    // Repeats the first bearing as the 73rd point, so the quads below can use b + 1 without
    // wrapping and the ring closes at 360 degrees.
    for (auto& row : pts)
        row[72] = row[0];
    QPainter g(&preview_);
    g.setPen(Qt::NoPen);
    if (Command2[2]->isEnabled()) {
        // Solid covers the relief. Otherwise the colour's bits are ANDed with the picture, so
        // white leaves the relief as it is and darker colours tint it.
        g.setCompositionMode(Ticked(Check1[3]) ? QPainter::CompositionMode_SourceOver
                                              : QPainter::RasterOp_SourceAndDestination);
        // Thirteen rows of points bound twelve rings, each made of 72 quads between row o and row
        // o + 1.
        for (int o = 0; o < 12; ++o) {
            const int32_t colour = PolarPreviewRingColour(o, Ticked(Check10), Ticked(Check3), FillColorChoice);
            g.setBrush(QColor::fromRgb(RgbFromColorRef(colour)));
            for (int b = 0; b < 72; ++b) {
                const QPointF quad[4] = {pts[size_t(o)][size_t(b)], pts[size_t(o)][size_t(b + 1)],
                                         pts[size_t(o + 1)][size_t(b + 1)], pts[size_t(o + 1)][size_t(b)]};
                g.drawPolygon(quad, 4);
            }
        }
    }
    // The composition mode stays with the painter, so it is reset; the contour would otherwise be
    // ANDed with the picture too.
    g.setCompositionMode(QPainter::CompositionMode_SourceOver);
    g.setBrush(Qt::NoBrush);
    if (Command2[1]->isEnabled()) {
        g.setPen(QPen(QColor::fromRgb(RgbFromColorRef(ContourColorChoice)), 1));
        // Follows row 1, the border between the two outermost rings, at half of each bearing's
        // radius.
        g.drawPolygon(pts[1].data(), 73);
    }
    // Painting has to end before the image is converted for the label.
    g.end();
    Picture1->setPixmap(QPixmap::fromImage(preview_));
}

// ---- buttons

bool frmCoverage::ContourBold() const
{
    // The weight of the check box's font is the only record of the bold choice; Command1_Click
    // reads it to store Contour as 1 or 2.
    return Check1[1]->font().bold();
}

void frmCoverage::SetContourBold(bool bold)
{
    QFont f = Check1[1]->font();
    f.setBold(bold);
    Check1[1]->setFont(f);
}

void frmCoverage::Command4_Click()
{
    QFont f = Command4->font();
    // The button shows the weight a click would bring, the opposite of the current one. It takes
    // the old weight first and the contour flips after it, so swapping these steps would leave
    // both fonts alike.
    f.setBold(ContourBold());
    Command4->setFont(f);
    SetContourBold(!ContourBold());
}

void frmCoverage::Command5_Click()
{
    // Set before the call because OpenPatternViewer fills in just the file and the tilt.
    PatternView.ViewAzimuth = -2;
    OpenPatternViewer(this);
}

void frmCoverage::Command2_Click(int index)
{
    if (index == 1) {
        ContourColorChoice = int32_t(PickColor(this, quint32(ContourColorChoice)));
    } else if (Ticked(Check10) || Ticked(Check3)) {
        // Net style and rainbow have no single colour, so the scale editor opens instead. The
        // levels are computed from the boxes as they stand, before anything is stored.
        const double lo = BoxValue(Text6), hi = BoxValue(Text7);
        // S-units and field strength are handled as dBm here.
        const int unit = Option1[2]->isChecked() ? kUnitMicrovolts : kUnitDbm;
        FillLevelValues(unit, lo, hi, false, LevelValues);
        LegendKind = Ticked(Check10) ? 3 : 1;
        OpenColourScaleEditor(this, Ticked(Check10) ? GetCaptionU(Check10) : QString());
    } else {
        FillColorChoice = int32_t(PickColor(this, quint32(FillColorChoice)));
    }
    // Redrawn once the modal picker or editor has returned, so a changed colour shows at once.
    DrawCov();
}

void frmCoverage::Command1_Click()
{
    // 1., 2. A complete choice of units and net.
    const int row = Combo3->currentIndex();
    // Checked again here, although Combo2_Click already disables the button for such choices,
    // because everything below relies on two different units and a selected row.
    if (row < 0 || CentralUnit <= 0 || MobileUnit <= 0 || CentralUnit == MobileUnit)
        return;
    const int net = size_t(row) < CommonNets.size() ? CommonNets[size_t(row)] : 0;
    PlotUnits = {int16_t(CentralUnit), int16_t(MobileUnit), int16_t(net)};
    if (net <= 0)
        return;
    // 3., 4.
    double lo = BoxValue(Text6), hi = BoxValue(Text7);
    // With no button checked, CovDir keeps the value that was loaded.
    for (int i = 0; i < 3; ++i)
        if (Option2[size_t(i)]->isChecked())
            CovDir = uint8_t(i);
    // 5., 6. The receiving end of the plotted direction.
    LinkBudget(CentralUnit, MobileUnit, net);
    // Depends on the LinkBudget call just before it: the two gains compared here must belong to
    // this pair of units and this net.
    const bool central = CentralReceivesFor(CovDir, LinkResults.SystemGainAB, LinkResults.SystemGainBA);
    CentralReceives = central ? 1 : 0;
    const int receiver = central ? CentralUnit : MobileUnit;
    const int system = NetMemberSystem.Get(net, receiver);
    // A system number outside the table gives a threshold of 0, which then also serves as the
    // automatic lower limit.
    const double t = RadioSystems.InBounds(system) ? RadioSystems(system).RxThreshold : 0.0;
    // 7.-11.
    CovAntDraw = Ticked(Check4) ? 1 : 0;
    CovIndex = int16_t(Combo1->currentIndex());
    // 0 is no contour, 1 a thin and 2 a bold one, the same coding Form_Load reads back.
    Contour = int16_t(!Ticked(Check1[1]) ? 0 : ContourBold() ? 2 : 1);
    ColorContour = ContourColorChoice;
    // Only the three bits owned by this dialog are cleared and set again; other bits in AreaStyle
    // survive.
    int16_t style = int16_t(AreaStyle & ~(kAreaFill | kAreaSolid | kAreaBlur));
    style = int16_t(style | (Ticked(Check1[2]) ? kAreaFill : 0) | (Ticked(Check1[3]) ? kAreaSolid : 0)
                    | (Ticked(Check1[4]) ? kAreaBlur : 0));
    AreaStyle = style;
    int mode = 1;
    for (int i = 0; i < 4; ++i)
        if (Option1[size_t(i)]->isChecked())
            mode = i;
    ThresholdMode = int16_t(mode);
    // Zero in ColorArea selects the rainbow and makes the level table below necessary. FillColor
    // is left alone in that case, so the last plain colour is still there next time.
    if (Ticked(Check3)) {
        ColorArea = 0;
        LegendKind = 1;
    } else {
        ColorArea = FillColor = FillColorChoice;
        LegendKind = 0;
    }
    // 12. Neither area nor contour: nothing to draw, the dialog stays.
    if ((AreaStyle & kAreaFill) == 0 && Contour == 0)
        return;
    // 13. Sector and range.
    AztMin = float(std::clamp(BoxValue(Text1), 0.0, 360.0));
    AztMax = float(std::clamp(BoxValue(Text2), 0.0, 360.0));
    AztInc = float(std::clamp(BoxValue(Text3), 0.01, 45.0));
    DMax = float(std::clamp(BoxValue(Text5), 0.01, 1000.0));
    // Limited by the DMax just stored: a minimum of 8 with a maximum of 5 becomes 5. DMax is at
    // least 0.01, so the bounds given to clamp stay in order.
    DMin = float(std::clamp(BoxValue(Text8), 0.001, double(DMax)));
    // 14. Thresholds.
    CovLow = StoredThreshold(mode, lo);
    // The stored pair is in the common threshold form, while lo and hi stay in the unit of the
    // boxes for the level table.
    CovHigh = StoredThreshold(mode, hi);
    // 15. Automatic thresholds follow the receiver.
    if ((mode == kUnitDbm || mode == kUnitMicrovolts) && CovAutoset != 0) {
        // The automatic mode moves the band to the receiver's threshold and keeps its width: -107
        // and -67 span 40, so a receiver at -100 gives -100 and -60.
        const double span = double(CovHigh) - CovLow;
        CovLow = float(t);
        CovHigh = float(t + span);
        lo = CovLow;
        hi = CovHigh;
        // The shifted pair is in dBm, so it is turned back into microvolts before the levels are
        // computed in that unit.
        if (mode == kUnitMicrovolts) {
            lo = MicrovoltsOfDbm(lo);
            hi = MicrovoltsOfDbm(hi);
        }
    }
    // 16. The rainbow levels.
    if (ColorArea == 0)
        FillLevelValues(mode, lo, hi, true, LevelValues);
    // 17. The central unit's antenna.
    PatternFile = Combo1->currentText().toLower();
    // The chosen antenna becomes the central unit's own, file and both angles together; a unit
    // number outside the table is skipped.
    if (UnitAntennaFile.InBounds(CentralUnit)) {
        UnitAntennaFile(CentralUnit) = PatternFile.trimmed();
        UnitAntennaAzimuth(CentralUnit) = AntAzt;
        UnitAntennaTilt(CentralUnit) = AntElv;
    }
    // 18. Unload, then plot.
    close();
    // The run is built from the shared state and not from the controls, so it can follow the
    // closing of the dialog. Without a bound target the settings are still stored, but nothing is
    // plotted.
    if (CurrentCoverageTarget)
        PolarCoverage(PolarRunOfState(), CurrentCoverageTarget(), CurrentFeedback());
}

// ---- closing, keys and the unit converter

void frmCoverage::closeEvent(QCloseEvent* event)
{
    // Runs on each close, Cancel included. The thresholds and the direction are then still the
    // loaded ones, as only Command1_Click changes them.
    SaveIniSetting(QStringLiteral("CovLow"), SettingText(CovLow));
    SaveIniSetting(QStringLiteral("CovHigh"), SettingText(CovHigh));
    SaveIniSetting(QStringLiteral("CovDir"), SettingText(CovDir));
    SaveIniSetting(QStringLiteral("CovAntDraw"), SettingText(CovAntDraw));
    SaveIniSetting(QStringLiteral("CovIndex"), SettingText(CovIndex));
    // Taken from the box itself, so a change of the automatic mode is kept even when the dialog is
    // cancelled.
    SaveIniSetting(QStringLiteral("CovAutoset"), Ticked(Check5) ? QStringLiteral("1") : QStringLiteral("0"));
    // Accepted here without the base class: QDialog's own closeEvent calls reject, and reject in
    // this class calls close again.
    event->accept();
}

// The base version hides the dialog without a close event, and the settings would then not be
// saved.
void frmCoverage::reject()
{
    // Esc closes the dialog the same way as Cancel.
    close();
}

bool frmCoverage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        // The event type has been tested, so the static cast is valid.
        auto* e = static_cast<QMouseEvent*>(event);
        // An exact comparison: Shift together with Ctrl or Alt does not open the converter.
        if (e->modifiers() == Qt::ShiftModifier) {
            auto* box = qobject_cast<QLineEdit*>(watched);
            // The two range boxes hold kilometres and the other watched boxes angles, so each
            // group gets its own conversion kind, set before the converter opens.
            if (box == Text5 || box == Text8) {
                ConversionKind = 0;
                ShowUnitConverter(box);
            } else if (box) {
                ConversionKind = 2;
                ShowUnitConverter(box);
            }
        }
    }
    // The event is passed on in either case, so the box still finishes its own mouse handling.
    return QDialog::eventFilter(watched, event);
}
