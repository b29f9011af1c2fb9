/*
 * Runs the modal window for radio coverage along a route, with a parameters page and a results
 * page that replace each other. ProcessJob takes the parameters into shared variables, fills Route
 * in two passes, and drawRoute paints it on the chart and the map. Picture1_MouseDown then picks
 * one point, from which the profile, the map icons and the read-out follow. Events run in the
 * middle of this work, so handlers check V.RouteFormState: 0 is idle, 1 a point being shown, 2
 * closing. RunLevel is 1 during a job, and setting it to 0 asks the job to stop.
 */
#include "route/ui/frmroute.h"
#include "network/ui/namelists.h"

#include "coverage/plots/coveragestate.h"
#include "coverage/plots/polarsetup.h"
#include "coverage/plots/ui/coveragewindows.h"
#include "geo/corners.h"
#include "network/netdraw.h"
#include "network/netmodel.h"
#include "network/settings_vars.h"
#include "picture/clipboard.h"
#include "picture/keys.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "platform/numbertext.h"   // RegionalGeneralNumber
#include "picture/ui/pictureboxview.h"
#include "platform/helpers.h"
#include "radio/antenna.h"
#include "radio/linkarrow.h"
#include "radio/linkbudget.h"
#include "radio/linkstate.h"
#include "network/coveragesettings.h"
#include "radio/ui/frmlink.h"
#include "route/routedatafile.h"
#include "route/routedrawing.h"
#include "route/routejob.h"
#include "route/routepasses.h"
#include "route/routereader.h"
#include "coverage/studies/runservices.h"
#include "network/netdraw.h"
#include "picture/bitmaps.h"
#include "picture/ui/picwindow.h"
#include "platform/numeric.h"
#include "platform/promptsink.h"
#include "radio/linkgeometry.h"
#include "radio/linkprofile.h"
#include "terrain/ui/cursorinfo_ui.h"
#include "runtime/commandindex.h"
#include "runtime/dialogs.h"
#include "runtime/feedback.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "runtime/settings_vars.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// In pixels; the read-out is two rows of four cells, so each cell is 880 / 4 = 220 wide and 40 / 2
// = 20 high.
constexpr int kReadoutHeight = 40;
// This height also goes into RouteChartMostPoints, so a change here can move the largest route the
// chart accepts.
constexpr int kChartHeight = 170;
constexpr int kProfileHeight = 170;
// Width of the visible part of the results. The chart's own surface may be wider and then scrolls
// behind it.
constexpr int kInnerWidth = 880;

// Shared by ProcessJob and EndRouteJob, so the status line and the closing message name the same
// failure in the same words.
QString DataFileNotWrittenText(const QString& file)
{
    return QStringLiteral("Не вдалося записати файл даних маршруту: ") + file;
}

// Key codes as the window's key handler takes them.
constexpr int kKeyEscape = 27;
constexpr int kKeyLeft = 37;
constexpr int kKeyRight = 39;

// A Single as the window's number boxes show it: up to 7 significant digits, the
// locale's decimal separator.
QString NumberText(double v)
{
    // Going through float shows the value as it is stored: 0.1f widened to double is
    // 0.10000000149, which seven digits bring back to 0.1.
    return RegionalGeneralNumber(double(float(v)), 7);
}

// The number in a box clamped to lo..hi; false (value kept) when it holds none.
bool ReadClamped(const QLineEdit* box, double lo, double hi, float& value)
{
    double v = 0;
    // The finite check has to come before the clamp, because std::clamp lets a NaN through: both
    // of its comparisons are false.
    if (!ReadNumber(box->text(), v) || !std::isfinite(v))
        return false;
    // A number out of range is pulled to the nearer bound, not refused: 400 in a box for 0..360
    // gives 360.
    value = float(std::clamp(v, lo, hi));
    return true;
}

void SetFlag(int bit, bool on)
{
    // The bit operations yield int, hence the cast back to 16 bits. The other flags keep their
    // state.
    PlotFlags = int16_t(on ? (PlotFlags | bit) : (PlotFlags & ~bit));
}

// The shift state of a key event as a bit set: 1 Shift, 2 Ctrl, 4 Alt.
int ShiftState(Qt::KeyboardModifiers m)
{
    // The bits add up, so Ctrl+Shift gives 3. Picture1_MouseDown jumps to an end of the route only
    // on exactly 1, Shift alone.
    return ((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::ControlModifier) ? 2 : 0) | ((m & Qt::AltModifier) ? 4 : 0);
}

// The mouse button of a press: 1 left, 2 right, 4 middle.
int ButtonCode(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

// The key code of a key event: the arrows, Esc, Page Up/Down and the digits.
int KeyCode(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Escape: return kKeyEscape;
    case Qt::Key_Left: return kKeyLeft;
    case Qt::Key_Right: return kKeyRight;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    default: break;
    }
    // Qt's codes for the digit keys equal their character codes, 48 to 57, so they need no
    // translation.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return qtKey;
    // Zero means the window has no use for the key; eventFilter then lets the event go on to the
    // control.
    return 0;
}

// A control that moves its own caret or choice with Left and Right: the text and
// number boxes, the lists and the option buttons. Shown and enabled, it keeps
// those keys; the route picture takes them from everything else.
bool UsesArrowKeys(const QObject* watched)
{
    const auto* w = qobject_cast<const QWidget*>(watched);
    // Visibility is asked relative to the window, so a box on the hidden parameters page does not
    // claim the arrows while the results are shown.
    if (!w || !w->isVisibleTo(w->window()) || !w->isEnabled())
        return false;
    // QAbstractSlider covers HScroll1 too: with the focus on the scroll bar the arrows scroll the
    // chart and do not move the point.
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QRadioButton*>(w) ||
           qobject_cast<const QAbstractSlider*>(w);
}

}  // namespace

// The order matters: Build creates the controls that the other two use, and the handlers are
// connected before Form_Load so that the choices it makes in the lists run them.
frmRoute::frmRoute(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmRoute"));
    setWindowTitle(QStringLiteral("Маршрутне радіопокриття"));
    setModal(true);
    Build();
    ConnectHandlers();
    Form_Load();
}

frmRoute::~frmRoute()
{
    // Unloaded without a close request (with its owner): no longer loaded.
    if (V.RouteFormState != 2 || RouteWindowOpen != 0)
        RouteWindowOpen = 0;
}

// ---------------------------------------------------------------- building

void frmRoute::Build()
{
    auto* top = new QVBoxLayout(this);
    menuBar = new QMenuBar(this);
    mnuEdit = menuBar->addMenu(QStringLiteral("&Редагувати"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    auto action = [this](const char* name, const QString& text) {
        QAction* a = mnuEdit->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    mnuCopy = action("mnuCopy", QStringLiteral("&Копіювати"));
    mnuSave = action("mnuSave", QStringLiteral("&Зберегти дані"));
    mnuEdit->addSeparator();
    mnuOptions = action("mnuOptions", QStringLiteral("&Параметри"));
    mnuSwap = action("mnuSwap", QStringLiteral("Пере&міни"));
    mnuLink = action("mnuLink", QStringLiteral("&Радіоканал"));
    // Stop stands in the menu bar itself, outside the Edit menu, because HidePagesForJob disables
    // that whole menu while a job runs.
    mnuStop = menuBar->addAction(QStringLiteral("&Стій"));
    mnuStop->setObjectName(QStringLiteral("mnuStop"));
    // These need a shown result or a running job, so they start disabled; HidePagesForJob,
    // ShowRouteResults and EndRouteJob switch them later.
    for (QAction* a : {mnuCopy, mnuSwap, mnuLink, mnuStop})
        a->setEnabled(false);
    top->setMenuBar(menuBar);

    Frame1 = qobject_cast<QGroupBox*>(BuildParameters());
    results_ = BuildResults();
    top->addWidget(Frame1);
    top->addWidget(results_);
    // Both pages sit in the same layout and only one is meant to be seen; the window opens with
    // the parameters.
    ShowParameters();

    // The window sees every key before its controls.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

QWidget* frmRoute::BuildParameters()
{
    auto* frame = new QGroupBox(QStringLiteral("Параметри"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(frame);

    // Route.
    Frame2 = new QGroupBox(QStringLiteral("Маршрут"), frame);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto* route = new QGridLayout(Frame2);
    Label2 = NewLabel(Frame2, QStringLiteral("Label2"), QStringLiteral("Файл маршруту"));
    Text1 = new QLineEdit(Frame2);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setMinimumWidth(300);
    Command2 = new QPushButton(QStringLiteral("Огляд…..."), Frame2);
    Command2->setObjectName(QStringLiteral("Command2"));
    // Push buttons in a QDialog are auto-default, so without this Enter could press the focused
    // Browse button where Command1 is meant.
    Command2->setAutoDefault(false);
    Label3 = NewLabel(Frame2, QStringLiteral("Label3"), QStringLiteral("Максимальний крок (м)"));
    Text2 = NewNumberBox(Frame2, QStringLiteral("Text2"), 80);
    Check1 = NewCheck(Frame2, QStringLiteral("Check1"), QStringLiteral("Викор. висоти з файлу"));
    route->addWidget(Label2, 0, 0, 1, 3);
    route->addWidget(Text1, 1, 0, 1, 2);
    route->addWidget(Command2, 1, 2);
    route->addWidget(Label3, 2, 0);
    route->addWidget(Text2, 2, 1);
    route->addWidget(Check1, 2, 2);
    grid->addWidget(Frame2, 0, 0, 1, 2);

    // Stations and net.
    grid->addLayout(NewStationsAndNet(frame, Label4, Label5, Label6, Combo2, Combo3), 1, 0, 1, 2);

    // Link direction.
    Frame6 = new QGroupBox(QStringLiteral("Напрямок каналу"), frame);
    Frame6->setObjectName(QStringLiteral("Frame6"));
    auto* dir = new QVBoxLayout(Frame6);
    // The order of these texts is the meaning of CovDir: 0 the central station transmits, 1 it
    // receives, 2 the worst case. Form_Load checks Option2[CovDir] and TakeCentralAntenna stores
    // the index of the checked button, so reordering them would change saved settings.
    const char* dirs[3] = {"Центральна Tx – мобільна Rx", "Центральна Rx – мобільна Tx", "Найгірший випадок"};
    for (int i = 0; i < 3; ++i) {
        Option2[size_t(i)] = new QRadioButton(QString::fromUtf8(dirs[i]), Frame6);
        Option2[size_t(i)]->setObjectName(QStringLiteral("Option2(%1)").arg(i));
        dir->addWidget(Option2[size_t(i)]);
    }
    grid->addWidget(Frame6, 2, 0);

    // Drawing options.
    auto* options = new QVBoxLayout;
    Check2 = NewCheck(frame, QStringLiteral("Check2"), QStringLiteral("Чорний контур"));
    Check3 = NewCheck(frame, QStringLiteral("Check3"), QStringLiteral("Показати маршрутні точки"));
    Check5 = NewCheck(frame, QStringLiteral("Check5"), QStringLiteral("Показати висоту"));
    Check6 = NewCheck(frame, QStringLiteral("Check6"), QStringLiteral("Complete.wav"));
    for (QCheckBox* c : {Check2, Check3, Check5, Check6})
        options->addWidget(c);
    options->addStretch();
    grid->addLayout(options, 3, 0);

    // The central station's antenna.
    Frame4 = new QGroupBox(QStringLiteral("Спрямованість антени"), frame);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    auto* ant = new QGridLayout(Frame4);
    Label10 = NewLabel(Frame4, QStringLiteral("Label10"), QStringLiteral("Ім'я файлу"));
    Combo1 = new QComboBox(Frame4);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Label1 = NewLabel(Frame4, QStringLiteral("Label1"), QStringLiteral("Азимут"));
    // Text4 holds the azimuth and Text3 the elevation angle; ShowAngles, Command5_Click and
    // TakeCentralAntenna rely on this pairing and its ranges, 0..360 and -90..90.
    Text4 = NewNumberBox(Frame4, QStringLiteral("Text4"), 80);
    Label7 = NewLabel(Frame4, QStringLiteral("Label7"), QStringLiteral("Кут піднесення"));
    Text3 = NewNumberBox(Frame4, QStringLiteral("Text3"), 80);
    Check8 = NewCheck(Frame4, QStringLiteral("Check8"), QStringLiteral("Вжити налаштування антени у мережі"));
    Command5 = new QPushButton(QStringLiteral("Показати спрямованість"), Frame4);
    Command5->setObjectName(QStringLiteral("Command5"));
    Command5->setAutoDefault(false);
    Check4 = NewCheck(Frame4, QStringLiteral("Check4"), QStringLiteral("Малювати спрямованість"));
    ant->addWidget(Label10, 0, 0);
    ant->addWidget(Combo1, 0, 1);
    ant->addWidget(Label1, 1, 0);
    ant->addWidget(Text4, 1, 1);
    ant->addWidget(Label7, 2, 0);
    ant->addWidget(Text3, 2, 1);
    ant->addWidget(Check8, 3, 0, 1, 2);
    ant->addWidget(Command5, 4, 0, 1, 2);
    ant->addWidget(Check4, 5, 0, 1, 2);
    grid->addWidget(Frame4, 2, 1, 2, 1);

    // Draw and Cancel.
    Command1 = new QPushButton(QStringLiteral("Малювати"), frame);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    Command3 = new QPushButton(QStringLiteral("Скасувати"), frame);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command3);
    grid->addLayout(buttons, 4, 0, 1, 2);
    return frame;
}

QWidget* frmRoute::BuildResults()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("Results"));
    auto* box = new QVBoxLayout(page);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    // The picture boxes belong to the window and their views to the page; drawing goes to the box,
    // and the view shows it.
    Picture2 = new PictureBox(QStringLiteral("Picture2"), this);
    Picture2->Resize(kInnerWidth, kReadoutHeight);
    Picture2View = new PictureBoxView(Picture2, page);
    Picture2View->setFixedSize(kInnerWidth, kReadoutHeight);

    // The chart's view is a child of this fixed area and is not placed by the layout. A chart
    // wider than the area is cut off here, and HScroll1 slides it sideways.
    ChartArea = new QWidget(page);
    ChartArea->setObjectName(QStringLiteral("ChartArea"));
    ChartArea->setFixedSize(kInnerWidth, kChartHeight);
    Picture1 = new PictureBox(QStringLiteral("Picture1"), this);
    Picture1->BackColor = qRgb(192, 192, 192);
    Picture1->Resize(kInnerWidth, kChartHeight);
    Picture1View = new PictureBoxView(Picture1, ChartArea);
    // The view takes its place and size from Picture1, so this call must follow each Move or
    // Resize of the chart.
    Picture1View->syncGeometry();
    // The cursor line Line1 at the current point, over the whole chart height.
    Picture1View->paintOverlays = [this](QPainter& p) {
        // Points count from 1, so a value below 1 means none is chosen, as when ShowRouteResults
        // sets 0. The line is painted over the view and not into the chart, so moving it needs no
        // redrawing of the curve.
        if (Line1X < 1)
            return;
        // Line1X is in the chart's own units, where x is the point number, and has to be turned
        // into pixels.
        const double x = Picture1->ToPixelX(Line1X);
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(QPointF(x, 0), QPointF(x, Picture1->Height()));
    };

    Picture3 = new PictureBox(QStringLiteral("Picture3"), this);
    Picture3->Resize(kInnerWidth, kProfileHeight);
    Picture3View = new PictureBoxView(Picture3, page);
    Picture3View->setFixedSize(kInnerWidth, kProfileHeight);

    HScroll1 = new QScrollBar(Qt::Horizontal, page);
    HScroll1->setObjectName(QStringLiteral("HScroll1"));
    // Lets the bar take the keyboard focus, which eventFilter follows in V.ScrollHasFocus.
    HScroll1->setFocusPolicy(Qt::StrongFocus);

    box->addWidget(Picture2View);
    box->addWidget(ChartArea);
    box->addWidget(Picture3View);
    box->addWidget(HScroll1);
    return page;
}

void frmRoute::ConnectHandlers()
{
    // The list handlers act only up to state 1, so a list that changes while the window closes
    // does not overwrite the shared selection.
    for (int i = 0; i < 2; ++i)
        connect(Combo2[size_t(i)], &QComboBox::currentIndexChanged, this, [this] {
            if (V.RouteFormState <= 1)
                Combo2_Click();
        });
    connect(Combo3, &QComboBox::currentIndexChanged, this, [this] {
        if (V.RouteFormState <= 1)
            SetUpCentralAntenna();
    });
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this] {
        if (V.RouteFormState <= 1)
            Combo1_Click();
    });
    // Unlike the other drawing options, which are read when a job starts, the sound flag changes
    // at once and so counts for a job already running.
    connect(Check6, &QCheckBox::toggled, this, [](bool on) { SetFlag(PlotFlag::Sound, on); });
    // The signal also comes from setChecked, so ticking the box in Form_Load locks the antenna
    // controls just as a click does.
    connect(Check8, &QCheckBox::toggled, this, [this] { Check8_Click(); });
    connect(Text2, &QLineEdit::textChanged, this, [this] { Text2_Change(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    // Cancel goes through close() so that closeEvent can save the settings and stop a running job.
    connect(Command3, &QPushButton::clicked, this, [this] { close(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(mnuCopy, &QAction::triggered, this, [this] { mnuCopy_Click(); });
    connect(mnuSave, &QAction::triggered, this, [this] { mnuSave_Click(); });
    connect(mnuOptions, &QAction::triggered, this, [this] { mnuOptions_Click(); });
    connect(mnuStop, &QAction::triggered, this, [this] { mnuStop_Click(); });
    connect(mnuSwap, &QAction::triggered, this, [this] { mnuSwap_Click(); });
    connect(mnuLink, &QAction::triggered, this, [this] { mnuLink_Click(); });
    // valueChanged also fires for setValue from code, so each jump made by the window itself moves
    // the chart too.
    connect(HScroll1, &QScrollBar::valueChanged, this, [this](int v) { HScroll1_Change(v); });
}

// ---------------------------------------------------------------- opening and settings

void frmRoute::ReadSettings()
{
    // Each key here must be spelled as in WriteSettings, or the value is lost between two
    // openings. The helper takes the variable by reference, so one lambda serves the different
    // number types.
    auto number = [](const char* key, const char* def, auto& var) {
        ReadSettingNumber(GetIniSetting(QString::fromLatin1(key), QString::fromLatin1(def)), var);
    };
    number("CovDir", "2", CovDir);
    number("CovAntDraw", "0", CovAntDraw);
    number("CovIndex", "0", CovIndex);
    V.RouteFilePath = GetIniSetting(QStringLiteral("RouteFile"), QString());
    number("RouteStep", "100", V.RouteStepMetres);
    number("RouteHeight", "0", V.UseFileHeights);
    number("RouteOutLine", "1", V.DrawOutline);
    number("RouteWaypoints", "0", V.ShowRoutePoints);
    number("RouteElevation", "0", V.ShowElevation);
    // The default name has no folder; mnuSave_Click puts it into the project's folder when the
    // data is first saved.
    V.RouteDataPath = GetIniSetting(QStringLiteral("RouteDataFile"), QStringLiteral("RouteData.txt"));
}

// Saves the shared variables, not the controls. Most options reach those variables only when a job
// starts, so a tick changed without drawing afterwards is not saved; the step and a file picked
// with Browse are taken at once.
void frmRoute::WriteSettings()
{
    SaveIniSetting(QStringLiteral("CovDir"), SettingText(CovDir));
    SaveIniSetting(QStringLiteral("CovAntDraw"), SettingText(CovAntDraw));
    SaveIniSetting(QStringLiteral("CovIndex"), SettingText(CovIndex));
    SaveIniSetting(QStringLiteral("RouteFile"), V.RouteFilePath);
    SaveIniSetting(QStringLiteral("RouteStep"), SettingText(V.RouteStepMetres));
    SaveIniSetting(QStringLiteral("RouteHeight"), SettingText(V.UseFileHeights));
    SaveIniSetting(QStringLiteral("RouteOutLine"), SettingText(V.DrawOutline));
    SaveIniSetting(QStringLiteral("RouteWaypoints"), SettingText(V.ShowRoutePoints));
    SaveIniSetting(QStringLiteral("RouteElevation"), SettingText(V.ShowElevation));
    SaveIniSetting(QStringLiteral("RouteDataFile"), V.RouteDataPath);
}

void frmRoute::Form_Load()
{
    // 1., 2.
    TranslateForm(this);
    // State 0 has to be set before the lists are filled: the state lives outside the window,
    // closeEvent leaves it at 2, and the list handlers would then ignore the choices made below.
    V.RouteFormState = 0;
    RouteWindowOpen = -1;
    const QString degree = QStringLiteral(" (") + DegreeSign + QStringLiteral(")");
    // The unit is added after TranslateForm has run, so the translation meets the captions as they
    // were built.
    Label1->setText(Label1->text() + degree);
    Label7->setText(Label7->text() + degree);

    // 3.
    ReadSettings();

    // 4. The unit lists, no entry chosen yet.
    FillUnitLists(Combo2);
    ListNamesAsTheyAre(Combo3, [this] { return NetRowsNow(Combo3, V.NetChoice); });

    // 5. Direction and the check boxes.
    if (CovDir <= 2)
        Option2[CovDir]->setChecked(true);
    Check4->setChecked(CovAntDraw != 0);
    Check1->setChecked(V.UseFileHeights != 0);
    Check2->setChecked(V.DrawOutline != 0);
    Check3->setChecked(V.ShowRoutePoints != 0);
    Check5->setChecked(V.ShowElevation != 0);

    // 6., 7. The antenna list; the remembered file ends selected (first match in
    // list order), else "omni.ant".
    const QString remembered = PatternFile.toLower();
    // The remembered name was copied first because any choice made in the list runs Combo1_Click,
    // which overwrites PatternFile.
    FillAntennaChoice(Combo1);
    // The scan runs from the end, so of several entries that differ only in case the topmost is
    // set last and stays chosen.
    if (!remembered.isEmpty())
        for (int i = Combo1->count() - 1; i >= 0; --i)
            if (Combo1->itemText(i).toLower() == remembered) {
                Combo1->setCurrentIndex(i);
                // setCurrentIndex sends no signal when the entry is already current, so the
                // handler is called directly to be sure that PatternFile and the angle boxes
                // follow.
                Combo1_Click();
            }
    // An isotropic antenna points nowhere, and Combo1_Click hides its angle boxes, so old angles
    // are not carried along unseen.
    if (remembered == QLatin1String(kIsotropicAntenna)) {
        AntAzt = 0;
        AntElv = 0;
    }
    // 8.
    ShowAngles();

    // 9. The stations of the last job.
    Combo2[0]->setCurrentIndex(std::max(0, PlotUnits.unitA - 1) < Combo2[0]->count() ? std::max(0, PlotUnits.unitA - 1) : -1);
    // Units count from 1 and rows from 0, so unit 5 is row 4. Unit 0 falls on row 0, and a row
    // past the end of the list gives -1, no choice. Each choice runs Combo2_Click, so the net list
    // is filled only once both stations are set.
    Combo2[1]->setCurrentIndex(std::max(0, PlotUnits.unitB - 1) < Combo2[1]->count() ? std::max(0, PlotUnits.unitB - 1) : -1);

    // 10.
    SelectAllText(V.RouteFilePath, Text1);
    SelectAllText(NumberText(V.RouteStepMetres), Text2);

    // 11.
    if (PlotFlags & PlotFlag::NetAntenna)
        Check8->setChecked(true);
    if (PlotFlags & PlotFlag::Sound)
        Check6->setChecked(true);

    // 12. The land-cover indicator, in the menu bar's corner before the menu.
    ShowLandIcon(this);
    // The icon is looked up by name; when there is none, the corner stays empty.
    if (auto* icon = findChild<QLabel*>(QStringLiteral("LandIcon")))
        menuBar->setCornerWidget(icon, Qt::TopLeftCorner);
}

void frmRoute::ShowAngles()
{
    SelectAllText(NumberText(AntAzt), Text4);
    SelectAllText(NumberText(AntElv), Text3);
}

// ---------------------------------------------------------------- stations, net and antenna

void frmRoute::Combo1_Click()
{
    // Kept in lower case so that it can be compared with kIsotropicAntenna and the list entries
    // without regard to case.
    PatternFile = Combo1->currentText().toLower();
    const bool directed = PatternFile != QLatin1String(kIsotropicAntenna);
    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Text4), static_cast<QWidget*>(Label7),
                       static_cast<QWidget*>(Text3)})
        w->setVisible(directed);
}

void frmRoute::Combo2_Click()
{
    // NetChoice turns a row of Combo3 into a net number. It is filled with zeros first, so the row
    // that says there is no common net reads as 0, which SetUpCentralAntenna and TakeSelection
    // take as no net.
    V.NetChoice.assign(size_t(std::max(0, Nets.Upper()) + 1), 0);
    {
        // Clearing the list changes its current row; blocked, this does not run
        // SetUpCentralAntenna on a half-changed selection.
        const QSignalBlocker block(Combo3);
        Combo3->clear();
    }
    V.CentralUnit = int16_t(Combo2[0]->currentIndex() + 1);
    V.MobileUnit = int16_t(Combo2[1]->currentIndex() + 1);
    // With a station missing, or the same one in both lists, Combo3 stays empty and TakeSelection
    // later refuses the job.
    if (V.CentralUnit < 1 || V.MobileUnit < 1 || V.CentralUnit == V.MobileUnit)
        return;
    int chosen = 0;
    {
        const QSignalBlocker block(Combo3);
        const std::vector<int> nets = CommonNetsOf(V.CentralUnit, V.MobileUnit);
        for (int n : nets) {
            // Say the stations share nets 3 and 7 and the last job used 7: the rows are 0 and 1,
            // NetChoice begins 3, 7, and chosen becomes 1. If the last net is not among them,
            // chosen stays 0.
            const int row = Combo3->count();
            AddItemU(Combo3, Nets(n).name);
            if (size_t(row) < V.NetChoice.size())
                V.NetChoice[size_t(row)] = int16_t(n);
            if (n == PlotUnits.net)
                chosen = row;
        }
        if (nets.empty())
            AddItemU(Combo3, QStringLiteral("Немає спільної мережі"));
        // A combo box selects the first entry added to it by itself. Going back to -1 while
        // signals are blocked makes the choice below a real change, even for row 0.
        Combo3->setCurrentIndex(-1);
    }
    // Made with signals on, so that SetUpCentralAntenna runs for the new pair of stations.
    Combo3->setCurrentIndex(chosen);
}

void frmRoute::Check8_Click()
{
    const bool on = Check8->isChecked();
    // With the net's own antenna settings in use, these controls only show what
    // SetUpCentralAntenna puts into them.
    Combo1->setEnabled(!on);
    Text4->setEnabled(!on);
    Text3->setEnabled(!on);
    SetFlag(PlotFlag::NetAntenna, on);
    if (V.RouteFormState <= 1)
        SetUpCentralAntenna();
}

// Shows the central station's antenna, taken from the net when Check8 is ticked and otherwise from
// the current values. It runs after a change of station, net or Check8.
void frmRoute::SetUpCentralAntenna()
{
    const int c = Combo2[0]->currentIndex() + 1;
    const int row = Combo3->currentIndex();
    // A row outside NetChoice counts as net 0, and the method then leaves the antenna as it is.
    const int n = row >= 0 && size_t(row) < V.NetChoice.size() ? V.NetChoice[size_t(row)] : 0;
    if (c <= 0 || n <= 0)
        return;
    if (Check8->isChecked()) {
        NetAntenna a;
        // The values are taken only on success, so a net without such settings leaves the file,
        // gain and angles unchanged.
        if (NetAntennaOf(n, c, true, a)) {
            PatternFile = a.file;
            LinkResults.PathGainA = a.gain;
            AntAzt = a.azimuth;
            AntElv = a.tilt;
        }
    }
    ShowAngles();
    ChooseAntennaEntry(Combo1, PatternFile.toLower());
    // Set after the choice in the list, so the name is in lower case whether or not that choice
    // ran Combo1_Click.
    PatternFile = PatternFile.toLower();
}

// ---------------------------------------------------------------- commands

void frmRoute::Command1_Click()
{
    // An empty file name means the job draws only and writes no data file.
    ProcessJob(QString());
}

void frmRoute::Command2_Click()
{
    if (V.RouteFormState > 1)
        return;
    QString p = Text1->text().trimmed();
    // A path that no longer exists is looked for by its file name in the folder of the net file;
    // an empty box starts the dialog from that folder.
    if (p.isEmpty() || !QFileInfo::exists(p))
        p = FolderOfPath(NetFileName) + FileNameOfPath(p);
    const QString chosen =
        ShowOpenDialog(this, p, QStringLiteral("Файл маршруту (PLT) Журнал GPS (TXT)"), QStringLiteral("*.plt;*.txt"),
                       QStringLiteral("Завантажити файл маршруту"), QStringLiteral("PLT"));
    if (chosen.isEmpty())
        return;
    V.RouteFilePath = chosen;
    SelectAllText(chosen, Text1);
}

void frmRoute::Command5_Click()
{
    if (V.RouteFormState > 1)
        return;
    // A box without a number leaves its angle as it was, so the viewer still opens.
    ReadClamped(Text4, 0, 360, AntAzt);
    ReadClamped(Text3, -90, 90, AntElv);
    PatternFile = Combo1->currentText().toLower();
    // The gain comes from the central station's radio system in the last job's net. Without a net
    // or a valid system the present gain stays.
    const int s = NetMemberSystem.Get(PlotUnits.net, V.CentralUnit);
    if (PlotUnits.net > 0 && RadioSystems.InBounds(s))
        LinkResults.PathGainA = RadioSystems(s).AntennaGain;
    PatternView.ViewAzimuth = -2;
    OpenPatternViewer(this);
}

void frmRoute::mnuCopy_Click()
{
    if (QClipboard* c = QGuiApplication::clipboard())
        c->clear();
    CopyPictureToClipboard(*Picture1, 0, 0, 0, 0);
}

void frmRoute::mnuSave_Click()
{
    if (V.RouteFormState != 0)
        return;
    const QString t = QStringLiteral("Дані про маршрут (txt)");
    const QString filterA = t + QStringLiteral("|*.txt");
    QString kmlText = t;
    // The second filter is made from the first text by changing its "txt" to "kml"; without that
    // part the text would be used unchanged.
    const qsizetype at = t.toLower().indexOf(QLatin1String("txt"));
    if (at >= 0)
        kmlText.replace(at, 3, QStringLiteral("kml"));
    const QString filterB = kmlText + QStringLiteral("|*.kml");
    // The last three characters of the remembered path choose the filter offered first; anything
    // but "txt" counts as kml.
    QString e = V.RouteDataPath.right(3).toLower();
    const bool text = e == QLatin1String("txt");
    if (!text)
        e = QStringLiteral("kml");
    // A path outside the project's folder is replaced by RouteData with the same extension inside
    // it; the folders are compared without regard to case.
    const QString project = FolderOfPath(NetFileName);
    if (FolderOfPath(V.RouteDataPath).toLower() != project.toLower())
        V.RouteDataPath = project + QStringLiteral("RouteData.") + e;
    // Four characters are cut for the dot and a three-letter extension, so RouteData.txt goes in
    // as RouteData with the extension given apart. The maximum turns a shorter path into an empty
    // name.
    const QString chosen = ShowSaveDialog(this, V.RouteDataPath.left(std::max<qsizetype>(0, V.RouteDataPath.size() - 4)),
                                          text ? filterA : filterB, text ? filterB : filterA,
                                          QStringLiteral("Зберегти дані маршруту"), e);
    if (chosen.isEmpty())
        return;
    V.RouteDataPath = chosen;
    // Saving runs the whole job again, because the data file is written while the route is read
    // and its signals are computed.
    ProcessJob(chosen);
}

void frmRoute::mnuOptions_Click()
{
    ShowParameters();
}

void frmRoute::ShowParameters()
{
    // These commands act on a shown result. Hiding the page also makes ResultsShown false, which
    // closeEvent, EndRouteJob and the arrow keys go by.
    mnuCopy->setEnabled(false);
    mnuSwap->setEnabled(false);
    mnuLink->setEnabled(false);
    results_->hide();
    Frame1->show();
}

bool frmRoute::ResultsShown() const
{
    // isHidden tells whether the page itself was hidden, and does not depend on the window being
    // on the screen as isVisible would.
    return !results_->isHidden();
}

void frmRoute::mnuStop_Click()
{
    // This is only a request: the job ends when it next looks at RunLevel, and EndRouteJob then
    // brings the controls back.
    RunLevel = 0;
}

void frmRoute::mnuSwap_Click()
{
    // The scroll position and the point are kept here because ShowRouteResults sets both back to
    // the start of the route.
    const int scroll = HScroll1->value();
    const double x = Line1X;
    // Picks the direction opposite to the one in use: a receiving central station (1) gives option
    // 0, a transmitting one (0) gives option 1. After a worst-case job the choice thus becomes a
    // fixed direction.
    Option2[size_t(std::clamp(1 - CentralReceives, 0, 1))]->setChecked(true);
    Command1_Click();
    HScroll1->setValue(scroll);
    // Picture1_MouseDown clamps the number, so a route that now has fewer points ends up at its
    // last one.
    Picture1_MouseDown(1, 0, x, 0);
}

// Opens the radio link window for the current point by lending it the shared unit, system and net
// records: they are changed, the modal window works on them, and then they are put back. The early
// returns all stand before the first change; a new one after it would leave the network altered.
void frmRoute::mnuLink_Click()
{
    if (V.RouteFormState != 0)
        return;
    // 1. What the link window changes, to be put back.
    const PlotUnitsRecord plot = PlotUnits;
    const int a = plot.unitA, b = plot.unitB, n = plot.net;
    if (!Units.InBounds(a) || !Units.InBounds(b))
        return;
    const int sA = NetMemberSystem.Get(n, a), sB = NetMemberSystem.Get(n, b);
    const float lonB = Units(b).lon, latB = Units(b).lat, elevB = Units(b).elevation;
    const QString antA = SystemAntenna.Get(sA), antB = SystemAntenna.Get(sB);
    const int16_t azA = NetMemberAzimuth.Get(n, a), tiltA = NetMemberTilt.Get(n, a);

    // 2. The window's antenna at the central station, none at the mobile one.
    if (SystemAntenna.InBounds(sB))
        SystemAntenna(sB) = QString();
    // The central station's antenna is written second on purpose: when both stations use the same
    // system, sA equals sB, and the antenna must remain rather than the empty name.
    if (SystemAntenna.InBounds(sA))
        SystemAntenna(sA) = PatternFile.trimmed();
    if (NetMemberAzimuth.InBounds(n, a)) {
        // The net tables hold angles in tenths of a degree as 16-bit integers: 123.4 becomes 1234.
        // The clamp keeps the cast within range.
        NetMemberAzimuth(n, a) = int16_t(std::clamp(std::nearbyint(double(AntAzt) * 10), -32768.0, 32767.0));
        NetMemberTilt(n, a) = int16_t(std::clamp(std::nearbyint(double(AntElv) * 10), -32768.0, 32767.0));
    }

    // 3. The mobile station at the current point.
    const int i = int(std::nearbyint(Line1X));
    // Line1X is a point number counted from 1, so the arrays are read at i - 1. Without a chosen
    // point the station stays at its own place, and without a ground height for the point it keeps
    // its elevation.
    if (i >= 1 && i <= Route.Count()) {
        Units(b).lon = Route.Lon[size_t(i - 1)];
        Units(b).lat = Route.Lat[size_t(i - 1)];
        if (size_t(i - 1) < Route.Ground.size())
            Units(b).elevation = Route.Ground[size_t(i - 1)];
    }
    // 4. Shown from the mobile to the central station when the central one receives.
    if (CentralReceives == 1)
        std::swap(PlotUnits.unitA, PlotUnits.unitB);

    // 5. One radio link window, modal: one open already is closed first, through
    // its own close; one that stays (it stopped a drawing of its own) is left
    // as it is and no second one is shown.
    if (UnloadRegisteredWindow(QStringLiteral("frmLink")))
        ShowRegisteredWindow(QStringLiteral("frmLink"), WindowShow::Modal);

    // 6., 7. Everything back, then the route again.
    PlotUnits = plot;
    Units(b).lon = lonB;
    Units(b).lat = latB;
    Units(b).elevation = elevB;
    if (SystemAntenna.InBounds(sA))
        SystemAntenna(sA) = antA;
    if (SystemAntenna.InBounds(sB))
        SystemAntenna(sB) = antB;
    if (NetMemberAzimuth.InBounds(n, a)) {
        NetMemberAzimuth(n, a) = azA;
        NetMemberTilt(n, a) = tiltA;
    }
    drawRoute();
}

void frmRoute::HScroll1_Change(int value)
{
    // A scroll value of 200 puts the chart's left edge at -200, so the chart's pixel 200 appears
    // at the left of the area.
    Picture1->Move(-value, 0);
    Picture1View->syncGeometry();
}

void frmRoute::Text2_Change()
{
    if (V.RouteFormState > 1)
        return;
    // The step is taken on each change of the box, which is why TakeJobOptions does not read it
    // again.
    V.RouteStepMetres = float(CheckRange(1, 10000, Text2));
}

// ---------------------------------------------------------------- the job

bool frmRoute::TakeSelection(int& net)
{
    const int row = Combo3->currentIndex();
    // A refusal leaves PlotUnits as the last job set it, so a result still held in Route keeps its
    // stations.
    if (row < 0 || V.CentralUnit <= 0 || V.MobileUnit <= 0 || V.CentralUnit == V.MobileUnit)
        return false;
    // A row without a net gives 0 and still counts as chosen; ProcessJob then lets
    // RouteSelectionProblemText explain it.
    net = size_t(row) < V.NetChoice.size() ? V.NetChoice[size_t(row)] : 0;
    // The drawing, the read-out, the profile and the link window all take their stations from
    // here, not from the lists.
    PlotUnits = {V.CentralUnit, V.MobileUnit, int16_t(net)};
    return true;
}

// The bounds are checked because EndRouteJob may ask for a header when no selection was taken;
// numbers outside the tables leave their fields at the defaults.
RouteDataHeader frmRoute::HeaderNow() const
{
    RouteDataHeader h;
    h.routeFile = V.RouteFilePath;
    h.caption = windowTitle();
    if (Units.InBounds(PlotUnits.unitA)) {
        h.nameA = Units(PlotUnits.unitA).name;
        h.latA = Units(PlotUnits.unitA).lat;
        h.lonA = Units(PlotUnits.unitA).lon;
    }
    if (Units.InBounds(PlotUnits.unitB))
        h.nameB = Units(PlotUnits.unitB).name;
    if (Nets.InBounds(PlotUnits.net))
        h.netName = Nets(PlotUnits.net).name;
    return h;
}

// Runs one job for both Draw and Save. Past the state check each path ends in EndRouteJob, which
// brings back the controls that HidePagesForJob switched off; an early return in between would
// leave the window disabled.
void frmRoute::ProcessJob(const QString& file)
{
    // 1., 2.
    if (V.RouteFormState > 1)
        return;
    // Set before HidePagesForJob lets events run, so that a Stop pressed there is not overwritten.
    RunLevel = 1;
    // A data file that cannot be opened only marks the job; the route is still read and drawn.
    RouteJobState job;
    // 3. The data file; its header follows once the job has its selection.
    if (!file.isEmpty() && !job.writer.Open(file))
        job.MarkFault(DataFileNotWrittenText(file));
    // 4. The parameters page goes, the results are hidden.
    HidePagesForJob();
    // 5. The selection; then the job proper.
    int net = 0;
    const bool chosen = TakeSelection(net);
    // An empty text means the selection can be computed; otherwise it is the reason shown in the
    // status line.
    const QString cannot = RouteSelectionProblemText(V.CentralUnit, V.MobileUnit, chosen ? net : 0);
    if (chosen && cannot.isEmpty())
        RunRouteJob(net, job);
    else
        SetStatus(cannot);
    // The end of the job, on every path.
    EndRouteJob(file, job);
}

void frmRoute::HidePagesForJob()
{
    mnuStop->setEnabled(true);
    mnuEdit->menuAction()->setEnabled(false);
    mnuSwap->setEnabled(false);
    mnuLink->setEnabled(false);
    // The page is disabled as well as hidden, so none of its controls, Command1 among them, can
    // start a second job while events run.
    Frame1->setEnabled(false);
    results_->hide();
    Picture2->Cls();
    ClearPictureOverlays();
    // With the overlays cleared no icon stands at a route point, so ShowMobileWhereItIs has
    // nothing to move back.
    mobileAtPoint_ = 0;
    Frame1->hide();
    // Lets the window repaint with its pages gone before the long work begins.
    LetEventsRun();
}

// Works in two passes: the first reads and resamples the file into Route, the second computes the
// signal at each point. It may return early anywhere, since ProcessJob calls EndRouteJob
// afterwards, which puts the mobile unit back and finishes the file.
void frmRoute::RunRouteJob(int net, RouteJobState& job)
{
    const int central = V.CentralUnit;
    const int mobile = V.MobileUnit;
    // 6. The central antenna.
    const int16_t slot = TakeCentralAntenna(central, mobile, net);
    // 7. The mobile unit's place, put back at the end of the job.
    job.mobile.Keep(mobile);
    // 8. The drawing options and the route file; the data file's header.
    TakeJobOptions();
    // Written only now because the header names the route file, which TakeJobOptions has just read
    // from its box.
    if (job.writer.IsOpen())
        job.writer.WriteHeader(HeaderNow());
    // 9. 10. No overlays, no GPS log replay.
    ClearPictureOverlays();
    GpsSettings.GPSstatus &= ~2;

    // 11. and the first pass: reading, resampling and the rows of the data file.
    RouteReadingInput in;
    // Filled after TakeCentralAntenna and TakeJobOptions, which carry the angles, the direction
    // and the file name from the controls into these variables.
    in.routeFile = V.RouteFilePath;
    in.stepMetres = V.RouteStepMetres;
    in.inside = RouteInsidePicture(SourcePicture);
    in.setup.unitA = central;
    in.setup.unitB = mobile;
    in.setup.net = net;
    in.setup.direction = CovDir;
    in.setup.patternSlot = slot;
    in.setup.antennaAzimuth = AntAzt;
    in.setup.antennaTilt = AntElv;
    in.antennaHeightB = UnitAntennaHeight(net, mobile);
    ReadRouteWithDataRows(in, Route, V.UseFileHeights, job);
    // A failed read and a route of fewer than two points each give their reason in the status
    // line; a stopped job gives none here.
    if (job.readFailed)
        SetStatus(RouteReadFailureText(in.routeFile, job.unread));
    else if (!job.stopped && Route.Count() < 2)
        SetStatus(RouteNotDrawnText(in.routeFile, job.positions));

    // The second pass: the result of every resampled point, then the results page.
    job.writer.CloseTrack();
    // At least two points are needed for a line. The track in the data file is closed above this
    // return, so it is closed on this path as well.
    if (job.readFailed || job.stopped || Route.Count() < 2)
        return;
    // A route whose chart the window cannot hold is told before its signals are
    // computed; a data file being written still gets every point.
    const int most = RouteChartMostPoints(PictureBox::SurfaceLimit(), kChartHeight);
    if (Route.Count() > most)
        job.notShown = RouteChartTooLongText(Route.Count(), most, V.RouteStepMetres);
    if (!job.notShown.isEmpty() && !job.writer.IsOpen())
        return;
    // V.UseFileHeights is read again here, after the first pass was handed it: ReadRoute sets its
    // height flag to 0 for NMEA logs, which the second pass has to respect.
    ComputeRouteSignals(in.setup, V.UseFileHeights != 0, in.antennaHeightB, Route, job);
    // The second pass can be stopped too, and a route with only part of its signals is not shown.
    if (!job.stopped && job.notShown.isEmpty())
        ShowRouteResults(job.mobile);
}

// Carries the antenna and direction controls into the shared variables, settles which end receives
// and returns the loaded pattern's slot for the job.
int16_t frmRoute::TakeCentralAntenna(int central, int mobile, int net)
{
    CovAntDraw = Check4->isChecked() ? 1 : 0;
    CovIndex = int16_t(Combo1->currentIndex());
    const int16_t slot = LoadAntennaPattern(Combo1->itemText(CovIndex));
    // A box without a number keeps the angle used before, and one out of range is clamped.
    ReadClamped(Text4, 0, 360, AntAzt);
    ReadClamped(Text3, -90, 90, AntElv);
    for (int i = 0; i < 3; ++i)
        if (Option2[size_t(i)]->isChecked())
            CovDir = uint8_t(i);
    // Must run before the next line, which reads the system gains of both directions from
    // LinkResults and weighs them with CovDir.
    LinkBudget(central, mobile, net);
    CentralReceives = RouteCentralReceives(CovDir, LinkResults.SystemGainAB, LinkResults.SystemGainBA) ? 1 : 0;
    PatternFile = Combo1->currentText().toLower();
    if (UnitAntennaFile.InBounds(central)) {
        UnitAntennaFile(central) = PatternFile.trimmed();
        UnitAntennaAzimuth(central) = AntAzt;
        UnitAntennaTilt(central) = AntElv;
    }
    return slot;
}

void frmRoute::TakeJobOptions()
{
    // The options are read once per job. drawRoute works from these variables, so a repaint after
    // the link window shows the options of the job and not later ticks.
    V.UseFileHeights = Check1->isChecked() ? 1 : 0;
    V.DrawOutline = Check2->isChecked() ? 1 : 0;
    V.ShowRoutePoints = Check3->isChecked() ? 1 : 0;
    V.ShowElevation = Check5->isChecked() ? 1 : 0;
    V.RouteFilePath = Text1->text();
}

void frmRoute::ShowRouteResults(MobileUnitPlace& mobile)
{
    // Allows 1.1 pixels a point and never less than the visible width: 500 points would need 550
    // and get 880, while 1000 points get 1100 and a scroll bar.
    const int chartWidth = std::max(kInnerWidth, int(std::ceil(1.1 * Route.Count())));
    if (!Picture1->Resize(chartWidth, kChartHeight, RouteChartMemoryWhat(Route.Count())))
        return;   // said so; the chart keeps what it showed
    // Moved explicitly because setValue(0) below sends no signal when the bar already stands at 0,
    // and the chart would keep its old offset.
    Picture1->Move(0, 0);
    Picture1View->syncGeometry();
    drawRoute();
    mnuEdit->menuAction()->setEnabled(true);
    mnuSwap->setEnabled(true);
    mnuLink->setEnabled(true);
    results_->show();
    HScroll1->setVisible(chartWidth > kInnerWidth);
    // For a chart 1100 pixels wide the bar ends at 1100 - 880 = 220, where the chart's right edge
    // meets the area's.
    HScroll1->setMaximum(std::max(1, chartWidth - kInnerWidth));
    HScroll1->setValue(0);
    Line1X = 0;
    // The unit goes back to its own place first, because Picture1_MouseDown keeps the coordinates
    // it finds and restores those.
    mobile.PutBack();
    // The 0 is clamped to 1, so the first point is chosen and the read-out and profile are filled.
    Picture1_MouseDown(1, 0, 0, 0);
}

void frmRoute::EndRouteJob(const QString& file, RouteJobState& job)
{
    // 1. The mobile unit back; 2. the data file's trailer.
    job.mobile.PutBack();
    if (job.writer.IsOpen()) {
        // A job that ended before RunRouteJob wrote the header gets it here, so the file is not
        // finished without one.
        if (!job.writer.HeaderWritten())
            job.writer.WriteHeader(HeaderNow());
        if (!job.writer.Finish()) {
            job.MarkFault(DataFileNotWrittenText(file));
            SetStatus(DataFileNotWrittenText(file));
        }
    } else if (!file.isEmpty()) {
        // A file was asked for but no writer is open, so the failed opening is told again in place
        // of whatever the job put into the status line.
        SetStatus(DataFileNotWrittenText(file));
    }
    // 3. The menus and the pages of a job with its results shown, or the
    // parameters again. A fault does not take away a result already drawn.
    const RouteJobEnding ending = EndingOfRouteJob(job, CurrentFeedback().Stopped(), Route.Count(), ResultsShown());
    // Copy becomes available only here; the other two were already enabled by ShowRouteResults if
    // this job drew its result.
    if (ending.showResults) {
        mnuCopy->setEnabled(true);
        mnuSwap->setEnabled(true);
        mnuLink->setEnabled(true);
    } else {
        results_->hide();
        Frame1->show();
        mnuCopy->setEnabled(false);
        mnuSwap->setEnabled(false);
        mnuLink->setEnabled(false);
        // HidePagesForJob disabled the Edit menu, and on this path ShowRouteResults may not have
        // run to enable it again.
        mnuEdit->menuAction()->setEnabled(true);
    }
    // 4.
    PlayCompleteSound();
    Frame1->setEnabled(true);
    mnuStop->setEnabled(false);
    ShowProgress(0);
    // Cleared before the message box: the box runs its own event loop, and a close request during
    // it must not find a job running.
    RunLevel = 0;
    // Why the job is marked: the line or point and its reason, said once.
    if (!ending.message.isEmpty())
        MsgBoxU(ending.message, MsgStyle::Exclamation);
}

// ---------------------------------------------------------------- result views

void frmRoute::drawRoute()
{
    // A closing window no longer paints; this also covers the repaint at the end of mnuLink_Click.
    if (V.RouteFormState == 2)
        return;
    // The shorter of the two lengths is used, so a route whose signals are not all computed is
    // never read past its end.
    const int n = std::min(Route.Count(), int(Route.Signal.size()));
    // 1. The thresholds.
    const double lower = RouteLowerThreshold(), upper = RouteUpperThreshold();
    // 2. The central station, inside the picture or not, and the route's places.
    PicDoc* source = SourcePicture;
    const QPointF central = CentralStationOnMap(source);
    const RouteMapPlaces places = PlaceRouteOnMap(Route, n, source);
    // 3. Both surfaces cleared.
    PictureBox& chart = *Picture1;
    // From here each step paints over the ones before: the outline lies under the coloured route,
    // the elevation under the curve, and the circles and the diagram on top. Without a map only
    // the chart is drawn.
    ClearRouteChart(chart);
    PictureBox* map = ClearRouteMap(source);
    // 4. The chart's frame: the dB lines and their labels, the 0 dB line.
    const RouteChartScale scale = DrawRouteChartFrame(chart, n);
    // 5. The black outline.
    if (map && V.DrawOutline)
        DrawRouteOutline(*map, places, Route, n);
    // 6.
    if (map)
        map->DrawWidth = 2;
    chart.DrawWidth = 2;
    // 7. The elevation profile under the curve.
    if (V.ShowElevation)
        DrawRouteElevation(chart, Route, n, scale);
    // 8. The route coloured by its signal, on the map and on the chart.
    DrawRouteSignal(chart, map, places, Route, n, lower, upper);
    if (map) {
        // 9. The point circles.
        if (V.ShowRoutePoints)
            DrawRoutePointCircles(*map, places, n);
        // 10. The directivity diagram of the central antenna.
        if (CovAntDraw != 0)
            DrawDirectivityDiagram(*map, central, PatternFile, AntAzt);
        // 11.
        map->DrawMode = DrawModes::CopyPen;
        map->DrawStyle = 0;
        map->Refresh();
    }
    chart.Refresh();
}

// Makes the point nearest to x the current one and refreshes the cursor line, the profile, the
// icons and the read-out. The arrow keys, mnuSwap_Click and ShowRouteResults call it as well, with
// a point number for x.
void frmRoute::Picture1_MouseDown(int button, int shift, double x, double y)
{
    Q_UNUSED(y);
    if (V.RouteFormState != 0)
        return;
    const int n = std::min(Route.Count(), int(Route.Signal.size()));
    // A value that is not finite could not be turned into an index; the clamp below deals with all
    // others.
    if (n < 1 || !std::isfinite(x))
        return;
    // State 1 keeps out a second press: the LetEventsRun calls below may deliver one, and it is
    // then dropped at the check above.
    V.RouteFormState = 1;
    // 2., 3. The point, and the scroll bar with Shift.
    int i = int(std::clamp(std::nearbyint(x), 1.0, double(n)));
    // Shift with the left button goes to the first point, with another button to the last, and x
    // no longer counts. The bar is moved only when the chart is wide enough to have one.
    if (shift == 1) {
        const bool scrolls = !HScroll1->isHidden();
        if (button == 1) {
            i = 1;
            if (scrolls)
                HScroll1->setValue(HScroll1->minimum());
        } else {
            i = n;
            if (scrolls)
                HScroll1->setValue(HScroll1->maximum());
        }
    }
    // 4., 5.
    Line1X = i;
    // Only the view is repainted, which draws the cursor line anew; the chart's surface is
    // untouched.
    Picture1View->update();
    const size_t k = size_t(i - 1);
    ShowCursorInfo(Route.Lon[k], Route.Lat[k], false);
    // 6. The mobile station at the point while the profile and the icons are drawn.
    const int a = PlotUnits.unitA, b = PlotUnits.unitB, net = PlotUnits.net;
    // The unit's coordinates are lent for the drawing only. DrawP keeps and restores what it
    // finds, so the icons drawn after it still stand at the point.
    if (Units.InBounds(b)) {
        const float lon = Units(b).lon, lat = Units(b).lat;
        Units(b).lon = Route.Lon[k];
        Units(b).lat = Route.Lat[k];
        DrawP();
        DrawUnits(a, 3);
        DrawUnits(b, 3);
        // Remembers which unit's icon was left at the point, so that ShowMobileWhereItIs can move
        // it back on closing.
        mobileAtPoint_ = b;
        Units(b).lon = lon;
        Units(b).lat = lat;
    }
    // 7. The read-out cells.
    PictureBox& panel = *Picture2;
    panel.SetScaleMode(ScaleModes::Pixels);
    const int cw = panel.Width() / 4, rh = panel.Height() / 2;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 2; ++r)
            panel.Line(c * cw, r * rh, (c + 1) * cw, (r + 1) * rh,
                       (r + c) % 2 == 0 ? RgbValue(160, 255, 160) : RgbValue(220, 255, 160), true, true);
    LetEventsRun();
    // 8. The texts.
    const QString role = CentralReceives != 0 ? QStringLiteral("Rx") : QStringLiteral("Tx");
    const int sA = NetMemberSystem.Get(net, a);
    // The gain towards this point is the pattern's part for its azimuth and elevation angle plus
    // the system's own antenna gain, or 0 for the latter without a valid system.
    const double gain = NetAntennaGain(net, a, Route.Azimuth[k], Route.ElevAngle[k])
                        + (RadioSystems.InBounds(sA) ? RadioSystems(sA).AntennaGain : 0.0);
    const int receiver = CentralReceives != 0 ? a : b;
    const int sR = NetMemberSystem.Get(net, receiver);
    // Signal is relative to the receiver's threshold, so adding the threshold gives the level:
    // 12.5 dB over -107 dBm is -94.5 dBm.
    const double level = Route.Signal[k] + (RadioSystems.InBounds(sR) ? RadioSystems(sR).RxThreshold : 0.0);
    const QStringList row1 = {
        QStringLiteral("Маршрут: індекс=") + QString::number(i),
        QStringLiteral("Маршрут: одометр=") + BoxNumberText(Route.Odometer[k], QStringLiteral("0.000km")),
        QStringLiteral("Маршрут: висота=") + BoxNumberText(Route.Altitude[k], QStringLiteral("0.00m")),
        QStringLiteral("Радіошлях=") + BoxNumberText(Route.Distance[k], QStringLiteral("0.000km"))
            + (Route.LineOfSight[k] ? QStringLiteral(" LOS") : QString()),
    };
    const QStringList row2 = {
        role + QStringLiteral(" азимут=") + AzimuthText(Route.Azimuth[k]),
        role + QStringLiteral(" посилення антени=") + BoxNumberText(gain, QStringLiteral("0.0dBi")),
        QStringLiteral("Рівень Rx=") + BoxNumberText(level, QStringLiteral("0.0dBm")),
        QStringLiteral("Rx відносний =") + BoxNumberText(Route.Signal[k], QStringLiteral("0.0dB")),
    };
    ReadoutTexts = row1 + row2;
    panel.ForeColor = 0;
    for (int c = 0; c < 4; ++c) {
        panel.CurrentX = c * cw + 3;
        panel.CurrentY = 1;
        panel.Print(row1[c]);
    }
    for (int c = 0; c < 4; ++c) {
        // Only the last cell, the relative level, turns red, and only below the threshold. The
        // colour is set back to black after the loop.
        if (c == 3 && Route.Signal[k] < 0)
            panel.ForeColor = RgbValue(255, 0, 0);
        panel.CurrentX = c * cw + 3;
        panel.CurrentY = rh + 1;
        panel.Print(row2[c]);
    }
    panel.ForeColor = 0;
    panel.Refresh();
    // 9., 10.
    FindPicture(row2[3]);
    LetEventsRun();
    // A close request during the event calls sets state 2, and that must stay; only state 1 goes
    // back to idle.
    if (V.RouteFormState == 1)
        V.RouteFormState = 0;
}

void frmRoute::Picture2_MouseDown(int button, int shift, double x, double y)
{
    Q_UNUSED(button);
    Q_UNUSED(shift);
    Q_UNUSED(x);
    Q_UNUSED(y);
    // Without a scroll bar the whole chart is in view and there is nothing to bring to the middle.
    if (V.RouteFormState != 0 || HScroll1->isHidden())
        return;
    const PictureBox& chart = *Picture1;
    if (chart.ScaleWidth() == 0)
        return;
    // The cursor's share of the chart's width gives its pixel, less half the visible width. On a
    // chart of 2200 pixels with the cursor halfway this is 1100 - 440 = 660.
    const double f = (Line1X - chart.ScaleLeft()) / chart.ScaleWidth();
    const double v = chart.Width() * f - kInnerWidth / 2.0;
    if (!std::isfinite(v))
        return;
    // Near either end of the route the bar stops at its limit, and the cursor line stays off the
    // middle.
    HScroll1->setValue(int(std::nearbyint(std::clamp(v, double(HScroll1->minimum()), double(HScroll1->maximum())))));
}

// Draws the link profile of the current point into Picture3, lending and restoring the shared
// records as mnuLink_Click does. It has no early return after the first change, and must not get
// one, or the network would stay altered.
void frmRoute::DrawP()
{
    if (V.RouteFormState == 2)
        return;
    const int a = PlotUnits.unitA, b = PlotUnits.unitB, net = PlotUnits.net;
    if (!Units.InBounds(a) || !Units.InBounds(b) || Route.Count() < 1)
        return;
    // 2. What the profile changes, to be put back.
    const UnitRecord keptB = Units(b);
    const int sA = NetMemberSystem.Get(net, a), sB = NetMemberSystem.Get(net, b);
    const QString antA = SystemAntenna.Get(sA), antB = SystemAntenna.Get(sB);
    // One test guards both the change and the restoring of the net's angles, so the two cannot
    // disagree.
    const bool inNet = NetMemberAzimuth.InBounds(net, a);
    const int16_t azA = NetMemberAzimuth.Get(net, a), tiltA = NetMemberTilt.Get(net, a);
    // 3. The window's antenna at the central station, none at the mobile one.
    if (SystemAntenna.InBounds(sB))
        SystemAntenna(sB) = QString();
    // Written after the mobile station's system for the same reason as in mnuLink_Click: with a
    // shared system the central antenna has to remain.
    if (SystemAntenna.InBounds(sA))
        SystemAntenna(sA) = PatternFile.trimmed();
    if (inNet) {
        NetMemberAzimuth(net, a) = int16_t(std::clamp(std::nearbyint(double(AntAzt) * 10), -32768.0, 32767.0));
        NetMemberTilt(net, a) = int16_t(std::clamp(std::nearbyint(double(AntElv) * 10), -32768.0, 32767.0));
    }
    // 4. The mobile station at the point.
    const int i = int(std::clamp(std::nearbyint(Line1X), 1.0, double(Route.Count())));
    // With no point chosen yet the clamp gives point 1, so the index is valid for any route that
    // passed the check above.
    const size_t k = size_t(i - 1);
    Units(b).lon = Route.Lon[k];
    Units(b).lat = Route.Lat[k];
    if (k < Route.Ground.size())
        Units(b).elevation = Route.Ground[k];
    // 5. The profile, from the transmitter's side.
    const bool centralRx = CentralReceives != 0;
    // The transmitting station goes first: the mobile one when the central station receives,
    // otherwise the central one. The names in the title follow the same order.
    ComputeLinkProfile(*Picture3, int16_t(centralRx ? b : a), int16_t(centralRx ? a : b), int16_t(net));
    const QString left = Units(centralRx ? b : a).name.trimmed(), right = Units(centralRx ? a : b).name.trimmed();
    // 6., 7. The title line.
    const QString heading = GetCaptionU(Option2[size_t(std::clamp<int>(CovDir, 0, 2))]);
    PictureBox& pic = *Picture3;
    const double x0 = pic.ScaleLeft(), width = pic.ScaleWidth(), top = pic.ScaleTop();
    pic.ForeColor = 0;
    pic.CurrentX = x0 + 4;
    pic.CurrentY = top;
    pic.Print(left);
    // Centres the heading, 5 units to the left: at a width of 880 and a text of 200 it starts 335
    // from the left edge.
    pic.CurrentX = x0 + (width - pic.TextWidth(heading)) / 2 - 5;
    pic.CurrentY = top;
    pic.Print(heading);
    pic.CurrentX = x0 + width - pic.TextWidth(right) - 5;
    pic.CurrentY = top;
    pic.Print(right);
    ProfileTitle = {left, heading, right};
    pic.Refresh();
    // 8. Everything back.
    Units(b).lon = keptB.lon;
    Units(b).lat = keptB.lat;
    Units(b).elevation = keptB.elevation;
    if (SystemAntenna.InBounds(sA))
        SystemAntenna(sA) = antA;
    if (SystemAntenna.InBounds(sB))
        SystemAntenna(sB) = antB;
    if (inNet) {
        NetMemberAzimuth(net, a) = azA;
        NetMemberTilt(net, a) = tiltA;
    }
}

// ---------------------------------------------------------------- keys and closing

bool frmRoute::Form_KeyDown(int key, int shift)
{
    if (key == kKeyEscape) {
        close();   // the cancel button, in every state
        return true;
    }
    // While a point is being shown or the window closes, keys other than Esc are left to the
    // control that has the focus.
    if (V.RouteFormState != 0)
        return false;
    HandlePictureWindowKeys(key, shift);
    // Without a route shown there is no point to move: the key goes on.
    if (V.ScrollHasFocus || (key != kKeyLeft && key != kKeyRight) || !ResultsShown())
        return false;
    // Passes shift as 0 so that the jump to an end of the route is not triggered. At point 1 Left
    // gives 0, which is clamped back to 1, and Right stops at the last point in the same way.
    Picture1_MouseDown(1, 0, Line1X + (key == kKeyLeft ? -1 : 1), 0);
    // With a modifier held the chart also scrolls to keep the cursor line in the middle.
    if (shift > 0)
        Picture2_MouseDown(0, 0, 0, 0);
    return true;
}

bool frmRoute::eventFilter(QObject* watched, QEvent* event)
{
    // The focus is only noted here; the event goes on to the bar as usual.
    if (watched == HScroll1) {
        if (event->type() == QEvent::FocusIn)
            V.ScrollHasFocus = true;
        else if (event->type() == QEvent::FocusOut)
            V.ScrollHasFocus = false;
    }
    // A press on the chart selects the point under it (x in the chart's units);
    // one on the read-out brings the cursor line to the middle of the window.
    if (event->type() == QEvent::MouseButtonPress && (watched == Picture1View || watched == Picture2View)) {
        auto* m = static_cast<QMouseEvent*>(event);
        const int button = ButtonCode(m->button());
        const int shift = ShiftState(m->modifiers());
        const QPointF p = m->position();
        if (watched == Picture1View)
            Picture1_MouseDown(button, shift, Picture1->FromPixelX(p.x()), Picture1->FromPixelY(p.y()));
        else
            Picture2_MouseDown(button, shift, Picture2->FromPixelX(p.x()), Picture2->FromPixelY(p.y()));
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        const int key = KeyCode(e->key());
        // The window sees every key first, but the arrows stay with a box or an
        // option that has the focus.
        const bool controlsArrow = (key == kKeyLeft || key == kKeyRight) && UsesArrowKeys(watched);
        // The direction options are one option group: Right moves the choice to
        // the next option and Left to the one before, as Down and Up do.
        if (controlsArrow && e->modifiers() == Qt::NoModifier)
            for (size_t i = 0; i < Option2.size(); ++i)
                if (watched == Option2[i]) {
                    // At either end the target is the button itself: Right on the last option
                    // gives min(3, 2) = 2, so the choice does not wrap round.
                    const size_t to = key == kKeyRight ? std::min(i + 1, Option2.size() - 1) : (i > 0 ? i - 1 : 0);
                    if (to != i && Option2[to]->isEnabled()) {
                        Option2[to]->setFocus(Qt::TabFocusReason);
                        // click() checks the button and sends its signals as a press of the mouse
                        // would.
                        Option2[to]->click();
                    }
                    // Consumed even when the choice stays, so that Qt does not move the focus out
                    // of the group by its own arrow handling.
                    return true;
                }
        // Esc passes this test wherever the focus is, because controlsArrow can be true only for
        // Left and Right.
        if (key != 0 && !controlsArrow && Form_KeyDown(key, ShiftState(e->modifiers())))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Must run once Units holds the station's own coordinates again. The mark is cleared as it is
// read, so a later call does not draw the same station twice.
void frmRoute::ShowMobileWhereItIs()
{
    // The read-out keeps the station at the chosen point while the window is open;
    // once the route work ends the maps show it at its own position again. Only
    // its label and icon move: the route drawing stays for the keep question.
    const int unit = std::exchange(mobileAtPoint_, 0);
    if (Units.InBounds(unit))
        DrawUnits(unit, 3);
}

void frmRoute::reject()
{
    // The standard rejection is turned into a close request so that it passes closeEvent. That
    // method accepts the event itself and does not hand it to QDialog::closeEvent, which would
    // call reject again.
    close();
}

// Closes in one or two requests. The first saves the settings and, if a job is running, only asks
// it to stop and refuses; the next one finds state 2 and takes the short way at the top.
void frmRoute::closeEvent(QCloseEvent* event)
{
    // 1. The second close request after a refused one closes at once.
    if (V.RouteFormState == 2) {
        ShowMobileWhereItIs();
        RouteWindowOpen = 0;
        event->accept();
        return;
    }
    // 2.
    V.RouteFormState = 2;
    // State 2 is set before this and before events run below, so the handlers are already inert
    // and a nested close request takes the short way.
    WriteSettings();
    // 3. The link lines of the picture windows.
    for (PicDoc* w : PictureWindows()) {
        HideLinkLine(w);
        LetEventsRun();
    }
    // 4. A running job stops; the window stays, inert.
    if (RunLevel > 0) {
        // The job is still at work further down the call stack and will use the controls in
        // EndRouteJob, so the window may not go yet.
        RunLevel = 0;
        event->ignore();
        return;
    }
    // 5. With results shown the menu command asks whether to keep the drawing.
    if (ResultsShown()) {
        RunLevel = 1;
    } else {
        // Without results nothing is left to keep: the overlays go, and the cleared mark makes
        // ShowMobileWhereItIs below leave the maps alone.
        ClearPictureOverlays();
        mobileAtPoint_ = 0;
        LetEventsRun();
        RunLevel = 0;
    }
    ShowMobileWhereItIs();
    // 6.
    RouteWindowOpen = 0;
    event->accept();
}
