/*
 * Builds the modal dialog that sets up an interference plot for a wanted transmitter, an
 * interfering one and a mobile unit, then starts that plot. The constructor creates the widgets,
 * connects the handlers and loads the stored values last, so loading runs the same handlers as a
 * user's input. Choosing units rebuilds the list of nets that all three share, and Draw is enabled
 * only while that list has a row. Antenna data, the ratio, the cell size and the flags go into the
 * shared plot state as they are edited, while the threshold, colours, units and delays wait for
 * Draw. Draw copies these, saves the settings, closes the dialog and only then runs the plot from
 * the shared state.
 */
#include "coverage/plots/ui/frminterference.h"
#include "network/ui/namelists.h"
#include "platform/numeric.h"   // ToWhole

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/interference.h"
#include "coverage/plots/levelcolor.h"
#include "coverage/plots/polarsetup.h"
#include "coverage/plots/ui/coveragewindows.h"
#include "geo/unitconversion.h"   // ConversionKind
#include "network/netmodel.h"
#include "radio/antenna.h"
#include "radio/linkstate.h"
#include "network/coveragesettings.h"
#include "runtime/dialogs.h"
#include "runtime/feedback.h"
#include "runtime/settings.h"
#include "runtime/ui/dialogclose.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

QLineEdit* NewBox(QWidget* parent, const char* name) { return NewNumberBox(parent, QString::fromLatin1(name), 80); }


// The number a box holds; false for a text that is no number.
bool BoxNumber(const QLineEdit* box, double& v) { return box && ReadNumber(box->text(), v); }

// The bounds test comes first because Units(unit) is read only for a valid number; unit 0, meaning
// no selection, also goes through it.
bool Placed(int unit) { return Units.InBounds(unit) && (Units(unit).flags & 1) != 0; }

bool Member(int net, int unit) { return (NetMember.Get(net, unit) & 0x80) != 0; }

// The threshold shown for a unit: the value and its pattern.
struct ShownThreshold {
    double value = 0;
    const char* pattern = "0";
};
// One number, CovLow, serves all four units, so a value that can't belong to the unit asked for is
// replaced by a default. With covLow = -107 the dBm case gives -107.0, the S-unit case gives 1 and
// the field strength case gives 50. With covLow = 9 the S-unit and field strength cases give 9,
// and the dBm case falls back to -107.
ShownThreshold ThresholdShown(int unit, float covLow)
{
    // Microvolts have no stored form of their own: Draw converts them to dBm, and this value is
    // converted back for display. Zero and positive values count as "not dBm" and become -107, and
    // -5 is clamped to -10.
    const double dbm = covLow < 0 ? std::clamp<double>(covLow, -200, -10) : -107.0;
    switch (unit) {
    case kUnitSUnits: return {covLow > 0 ? std::clamp<double>(covLow, 1, 60) : 1.0, "0"};
    case kUnitMicrovolts: return {MicrovoltsOfDbm(dbm), "0.0000"};
    case kUnitFieldStrength: return {covLow > -10 ? std::clamp<double>(covLow, -9, 200) : 50.0, "0"};
    default: return {dbm, "0.0"};
    }
}

}  // namespace

// The order of the three calls matters. ConnectHandlers needs the widgets from Build, and
// Form_Load relies on connected signals to fill the net list, the threshold box and the antenna
// boxes.
frmInterference::frmInterference(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmInterference"));
    setWindowTitle(QStringLiteral("Перешкоди радіопокриття"));
    setModal(true);
    Build();
    ConnectHandlers();
    Form_Load();
}

void frmInterference::Build()
{
    auto* top = new QGridLayout(this);
    // The two transmitters.
    auto transmitter = [this](QGroupBox*& frame, const char* frameName, const char* title, int k) {
        // frame is a reference to the member pointer, so this assignment sets Frame2 or Frame5
        // itself. The other widgets are created as locals and handed to their members at the end
        // of the lambda, because the two sides use unrelated member names.
        frame = new QGroupBox(QString::fromUtf8(title), this);
        frame->setObjectName(QString::fromLatin1(frameName));
        auto* g = new QGridLayout(frame);
        const bool first = k == 0;
        QLabel* unitLabel = NewLabel(frame, first ? QStringLiteral("Label4") : QStringLiteral("Label9"),
                                     QStringLiteral("Передавач"));
        Combo1[size_t(k)] = new QComboBox(frame);
        Combo1[size_t(k)]->setObjectName(QStringLiteral("Combo1(%1)").arg(k));
        QLabel* listLabel = NewLabel(frame, first ? QStringLiteral("Label10") : QStringLiteral("Label13"),
                                     QStringLiteral("Спрямованість антени"));
        auto* list = new QComboBox(frame);
        list->setObjectName(first ? QStringLiteral("Combo4") : QStringLiteral("Combo5"));
        QLabel* azLabel = NewLabel(frame, first ? QStringLiteral("Label5") : QStringLiteral("Label12"),
                                   QStringLiteral("Азимут"));
        QLineEdit* az = NewBox(frame, first ? "Text4" : "Text5");
        QLabel* tiltLabel = NewLabel(frame, first ? QStringLiteral("Label22") : QStringLiteral("Label21"),
                                     QStringLiteral("Кут піднесення"));
        QLineEdit* tilt = NewBox(frame, first ? "Text10" : "Text9");
        QCheckBox* outline = NewCheck(frame, first ? QStringLiteral("Check1") : QStringLiteral("Check2"),
                                      QStringLiteral("Малювати спрямованість"));
        QPushButton* viewer = NewDialogButton(frame, first ? QStringLiteral("Command4") : QStringLiteral("Command5"),
                                        QStringLiteral("Показати спрямованість"));
        QLabel* offsetLabel = NewLabel(frame, first ? QStringLiteral("Label18") : QStringLiteral("Label20"),
                                       QStringLiteral("Час зльоту (сек)"));
        QLineEdit* offset = NewBox(frame, first ? "Text7" : "Text8");
        g->addWidget(unitLabel, 0, 0);
        g->addWidget(Combo1[size_t(k)], 0, 1);
        g->addWidget(listLabel, 1, 0);
        g->addWidget(list, 1, 1);
        g->addWidget(azLabel, 2, 0);
        g->addWidget(az, 2, 1);
        g->addWidget(tiltLabel, 3, 0);
        g->addWidget(tilt, 3, 1);
        g->addWidget(outline, 4, 0);
        g->addWidget(viewer, 4, 1);
        g->addWidget(offsetLabel, 5, 0);
        g->addWidget(offset, 5, 1);
        if (first) {
            Label4 = unitLabel, Label10 = listLabel, Combo4 = list, Label5 = azLabel, Text4 = az;
            Label22 = tiltLabel, Text10 = tilt, Check1 = outline, Command4 = viewer, Label18 = offsetLabel;
            Text7 = offset;
        } else {
            Label9 = unitLabel, Label13 = listLabel, Combo5 = list, Label12 = azLabel, Text5 = az;
            Label21 = tiltLabel, Text9 = tilt, Check2 = outline, Command5 = viewer, Label20 = offsetLabel;
            Text8 = offset;
        }
    };
    transmitter(Frame2, "Frame2", "Бажаний", 0);
    transmitter(Frame5, "Frame5", "Джерело завад", 1);
    top->addWidget(Frame2, 0, 0);
    top->addWidget(Frame5, 0, 1);

    // The mobile unit, the net and the drawing options.
    Frame6 = new QGroupBox(QStringLiteral("Мобільний"), this);
    Frame6->setObjectName(QStringLiteral("Frame6"));
    auto* m = new QGridLayout(Frame6);
    Label16 = NewLabel(Frame6, QStringLiteral("Label16"), QStringLiteral("Мобільна приймальна станція"));
    Combo1[2] = new QComboBox(Frame6);
    Combo1[2]->setObjectName(QStringLiteral("Combo1(2)"));
    Label7 = NewLabel(Frame6, QStringLiteral("Label7"), QStringLiteral("У мережі"));
    Combo6 = new QComboBox(Frame6);
    Combo6->setObjectName(QStringLiteral("Combo6"));
    Label1 = NewLabel(Frame6, QStringLiteral("Label1"), QString());
    Check8 = NewCheck(Frame6, QStringLiteral("Check8"), QStringLiteral("Використовувати параметри антени в мережі"));
    Check6 = NewCheck(Frame6, QStringLiteral("Check6"), QStringLiteral("Малювати фон"));
    Check7 = NewCheck(Frame6, QStringLiteral("Check7"), QStringLiteral("Маленька"));
    Check4 = NewCheck(Frame6, QStringLiteral("Check4"), QStringLiteral("Суцільне"));
    m->addWidget(Label16, 0, 0);
    m->addWidget(Combo1[2], 0, 1);
    m->addWidget(Label7, 1, 0);
    m->addWidget(Combo6, 1, 1);
    m->addWidget(Label1, 2, 0, 1, 2);
    m->addWidget(Check8, 3, 0, 1, 2);
    m->addWidget(Check6, 4, 0);
    m->addWidget(Check7, 4, 1);
    m->addWidget(Check4, 5, 0);
    top->addWidget(Frame6, 1, 0);

    // Criteria.
    Frame4 = new QGroupBox(
        QStringLiteral("Покриття на основі необхідного відношення сигнал/шум (С/Ш) або прийнятної затримки часу "),
        this);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    auto* c = new QGridLayout(Frame4);
    Label11 = NewLabel(Frame4, QStringLiteral("Label11"), QStringLiteral("Мінімальний сигнал ( >= )"));
    Text1 = NewBox(Frame4, "Text1");
    c->addWidget(Label11, 0, 0);
    c->addWidget(Text1, 0, 1);
    // The index is the unit mode used throughout: 0 S-units, 1 dBm, 2 microvolts, 3 field
    // strength. The last two captions stay empty here and are set in Form_Load from MicrovoltUnit.
    const char* unitsText[4] = {"S-Unit", "dBm", "", ""};
    auto* units = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        Option1[size_t(i)] = new QRadioButton(QString::fromUtf8(unitsText[i]), Frame4);
        Option1[size_t(i)]->setObjectName(QStringLiteral("Option1(%1)").arg(i));
        // The filter lets Escape close the dialog while one of these buttons has the focus.
        Option1[size_t(i)]->installEventFilter(this);
        units->addWidget(Option1[size_t(i)]);
    }
    c->addLayout(units, 1, 0, 1, 3);
    Label14 = NewLabel(Frame4, QStringLiteral("Label14"), QStringLiteral("Мінімальний С/Ш (дБ)"));
    Text2 = NewBox(Frame4, "Text2");
    Check3 = NewCheck(Frame4, QStringLiteral("Check3"), QStringLiteral("Затримка"));
    Label8 = NewLabel(Frame4, QStringLiteral("Label8"), QStringLiteral("Максимальна затримка (сек)"));
    Text6 = NewBox(Frame4, "Text6");
    Label6 = NewLabel(Frame4, QStringLiteral("Label6"), QStringLiteral("Точність (пікселі)"));
    Text3 = NewBox(Frame4, "Text3");
    c->addWidget(Label14, 2, 0);
    c->addWidget(Text2, 2, 1);
    c->addWidget(Check3, 3, 0);
    c->addWidget(Label8, 4, 0);
    c->addWidget(Text6, 4, 1);
    c->addWidget(Label6, 5, 0);
    c->addWidget(Text3, 5, 1);
    const char* colourTexts[3] = {"Необхідний С/Ш досягнуто", "Необхідний С/Ш не досягнуто",
                                  "С/Ш незадовільний, але з прийнятною затримкою"};
    const char* colourLabels[3] = {"Label19", "Label2", "Label3"};
    // The grid order differs from the index order: index 2, the delay colour, goes in row 7
    // between index 0 in row 6 and index 1 in row 8. The indices themselves must stay, since
    // Command1_Click and Draw use them to tell the colours apart.
    const int rowOf[3] = {6, 8, 7};
    for (int i = 0; i < 3; ++i) {
        Shape1[size_t(i)] = new QFrame(Frame4);
        Shape1[size_t(i)]->setObjectName(QStringLiteral("Shape1(%1)").arg(i));
        Shape1[size_t(i)]->setFrameShape(QFrame::Box);
        Shape1[size_t(i)]->setFixedSize(24, 16);
        // SetShapeColour changes only the palette's Window colour, which a plain frame paints only
        // when it fills its own background.
        Shape1[size_t(i)]->setAutoFillBackground(true);
        Command1[size_t(i)] = NewDialogButton(Frame4, QStringLiteral("Command1(%1)").arg(i), QStringLiteral("Колір"));
        QLabel* l = NewLabel(Frame4, QString::fromLatin1(colourLabels[i]), QString::fromUtf8(colourTexts[i]));
        (i == 0 ? Label19 : i == 1 ? Label2 : Label3) = l;
        c->addWidget(Shape1[size_t(i)], rowOf[i], 0);
        c->addWidget(Command1[size_t(i)], rowOf[i], 1);
        c->addWidget(l, rowOf[i], 2);
    }
    Label17 = NewLabel(Frame4, QStringLiteral("Label17"), QStringLiteral("Без кольору"));
    Label15 = NewLabel(Frame4, QStringLiteral("Label15"), QStringLiteral("Мінімум сигналу не досягнутий"));
    c->addWidget(Label17, 9, 0, 1, 2);
    c->addWidget(Label15, 9, 2);
    top->addWidget(Frame4, 1, 1);

    // Area and buttons.
    Frame3 = new QGroupBox(QStringLiteral("Режим"), this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    auto* a = new QHBoxLayout(Frame3);
    Option3[0] = new QRadioButton(QStringLiteral("Все зображення"), Frame3);
    Option3[0]->setObjectName(QStringLiteral("Option3(0)"));
    Option3[1] = new QRadioButton(QStringLiteral("Вибір"), Frame3);
    Option3[1]->setObjectName(QStringLiteral("Option3(1)"));
    a->addWidget(Option3[0]);
    a->addWidget(Option3[1]);
    Command2 = NewDialogButton(this, QStringLiteral("Command2"), QStringLiteral("Малювати"));
    Command3 = NewDialogButton(this, QStringLiteral("Command3"), QStringLiteral("Скасувати"));
    Command6 = NewDialogButton(this, QStringLiteral("Command6"), QStringLiteral("Переставити"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Frame3);
    bottom->addStretch();
    bottom->addWidget(Command6);
    bottom->addWidget(Command2);
    bottom->addWidget(Command3);
    top->addLayout(bottom, 2, 0, 1, 2);

    // The delay-only controls start hidden, the swap button shown.
    for (QWidget* w : std::initializer_list<QWidget*>{Text6, Label8, Text7, Label18, Text8, Label20, Shape1[2],
                                                      Command1[2], Label3})
        w->setVisible(false);
    // No handler is connected yet, so this tick doesn't touch UseSelection; Form_Load sets that
    // value later.
    Option3[0]->setChecked(true);
    Option3[1]->setEnabled(false);
}

void frmInterference::ConnectHandlers()
{
    for (int k = 0; k < 3; ++k)
        connect(Combo1[size_t(k)], &QComboBox::currentIndexChanged, this, [this] { Combo1_Click(); });
    connect(Combo6, &QComboBox::currentIndexChanged, this, [this] { Combo6_Click(); });
    connect(Combo4, &QComboBox::currentIndexChanged, this, [this] { PatternChosen(0); });
    connect(Combo5, &QComboBox::currentIndexChanged, this, [this] { PatternChosen(1); });
    for (int i = 0; i < 4; ++i)
        connect(Option1[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            // toggled also fires for the button that is switched off, so only the one switched on
            // may refill the threshold box.
            if (on)
                Option1_Click(i);
        });
    // UseSelection is -1 for the selected area and 0 for the whole picture.
    connect(Option3[0], &QRadioButton::toggled, this, [](bool on) {
        if (on)
            UseSelection = 0;
    });
    connect(Option3[1], &QRadioButton::toggled, this, [](bool on) {
        if (on)
            UseSelection = -1;
    });
    connect(Text1, &QLineEdit::textChanged, this, [this] {
        // The limits are looked up at each edit, so they follow the unit chosen at that moment.
        // The result of CheckRange isn't stored here: CovLow changes only in Draw, and until then
        // Option1_Click can still show the stored threshold in another unit.
        const int unit = SelectedUnitMode();
        const double lo[4] = {1, -200, 1e-20, -9}, hi[4] = {60, -10, 1e20, 200};
        CheckRange(lo[unit], hi[unit], Text1);
    });
    connect(Text2, &QLineEdit::textChanged, this, [this] { IntfSI = float(CheckRange(-500, 500, Text2)); });
    connect(Text3, &QLineEdit::textChanged, this,
            [this] { CombSize = ToWhole<int16_t>(CheckRange(1, 50, Text3)); });
    // The box writes to whichever unit its side's list shows when the text changes, not the one
    // shown when it was connected. Filling the box from code therefore also writes to that unit,
    // so the list must already show the right unit.
    auto azimuthBox = [this](QLineEdit* box, int k) {
        connect(box, &QLineEdit::textChanged, this, [this, box, k] {
            const double v = CheckRange(0, 359.999, box);
            // List rows count from 0 and units from 1: row 4 is unit 5, and an empty selection
            // (-1) gives 0, which is left to the bounds test.
            const int u = Combo1[size_t(k)]->currentIndex() + 1;
            if (UnitAntennaAzimuth.InBounds(u))
                UnitAntennaAzimuth(u) = float(v);
        });
    };
    auto tiltBox = [this](QLineEdit* box, int k) {
        connect(box, &QLineEdit::textChanged, this, [this, box, k] {
            const double v = CheckRange(-90, 90, box);
            const int u = Combo1[size_t(k)]->currentIndex() + 1;
            if (UnitAntennaTilt.InBounds(u))
                UnitAntennaTilt(u) = float(v);
        });
    };
    azimuthBox(Text4, 0);
    azimuthBox(Text5, 1);
    tiltBox(Text10, 0);
    tiltBox(Text9, 1);
    auto outlineBox = [this](QCheckBox* box, int k) {
        connect(box, &QCheckBox::toggled, this, [this, k](bool on) {
            const int u = Combo1[size_t(k)]->currentIndex() + 1;
            // Only the bit with value 2 belongs to this box and the others are kept: 5 becomes 7
            // when ticked, and 7 becomes 5 when unticked.
            if (UnitSelected.InBounds(u))
                UnitSelected(u) = int16_t(on ? (UnitSelected(u) | 2) : (UnitSelected(u) & ~2));
        });
    };
    outlineBox(Check1, 0);
    outlineBox(Check2, 1);
    auto flag = [](int bit, bool on) { PlotFlags = int16_t(on ? (PlotFlags | bit) : (PlotFlags & ~bit)); };
    connect(Check4, &QCheckBox::toggled, this, [flag](bool on) { flag(PlotFlag::Opaque, on); });
    // This flag is inverted: a ticked box means the background is drawn, so it clears
    // NoBackground. Form_Load reads it back with the same inversion.
    connect(Check6, &QCheckBox::toggled, this, [flag](bool on) { flag(PlotFlag::NoBackground, !on); });
    connect(Check7, &QCheckBox::toggled, this, [flag](bool on) { flag(PlotFlag::Small, on); });
    connect(Check8, &QCheckBox::toggled, this, [this] { Check8_Click(); });
    connect(Check3, &QCheckBox::toggled, this, [this] { Check3_Click(); });
    for (int i = 0; i < 3; ++i)
        connect(Command1[size_t(i)], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { close(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    // These four boxes open the unit converter on a Shift-click, which eventFilter handles.
    for (QLineEdit* box : {Text4, Text10, Text5, Text9})
        box->installEventFilter(this);
}

// ---- loading

void frmInterference::Form_Load()
{
    // 1.-3. Texts, the unit captions and the degree suffixes.
    TranslateForm(this);
    // These captions and the degree suffixes below come after TranslateForm, which works on the
    // texts Build gave the widgets. The suffix is appended to the present text, so running this
    // part twice would add it twice.
    SetCaptionU(Option1[2], MicrovoltUnit);
    SetCaptionU(Option1[3], QStringLiteral("dB") + MicrovoltUnit + QStringLiteral("/m"));
    const QString degree = QStringLiteral(" (") + DegreeSign + QStringLiteral(")");
    Label12->setText(Label12->text() + degree);
    Label21->setText(Label21->text() + degree);
    // The first transmitter's labels copy the finished texts of the second, so both sides read
    // alike and the suffix is not added again.
    Label5->setText(Label12->text());
    Label22->setText(Label21->text());

    // 4. The dialog's settings.
    auto number = [](const char* key, const char* def) {
        return CheckRangeValue(GetIniSetting(QString::fromLatin1(key), QString::fromLatin1(def)));
    };
    // Rounding and clamping come before the narrowing casts, so a stored number that is too large
    // still fits its type: 40000 for IntfUnit becomes 32767.
    auto whole = [](double v, double lo, double hi) { return std::clamp(std::nearbyint(v), lo, hi); };
    // CovLow has to be read before a threshold button is checked below. Build leaves all four
    // buttons unchecked, so that check fires toggled, and Option1_Click fills Text1 from CovLow.
    CovLow = float(number("CovLow", "-107"));
    IntfUnit = int16_t(whole(number("IntfUnit", "3"), -32768, 32767));
    IntfSI = float(number("IntfSI", "10"));
    IntfAD = float(number("IntfAD", "0"));
    IntfColor = int32_t(whole(number("IntfColor", "255"), -2147483648.0, 2147483647.0));
    IntfADcol = int32_t(whole(number("IntfADcol", "65535"), -2147483648.0, 2147483647.0));
    IntfTO1 = float(number("IntfTO1", "0"));
    IntfTO2 = float(number("IntfTO2", "0"));

    // 5. The threshold unit shows CovLow.
    Option1[size_t(std::clamp<int>(ThresholdMode, 0, 3))]->setChecked(true);

    // 6.-8. The unit, net and antenna lists.
    for (QComboBox* c : Combo1) {
        FillNamesAsTheyAre(c, UnitNamesNow);
        // The lists must start at -1 for the selections in step 9 to count as changes. If a list
        // already stood at row 0, choosing unit 1 would emit no signal and Combo1_Click would not
        // run. The blocker keeps the reset itself silent.
        const QSignalBlocker block(c);
        c->setCurrentIndex(-1);
    }
    {
        const QSignalBlocker block(Combo6);
        for (const QString& name : NetNamesNow())
            AddItemU(Combo6, name);
        Combo6->setCurrentIndex(-1);
        // Filled with every net here and with the nets the three units share
        // on a choice (CommonNets from 1).
        ListNamesAsTheyAre(Combo6, [this] {
            // Translates a row of the net list into a net number. After a choice with shared nets
            // 2 and 5, CommonNets begins 0, 2, 5, so row 1 is net 5. While CommonNets has no entry
            // for the row, the list holds every net in order and row 1 is net 2.
            return NetRowsNow(Combo6, [this](int row) {
                return size_t(row) + 1 < CommonNets.size() && CommonNets[size_t(row) + 1] != 0
                           ? CommonNets[size_t(row) + 1]
                           : row + 1;
            });
        });
    }
    for (QComboBox* list : {Combo4, Combo5}) {
        // Without the blocker, filling the list would run PatternChosen, which writes the list's
        // current text into the unit's antenna file.
        const QSignalBlocker block(list);
        FillAntennaList([list](const QString& name) { AddItemU(list, name); });
        list->setCurrentIndex(-1);
    }

    // 9. The units; a number outside the lists leaves its list without a selection.
    auto select = [](QComboBox* c, int unit) {
        // Unit 0 or a negative number lands on row 0, the first unit. Only a number beyond the end
        // leaves the list at -1: with 5 rows, unit 9 gives row 8 and nothing is selected.
        const int row = std::max(0, unit - 1);
        if (row < c->count())
            c->setCurrentIndex(row);
    };
    // Each selection that changes a list runs Combo1_Click. The first two calls still find a list
    // without a unit and report no shared net; the third sees all three units and fills the net
    // list, with PlotUnits.net preselected if it is shared.
    select(Combo1[0], PlotUnits.unitA);
    select(Combo1[1], IntfUnit);
    select(Combo1[2], PlotUnits.unitB);

    // 10. Ratio and cell size.
    SelectAllText(SingleBoxText(std::clamp<double>(IntfSI, -50, 50)), Text2);
    SelectAllText(QString::number(CombSize), Text3);

    // 11. Colours.
    SetShapeColour(0, ColorArea);
    SetShapeColour(1, IntfColor);
    SetShapeColour(2, IntfADcol);

    // 12. The area: the selection when the picture shows one.
    bool hasSelection = false;
    // Both the target provider and its selection callback can be unset, so each is tested before
    // it is called. The rectangle is discarded, as only the existence of a selection matters here.
    if (CurrentCoverageTarget) {
        const CoverageTarget t = CurrentCoverageTarget();
        double l = 0, tp = 0, w = 0, h = 0;
        hasSelection = t.selection && t.selection(l, tp, w, h);
    }
    if (hasSelection) {
        Option3[1]->setEnabled(true);
        // Checking this button fires its handler, which sets UseSelection to -1. The other branch
        // sets 0 directly, because "Все зображення" has been checked since Build and would emit no
        // signal.
        Option3[1]->setChecked(true);
    } else {
        UseSelection = 0;
    }

    // 13., 14. Delay values and mode.
    SelectAllText(SingleBoxText(IntfAD), Text6);
    SelectAllText(SingleBoxText(IntfTO1), Text7);
    SelectAllText(SingleBoxText(IntfTO2), Text8);
    // IntfAD also records whether delay mode was on, since Draw stores 0 when it was off. At 0 the
    // box stays unticked, Check3_Click does not run, and the hidden state set up in Build stands.
    if (IntfAD > 0)
        Check3->setChecked(true);

    // 15. The flag boxes.
    Check6->setChecked((PlotFlags & PlotFlag::NoBackground) == 0);
    Check7->setChecked((PlotFlags & PlotFlag::Small) != 0);
    // Ticking this runs Check8_Click and through it ApplyNetAntennas, so the units and the net
    // must already be selected, as step 9 has done.
    Check8->setChecked((PlotFlags & PlotFlag::NetAntenna) != 0);
    Check4->setChecked((PlotFlags & PlotFlag::Opaque) != 0);

    // 16.
    ShowLandIcon(this);
}

// ---- units, nets and antennas

void frmInterference::Combo1_Click()
{
    // Slot 0 is never filled, so row r of Combo6 corresponds to CommonNets[r + 1], and 0 means no
    // net. The size allows for every net being shared, and max keeps it at least 1 when there are
    // no nets.
    CommonNets.assign(size_t(std::max(0, Nets.Upper()) + 1), 0);
    {
        // Clearing changes the current row. Blocked, it can't start Combo6_Click while CommonNets
        // is still all zero.
        const QSignalBlocker block(Combo6);
        Combo6->clear();
    }
    // These three members mirror the lists as unit numbers, with 0 for no selection.
    // ShowTransmitterAntennas and Draw read them, so they are refreshed before either can use
    // them.
    WantedUnit = Combo1[0]->currentIndex() + 1;
    InterferingUnit = Combo1[1]->currentIndex() + 1;
    MobileUnit = Combo1[2]->currentIndex() + 1;
    int count = 0, chosen = 0;
    const int a = WantedUnit, b = InterferingUnit, m = MobileUnit;
    // A shared net is looked for only among three different units; the same unit in two lists
    // leaves count at 0 and disables Draw.
    if (a >= 1 && b >= 1 && m >= 1 && a != b && a != m && b != m) {
        if (Placed(a) && Placed(b) && Placed(m)) {
            const QSignalBlocker block(Combo6);
            for (int n = 1; n <= Nets.Upper(); ++n) {
                if (!Member(n, a) || !Member(n, b) || !Member(n, m))
                    continue;
                AddItemU(Combo6, Nets(n).name.trimmed());
                // chosen takes the row before count grows, while CommonNets is filled after it.
                // With shared nets 2 and 5 and PlotUnits.net at 5, chosen is 1, CommonNets[1] is 2
                // and CommonNets[2] is 5. If the earlier net is no longer shared, chosen stays 0
                // and the first row is taken.
                if (n == PlotUnits.net)
                    chosen = count;
                ++count;
                CommonNets[size_t(count)] = n;
            }
            // Adding the first item to an empty combo box selects it. Going back to -1 makes the
            // later selection of row 0 a real change, so Combo6_Click runs for it too.
            Combo6->setCurrentIndex(-1);
        }
        // If this changes the tick, the toggled handler writes the same bit back to the same unit,
        // because the list already shows it.
        Check1->setChecked(UnitSelected.InBounds(a) && (UnitSelected(a) & 2) != 0);
        Check2->setChecked(UnitSelected.InBounds(b) && (UnitSelected(b) & 2) != 0);
    }
    if (count > 0) {
        Label1->setText(QString::number(count) + QStringLiteral(" загальна мережа(і)"));
        Combo6->setCurrentIndex(chosen);
        Command2->setEnabled(true);
    } else {
        Label1->setText(QStringLiteral("Немає спільної мережі"));
        Command2->setEnabled(false);
    }
    // Comes last because selecting a net above may just have replaced the units' antenna data with
    // that of the net.
    ShowTransmitterAntennas();
}

void frmInterference::Combo6_Click()
{
    if (Ticked(Check8))
        ApplyNetAntennas();
}

void frmInterference::ApplyNetAntennas()
{
    const int row = Combo6->currentIndex();
    // With no row, or a row outside CommonNets, net is 0: the units' data stays as it is and only
    // the display is refreshed.
    const int net = row >= 0 && size_t(row + 1) < CommonNets.size() ? CommonNets[size_t(row + 1)] : 0;
    if (net > 0) {
        // Goes through all units, not just the three chosen ones. A unit for which NetAntennaOf
        // returns false keeps its own values. The overwritten values aren't kept anywhere here, so
        // unticking Check8 doesn't bring them back.
        for (int u = 1; u <= Units.Upper(); ++u) {
            NetAntenna a;
            if (!NetAntennaOf(net, u, false, a) || !UnitAntennaFile.InBounds(u))
                continue;
            UnitAntennaFile(u) = a.file;
            UnitAntennaAzimuth(u) = a.azimuth;
            UnitAntennaTilt(u) = a.tilt;
        }
    }
    ShowTransmitterAntennas();
}

void frmInterference::ShowAntenna(int unit, QComboBox* list, QLineEdit* azimuth, QLineEdit* tilt)
{
    // unit must be the one selected in the list of the same side, because PatternChosen and the
    // text handlers find their unit through Combo1 and not through this argument.
    if (!UnitAntennaFile.InBounds(unit))
        return;
    // Copied before the list moves: passing through row 0 makes PatternChosen overwrite
    // UnitAntennaFile(unit), and the search below still needs the original name. If no row
    // matches, the unit is left with the pattern of row 0.
    const QString file = UnitAntennaFile(unit).trimmed().toLower();
    const float az = UnitAntennaAzimuth(unit), el = UnitAntennaTilt(unit);
    // Row 0 first (the unit then has "omni.ant"), then the row of its own file.
    if (list->currentIndex() == 0)
        PatternChosen(list == Combo4 ? 0 : 1);
    else
        list->setCurrentIndex(0);
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemText(i).toLower() != file)
            continue;
        // Setting the row that is already current emits no signal, so PatternChosen is called
        // directly to store the file and update the boxes' visibility.
        if (list->currentIndex() == i)
            PatternChosen(list == Combo4 ? 0 : 1);
        else
            list->setCurrentIndex(i);
        // Changing these texts writes the numbers back to the unit through the handlers, as they
        // read in the box.
        SelectAllText(SingleBoxText(az), azimuth);
        SelectAllText(SingleBoxText(el), tilt);
        return;
    }
}

void frmInterference::ShowTransmitterAntennas()
{
    if (WantedUnit >= 1)
        ShowAntenna(WantedUnit, Combo4, Text4, Text10);
    if (InterferingUnit >= 1)
        ShowAntenna(InterferingUnit, Combo5, Text5, Text9);
}

void frmInterference::PatternChosen(int k)
{
    QComboBox* list = k == 0 ? Combo4 : Combo5;
    const int u = Combo1[size_t(k)]->currentIndex() + 1;
    // With no row selected, currentText would be empty and would replace the unit's file name.
    if (!UnitAntennaFile.InBounds(u) || list->currentIndex() < 0)
        return;
    UnitAntennaFile(u) = list->currentText();
    // An isotropic antenna has no direction to aim, so its azimuth and elevation boxes are hidden
    // along with their labels.
    const bool directed = list->currentText().toLower() != QLatin1String(kIsotropicAntenna);
    const std::array<QWidget*, 4> boxes = k == 0 ? std::array<QWidget*, 4>{Text4, Text10, Label5, Label22}
                                                 : std::array<QWidget*, 4>{Text5, Text9, Label12, Label21};
    for (QWidget* w : boxes)
        w->setVisible(directed);
}

// ---- modes and thresholds

void frmInterference::Check3_Click()
{
    // In delay mode the two transmitters are numbered instead of being wanted and interfering, so
    // the swap button disappears and the delay controls, including the third colour, take effect.
    const bool delay = Ticked(Check3);
    Command6->setVisible(!delay);
    for (QWidget* w : std::initializer_list<QWidget*>{Label8, Text6, Label3, Shape1[2], Command1[2], Text7, Text8,
                                                      Label18, Label20})
        w->setVisible(delay);
    Frame2->setTitle(delay ? QStringLiteral("Передавач № 1") : QStringLiteral("Бажаний"));
    Frame5->setTitle(delay ? QStringLiteral("Передавач № 2") : QStringLiteral("Джерело завад"));
}

void frmInterference::Check8_Click()
{
    const bool fromNet = Ticked(Check8);
    // While the net supplies the antennas, manual entry is locked. The closing call to
    // Combo6_Click applies the selected net at once after a tick; after an untick it does nothing,
    // and the units keep the values they have.
    for (QWidget* w : std::initializer_list<QWidget*>{Combo4, Combo5, Text4, Text10, Text5, Text9})
        w->setEnabled(!fromNet);
    PlotFlags = int16_t(fromNet ? (PlotFlags | PlotFlag::NetAntenna) : (PlotFlags & ~PlotFlag::NetAntenna));
    Combo6_Click();
}

int frmInterference::SelectedUnitMode() const
{
    // If no button is checked, the mode falls back to dBm, so callers can use the result as an
    // index from 0 to 3.
    for (int i = 0; i < 4; ++i)
        if (Option1[size_t(i)]->isChecked())
            return i;
    return kUnitDbm;
}

void frmInterference::Option1_Click(int index)
{
    // Starts from the stored CovLow and not from the text in the box, so a number typed under one
    // unit is neither converted nor kept when another unit is chosen.
    const ShownThreshold s = ThresholdShown(index, CovLow);
    Text1->setText(BoxNumberText(s.value, QString::fromLatin1(s.pattern)));
    SelectAllText(Text1->text(), Text1);
}

// ---- colours, viewer, swap

void frmInterference::SetShapeColour(int index, int32_t colour)
{
    // shapeColour_ is a working copy: the shared colours change only in Draw, so closing without
    // drawing drops the picked ones. The stored number has red in its lowest byte and is converted
    // only for painting, so 255 shows as red.
    shapeColour_[size_t(index)] = colour;
    QPalette p = Shape1[size_t(index)]->palette();
    p.setColor(QPalette::Window, QColor::fromRgb(RgbFromColorRef(colour)));
    Shape1[size_t(index)]->setPalette(p);
}

void frmInterference::Command1_Click(int index)
{
    SetShapeColour(index, int32_t(PickColor(this, quint32(shapeColour_[size_t(index)]))));
}

void frmInterference::OpenViewer(int unit, QLineEdit* azimuth, QLineEdit* tilt, QComboBox* list)
{
    // A box that holds no number leaves AntAzt or AntElv at its previous value; the rest are
    // clamped to the viewer's ranges.
    double v = 0;
    if (BoxNumber(azimuth, v))
        AntAzt = float(std::clamp(v, 0.0, 360.0));
    if (BoxNumber(tilt, v))
        AntElv = float(std::clamp(v, -90.0, 90.0));
    PatternFile = list->currentText().toLower();
    const int system = NetMemberSystem.Get(PlotUnits.net, unit);
    // A system number out of range leaves PathGainA unchanged.
    if (RadioSystems.InBounds(system))
        LinkResults.PathGainA = RadioSystems(system).AntennaGain;
    PatternView.ViewAzimuth = -2;
    OpenPatternViewer(this);
}

void frmInterference::Command4_Click() { OpenViewer(Combo1[0]->currentIndex() + 1, Text4, Text10, Combo4); }

void frmInterference::Command5_Click() { OpenViewer(Combo1[1]->currentIndex() + 1, Text5, Text9, Combo5); }

void frmInterference::Command6_Click()
{
    // Both rows are read before either list moves, or the second assignment would copy the first
    // back. With rows 2 and 5, the lists briefly both show 5; Combo1_Click then finds equal units,
    // empties the net list and disables Draw. The second change rebuilds the list and selects
    // PlotUnits.net if shared, otherwise the first row.
    const int a = Combo1[0]->currentIndex(), b = Combo1[1]->currentIndex();
    Combo1[0]->setCurrentIndex(b);
    Combo1[1]->setCurrentIndex(a);
}

// ---- Draw

void frmInterference::Command2_Click()
{
    // 1.
    if (Combo6->count() == 0 || !Command2->isEnabled())
        return;
    // 2., 3. The threshold in its unit.
    const int mode = SelectedUnitMode();
    ThresholdMode = int16_t(mode);
    double v = 0;
    // Text that is no number keeps the previous CovLow. Microvolts are stored as dBm, the form
    // ThresholdShown expects when it converts them back.
    if (BoxNumber(Text1, v)) {
        switch (mode) {
        case kUnitSUnits: CovLow = float(std::clamp(v, 1.0, 60.0)); break;
        case kUnitMicrovolts: CovLow = float(DbmOfMicrovolts(v)); break;
        case kUnitFieldStrength: CovLow = float(std::clamp(v, -9.0, 200.0)); break;
        default: CovLow = float(std::clamp(v, -200.0, -10.0)); break;
        }
    }
    // 4. Colours.
    ColorArea = shapeColour_[0];
    IntfColor = shapeColour_[1];
    IntfADcol = shapeColour_[2];
    // 5. Units and net.
    const int row = Combo6->currentIndex();
    const int net = row >= 0 && size_t(row + 1) < CommonNets.size() ? CommonNets[size_t(row + 1)] : 0;
    // unitA is the wanted transmitter and unitB the mobile unit, the same mapping Form_Load uses
    // for the lists. The interferer has no place in PlotUnits and goes into IntfUnit.
    PlotUnits = {int16_t(WantedUnit), int16_t(MobileUnit), int16_t(net)};
    IntfUnit = int16_t(InterferingUnit);
    // 6. Delay values, only in delay mode.
    if (Ticked(Check3)) {
        // Negative delays become 0, and a box without a number keeps the earlier value.
        if (BoxNumber(Text6, v))
            IntfAD = float(std::max(0.0, v));
        if (BoxNumber(Text7, v))
            IntfTO1 = float(std::max(0.0, v));
        if (BoxNumber(Text8, v))
            IntfTO2 = float(std::max(0.0, v));
    } else {
        // The zero tells the next Form_Load to leave delay mode off. The two time offsets keep
        // their values for the next use.
        IntfAD = 0;
    }
    // 7. The settings, in their order.
    SaveIniSetting(QStringLiteral("CovLow"), SettingText(CovLow));
    // These are the keys Form_Load reads back when the dialog opens. The threshold mode, the cell
    // size and the plot flags are not among them.
    SaveIniSetting(QStringLiteral("IntfUnit"), SettingText(IntfUnit));
    SaveIniSetting(QStringLiteral("IntfColor"), SettingText(qint64(IntfColor)));
    SaveIniSetting(QStringLiteral("IntfSI"), SettingText(IntfSI));
    SaveIniSetting(QStringLiteral("IntfAD"), SettingText(IntfAD));
    SaveIniSetting(QStringLiteral("IntfADcol"), SettingText(qint64(IntfADcol)));
    SaveIniSetting(QStringLiteral("IntfTO1"), SettingText(IntfTO1));
    SaveIniSetting(QStringLiteral("IntfTO2"), SettingText(IntfTO2));
    // 8. Unload, then plot.
    close();
    // Everything the run needs is in the shared state by now, and no member of the dialog is used
    // after close(). Without a coverage target the settings are still saved, but nothing is
    // plotted.
    if (CurrentCoverageTarget)
        InterferenceCoverage(InterferenceRunOfState(), CurrentCoverageTarget(), CurrentFeedback());
}

// ---- closing, keys and the unit converter

void frmInterference::reject()
{
    // QDialog turns Escape into reject(); the override sends it through the shared closing helper
    // instead of the base implementation.
    RejectByClosing(this);
}

bool frmInterference::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* e = static_cast<QMouseEvent*>(event);
        auto* box = qobject_cast<QLineEdit*>(watched);
        // The comparison is exact, so Shift together with Ctrl or Alt doesn't open the converter.
        // The cast gives null for the radio buttons, which share this filter.
        if (box && e->modifiers() == Qt::ShiftModifier) {
            ConversionKind = 2;
            ShowUnitConverter(box);
        }
    } else if (event->type() == QEvent::KeyPress && qobject_cast<QRadioButton*>(watched)) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            close();
    }
    // The event is passed on in every case, so the box or button still gets its normal mouse and
    // key handling.
    return QDialog::eventFilter(watched, event);
}
