/*
 * Lets the user tie a picture to the ground, either by its four corners or by a centre and a
 * vertical size. Form_Load takes the active picture as target and fills the boxes from its
 * corners; the buttons and typing then change only the boxes. Nothing reaches the picture until
 * Command8_Click reads the boxes of the method in force, sets the corners and offers to save the
 * companion file. Index 0 to 3 of the box arrays are the corners clockwise from the upper left,
 * and index 4 is the centre.
 */
#include "picture/ui/customdialog.h"

#include "geo/coordentry.h"      // DialogLatLon
#include "geo/cursorinfo.h"      // CursorPosition
#include "geo/unitconversion.h"  // ConversionKind
#include "platform/numbertext.h"     // LocaleSigned
#include "picture/companion.h"
#include "picture/customgeoref.h"
#include "picture/picdoc.h"
#include "picture/savepicture.h"
#include "runtime/commandindex.h"
#include "runtime/dialogs.h"
#include "runtime/operation.h"   // RunLevel
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The typing checks of the boxes.
constexpr double kTypedLatMax = 89, kTypedLonMax = 180;
// The typed limits only colour a box; Command8_Click does not test them.
constexpr double kTypedSizeMin = 0.1;

QLineEdit* NumberBox(QWidget* parent, const QString& name, int index)
{
    auto* box = new QLineEdit(parent);
    // An index of 0 or more is added to the name, so lon with 3 becomes lon_3; a negative one
    // leaves the name bare, as for SizeKm.
    box->setObjectName(index >= 0 ? QStringLiteral("%1_%2").arg(name).arg(index) : name);
    box->setMaximumWidth(110);
    return box;
}

QPushButton* Button(QWidget* parent, const QString& caption, const QString& name)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a text box would
    // then press one of them.
    b->setAutoDefault(false);
    return b;
}

// Red outside lower..upper, black inside; the box is read as the dialog reads it.
void MarkRange(QLineEdit* box, double lower, double upper)
{
    const double v = GeorefBoxNumber(box->text());
    // The limits themselves count as inside: with a limit of 89, 89 stays black and 89.5 turns
    // red.
    MarkBoxValue(box, v < lower || v > upper);
}

}  // namespace

frmCustom::frmCustom(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmCustom"));
    // Closing also frees the dialog, so the object that the factory makes with new needs no other
    // clean-up.
    setAttribute(Qt::WA_DeleteOnClose);
    // The other windows stay usable while the dialog is open, so the target picture can be closed
    // under it; TargetPicture checks for that.
    setModal(false);
    setWindowTitle(QStringLiteral("Визначене користувачем зображення"));

    auto* top = new QVBoxLayout(this);
    auto* methods = new QHBoxLayout;
    Command7[0] = Button(this, QStringLiteral("Чотири кути "), QStringLiteral("Command7_0"));
    Command7[1] = Button(this, QStringLiteral("Центр і розмір"), QStringLiteral("Command7_1"));
    methods->addWidget(Command7[0]);
    methods->addWidget(Command7[1]);
    methods->addStretch();
    top->addLayout(methods);

    Frame1[0] = new QGroupBox(QStringLiteral("Метод чотирьох кутів"), this);
    Frame1[0]->setObjectName(QStringLiteral("Frame1_0"));
    Frame1[1] = new QGroupBox(
        QStringLiteral("Метод центру та розміру (лише прямокутна дов-шир проєкція, орієнтована на північ)"), this);
    Frame1[1]->setObjectName(QStringLiteral("Frame1_1"));
    const QString cornerNames[4] = {QStringLiteral("Верхній лівий кут"), QStringLiteral("Верхній правий кут"),
                                    QStringLiteral("Нижній правий кут"), QStringLiteral("Нижній лівий кут")};
    for (int g = 0; g < 2; ++g) {
        auto* grid = new QGridLayout(Frame1[g]);
        grid->addWidget(new QLabel(QStringLiteral("Довгота"), Frame1[g]), 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Широта"), Frame1[g]), 0, 2);
        // The first group takes indices 0 to 3 in rows 1 to 4. The second takes only index 4,
        // which lands in row 1 (1 + 4 - 4), leaving row 2 for the size.
        const int first = g == 0 ? 0 : 4, last = g == 0 ? 3 : 4;
        for (int i = first; i <= last; ++i) {
            const int row = 1 + i - first;
            grid->addWidget(new QLabel(g == 0 ? cornerNames[i] : QStringLiteral("Центр карти"), Frame1[g]), row, 0);
            lon[i] = NumberBox(Frame1[g], QStringLiteral("lon"), i);
            lat[i] = NumberBox(Frame1[g], QStringLiteral("lat"), i);
            Command3[i] = Button(Frame1[g], QStringLiteral("Курсор"), QStringLiteral("Command3_%1").arg(i));
            Command6[i] = Button(Frame1[g], QStringLiteral("Змінити"), QStringLiteral("Command6_%1").arg(i));
            grid->addWidget(lon[i], row, 1);
            grid->addWidget(lat[i], row, 2);
            grid->addWidget(Command3[i], row, 3);
            grid->addWidget(Command6[i], row, 4);
        }
        if (g == 1) {
            grid->addWidget(new QLabel(QStringLiteral("Розмір по вертикалі (км)"), Frame1[g]), 2, 0);
            SizeKm = NumberBox(Frame1[g], QStringLiteral("SizeKm"), -1);
            grid->addWidget(SizeKm, 2, 1);
        }
        top->addWidget(Frame1[g]);
    }
    Label5 = new QLabel(this);
    Label5->setObjectName(QStringLiteral("Label5"));
    top->addWidget(Label5);
    auto* source = new QHBoxLayout;
    Label4 = new QLabel(QStringLiteral("Джерело даних"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    source->addWidget(Label4);
    source->addWidget(Text1, 1);
    top->addLayout(source);
    auto* buttons = new QHBoxLayout;
    Command8 = Button(this, QStringLiteral("Гаразд"), QStringLiteral("Command8"));
    Command4 = Button(this, QStringLiteral("Скасувати"), QStringLiteral("Command4"));
    buttons->addStretch();
    buttons->addWidget(Command8);
    buttons->addWidget(Command4);
    top->addLayout(buttons);

    for (int i = 0; i < 2; ++i)
        connect(Command7[i], &QPushButton::clicked, this, [this, i] { Command7_Click(i); });
    for (int i = 0; i < 5; ++i) {
        connect(Command3[i], &QPushButton::clicked, this, [this, i] { Command3_Click(i); });
        connect(Command6[i], &QPushButton::clicked, this, [this, i] { Command6_Click(i); });
        connect(lat[i], &QLineEdit::textChanged, this, [this, i] { lat_Change(i); });
        connect(lon[i], &QLineEdit::textChanged, this, [this, i] { lon_Change(i); });
    }
    connect(SizeKm, &QLineEdit::textChanged, this, [this] { SizeKm_Change(); });
    // QLineEdit has no signal for a mouse release, so the dialog watches the box's events itself.
    SizeKm->installEventFilter(this);
    connect(Command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });

    // Runs last: it needs all the widgets made, and the change signals connected so that the
    // values it fills in are range-marked too.
    Form_Load();
}

PicDoc* frmCustom::TargetPicture() const
{
    // The kept pointer may outlive its picture, so it is checked at each use and given out as null
    // once the picture is no longer open.
    return PictureIsOpen(target_) ? target_ : nullptr;
}

void frmCustom::Form_Load()
{
    TranslateForm(this);
    // An active window that is not a picture gives null here, and the boxes then stay empty.
    target_ = dynamic_cast<PicDoc*>(ActiveChildWindow());
    // Comes before the early return, so that one of the two frames is hidden even when there is no
    // picture.
    Command7_Click(0);   // the method in force at opening
    PicDoc* pic = TargetPicture();
    if (!pic)
        return;
    const GeorefCorners c = CornersOf(*pic);
    double meanLon = 0, meanLat = 0;
    for (int i = 0; i < 4; ++i) {
        lon[i]->setText(GeorefLonText(c.lon[i]));
        lat[i]->setText(GeorefLatText(c.lat[i]));
        // The centre is the plain mean of the corners: longitudes 30, 32, 32 and 30 give 31.
        meanLon += c.lon[i] / 4;
        meanLat += c.lat[i] / 4;
    }
    lon[4]->setText(GeorefLonText(meanLon));
    lat[4]->setText(GeorefLatText(meanLat));
    // Only a north-up picture can be described by centre and size, so only then is the size filled
    // and that method chosen. Otherwise the size box stays empty and the four corners remain in
    // view; the corner and centre boxes are filled in both cases.
    const bool northUp = GeorefNorthUp(c, GeorefTolerance(c));
    if (northUp) {
        SelectAllText(LocaleSigned(GeorefSizeKm(c), QStringLiteral("0.000")), SizeKm);
        Command7_Click(1);
    }
    Label5->setText(GeorefShapeLabel(northUp, pic->Picture1->Width(), pic->Picture1->Height()));
    SelectAllText(pic->Source, Text1);
}

void frmCustom::Command7_Click(int index)
{
    // Command8_Click goes by this value to choose which boxes to read. The hidden frame keeps its
    // texts, so switching back and forth loses nothing typed.
    GeorefMethod = index;
    for (int i = 0; i < 2; ++i) {
        Frame1[i]->setVisible(i == index);
        QFont f = Command7[i]->font();
        f.setBold(i == index);
        Command7[i]->setFont(f);
    }
    // The two frames differ in height, so the window is fitted anew to the one shown.
    adjustSize();
}

void frmCustom::Command3_Click(int index)
{
    lat[index]->setText(WithDecimalSeparator(WrittenFloat(CursorPosition.lat)));
    lon[index]->setText(WithDecimalSeparator(WrittenFloat(CursorPosition.lon)));
}

void frmCustom::Command6_Click(int index)
{
    // DialogLatLon is shared with the coordinate entry: it carries the box values in and the
    // result out. When no entry is hooked in, or the hook returns false, the boxes keep their
    // texts.
    DialogLatLon.lon = float(GeorefBoxNumber(lon[index]->text()));
    DialogLatLon.lat = float(GeorefBoxNumber(lat[index]->text()));
    if (!CustomCoordinateEntryHook || !CustomCoordinateEntryHook(this))
        return;
    RunLevel = 0;
    lon[index]->setText(LocaleSigned(DialogLatLon.lon, QStringLiteral("000.00000")));
    lat[index]->setText(LocaleSigned(DialogLatLon.lat, QStringLiteral("00.00000")));
}

void frmCustom::Command8_Click()
{
    PicDoc* pic = TargetPicture();
    if (!pic) {
        close();
        return;
    }
    pic->Pictype = 2;
    GeorefCorners c;
    if (GeorefMethod == 1) {
        // Only the centre and size boxes count here, whatever the corner boxes hold. The picture's
        // sides in pixels go in as well, since the size box gives only the vertical extent. A
        // refusal returns before SetCorners, so the picture keeps its corners and the numbers can
        // be corrected.
        if (!CornersFromCentre(GeorefBoxNumber(lon[4]->text()), GeorefBoxNumber(lat[4]->text()),
                               GeorefBoxNumber(SizeKm->text()), pic->Picture1->Width(), pic->Picture1->Height(),
                               c))
            return;   // no extent: the dialog stays open
    } else {
        for (int i = 0; i < 4; ++i) {
            // Out-of-range input is pulled to the limit, not refused: longitude 190 becomes 180
            // and latitude 95 becomes 90. Latitude 89.5 is shown red but taken as typed, as the
            // marking limit is 89.
            c.lon[i] = std::clamp(GeorefBoxNumber(lon[i]->text()), -180.0, 180.0);
            c.lat[i] = std::clamp(GeorefBoxNumber(lat[i]->text()), -90.0, 90.0);
        }
    }
    // The corners and source are set before the file question, so they stay in force for the open
    // picture even when saving is cancelled.
    SetCorners(*pic, c);
    pic->Source = Text1->text().trimmed();
    // The companion goes beside the picture's own file. A picture never saved has
    // none: its generated name is no file's, whatever a file in the current folder
    // is called, and nothing is asked.
    const QString own = pic->OwnFile.trimmed();
    if (!own.isEmpty() && QFileInfo(own).isFile()) {
        // The companion's own overwrite question is the only one.
        const QString path = ShowSaveDialog(this, CompanionPath(own, QStringLiteral("dat")),
                                            QStringLiteral("Калібрувальний файл (dat)"), QStringLiteral("*.dat"),
                                            QStringLiteral("Зберегти файл калібрування"), QStringLiteral("dat"),
                                            [](const QString& chosen) { return SaveDialogAsksForPicture(chosen); });
        // An empty path means no file was chosen. The picture is checked again because it may have
        // been closed while the save dialog waited.
        if (!path.isEmpty() && PictureIsOpen(pic))
            SavePicture(pic, path, false);
    }
    close();
}

void frmCustom::Command4_Click()
{
    close();
}

void frmCustom::lat_Change(int index)
{
    // textChanged also fires for setText, so values put in by Form_Load, the cursor button or the
    // coordinate entry are marked like typed ones.
    MarkRange(lat[index], -kTypedLatMax, kTypedLatMax);
}

void frmCustom::lon_Change(int index)
{
    MarkRange(lon[index], -kTypedLonMax, kTypedLonMax);
}

void frmCustom::SizeKm_Change()
{
    MarkRange(SizeKm, kTypedSizeMin, GeorefMaxSizeKm);
}

void frmCustom::SizeKm_MouseUp(int, int shift)
{
    // Bit 1 stands for the Shift key, as eventFilter passes it. A plain click only places the text
    // cursor; a click with Shift opens the converter, whichever mouse button was used.
    if (!(shift & 1))
        return;
    ConversionKind = 0;   // distance
    ShowUnitConverter(SizeKm);
}

void frmCustom::keyPressEvent(QKeyEvent* e)
{
    // Escape takes the same way out as the cancel button. Enter goes on to QDialog, which finds no
    // default button to press, so it does not accept the dialog by accident.
    if (e->key() == Qt::Key_Escape) {
        Command4_Click();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool frmCustom::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == SizeKm && e->type() == QEvent::MouseButtonRelease) {
        const auto* m = static_cast<QMouseEvent*>(e);
        SizeKm_MouseUp(int(m->button()), (m->modifiers() & Qt::ShiftModifier) ? 1 : 0);
    }
    // The release is passed on, not swallowed, so the box still handles its own mouse input.
    return QDialog::eventFilter(watched, e);
}

void RegisterCustomDialog()
{
    RegisterWindowFactory(QStringLiteral("frmCustom"), [](QObject* owner) -> QObject* {
        // An owner that is null or not a widget gives a null parent, and the dialog is then a
        // window of its own.
        return new frmCustom(qobject_cast<QWidget*>(owner));
    });
}
