/*
 * Runs a modal dialog that draws the horizon seen from a chosen station, or from the cursor
 * position, and lets the user read values off the chart. Drawing copies the position and the two
 * heights into Observer, has ComputeHorizon fill Result, picks an angle scale and paints the chart
 * into Picture1Box. Clicks and arrow keys on the chart arrive through the event filter and go to
 * Readout, which looks them up in the stored Result without computing again. ChartLeft ties the
 * steps together: it is zero until a chart has been drawn, and both export and readout test it
 * first.
 */
#include "coverage/plots/ui/frmhorizon.h"
#include "network/ui/namelists.h"

#include "coverage/plots/coveragestate.h"   // SensorH, TargetH
#include "coverage/plots/polarsetup.h"      // SingleBoxText
#include "coverage/plots/ui/coveragewindows.h"   // NewDialogButton
#include "geo/cursorinfo.h"
#include "geo/unitconversion.h"   // ConversionKind
#include "network/netdraw.h"      // ClearPictureOverlays, DrawUnits
#include "network/netmodel.h"
#include "picture/clipboard.h"
#include "picture/picturebox.h"
#include "picture/ui/pictureboxview.h"
#include "runtime/dialogs.h"
#include "runtime/settings.h"
#include "runtime/ui/dialogclose.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"
#include "terrain/ui/cursorinfo_ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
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

// The picture and its view share this size in pixels, so a mouse position in the view can be used
// directly as a chart coordinate.
constexpr int kChartW = 536, kChartH = 267;

QPushButton* NewButton(QWidget* parent, const char* name, const char* caption)
{
    return NewDialogButton(parent, QString::fromLatin1(name), QString::fromUtf8(caption));
}

// The box's number, or fallback when it holds none.
double BoxOr(const QLineEdit* box, double fallback)
{
    double v = 0;
    // Text that ReadNumber rejects yields the fallback without any message, and the box itself is
    // left as typed.
    return ReadNumber(box->text(), v) ? v : fallback;
}

}  // namespace

frmHorizon::frmHorizon(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmHorizon"));
    setWindowTitle(QStringLiteral("Візуальний горизонт"));
    setModal(true);

    Frame1 = new QGroupBox(QStringLiteral("Станція для спостереження з"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Combo1 = new QComboBox(Frame1);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Label2 = NewLabel(Frame1, QStringLiteral("Label2"), QStringLiteral("Підняття (м)"));
    Label3 = NewLabel(Frame1, QStringLiteral("Label3"), QString());
    Label4 = NewLabel(Frame1, QStringLiteral("Label4"), QStringLiteral("Висота (м)"));
    Text1 = NewNumberBox(Frame1, QStringLiteral("Text1"), 80);
    auto* g1 = new QGridLayout(Frame1);
    g1->addWidget(Combo1, 0, 0, 1, 2);
    g1->addWidget(Label2, 1, 0);
    g1->addWidget(Label3, 1, 1);
    g1->addWidget(Label4, 2, 0);
    g1->addWidget(Text1, 2, 1);

    Frame3 = new QGroupBox(QStringLiteral("Ціль (м)"), this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    Text4 = NewNumberBox(Frame3, QStringLiteral("Text4"), 80);
    (new QHBoxLayout(Frame3))->addWidget(Text4);

    Frame2 = new QGroupBox(QStringLiteral("Шкала кута підйому"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Check1 = NewCheck(Frame2, QStringLiteral("Check1"), QStringLiteral("Автоматично"));
    Label6 = NewLabel(Frame2, QStringLiteral("Label6"), QStringLiteral("Мінімум"));
    Label7 = NewLabel(Frame2, QStringLiteral("Label7"), QStringLiteral("Максимум"));
    Text2 = NewNumberBox(Frame2, QStringLiteral("Text2"), 80);
    Text3 = NewNumberBox(Frame2, QStringLiteral("Text3"), 80);
    auto* g2 = new QGridLayout(Frame2);
    g2->addWidget(Check1, 0, 0, 1, 2);
    g2->addWidget(Label6, 1, 0);
    g2->addWidget(Text2, 1, 1);
    g2->addWidget(Label7, 2, 0);
    g2->addWidget(Text3, 2, 1);

    Command1 = NewButton(this, "Command1", "Малювати");
    Command2 = NewButton(this, "Command2", "Копіювати");
    Command3 = NewButton(this, "Command3", "Експорт");
    Command1->setDefault(true);

    Picture1Box = new PictureBox(QStringLiteral("Picture1"), this);
    Picture1Box->Resize(kChartW, kChartH);
    Picture1Box->BackColor = 0xFFFFFF;
    Picture1Box->Cls();
    Picture1 = new PictureBoxView(Picture1Box, this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFixedSize(kChartW, kChartH);
    Picture1->setFocusPolicy(Qt::StrongFocus);
    // The marker line is painted over the view rather than into the picture, so it can move
    // without the chart being drawn again.
    Picture1->paintOverlays = [this](QPainter& p) { PaintOverlayLine(p, Line1); };
    Picture1->installEventFilter(this);
    Line1.BorderColor = 0x0000FF;   // red
    Line1.Visible = false;
    Label5 = NewLabel(this, QStringLiteral("Label5"), QString());

    auto* left = new QVBoxLayout;
    left->addWidget(Frame1);
    left->addWidget(Frame3);
    left->addWidget(Frame2);
    left->addWidget(Command1);
    left->addWidget(Command2);
    left->addWidget(Command3);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(Picture1);
    right->addWidget(Label5);
    right->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addLayout(right);

    // The four number boxes share the dialog's event filter, which opens the unit converter on a
    // Shift click.
    for (QLineEdit* box : {Text1, Text2, Text3, Text4})
        box->installEventFilter(this);
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this] { Combo1_Click(); });
    connect(Check1, &QCheckBox::toggled, this, [this] { Check1_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });

    // Loading.
    TranslateForm(this);
    // Units count from 1 and combo rows from 0, so unit u sits in row u - 1. The cursor entry must
    // stay last, since its number, Units.Upper() + 1, is what marks it as not being a unit.
    for (int u = 1; u <= Units.Upper(); ++u)
        AddItemU(Combo1, Units(u).name.trimmed());
    AddItemU(Combo1, QStringLiteral("Курсор"));
    ListNamesAsTheyAre(Combo1, [] { return UnitNamesNow() << QStringLiteral("Курсор"); });
    // CurrentUnit may no longer fit the list. With 3 units, 0 becomes 1 and 7 becomes 4, which is
    // the cursor entry.
    CurrentUnit = int16_t(std::clamp<int>(CurrentUnit, 1, Units.Upper() + 1));
    Combo1->setCurrentIndex(CurrentUnit - 1);
    // setCurrentIndex emits nothing when the row is already current, so the elevation label is
    // filled by a direct call.
    Combo1_Click();
    SelectAllText(SingleBoxText(SensorH), Text1);
    SelectAllText(GetIniSetting(QStringLiteral("AngleMin"), QStringLiteral("-10")), Text2);
    SelectAllText(GetIniSetting(QStringLiteral("AngleMax"), QStringLiteral("10")), Text3);
    SelectAllText(SingleBoxText(TargetH), Text4);
    // The degree suffix is appended after TranslateForm, which therefore works on the bare
    // captions.
    const QString deg = QStringLiteral(" (") + DegreeSign + QStringLiteral(")");
    Label6->setText(Label6->text() + deg);
    Label7->setText(Label7->text() + deg);
    Check1->setChecked(true);
    Check1_Click();
    ChartLeft = 0;
}

frmHorizon::~frmHorizon() = default;

// Tests CurrentUnit, which follows the combo box only when a chart is drawn. Choosing another
// station does not change how readouts of the present chart behave. With 3 units, 1 to 3 are
// stations and 4 is the cursor.
bool frmHorizon::ObserverIsUnit() const { return CurrentUnit <= Units.Upper(); }

void frmHorizon::Combo1_Click()
{
    const int u = Combo1->currentIndex() + 1;
    const float ground = Units.InBounds(u) ? Units(u).elevation : CursorPosition.elevation;
    Label3->setText(SingleBoxText(ground));
}

// The manual limits can be edited only while the automatic scale is off.
void frmHorizon::Check1_Click()
{
    Text2->setEnabled(!Check1->isChecked());
    Text3->setEnabled(Text2->isEnabled());
}

void frmHorizon::Command1_Click()
{
    Picture1Box->Picture = QImage();
    Picture1Box->Cls();
    Line1.Visible = false;
    // Marks the chart as gone before processEvents runs, so a click or export handled there finds
    // no chart. The value also stays zero if the computation below fails.
    ChartLeft = 0;
    Picture1->update();
    QCoreApplication::processEvents();
    CurrentUnit = int16_t(Combo1->currentIndex() + 1);
    if (Units.InBounds(CurrentUnit)) {
        Observer.lon = Units(CurrentUnit).lon;
        Observer.lat = Units(CurrentUnit).lat;
        Observer.elevation = Units(CurrentUnit).elevation;
    } else {
        Observer.lon = CursorPosition.lon;
        Observer.lat = CursorPosition.lat;
        Observer.elevation = CursorPosition.elevation;
    }
    // An unreadable box keeps the previous height, and the result is held within 0.5 to 99999. For
    // example, 0.2 becomes 0.5.
    SensorH = float(std::clamp(BoxOr(Text1, SensorH), 0.5, 99999.0));
    TargetH = float(std::clamp(BoxOr(Text4, TargetH), 0.5, 99999.0));
    Observer.sensorH = SensorH;
    Observer.targetH = TargetH;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool inGrid = ComputeHorizon(Observer, Result);
    QApplication::restoreOverrideCursor();
    // On failure the picture stays blank and ChartLeft stays zero, so export and readout remain
    // off.
    if (!inGrid)
        return;
    // The automatic scale is computed in manual mode too, because its limits stand in for a manual
    // box that holds no number.
    HorizonScale scale = AutomaticHorizonScale(Result.lowest, Result.highest, Result.dip);
    if (!Check1->isChecked()) {
        const double lowest = BoxOr(Text2, scale.lowest);
        scale = ManualHorizonScale(lowest, BoxOr(Text3, scale.highest));
    }
    ChartLeft = kHorizonChartLeft;
    DrawHorizonChart(*Picture1Box, Result, scale);
    Picture1->update();
    // Gives the chart the keyboard focus, so the arrow keys move the marker at once.
    Picture1->setFocus();
}

void frmHorizon::Command2_Click()
{
    CopyPictureToClipboard(*Picture1Box, 0, 0, int16_t(Picture1Box->Width()), 0);
}

void frmHorizon::Command3_Click()
{
    if (ChartLeft <= 0)
        return;
    const QString path = ShowSaveDialog(this, HorizonExportProposal(), QStringLiteral("Текстовий файл (TXT)"),
                                        QStringLiteral("*.txt"), QStringLiteral("Експортувати горизонт у файл"),
                                        QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    ExportHorizon(path, Combo1->currentText(), Observer, Result);
}

// Moves the marker to the azimuth found for picture coordinate x and shows its values. Without a
// chart it hides the marker and empties the label. ReadoutBusy drops calls that arrive through
// processEvents while a readout is still running.
void frmHorizon::Readout(double x)
{
    if (ReadoutBusy)
        return;
    ReadoutBusy = true;
    QString text;
    if (ChartLeft < 1) {
        Line1.Visible = false;
        if (ObserverIsUnit())
            ClearPictureOverlays();
    } else {
        const HorizonReadout r = HorizonReadoutAt(Result, x);
        text = r.head;
        // The marker is placed from the azimuth found, one pixel per azimuth step: azimuth 90
        // gives ChartLeft + 90. The same azimuth indexes the target arrays.
        Line1.X1 = Line1.X2 = ChartLeft + r.azimuth;
        Line1.Y1 = kHorizonChartTop;
        Line1.Y2 = kHorizonChartTop + 200;
        Line1.Visible = true;
        if (ObserverIsUnit())
            ShowCursorInfo(Result.targetLon[size_t(r.azimuth)], Result.targetLat[size_t(r.azimuth)], false);
        text += r.distance;
    }
    Label5->setText(text);
    Picture1->update();
    if (ChartLeft >= 1 && ObserverIsUnit())
        DrawUnits(CurrentUnit, 0);
    QCoreApplication::processEvents();
    ReadoutBusy = false;
}

void frmHorizon::closeEvent(QCloseEvent* event)
{
    // The limits are stored as typed, even if never used for drawing, and the constructor reads
    // them back.
    SaveIniSetting(QStringLiteral("AngleMin"), Text2->text());
    SaveIniSetting(QStringLiteral("AngleMax"), Text3->text());
    QDialog::closeEvent(event);
}

// Escape reaches a dialog as reject(), whose default hides it without calling closeEvent, where
// the angle limits are saved.
void frmHorizon::reject()
{
    RejectByClosing(this);
}

bool frmHorizon::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Picture1) {
        if (event->type() == QEvent::MouseButtonPress) {
            Readout(static_cast<QMouseEvent*>(event)->position().x());
            return true;
        }
        if (event->type() == QEvent::KeyPress && !ReadoutBusy) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Left || key == Qt::Key_Right) {
                // A key step passes the marker's own position moved by one pixel, so each press
                // asks for the neighbouring azimuth.
                Readout(Line1.X1 + (key == Qt::Key_Left ? -1 : 1));
                return true;
            }
        }
    } else if (event->type() == QEvent::MouseButtonRelease
               && static_cast<QMouseEvent*>(event)->modifiers() == Qt::ShiftModifier) {
        auto* box = qobject_cast<QLineEdit*>(watched);
        if (box == Text1 || box == Text2 || box == Text3 || box == Text4) {
            // The height boxes select conversion kind 1 and the angle boxes kind 2. It is set
            // before the converter opens, and the release event still goes on to the base class.
            ConversionKind = (box == Text1 || box == Text4) ? 1 : 2;
            ShowUnitConverter(box);
        }
    }
    return QDialog::eventFilter(watched, event);
}
