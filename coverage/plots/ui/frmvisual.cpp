/*
 * Moves the line-of-sight settings between the coverage plot state and a modal dialog. The
 * constructor builds the widgets, connects the handlers and then calls Form_Load, whose setChecked
 * calls run those handlers to bring labels and buttons into step. Outline colour, fill colour and
 * outline weight have no fields of their own: the captions of Check1 hold them until Apply_Click
 * reads them back. Apply_Click limits the typed numbers, stores them, closes the dialog and only
 * then starts the plot. The target height mode is the exception, stored as soon as it is chosen.
 */
#include "coverage/plots/ui/frmvisual.h"
#include "network/ui/namelists.h"

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/levelcolor.h"
#include "coverage/plots/polarsetup.h"   // SingleBoxText
#include "coverage/plots/visual.h"
#include "coverage/plots/ui/coveragewindows.h"
#include "geo/unitconversion.h"            // ConversionKind
#include "network/netmodel.h"
#include "runtime/dialogs.h"
#include "runtime/feedback.h"
#include "runtime/ui/dialogclose.h"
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
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {

const char* const kAboveGround = "Висота цілі над землею (м)";
const char* const kAboveSea = "Висота цілі над морем (м)";

}  // namespace

frmVisual::frmVisual(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmVisual"));
    setWindowTitle(QStringLiteral("Візуальне покриття"));
    setModal(true);
    auto* top = new QGridLayout(this);
    // The boxes must exist before the frames below lay them out; addWidget then moves each one
    // from the dialog into its frame. The event filter gives them the Shift+click converter.
    for (int i = 1; i <= 9; ++i) {
        Text[size_t(i)] = NewNumberBox(this, QStringLiteral("Text%1").arg(i), 80);
        Text[size_t(i)]->setText(QStringLiteral("-"));
        Text[size_t(i)]->installEventFilter(this);
    }
    auto frame = [this](const char* name, const char* title) {
        auto* f = new QGroupBox(QString::fromUtf8(title), this);
        f->setObjectName(QString::fromLatin1(name));
        return f;
    };
    // Observer.
    Frame1 = frame("Frame1", "Спостерігач");
    auto* g1 = new QGridLayout(Frame1);
    Combo1 = new QComboBox(Frame1);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Label3 = NewLabel(Frame1, QStringLiteral("Label3"), QStringLiteral("-"));
    g1->addWidget(Combo1, 0, 0, 1, 2);
    g1->addWidget(Label3, 1, 0);
    g1->addWidget(Text[1], 1, 1);
    top->addWidget(Frame1, 0, 0);
    // Target.
    Frame6 = frame("Frame6", "Ціль");
    auto* g6 = new QGridLayout(Frame6);
    Option2[0] = new QRadioButton(QStringLiteral("На бриючій"), Frame6);
    Option2[1] = new QRadioButton(QStringLiteral("Фіксована висота"), Frame6);
    for (int i = 0; i < 2; ++i)
        Option2[size_t(i)]->setObjectName(QStringLiteral("Option2(%1)").arg(i));
    Label1 = NewLabel(Frame6, QStringLiteral("Label1"), QStringLiteral("-"));
    g6->addWidget(Option2[0], 0, 0);
    g6->addWidget(Option2[1], 0, 1);
    g6->addWidget(Label1, 1, 0);
    g6->addWidget(Text[2], 1, 1);
    top->addWidget(Frame6, 0, 1);
    // Sector.
    Frame3 = frame("Frame3", "Сектор");
    auto* g3 = new QGridLayout(Frame3);
    Label7 = NewLabel(Frame3, QStringLiteral("Label7"), QStringLiteral("Мінімум"));
    Label8 = NewLabel(Frame3, QStringLiteral("Label8"), QStringLiteral("Максимум"));
    Label9 = NewLabel(Frame3, QStringLiteral("Label9"), QStringLiteral("Крок"));
    g3->addWidget(Label7, 0, 0);
    g3->addWidget(Text[3], 0, 1);
    g3->addWidget(Label8, 1, 0);
    g3->addWidget(Text[4], 1, 1);
    g3->addWidget(Label9, 2, 0);
    g3->addWidget(Text[5], 2, 1);
    top->addWidget(Frame3, 1, 0);
    // Radial range.
    Frame5 = frame("Frame5", "Радіальний діапазон");
    auto* g5 = new QGridLayout(Frame5);
    Label2 = NewLabel(Frame5, QStringLiteral("Label2"), QStringLiteral("Мін. (км)"));
    Label5 = NewLabel(Frame5, QStringLiteral("Label5"), QStringLiteral("Макс. (км)"));
    g5->addWidget(Label2, 0, 0);
    g5->addWidget(Text[6], 0, 1);
    g5->addWidget(Label5, 1, 0);
    g5->addWidget(Text[7], 1, 1);
    top->addWidget(Frame5, 1, 1);
    // Elevation angles.
    Frame4 = frame("Frame4", "Діапазон кутів піднесення");
    auto* g4 = new QGridLayout(Frame4);
    Label6 = NewLabel(Frame4, QStringLiteral("Label6"), QString());
    Label4 = NewLabel(Frame4, QStringLiteral("Label4"), QString());
    g4->addWidget(Label6, 0, 0);
    g4->addWidget(Text[8], 0, 1);
    g4->addWidget(Label4, 1, 0);
    g4->addWidget(Text[9], 1, 1);
    top->addWidget(Frame4, 2, 0);
    // Plot style.
    Frame2 = frame("Frame2", "Графік");
    auto* g2 = new QGridLayout(Frame2);
    const char* styles[4] = {"", "Контурна лінія", "Залити область", "Суцільне"};
    for (int i = 1; i <= 3; ++i)
        Check1[size_t(i)] = NewCheck(Frame2, QStringLiteral("Check1(%1)").arg(i), QString::fromUtf8(styles[i]));
    for (int i = 1; i <= 2; ++i) {
        Command2[size_t(i)] = NewDialogButton(Frame2, QStringLiteral("Command2(%1)").arg(i), QStringLiteral("Колір"));
        // Check1_Click runs only when a box changes, so a style that loads unticked never triggers
        // it. The starting state must therefore already match "unticked": colour buttons disabled
        // here, Command4 hidden below.
        Command2[size_t(i)]->setEnabled(false);
    }
    Command4 = NewDialogButton(Frame2, QStringLiteral("Command4"), QStringLiteral("B"));
    Command4->setMaximumWidth(28);
    {
        QFont f = Command4->font();
        f.setBold(true);
        Command4->setFont(f);
    }
    Command4->setVisible(false);
    g2->addWidget(Check1[1], 0, 0);
    g2->addWidget(Command4, 0, 1);
    g2->addWidget(Command2[1], 0, 2);
    g2->addWidget(Check1[2], 1, 0);
    g2->addWidget(Command2[2], 1, 2);
    g2->addWidget(Check1[3], 2, 0);
    top->addWidget(Frame2, 2, 1);
    // Buttons.
    Apply = new QPushButton(QStringLiteral("Малювати"), this);
    Apply->setObjectName(QStringLiteral("Apply"));
    Apply->setDefault(true);
    Cancel = NewDialogButton(this, QStringLiteral("Cancel"), QStringLiteral("Скасувати"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Apply);
    bottom->addWidget(Cancel);
    top->addLayout(bottom, 3, 0, 1, 2);

    for (int i = 1; i <= 3; ++i)
        connect(Check1[size_t(i)], &QCheckBox::toggled, this, [this] { Check1_Click(); });
    // Switching between the two options emits toggled twice, once for the option going off; the
    // test on "on" keeps the handler to one run per change.
    for (int i = 0; i < 2; ++i)
        connect(Option2[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Option2_Click(i);
        });
    for (int i = 1; i <= 2; ++i)
        connect(Command2[size_t(i)], &QPushButton::clicked, this, [this, i] { Command2_Click(i); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Apply, &QPushButton::clicked, this, [this] { Apply_Click(); });
    connect(Cancel, &QPushButton::clicked, this, [this] { close(); });
    // Has to follow the connections: Label1 and Label3 still read "-" and get their text from
    // Option2_Click, which loading triggers.
    Form_Load();
}

void frmVisual::Form_Load()
{
    // 1., 2. Texts and the degree suffixes.
    TranslateForm(this);
    const QString degree = QStringLiteral(" (") + DegreeSign + QStringLiteral(")");
    for (QLabel* l : {Label7, Label8, Label9})
        l->setText(l->text() + degree);
    // Copied after translation and after the degree suffix was added, so the elevation captions,
    // created empty, need neither step themselves.
    Label6->setText(Label7->text());
    Label4->setText(Label8->text());
    // 3., 4. The observers; a unit number outside the units means the cursor.
    for (int u = 1; u <= Units.Upper(); ++u)
        AddItemU(Combo1, Units(u).name.trimmed());
    AddItemU(Combo1, QStringLiteral("Курсор"));
    ListNamesAsTheyAre(Combo1, [] { return UnitNamesNow() << QStringLiteral("Курсор"); });
    if (!Units.InBounds(CurrentUnit))
        CurrentUnit = int16_t(Units.Upper() + 1);
    // Row and unit number differ by one, with the cursor one past the last unit. With three units,
    // a CurrentUnit of 7 becomes 4 above and selects row 3, the cursor entry.
    Combo1->setCurrentIndex(CurrentUnit - 1);
    // 5. The values.
    const float values[10] = {0, SensorH, TargetH, AztMin, AztMax, AztInc, DMin, DMax, VisualAngleMin,
                              VisualAngleMax};
    for (int i = 1; i <= 9; ++i)
        SelectAllText(SingleBoxText(values[i]), Text[size_t(i)]);
    // 6. The height mode.
    const bool ground = VisualTargetGround;
    // Both options start unchecked, so this always fires Option2_Click, which fills the height
    // captions and writes the same mode back.
    Option2[ground ? 0 : 1]->setChecked(true);
    // 7. Colours.
    SetCaptionColour(1, ColorContour);
    SetCaptionColour(2, VisualColor);
    // 8. Style.
    if (Contour > 0) {
        // Contour is 0 for no outline, 1 for a regular one and 2 for a bold one. Command4_Click
        // toggles the weight, so a single call on the fresh, regular caption makes it bold.
        Check1[1]->setChecked(true);
        if (Contour > 1)
            Command4_Click();
    }
    // The two styles are separate bits of AreaStyle, so both boxes can be ticked together.
    Check1[2]->setChecked((AreaStyle & kAreaFill) != 0);
    Check1[3]->setChecked((AreaStyle & kAreaSolid) != 0);
}

int32_t frmVisual::CaptionColour(int index) const
{
    return Check1[size_t(index)]->property("captionColour").toInt();
}

void frmVisual::SetCaptionColour(int index, int32_t colour)
{
    QCheckBox* c = Check1[size_t(index)];
    // The property keeps the number exactly as given for CaptionColour to return; the palette
    // below only displays it. The state's colours have red in the low byte while QRgb has blue
    // there, hence the conversion.
    c->setProperty("captionColour", colour);
    QPalette p = c->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgb(RgbFromColorRef(colour)));
    p.setColor(QPalette::ButtonText, QColor::fromRgb(RgbFromColorRef(colour)));
    c->setPalette(p);
}

bool frmVisual::OutlineBold() const { return Check1[1]->font().bold(); }

void frmVisual::Check1_Click()
{
    for (int i = 1; i <= 2; ++i)
        Command2[size_t(i)]->setEnabled(Ticked(Check1[size_t(i)]));
    Command4->setVisible(Command2[1]->isEnabled());
}

void frmVisual::Option2_Click(int index)
{
    Label1->setText(QString::fromUtf8(index == 0 ? kAboveGround : kAboveSea));
    Label3->setText(QStringLiteral("Висота датчика над землею (м)"));
    // Stored at once, which is why Apply_Click has no step for the height mode.
    VisualTargetGround = Option2[0]->isChecked();
}

void frmVisual::Command2_Click(int index)
{
    SetCaptionColour(index, int32_t(PickColor(this, quint32(CaptionColour(index)))));
}

void frmVisual::Command4_Click()
{
    QFont b = Command4->font();
    // The button previews the weight the next click will give, always the opposite of the
    // caption's. It must take the caption's weight before that flips: with a regular caption and a
    // bold button, a click leaves the button regular and the caption bold.
    b.setBold(OutlineBold());
    Command4->setFont(b);
    QFont f = Check1[1]->font();
    f.setBold(!OutlineBold());
    Check1[1]->setFont(f);
}

void frmVisual::Apply_Click()
{
    // A box without a number leaves its variable as it was.
    auto read = [this](int i, float& target, double lo, double hi) {
        double v = 0;
        if (ReadNumber(Text[size_t(i)]->text(), v))
            target = float(std::clamp(v, lo, hi));
    };
    // 1.
    CurrentUnit = int16_t(Combo1->currentIndex() + 1);
    // 2., 5. Heights.
    read(1, SensorH, 0.5, 99999);
    read(2, TargetH, 0.5, 99999);
    // 3. Sector.
    read(3, AztMin, 0, 360);
    // Each limit is clamped on its own, with no order imposed: 350 and 10 are stored as typed,
    // while 400 becomes 360.
    read(4, AztMax, 0, 360);
    // The lower limit turns a typed zero into 0.01, so the entry cannot produce a zero step.
    read(5, AztInc, 0.01, 45);
    // 4. Range: the inner radius never beyond the outer one.
    read(7, DMax, 0.01, 1000);
    // The outer radius is read first because it caps this one: 50 outside and 80 inside gives 50
    // for both. The inner max keeps the upper bound from falling below 0.001, as std::clamp is
    // undefined when its bounds cross.
    read(6, DMin, 0.001, std::max(0.001, double(DMax)));
    // Covers an inner box without a number: an old inner radius of 30 with a new outer one of 20
    // is brought down to 20.
    DMin = std::min(DMin, DMax);
    // 6.-8. Style and colours.
    Contour = int16_t(!Ticked(Check1[1]) ? 0 : OutlineBold() ? 2 : 1);
    // Replaces just the two bits this dialog edits; the other bits of AreaStyle survive.
    AreaStyle = int16_t((AreaStyle & ~(kAreaFill | kAreaSolid)) | (Ticked(Check1[2]) ? kAreaFill : 0)
                        | (Ticked(Check1[3]) ? kAreaSolid : 0));
    ColorContour = CaptionColour(1);
    VisualColor = CaptionColour(2);
    // 9. Angles: the highest never below the lowest.
    read(8, VisualAngleMin, -89, 89);
    read(9, VisualAngleMax, VisualAngleMin, 89);
    // Needed when the upper box holds no number: an old highest angle of 5 with a new lowest of 10
    // is raised to 10.
    VisualAngleMax = std::max(VisualAngleMax, VisualAngleMin);
    // 10.
    close();
    // The run is built from the stored state, so it must come after all the assignments above.
    // Nothing past close() touches the dialog's members. Without a coverage target the values are
    // still stored, but no plot starts.
    if (CurrentCoverageTarget)
        VisualCoverage(VisualRunOfState(), CurrentCoverageTarget(), CurrentFeedback());
}

void frmVisual::reject()
{
    // QDialog calls reject on Escape; the override replaces its default handling.
    RejectByClosing(this);
}

bool frmVisual::eventFilter(QObject* watched, QEvent* event)
{
    // The modifiers must be exactly Shift, so Ctrl+Shift does not count.
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->modifiers() == Qt::ShiftModifier) {
        for (int i = 1; i <= 9; ++i) {
            if (watched != Text[size_t(i)])
                continue;
            // The kind is set before the converter opens and follows the box's quantity: 1 for the
            // heights in boxes 1 and 2, 0 for the radii in 6 and 7, 2 for the angles in the rest.
            ConversionKind = (i <= 2) ? 1 : (i == 6 || i == 7) ? 0 : 2;
            ShowUnitConverter(Text[size_t(i)]);
        }
    }
    // The release is passed on rather than consumed, so the box still handles its own click.
    return QDialog::eventFilter(watched, event);
}
