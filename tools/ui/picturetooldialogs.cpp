/*
 * Builds five dialogs that collect options for a drawing step on a picture: flooding, rotating
 * with stretching, an elevation band, shading and contours. Each constructor creates the widgets,
 * translates them and, in all but the rotate dialog, then fills them from an opening function such
 * as OpenFloodDialog. The draw button passes the raw box texts to a matching Draw function, whose
 * result holds the parsed values and tells whether to draw; the work then goes through CommandOps.
 * Colours live in the swatch, which is both display and storage. The dialogs are created by name
 * through the factories registered at the end.
 */
#include "tools/ui/picturetooldialogs.h"

#include "commands/commandops.h"
#include "geo/unitconversion.h"     // ConversionKind
#include "picture/ui/picwindow.h"
#include "render/picturecopies.h"
#include "runtime/commandindex.h"
#include "runtime/dialogs.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"
#include "tools/picturetools.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QPushButton* NewButton(QWidget* parent, const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Push buttons in a QDialog are auto-default, so the focused one would take Enter. Turning
    // that off leaves Enter to the button marked with setDefault.
    b->setAutoDefault(false);
    return b;
}

QString Degrees()
{
    // Falls back to a literal sign while DegreeSign is empty, so the captions built from it never
    // end in empty brackets.
    return DegreeSign.isEmpty() ? QStringLiteral("°") : DegreeSign;
}

// A caption and its number box on one row of grid.
QLineEdit* BoxRow(QDialog* d, QGridLayout* grid, int row, QLabel*& label, const QString& caption)
{
    // Object names count from 1 while rows count from 0: row 0 gives Label1 and Text1, row 1 gives
    // Label2 and Text2. The label goes back through the reference parameter and the box as the
    // return value, so callers must pair them with the members of the same number.
    const QString n = QString::number(row + 1);
    label = NewLabel(d, QStringLiteral("Label") + n, caption);
    QLineEdit* box = NewNumberBox(d, QStringLiteral("Text") + n, 80);
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row, 1);
    return box;
}

// The box, then its row of buttons right-aligned.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons)
{
    // The layout has no parent yet; the caller must add it to the dialog's grid, which takes
    // ownership. The stretch comes first and so pushes the buttons to the right, in the order of
    // the list.
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}

}  // namespace

ColourSwatch::ColourSwatch(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("Shape1"));
    setMinimumSize(40, 20);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    // Sets the stored colour and the style sheet together, so the swatch starts as black.
    SetColour(0);
}

// Keeps the colour number as given and paints it with red in the lowest byte, then green, then
// blue. For example 0xFF8000 shows as rgb(0, 128, 255). Bits above the lowest 24 stay in the
// stored value but don't show.
void ColourSwatch::SetColour(uint32_t colour)
{
    colour_ = colour;
    setStyleSheet(QStringLiteral("background-color: rgb(%1, %2, %3);")
                      .arg(colour & 0xFF)
                      .arg((colour >> 8) & 0xFF)
                      .arg((colour >> 16) & 0xFF));
}

// ---- common ----

void PictureToolDialog::ConvertHeightsOn(QLineEdit* box)
{
    ConvertOn(box, 1);
}

// Tags the box with its conversion kind and routes its events through eventFilter, which reads the
// tag back. Several boxes can therefore share one filter and still have different kinds; heights
// use kind 1. The kind is later narrowed to 16 bits, so it must fit in them.
void PictureToolDialog::ConvertOn(QLineEdit* box, int kind)
{
    box->setProperty("ovxConversionKind", kind);
    box->installEventFilter(this);
}

// Opens the unit converter when a mouse button is released over a tagged box with Shift held.
bool PictureToolDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* box = qobject_cast<QLineEdit*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Masking first makes the test exact: Shift alone matches, Ctrl+Shift or Alt+Shift
        // doesn't, and other modifiers such as the keypad flag are ignored.
        const Qt::KeyboardModifiers held =
            mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (box && held == Qt::ShiftModifier) {
            // The shared ConversionKind is set before the converter opens, so that it holds this
            // box's kind rather than that of the box used before.
            ConversionKind = int16_t(box->property("ovxConversionKind").toInt());
            ShowUnitConverter(box);
        }
    }
    // The event is passed on after the converter as well, so the click isn't swallowed here.
    return QDialog::eventFilter(watched, event);
}

void PictureToolDialog::PickSwatchColour(ColourSwatch* swatch)
{
    swatch->SetColour(PickColor(this, swatch->Colour()));
}

// ---- frmFlood ----

frmFlood::frmFlood(QWidget* parent) : PictureToolDialog(parent)
{
    setObjectName(QStringLiteral("frmFlood"));
    setWindowTitle(QStringLiteral("Залити зображення"));
    Label1 = NewLabel(this, QStringLiteral("Label1"), QStringLiteral("Висота понад (м)"));
    Text1 = NewNumberBox(this, QStringLiteral("Text1"), 80);
    Text1->setText(QStringLiteral("1"));
    Check1 = NewCheck(this, QStringLiteral("Check1"), QStringLiteral("Під курсором"));
    Frame1 = new QGroupBox(QStringLiteral("Операція "), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* modes = new QVBoxLayout(Frame1);
    const QString captions[3] = {QStringLiteral("Замістити"), QStringLiteral("Додати"), QStringLiteral("Перемножити")};
    for (int i = 0; i < 3; ++i) {
        Mode[i] = new QRadioButton(captions[i], Frame1);
        Mode[i]->setObjectName(QStringLiteral("Mode_%1").arg(i));
        modes->addWidget(Mode[i]);
        // clicked fires for the user's choice but not for setChecked, so code that selects a mode
        // must also set operation itself, as the end of this constructor does.
        connect(Mode[i], &QRadioButton::clicked, this, [this, i] { operation = i; });
    }
    Shape1 = new ColourSwatch(this);
    Shape1->SetColour(kFloodDefaultColour);
    Command1 = NewButton(this, QStringLiteral("Command1"), QStringLiteral("Колір"));
    Command2 = NewButton(this, QStringLiteral("Command2"), QStringLiteral("Малювати"));
    Command2->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Text1, 0, 1);
    grid->addWidget(Check1, 1, 0, 1, 2);
    grid->addWidget(Frame1, 2, 0, 1, 2);
    grid->addWidget(Shape1, 3, 0);
    grid->addWidget(Command1, 3, 1);
    grid->addLayout(ButtonRow({Command2}), 4, 0, 1, 2);

    connect(Check1, &QCheckBox::toggled, this, [this](bool on) { Text1->setEnabled(!on); });
    connect(Command1, &QPushButton::clicked, this, [this] { PickSwatchColour(Shape1); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    ConvertHeightsOn(Text1);

    TranslateForm(this);
    const FloodOpening o = OpenFloodDialog();
    SelectAllText(o.heightText, Text1);
    Check1->setChecked(o.underCursor);
    // toggled fires only on a change. If the box was already in the wanted state, the handler
    // above hasn't run, so the enabled state is set directly.
    Text1->setEnabled(!o.underCursor);
    Shape1->SetColour(o.colour);
    // The mode indexes the three buttons directly, so it must be 0, 1 or 2.
    Mode[size_t(o.mode)]->setChecked(true);
    operation = o.mode;
}

uint32_t frmFlood::Colour() const
{
    return Shape1->Colour();
}

void frmFlood::Command2_Click()
{
    // The inputs are read before the height box is overwritten below, so the -1 written there has
    // no effect on this draw.
    const FloodDraw d = DrawFloodDialog(Text1->text(), Check1->isChecked(), Colour(), operation);
    if (Check1->isChecked())
        Text1->setText(QStringLiteral("-1"));
    // The dialog is hidden before the drawing starts but accepted only after it. It's also
    // accepted when there is nothing to draw.
    hide();
    if (d.call)
        CommandOps.floodPicture(d.colour, d.height, d.mode);
    accept();
}

// ---- frmRotate ----

frmRotate::frmRotate(QWidget* parent) : PictureToolDialog(parent)
{
    setObjectName(QStringLiteral("frmRotate"));
    setWindowTitle(QStringLiteral("Повернути/розтягнути (у нове зображення)"));
    auto* grid = new QGridLayout(this);
    Text1 = BoxRow(this, grid, 0, Label1, QStringLiteral("Обертання (за годинником)"));
    Text1->setText(QStringLiteral("0"));
    Text2 = BoxRow(this, grid, 1, Label2, QStringLiteral("Фактор розтягування"));
    Text2->setText(QStringLiteral("1"));
    Command1 = NewButton(this, QStringLiteral("Command1"), QStringLiteral("Малювати"));
    Command1->setDefault(true);
    Command2 = NewButton(this, QStringLiteral("Command2"), QStringLiteral("Скасувати"));
    grid->addLayout(ButtonRow({Command1, Command2}), 2, 0, 1, 2);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { reject(); });

    TranslateForm(this);
    // The sign is added after TranslateForm, so the translation works on the plain caption.
    Label1->setText(Label1->text() + QStringLiteral("(") + Degrees() + QStringLiteral(")"));
}

void frmRotate::Command1_Click()
{
    const RotateDraw d = DrawRotateDialog(Text1->text(), Text2->text());
    // The target is taken before accept closes the dialog, since closing can change which window
    // is active. The cast gives null when the active child isn't a frmPic, and that null is passed
    // on.
    PicDoc* window = qobject_cast<frmPic*>(ActiveChildWindow());
    accept();
    if (d.call) {
        // A handler set in CommandOps takes precedence; otherwise RotatePicture is called directly
        // with the same arguments. Only locals are used after accept, so nothing here depends on
        // the dialog's widgets any more.
        if (CommandOps.rotatePicture)
            CommandOps.rotatePicture(window, d.angle, d.factor);
        else
            RotatePicture(window, d.angle, d.factor);
    }
}

// ---- frmStrat ----

frmStrat::frmStrat(QWidget* parent) : PictureToolDialog(parent)
{
    setObjectName(QStringLiteral("frmStrat"));
    setWindowTitle(QStringLiteral("Розшарування зображення"));
    auto* grid = new QGridLayout(this);
    Text1 = BoxRow(this, grid, 0, Label1, QStringLiteral("Мінімальна висота (м)"));
    Text2 = BoxRow(this, grid, 1, Label2, QStringLiteral("Максимальна висота (м)"));
    Check1 = NewCheck(this, QStringLiteral("Check1"), QStringLiteral("Суцільне"));
    Shape1 = new ColourSwatch(this);
    Command1 = NewButton(this, QStringLiteral("Command1"), QStringLiteral("Колір"));
    Command2 = NewButton(this, QStringLiteral("Command2"), QStringLiteral("Малювати"));
    Command2->setDefault(true);
    grid->addWidget(Check1, 2, 0, 1, 2);
    grid->addWidget(Shape1, 3, 0);
    grid->addWidget(Command1, 3, 1);
    grid->addLayout(ButtonRow({Command2}), 4, 0, 1, 2);

    connect(Command1, &QPushButton::clicked, this, [this] { PickSwatchColour(Shape1); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    ConvertHeightsOn(Text1);
    ConvertHeightsOn(Text2);

    TranslateForm(this);
    const BandOpening o = OpenBandDialog();
    SelectAllText(o.lowestText, Text1);
    SelectAllText(o.highestText, Text2);
    Shape1->SetColour(o.colour);
    // Set before the connection below, so filling in the opening state doesn't call SetBandSolid.
    Check1->setChecked(o.solid);
    // The solid choice counts at once, also when the dialog is then closed.
    connect(Check1, &QCheckBox::toggled, this, [](bool on) { SetBandSolid(on); });
}

uint32_t frmStrat::Colour() const
{
    return Shape1->Colour();
}

void frmStrat::Command2_Click()
{
    // The solid choice isn't passed here because SetBandSolid has already received each change of
    // the check box.
    const BandDraw d = DrawBandDialog(Text1->text(), Text2->text(), Colour());
    hide();
    if (d.call)
        CommandOps.colorElevationBand(d.lowest, d.highest, d.colour);
    accept();
}

// ---- frmShadow ----

frmShadow::frmShadow(QWidget* parent) : PictureToolDialog(parent)
{
    setObjectName(QStringLiteral("frmShadow"));
    setWindowTitle(QStringLiteral("Тінь"));
    auto* grid = new QGridLayout(this);
    Text1 = BoxRow(this, grid, 0, Label1, QStringLiteral("Кут піднесення світла"));
    Text2 = BoxRow(this, grid, 1, Label2, QStringLiteral("Коефіцієнт зменшення світла (%)"));
    Command1 = NewButton(this, QStringLiteral("Command1"), QStringLiteral("Малювати"));
    Command1->setDefault(true);
    Command2 = NewButton(this, QStringLiteral("Command2"), QStringLiteral("Скасувати"));
    grid->addLayout(ButtonRow({Command1, Command2}), 2, 0, 1, 2);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { reject(); });

    TranslateForm(this);
    Label1->setText(Label1->text() + QStringLiteral(" (") + Degrees() + QStringLiteral(")"));
    const ShadowOpening o = OpenShadowDialog();
    SelectAllText(o.elevationText, Text1);
    SelectAllText(o.reductionText, Text2);
}

void frmShadow::Command1_Click()
{
    // Both boxes are checked before anything is stored or drawn.
    const ShadowDraw d = DrawShadowDialog(Text1->text(), Text2->text());
    // Both boxes are marked on every attempt, with true or false, so each mark follows the latest
    // check and not an earlier one.
    MarkBoxValue(Text1, d.elevationBad);
    MarkBoxValue(Text2, d.reductionBad);
    // On refusal the dialog stays open with its texts intact. The focus goes to the first bad box,
    // so to Text1 when both are bad.
    if (!d.call()) {
        (d.elevationBad ? Text1 : Text2)->setFocus();
        return;
    }
    hide();
    CommandOps.shadePicture(d.elevation, d.reduction);
    accept();
}

// ---- frmContour ----

frmContour::frmContour(QWidget* parent) : PictureToolDialog(parent)
{
    setObjectName(QStringLiteral("frmContour"));
    setWindowTitle(QStringLiteral("Вибрана висота контуру"));
    Label1 = NewLabel(this, QStringLiteral("Label1"), QStringLiteral("Інтервал контуру (м)"));
    Text1 = NewNumberBox(this, QStringLiteral("Text1"), 80);
    Shape1 = new ColourSwatch(this);
    Option1[0] = new QRadioButton(QStringLiteral("Додати"), this);
    Option1[0]->setObjectName(QStringLiteral("Option1_0"));
    Option1[1] = new QRadioButton(QStringLiteral("Декілька"), this);
    Option1[1]->setObjectName(QStringLiteral("Option1_1"));
    // The two radio buttons share a parent and so exclude each other. This one is the starting
    // choice, and checking the other further down clears it.
    Option1[1]->setChecked(true);
    Command1 = NewButton(this, QStringLiteral("Command1"), QStringLiteral("Малювати"));
    Command1->setDefault(true);
    Command2 = NewButton(this, QStringLiteral("Command2"), QStringLiteral("Колір"));
    Command3 = NewButton(this, QStringLiteral("Command3"), QStringLiteral("За замовчуванням"));
    Command4 = NewButton(this, QStringLiteral("Command4"), QStringLiteral("B"));
    QFont bold = Command4->font();
    bold.setBold(true);
    Command4->setFont(bold);
    QFont normal = Label1->font();
    normal.setBold(false);
    // The label's bold font is the only record of line thickness, and Thick reads it from there.
    // It must start as not bold, which means thin lines, while the button starts bold.
    Label1->setFont(normal);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Text1, 0, 1);
    grid->addWidget(Command4, 0, 2);
    grid->addWidget(Shape1, 1, 0);
    grid->addWidget(Command2, 1, 1);
    grid->addWidget(Option1[0], 2, 0);
    grid->addWidget(Option1[1], 2, 1);
    grid->addLayout(ButtonRow({Command3, Command1}), 3, 0, 1, 3);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { PickSwatchColour(Shape1); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    ConvertHeightsOn(Text1);

    TranslateForm(this);
    const ContourOpening o = OpenContourDialog();
    SelectAllText(o.intervalText, Text1);
    Shape1->SetColour(o.colour);
    if (o.add)
        Option1[0]->setChecked(true);
}

uint32_t frmContour::Colour() const
{
    return Shape1->Colour();
}

bool frmContour::Thick() const
{
    return Label1->font().bold();
}

// Refills the interval and colour and selects the second radio button, whatever add says in the
// defaults. Thickness stays as it is, and nothing is drawn until the draw button is pressed.
void frmContour::Command3_Click()
{
    const ContourOpening d = ContourDefaults();
    Text1->setText(d.intervalText);
    Shape1->SetColour(d.colour);
    Option1[1]->setChecked(true);
}

void frmContour::Command4_Click()
{
    // The button shows the label's state before the click; then the label turns.
    QFont button = Command4->font();
    // The label must be read before it is turned. From the opening state, the first click makes
    // the button normal and the label bold, so Thick is true; the second click restores both.
    button.setBold(Label1->font().bold());
    Command4->setFont(button);
    QFont label = Label1->font();
    label.setBold(!label.bold());
    Label1->setFont(label);
}

void frmContour::Command1_Click()
{
    // There are three outcomes: a refused interval marks the box and keeps the dialog open, an
    // accepted one with call set draws and closes, and one without call closes without drawing.
    const ContourDraw d = DrawContourDialog(Text1->text(), Colour(), Option1[0]->isChecked(), Thick());
    MarkBoxValue(Text1, d.refused);
    if (d.refused) {
        Text1->setFocus();
        return;
    }
    hide();
    if (d.call)
        CommandOps.drawContours(d.interval, d.colour, d.add, d.thick);
    accept();
}

// ---- registration ----

void RegisterPictureToolDialogs()
{
    // Registering only stores the factories; a dialog is built when its factory runs. An owner
    // that isn't a widget casts to null, giving a dialog without a parent, which Qt then won't
    // delete along with an owner.
    RegisterWindowFactory(QStringLiteral("frmFlood"), [](QObject* owner) -> QObject* {
        return new frmFlood(qobject_cast<QWidget*>(owner));
    });
    RegisterWindowFactory(QStringLiteral("frmRotate"), [](QObject* owner) -> QObject* {
        return new frmRotate(qobject_cast<QWidget*>(owner));
    });
    RegisterWindowFactory(QStringLiteral("frmStrat"), [](QObject* owner) -> QObject* {
        return new frmStrat(qobject_cast<QWidget*>(owner));
    });
    RegisterWindowFactory(QStringLiteral("frmShadow"), [](QObject* owner) -> QObject* {
        return new frmShadow(qobject_cast<QWidget*>(owner));
    });
    RegisterWindowFactory(QStringLiteral("frmContour"), [](QObject* owner) -> QObject* {
        return new frmContour(qobject_cast<QWidget*>(owner));
    });
}
