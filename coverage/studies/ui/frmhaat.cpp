/*
 * Keeps each number box of the HAAT dialog mirrored in a field through textChanged, then hands
 * those fields to HaatReport. The constructor connects the boxes before filling them, so stored
 * settings and presets reach the fields by the same route as typing. The chosen centre is held in
 * the shared CurrentUnit, where the number just past the last unit stands for the cursor. The four
 * sampling values are saved in the settings when the report is generated, while the antenna height
 * starts from SensorH at each opening.
 */
#include "coverage/studies/ui/frmhaat.h"
#include "network/ui/namelists.h"
#include "platform/numeric.h"   // ToWhole

#include "coverage/plots/coveragestate.h"   // SensorH
#include "coverage/plots/polarsetup.h"      // SingleBoxText
#include "coverage/studies/haat.h"
#include "coverage/plots/ui/coveragewindows.h"
#include "geo/cursorinfo.h"
#include "geo/unitconversion.h"   // ConversionKind
#include "network/netmodel.h"
#include "runtime/settings.h"
#include "runtime/ui/dialogclose.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <cmath>

namespace {

// The captions are Cyrillic, so they must be decoded as UTF-8; the object names are plain ASCII.
QPushButton* NewButton(QWidget* parent, const char* name, const char* caption)
{
    return NewDialogButton(parent, QString::fromLatin1(name), QString::fromUtf8(caption));
}

}  // namespace

frmHaat::frmHaat(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmHaat"));
    setWindowTitle(QStringLiteral("Висота над середнім рельєфом"));
    setModal(true);
    auto* g = new QGridLayout(this);
    Label1 = NewLabel(this, QStringLiteral("Label1"), QStringLiteral("Центр"));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Label3 = NewLabel(this, QStringLiteral("Label3"), QStringLiteral("Висота антени над землею (м)"));
    Label2 = NewLabel(this, QStringLiteral("Label2"), QStringLiteral("Крок по азимуту"));
    Label4 = NewLabel(this, QStringLiteral("Label4"), QStringLiteral("Крок відстані (км)"));
    Label5 = NewLabel(this, QStringLiteral("Label5"), QStringLiteral("Кількість точок на радіал"));
    Label6 = NewLabel(this, QStringLiteral("Label6"), QStringLiteral("Початок на відстані (км)"));
    // Addresses of the member pointers, because the loop below creates the boxes and stores them
    // there.
    QLineEdit** boxes[5] = {&Text1, &Text2, &Text3, &Text4, &Text5};
    for (int i = 0; i < 5; ++i) {
        *boxes[i] = NewNumberBox(this, QStringLiteral("Text%1").arg(i + 1), 90);
        (*boxes[i])->installEventFilter(this);
    }
    // Ordered to match the boxes, not by label number: Label3 belongs to Text1 and Label2 to
    // Text2.
    QLabel* labels[5] = {Label3, Label2, Label4, Label5, Label6};
    g->addWidget(Label1, 0, 0);
    g->addWidget(Combo1, 0, 1);
    for (int i = 0; i < 5; ++i) {
        g->addWidget(labels[i], i + 1, 0);
        g->addWidget(*boxes[i], i + 1, 1);
    }
    Command3 = NewButton(this, "Command3", "США типово");
    Command4 = NewButton(this, "Command4", "Європа типово");
    Command1 = NewButton(this, "Command1", "Згенерувати");
    Command2 = NewButton(this, "Command2", "Скасувати");
    auto* presets = new QHBoxLayout;
    presets->addWidget(Command3);
    presets->addWidget(Command4);
    g->addLayout(presets, 6, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    g->addLayout(buttons, 7, 0, 1, 2);

    // These connections must precede the setText calls below, or the fields would keep their
    // initial values whatever the boxes show. The field takes CheckRange's result, not the raw
    // text.
    connect(Text1, &QLineEdit::textChanged, this, [this] { AntennaHeight = float(CheckRange(0, 100000, Text1)); });
    connect(Text2, &QLineEdit::textChanged, this, [this] { AzimuthStep = float(CheckRange(1, 90, Text2)); });
    connect(Text3, &QLineEdit::textChanged, this, [this] { DistanceStep = float(CheckRange(0.1, 100, Text3)); });
    connect(Text4, &QLineEdit::textChanged, this,
            [this] { PointsPerRadial = ToWhole<int>(CheckRange(1, 500, Text4)); });
    connect(Text5, &QLineEdit::textChanged, this, [this] { StartDistance = float(CheckRange(0.1, 500, Text5)); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { close(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });

    // Loading.
    TranslateForm(this);
    // Added after TranslateForm, which therefore gets the caption without the suffix.
    Label2->setText(Label2->text() + QStringLiteral(" (") + DegreeSign + QStringLiteral(")"));
    // Row order matters: unit u sits in row u - 1 and the cursor follows the last unit. With three
    // units the cursor is row 3, which is number 4.
    for (int u = 1; u <= Units.Upper(); ++u)
        AddItemU(Combo1, Units(u).name.trimmed());
    AddItemU(Combo1, QStringLiteral("Cursor"));
    ListNamesAsTheyAre(Combo1, [] { return UnitNamesNow() << QStringLiteral("Cursor"); });
    // A number that fits no unit falls back to the cursor row, so the index set next exists.
    if (!Units.InBounds(CurrentUnit))
        CurrentUnit = int16_t(Units.Upper() + 1);
    Combo1->setCurrentIndex(CurrentUnit - 1);
    Text1->setText(SingleBoxText(SensorH));
    // The settings hold "." (3.218688); the boxes show the locale's separator, as
    // the antenna height beside them does.
    const auto stored = [](const char* key, const char* fallback) {
        const QString text = GetIniSetting(QString::fromLatin1(key), QString::fromLatin1(fallback));
        double v = 0;
        // Text that does not read as a number is shown unchanged and is left to the box's range
        // check.
        return ReadNumber(text, v) ? SingleBoxText(v) : text;
    };
    Text2->setText(stored("HaatAzt", "45"));
    Text3->setText(stored("HaatDis", "3.218688"));
    Text4->setText(stored("HaatNbr", "5"));
    Text5->setText(stored("HaatMin", "3.218688"));
    tselect();
}

// Text1 stays out, since neither preset changes the antenna height.
void frmHaat::tselect()
{
    for (QLineEdit* box : {Text2, Text3, Text4, Text5})
        SelectAllText(box->text().trimmed(), box);
}

void frmHaat::Command3_Click()
{
    Text2->setText(QStringLiteral("45"));
    Text3->setText(SingleBoxText(0.26));
    Text4->setText(QStringLiteral("51"));
    Text5->setText(QStringLiteral("3"));
    tselect();
}

// Gives 36 radials with points at 3, 6, 9, 12 and 15 km, counting the first at the start distance.
void frmHaat::Command4_Click()
{
    Text2->setText(QStringLiteral("10"));
    Text3->setText(QStringLiteral("3"));
    Text4->setText(QStringLiteral("5"));
    Text5->setText(Text3->text());
    tselect();
}

void frmHaat::Command1_Click()
{
    // Reverses the row numbering of the constructor; the cursor row gives Units.Upper() + 1, which
    // is out of bounds and so takes the else branch.
    CurrentUnit = int16_t(Combo1->currentIndex() + 1);
    if (Units.InBounds(CurrentUnit)) {
        CentreLat = Units(CurrentUnit).lat;
        CentreLon = Units(CurrentUnit).lon;
        CentreGround = Units(CurrentUnit).elevation;
    } else {
        CentreLat = CursorPosition.lat;
        CentreLon = CursorPosition.lon;
        CentreGround = CursorPosition.elevation;
    }
    // Saves the checked fields, not the box texts, so an entry outside its range is not stored as
    // typed.
    SaveIniSetting(QStringLiteral("HaatAzt"), SettingText(AzimuthStep));
    SaveIniSetting(QStringLiteral("HaatDis"), SettingText(DistanceStep));
    SaveIniSetting(QStringLiteral("HaatNbr"), SettingText(PointsPerRadial));
    SaveIniSetting(QStringLiteral("HaatMin"), SettingText(StartDistance));
    // close() does not destroy the object on the spot, so its fields can still be copied below.
    close();
    HaatInput in;
    in.lat = CentreLat;
    in.lon = CentreLon;
    in.ground = CentreGround;
    in.antennaHeight = AntennaHeight;
    in.azimuthStep = AzimuthStep;
    in.distanceStep = DistanceStep;
    in.points = PointsPerRadial;
    in.start = StartDistance;
    HaatReport(in);
}

// QDialog calls this on Esc, so the key also goes through RejectByClosing.
void frmHaat::reject()
{
    RejectByClosing(this);
}

bool frmHaat::eventFilter(QObject* watched, QEvent* event)
{
    // Shift must be the only modifier: Ctrl+Shift with a click does not match.
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->modifiers() == Qt::ShiftModifier) {
        auto* box = qobject_cast<QLineEdit*>(watched);
        // Text4 is left out because a number of points has no unit to convert.
        if (box == Text1 || box == Text2 || box == Text3 || box == Text5) {
            // Set before the converter opens: 1 for the height, 2 for the azimuth step, 0 for the
            // two distances.
            ConversionKind = box == Text1 ? 1 : box == Text2 ? 2 : 0;
            ShowUnitConverter(box);
        }
    }
    return QDialog::eventFilter(watched, event);
}
