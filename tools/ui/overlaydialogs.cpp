/*
 * Builds the dialogs that draw distance rings, a coordinate grid, a distance scale and bearing
 * wedges over a picture, and registers a factory for each. Each constructor makes and connects the
 * controls, translates them, and only then loads the stored choices, so the loading code has to
 * refresh whatever a user's click would have refreshed. Draw gathers the controls' values and
 * hands them to the tool functions for checking and calculation. Rings and grid go to the picture
 * active at Draw, the scale to the SourcePicture noted when its dialog was built, and the bearings
 * to the SourcePicture of the moment. The scale and bearing dialogs also raise RunLevel while they
 * work and must bring it back to 0 afterwards.
 */
#include "tools/ui/overlaydialogs.h"
#include "network/ui/namelists.h"

#include "commands/commandops.h"
#include "geo/ui/utmgriddraw.h"
#include "network/netdraw.h"
#include "network/netmodel.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "platform/numbertext.h"   // RegionalGeneralNumber
#include "picture/ui/picwindow.h"
#include "render/keep.h"
#include "runtime/commandindex.h"
#include "runtime/dialogs.h"
#include "runtime/operation.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"
#include "tools/overlaytools.h"
#include "tools/picturetools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSizePolicy>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The colour swatch with its pick button in row 1, column 1, and the OK and
// Cancel buttons right-aligned along row 3.
void AddColourAndButtonRows(QGridLayout* grid, QWidget* swatch, QPushButton* pick, QPushButton* ok,
                            QPushButton* cancel)
{
    auto* colour = new QHBoxLayout;
    colour->addWidget(swatch);
    colour->addWidget(pick);
    grid->addLayout(colour, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // Row 3 and the three-column span are fixed here, so the grids of the callers keep their own
    // controls within rows 0 to 2 and columns 0 to 2.
    grid->addLayout(buttons, 3, 0, 1, 3);
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Qt turns autoDefault on for push buttons in a dialog, and Enter would then press whichever
    // of them has the focus. With it off, Enter goes to the one button marked with setDefault.
    b->setAutoDefault(false);
    return b;
}

QRadioButton* Option(QWidget* parent, QLayout* layout, const QString& name, const QString& caption)
{
    // The parent decides the group: radio buttons under one parent exclude each other, so each set
    // of options needs its own frame. A null layout means that the caller places the button
    // itself.
    auto* o = new QRadioButton(caption, parent);
    o->setObjectName(name);
    if (layout)
        layout->addWidget(o);
    return o;
}

QGroupBox* Frame(QWidget* parent, const QString& name, const QString& caption)
{
    auto* f = new QGroupBox(caption, parent);
    f->setObjectName(name);
    return f;
}

// Four option buttons without captions, placed as the corners they mean.
void CornerOptions(QGroupBox* frame, std::array<QRadioButton*, 5>& options, const QString& name)
{
    // The options count from 1 and element 0 stays untouched, so that 0 can stand for no corner.
    // Row is (p - 1) / 2 and column (p - 1) % 2: 1 is top left, 2 top right, 3 gives row 1, column
    // 0, the bottom left, and 4 is bottom right.
    auto* grid = new QGridLayout(frame);
    for (int p = 1; p <= 4; ++p) {
        options[size_t(p)] = Option(frame, nullptr, QStringLiteral("%1_%2").arg(name).arg(p), QString());
        grid->addWidget(options[size_t(p)], (p - 1) / 2, (p - 1) % 2, (p - 1) % 2 ? Qt::AlignRight : Qt::AlignLeft);
    }
    grid->setColumnMinimumWidth(0, 40);
}

QString Degrees()
{
    // The literal sign stands in while DegreeSign is empty, so a caption never ends in empty
    // brackets.
    return DegreeSign.isEmpty() ? QStringLiteral("°") : DegreeSign;
}

QString Shown(double value)
{
    return RegionalGeneralNumber(value, 7);
}

frmPic* ActivePicture()
{
    // Null when no child window is active or the active one is not a frmPic; the Draw handlers
    // pass that null on unchanged.
    return qobject_cast<frmPic*>(ActiveChildWindow());
}

}  // namespace

// ---- frmCircle ----

frmCircle::frmCircle(QWidget* parent) : PictureToolDialog(parent)
{
    setObjectName(QStringLiteral("frmCircle"));
    setWindowTitle(QStringLiteral("Створити дистанційні кільця"));
    Frame1 = Frame(this, QStringLiteral("Frame1"), QStringLiteral("Одиниця виміру"));
    auto* units = new QVBoxLayout(Frame1);
    // Entry 0 is a filler that keeps captions and buttons on the unit numbers 1 to 5; unit 0 means
    // that none is chosen.
    const char* unitCaptions[6] = {"", "Метр", "Кілометр", "Морська миля", "Фут", "Миля"};
    for (int i = 1; i <= 5; ++i)
        Option1[size_t(i)] = Option(Frame1, units, QStringLiteral("Option1_%1").arg(i), QString::fromUtf8(unitCaptions[i]));
    Frame2 = Frame(this, QStringLiteral("Frame2"), QStringLiteral("Крок дистанції"));
    auto* steps = new QGridLayout(Frame2);
    const char* stepCaptions[5] = {"", "1", "10", "100", "Інший"};
    for (int i = 1; i <= 4; ++i) {
        Option2[size_t(i)] = Option(Frame2, nullptr, QStringLiteral("Option2_%1").arg(i), QString::fromUtf8(stepCaptions[i]));
        // Option 4, the free step, lands in row 3, where Text1 joins it in column 1 below.
        steps->addWidget(Option2[size_t(i)], i - 1, 0);
        connect(Option2[size_t(i)], &QRadioButton::clicked, this, [this, i] { Option2_Click(i); });
    }
    Text1 = NewNumberBox(Frame2, QStringLiteral("Text1"), 70);
    Label1 = NewLabel(Frame2, QStringLiteral("Label1"), QStringLiteral("Максимально далеко"));
    Text2 = NewNumberBox(Frame2, QStringLiteral("Text2"), 70);
    steps->addWidget(Text1, 3, 1);
    steps->addWidget(Label1, 4, 0);
    steps->addWidget(Text2, 4, 1);
    Frame3 = Frame(this, QStringLiteral("Frame3"), QStringLiteral("Центр"));
    auto* centre = new QVBoxLayout(Frame3);
    Option3[1] = Option(Frame3, centre, QStringLiteral("Option3_1"), QStringLiteral("Позиція курсору"));
    Option3[2] = Option(Frame3, centre, QStringLiteral("Option3_2"), QStringLiteral("Позиція станції"));
    List1 = new QListWidget(Frame3);
    List1->setObjectName(QStringLiteral("List1"));
    // Hidden for the cursor position, the list keeps its room: the dialog keeps
    // its layout and the buttons stay where the user saw them.
    QSizePolicy listPolicy = List1->sizePolicy();
    listPolicy.setRetainSizeWhenHidden(true);
    List1->setSizePolicy(listPolicy);
    centre->addWidget(List1);
    // However the centre is chosen (a click, the arrow keys), the list and the
    // swatch follow it.
    for (int i = 1; i <= 2; ++i)
        connect(Option3[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Option3_Click(i);
        });
    // Another station brings another colour, so the swatch is refreshed on each change of the
    // current row, whether made by mouse, keyboard or code.
    connect(List1, &QListWidget::currentRowChanged, this, [this] { UpdateColor(); });
    Check1 = NewCheck(this, QStringLiteral("Check1"), QStringLiteral("Показати мітки"));
    Check2 = NewCheck(this, QStringLiteral("Check2"), QStringLiteral("Прозоре"));
    Check3 = NewCheck(this, QStringLiteral("Check3"), QStringLiteral(" Кільця"));
    Check4 = NewCheck(this, QStringLiteral("Check4"), QStringLiteral(" Радіальні"));
    Shape1 = new ColourSwatch(this);
    Command3 = Button(this, QStringLiteral("Command3"), QStringLiteral("Колір"));
    Command1 = Button(this, QStringLiteral("Command1"), QStringLiteral("Малювати"));
    Command1->setDefault(true);
    Command2 = Button(this, QStringLiteral("Command2"), QStringLiteral("Скасувати"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(Frame1, 0, 0);
    grid->addWidget(Frame2, 0, 1);
    grid->addWidget(Frame3, 0, 2, 3, 1);
    auto* checks = new QVBoxLayout;
    for (QCheckBox* c : {Check1, Check2, Check3, Check4})
        checks->addWidget(c);
    grid->addLayout(checks, 1, 0);
    AddColourAndButtonRows(grid, Shape1, Command3, Command1, Command2);

    // The clicked signal comes from the user only; setChecked in the loading code below does not
    // send it.
    connect(Check1, &QCheckBox::clicked, this, [this] { Check2->setVisible(Check1->isChecked()); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { reject(); });

    TranslateForm(this);
    const RingsOpening o = OpenRingsDialog();
    // The swatch starts from the stored colour, which Draw passes on while no
    // station gives it another: it never shows a colour that is not drawn.
    Shape1->SetColour(o.cursorColour);
    Check1->setChecked(o.labels);
    Check2->setChecked(o.transparent);
    Check3->setChecked(o.rings);
    Check4->setChecked(o.radials);
    // Unit 0 leaves all five buttons off, and Chosen then reports 0 again at Draw.
    if (o.unit > 0)
        Option1[size_t(o.unit)]->setChecked(true);
    if (o.step > 0)
        Option2[size_t(o.step)]->setChecked(true);
    // Checking a button from code sends no clicked signal, so the handler is called by hand. Step
    // 0 hides the free step's boxes just as 1 to 3 do.
    Option2_Click(o.step);
    Text1->setText(o.otherText);
    Text2->setText(o.maxText);
    // A unit's tick starts as its selection on the pictures, also for a unit
    // added while the dialog is open; a tick the user set stays with its unit.
    FillMarkedUnits(List1, UnitMark::Tick, {}, [](int k, std::optional<bool> kept) {
        // A row that had a tick state before keeps it. Otherwise bit 0 of UnitSelected decides: a
        // value of 3 ticks the row, a value of 2 does not.
        return kept ? *kept : (UnitSelected.Get(k) & 1) != 0;
    });
    const int centreOption = o.stationCentre ? 2 : 1;
    // This already runs Option3_Click through the toggled signal, but before the list has its
    // current row; hence the second call at the end, once both are set.
    Option3[size_t(centreOption)]->setChecked(true);
    if (o.currentEntry >= 0)
        List1->setCurrentRow(o.currentEntry);
    else
        List1->setCurrentRow(-1);
    Option3_Click(centreOption);
}

void frmCircle::Option2_Click(int index)
{
    // The maximum distance belongs to the free step only, so its label and box come and go with
    // Text1. Hidden boxes keep their text, and Draw passes it on whatever the step.
    for (QWidget* w : std::initializer_list<QWidget*>{Text1, Label1, Text2})
        w->setVisible(index == 4);
}

void frmCircle::Option3_Click(int index)
{
    // The centre must already be checked when this runs, because UpdateColor reads the button and
    // not index.
    List1->setVisible(index == 2);
    UpdateColor();
}

void frmCircle::UpdateColor()
{
    // The cursor centre takes the stored ContourCol colour, a station centre the colour of the
    // current row's unit.
    if (Option3[1]->isChecked()) {
        Shape1->SetColour(StoredColour(QStringLiteral("ContourCol"), kContourDefaultColour));
        return;
    }
    const int k = UnitOfRow(List1, List1->currentRow());
    // Without a valid unit the swatch keeps the colour it has. The mask drops the top byte of the
    // signed backcolor, so 0x01FF8040 is shown as 0xFF8040.
    if (Units.InBounds(k))
        Shape1->SetColour(uint32_t(Units(k).backcolor) & 0xFFFFFFu);
}

void frmCircle::Command3_Click()
{
    // For the cursor centre the pick goes to the swatch, which Draw reads; for a station it goes
    // into the unit's record, and the swatch is then refreshed from there.
    if (Option3[1]->isChecked()) {
        PickSwatchColour(Shape1);
        return;
    }
    const int k = UnitOfRow(List1, List1->currentRow());
    if (!Units.InBounds(k))
        return;
    // The station's own label colour changes at once, also when the dialog is cancelled.
    const int32_t colour = int32_t(PickColor(this, uint32_t(Units(k).backcolor) & 0xFFFFFFu));
    if (colour != Units(k).backcolor) {
        Units(k).backcolor = colour;
        NetModified = true;   // a unit's style is the project's
    }
    UpdateColor();
}

int frmCircle::Chosen(const QRadioButton* const* options, int first, int last)
{
    // Takes a bare pointer so that the unit and step arrays, which differ in size, can share it;
    // both ends of the range are included. The result 0 means that nothing is checked, which works
    // because the callers number their buttons from 1.
    for (int i = first; i <= last; ++i)
        if (options[i] && options[i]->isChecked())
            return i;
    return 0;
}

void frmCircle::Command1_Click()
{
    RingsChoice c;
    c.unit = Chosen(Option1.data(), 1, 5);
    c.step = Chosen(Option2.data(), 1, 4);
    c.otherText = Text1->text();
    c.maxText = Text2->text();
    c.labels = Check1->isChecked();
    c.transparent = Check2->isChecked();
    c.rings = Check3->isChecked();
    c.radials = Check4->isChecked();
    c.cursorCentre = Option3[1]->isChecked();
    c.marked = MarkedUnits(List1);
    c.colour = Shape1->Colour();
    const RingsDraw d = DrawRingsDialog(c);
    // Runs for accepted input too, with refused false, so the box's mark follows the outcome of
    // each Draw.
    MarkBoxValue(Text1, d.refused);
    // On refusal the dialog stays open with the focus in the free step's box, and nothing is
    // drawn.
    if (d.refused) {
        Text1->setFocus();
        return;
    }
    // Fetched before accept(), so that closing the dialog cannot change which window counts as the
    // active one.
    PicDoc* window = ActivePicture();
    accept();
    CommandOps.drawRings(window, d.unit, d.step, d.flags, d.colour, d.maximum);
}

// ---- frmDrawGrid ----

frmDrawGrid::frmDrawGrid(QWidget* parent) : PictureToolDialog(parent)
{
    setObjectName(QStringLiteral("frmDrawGrid"));
    setWindowTitle(QStringLiteral("Малювати сітку"));
    Frame1 = Frame(this, QStringLiteral("Frame1"), QStringLiteral("Стиль"));
    auto* styles = new QVBoxLayout(Frame1);
    const char* styleCaptions[3] = {"Широта - довгота", "QRA", "UTM"};
    for (int i = 0; i < 3; ++i) {
        Option1[size_t(i)] = Option(Frame1, styles, QStringLiteral("Option1_%1").arg(i), QString::fromUtf8(styleCaptions[i]));
        connect(Option1[size_t(i)], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
    }
    Frame2 = Frame(this, QStringLiteral("Frame2"), QStringLiteral("Проміжок"));
    auto* spacing = new QVBoxLayout(Frame2);
    // The last two captions are placeholders; the constructor's end fills them from the translated
    // caption of entry 1.
    const char* spacingCaptions[6] = {"10 градусів", "1 градус", "15 хвилин", "1 minute", "-", "-"};
    for (int i = 0; i < 6; ++i)
        Option2[size_t(i)] = Option(Frame2, spacing, QStringLiteral("Option2_%1").arg(i), QString::fromUtf8(spacingCaptions[i]));
    // The opening code sets a spacing only for the latitude and longitude style. This default
    // leaves one chosen when the user switches to that style later.
    Option2[0]->setChecked(true);
    Frame3 = Frame(this, QStringLiteral("Frame3"), QStringLiteral("Інтервал"));
    auto* interval = new QVBoxLayout(Frame3);
    // Has to exist before the options: checking Option3[9] below already runs the toggled handler,
    // which uses Text1.
    Text1 = NewNumberBox(Frame3, QStringLiteral("Text1"), 80);
    const char* intervalCaptions[4] = {"100 m", "1 km", "10 km", "Інше (м)"};
    // The indexes 8 to 11 are the grid codes of the UTM intervals, so a stored code selects its
    // button without conversion.
    for (int i = 8; i <= 11; ++i) {
        Option3[size_t(i)] = Option(Frame3, interval, QStringLiteral("Option3_%1").arg(i), QString::fromUtf8(intervalCaptions[i - 8]));
        connect(Option3[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Text1->setVisible(i == 11);
        });
    }
    // The 1 km interval is the default for the same reason as the first spacing above: an opening
    // in another style leaves the UTM options alone.
    Option3[9]->setChecked(true);
    interval->addWidget(Text1);
    Text1->setVisible(false);
    Frame2->setVisible(false);
    Frame3->setVisible(false);
    Check1 = NewCheck(this, QStringLiteral("Check1"), QStringLiteral("Показати мітки"));
    Check2 = NewCheck(this, QStringLiteral("Check2"), QStringLiteral("Прозорість"));
    Check2->setVisible(false);
    Shape1 = new ColourSwatch(this);
    Command3 = Button(this, QStringLiteral("Command3"), QStringLiteral("Колір"));
    Command1 = Button(this, QStringLiteral("Command1"), QStringLiteral("Малювати"));
    Command1->setDefault(true);
    Command2 = Button(this, QStringLiteral("Command2"), QStringLiteral("Скасувати"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(Frame1, 0, 0);
    grid->addWidget(Frame2, 0, 1);
    grid->addWidget(Frame3, 0, 2);
    grid->addWidget(Check1, 1, 0);
    grid->addWidget(Check2, 2, 0);
    AddColourAndButtonRows(grid, Shape1, Command3, Command1, Command2);

    connect(Check1, &QCheckBox::clicked, this, [this] { ShowTransparency(); });
    connect(Command3, &QPushButton::clicked, this, [this] { PickSwatchColour(Shape1); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { reject(); });

    TranslateForm(this);
    const GridOpening o = OpenGridDialog();
    Shape1->SetColour(o.colour);
    // Set before the style is chosen, because Option1_Click ends in ShowTransparency, which reads
    // Check1.
    Check1->setChecked(o.labels);
    Check2->setChecked(o.transparent);
    // One code holds both style and spacing: 0 to 5 are Option2 indexes, 6 is QRA, and anything
    // above is used as an Option3 index, whose buttons are 8 to 11. Code 9, for example, selects
    // UTM with 1 km. Option1_Click is called by hand in each branch because setChecked sends no
    // clicked signal.
    if (o.code == 6) {
        Option1[1]->setChecked(true);
        Option1_Click(1);
    } else if (o.code > 6) {
        Option1[2]->setChecked(true);
        Option1_Click(2);
        Option3[size_t(o.code)]->setChecked(true);
    } else {
        Option1[0]->setChecked(true);
        Option1_Click(0);
        Option2[size_t(o.code)]->setChecked(true);
    }
    Text1->setText(o.otherText);
    // The two decimal spacings, "0.1" and "0.01" of a degree, with the user's separator.
    Option2[4]->setText(WithDecimalSeparator(QStringLiteral("0.")) + Option2[1]->text());
    // The unit word is borrowed from the caption of entry 1, so this must follow TranslateForm:
    // "0.0" and "1 градус" join to "0.01 градус", or to "0,01 градус" with a comma as separator.
    Option2[5]->setText(WithDecimalSeparator(QStringLiteral("0.0")) + Option2[1]->text());
}

void frmDrawGrid::Option1_Click(int index)
{
    // Stored first, since ShowTransparency below decides by style_. UTM hides both check boxes but
    // leaves their ticks, which reappear with the other styles.
    style_ = index;
    Frame2->setVisible(index == 0);
    Frame3->setVisible(index == 2);
    Check1->setVisible(index != 2);
    ShowTransparency();
}

void frmDrawGrid::ShowTransparency()
{
    // Asks for the tick of Check1 and not its visibility: under UTM the box is hidden but may
    // still be ticked, so the style needs its own test.
    Check2->setVisible(Check1->isChecked() && style_ != 2);
}

void frmDrawGrid::Command1_Click()
{
    GridChoice c;
    // Counting down lets the lowest checked index win, and a group with nothing checked leaves the
    // field at the value GridChoice starts with. The spacing and interval groups are read whatever
    // the style, hidden or not.
    for (int i = 2; i >= 0; --i)
        if (Option1[size_t(i)]->isChecked())
            c.style = i;
    for (int i = 5; i >= 0; --i)
        if (Option2[size_t(i)]->isChecked())
            c.latLon = i;
    for (int i = 11; i >= 8; --i)
        if (Option3[size_t(i)]->isChecked())
            c.utm = i;
    c.otherText = Text1->text();
    c.labels = Check1->isChecked();
    c.transparent = Check2->isChecked();
    // isHidden tests the box's own flag, whereas isVisible would also be false whenever the dialog
    // itself is not on screen. It tells DrawGridDialog whether a tick belongs to the chosen style.
    c.labelsShown = !Check1->isHidden();
    c.transparentShown = !Check2->isHidden();
    c.colour = Shape1->Colour();
    const GridDraw d = DrawGridDialog(c);
    // The target is settled while the dialog is still open, as for the rings.
    frmPic* window = ActivePicture();
    accept();
    if (d.Utm())
        DrawUtmGrid(window, int16_t(d.code - 8), d.colour, d.freeInterval);
    else
        CommandOps.drawCoordinateGrid(window, float(d.code), d.colour, d.flags);
}

// ---- frmScale ----

frmScale::frmScale(QWidget* parent) : PictureToolDialog(parent)
{
    setObjectName(QStringLiteral("frmScale"));
    setWindowTitle(QStringLiteral("Шкала відстані"));
    Text1 = NewNumberBox(this, QStringLiteral("Text1"), 90);
    Frame1 = Frame(this, QStringLiteral("Frame1"), QStringLiteral("Одиниця виміру"));
    auto* units = new QVBoxLayout(Frame1);
    for (int i = 1; i <= 5; ++i) {
        Option1[size_t(i)] = Option(Frame1, units, QStringLiteral("Option1_%1").arg(i),
                                    QString::fromUtf8(ScaleUnitOf(i).caption));
        // The click stores the unit at once, and Draw reads LegendUnit and not the buttons; the
        // corner below works the same way.
        connect(Option1[size_t(i)], &QRadioButton::clicked, this, [this, i] { LegendUnit = i; });
    }
    Frame2 = Frame(this, QStringLiteral("Frame2"), QStringLiteral("Позиція"));
    CornerOptions(Frame2, Option2, QStringLiteral("Option2"));
    for (int p = 1; p <= 4; ++p)
        connect(Option2[size_t(p)], &QRadioButton::clicked, this, [this, p] { LegendCorner = p; });
    Command1 = Button(this, QStringLiteral("Command1"), QStringLiteral("Draw"));
    Command1->setDefault(true);
    Command2 = Button(this, QStringLiteral("Command2"), QStringLiteral("Cancel"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(Text1, 0, 0);
    grid->addWidget(Frame1, 1, 0);
    grid->addWidget(Frame2, 1, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 2, 2, 1);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { reject(); });

    TranslateForm(this);
    // The target is fixed when the dialog is built, because the scale opened below is calculated
    // for this picture's frame.
    picture_ = SourcePicture.data();
    const ScaleOpening o = OpenScaleDialog(FrameOfPicture(picture_));
    // setChecked does not run the clicked handler, so LegendCorner is set alongside it. Corner 0
    // checks nothing and leaves the variable as it was; the unit below follows the same rule.
    if (o.corner > 0) {
        Option2[size_t(o.corner)]->setChecked(true);
        LegendCorner = o.corner;
    }
    PixelsPerKm = o.pixelsPerKm;
    if (o.unit > 0) {
        Option1[size_t(o.unit)]->setChecked(true);
        LegendUnit = o.unit;
    }
    SelectAllText(o.distanceText, Text1);
}

void frmScale::Command1_Click()
{
    const ScaleBox s = DrawScaleDialog(Text1->text(), LegendUnit, LegendCorner, PixelsPerKm);
    if (picture_ && picture_->Picture1) {
        picture_->PicCls();
        PictureBox& box = *picture_->Picture1;
        box.ForeColor = 0;
        box.FillColor = 0xFFFFFF;
        box.DrawStyle = 0;
        box.FillStyle = 0;
        box.DrawWidth = 1;
        box.DrawMode = DrawModes::CopyPen;
        box.FontTransparent = true;
        // An empty name or a size of 0 in SmallFont falls back to "Small Fonts" at 7 points.
        QFont font(SmallFont.Name.isEmpty() ? QStringLiteral("Small Fonts") : SmallFont.Name);
        font.setPointSize(SmallFont.Size > 0 ? SmallFont.Size : 7);
        font.setBold(false);
        font.setItalic(false);
        box.Font = font;
        // Measured only after the font is set, since both the width for centring and the height of
        // the box depend on it.
        const double w = box.TextWidth(s.label), h = box.TextHeight(s.label);
        const QPoint at = ScaleBoxCorner(LegendCorner, int(std::lrint(box.ScaleWidth())),
                                         int(std::lrint(box.ScaleHeight())), s.width, h);
        // The box comes before the text, so its fill cannot cover the label. Its height is h + 2
        // and the text starts one unit down: with h = 10 the box ends at 12 and the text runs from
        // 1 to 11.
        box.Line(at.x(), at.y(), at.x() + s.width, at.y() + h + 2, -1, true);
        box.FillStyle = 1;
        // Centres the label: a box 100 wide with a text 40 wide starts the text 30 from the left
        // edge.
        box.CurrentX = at.x() + (s.width - w) / 2;
        box.CurrentY = at.y() + 1;
        box.Print(s.label);
        box.Refresh();
    }
    // Takes the dialog off the screen first, so that it does not cover the picture while the keep
    // question is open.
    hide();
    {
        // The keep question runs at level 1; the level goes down however it ends.
        const auto idleAtTheEnd = qScopeGuard([] { RunLevel = 0; });
        RunLevel = 1;
        if (picture_ && picture_->Picture1)
            CommitOverlay(picture_->Picture1, QStringLiteral("легенда"));
    }
    // Placed after the inner block, so the guard has already set RunLevel back to 0 when the
    // dialog reports its result.
    accept();
}

// ---- frmFox ----

frmFox::frmFox(QWidget* parent) : PictureToolDialog(parent)
{
    setObjectName(QStringLiteral("frmFox"));
    setWindowTitle(QStringLiteral("Полювання на лисиць"));
    auto* grid = new QGridLayout(this);
    Label1 = NewLabel(this, QStringLiteral("Label1"), QStringLiteral("Від:"));
    Label2 = NewLabel(this, QStringLiteral("Label2"), QStringLiteral("Пеленг"));
    Label4 = NewLabel(this, QStringLiteral("Label4"), QStringLiteral("Ширина"));
    Label3 = NewLabel(this, QStringLiteral("Label3"), QStringLiteral("Макс. відстань (км)"));
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Label2, 0, 1);
    grid->addWidget(Label4, 0, 2);
    grid->addWidget(Label3, 0, 3);
    for (int r = 0; r < 6; ++r) {
        // The colour function counts rows from 1, the control arrays from 0. Red sits in the low
        // byte, so 0x0000FF becomes rgb(255, 0, 0); the row's controls thus show the colour its
        // wedge is filled with.
        const uint32_t c = BearingRowColour(r + 1);
        const QString background = QStringLiteral("background-color: rgb(%1, %2, %3);")
                                       .arg(c & 0xFF).arg((c >> 8) & 0xFF).arg((c >> 16) & 0xFF);
        Combo1[size_t(r)] = new QComboBox(this);
        Combo1[size_t(r)]->setObjectName(QStringLiteral("Combo1_%1").arg(r + 1));
        Combo1[size_t(r)]->setStyleSheet(QStringLiteral("QComboBox { %1 }").arg(background));
        Text1[size_t(r)] = NewNumberBox(this, QStringLiteral("Text1_%1").arg(r + 1), 70);
        Text2[size_t(r)] = NewNumberBox(this, QStringLiteral("Text2_%1").arg(r + 1), 70);
        Text3[size_t(r)] = NewNumberBox(this, QStringLiteral("Text3_%1").arg(r + 1), 70);
        Check1[size_t(r)] = NewCheck(this, QStringLiteral("Check1_%1").arg(r + 1), QStringLiteral("Увімкнено"));
        for (QLineEdit* t : {Text1[size_t(r)], Text2[size_t(r)], Text3[size_t(r)]})
            t->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(background));
        grid->addWidget(Combo1[size_t(r)], r + 1, 0);
        grid->addWidget(Text1[size_t(r)], r + 1, 1);
        grid->addWidget(Text2[size_t(r)], r + 1, 2);
        grid->addWidget(Text3[size_t(r)], r + 1, 3);
        grid->addWidget(Check1[size_t(r)], r + 1, 4);
        ConvertOn(Text1[size_t(r)], 2);
        ConvertOn(Text2[size_t(r)], 2);
        ConvertOn(Text3[size_t(r)], 0);
    }
    Command1 = Button(this, QStringLiteral("Command1"), QStringLiteral("Малювати"));
    Command1->setDefault(true);
    Command2 = Button(this, QStringLiteral("Command2"), QStringLiteral("Скасувати"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addStretch();
    grid->addLayout(buttons, 1, 5, 6, 1);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { reject(); });

    TranslateForm(this);
    // Added after TranslateForm, so that the translation works on the bare word without the sign.
    Label2->setText(Label2->text() + QStringLiteral(" (") + Degrees() + QStringLiteral(")"));
    Label4->setText(Label4->text() + QStringLiteral(" (") + Degrees() + QStringLiteral(")"));
    for (int r = 0; r < 6; ++r) {
        QComboBox* list = Combo1[size_t(r)];
        // The "none" entry takes index 0, which makes every further index equal to its unit
        // number. Draw relies on this when it passes currentIndex on as the unit.
        list->addItem(QStringLiteral("Жодного"));
        for (int k = 1; k <= Units.Upper(); ++k)
            list->addItem(Units(k).name);
        // The refreshed names start with the same "none" entry; without it, every index would be
        // off by one from its unit.
        ListNamesAsTheyAre(list, [] { return QStringList{QStringLiteral("Жодного")} + UnitNamesNow(); });
        const BearingRowState& row = BearingRows[size_t(r)];
        // A switched-off row keeps its station with 10000 added: 10003 is unit 3, shown with its
        // values but not ticked, while 3 is the same unit ticked.
        const int u = row.unit % 10000;
        // A row without a station, or whose unit number is now beyond the end of Units, starts
        // with the defaults 0, 5 and 100 instead.
        if (u >= 1 && u <= Units.Upper()) {
            list->setCurrentIndex(u);
            Text1[size_t(r)]->setText(Shown(row.azimuth));
            Text2[size_t(r)]->setText(Shown(row.width));
            Text3[size_t(r)]->setText(Shown(row.range));
            Check1[size_t(r)]->setChecked(row.unit <= 9999);
        } else {
            list->setCurrentIndex(0);
            Text1[size_t(r)]->setText(QStringLiteral("0"));
            Text2[size_t(r)]->setText(QStringLiteral("5"));
            Text3[size_t(r)]->setText(QStringLiteral("100"));
        }
        // The activated signal comes only from a choice by the user, so restoring a switched-off
        // row above does not tick it. Choosing "none" leaves the tick alone.
        connect(list, &QComboBox::activated, this, [this, r](int index) {
            if (index > 0)
                Check1[size_t(r)]->setChecked(true);
        });
        // Connected after the boxes are filled, so the range check starts with the user's first
        // edit and not with the loaded values.
        connect(Text1[size_t(r)], &QLineEdit::textChanged, this, [this, r] { CheckRange(0, 360, Text1[size_t(r)]); });
        connect(Text2[size_t(r)], &QLineEdit::textChanged, this, [this, r] { CheckRange(0.01, 150, Text2[size_t(r)]); });
        connect(Text3[size_t(r)], &QLineEdit::textChanged, this, [this, r] { CheckRange(0.01, 20000, Text3[size_t(r)]); });
    }
}

void frmFox::Command1_Click()
{
    // Does nothing while another operation holds the run level; this also stops a second Draw from
    // starting inside the first.
    if (RunLevel != 0)
        return;
    PicDoc* window = SourcePicture.data();
    // The drawing runs at level 1; the level goes down however it ends.
    const auto idleAtTheEnd = qScopeGuard([] { RunLevel = 0; });
    RunLevel = 1;
    // The clearing command is used when one is installed, the plain function otherwise. Either way
    // earlier wedges go first, so repeated Draws do not pile up; the dialog stays open for them.
    if (CommandOps.clearPictureOverlays)
        CommandOps.clearPictureOverlays();
    else
        ClearPictureOverlays();
    const PictureFrame frame = FrameOfPicture(window);
    // Without a picture the loop still stores the rows and counts the stations; only the drawing
    // is left out.
    PictureBox* box = window ? window->Picture1 : nullptr;
    if (box)
        box->DrawWidth = 1;
    const double step = BearingStep(frame);
    bool white = false;   // black at the start of each Draw: the first band's sides are white
    int stations = 0;
    for (int r = 0; r < 6; ++r) {
        BearingRowState& row = BearingRows[size_t(r)];
        // Writes the controls back into BearingRows, from which the constructor fills the next
        // dialog. It comes before the test below so that switched-off rows are kept too.
        ReadBearingRow(row, Combo1[size_t(r)]->currentIndex(), Check1[size_t(r)]->isChecked(),
                       Text1[size_t(r)]->text(), Text2[size_t(r)]->text(), Text3[size_t(r)]->text());
        // Skips rows switched off (10003 is above 9999), rows without a station, and numbers that
        // Units does not hold.
        if (row.unit > 9999 || row.unit == 0 || !Units.InBounds(row.unit))
            continue;
        // Counted before the test for a picture, so the message at the end speaks of missing
        // stations only and not of a missing picture.
        ++stations;
        if (!box)
            continue;
        const UnitRecord& station = Units(row.unit);
        const BearingWedge wedge =
            BearingWedgeOf(frame, station.lat, station.lon, row.azimuth, row.width, row.range, step, white);
        box->FillColor = BearingRowColour(r + 1);
        box->FillStyle = 0;
        // Each band is one four-cornered polygon, followed by its own two sides, stored at 2b and
        // 2b + 1: band 1 uses edges 2 and 3. edges must therefore hold two entries for each band.
        for (size_t b = 0; b < wedge.bands.size(); ++b) {
            // MaskPen combines the fill with the picture bit by bit, so white takes the row's
            // colour while black lines stay black. The sides are then drawn with CopyPen, to come
            // out plain black or white.
            box->DrawMode = DrawModes::MaskPen;
            box->DrawStyle = 5;
            const auto& p = wedge.bands[b];
            box->Polygon({QPointF(p[0]), QPointF(p[1]), QPointF(p[2]), QPointF(p[3])});
            box->DrawMode = DrawModes::CopyPen;
            box->DrawStyle = 0;
            for (const BearingEdge& e : {wedge.edges[2 * b], wedge.edges[2 * b + 1]})
                box->Line(e.line.x1(), e.line.y1(), e.line.x2(), e.line.y2(), e.white ? 0xFFFFFF : 0);
        }
        if (wedge.closed) {
            // The closing line inverts the pixels beneath it, so its colour depends on the ground
            // it crosses and not on the row.
            box->DrawMode = DrawModes::Invert;
            box->DrawStyle = 0;
            box->Line(wedge.closing.x1(), wedge.closing.y1(), wedge.closing.x2(), wedge.closing.y2());
        }
        // The normal mode is restored before DrawUnits, and the station is drawn last so that its
        // own wedge does not tint it.
        box->DrawMode = DrawModes::CopyPen;
        box->FillStyle = 1;
        DrawUnits(row.unit, 2);
    }
    if (box)
        box->Refresh();
    if (stations == 0)
        SetStatus(NoBearingStationText());
    // Set even when no row had a station. The guard lowers RunLevel as this handler returns, so
    // this flag is what carries the fact of a Draw over to done().
    BearingsDrawn = 1;
}

void frmFox::done(int result)
{
    // The opening command offers to keep the drawing only after a Draw.
    RunLevel = BearingsDrawn;
    // RunLevel has to be set before this call, which ends the dialog and lets its opener go on.
    // Accepting, cancelling and closing the window all pass through here.
    PictureToolDialog::done(result);
}

// ---- registration ----

void RegisterOverlayDialogs()
{
    // The registered names are the same strings the constructors set as object names. An owner
    // that is not a widget casts to null, and the dialog is then created without a parent to
    // delete it.
    RegisterWindowFactory(QStringLiteral("frmCircle"), [](QObject* owner) -> QObject* {
        return new frmCircle(qobject_cast<QWidget*>(owner));
    });
    RegisterWindowFactory(QStringLiteral("frmDrawGrid"), [](QObject* owner) -> QObject* {
        return new frmDrawGrid(qobject_cast<QWidget*>(owner));
    });
    RegisterWindowFactory(QStringLiteral("frmScale"), [](QObject* owner) -> QObject* {
        return new frmScale(qobject_cast<QWidget*>(owner));
    });
    RegisterWindowFactory(QStringLiteral("frmFox"), [](QObject* owner) -> QObject* {
        return new frmFox(qobject_cast<QWidget*>(owner));
    });
}
