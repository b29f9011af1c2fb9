/*
 * Shows one colour scale in widgets and turns the widgets back into an answer. The constructor
 * fixes the kind of scale, builds the widgets and fills them from OpenColourScale; from then on
 * the widgets hold the working values. Answer reads them back for saving and applying, while
 * loading a file changes the scale first and then refills the dialog from it. The kind decides
 * what is visible: 0 has the scale choice and the layers box, 1 the number of colours, 3 little
 * more than the legend settings.
 */
#include "tools/ui/colourscaledialog.h"

#include "render/legend.h"   // LegendKind
#include "runtime/commandindex.h"
#include "runtime/dialogs.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"
#include "terrain/settings_vars.h"   // ObjectEditorState
#include "tools/colourscale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Auto-default is off so that a button with the focus does not take Enter from Command2, the
// dialog's default button.
QPushButton* Button(QWidget* parent, const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

const QString kFilterName = QStringLiteral("Колірний файл (DAT)");
const QString kPattern = QStringLiteral("*.dat");

}  // namespace

frmColors::frmColors(QWidget* parent) : PictureToolDialog(parent)
{
    setObjectName(QStringLiteral("frmColors"));
    setWindowTitle(QStringLiteral("Кольори веселки"));
    // Read once: loading, saving and applying all use this copy, so they agree on the kind while
    // the dialog is open.
    kind_ = LegendKind;

    auto* grid = new QGridLayout;
    Label1 = NewLabel(this, QStringLiteral("Label1"), QStringLiteral("Висота (м)"));
    Label7 = NewLabel(this, QStringLiteral("Label7"), QStringLiteral("Колір"));
    Label8 = NewLabel(this, QStringLiteral("Label8"), QStringLiteral("<"));
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Label7, 0, 1, 1, 2);
    grid->addWidget(Label8, 1, 0);
    // Swatch i sits between thresholds i - 1 and i.
    for (int i = 0; i < 12; ++i) {
        Shape1[size_t(i)] = new ColourSwatch(this);
        Shape1[size_t(i)]->setObjectName(QStringLiteral("Shape1_%1").arg(i));
        Command1[size_t(i)] = Button(this, QStringLiteral("Command1_%1").arg(i), QString::number(i + 1));
        Command1[size_t(i)]->setMaximumWidth(36);
        grid->addWidget(Shape1[size_t(i)], 1 + 2 * i, 1, 2, 1);
        grid->addWidget(Command1[size_t(i)], 1 + 2 * i, 2, 2, 1);
        connect(Command1[size_t(i)], &QPushButton::clicked, this, [this, i] { PickSwatchColour(Shape1[size_t(i)]); });
    }
    // Boxes span two grid rows like the swatches but start one row lower, so each straddles the
    // border it describes: swatch 0 takes rows 1-2, swatch 1 rows 3-4, and box 0 rows 2-3.
    for (int i = 0; i < 11; ++i) {
        Text1[size_t(i)] = NewNumberBox(this, QStringLiteral("Text1_%1").arg(i), 80);
        grid->addWidget(Text1[size_t(i)], 2 + 2 * i, 0, 2, 1);
        ConvertHeightsOn(Text1[size_t(i)]);
    }
    connect(Text1[0], &QLineEdit::textChanged, this,
            [this](const QString& t) { Label8->setText(QStringLiteral("< ") + t); });

    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    for (int n = 3; n <= 12; ++n)
        Combo1->addItem(QString::number(n));
    Frame2 = new QGroupBox(QStringLiteral("Шкала"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto* scale = new QVBoxLayout(Frame2);
    const QString scales[2] = {QStringLiteral("Відносна"), QStringLiteral("Абсолютна")};
    for (int i = 0; i < 2; ++i) {
        Option2[size_t(i)] = new QRadioButton(scales[i], Frame2);
        Option2[size_t(i)]->setObjectName(QStringLiteral("Option2_%1").arg(i));
        scale->addWidget(Option2[size_t(i)]);
        // clicked, like activated on Combo1 below, comes only from the user, so Fill calls the
        // handlers itself after setting these widgets.
        connect(Option2[size_t(i)], &QRadioButton::clicked, this, [this, i] { Option2_Click(i); });
    }
    Check4 = NewCheck(this, QStringLiteral("Check4"), QStringLiteral("Пошарові кольори"));
    Check1 = NewCheck(this, QStringLiteral("Check1"), QStringLiteral("Показати легенду"));
    Frame1 = new QGroupBox(QStringLiteral("Позиція"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* corners = new QGridLayout(Frame1);
    // Slot 0 stays null, so loops over Option1 start at 1. For p = 3 the cell is row 2 / 2 = 1,
    // column 2 % 2 = 0.
    for (int p = 1; p <= 4; ++p) {
        Option1[size_t(p)] = new QRadioButton(Frame1);
        Option1[size_t(p)]->setObjectName(QStringLiteral("Option1_%1").arg(p));
        // Placed as the corners they mean: 1 top left, 2 top right, 3 bottom left, 4 bottom right.
        corners->addWidget(Option1[size_t(p)], (p - 1) / 2, (p - 1) % 2, (p - 1) % 2 ? Qt::AlignRight : Qt::AlignLeft);
    }
    corners->setColumnMinimumWidth(0, 40);
    corners->setRowMinimumHeight(0, 24);
    Label2 = NewLabel(this, QStringLiteral("Label2"), QString());
    Command4 = Button(this, QStringLiteral("Command4"), QStringLiteral("Завантажити"));
    Command7 = Button(this, QStringLiteral("Command7"), QStringLiteral("Зберегти  "));
    Command2 = Button(this, QStringLiteral("Command2"), QStringLiteral("Гаразд"));
    Command2->setDefault(true);
    Command3 = Button(this, QStringLiteral("Command3"), QStringLiteral("Скасувати"));

    auto* side = new QVBoxLayout;
    side->addWidget(Combo1);
    side->addWidget(Frame2);
    side->addWidget(Check4);
    side->addWidget(Check1);
    side->addWidget(Frame1);
    side->addStretch();
    side->addWidget(Label2);
    side->addWidget(Command4);
    side->addWidget(Command7);
    side->addWidget(Command2);
    side->addWidget(Command3);
    auto* top = new QHBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(side);

    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    connect(Check1, &QCheckBox::toggled, this, [this](bool on) { Frame1->setVisible(on); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { reject(); });

    TranslateForm(this);
    Fill(OpenColourScale(kind_));
}

// Puts a view into the widgets, at the start and after a file is loaded. The preset of the scale
// choice goes in first and the view's own thresholds then overwrite it. The view must keep
// scaleChoice below 2 and corner within 1 to 4, as both are used as indexes here.
void frmColors::Fill(const ColourScaleView& v)
{
    const bool elevation = kind_ == 0, style = kind_ == 3;
    Label1->setText(v.heading.isEmpty() ? Label1->text() : v.heading);
    if (elevation && v.scaleChoice >= 0) {
        Option2[size_t(v.scaleChoice)]->setChecked(true);
        Option2_Click(v.scaleChoice);
    }
    for (size_t i = 0; i < 12; ++i)
        Shape1[i]->SetColour(v.colours[i]);
    for (size_t i = 0; i < 11; ++i) {
        Text1[i]->setText(v.thresholds[i]);
        Text1[i]->setEnabled(v.thresholdsEditable);
    }
    Combo1->setVisible(kind_ == 1);
    Frame2->setVisible(elevation);
    Check4->setVisible(elevation);
    // Runs after the threshold loop, so for kind 1 the boxes end up with the values spread for the
    // count; a count of 7 selects index 4.
    if (kind_ == 1) {
        Combo1->setCurrentIndex(v.count - 3);
        Combo1_Click();
    }
    // Kind 3 keeps only Check1, the corner frame, Command2 and Command3. The hidden widgets are
    // still filled, and Answer still reads them.
    if (style) {
        for (QWidget* w : std::initializer_list<QWidget*>{Label1, Label7, Label8, Label2, Command4, Command7, Combo1})
            w->setVisible(false);
        for (size_t i = 0; i < 12; ++i) {
            Shape1[i]->setVisible(false);
            Command1[i]->setVisible(false);
        }
        for (QLineEdit* t : Text1)
            t->setVisible(false);
    }
    Check4->setChecked(v.layered);
    Check1->setChecked(v.showLegend);
    // Set directly as well, because toggled is not sent when the box already has that state: an
    // unticked box staying unticked would leave the frame showing.
    Frame1->setVisible(v.showLegend);
    Option1[size_t(v.corner)]->setChecked(true);
    Label2->setText(QFileInfo(v.file).fileName());
}

// Replaces all 11 thresholds, including any typed by the user, and notes the choice in
// scaleChoice_, from which Answer takes it.
void frmColors::Option2_Click(int index)
{
    const std::array<QString, 11> preset = ScalePreset(index);
    for (size_t i = 0; i < 11; ++i)
        Text1[i]->setText(preset[i]);
    scaleChoice_ = index;
}

// n colours have n - 1 borders between them: with n = 5, boxes 0 to 3 and swatches 0 to 4 are
// shown. The hidden boxes get their text as well, since Answer collects all 11.
void frmColors::Combo1_Click()
{
    const int n = Combo1->currentIndex() + 3;
    const std::array<QString, 11> t = SpreadThresholds(n);
    for (int i = 0; i < 11; ++i) {
        Text1[size_t(i)]->setText(t[size_t(i)]);
        Text1[size_t(i)]->setVisible(i <= n - 2);
    }
    for (int i = 0; i < 12; ++i) {
        Shape1[size_t(i)]->setVisible(i < n);
        Command1[size_t(i)]->setVisible(i < n);
    }
}

// Collects every box and swatch, hidden or not; count tells how many belong to a kind 1 scale. For
// other kinds nothing sets the combo, which rests at its first entry, so count is 3 there.
ColourScaleAnswer frmColors::Answer() const
{
    ColourScaleAnswer a;
    a.scaleChoice = scaleChoice_;
    a.layered = Check4->isChecked();
    a.showLegend = Check1->isChecked();
    for (int p = 1; p <= 4; ++p)
        if (Option1[size_t(p)]->isChecked())
            a.corner = p;
    for (size_t i = 0; i < 11; ++i)
        a.thresholds[i] = Text1[i]->text();
    for (size_t i = 0; i < 12; ++i)
        a.colours[i] = Shape1[i]->Colour();
    a.count = Combo1->currentIndex() + 3;
    return a;
}

// An empty path means no file was chosen. If loading fails, the widgets keep what the user
// entered; if it succeeds, Fill replaces it.
void frmColors::Command4_Click()
{
    const QString path = ShowOpenDialog(this, ColourLoadStart(kind_), kFilterName, kPattern, AppTitle,
                                        QStringLiteral("dat"));
    if (path.isEmpty())
        return;
    QString why;
    if (!LoadColourScale(kind_, path, &why)) {
        MsgBoxU(path + QStringLiteral("\r\n") + why + QStringLiteral(" Кольори не змінено."), 48);
        return;
    }
    // The loaded values count at once, also when the dialog is then cancelled.
    Fill(OpenColourScale(kind_));
}

// Writes what the widgets show, whether or not it has been applied, and leaves the dialog open.
// The file name shown changes only after a successful write.
void frmColors::Command7_Click()
{
    const QString path = ShowSaveDialog(this, ObjectEditorState.ColorFile, kFilterName, kPattern, AppTitle,
                                        QStringLiteral("dat"));
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveColourScale(kind_, path, Answer(), &error)) {
        MsgBoxU(QStringLiteral("Не вдалося зберегти колірний файл\n%1\n%2").arg(path, error), 48);
        return;
    }
    Label2->setText(QFileInfo(path).fileName());
}

// Applied before accept(), so code that reacts to the dialog closing finds the new scale in place.
void frmColors::Command2_Click()
{
    ApplyColourScale(kind_, Answer());
    accept();
}

void RegisterColourScaleEditor()
{
    RegisterWindowFactory(QStringLiteral("frmColors"), [](QObject* owner) -> QObject* {
        return new frmColors(qobject_cast<QWidget*>(owner));
    });
}
