/*
 * Shows one radio link between two units and lets its heights, systems, net and frequencies be
 * edited. Choosing units fills the net list, choosing a net calls menu2_Click(1), and that runs
 * ProfileView, which computes the link, fills the labels and boxes and draws the antenna patterns
 * on the open pictures. Edits are stored in the net tables and come back through the same
 * menu2_Click, so a changed value and the drawing stay together. ViewBusy, KeepReadout and
 * ReadoutBusy stop the signals caused by a redraw from storing values, overwriting typed text or
 * nesting read-outs. LinkUnitA and LinkUnitB follow the lists at once, while PlotUnits holds the
 * pair and net last drawn.
 */
#include "radio/ui/frmlink.h"

#include "coverage/plots/coveragetarget.h"
#include "coverage/studies/outlines.h"
#include "geo/coordtext.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "picture/ui/pictureboxview.h"
#include "network/netproject.h"
#include "network/netservices.h"
#include "network/projectedit.h"
#include "picture/bitmaps.h"
#include "picture/clipboard.h"
#include "picture/openpicture.h"
#include "picture/ui/picwindow.h"
#include "runtime/openfile.h"
#include "platform/numeric.h"
#include "platform/promptsink.h"
#include "radio/linkarrow.h"
#include "radio/linkcharts.h"
#include "radio/linkexport.h"
#include "radio/linkprofile.h"
#include "radio/linkreadout.h"
#include "radio/ui/frmantenna.h"
#include "network/coveragesettings.h"
#include "terrain/ui/cursorinfo_ui.h"
#include "render/drawmap.h"
#include "geo/unitconversion.h"
#include "picture/keys.h"
#include "runtime/dialogs.h"
#include "runtime/programfolder.h"
#include "radio/linkdetails.h"
#include "radio/linkstate.h"
#include "radio/linkwindow.h"
#include "radio/nettopology.h"
#include "render/settings_vars.h"
#include "runtime/commandindex.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "runtime/ui/fittexts.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/windowplace.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <cmath>

namespace {

// The window last constructed. A QPointer turns null by itself when its object is destroyed, so
// Current() cannot return a dangling pointer.
QPointer<frmLink> Instance;

// Twips of the layout to pixels (15 twips a pixel at 96 dpi).
int Tw(int twips)
{
    return int(std::lround(twips / TwipsPerPixel));
}

QRect TwRect(int left, int top, int width, int height)
{
    return {Tw(left), Tw(top), Tw(width), Tw(height)};
}

// A QRgb with red in the high byte, so this is a dark blue. Toolkit colour numbers such as
// Line1.BorderColor have red in the low byte, where blue is written 0xFF0000.
constexpr QRgb kValueBlue = 0x0000C0;

void SetTextColour(QWidget* w, QRgb rgb)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, QColor(rgb));
    w->setPalette(pal);
}

// SideName("Text1", 1) gives "Text1(1)", the naming used for the object names of all the numbered
// controls here.
QString SideName(const char* name, int index)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

// Ignores a failing step, as every handler of the window does.
template <class F>
void Step(F&& f)
{
    // A return inside the passed lambda ends that step only, and the caller goes on with its next
    // line in any case. Code that must run after a failure, such as resetting a busy flag,
    // therefore belongs outside the step.
    try {
        f();
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("frmLink: %1").arg(QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace

frmLink* frmLink::Current()
{
    return Instance.data();
}

// Instance is set first, so that code reached from FormLoad, which already draws a link, finds
// this window through Current(). Build must precede FormLoad, which fills and checks the controls
// Build creates.
frmLink::frmLink(QWidget* owner) : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                      Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint)
{
    Instance = this;
    setObjectName(QStringLiteral("frmLink"));
    setWindowTitle(QStringLiteral("Радіоканал"));
    Build();
    // A filter on the application sees the events of its widgets before they do, so a key pressed
    // in a child box or list gets to Form_KeyDown first. eventFilter drops the keys that belong to
    // other windows.
    qApp->installEventFilter(this);
    FormLoad();
    // Registered after FormLoad has filled the lists whose texts the callback refreshes.
    WatchProjectEdits(this, [this] { ShowNamesAsTheyAre(); });
}

frmLink::~frmLink()
{
    // Taken off first, so that no event enters eventFilter while the window is being torn down.
    qApp->removeEventFilter(this);
    // Unloaded with its owner: the settings are written all the same.
    if (!closingWritten_)
        WriteClosingSettings();
    // A newer window may have taken Instance over by now, and it has to stay registered.
    if (Instance == this)
        Instance = nullptr;
}

// Makes a label for a value and files it in Label5 under its index, through which ProfileView and
// the read-out reach it later. Values use 0 to 17 and captions 100 and up, because
// UpdateSideControls blanks whatever has an index up to 17.
QLabel* frmLink::ValueLabel(QWidget* frame, int index, int left, int top, int width)
{
    auto* l = new QLabel(QStringLiteral("-"), frame);
    l->setObjectName(SideName("Label5", index));
    l->setGeometry(Tw(left), Tw(top), Tw(width), Tw(240));
    SetTextColour(l, kValueBlue);
    Label5[index] = l;
    return l;
}

void frmLink::Build()
{
    // The small dialog font the twip layout was made for.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    auto* outer = new QWidget(this);
    menuBar = new QMenuBar(this);
    // Keeps the bar inside the window on platforms with a global menu bar; the client area below
    // is placed by the bar's height.
    menuBar->setNativeMenuBar(false);
    BuildMenus();
    // The size hint is asked for after BuildMenus, since an empty bar would give a different
    // height, and the client's top and the window's height both depend on it.
    const int menuHeight = menuBar->sizeHint().height();
    menuBar->setGeometry(0, 0, Tw(10365), menuHeight);
    client = outer;
    client->setObjectName(QStringLiteral("client"));
    client->setGeometry(0, menuHeight, Tw(10365), Tw(6885));
    setFixedWidth(Tw(10365));
    resize(Tw(10365), menuHeight + Tw(6885));

    // The view area.
    Picture1Box = new PictureBox(QStringLiteral("Picture1"), this);
    Picture1Box->BackColor = 0xC0C0C0;
    Picture1Box->Resize(Tw(10275), Tw(2895));
    Picture1Box->Move(Tw(45), 0);
    Picture1Box->Cls();
    Picture1 = new PictureBoxView(Picture1Box, client);
    // The cursor line is painted over the view on each repaint and not into Picture1Box. Moving it
    // takes a change of Line1 and Picture1->update(), with no redrawing of the chart beneath.
    Picture1->paintOverlays = [this](QPainter& p) { PaintOverlayLine(p, Line1); };
    Picture1->installEventFilter(this);
    Picture3Box = new PictureBox(QStringLiteral("Picture3"), this);
    Picture3Box->BackColor = 0xFFFFFF;
    Picture3Box->Resize(Tw(10215), Tw(375));
    Picture3Box->Move(0, 0);
    Picture3Box->Cls();
    // The read-out table is a child of the view, so it lies over the chart and its position counts
    // from the view's corner.
    Picture3 = new PictureBoxView(Picture3Box, Picture1);
    Picture3->setObjectName(QStringLiteral("Picture3"));
    ShowReadoutBox(false);
    Label2 = new QLabel(QStringLiteral("-"), Picture1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(Tw(4440), Tw(600));
    Label2->hide();
    // Line1 is held in pixels of the view, not in chart units. Picture1_MouseDown replaces these
    // ends at the first read-out.
    Line1.X1 = Line1.X2 = Tw(420);
    Line1.Y1 = Tw(120);
    Line1.Y2 = Tw(2400);
    Line1.BorderColor = 0xFF0000;   // blue
    Line1.Visible = false;

    // The two sides.
    Frame2 = new QGroupBox(QStringLiteral("Передавач"), client);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(TwRect(45, 2955, 5100, 2955));
    Frame3 = new QGroupBox(QStringLiteral("Приймач"), client);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    Frame3->setGeometry(TwRect(5220, 2955, 5100, 2955));
    const std::array<QGroupBox*, 2> frames{Frame2, Frame3};
    const char* captions[2][7] = {
        {"Роль в мережі", "Ім'я системи передавача", "Потужність передавача", "Згасання лінії", "Підсилення антени",
         "Випромінювана потужність", "Висота антени (м)"},
        {"Роль в мережі", "Ім'я системи приймача", "Необхідне Е поля", "Підсилення антени", "Згасання лінії",
         "Чутливість приймача", "Висота антени (м)"}};
    const int rowTop[7] = {920, 1200, 1480, 1720, 1960, 2200, 2565};
    for (int side = 0; side < 2; ++side) {
        QGroupBox* f = frames[size_t(side)];
        for (int r = 0; r < 7; ++r) {
            auto* l = new QLabel(QString::fromUtf8(captions[side][r]), f);
            // The last row of the transmitter is label 106 and that of the receiver 206, clear of
            // the value labels.
            const int index = (side == 0 ? 100 : 200) + r;
            l->setObjectName(SideName("Label5", index));
            l->setGeometry(Tw(120), Tw(rowTop[r]), Tw(2080), Tw(240));
            Label5[index] = l;
        }
        Picture2Box[size_t(side)] = new PictureBox(SideName("Picture2", side), this);
        Picture2Box[size_t(side)]->BackColor = 0;
        Picture2Box[size_t(side)]->Resize(Tw(4155), Tw(150));
        Picture2Box[size_t(side)]->Move(Tw(120), Tw(315));
        Picture2[size_t(side)] = new PictureBoxView(Picture2Box[size_t(side)], f);
        Picture2[size_t(side)]->installEventFilter(this);
        Label1[size_t(side)] = new QLabel(QStringLiteral("S"), f);
        Label1[size_t(side)]->setObjectName(SideName("Label1", side));
        Label1[size_t(side)]->setGeometry(Tw(4440), Tw(285), Tw(600), Tw(240));

        auto* units = new QComboBox(f);
        units->setObjectName(SideName("Combo1", side));
        units->setGeometry(Tw(120), Tw(555), Tw(4875), Tw(315));
        // activated is emitted for a user's choice and not for setCurrentIndex. Code that wants
        // the handler to run as well has to go through SetListIndex.
        connect(units, &QComboBox::activated, this, [this, side](int) { Combo1_Click(side); });
        Combo1[size_t(side)] = units;
        auto* systems = new QComboBox(f);
        systems->setObjectName(SideName("Combo3", side));
        systems->setGeometry(Tw(2220), Tw(1160), Tw(2775), Tw(315));
        connect(systems, &QComboBox::activated, this, [this, side](int) { Combo3_Click(side); });
        Combo3[size_t(side)] = systems;

        auto* height = new QLineEdit(QStringLiteral("-"), f);
        height->setObjectName(SideName("Text1", side));
        height->setGeometry(Tw(2205), Tw(2500), Tw(800), Tw(315));
        // textChanged also fires when code sets the text. The buttons rely on this: they put a
        // height into the box and leave storing and redrawing to Text1_Change. The initial "-" is
        // set before the connection and so triggers nothing.
        connect(height, &QLineEdit::textChanged, this, [this, side] { Text1_Change(side); });
        Text1[size_t(side)] = height;
        auto button = [&](const char* name, const QString& text, QRect r) {
            auto* b = new QPushButton(text, f);
            b->setObjectName(SideName(name, side));
            b->setGeometry(r);
            // A mouse click leaves the focus where it was, so the height keys go on working on the
            // same box after the buttons are used.
            b->setFocusPolicy(Qt::TabFocus);
            return b;
        };
        Command3[size_t(side)] = button("Command3", QStringLiteral("-"), TwRect(3100, 2500, 285, 285));
        Command4[size_t(side)] = button("Command4", QStringLiteral("+"), TwRect(3480, 2500, 285, 285));
        Command1[size_t(side)] = button("Command1", QString(), TwRect(3885, 2460, 1095, 400));
        // The button stands beside the antenna gain, which is the fifth row for the transmitter
        // (top 1960) and the fourth for the receiver (1720). Both tops are 60 twips above their
        // row, giving 1900 and 1660.
        Command2[size_t(side)] =
            button("Command2", QStringLiteral("+"), TwRect(4680, side == 0 ? 1900 : 1660, 285, 285));
        connect(Command1[size_t(side)], &QPushButton::clicked, this, [this, side] { Command1_Click(side); });
        connect(Command2[size_t(side)], &QPushButton::clicked, this, [this, side] { Command2_Click(side); });
        connect(Command3[size_t(side)], &QPushButton::clicked, this, [this, side] { Command3_Click(side); });
        connect(Command4[size_t(side)], &QPushButton::clicked, this, [this, side] { Command4_Click(side); });
    }
    // The transmitter's values use indexes up to 8 and the receiver's start at 10; 1, 9 and 11 are
    // not used. The tables in ProfileView and Picture1_MouseDown name these numbers, so a label
    // moved to another index must be changed there too.
    ValueLabel(Frame2, 0, 2220, 920, 2700);
    ValueLabel(Frame2, 2, 2220, 1480, 1450);
    ValueLabel(Frame2, 3, 3720, 1480, 1300);
    ValueLabel(Frame2, 4, 2220, 1720, 2700);
    ValueLabel(Frame2, 5, 2220, 1960, 1450);
    ValueLabel(Frame2, 6, 3720, 1960, 900);
    ValueLabel(Frame2, 7, 2220, 2200, 1450);
    ValueLabel(Frame2, 8, 3720, 2200, 1300);
    ValueLabel(Frame3, 10, 2220, 920, 2700);
    ValueLabel(Frame3, 12, 2220, 1480, 2700);
    ValueLabel(Frame3, 13, 2220, 1720, 1450);
    ValueLabel(Frame3, 14, 3720, 1720, 900);
    ValueLabel(Frame3, 15, 2220, 1960, 2700);
    ValueLabel(Frame3, 16, 2220, 2200, 1450);
    ValueLabel(Frame3, 17, 3720, 2200, 1300);

    // The net and its frequencies.
    Frame1 = new QGroupBox(QStringLiteral("Мережа"), client);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(TwRect(45, 5955, 5100, 855));
    Combo2 = new QComboBox(Frame1);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setGeometry(Tw(120), Tw(375), Tw(4875), Tw(315));
    connect(Combo2, &QComboBox::activated, this, [this](int) { Combo2_Click(); });
    Frame4 = new QGroupBox(QStringLiteral("Частота (МГц)"), client);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    Frame4->setGeometry(TwRect(5220, 5955, 5100, 855));
    auto* lmin = new QLabel(QStringLiteral("Мінімум"), Frame4);
    lmin->setObjectName(SideName("Label5", 300));
    lmin->move(Tw(600), Tw(360));
    Label5[300] = lmin;
    auto* lmax = new QLabel(QStringLiteral("Максимум"), Frame4);
    lmax->setObjectName(SideName("Label5", 301));
    lmax->move(Tw(2925), Tw(360));
    Label5[301] = lmax;
    for (int side = 0; side < 2; ++side) {
        auto* box = new QLineEdit(QStringLiteral("-"), Frame4);
        box->setObjectName(SideName("Text2", side));
        box->setGeometry(Tw(side == 0 ? 1320 : 3765), Tw(360), Tw(1215), Tw(315));
        connect(box, &QLineEdit::textChanged, this, [this, side] { Text2_Change(side); });
        Text2[size_t(side)] = box;
    }
    // The twip layout in this platform's fonts: captions whole, the window wider.
    FitTextsToFonts(this);
    // The pictures that span the window widened with it: each draws over its whole
    // view (a view wider than its picture shows a dead strip at its right).
    for (PictureBoxView* view : findChildren<PictureBoxView*>())
        if ((view->width() != view->box()->Width() || view->height() != view->box()->Height()) &&
            !view->box()->Resize(view->width(), view->height()))
            break;   // said so; the pictures keep their size
}

// The actions are stored under the numbers that the click handlers switch on and that FormLoad and
// SetLinkBusy use to enable, check or hide them. Separators take up a number as well, so inserting
// an entry shifts those after it and the handlers with them.
void frmLink::BuildMenus()
{
    auto top = [this](int index, const QString& caption) {
        auto* m = new QMenu(caption, menuBar);
        QAction* a = menuBar->addMenu(m);
        a->setObjectName(SideName("menu", index));
        menu[index] = a;
        // Merely opening a top menu calls menu_Click, which sets RunLevel to 0 and thereby asks a
        // running operation to stop.
        connect(m, &QMenu::aboutToShow, this, [this, index] { menu_Click(index); });
        return m;
    };
    auto item = [this](QMenu* m, std::map<int, QAction*>& array, const char* name, int index, const QString& caption) {
        QAction* a = caption == QLatin1String("-") ? m->addSeparator() : m->addAction(caption);
        a->setObjectName(SideName(name, index));
        array[index] = a;
        return a;
    };

    QMenu* edit = top(1, QStringLiteral("&Редагувати"));
    item(edit, menu1, "menu1", 1, QStringLiteral("&Копіювати"));
    item(edit, menu1, "menu1", 2, QStringLiteral("-"));
    item(edit, menu1, "menu1", 3, QStringLiteral("&Експортувати до..."))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F9));
    for (int i : {1, 3})
        connect(menu1[i], &QAction::triggered, this, [this, i] { menu1_Click(i); });

    QMenu* view = top(2, QStringLiteral("&Переглянути"));
    const char* viewCaptions[12] = {"&Профіль", "-", "&Детально", "&Діапазон", "&Розповсюдження", "-",
                                    "&Велике вікно", "-", "&Спостереження", "-", "Спрямованість антени",
                                    "Координати"};
    QMenu* observation = nullptr;
    QMenu* patterns = nullptr;
    for (int i = 1; i <= 12; ++i) {
        const QString caption = QString::fromUtf8(viewCaptions[i - 1]);
        QAction* a;
        // Entries 9 and 11 open submenus and have no triggered action of their own. Their menu
        // action is filed in menu2 like the others, so that FormLoad can disable them by number.
        if (i == 9 || i == 11) {
            QMenu* sub = view->addMenu(caption);
            a = sub->menuAction();
            a->setObjectName(SideName("menu2", i));
            menu2[i] = a;
            connect(sub, &QMenu::aboutToShow, this, [this, i] { menu2_Click(i); });
            (i == 9 ? observation : patterns) = sub;
            continue;
        }
        a = item(view, menu2, "menu2", i, caption);
        if (caption != QLatin1String("-")) {
            // The views carry a check mark, and the coordinates while on; the
            // large window is an action of its own.
            a->setCheckable(i <= 5 || i == 12);
            connect(a, &QAction::triggered, this, [this, i] { menu2_Click(i); });
        }
    }
    menu2[1]->setChecked(true);

    const char* observationCaptions[13] = {"5", "10", "20", "40", "80", "&Велике вікно", "&Стереоперегляд", "-",
                                           "Створити нормальний політ", "Створити стереополіт",
                                           "&Переглянути політ", "-", "&Параметри"};
    for (int i = 1; i <= 13; ++i) {
        QAction* a = item(observation, menu21, "menu21", i, QString::fromUtf8(observationCaptions[i - 1]));
        // Entries 1 to 6 get Ctrl+F1 to Ctrl+F6: i = 6 gives Key_F1 + 5, which is F6.
        if (i <= 6)
            a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_F1 + i - 1)));
        // The five angles are not an action group; menu21_Click keeps a single one checked by
        // hand.
        a->setCheckable(i <= 5);
        if (!a->isSeparator())
            connect(a, &QAction::triggered, this, [this, i] { menu21_Click(i); });
    }
    // Entry k mirrors bit k of PatternOptions. The last caption is no separator here but a
    // placeholder, which FormLoad replaces with a file name.
    const char* patternCaptions[4] = {"Малювати спрямованість", "Маленька", "Малювати фон", "-"};
    for (int k = 0; k < 4; ++k) {
        QAction* a = patterns->addAction(QString::fromUtf8(patternCaptions[k]));
        a->setObjectName(SideName("menu22", k));
        a->setCheckable(true);
        menu22[k] = a;
        connect(a, &QAction::triggered, this, [this, k] { menu22_Click(k); });
    }

    QAction* swap = menuBar->addAction(QStringLiteral("&Перестановка"));
    swap->setObjectName(SideName("menu", 3));
    menu[3] = swap;
    connect(swap, &QAction::triggered, this, [this] { menu_Click(3); });
    QAction* stop = menuBar->addAction(QStringLiteral("&Стоп"));
    // Hidden until SetLinkBusy(true) shows it in place of the disabled menus.
    stop->setObjectName(SideName("menu", 4));
    stop->setVisible(false);
    menu[4] = stop;
    connect(stop, &QAction::triggered, this, [this] { menu_Click(4); });
}

// ---- opening and closing ----

void frmLink::FormLoad()
{
    // Translation comes before the steps that build on the captions. The degree signs added below
    // and the frame titles remembered further down would otherwise belong to the untranslated
    // texts.
    Step([&] { TranslateForm(this); });
    Step([&] {
        for (int i = 1; i <= 5; ++i)
            menu21[i]->setText(menu21[i]->text() + DegreeSign);
        menu22[3]->setText(QStringLiteral("omni.ant"));
    });
    Step([&] {
        // Each bit checks one entry: a value of 3 checks the first two and leaves the last two
        // clear.
        PatternOptions = LinkPatternOptionsFrom(GetIniSetting(QStringLiteral("LinkAntDraw"), QStringLiteral("3")));
        for (int k = 0; k < 4; ++k)
            menu22[k]->setChecked((PatternOptions & (1 << k)) != 0);
    });
    // The plain titles are kept, with a space at the end, because ProfileView appends coordinates
    // to them and needs the originals to take the coordinates off again.
    TxFrameCaption = Frame2->title() + QLatin1Char(' ');
    RxFrameCaption = Frame3->title() + QLatin1Char(' ');
    Step([&] {
        ShowCoordinates = LinkShowCoordinatesFrom(GetIniSetting(QStringLiteral("ShwLnkCoor"), QStringLiteral("0")));
        menu2[12]->setChecked(ShowCoordinates);
    });
    // While the route window is open, entries 6 and up cannot be chosen; menu2_Click asks the same
    // hook again for each call.
    if (LinkRouteWindowOpenHook && LinkRouteWindowOpenHook())
        for (auto& [i, a] : menu2)
            if (i >= 6)
                a->setEnabled(false);
    Picture1Box->Cls();

    // Both restore buttons and the heights of the opening come before the lists:
    // the lists' first choice already draws the link.
    for (QPushButton* b : Command1)
        b->setText(QStringLiteral("Відновити"));
    // Takes a copy of the height of each member of each net, for the restore buttons. It is
    // rounded to three decimals, so 1.23456 is kept as 1.235, because UpdateSideControls compares
    // it for equality with a height rounded the same way.
    OriginalHeights.Redim(NetMemberHeight.UpperNet(), NetMemberHeight.UpperUnit());
    for (int n = 1; n <= OriginalHeights.UpperNet(); ++n)
        for (int u = 1; u <= OriginalHeights.UpperUnit(); ++u)
            OriginalHeights(n, u) = float(RoundEven(double(UnitAntennaHeight(n, u)) * 1000) / 1000);

    const LinkListNames names = LinkListNamesNow({});
    for (const QString& name : names.units)
        for (QComboBox* c : Combo1)
            AddItemU(c, name);
    for (const QString& name : names.systems)
        for (QComboBox* c : Combo3)
            AddItemU(c, name);
    // A filled list starts without a choice, so the first choice below sees no
    // unit B yet and draws nothing in between.
    for (QComboBox* c : {Combo1[0], Combo1[1], Combo3[0], Combo3[1]}) {
        const QSignalBlocker block(c);
        c->setCurrentIndex(-1);
    }
    // Kept aside so that the second choice does not depend on what the handlers of the first do to
    // PlotUnits.
    const int unitB = PlotUnits.unitB;
    // Units count from 1 and list positions from 0, so unit 3 is position 2. A unit of 0 would
    // give -1 and is raised to the first entry.
    SetListIndex(Combo1[0], std::max(0, PlotUnits.unitA - 1));
    SetListIndex(Combo1[1], std::max(0, unitB - 1));

    Step([&] {
        // The stored edges, held on the screen; with none stored the window opens
        // at the screen's top left corner (edges that are no numbers leave it where
        // it is).
        QRect screen(0, 0, 1024, 768);
        if (QScreen* s = QGuiApplication::primaryScreen())
            screen = s->geometry();
        const QString left = GetIniSetting(QStringLiteral("LinkLeft"), QStringLiteral("0"));
        const QString top = GetIniSetting(QStringLiteral("LinkTop"), QStringLiteral("0"));
        // The stored edges are twips, so the pixel sizes are multiplied by 15 for the comparison
        // and Tw turns the result back: an x of 100 pixels goes in as 1500.
        const int twLeft = LinkWindowEdge(screen.width() * 15, frameGeometry().width() * 15, left, x() * 15);
        const int twTop = LinkWindowEdge(screen.height() * 15, frameGeometry().height() * 15, top, y() * 15);
        PlaceToolWindow(this, QPoint(Tw(twLeft), Tw(twTop)));
    });
    // The window always shows Frame1 and Frame4 with 50 twips below them.
    const int inner = client->geometry().bottom() + 1;
    // The bottom of Frame1 in window coordinates plus the margin, plus whatever the window has
    // below the client area. With a menu bar 22 pixels high, Frame1 ending at 454 and no space
    // below the client, this is 22 + 454 + 3 = 479. The line after it holds the minimum at the
    // present height, so that setting it cannot enlarge the window.
    const int minimum = Frame1->geometry().bottom() + 1 + client->y() + Tw(50) - inner + height();
    setMinimumHeight(std::min(minimum, height()));
}

// Reached from closeEvent or, when the window is destroyed without being closed, from the
// destructor. It also takes the link line off the open pictures, which outlive this window.
void frmLink::WriteClosingSettings()
{
    // Set before anything is written, so that the destructor does not write a second time after a
    // close.
    closingWritten_ = true;
    SaveIniSetting(QStringLiteral("LinkAntDraw"), QString::number(PatternOptions));
    SaveIniSetting(QStringLiteral("ShwLnkCoor"), LinkShowCoordinatesText(ShowCoordinates));
    SaveIniSetting(QStringLiteral("LinkTop"), QString::number(y() * 15));
    SaveIniSetting(QStringLiteral("LinkLeft"), QString::number(x() * 15));
    // One step for each picture: a failure in one leaves the line on that picture only.
    for (PicDoc* w : PictureWindows())
        Step([&] { HideLinkLine(w); });
    OriginalHeights.Redim(0, 0);
}

// With RunLevel above 0 a close request just asks the running operation to stop, and the window
// stays open; closing takes another request. Code that uses RunLevel for an answer must reset it
// before calling close().
void frmLink::closeEvent(QCloseEvent* e)
{
    if (RunLevel > 0) {
        RunLevel = 0;
        e->ignore();
        return;
    }
    if (!closingWritten_)
        WriteClosingSettings();
    e->accept();
}

// While busy, the three ordinary entries are disabled and the stop entry is shown, so the bar
// offers nothing but stopping.
void frmLink::SetLinkBusy(bool busy)
{
    for (int i = 1; i <= 3; ++i)
        menu[i]->setEnabled(!busy);
    menu[4]->setVisible(busy);
}

// ---- S-meter ----

void frmLink::smeter(float reading, int side)
{
    if (side < 0 || side > 1)
        return;
    PictureBox* bar = Picture2Box[size_t(side)];
    const SMeterLook look = SMeterFor(reading);
    bar->AutoRedraw = true;
    // From here on the bar is drawn in its own units, whatever its size in pixels, so widening the
    // window needs no change to the segment numbers below.
    bar->Scale(0, 0, kSMeterScaleWidth, kSMeterScaleHeight);
    bar->Cls();
    for (int i = 1; i <= 12; ++i) {
        const QRgb c = look.segment[size_t(i - 1)];
        // Segments are 12 units wide with a gap of 4: the first runs from 2 to 14 and the twelfth
        // from 178 to 190. The colour is converted because Line takes toolkit numbers, with red in
        // the low byte.
        bar->Line(16 * i - 14, 2, 16 * i - 2, 8, QColorToToolkitColor(QColor(c)), true, true);
    }
    bar->Refresh();
    SetTextColour(Label1[size_t(side)], look.captionColour);
    Label1[size_t(side)]->setText(look.caption);
}

// ---- lists ----

void frmLink::ShowNamesAsTheyAre()
{
    // Refreshes the texts after a project edit without refilling the lists or running their
    // handlers.
    const LinkListNames names = LinkListNamesNow(ListedNets);
    for (QComboBox* c : Combo1)
        ShowListTexts(c, names.units);
    for (QComboBox* c : Combo3)
        ShowListTexts(c, names.systems);
    // ListedNets is padded with zeros beyond the nets in the list, so the names are cut to the
    // entries Combo2 really has.
    ShowListTexts(Combo2, names.nets.mid(0, Combo2->count()));
}

// Selects an entry and runs its handler once, even when that entry was already selected. This is
// how a choice made in code acts like a user's. The list must be one of the five tested below, or
// no handler runs.
void frmLink::SetListIndex(QComboBox* list, int position)
{
    {
        const QSignalBlocker block(list);
        list->setCurrentIndex(position);
    }
    if (list == Combo1[0])
        Combo1_Click(0);
    else if (list == Combo1[1])
        Combo1_Click(1);
    else if (list == Combo2)
        Combo2_Click();
    else if (list == Combo3[0])
        Combo3_Click(0);
    else if (list == Combo3[1])
        Combo3_Click(1);
}

// Rebuilds everything that depends on the pair. Two different units get their shared nets listed,
// and selecting one of these draws the link through Combo2_Click and menu2_Click. One unit on both
// sides clears the former link instead, and a side without a choice just leaves the view empty.
void frmLink::Combo1_Click(int side)
{
    // Sized for all nets and one entry more, with 0 meaning no net; the maximum keeps at least one
    // entry when there are no nets.
    ListedNets.assign(size_t(std::max(0, Nets.Upper()) + 1), 0);
    {
        const QSignalBlocker block(Combo2);
        Combo2->clear();
    }
    // A list without a choice has index -1 and gives unit 0, which the tests below take as no
    // unit.
    LinkUnitA = int16_t(Combo1[0]->currentIndex() + 1);
    LinkUnitB = int16_t(Combo1[1]->currentIndex() + 1);
    LinkDetailsLines = {};
    Line1.Visible = false;
    Picture1->update();
    ShowReadoutBox(false);
    smeter(0, 0);
    smeter(0, 1);
    if (LinkUnitA > 0 && LinkUnitB > 0 && LinkUnitA != LinkUnitB) {
        const LinkNetList nets = LinkSharedNets(LinkUnitA, LinkUnitB, PlotUnits.net);
        {
            const QSignalBlocker block(Combo2);
            for (const QString& name : nets.names)
                AddItemU(Combo2, name);
            // Adding the first item to an empty list selects it; this is undone so that the
            // selection is made once, by SetListIndex below.
            Combo2->setCurrentIndex(-1);
        }
        // Grows the table if the shared list is longer and never shrinks it. Afterwards position i
        // of Combo2 belongs to ListedNets[i], the rule NetOfPosition depends on.
        ListedNets.resize(std::max(ListedNets.size(), nets.nets.size()), 0);
        for (size_t i = 0; i < nets.nets.size(); ++i)
            ListedNets[i] = nets.nets[i];
        SetListIndex(Combo2, nets.selected);
    } else {
        Picture1Box->Cls();
        // One unit on both sides: no link, and nothing of the link before stays
        // on the maps or the status line either.
        if (LinkUnitA > 0 && LinkUnitA == LinkUnitB) {
            ForgetLinkBefore();
            RequiredFieldStrength = 0;
            ShowNoNet(true);
        }
    }
    // Left to the end because it reads PlotUnits, which drawing the link has just changed.
    UpdateSideControls(side);
}

void frmLink::Combo2_Click()
{
    menu2_Click(1);
}

void frmLink::ShowNoNet(bool heights)
{
    // No net, so no systems or frequencies of one: the lists and boxes (disabled
    // then) show none; without a link the heights neither.
    for (QComboBox* list : Combo3) {
        const QSignalBlocker block(list);
        list->setCurrentIndex(-1);
    }
    std::vector<QLineEdit*> boxes{Text2[0], Text2[1]};
    if (heights)
        boxes.insert(boxes.end(), {Text1[0], Text1[1]});
    for (QLineEdit* box : boxes) {
        // With signals on, the "-" would reach Text1_Change or Text2_Change, be checked as a
        // number and be stored as a height or frequency.
        const QSignalBlocker block(box);
        box->setText(QStringLiteral("-"));
    }
}

void frmLink::ForgetLinkBefore()
{
    Step([&] { ForgetShownLink(); });
    Step([&] {
        // The unit comes from the list and not from PlotUnits: with one unit on both sides nothing
        // was drawn, and PlotUnits may still hold the pair before. It is a separate step, so the
        // cursor moves even if forgetting the link failed.
        const UnitRecord b = Units.Get(LinkUnitB);
        ShowCursorInfo(b.lon, b.lat, false);
    });
}

// Answers from the pair last drawn, which is the one the boxes and buttons show, and not directly
// from the lists.
int frmLink::UnitOfSide(int side) const
{
    return side == 0 ? PlotUnits.unitA : PlotUnits.unitB;
}

void frmLink::Combo3_Click(int side)
{
    // ProfileView selects the systems of the drawn link through SetListIndex, which calls this
    // handler. Without the guard, showing a link would store values and start another drawing.
    if (ViewBusy)
        return;
    const int u = UnitOfSide(side);
    const int net = PlotUnits.net;
    const int s = Combo3[size_t(side)]->currentIndex() + 1;
    // A net or unit outside the tables, or no such system: nothing to store.
    if (!NetMemberSystem.InBounds(net, u) || !RadioSystems.InBounds(s))
        return;
    // Selecting the same system again must not mark the project as modified.
    if (NetMemberSystem(net, u) != s) {
        NetMemberSystem(net, u) = int16_t(s);
        NetModified = true;   // the member's system is the project's
    }
    // The new system's height becomes the one the restore button returns to, and it goes into the
    // box as well. Text1_Change then finds it equal to the system's own height and stores 0, which
    // works because the member's system was changed above first.
    const float h = RadioSystems(s).AntennaHeight;
    if (OriginalHeights.InBounds(net, u))
        OriginalHeights(net, u) = h;
    SelectAllText(LinkRnd(h, 3), Text1[size_t(side)]);
    // Needed when the box already showed that height: an unchanged text emits no textChanged, and
    // the new system would not be drawn.
    menu2_Click(1);
}

// ---- buttons ----

void frmLink::Command1_Click(int side)
{
    const int net = PlotUnits.net;
    if (net < 1 || LinkUnitA == LinkUnitB)
        return;
    const int u = UnitOfSide(side);
    if (!OriginalHeights.InBounds(net, u))
        return;
    // Storing the height and redrawing the link are done by Text1_Change, which this text sets off
    // if it differs.
    SelectAllText(LinkRnd(OriginalHeights(net, u), 3), Text1[size_t(side)]);
    UpdateSideControls(side);
    // The height now equals the kept one, so UpdateSideControls has disabled this button; the
    // focus goes to the view instead.
    Picture1->setFocus();
}

void frmLink::Command2_Click(int side)
{
    const int u = UnitOfSide(side);
    const int net = PlotUnits.net;
    const int s = NetMemberSystem.Get(net, u, 0);
    // The viewer's request: that end's antenna, pointed as the window holds it,
    // seen along the link.
    PatternView.File = SystemAntenna.Get(s);
    PatternView.Tilt = float(side == 0 ? AntennaTiltA : AntennaTiltB);
    PatternView.ViewAzimuth = float(side == 0 ? LinkResults.AzimuthAB : LinkResults.AzimuthBA);
    PatternView.ViewElevation = float(side == 0 ? LinkResults.ElevationAB : LinkResults.ElevationBA);
    CoverageSettings.AntennaAzimuth = float(side == 0 ? AntennaAzimuthA : AntennaAzimuthB);
    // The viewer takes its gain from PathGainA whichever side is asked for, so for side 1 the
    // field then holds the gain of the receiver's system. Without a valid system it keeps its
    // value.
    if (RadioSystems.InBounds(s))
        LinkResults.PathGainA = RadioSystems(s).AntennaGain;
    ShowPatternViewer(this);
}

// Works through the text box: a text that is no number, such as "-", is left alone, and a new
// height is stored and drawn by Text1_Change. Command4_Click is the same with the direction
// reversed.
void frmLink::Command3_Click(int side)
{
    double v = 0;
    if (!ReadNumber(Text1[size_t(side)]->text(), v))
        return;
    SelectAllText(LinkRnd(LinkHeightButton(v, false), 3), Text1[size_t(side)]);
}

void frmLink::Command4_Click(int side)
{
    double v = 0;
    if (!ReadNumber(Text1[size_t(side)]->text(), v))
        return;
    SelectAllText(LinkRnd(LinkHeightButton(v, true), 3), Text1[size_t(side)]);
}

// ---- menus ----

void frmLink::menu_Click(int index)
{
    // Applies to each entry, so opening a menu or choosing the stop entry ends a running
    // operation; only the swap has more to do.
    RunLevel = 0;
    if (index != 3)
        return;
    if (LinkUnitB > 0 && Combo2->currentIndex() >= 0 && LinkUnitA > 0) {
        // Choosing the first list runs Combo1_Click, which overwrites LinkUnitA, so the old value
        // is saved. With units 2 and 5, the first choice leaves 5 on both sides and no link, and
        // the second puts 2 opposite and draws the swapped link.
        const int a = LinkUnitA;
        SetListIndex(Combo1[0], LinkUnitB - 1);
        SetListIndex(Combo1[1], a - 1);
    }
}

void frmLink::menu1_Click(int index)
{
    if (index == 1)
        CopyLink();
    else if (index == 3)
        ExportLink();
}

void frmLink::CopyLink()
{
    // The text first: the picture's copy keeps it offered beside the image.
    Step([&] {
        if (QClipboard* c = QGuiApplication::clipboard()) {
            c->clear();
            c->setText(QStringList(LinkDetailsLines.begin(), LinkDetailsLines.end()).join(QStringLiteral("\r\n")));
        }
    });
    Step([&] { CopyPictureToClipboard(*Picture1Box, 0, 0, 0, 0); });
}

void frmLink::ExportLink()
{
    // The options belong to this window: a window manager keeps it over the
    // main window while they are up and hands the activation back to it.
    ShowRegisteredWindowOwnedBy(QStringLiteral("frmExport"), this, WindowShow::Modal);
    // The dialog answers in RunLevel. The answer is copied at once, since opening a menu sets
    // RunLevel to 0.
    const int destination = RunLevel;
    if (destination <= 0)
        return;
    Step([&] {
        const int p = Combo2->currentIndex();
        const int16_t net = p >= 0 && size_t(p) < ListedNets.size() ? ListedNets[size_t(p)] : 0;
        // Two units on one spot have a profile too short to export: that is said
        // before a name is asked for, never as a save that failed.
        if (LinkUnitA < 1 || LinkUnitB < 1 || LinkUnitA == LinkUnitB || !LinkExportable()) {
            MsgBoxU(QStringLiteral("Немає вірних даних для експорту"), MsgStyle::OkOnly);
            return;
        }
        const bool kml = destination == 3;
        const QString extension = kml ? QStringLiteral("kml") : QStringLiteral("txt");
        const QString proposal = LinkExportProposal(
            CoverageFileName, GetIniSetting(QStringLiteral("profile"), ProgramFolder() + QStringLiteral("/profile.txt")),
            extension);
        const QString chosen = ShowSaveDialog(this, proposal,
                                              kml ? QStringLiteral("Файл KML (KML)") : QStringLiteral("Текстовий файл (TXT)"),
                                              QStringLiteral("*.") + extension, QStringLiteral("Зберегти профіль"), extension);
        if (chosen.isEmpty())
            return;
        SaveIniSetting(QStringLiteral("profile"), proposal);
        const QString path = chosen.trimmed();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool written = ExportLinkFile(path, LinkUnitA, LinkUnitB, net);
        QApplication::restoreOverrideCursor();
        // Nothing written: no program is started on a missing or older file.
        if (!written) {
            MsgBoxU(QStringLiteral("Не вдається зберегти ") + path, MsgStyle::Exclamation);
            return;
        }
        if (destination == 1)
            OpenWrittenFileWith(ProgramFolder() + QLatin1Char('/') + QLatin1String(kPathViewerProgram), path);
        else
            OpenWrittenFile(path);
    });
    // Stands outside the step, so it runs after each early return and each caught failure too. A
    // destination left in RunLevel would make closeEvent take it for a running operation and
    // refuse the first close.
    RunLevel = 0;
    menu2_Click(1);
}

void frmLink::menu21_Click(int index)
{
    // The observation replaces the main views, so none of those keeps its check mark.
    for (int i = 1; i <= 6; ++i)
        if (menu2.count(i))
            menu2[i]->setChecked(false);
    for (int i = 1; i <= 5; ++i)
        menu21[i]->setChecked(i == index);
    // An angle of 40 stands in when none has been chosen yet, for the entries below that use
    // ViewAngle without setting it.
    if (ViewAngle == 0)
        ViewAngle = 40;
    const int16_t net = PlotUnits.net;
    auto draw = [&](PictureBox* picture, bool stereo) {
        LinkObservationHooks.DrawObservationView(picture, net, PlotUnits.unitA, PlotUnits.unitB, float(ViewAngle), stereo,
                                                 0);
    };
    if (index >= 1 && index <= 5) {
        Line1.Visible = false;
        Picture1->update();
        ShowReadoutBox(false);
        smeter(-100, 0);
        smeter(-100, 1);
        // Raised to at least 1 in PlotUnits itself and before the drawing: draw reads PlotUnits
        // when it is called, and the title and the arrow use the same two units.
        PlotUnits.unitA = std::max<int16_t>(1, PlotUnits.unitA);
        PlotUnits.unitB = std::max<int16_t>(1, PlotUnits.unitB);
        Step([&] {
            // The angle is read from the caption itself: "40°" loses its last character, the sign
            // FormLoad appended, and gives 40. The ampersand has to go first, or toInt would fail
            // and give 0.
            QString caption = menu21[index]->text();
            caption.remove(QLatin1Char('&'));
            ViewAngle = caption.left(caption.size() - 1).toInt();
        });
        NewPictureFlag = 0;
        // The lists and, through the -2 below, the side controls are disabled while the view is
        // drawn, so the pair cannot change under it. The -1 afterwards enables them again without
        // moving the highlighted side.
        Combo1[0]->setEnabled(false);
        Combo1[1]->setEnabled(false);
        UpdateSideControls(-2);
        Step([&] { draw(Picture1Box, false); });
        Step([&] {
            // The title strip over the view: "<B> як видно з <A>".
            const QString title = QLatin1Char(' ') + Units.Get(PlotUnits.unitB).name.trimmed()
                                  + QStringLiteral(" як видно з ") + Units.Get(PlotUnits.unitA).name.trimmed()
                                  + QLatin1Char(' ');
            const QFontMetrics fm(Picture3Box->Font);
            const int width = fm.horizontalAdvance(title) + 2;
            const int height = int(std::abs(fm.height() * 1.2));
            if (!Picture3Box->Resize(width, height))
                return;   // said so; the strip keeps what it showed
            Picture3Box->Move((Picture1Box->Width() - width) / 2, Picture3Box->Top);
            Picture3Box->Cls();
            Picture3Box->CurrentX = 0;
            Picture3Box->CurrentY = 0;
            Picture3Box->Print(title);
            Picture3Box->Refresh();
        });
        Combo1[0]->setEnabled(true);
        Combo1[1]->setEnabled(true);
        UpdateSideControls(-1);
        ShowReadoutBox(true);
        Step([&] { ShowLinkArrow(PlotUnits.unitA, PlotUnits.unitB, 0xC8C8C8); });
    } else if (index == 6 || index == 7) {
        // The view goes to a new picture window; this window is gone then.
        close();
        // -1 and the null picture ask for a window of its own, whereas the branch above sets 0 and
        // hands over Picture1Box. Only entry 7 asks for stereo.
        NewPictureFlag = -1;
        Step([&] { draw(nullptr, index == 7); });
        return;
    } else if (index == 9 || index == 10) {
        Step([&] {
            LinkObservationHooks.AnimateFlight(float(ViewAngle), PlotUnits.unitA, PlotUnits.unitB, net, index == 10);
        });
        // Outside the step, so the animation window is unloaded even when the flight failed half
        // way.
        UnloadRegisteredWindow(QStringLiteral("frmAnimate"));
    } else if (index == 11) {
        Step([&] { LinkObservationHooks.PlayFlightFrames(3); });
    } else if (index == 13) {
        ShowRegisteredWindowOwnedBy(QStringLiteral("frmObs"), this, WindowShow::Modal);
    }
    activateWindow();
}

void frmLink::menu22_Click(int item)
{
    if (item < 0 || item > 3)
        return;
    // The exclusive or flips one bit: with options 3, entry 2 gives 3 ^ 4 = 7, and choosing it
    // again gives 3. The check mark is then set from the bit, so the two cannot drift apart.
    PatternOptions = int16_t(PatternOptions ^ (1 << item));
    menu22[item]->setChecked((PatternOptions & (1 << item)) != 0);
    menu2_Click(1);
}

// ---- the view dispatcher ----

void frmLink::menu2_Click(int index)
{
    const bool routeOpen = LinkRouteWindowOpenHook && LinkRouteWindowOpenHook();
    // The plan decides what the entry does now: whether it runs at all, toggles the coordinates,
    // prepares the view, and which view is drawn. With run false nothing on the screen is touched.
    const LinkViewPlan plan = PlanLinkView(index, routeOpen, ShowCoordinates);
    if (!plan.run)
        return;
    // From here until the end, the handlers of the boxes and system lists ignore changes, since
    // those come from the drawing and not from the user. The drawing runs in a step, so neither
    // its early return nor an exception skips the reset of the flag and the cursor below.
    ViewBusy = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Step([&] {
        if (plan.toggleCoordinates) {
            ShowCoordinates = !ShowCoordinates;
            menu2[12]->setChecked(ShowCoordinates);
        }
        Label2->setVisible(plan.showLabel2);
        if (!plan.prepare)
            return;
        Picture1Box->BackColor = 0xBEBEBE;
        Picture1Box->Cls();
        Line1.Visible = false;
        ShowReadoutBox(false);
        smeter(0, 0);
        smeter(0, 1);
        // The mark goes to the entry being drawn. Toggling the coordinates comes in as 12, outside
        // this range, and marks the profile instead.
        for (int i = 1; i <= 6; ++i)
            if (menu2.count(i) && menu2[i]->isCheckable())
                menu2[i]->setChecked(i == (plan.toggleCoordinates ? 1 : index));
        const int p = Combo2->currentIndex();
        switch (plan.view) {
        case 1: ProfileView(p); break;
        case 3: DetailsView(); break;
        case 4: RangeView(p); break;
        case 5:
            if (p >= 0 && LinkUnitA > 0 && LinkUnitB > 0 && LinkUnitA != LinkUnitB)
                DrawSignalChart(*Picture1Box, NetOfPosition(p), LinkUnitA, LinkUnitB);
            break;
        case 7: LargeWindow(p); break;
        default: break;
        }
    });
    // Repaints the view once more so that the cursor line appears or disappears along with its
    // flag.
    Picture1->update();
    ViewBusy = false;
    QApplication::restoreOverrideCursor();
}

// The flag belongs to the picture and the visible widget follows it in syncGeometry, so the table
// is shown and hidden through here to keep the two together.
void frmLink::ShowReadoutBox(bool visible)
{
    Picture3Box->Visible = visible;
    Picture3->syncGeometry();
}

// Gives 0 when no net is selected, and also for the padding entries of ListedNets, so callers have
// one value to test.
int16_t frmLink::NetOfPosition(int p) const
{
    return p >= 0 && size_t(p) < ListedNets.size() ? ListedNets[size_t(p)] : int16_t(0);
}

void frmLink::RangeView(int p)
{
    const int16_t net = NetOfPosition(p);
    if (net == 0 || LinkUnitA == LinkUnitB)
        return;
    // The result is the point the cursor starts at; a negative one means there is nothing to read
    // and leaves the line hidden.
    const int first = DrawLinkRange(*Picture1Box, net, LinkUnitA, LinkUnitB);
    if (first < 0)
        return;
    // Has to come before ReadAt, because Picture1_MouseDown does nothing while the line is hidden.
    Line1.Visible = true;
    ReadAt(0, 0, first);
}

// Opens a new picture window, draws the profile in it again at a larger size, adds the names, the
// cursor line and a copy of the read-out table, and then closes the link window. The steps are
// separate, so a failing one costs its own part and the rest still appears.
void frmLink::LargeWindow(int p)
{
    const int16_t a = LinkUnitA, b = LinkUnitB;
    if (p < 0 || a < 1 || b < 1 || a == b)
        return;
    const int16_t net = PlotUnits.net;
    PicDoc* doc = nullptr;
    // If this fails, doc stays null, the whole block is skipped, and the link window closes all
    // the same.
    Step([&] { doc = OpenPicture(QString(), 4, false); });
    if (doc && doc->Picture1) {
        PictureBox& large = *doc->Picture1;
        bool sized = true;
        Step([&] {
            ++LargeWindowCount;
            const QString ext = GetIniSetting(QStringLiteral("PicExt"), QStringLiteral("bmp"));
            doc->filename = QStringLiteral("Шлях%1.%2").arg(LargeWindowCount).arg(ext);
            doc->SetCaption(doc->filename);
            doc->Pictype = 4;
            doc->Source = QStringLiteral("Радіоканал з ") + Units.Get(a).name.trimmed() + QStringLiteral(" до ")
                          + Units.Get(b).name.trimmed();
            doc->lon1 = Units.Get(a).lon;
            doc->lat1 = Units.Get(a).lat;
            doc->lon2 = Units.Get(b).lon;
            doc->lat2 = Units.Get(b).lat;
        });
        Step([&] {
            const ScreenMetricsRecord m = NetServices.ScreenMetrics ? NetServices.ScreenMetrics() : PrimaryScreenMetrics();
            // 95% of the screen's width in pixels, with the height following the proportions of
            // the small view. A screen of 28800 twips at 15 a pixel is 1920 wide and gives 1824; a
            // view of 685 by 193 then gives a height of 514.
            const int width = int(RoundEven(m.screenWidth / m.twipsPerPixelX * 0.95));
            const int height = int(RoundEven(double(width) / Picture1Box->Width() * Picture1Box->Height()));
            sized = large.Resize(width, height);
            if (sized)
                LayoutPictureWindow(doc);
        });
        if (!sized) {
            // Said so: the new window, which has no picture yet, goes.
            doc->CloseWindow(1);
            close();
            return;
        }
        // A cursor within one point of the profile's end counts as not set, that end being where a
        // new link is read. With 400 in Heights[1], a read-out at 399 draws no line and one at 398
        // does.
        const bool drawCursor = std::abs(ReadoutX - PathProfile.Heights[1]) > 1;
        if (drawCursor)
            Line1.Visible = true;
        Step([&] {
            LinkDetailsText(a, b, net);
            // Brings the table in Picture3Box up to date for this pair before it is copied further
            // down. Without a cursor to draw, the line is still hidden by menu2_Click and the call
            // returns at once.
            ReadAt(0, 0, ReadoutX);
        });
        Step([&] {
            large.BackColor = 0xCDBEA0;   // RGB(160, 190, 205)
            ComputeLinkProfile(large, a, b, net);
        });
        Step([&] {
            const QString nameA = Units.Get(a).name.trimmed(), nameB = Units.Get(b).name.trimmed();
            large.ForeColor = 0;
            large.CurrentX = 5;
            large.CurrentY = 5;
            large.Print(nameA);
            large.CurrentX = large.ScaleWidth() - large.TextWidth(nameB) - 5;
            large.CurrentY = 5;
            large.Print(nameB);
            // Below, the cursor keeps its relative place: point 100 on a scale from 0 to 400 lands
            // a quarter of the way across the large picture.
            if (!drawCursor)
                return;
            // A dotted line: one pixel drawn, one left out.
            const double x = (ReadoutX - Picture1Box->ScaleLeft()) / Picture1Box->ScaleWidth() * large.ScaleWidth()
                             + large.ScaleLeft();
            // Printing the names has moved CurrentY on, so twice its value starts the line below
            // them and leaves the texts clear.
            const int top = int(large.ToPixelY(2 * large.CurrentY));
            const int bottom = int(large.ToPixelY(large.ScaleTop() + large.ScaleHeight()));
            const int px = int(large.ToPixelX(x));
            for (int y = top; y < bottom; y += 2)
                large.SetPixelRgb(px, y, 0x0000FF);
        });
        Step([&] {
            PictureBox& box = *Picture3Box;
            // The table goes to the top middle in its own size: in a picture 1824 wide, a table
            // 685 wide starts at 569.
            StretchBltPictures(box, large, 0, 0, box.Width(), box.Height(), (large.Width() - box.Width()) / 2, 0,
                               box.Width(), box.Height(), RasterOp::SrcCopy);
        });
        Step([&] { CommitPictureImage(large); });
        // The new window opens showing the whole picture, as far as the main
        // window's area allows, in front.
        Step([&] {
            MakeRoomForPicture(WindowOf(doc));
            doc->ShowWindow(true, true);
            ShowMadePicture(doc);
        });
    }
    // The link window closes even after a failed step.
    close();
}

// Takes the pair and net from the lists into PlotUnits, computes the link, and fills the window
// from the results: first the read-out, then the labels, lists and boxes, and last the antenna
// patterns. It is called with ViewBusy set, so the texts it puts in the boxes are not stored
// again.
void frmLink::ProfileView(int p)
{
    if (p < 0 || LinkUnitA < 1 || LinkUnitB < 1 || LinkUnitA == LinkUnitB)
        return;
    Line1.Visible = true;
    // From here on the side handlers, which look the units up in PlotUnits, work on this pair.
    PlotUnits.unitA = LinkUnitA;
    PlotUnits.unitB = LinkUnitB;
    Step([&] {
        if (ShowCoordinates) {
            const UnitRecord a = Units.Get(LinkUnitA);
            const UnitRecord b = Units.Get(LinkUnitB);
            Frame2->setTitle(TxFrameCaption + FormatLat(a.lat) + QLatin1Char(' ') + FormatLon(a.lon));
            Frame3->setTitle(RxFrameCaption + FormatLat(b.lat) + QLatin1Char(' ') + FormatLon(b.lon));
        } else {
            Frame2->setTitle(TxFrameCaption);
            Frame3->setTitle(RxFrameCaption);
        }
    });
    const int net = size_t(p) < ListedNets.size() ? ListedNets[size_t(p)] : 0;
    PlotUnits.net = int16_t(net);
    // Runs before the plan, the panel texts and the read-out, which are all taken from PathProfile
    // and LinkResults.
    Step([&] { LinkDetailsText(LinkUnitA, LinkUnitB, int16_t(net)); });
    const LinkShownPlan plan = PlanLinkShown(net, LinkUnitA, LinkUnitB, int(PathProfile.Heights[1]));
    // The figures of the read-out go first, the level on the status line too:
    // the read-out below gives them again from this pair's profile, when it has
    // one with levels.
    for (int i : {5, 6, 13, 14})
        Label5[i]->setText(QString());
    RequiredFieldStrength = 0;
    SetStatus(QString());
    if (!plan.profile) {
        // No link between them (one spot, or one of them off the map): nothing of
        // the link before stays shown, on the maps, the status line or the
        // read-out; the map cursor goes to unit B, as a read-out of the link would.
        Line1.Visible = false;
        ShowReadoutBox(false);
        LinkDetailsLines = {};
        ForgetLinkBefore();
    }
    Step([&] {
        if (!plan.panels)
            return;
        // Only the low byte is used as the topology: a stored 258 (0x0102) gives 2.
        CurrentTopology = int16_t(Nets.Get(net).Topology & 0xFF);
        NetTopologyName();
    });
    const LinkPanelTexts t = LinkPanelsShown(plan, net, LinkUnitA, LinkUnitB, LinkResults.PathGainA,
                                             LinkResults.PathGainB, PropParams.Frequency, RoleNames, MicrovoltUnit);
    // Must be set before ReadAt below, because the read-out is computed against this field
    // strength.
    RequiredFieldStrength = t.requiredField;
    // After an edit the cursor stays where the user left it; for a newly chosen link it goes to
    // the right edge. If the pair has no profile, the line was hidden above and this does nothing.
    Step([&] { ReadAt(0, 0, KeepReadout ? ReadoutX : Picture1Box->ScaleWidth()); });
    for (auto [index, text] : {std::pair{0, &t.role[0]}, {2, &t.power}, {3, &t.powerDbm}, {7, &t.eirp}, {8, &t.erp},
                               {4, &t.lossA}, {10, &t.role[1]}, {15, &t.lossB}, {16, &t.thresholdUv},
                               {17, &t.thresholdDbm}, {12, &t.field}})
        Label5[index]->setText(*text);
    // Without a net the heights shown are the two defaults, the ones Text1_Change stores when no
    // net is drawn. There are no systems, frequencies or patterns to show, so the method ends
    // here.
    if (!plan.panels) {
        if (!KeepReadout) {
            SelectAllText(LinkGeneralText(Def_h1), Text1[0]);
            SelectAllText(LinkGeneralText(Def_h2), Text1[1]);
        }
        ShowNoNet(false);
        return;
    }
    // The systems count from 1 and the list from 0. SetListIndex also runs Combo3_Click, which
    // returns at once because ViewBusy is set.
    if (Combo3[0]->currentIndex() != t.system[0] - 1)
        SetListIndex(Combo3[0], t.system[0] - 1);
    // After an edit the boxes are left alone: rewriting them would replace a half-typed number and
    // select its text under the user's hands.
    if (!KeepReadout) {
        SelectAllText(t.heightA, Text1[0]);
        SelectAllText(t.heightB, Text1[1]);
        SelectAllText(t.freqMin, Text2[0]);
        SelectAllText(t.freqMax, Text2[1]);
    }
    if (Combo3[1]->currentIndex() != t.system[1] - 1)
        SetListIndex(Combo3[1], t.system[1] - 1);
    // The values whole in this platform's fonts: the window widens for a long one.
    FitTextsToFonts(this);

    // The directions are kept in the window for Command2_Click, which hands them to the pattern
    // viewer later, and have to be set before DrawPatterns uses the azimuths.
    const LinkAntennaDirection dA = LinkAntennaDirectionOf(net, LinkUnitA);
    const LinkAntennaDirection dB = LinkAntennaDirectionOf(net, LinkUnitB);
    AntennaAzimuthA = dA.azimuth;
    AntennaTiltA = dA.tilt;
    AntennaAzimuthB = dB.azimuth;
    AntennaTiltB = dB.tilt;
    DrawPatterns(net);
}

// Draws the patterns of both antennas on each open picture window, one step a window, so a failure
// on one picture does not stop the others. LinkPatternDrawHook, when set, replaces the ordinary
// drawing.
void frmLink::DrawPatterns(int net)
{
    auto draw = [](PicDoc* w, int16_t unit, const QString& file, float az, bool disc, bool large) {
        if (LinkPatternDrawHook)
            LinkPatternDrawHook(w, unit, file, az, disc, large);
        else
            DrawAntennaPattern(CoverageTargetOf(w), unit, file, az, disc, large);
    };
    for (PicDoc* w : PictureWindows()) {
        Step([&] {
            // Clearing comes before the test of the option, so switching the patterns off also
            // removes those drawn earlier.
            if (PatternDrawn)
                w->PicCls();
            if ((PatternOptions & 1) == 0)
                return;
            // The size bit works in reverse: set means small. Options of 5, which is 1 + 4, draw
            // large patterns with their background, and 3 draws small ones without it.
            const bool disc = (PatternOptions & 4) != 0;
            const bool large = (PatternOptions & 2) == 0;
            const QString fileA = SystemAntenna.Get(NetMemberSystem.Get(net, LinkUnitA, 0));
            // A system without an antenna file is passed over unless bit 8 is set; then the
            // drawing is called with the empty name.
            if (!fileA.isEmpty() || (PatternOptions & 8) != 0) {
                PatternDrawn = true;
                draw(w, LinkUnitA, fileA, float(AntennaAzimuthA), disc, large);
            }
            const QString fileB = SystemAntenna.Get(NetMemberSystem.Get(net, LinkUnitB, 0));
            if (!fileB.isEmpty() || (PatternOptions & 8) != 0) {
                PatternDrawn = true;
                draw(w, LinkUnitB, fileB, float(AntennaAzimuthB), disc, large);
            }
        });
    }
}

void frmLink::DetailsView()
{
    double left = 0, width = 0;
    // The horizontal scale is set in profile points, like the other views, while the vertical one
    // stays in pixels. The left edge and the text widths below are therefore in those horizontal
    // units.
    LinkDetailsScale(int(PathProfile.Heights[1]), left, width);
    Picture1Box->Scale(left, 0, left + width, Picture1Box->Height());
    Picture1Box->Cls();
    Picture1Box->CurrentY = 0;
    // The lines whole, the total loss at their ends too: a line longer than the
    // view area in this platform's fonts goes on below, broken between words.
    // A few pixels stay free at the right edge, as at the left.
    const double room = width - 4 * width / std::max(1, Picture1Box->Width());
    for (const QString& line : LinkDetailsLines) {
        QString part;
        for (const QString& word : line.split(QLatin1Char(' '))) {
            // Words are added until the next would pass the edge; then the part is printed and the
            // rest goes on below, indented by two spaces. A single word wider than the view is
            // printed whole, since nothing is broken off while the part is empty.
            const QString longer = part.isEmpty() ? word : part + QLatin1Char(' ') + word;
            if (!part.isEmpty() && Picture1Box->TextWidth(longer) > room) {
                Picture1Box->CurrentX = left;
                Picture1Box->Print(part);
                part = QStringLiteral("  ") + word;
            } else {
                part = longer;
            }
        }
        Picture1Box->CurrentX = left;
        Picture1Box->Print(part);
    }
    Picture1Box->Refresh();
}

// ---- side controls and the boxes (the read-out's and boxes' own handlers come
// with the link read-out) ----

void frmLink::UpdateSideControls(int side)
{
    // A side of 0 or 1 becomes the active one and has its height box coloured. Negative values
    // leave the active side as it is: -1 just works out again what is enabled, and -2 disables the
    // controls while an observation is being drawn.
    if (side >= 0) {
        ActiveSide = int16_t(side == 0 ? 0 : 1);
        // The normal background is borrowed from a frequency box, since those are not highlighted.
        const QColor other = Text2[0]->palette().color(QPalette::Base);
        for (int i = 0; i < 2; ++i) {
            QPalette pal = Text1[size_t(i)]->palette();
            pal.setColor(QPalette::Base, i == ActiveSide ? QColor(160, 255, 160) : other);
            Text1[size_t(i)]->setPalette(pal);
        }
    }
    const int net = PlotUnits.net;
    // Systems, frequencies, nets and patterns need a drawn net and two different units.
    const bool ok = side > -2 && net >= 1 && LinkUnitA > 0 && LinkUnitB > 0 && LinkUnitA != LinkUnitB;
    for (int i = 0; i < 2; ++i) {
        Command2[size_t(i)]->setEnabled(ok);
        Combo3[size_t(i)]->setEnabled(ok);
        Text2[size_t(i)]->setEnabled(ok);
        const int u = i == 0 ? PlotUnits.unitA : PlotUnits.unitB;
        // Rounded as the kept heights are, so that both can be compared exactly: 10.0004 counts as
        // 10 and leaves the restore button disabled.
        const float now = float(RoundEven(double(UnitAntennaHeight(net, u)) * 1000) / 1000);
        Command1[size_t(i)]->setEnabled(OriginalHeights.InBounds(net, u) && OriginalHeights(net, u) != now);
    }
    Combo2->setEnabled(ok);
    if (!ok)
        for (auto& [index, label] : Label5)
            if (index <= 17)
                label->setText(QString());
    // The heights need no net: Text1_Change stores them as the defaults when there is none.
    const bool ok2 = side > -2 && LinkUnitA != LinkUnitB;
    for (int i = 0; i < 2; ++i) {
        Text1[size_t(i)]->setEnabled(ok2);
        Command3[size_t(i)]->setEnabled(ok2);
        Command4[size_t(i)]->setEnabled(ok2);
    }
}

void frmLink::Text1_Change(int side)
{
    QLineEdit* box = Text1[size_t(side)];
    // The checked value is used from here on and not the raw text, so a height outside the limits
    // is not stored.
    const double v = CheckRange(kLinkHeightMin, kLinkHeightMax, box);
    const float h = float(RoundEven(v * 1000) / 1000);
    UpdateSideControls(side);
    // ProfileView writes these boxes too; such a change recolours the active side but must not be
    // stored or start another drawing.
    if (ViewBusy)
        return;
    // Tells ProfileView to leave the boxes and the cursor as they are, because the user is still
    // typing.
    KeepReadout = true;
    const int net = PlotUnits.net;
    const int u = UnitOfSide(side);
    if (net < 1) {
        (side == 0 ? Def_h1 : Def_h2) = h;
    } else if (NetMemberHeight.InBounds(net, u)) {
        // A member's stored height of 0 means the height of its system. With a system height of
        // 10, typing 10 stores 0 and typing 12.5 stores 12.5, so a member left at its system's
        // height follows that system when it changes.
        const float own =
            float(RoundEven(double(RadioSystems.Get(NetMemberSystem(net, u)).AntennaHeight) * 1000) / 1000);
        const float stored = h == own ? 0.0f : h;
        // Only a real difference marks the project as modified; typing "10.0" for "10" does not.
        if (NetMemberHeight(net, u) != stored) {
            NetMemberHeight(net, u) = stored;
            NetModified = true;
        }
    }
    menu2_Click(1);
    // The call above came before the height was stored. This one sets the restore button by the
    // new height.
    UpdateSideControls(side);
    KeepReadout = false;
}

void frmLink::Text2_Change(int)
{
    // Both boxes, whichever changed. The maximum is held at or above the minimum
    // as stored (0.05 typed is kept as 0.1, so is the maximum's lower bound).
    const double low = CheckRange(0.1, 100000, Text2[0]);
    const double high = CheckRange(std::min(100000.0, std::max(0.1, low)), 100000, Text2[1]);
    if (ViewBusy)
        return;
    KeepReadout = true;
    const int net = PlotUnits.net;
    // Compared in the precision the values are stored with. A double such as 145.3 does not equal
    // its own float, and comparing the two would mark the project as modified each time.
    if (net > 0 && Nets.InBounds(net) && (Nets(net).FreqMin != float(low) || Nets(net).FreqMax != float(high))) {
        Nets(net).FreqMin = float(low);
        Nets(net).FreqMax = float(high);
        NetModified = true;
    }
    menu2_Click(1);
    KeepReadout = false;
}

void frmLink::Text1_Click(int side)
{
    UpdateSideControls(side);
}

// Exactly 1 opens the converter for that height box. A sum such as 3, Shift with Ctrl in the
// packing Form_KeyDown uses, does not.
void frmLink::Text1_MouseUp(int side, int shift)
{
    if (shift != 1)
        return;
    ConversionKind = 1;
    ShowUnitConverter(Text1[size_t(side)]);
}

// For positions that come from code. x is taken by value, because Picture1_MouseDown writes the
// point it settled on back into its argument.
void frmLink::ReadAt(int button, int shift, double x)
{
    Picture1_MouseDown(button, shift, x, 0);
}

void frmLink::Picture1_MouseDown(int button, int shift, double& x, double)
{
    // Events are let through near the end of this method, and a click or key among them can lead
    // back here. Such a read-out is dropped.
    if (ReadoutBusy)
        return;
    const int n = int(PathProfile.Heights[1]);
    // A visible line is the sign that the view has points to read. The details view and the
    // observation hide it, so clicks there do nothing.
    if (!Line1.Visible || n < 1)
        return;
    ReadoutBusy = true;
    // From here on x is a whole point of the profile, chosen from the position, the button and the
    // modifiers.
    const int i = ReadoutPoint(x, button, shift, n);
    x = i;
    // During an edit the remembered place is left as it was, even if the new profile led to
    // another point.
    if (!KeepReadout)
        ReadoutX = float(i);
    PictureBox& pic = *Picture1Box;
    Step([&] {
        // The point is in chart units and the overlay in pixels, so both ends are converted each
        // time; the line spans the full height of the view.
        Line1.X1 = Line1.X2 = pic.ToPixelX(i);
        Line1.Y1 = pic.ToPixelY(pic.ScaleTop());
        Line1.Y2 = pic.ToPixelY(pic.ScaleTop() + pic.ScaleHeight());
        Picture1->update();
    });
    LinkReadout r;
    Step([&] { r = ComputeLinkReadout(i, PlotUnits.net, LinkUnitA, LinkUnitB, RequiredFieldStrength); });
    Step([&] { PaintReadout(r); });
    // Without levels the gains stay blank and the meters stay at the reading menu2_Click gave
    // them.
    if (r.levels) {
        Step([&] {
            Label5[5]->setText(r.gainADbi);
            Label5[6]->setText(r.gainADbd);
            Label5[13]->setText(r.gainBDbi);
            Label5[14]->setText(r.gainBDbd);
            smeter(r.sB, 1);
            smeter(r.sA, 0);
        });
    }
    ShowReadoutBox(true);
    Step([&] { ShowCursorInfo(float(r.lon), float(r.lat), false); });
    if (ShowCoordinates)
        Step([&] {
            const PictureBox& box = *Picture3Box;
            const int top = pic.ScaleHeight() < 0 ? box.Top - box.Height() : box.Top + box.Height();
            Label2->setText(LastFinePositionText());
            Label2->adjustSize();
            Label2->move(int(box.Left + (box.Width() - Label2->width()) * 0.5), top);
        });
    Step([&] { FindPicture(r.levels ? r.relativeText : QString()); });
    // Lets the table and the pictures repaint while a cursor key is held down. ReadoutBusy is
    // still set at this point, which keeps the read-outs from nesting.
    Step([&] { LetEventsRun(); });
    ReadoutBusy = false;
}

// Lays the table over the top of the view at full width, with kReadoutColumns equal columns and as
// many rows as the read-out has.
void frmLink::PaintReadout(const LinkReadout& r)
{
    PictureBox& pic = *Picture1Box;
    PictureBox& box = *Picture3Box;
    // Taken afresh each time, so the shrinking below starts from the normal size and does not add
    // up from one read-out to the next.
    box.Font = pic.Font;
    // The rows and a fifth of one more: two rows of 13 pixels ask for 28.6, which becomes 29. The
    // height is measured in the view's units and turned to pixels as a difference of two
    // positions; the absolute values allow for an axis that runs upwards.
    const double textHeight = std::abs(pic.TextHeight(QStringLiteral("0")) * (r.rows + 0.2));
    const int height = std::max(1, int(std::lround(std::abs(pic.ToPixelY(pic.ScaleTop() + textHeight)
                                                             - pic.ToPixelY(pic.ScaleTop())))));
    const int width = std::max(1, int(std::lround(std::abs(pic.ToPixelX(pic.ScaleLeft() + pic.ScaleWidth())
                                                            - pic.ToPixelX(pic.ScaleLeft())))));
    if (!box.Resize(width, height))
        return;   // said so; the read-out keeps what it showed
    box.Move(int(std::lround(pic.ToPixelX(pic.ScaleLeft()))), int(std::lround(pic.ToPixelY(pic.ScaleTop()))));
    box.SetScaleMode(ScaleModes::Pixels);
    box.AutoRedraw = true;
    box.FontTransparent = true;
    box.Cls();
    const double k = double(width) / kReadoutColumns;
    const double j = double(height) / r.rows;
    // Each text whole in its cell: this platform's fonts run wider than the ones
    // the table was laid out for, so the font steps down until the widest fits.
    auto widest = [&] {
        double w = 0;
        for (int row = 0; row < r.rows; ++row)
            for (const ReadoutCell& cell : r.cells[size_t(row)]) {
                double cw = 0;
                for (const ReadoutRun& run : cell)
                    cw += box.TextWidth(run.text);
                w = std::max(w, cw);
            }
        return w;
    };
    // Half a point at a time, and not below 5.5 for a font that starts on the half-point steps.
    // The 4 pixels taken off the column width cover the indent of 3 at which each cell's text
    // begins. A text still too wide at the smallest size is printed all the same.
    for (double size = box.Font.pointSizeF(); size > 5.5 && widest() > k - 4; size -= 0.5)
        box.Font.setPointSizeF(size - 0.5);
    for (int row = 0; row < r.rows; ++row)
        for (int c = 0; c < kReadoutColumns; ++c)
            box.Line(c * k, row * j, (c + 1) * k, (row + 1) * j,
                     QColorToToolkitColor(QColor(ReadoutCellColour(c, row))), true, true);
    // A second pass over the cells, after all the backgrounds: filled in the same pass, the next
    // cell would cover a text that runs over its edge.
    for (int row = 0; row < r.rows; ++row)
        for (int c = 0; c < kReadoutColumns; ++c) {
            double x = c * k + 3;
            for (const ReadoutRun& run : r.cells[size_t(row)][size_t(c)]) {
                box.ForeColor = QColorToToolkitColor(QColor(run.colour));
                box.CurrentX = x;
                box.CurrentY = row * j - 1;
                box.Print(run.text);
                x += box.TextWidth(run.text);
            }
        }
    box.ForeColor = 0;
    box.Refresh();
}

// Moves the cursor to the point with the worst clearance. When no such point can be given, the
// cursor stays where it is.
void frmLink::Picture3_Click()
{
    int point = 0;
    if (!WorstFresnelPoint(LinkResults.WorstClearanceDistance, PathProfile.Heights[2], point))
        return;
    ReadAt(1, 0, point);
}

// ---- keys ----

bool frmLink::Form_KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    // The focus decides what a key means: PlanLinkKey gets it along with the modifiers and
    // RunLevel, and the rest of the method carries out the plan.
    QWidget* focus = focusWidget();
    LinkFocus where = LinkFocus::Other;
    if (qobject_cast<QComboBox*>(focus))
        where = LinkFocus::List;
    else if (focus == Picture1 || focus == Picture2[0] || focus == Picture2[1])
        where = LinkFocus::Picture;
    else if (focus == Text1[0])
        where = LinkFocus::Height0;
    else if (focus == Text1[1])
        where = LinkFocus::Height1;
    const LinkKeyPlan plan = PlanLinkKey(key, shift, ctrl, alt, RunLevel, where, LinkUnitA == LinkUnitB);
    if (plan.action == LinkKeyAction::Stop) {
        RunLevel = 0;
        return true;
    }
    if (plan.action == LinkKeyAction::Close) {
        close();
        return true;
    }
    // The modifiers are packed as 1 for Shift, 2 for Ctrl and 4 for Alt, so Ctrl with Alt arrives
    // as 6. Activation is then taken back in case the picture window came to the front.
    if (plan.pictureKeys) {
        if (LinkPictureWindowKeysHook)
            LinkPictureWindowKeysHook(key, int(shift) | int(ctrl) << 1 | int(alt) << 2);
        activateWindow();
    }
    // Nothing more to do here. The key is still reported as taken while an operation runs or after
    // it was passed on, which keeps it from the focused box.
    if (!plan.updateSides)
        return RunLevel != 0 || plan.pictureKeys;
    // The side follows the box that has the focus before the key acts, so switching sides starts
    // from the box the user is in.
    if (where == LinkFocus::Height0)
        ActiveSide = 0;
    else if (where == LinkFocus::Height1)
        ActiveSide = 1;
    const bool pictureHadFocus = where == LinkFocus::Picture;
    auto selectSide = [&](int side) {
        ActiveSide = int16_t(side);
        // The box gets its own text again: a key that moves the highlight never
        // changes a stored height.
        SelectAllText(Text1[size_t(side)]->text(), Text1[size_t(side)]);
        if (pictureHadFocus)
            Picture1->setFocus();
        else
            Text1[size_t(side)]->setFocus();
    };
    // True stands for the cases that move the focus or the side. For the others it is cleared, and
    // the second switch sets it again for the keys it handles.
    bool taken = true;
    switch (plan.action) {
    case LinkKeyAction::FocusPicture: Picture1->setFocus(); break;
    case LinkKeyAction::ToggleSide: selectSide(1 - ActiveSide); break;
    case LinkKeyAction::Side0: selectSide(0); break;
    case LinkKeyAction::Side1: selectSide(1); break;
    default: taken = false; break;
    }
    UpdateSideControls(ActiveSide);
    const double step = LinkHeightStep(shift, ctrl);
    QLineEdit* box = Text1[size_t(ActiveSide)];
    double v = 0;
    // A box showing "-" gives no number; the page keys then change nothing but still count as
    // taken.
    const bool ok = ReadNumber(box->text(), v);
    switch (plan.action) {
    case LinkKeyAction::PageUp:
    case LinkKeyAction::PageDown:
        if (ok)
            SelectAllText(LinkRnd(LinkHeightPage(v, step, plan.action == LinkKeyAction::PageUp), 3), box);
        taken = true;
        break;
    case LinkKeyAction::Left:
        // One point to the left. The button number is 1 here and 2 for the step to the right, the
        // same numbers eventFilter gives to the mouse buttons, and it goes to ReadoutPoint
        // together with Shift.
        ReadAt(1, int(shift), ReadoutX - 1);
        taken = true;
        break;
    case LinkKeyAction::Right:
        ReadAt(2, int(shift), ReadoutX + 1);
        taken = true;
        break;
    case LinkKeyAction::Up:
        Picture3_Click();
        taken = true;
        break;
    default: break;
    }
    return taken || plan.pictureKeys;
}

bool frmLink::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress && watched == Picture1) {
        auto* m = static_cast<QMouseEvent*>(e);
        // Any button other than the right one counts as 1.
        const int button = m->button() == Qt::RightButton ? 2 : 1;
        Picture1->setFocus();
        double x = Picture1Box->FromPixelX(m->position().x());
        Picture1_MouseDown(button, ShiftBitsOf(int(m->modifiers())), x, Picture1Box->FromPixelY(m->position().y()));
        return false;
    }
    // A click on the table reads the worst Fresnel point, never the profile below.
    if (watched == Picture3 && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick))
        return true;
    if (watched == Picture3 && e->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            Picture3_Click();
        return true;
    }
    // Handled on release and passed on with false, so the box still gets its own event and places
    // its caret.
    if (e->type() == QEvent::MouseButtonRelease && (watched == Text1[0] || watched == Text1[1])) {
        auto* m = static_cast<QMouseEvent*>(e);
        const int side = watched == Text1[0] ? 0 : 1;
        Text1_Click(side);
        Text1_MouseUp(side, ShiftBitsOf(int(m->modifiers())));
        return false;
    }
    if (e->type() != QEvent::KeyPress)
        return false;
    // The application filter also sees keys sent to objects that are no widgets and to other
    // windows, dialogs and open popup lists. Those are left to their owners.
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this)
        return false;
    auto* k = static_cast<QKeyEvent*>(e);
    // True ends the delivery here, so a key the window has used does not also act in the focused
    // box or list.
    return Form_KeyDown(k->key(), k->modifiers());
}
