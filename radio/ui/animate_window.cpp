/*
 * Shows a flight between two units in a small window, first as it is drawn and later from saved
 * frame pictures, and offers a dialog that edits the eye distance, speed and frame rate kept in
 * View3D. The window and the playback loop meet in the shared RunLevel: 1 plays, 2 pauses, 0 ends.
 * PlayFlightFrames loops inside the call and lets events run between frames, so the button, slider
 * and key handlers steer it by changing RunLevel or the slider. RegisterFlightWindows comes first,
 * because the animation window is opened by its registered name.
 */
#include "radio/ui/animate_window.h"

#include "geo/ui/frmconversion.h"   // BindUnitConverter
#include "picture/picturebox.h"
#include "picture/ui/pictureboxview.h"
#include "platform/clock.h"
#include "platform/numbertext.h"
#include "radio/observation.h"
#include "render/drawmap.h"         // NewPictureFlag
#include "render/view3d.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kAnimate = QStringLiteral("frmAnimate");
const QString kObs = QStringLiteral("frmObs");

// Null means the window could not be shown; both callers then return before they change RunLevel
// or any control.
frmAnimate* AnimateWindow()
{
    if (!ShowRegisteredWindow(kAnimate, WindowShow::Modeless))
        return nullptr;
    return LoadedWindowAs<frmAnimate>(kAnimate);
}

// Lets events run; when nothing is waiting, gives the processor a moment.
void Breathe()
{
    // The 2 ms sleep keeps the waiting loops from spinning at full load; it is left out when a
    // ProcessEvents hook is set.
    LetEventsRun();
    if (!OperationHooks.ProcessEvents)
        QThread::msleep(2);
}

}  // namespace

frmAnimate::frmAnimate(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(kAnimate);
    setWindowTitle(QStringLiteral("Анімація"));
    Picture1 = new PictureBox(QStringLiteral("Picture1"), this);
    Picture1->SetScaleMode(ScaleModes::Pixels);
    Picture1->Resize(320, 200);
    Picture1->Move(0, 0);
    Picture1View = new PictureBoxView(Picture1, this);
    Picture1View->setObjectName(QStringLiteral("Picture1"));
    Picture1View->syncGeometry();
    connect(Picture1, &PictureBox::changed, Picture1View, qOverload<>(&QWidget::update));
    HScroll1 = new QScrollBar(Qt::Horizontal, this);
    HScroll1->setObjectName(QStringLiteral("HScroll1"));
    Command1 = new QPushButton(QStringLiteral("Пауза"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    // Without focus on the button and the slider, key presses go to keyPressEvent of the window
    // instead of pressing the one or moving the other.
    Command1->setFocusPolicy(Qt::NoFocus);
    HScroll1->setFocusPolicy(Qt::NoFocus);
    // Load: the window fits around its picture, the slider and the button under it.
    TranslateForm(this);
    // With the 320 x 200 picture the slider starts at y 201 and is 262 wide, the button stands at
    // x 263, and the window becomes 320 x 224.
    const int sliderTop = Picture1->Height() + 1, sliderHeight = 17, buttonWidth = 57;
    Command1->setGeometry(Picture1->Width() - buttonWidth, sliderTop, buttonWidth, sliderHeight + 4);
    HScroll1->setGeometry(0, sliderTop, Picture1->Width() - buttonWidth - 1, sliderHeight + 4);
    setFixedSize(Picture1->Width(), sliderTop + sliderHeight + 6);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

frmAnimate::~frmAnimate() = default;

// Only changes RunLevel, the caption and the slider; the loop in PlayFlightFrames notices the
// change the next time it tests them.
void frmAnimate::Command1_Click()
{
    if (RunLevel == 1) {
        SetCaptionU(Command1, QStringLiteral("Грати"));
        RunLevel = 2;
        return;
    }
    SetCaptionU(Command1, QStringLiteral("Пауза"));
    // At the end of the range there is nothing left to play, so playing starts over from frame 1.
    if (HScroll1->value() == HScroll1->maximum())
        HScroll1->setValue(1);
    RunLevel = 1;
}

void frmAnimate::keyPressEvent(QKeyEvent* e)
{
    RunLevel = 0;
    if (e->key() == Qt::Key_Escape)
        close();
}

void frmAnimate::closeEvent(QCloseEvent* e)
{
    // The playback loop runs further up the call stack and has to be told to end when its window
    // closes.
    RunLevel = 0;
    e->accept();
}

frmObs::frmObs(QWidget* owner) : QDialog(owner)
{
    setObjectName(kObs);
    setModal(true);
    setWindowTitle(QStringLiteral("Параметри"));
    auto* top = new QVBoxLayout(this);
    auto* stereo = new QGroupBox(QStringLiteral("Стереоскопічний вигляд"), this);
    auto* sg = new QGridLayout(stereo);
    Text1 = new QLineEdit(stereo);
    Text1->setObjectName(QStringLiteral("Text1"));
    sg->addWidget(new QLabel(QStringLiteral("Відстань між очима (м)"), stereo), 0, 0);
    sg->addWidget(Text1, 0, 1);
    top->addWidget(stereo);
    auto* flight = new QGroupBox(QStringLiteral("Політ"), this);
    auto* fg = new QGridLayout(flight);
    Text3 = new QLineEdit(flight);
    Text3->setObjectName(QStringLiteral("Text3"));
    Text2 = new QLineEdit(flight);
    Text2->setObjectName(QStringLiteral("Text2"));
    fg->addWidget(new QLabel(QStringLiteral("Швидкість (м/с)"), flight), 0, 0);
    fg->addWidget(Text3, 0, 1);
    fg->addWidget(new QLabel(QStringLiteral("Кадрів за секунду"), flight), 1, 0);
    fg->addWidget(Text2, 1, 1);
    top->addWidget(flight);
    auto* buttons = new QHBoxLayout;
    Command1 = new QPushButton(QStringLiteral("Гаразд"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("Скасувати"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    top->addLayout(buttons);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    // Each edit goes into View3D at once, so OK has nothing left to store and Cancel has to put
    // the old values back.
    connect(Text1, &QLineEdit::textChanged, this, [this] {
        if (!loading_)
            View3D.EyeDistance = float(CheckRange(0.01, 10000, Text1));
    });
    connect(Text2, &QLineEdit::textChanged, this, [this] {
        if (!loading_)
            View3D.FlightFramesPerSecond = float(CheckRange(0.1, 10, Text2));
    });
    connect(Text3, &QLineEdit::textChanged, this, [this] {
        if (!loading_)
            View3D.FlightSpeed = float(CheckRange(0.1, 100000, Text3));
    });
    // Shift with a mouse button on the eye distance converts heights.
    BindUnitConverter(Text1, 1);
    // Load.
    TranslateForm(this);
    // These copies are what Command2_Click restores, so they are taken before any field can change
    // View3D.
    eye_ = View3D.EyeDistance;
    fps_ = View3D.FlightFramesPerSecond;
    speed_ = View3D.FlightSpeed;
    SelectAllText(RegionalGeneralNumber(eye_, 7), Text1);
    SelectAllText(RegionalGeneralNumber(fps_, 7), Text2);
    SelectAllText(RegionalGeneralNumber(speed_, 7), Text3);
    // Until here the handlers ignore textChanged; otherwise filling the fields would write the
    // values, shortened to text, back into View3D.
    loading_ = false;
}

void frmObs::Command1_Click()
{
    done(1);
    hide();
}

void frmObs::Command2_Click()
{
    View3D.EyeDistance = eye_;
    View3D.FlightFramesPerSecond = fps_;
    View3D.FlightSpeed = speed_;
    done(0);
    hide();
}

// Escape and the title bar's close button arrive here in a QDialog, so both restore the old values
// just as Cancel does.
void frmObs::reject()
{
    Command2_Click();
}

void AnimateFlight(float viewAngle, std::int16_t unitA, std::int16_t unitB, std::int16_t net, bool stereo)
{
    // Drawing may let events run, and the user may close the window meanwhile; the QPointer turns
    // null if the window is destroyed.
    QPointer<frmAnimate> w = AnimateWindow();
    if (!w)
        return;
    w->Command1->setEnabled(false);
    w->HScroll1->setEnabled(false);
    NewPictureFlag = 0;
    const QString caption = GetCaptionU(w);
    SetCaptionU(w->Command1, QString());
    PictureBox* box = w->Picture1;
    // The net comes before the units here but after them in this function's own parameters. All
    // three are 16-bit integers, so a swap would compile unnoticed. The 100 is the number of
    // frames.
    DrawObservationView(box, net, unitA, unitB, viewAngle, stereo, 100);
    if (w && w->isVisible()) {
        w->Command1->setEnabled(true);
        w->HScroll1->setEnabled(true);
        SetCaptionU(w, caption);
    }
}

void PlayFlightFrames(double framesPerSecond)
{
    // Infinity and NaN become 3 frames a second, and other values are held to 0.1 .. 10. The delay
    // is rounded to whole milliseconds: 3 gives 333, 10 gives 100 and 0.1 gives 10000.
    const double rate = std::clamp(std::isfinite(framesPerSecond) ? framesPerSecond : 3.0, 0.1, 10.0);
    const qint64 delayMs = qint64(1000.0 / rate + 0.5);
    QPointer<frmAnimate> w = AnimateWindow();
    if (!w)
        return;
    // The slider belongs to the window and dies with it, so w is tested after each Breathe before
    // the slider is read again.
    QScrollBar* slider = w->HScroll1;
    slider->setRange(1, 100);
    slider->setValue(1);
    slider->setPageStep(10);
    slider->setSingleStep(1);
    slider->setVisible(true);
    slider->setEnabled(true);
    w->Command1->setVisible(true);
    w->Command1->setEnabled(true);
    RunLevel = 1;
    SetCaptionU(w->Command1, QStringLiteral("Пауза"));
    const QString folder = FlightFramesFolder();
    while (RunLevel > 0 && w) {
        // Taken before the frame is loaded, so loading and painting count as part of the frame's
        // delay.
        const qint64 noted = MonotonicMs();
        int v = slider->value();
        // While paused, the loop waits here until the slider moves or RunLevel changes. A moved
        // slider shows its frame without starting the playback.
        while (w && slider->value() == v && RunLevel == 2)
            Breathe();
        if (!w)
            break;
        if (RunLevel > 0) {
            v = slider->value();
            const QImage frame(folder + FlightFrameName(v));
            // A missing file marks the end of the flight. With 40 frames on disk, frame 41 fails
            // to load, the range shrinks to 1 .. 41, playback pauses on the picture of frame 40,
            // and the play button starts again at 1.
            if (frame.isNull()) {
                RunLevel = 2;
                slider->setMaximum(slider->value());
                SetCaptionU(w->Command1, QStringLiteral("Грати"));
            } else {
                w->Picture1->Picture = frame.convertToFormat(QImage::Format_RGB32);
                w->Picture1->Cls();
                w->Picture1->Refresh();
            }
            if (RunLevel == 1) {
                // The number of frames is not known beforehand. When frame 100 exists, the range
                // grows to 101 and that file is tried next, until one is missing.
                if (slider->value() == slider->maximum())
                    slider->setMaximum(slider->maximum() + 1);
                slider->setValue(std::min(slider->maximum(), slider->value() + 1));
            }
            Breathe();
            // The wait is measured on the monotonic clock, so midnight does not matter.
            while (w && RunLevel == 1 && MonotonicMs() - noted < delayMs)
                Breathe();
        }
    }
}

void RegisterFlightWindows()
{
    RegisterWindowFactory(kAnimate, [](QObject* owner) -> QObject* { return new frmAnimate(qobject_cast<QWidget*>(owner)); });
    RegisterWindowFactory(kObs, [](QObject* owner) -> QObject* { return new frmObs(qobject_cast<QWidget*>(owner)); });
}
