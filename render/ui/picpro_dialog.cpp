/*
 * Shows a picture's drawing properties in a modal dialog and starts a normal, 3-D or stereo
 * drawing from them. The constructor builds the widgets, translates them and fills them through
 * updatefields from the active window's picture. The mode, the five number boxes and the
 * transparent flag are stored as soon as they change, while the contour, city, object and folder
 * choices are collected only when a normal or stereo drawing starts. The picture is looked up
 * through window_ at each use, since it may have been closed meanwhile.
 */
#include "render/ui/picpro_dialog.h"

#include "geo/unitconversion.h"      // ConversionKind
#include "picture/picdoc.h"
#include "render/legend.h"           // LegendKind
#include "render/sourcepicture.h"
#include "render/ui/commands.h"     // MarkView3DNewPicture
#include "runtime/commandindex.h"
#include "runtime/dialogs.h"
#include "runtime/settings_vars.h"   // DrawFont
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The index is the mode number handed to PicProSetMode, so a new order would change what the
// buttons select.
const char* const kModeCaptions[7] = {
    "Схил у відтінках сірого", "Схил кольоровий (абсолютний)", "Схил кольоровий (відносний)",
    "Рентгенівський знімок",   "Рентгенівський знімок (інвертований)", "Веселка",
    "Білий",
};
// The last entry is the free interval; its value is typed in Text8, which Build puts in the same
// row.
const char* const kContourCaptions[4] = {"10 м контурні інтервали", "100 м контурні інтервали",
                                         "500 м контурні інтервали", "Інше (м)"};

QLineEdit* Box(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setMinimumWidth(80);
    box->setMaximumWidth(100);
    return box;
}

QLabel* Caption(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a dialog are auto-default on their own, so one with the focus would take the
    // Enter key from the drawing button.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

frmPicPro::frmPicPro(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmPicPro"));
    setModal(true);
    Build();
    // Load.
    TranslateForm(this);
    // Added after the translation, so the degree sign follows the translated text as well.
    Label6->setText(Label6->text() + QStringLiteral(" (") + DegreeSign + QStringLiteral(")"));
    updatefields();
}

void frmPicPro::Build()
{
    auto* top = new QVBoxLayout(this);
    auto* upper = new QHBoxLayout;
    top->addLayout(upper);

    Frame2 = new QGroupBox(QStringLiteral("Режим малювання"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto* modes = new QVBoxLayout(Frame2);
    for (int i = 0; i < 7; ++i) {
        auto* option = new QRadioButton(QString::fromUtf8(kModeCaptions[i]), Frame2);
        option->setObjectName(QStringLiteral("Option1_%1").arg(i));
        // clicked is sent for the user's clicks but not for setChecked, which is why updatefields
        // calls Option1_Click itself.
        connect(option, &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
        modes->addWidget(option);
        Option1[size_t(i)] = option;
    }
    modes->addStretch(1);
    upper->addWidget(Frame2);

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(Frame1);
    for (int i = 0; i < 4; ++i) {
        auto* check = new QCheckBox(QString::fromUtf8(kContourCaptions[i]), Frame1);
        check->setObjectName(QStringLiteral("Check1_%1").arg(i));
        grid->addWidget(check, i, 0);
        Check1[size_t(i)] = check;
    }
    Text8 = Box(Frame1, "Text8");
    grid->addWidget(Text8, 3, 1);
    Label2 = Caption(Frame1, "Label2", QStringLiteral("Висота поверхні (м)"));
    Label3 = Caption(Frame1, "Label3", QStringLiteral("Висота камери (м)"));
    Label4 = Caption(Frame1, "Label4", QStringLiteral("Контраст (%)"));
    Label5 = Caption(Frame1, "Label5", QStringLiteral("Яскравість (%)"));
    Label6 = Caption(Frame1, "Label6", QStringLiteral("Світловий азимут"));
    Text1 = Box(Frame1, "Text1");
    Text2 = Box(Frame1, "Text2");
    Text3 = Box(Frame1, "Text3");
    Text4 = Box(Frame1, "Text4");
    Text5 = Box(Frame1, "Text5");
    // The two arrays run in step: entry i is a label, its box and field number i + 1, so Text1 is
    // field 1 and Text5 is field 5.
    const std::array<QLabel*, 5> labels{Label2, Label3, Label4, Label5, Label6};
    const std::array<QLineEdit*, 5> boxes{Text1, Text2, Text3, Text4, Text5};
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(labels[size_t(i)], 4 + i, 0);
        grid->addWidget(boxes[size_t(i)], 4 + i, 1);
        const auto field = PicProField(i + 1);
        QLineEdit* box = boxes[size_t(i)];
        // textChanged is also sent when code sets a text, so values filled in by updatefields pass
        // the range check like typed ones.
        connect(box, &QLineEdit::textChanged, this, [this, field, box] { TextChanged(field, box); });
    }
    // Shift with a mouse button on a height box opens the unit converter.
    for (QLineEdit* box : {Text1, Text2, Text8})
        box->installEventFilter(this);
    upper->addWidget(Frame1);

    auto* options = new QHBoxLayout;
    Check3 = new QCheckBox(QStringLiteral("Показати міста"), this);
    Check3->setObjectName(QStringLiteral("Check3"));
    Check6 = new QCheckBox(QStringLiteral("Малювати об'єкти"), this);
    Check6->setObjectName(QStringLiteral("Check6"));
    Check5 = new QCheckBox(QStringLiteral("Прозорий"), this);
    Check5->setObjectName(QStringLiteral("Check5"));
    Command4 = Button(this, "Command4", QStringLiteral("Font"));
    Command7 = Button(this, "Command7", QStringLiteral("Кольори..."));
    for (QWidget* w : std::initializer_list<QWidget*>{Check3, Check6, Check5, Command4, Command7})
        options->addWidget(w);
    top->addLayout(options);
    connect(Check3, &QCheckBox::clicked, this, [this] { Check3_Click(); });
    connect(Check6, &QCheckBox::clicked, this, [this] { Check6_Click(); });
    connect(Check5, &QCheckBox::clicked, this, [this] { Check5_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });

    auto* folder = new QHBoxLayout;
    Label8 = Caption(this, "Label8", QStringLiteral("Диск/шлях до об'єкта"));
    Text7 = new QLineEdit(this);
    Text7->setObjectName(QStringLiteral("Text7"));
    Command10 = Button(this, "Command10", QStringLiteral("Огляд…..."));
    folder->addWidget(Label8);
    folder->addWidget(Text7, 1);
    folder->addWidget(Command10);
    top->addLayout(folder);
    connect(Command10, &QPushButton::clicked, this, [this] { Command10_Click(); });

    // The source text takes the room it needs: the dialog grows with it.
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(Label1);

    auto* buttons = new QHBoxLayout;
    Command2 = Button(this, "Command2", QStringLiteral("Малювати"));
    Command3 = Button(this, "Command3", QStringLiteral("3D зображення"));
    Command6 = Button(this, "Command6", QStringLiteral("Стерео"));
    Command5 = Button(this, "Command5", QStringLiteral("Скасувати"));
    // Makes Enter start the drawing; the other buttons made by Button never take over that role.
    Command2->setDefault(true);
    for (QPushButton* b : {Command2, Command3, Command6, Command5})
        buttons->addWidget(b);
    top->addLayout(buttons);
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    // Keeps the dialog from being made smaller than its contents need.
    top->setSizeConstraint(QLayout::SetMinimumSize);
}

// Gives null when no window was active, when it is not a picture, or when it has been closed since
// the dialog was filled. Callers pass that null on.
PicDoc* frmPicPro::EditedPicture() const
{
    PicDoc* doc = dynamic_cast<PicDoc*>(window_.data());
    return doc && PictureIsOpen(doc) ? doc : nullptr;
}

void frmPicPro::updatefields()
{
    // Remembered once here, so the buttons act on the window that was active when the fields were
    // filled.
    window_ = ActiveChildWindow();
    const PicProView v = PicProUpdateFields(EditedPicture());
    SetCaptionU(this, v.caption);
    // The label's lines end in CR LF; the toolkit breaks at the LF.
    QString shown = v.label1;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Label1->setText(shown);
    // Keeps the text with its original CR LF line ends next to the displayed one.
    Label1->setProperty("Caption", v.label1);
    // A mode outside 0 to 6 has no button and must not index the array; PicProSetMode below still
    // receives it.
    if (v.mode >= 0 && v.mode <= 6)
        Option1[size_t(v.mode)]->setChecked(true);
    Option1_Click(v.mode);
    for (int i = 0; i < 4; ++i)
        Check1[size_t(i)]->setChecked(v.contour[size_t(i)]);
    Check3->setChecked(v.showCities);
    Check6->setChecked(v.drawObjects);
    // The enabled states come from the view because setChecked does not run the click handlers
    // that otherwise set them.
    Command4->setEnabled(v.fontEnabled);
    Check5->setEnabled(v.transparentEnabled);
    Check5->setChecked(v.transparent);
    SelectAllText(v.text1, Text1);
    SelectAllText(v.text2, Text2);
    SelectAllText(v.text3, Text3);
    SelectAllText(v.text4, Text4);
    SelectAllText(v.text5, Text5);
    SelectAllText(v.text7, Text7);
    SelectAllText(v.text8, Text8);
    // Last, because the size depends on the source text and on whether the frame is visible.
    adjustSize();
}

// Checks the box against its field's limits and stores the result at once, at each keystroke.
// Cancelling the dialog does not take it back.
void frmPicPro::TextChanged(PicProField field, QLineEdit* box)
{
    const PicProRange r = PicProFieldRange(field);
    SetPicProField(field, CheckRange(r.lower, r.upper, box));
}

// Stores the mode at once; the returned state says which boxes and buttons apply to it and whether
// the contour and height frame is shown.
void frmPicPro::Option1_Click(int index)
{
    const PicProModeState s = PicProSetMode(index);
    Text3->setEnabled(s.valuesEnabled);
    Text4->setEnabled(s.valuesEnabled);
    Text5->setEnabled(s.valuesEnabled);
    Command7->setEnabled(s.coloursEnabled);
    Frame1->setVisible(s.frameVisible);
}

void frmPicPro::Check3_Click()
{
    // The font serves both city names and objects, so either box enables it; transparency depends
    // on the cities alone.
    Command4->setEnabled(Check3->isChecked() || Check6->isChecked());
    Check5->setEnabled(Check3->isChecked());
}

void frmPicPro::Check6_Click()
{
    Command4->setEnabled(Check3->isChecked() || Check6->isChecked());
}

void frmPicPro::Check5_Click()
{
    // Written straight to the shared drawing font, so it stays after a cancel.
    DrawFont.Transparent = Check5->isChecked();
}

// Only reads the widgets. The contour interval goes out as typed text, without a check here.
PicProChoice frmPicPro::Choice() const
{
    PicProChoice c;
    for (int i = 0; i < 4; ++i)
        c.contour[size_t(i)] = Check1[size_t(i)]->isChecked();
    c.contourText = Text8->text();
    c.showCities = Check3->checkState() != Qt::Unchecked;
    c.drawObjects = Check6->isChecked();
    c.objectFolder = Text7->text();
    return c;
}

void frmPicPro::Unload()
{
    // Ends the modal loop with result 0 whichever button was pressed, so the result does not tell
    // a drawing from a cancel.
    done(0);
    hide();
}

void frmPicPro::Command2_Click()
{
    // Draws while the dialog is still open and closes it afterwards.
    PicProDraw(Choice(), EditedPicture());
    Unload();
}

// Closes this dialog first, so the modal 3-D window does not open on top of it. The new-picture
// flag is set before that window comes up; without a source picture none is shown.
void frmPicPro::Command3_Click()
{
    Unload();
    MarkView3DNewPicture();
    if (EnsureSourcePicture())
        ShowRegisteredWindow(QStringLiteral("frm3Dpic"), WindowShow::Modal);
}

void frmPicPro::Command4_Click()
{
    ChooseDrawFont(this);
}

void frmPicPro::Command5_Click()
{
    Unload();
}

void frmPicPro::Command6_Click()
{
    // Stored before the dialog closes, because the stereo drawing is called without arguments. The
    // hook may be unset, and then only the storing happens.
    PicProStore(Choice());
    Unload();
    if (DrawStereoViewHook)
        DrawStereoViewHook();
}

void frmPicPro::Command7_Click()
{
    // Set before the colour window opens, since it is a global and not an argument.
    LegendKind = 0;
    // The editor belongs to this dialog, over which it opens.
    ShowRegisteredWindowOwnedBy(QStringLiteral("frmColors"), this, WindowShow::Modal);
}

void frmPicPro::Command10_Click()
{
    const QString folder =
        BrowseForFolder(this, QStringLiteral("Введіть шлях до каталогу об'єктів"), 0, Text7->text());
    // An empty result leaves the folder typed so far.
    if (!folder.isEmpty())
        Text7->setText(folder);
}

bool frmPicPro::eventFilter(QObject* watched, QEvent* e)
{
    // Reacts to the release of any mouse button, and only on the three boxes that hold heights.
    if (e->type() == QEvent::MouseButtonRelease && (watched == Text1 || watched == Text2 || watched == Text8) &&
        (static_cast<QMouseEvent*>(e)->modifiers() & Qt::ShiftModifier)) {
        // The kind of quantity is a global that must be set before the converter opens; the box
        // passed along belongs to the value being converted.
        ConversionKind = 1;   // heights
        ShowUnitConverter(static_cast<QLineEdit*>(watched));
    }
    // The event is passed on even after the converter was shown, so the box still gets its mouse
    // release.
    return QDialog::eventFilter(watched, e);
}
