/*
 * Lets the user choose two stations, a net they share, a band of Fresnel values and azimuth and
 * distance ranges, then starts the Fresnel plot. The constructor builds the widgets, connects them
 * and only then loads the shared plot state into them, so loading runs the same handlers as typing
 * does. Changing a station rebuilds the net list and decides whether Draw is available. Draw
 * copies the boxes into the shared state, limits them, closes the dialog and calls
 * FresnelCoverage, which takes no arguments.
 */
#include "coverage/studies/ui/frmfresnel.h"
#include "network/ui/namelists.h"

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/levelcolor.h"   // RgbFromColorRef
#include "coverage/plots/polarsetup.h"   // SingleBoxText
#include "coverage/plots/ui/coveragewindows.h"   // NewDialogButton, ShowLandIcon
#include "coverage/studies/fresnel.h"
#include "network/netmodel.h"
#include "runtime/dialogs.h"
#include "runtime/settings.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QGroupBox* NewFrame(QWidget* parent, const char* name, const char* caption)
{
    // Captions are Cyrillic and need UTF-8; object names are plain ASCII, so Latin-1 is enough for
    // them.
    auto* f = new QGroupBox(QString::fromUtf8(caption), parent);
    f->setObjectName(QString::fromLatin1(name));
    return f;
}

// A pair of number boxes under "Мінімум" and "Максимум" in a frame.
void PairRows(QGroupBox* frame, const char* lowLabel, QLineEdit*& low, const char* lowName, const char* highLabel,
              QLineEdit*& high, const char* highName)
{
    auto* g = new QGridLayout(frame);
    // low and high refer to the form's own pointers, so the boxes made here are the ones the
    // handlers read later.
    low = NewNumberBox(frame, QString::fromLatin1(lowName), 80);
    high = NewNumberBox(frame, QString::fromLatin1(highName), 80);
    g->addWidget(NewLabel(frame, QString::fromLatin1(lowLabel), QStringLiteral("Мінімум")), 0, 0);
    g->addWidget(low, 0, 1);
    g->addWidget(NewLabel(frame, QString::fromLatin1(highLabel), QStringLiteral("Максимум")), 1, 0);
    g->addWidget(high, 1, 1);
}

// Colours box red when its number lies outside lower..upper; a text that is no
// number leaves the colouring alone.
void ColourRange(QLineEdit* box, double lower, double upper)
{
    double v = 0;
    if (ReadNumber(box->text(), v))
        MarkBoxValue(box, v < lower || v > upper);
}

// The number of a box, or false when it holds none.
bool Number(const QLineEdit* box, double& v) { return ReadNumber(box->text(), v); }

}  // namespace

frmFresnel::frmFresnel(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmFresnel"));
    setWindowTitle(QStringLiteral("Покриття зони Френеля"));
    setModal(true);

    auto* units = new QGridLayout;
    const char* unitCaptions[2] = {"Центральна станція", "Мобільна станція"};
    // Index 0 is the central station and index 1 the mobile one; Combo2_Click and the loading
    // below rely on this order.
    for (int i = 0; i < 2; ++i) {
        Combo2[size_t(i)] = new QComboBox(this);
        Combo2[size_t(i)]->setObjectName(QStringLiteral("Combo2(%1)").arg(i));
        units->addWidget(NewLabel(this, QStringLiteral("Label%1").arg(4 + i), QString::fromUtf8(unitCaptions[i])), i, 0);
        units->addWidget(Combo2[size_t(i)], i, 1);
    }
    Combo3 = new QComboBox(this);
    Combo3->setObjectName(QStringLiteral("Combo3"));
    units->addWidget(NewLabel(this, QStringLiteral("Label6"), QStringLiteral("Мережа")), 2, 0);
    units->addWidget(Combo3, 2, 1);

    Frame1 = NewFrame(this, "Frame1", "Початок першої зони Френеля");
    auto* band = new QGridLayout(Frame1);
    Text1 = NewNumberBox(Frame1, QStringLiteral("Text1"), 80);
    Text2 = NewNumberBox(Frame1, QStringLiteral("Text2"), 80);
    band->addWidget(NewLabel(Frame1, QStringLiteral("Label1"), QStringLiteral("Мінімум")), 0, 0);
    band->addWidget(Text1, 0, 1);
    band->addWidget(NewLabel(Frame1, QStringLiteral("Label10"), QStringLiteral("Максимум")), 1, 0);
    band->addWidget(Text2, 1, 1);
    Shape1 = NewLabel(Frame1, QStringLiteral("Shape1"), QString());
    Shape1->setFixedSize(24, 16);
    Shape1->setAutoFillBackground(true);
    Command2 = NewDialogButton(Frame1, QStringLiteral("Command2"), QStringLiteral("Колір"));
    Check1 = NewCheck(Frame1, QStringLiteral("Check1"), QStringLiteral("Суцільне"));
    band->addWidget(Shape1, 2, 0);
    band->addWidget(Command2, 2, 1);
    band->addWidget(Check1, 3, 0, 1, 2);

    Frame3 = NewFrame(this, "Frame3", "Азимутальний діапазон");
    PairRows(Frame3, "Label7", Text5, "Text5", "Label8", Text6, "Text6");
    Frame5 = NewFrame(this, "Frame5", "Радіальний діапазон (км)");
    PairRows(Frame5, "Label3", Text3, "Text3", "Label2", Text4, "Text4");

    Command1 = NewDialogButton(this, QStringLiteral("Command1"), QStringLiteral("Малювати"));
    Command3 = NewDialogButton(this, QStringLiteral("Command3"), QStringLiteral("Скасувати"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command3);
    auto* ranges = new QHBoxLayout;
    ranges->addWidget(Frame3);
    ranges->addWidget(Frame5);
    auto* top = new QVBoxLayout(this);
    top->addLayout(units);
    top->addWidget(Frame1);
    top->addLayout(ranges);
    top->addLayout(buttons);

    // The two boxes of a pair share one check because each is the other's limit. The azimuth boxes
    // further down are independent, each tested against 0 to 360 alone.
    for (QLineEdit* box : {Text1, Text2})
        connect(box, &QLineEdit::textChanged, this, [this] { CheckBand(); });
    for (QLineEdit* box : {Text3, Text4})
        connect(box, &QLineEdit::textChanged, this, [this] { CheckDistances(); });
    for (QLineEdit* box : {Text5, Text6})
        connect(box, &QLineEdit::textChanged, this, [box] { ColourRange(box, 0, 360); });
    for (QComboBox* c : Combo2)
        connect(c, &QComboBox::currentIndexChanged, this, [this] { Combo2_Click(); });
    // The flag goes into PlotFlags as soon as the box is toggled, so closing without drawing keeps
    // the change. Colour and ranges, by contrast, wait for Draw.
    connect(Check1, &QCheckBox::toggled, this, [this](bool on) {
        PlotFlags = on ? (PlotFlags | PlotFlag::Opaque) : (PlotFlags & ~PlotFlag::Opaque);
    });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { close(); });

    // Loading.
    TranslateForm(this);
    // Added after TranslateForm, so the unit is appended to whatever title the translation has
    // left.
    Frame3->setTitle(Frame3->title() + QStringLiteral(" (") + DegreeSign + QStringLiteral(")"));
    // A setting that does not read as a number leaves the shared value as it was; 0.55 and 1.05
    // are the defaults handed to the lookup.
    double v = 0;
    if (ReadNumber(GetIniSetting(QStringLiteral("FresnelMin"), SettingText(0.55f)), v))
        FresnelMin = float(v);
    if (ReadNumber(GetIniSetting(QStringLiteral("FresnelMax"), SettingText(1.05f)), v))
        FresnelMax = float(v);
    for (QComboBox* c : Combo2) {
        FillNamesAsTheyAre(c, UnitNamesNow);
        // Keeps the reset to "nothing chosen" from running Combo2_Click.
        const QSignalBlocker quiet(c);
        c->setCurrentIndex(-1);
    }
    ListNamesAsTheyAre(Combo3, [this] { return NetRowsNow(Combo3, CommonNets); });
    SelectAllText(SingleBoxText(FresnelMin), Text1);
    SelectAllText(SingleBoxText(FresnelMax), Text2);
    SelectAllText(SingleBoxText(DMin), Text3);
    SelectAllText(SingleBoxText(DMax), Text4);
    SelectAllText(SingleBoxText(std::clamp(AztMin, 0.f, 360.f)), Text5);
    SelectAllText(SingleBoxText(std::clamp(AztMax, 0.f, 360.f)), Text6);
    // Units count from 1 and rows from 0, so unit 3 selects row 2. Unit 0 would give -1, which max
    // turns into the first row.
    Combo2[0]->setCurrentIndex(std::max(0, PlotUnits.unitA - 1));
    Combo2[1]->setCurrentIndex(std::max(0, PlotUnits.unitB - 1));
    // With an empty station list the index stays at -1 and no signal comes, so this direct call is
    // what disables Draw then.
    Combo2_Click();
    ShowSwatch(ColorArea);
    Check1->setChecked((PlotFlags & PlotFlag::Opaque) != 0);
    ShowLandIcon(this);
}

void frmFresnel::ShowSwatch(int32_t colour)
{
    QPalette pal = Shape1->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(RgbFromColorRef(colour)));
    Shape1->setPalette(pal);
    // The property keeps the colour number itself, so SwatchColour returns exactly what was set
    // without converting back from the palette.
    Shape1->setProperty("colour", colour);
}

int32_t frmFresnel::SwatchColour() const { return Shape1->property("colour").toInt(); }

// Each edit rechecks both boxes. With 0.8 as minimum and 0.5 as maximum, the first is tested
// against -1000..0.5 and the second against 0.8..1000, so both are marked. While one box holds no
// number, the other keeps its colouring.
void frmFresnel::CheckBand()
{
    double lo = 0, hi = 0;
    if (Number(Text2, hi))
        ColourRange(Text1, -1000, hi);
    if (Number(Text1, lo))
        ColourRange(Text2, lo, 1000);
}

// Works like CheckBand, with the 0.001 and 1000 limits that Draw applies. The colouring only
// warns; it does not disable Draw.
void frmFresnel::CheckDistances()
{
    double lo = 0, hi = 0;
    if (Number(Text4, hi))
        ColourRange(Text3, 0.001, hi);
    if (Number(Text3, lo))
        ColourRange(Text4, lo, 1000);
}

void frmFresnel::Combo2_Click()
{
    // Maps rows of Combo3 to net numbers, with 0 meaning no net. If the stations share nets 2 and
    // 5, it starts 2, 5, 0, and row 1 means net 5. Rows must therefore be added in step with
    // found.
    CommonNets.assign(size_t(Nets.Upper()) + 1, 0);
    const QSignalBlocker quiet(Combo3);
    Combo3->clear();
    CentralUnit = Combo2[0]->currentIndex() + 1;
    MobileUnit = Combo2[1]->currentIndex() + 1;
    int found = 0;
    if (CentralUnit >= 1 && MobileUnit >= 1) {
        int chosen = 0;
        // The bounds are tested first, so the flags are read only for existing units; both units
        // need bit 1 set.
        if (Units.InBounds(CentralUnit) && Units.InBounds(MobileUnit) && (Units(CentralUnit).flags & 1) != 0
            && (Units(MobileUnit).flags & 1) != 0) {
            for (int n = 1; n <= Nets.Upper(); ++n) {
                // A net is listed only when the 0x80 bit is set for both stations.
                if ((NetMember.Get(n, CentralUnit) & 0x80) == 0 || (NetMember.Get(n, MobileUnit) & 0x80) == 0)
                    continue;
                AddItemU(Combo3, Nets(n).name);
                CommonNets[size_t(found)] = n;
                // Keeps the last plotted net selected if it is still shared; otherwise row 0 is
                // chosen.
                if (n == PlotUnits.net)
                    chosen = found;
                ++found;
            }
        }
        // This row has no net behind it: CommonNets[0] is still 0 and found stays 0, which
        // disables Draw below.
        if (found == 0)
            AddItemU(Combo3, QStringLiteral("Немає спільної мережі"));
        Combo3->setCurrentIndex(chosen);
    }
    Command1->setEnabled(CentralUnit != MobileUnit && found > 0);
}

void frmFresnel::Command1_Click()
{
    // Repeats the button's conditions, and the row test must come before CommonNets is indexed.
    if (Combo3->currentIndex() < 0 || CentralUnit < 1 || MobileUnit < 1 || CentralUnit == MobileUnit)
        return;
    const int net = CommonNets[size_t(Combo3->currentIndex())];
    PlotUnits = {int16_t(CentralUnit), int16_t(MobileUnit), int16_t(net)};
    if (net < 1)
        return;
    ColorArea = SwatchColour();
    double a = 0, b = 0;
    // Keeps FresnelMin no higher than FresnelMax, both within -1000..1000. Entering 1.05 and 0.55
    // gives a minimum of 0.55, and the maximum then also becomes 0.55. The minimum must be set
    // first, since the maximum is raised to it. A box without a number leaves its old value.
    if (Number(Text1, a) && Number(Text2, b))
        FresnelMin = float(std::max(-1000.0, std::min(a, b)));
    if (Number(Text2, b))
        FresnelMax = std::max(FresnelMin, float(std::min(1000.0, b)));
    // Each azimuth is limited by itself and the pair is not put in order, so 350 and 20 are stored
    // as entered.
    if (Number(Text5, a))
        AztMin = float(std::clamp(a, 0.0, 360.0));
    if (Number(Text6, a))
        AztMax = float(std::clamp(a, 0.0, 360.0));
    // Same scheme as the band, but with a floor of 0.001: entering 0 and 30 stores 0.001 and 30.
    if (Number(Text3, a) && Number(Text4, b))
        DMin = float(std::max(0.001, std::min(a, b)));
    if (Number(Text4, b))
        DMax = std::max(DMin, float(std::min(1000.0, b)));
    SaveIniSetting(QStringLiteral("FresnelMin"), SettingText(FresnelMin));
    SaveIniSetting(QStringLiteral("FresnelMax"), SettingText(FresnelMax));
    // Everything the dialog supplies is in shared variables by now, and no member is touched after
    // closing.
    close();
    FresnelCoverage();
}

void frmFresnel::Command2_Click()
{
    // Changes only the swatch; ColorArea takes the colour when Draw is pressed.
    ShowSwatch(int32_t(PickColor(this, quint32(SwatchColour()))));
}
