/*
 * Builds and runs the modal window in which the nets of a project, their members and the line
 * style are edited. Most edits go straight into the shared arrays (Nets, NetMember and its sister
 * arrays) as the user types, while copies_ holds what Cancel puts back. The constructor builds the
 * controls first and then runs LoadStep, which takes the copies, opens the project edit and fills
 * the lists. Choosing a net or a page runs updatefields, which fills the boxes and lets their own
 * change handlers store the range-checked values back. RunLevel mutes the member list while it is
 * refilled. OK, Cancel, Esc and the close box all end in Unload, which does its work once.
 */
#include "editors/nets/ui/frmnet.h"

#include "editors/nets/netcodes.h"
#include "geo/unitconversion.h"
#include "network/netmodel.h"
#include "network/projectedit.h"
#include "network/settings_vars.h"
#include "radio/nettopology.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "runtime/ui/fittexts.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/ui/windowplace.h"
#include "runtime/uitext/uitext.h"
#include "terrain/settings_vars.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {

// Returns the widget it was given, so a control can be created, named, placed and assigned in one
// expression. The position counts from the parent's corner, and the parent passed to the
// constructor owns the widget.
template <typename T>
T* Place(T* w, const QString& name, int x, int y, int width, int height)
{
    w->setObjectName(name);
    w->setGeometry(x, y, width, height);
    return w;
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w, int h)
{
    auto* b = Place(new QPushButton(caption, parent), name, x, y, w, h);
    // In a dialog an auto-default button becomes the default one when it gets the focus; switching
    // this off leaves that part to Command1.
    b->setAutoDefault(false);
    return b;
}

QLabel* Label(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w, int h,
              const QString& tip = QString())
{
    auto* l = Place(new QLabel(caption, parent), name, x, y, w, h);
    if (!tip.isEmpty())
        l->setToolTip(tip);
    return l;
}

QLineEdit* Box(QWidget* parent, const QString& name, int x, int y, int w, int h = 24)
{
    return Place(new QLineEdit(parent), name, x, y, w, h);
}

QRadioButton* Option(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w, int h = 20)
{
    return Place(new QRadioButton(caption, parent), name, x, y, w, h);
}

// Clears every button of an exclusive group.
template <size_t N>
void ClearGroup(const std::array<QRadioButton*, N>& buttons)
{
    // Option7 is filled from index 1 on, so its slot 0 holds no button and has to be skipped.
    for (QRadioButton* b : buttons)
        if (b) {
            // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is
            // lifted for the moment of clearing.
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
}

void SetBackground(QLineEdit* box, const QColor& c)
{
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, c);
    box->setPalette(pal);
}

// The number a box holds, as the range check reads it.
double BoxNumber(QLineEdit* box)
{
    return CheckRangeValue(box->text());
}

bool Ticked(QListWidget* list, int row)
{
    // No selection (row -1) and a row past the end both count as not ticked, so callers need no
    // check of their own.
    QListWidgetItem* it = row >= 0 ? list->item(row) : nullptr;
    return it && it->checkState() == Qt::Checked;
}

// Sets a box's text through SelectAllText; when the text does not change its handler
// does not run, and then runs it here so that the shown value is stored.
void ShowAndStore(QLineEdit* box, const QString& text, const std::function<void()>& handler)
{
    const QString before = box->text();
    SelectAllText(text, box);
    // textChanged is sent only for a real change: writing "0" over "0" would otherwise leave the
    // old stored value in place.
    if (box->text() == before)
        handler();
}

}  // namespace

// The order matters: the page frames must exist before the systems page hook fills its own, and
// the controls must exist before LoadStep writes to them.
frmNet::frmNet(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmNet"));
    setWindowTitle(QStringLiteral("Властивості мереж"));
    setModal(true);
    BuildControls();
    if (NetSystemsPage.BuildPage)
        NetSystemsPage.BuildPage(this);
    // Has to come before LoadStep, which appends units to the captions as they then stand.
    TranslateForm(this);
    // Keys reach the window before its controls.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // Only widgets that exist by now have the filter; a control created later must be given it
    // separately.
    installEventFilter(this);
    LoadStep();
    // Over the main window's pictures, below its menu and toolbar, and on screen.
    PlaceToolWindow(this);
}

// Defined here, where ProjectEdit is a complete type, which the unique_ptr edit_ needs in order to
// delete it.
frmNet::~frmNet() = default;

// ---------------------------------------------------------------------------
// Controls

void frmNet::BuildControls()
{
    // Everything below is placed by absolute coordinates with no layout, so the window must not be
    // resized.
    setFixedSize(900, 580);
    Command2 = Button(this, "Command2", QStringLiteral("Параметри за замовчуванням"), 8, 8, 210, 28);
    Command5 = Button(this, "Command5", QStringLiteral("Копіювати мережу"), 224, 8, 150, 28);
    Command6 = Button(this, "Command6", QStringLiteral("Вставити мережу"), 380, 8, 150, 28);
    Command3 = Button(this, "Command3", QStringLiteral("Скасувати"), 660, 8, 110, 28);
    Command1 = Button(this, "Command1", QStringLiteral("Гаразд"), 776, 8, 110, 28);
    Command1->setDefault(true);
    // Stays off until CopyNet has put a net aside to paste.
    Command6->setEnabled(false);

    // The position in this table is the page number used throughout: 2 is membership in
    // eventFilter, 3 is systems and 4 is style in Command4_Click, and the same number is kept in
    // NetWindowTab.
    static const char16_t* const headers[5] = {u"Параметри", u"Топологія", u"Членство", u"Системи", u"Стиль"};
    for (int b = 0; b < 5; ++b) {
        Command4[size_t(b)] = Button(this, QStringLiteral("Command4_%1").arg(b), QString::fromUtf16(headers[b]),
                                     224 + 132 * b, 44, 128, 28);
        connect(Command4[size_t(b)], &QPushButton::clicked, this, [this, b] { Command4_Click(b); });
    }
    Shape1 = Place(new QFrame(this), "Shape1", 224, 76, 668, 496);
    Shape1->setFrameShape(QFrame::Box);

    Label13 = Label(this, "Label13", QStringLiteral("Список усіх мереж"), 8, 76, 208, 20);
    List1 = Place(new QListWidget(this), "List1", 8, 98, 208, 474);
    Label12 = Label(this, "Label12", QStringLiteral("Список усіх систем"), 8, 76, 208, 20);
    // Shares its rectangle with List1; Command4_Click shows one of the two, or neither on the
    // style page.
    List5 = Place(new QListWidget(this), "List5", 8, 98, 208, 474);
    Label12->hide();
    List5->hide();

    for (int b = 0; b < 5; ++b) {
        // The page lies 4 pixels inside Shape1 on each side: 660 by 488 within 668 by 496.
        auto* f = Place(new QFrame(this), QStringLiteral("tabframe_%1").arg(b), 228, 80, 660, 488);
        f->hide();
        f->setEnabled(false);
        tabframe[size_t(b)] = f;
    }
    BuildParametersPage(tabframe[0]);
    BuildTopologyPage(tabframe[1]);
    BuildMembershipPage(tabframe[2]);
    // The one control of the systems page made here; the BuildPage hook can add others. LoadStep
    // appends the unit to this caption.
    Label18 = Label(tabframe[3], "Label18", QStringLiteral("Поріг чутливості приймача"), 8, 8, 300, 20);
    BuildStylePage(tabframe[4]);

    connect(Command1, &QPushButton::clicked, this, [this] { OkClose(); });
    connect(Command3, &QPushButton::clicked, this, [this] { CancelClose(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Defaults(); });
    connect(Command5, &QPushButton::clicked, this, [this] { CopyNet(); });
    connect(Command6, &QPushButton::clicked, this, [this] { PasteNet(); });
    // This signal also comes from setCurrentRow in code, which is why LoadStep blocks List1 while
    // it fills and positions it.
    connect(List1, &QListWidget::currentRowChanged, this, [this] { List1_Click(); });
}

void frmNet::BuildParametersPage(QWidget* p)
{
    Label1 = Label(p, "Label1", QStringLiteral("Назва мережі"), 8, 8, 180, 22, QStringLiteral("До 30 символів"));
    Text1 = Box(p, "Text1", 190, 6, 300);
    const QString band = QStringLiteral("Від 20 до 20 000 МГц");
    Label2 = Label(p, "Label2", QStringLiteral("Мінімальна частота (МГц)"), 8, 38, 220, 22, band);
    Text2 = Box(p, "Text2", 230, 36, 100);
    Label3 = Label(p, "Label3", QStringLiteral("Максимальна частота (МГц)"), 8, 66, 220, 22, band);
    Text3 = Box(p, "Text3", 230, 64, 100);
    Label4 = Label(p, "Label4", QStringLiteral("Поверхнева рефракція (N-одиниці)"), 8, 94, 260, 22,
                   QStringLiteral("Від 250 до 400 N-од"));
    Text7 = Box(p, "Text7", 270, 92, 100);
    Label5 = Label(p, "Label5", QStringLiteral("Провідність землі (С/м)"), 8, 122, 260, 22,
                   QStringLiteral("0,005 для звичайної землі"));
    Text8 = Box(p, "Text8", 270, 120, 100);
    Label6 = Label(p, "Label6", QStringLiteral("Відносна проникність землі"), 8, 150, 260, 22,
                   QStringLiteral("15 для звичайної землі"));
    Text9 = Box(p, "Text9", 270, 148, 100);

    // Radio buttons exclude one another only among children of the same parent, so each set of
    // options needs a group box of its own.
    Frame3 = Place(new QGroupBox(QStringLiteral("Поляризація"), p), "Frame3", 390, 36, 260, 56);
    for (int i = 0; i < 2; ++i)
        Option1[size_t(i)] = Option(Frame3, QStringLiteral("Option1_%1").arg(i), PolarizationName(i), 8 + 124 * i, 24, 120);

    Frame4 = Place(new QGroupBox(QStringLiteral("Режим мінливості"), p), "Frame4", 8, 184, 370, 150);
    for (int i = 0; i < 4; ++i)
        Option2[size_t(i)] = Option(Frame4, QStringLiteral("Option2_%1").arg(i), VariabilityModeName(i), 8, 22 + 24 * i, 150);
    const QString pct = QStringLiteral("від 0,001 до 99,999%");
    Label28 = Label(Frame4, "Label28", QStringLiteral("% часу"), 170, 24, 90, 22, pct);
    Text4 = Box(Frame4, "Text4", 262, 22, 96);
    Label31 = Label(Frame4, "Label31", QStringLiteral("% місць"), 170, 54, 90, 22, pct);
    Text5 = Box(Frame4, "Text5", 262, 52, 96);
    Label32 = Label(Frame4, "Label32", QStringLiteral("% ситуацій"), 170, 84, 90, 22, pct);
    Text6 = Box(Frame4, "Text6", 262, 82, 96);

    Frame5 = Place(new QGroupBox(QStringLiteral("Клімат"), p), "Frame5", 390, 100, 260, 200);
    // Counted from 1 because the index itself is stored as the net's climate code by
    // Option3_Click; the row position subtracts that 1 again.
    for (int i = 1; i <= 7; ++i)
        Option3[size_t(i)] = Option(Frame5, QStringLiteral("Option3_%1").arg(i), ClimateName(i), 8, 22 + 24 * (i - 1), 246);

    Frame6 = Place(new QGroupBox(QStringLiteral("Додаткові втрати"), p), "Frame6", 8, 344, 370, 60);
    Text20 = Box(Frame6, "Text20", 8, 24, 80);
    Label35 = Label(Frame6, "Label35", QStringLiteral("%"), 92, 26, 20, 22, QStringLiteral("від 0 до 100%"));
    for (int i = 1; i <= 2; ++i)
        Option7[size_t(i)] = Option(Frame6, QStringLiteral("Option7_%1").arg(i), ExtraLossKindName(i), 120 + 110 * (i - 1), 26, 100);

    // ---- handlers: each stores into the current net ----
    connect(Text1, &QLineEdit::textChanged, this, [this] {
        if (!CurrentNetValid())
            return;
        // The list row gets the stored name, already trimmed and held to kNetNameLength, so it can
        // differ from what the box still shows.
        Nets(CurrentNet).name = HeldName(Text1->text().trimmed(), kNetNameLength);
        SetListItemU(List1, CurrentNet - 1, Nets(CurrentNet).name);
    });
    // Binds a box to one frequency field of whichever net is current when the text changes. The
    // accepted range is wider than the usual band: a value outside the band is stored all the same
    // and only turns the box yellow.
    auto frequency = [this](QLineEdit* box, float NetRecord::*field) {
        connect(box, &QLineEdit::textChanged, this, [this, box, field] {
            // Runs before the net is tested, so the box is range checked even when there is no net
            // to store into.
            const double v = CheckRange(0.1, 100000, box);
            if (!CurrentNetValid())
                return;
            Nets(CurrentNet).*field = float(v);
            SetBackground(box, FrequencyInUsualBand(Nets(CurrentNet).*field) ? QColor(255, 255, 255)
                                                                              : QColor(255, 255, 128));
        });
    };
    frequency(Text2, &NetRecord::FreqMin);
    frequency(Text3, &NetRecord::FreqMax);
    // The same binding without the colour. The handler captures box, limits and field by value,
    // since it outlives this helper.
    auto ranged = [this](QLineEdit* box, double lo, double hi, float NetRecord::*field) {
        connect(box, &QLineEdit::textChanged, this, [this, box, lo, hi, field] {
            const double v = CheckRange(lo, hi, box);
            if (CurrentNetValid())
                Nets(CurrentNet).*field = float(v);
        });
    };
    ranged(Text4, 0.001, 99.999, &NetRecord::PctTime);
    ranged(Text5, 0.001, 99.999, &NetRecord::PctLocation);
    ranged(Text6, 0.001, 99.999, &NetRecord::PctSituation);
    ranged(Text7, 250, 400, &NetRecord::Refractivity);
    ranged(Text8, 0.0001, 10000, &NetRecord::Conductivity);
    ranged(Text9, 0.0001, 10000, &NetRecord::Permittivity);
    connect(Text20, &QLineEdit::textChanged, this, [this] { Text20_Change(); });
    // These use clicked, which setChecked does not send. Code that selects an option must
    // therefore call the handler itself, as updatefields does after each setChecked.
    for (int i = 0; i < 2; ++i)
        connect(Option1[size_t(i)], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
    for (int i = 0; i < 4; ++i)
        connect(Option2[size_t(i)], &QRadioButton::clicked, this, [this, i] { Option2_Click(i); });
    for (int i = 1; i <= 7; ++i)
        connect(Option3[size_t(i)], &QRadioButton::clicked, this, [this, i] { Option3_Click(i); });
    for (int i = 1; i <= 2; ++i)
        connect(Option7[size_t(i)], &QRadioButton::clicked, this, [this, i] { Option7_Click(i); });
}

void frmNet::BuildTopologyPage(QWidget* p)
{
    Frame7 = Place(new QGroupBox(p), "Frame7", 8, 8, 640, 100);
    // The index is the topology code stored in the net: Option4_Click shows the star options for 1
    // and the relay count for 2.
    for (int i = 0; i < 3; ++i)
        Option4[size_t(i)] = Option(Frame7, QStringLiteral("Option4_%1").arg(i), TopologyCaption(i), 8, 14 + 26 * i, 620, 22);
    Check1 = Place(new QCheckBox(QStringLiteral("Видно"), p), "Check1", 8, 118, 200, 22);
    Label14 = Label(p, "Label14", QStringLiteral("Максимальна кількість станцій ретрансляції"), 8, 150, 340, 22,
                    QStringLiteral("від 0 до 20"));
    Text11 = Box(p, "Text11", 352, 148, 80);
    // Has no handler of its own: its state is read when a role is chosen from Combo2, and
    // QueryUnload saves it to the settings.
    Check2 = Place(new QCheckBox(QStringLiteral("Якщо ви встановили станцію як головну, встановіть інші як підлеглі"), p),
                   "Check2", 8, 182, 640, 22);
    Check6 = Place(new QCheckBox(QStringLiteral("Підлегла станція повинна мати антену спрямовану на головну станцію"), p),
                   "Check6", 8, 210, 640, 22);

    for (int i = 0; i < 3; ++i)
        connect(Option4[size_t(i)], &QRadioButton::clicked, this, [this, i] { Option4_Click(i); });
    connect(Check1, &QCheckBox::clicked, this, [this](bool on) {
        if (CurrentNetValid())
            Nets(CurrentNet).Topology = WithVisible(Nets(CurrentNet).Topology, on);
    });
    connect(Text11, &QLineEdit::textChanged, this, [this] {
        const double v = CheckRange(0, 20, Text11);
        if (CurrentNetValid())
            Nets(CurrentNet).MaxRelays = RelayCountOf(v);
    });
    // Goes into one shared flag and not into the net record, so it holds for all nets alike.
    connect(Check6, &QCheckBox::toggled, this, [](bool on) { SetSlaveFlag = on; });
}

void frmNet::BuildMembershipPage(QWidget* p)
{
    Label7 = Label(p, "Label7", QStringLiteral("Список усіх станцій"), 8, 8, 260, 20);
    List2 = Place(new QListWidget(p), "List2", 8, 30, 260, 450);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    List2->setFont(mono);
    // One row is selected at a time; its check box says membership.
    List2->setSelectionMode(QAbstractItemView::SingleSelection);

    // Holds every control for the selected member, so that enabling or disabling this one box
    // switches the whole panel.
    Frame1 = Place(new QGroupBox(p), "Frame1", 278, 8, 374, 470);
    Label10 = Label(Frame1, "Label10", QStringLiteral("Роль в мережі"), 8, 22, 358, 20);
    Combo2 = Place(new QComboBox(Frame1), "Combo2", 8, 44, 358, 24);
    Label8 = Label(Frame1, "Label8", QStringLiteral("Система"), 8, 76, 358, 20);
    Combo3 = Place(new QComboBox(Frame1), "Combo3", 8, 98, 358, 24);

    Frame2 = Place(new QGroupBox(QStringLiteral("Висота антени (м)"), Frame1), "Frame2", 8, 132, 358, 84);
    // Option 0 takes the height of the member's system and is stored as height 0; option 1 takes
    // the member's own height from Text17.
    Option5[0] = Option(Frame2, "Option5_0", QStringLiteral("Система"), 8, 24, 100);
    Option5[1] = Option(Frame2, "Option5_1", QStringLiteral("Інша"), 8, 52, 100);
    Option5[1]->setToolTip(QStringLiteral("Від 0,5 до 2999 м"));
    Label20 = Label(Frame2, "Label20", QString(), 120, 24, 120, 20);
    Text17 = Box(Frame2, "Text17", 120, 50, 120);

    Frame8 = Place(new QGroupBox(QStringLiteral("Напрямок антени"), Frame1), "Frame8", 8, 224, 358, 160);
    Combo5 = Place(new QComboBox(Frame8), "Combo5", 8, 24, 342, 24);
    Combo5->setFont(mono);
    Label30 = Label(Frame8, "Label30", QStringLiteral("Азимут"), 8, 58, 180, 22, QStringLiteral("0 to 359.9"));
    Text24 = Box(Frame8, "Text24", 200, 56, 120);
    Label34 = Label(Frame8, "Label34", QStringLiteral("Кут піднесення"), 8, 88, 180, 22, QStringLiteral("-90 to 90"));
    Text25 = Box(Frame8, "Text25", 200, 86, 120);
    Command10 = Button(Frame1, "Command10", QStringLiteral("Спрямованість антени"), 8, 396, 358, 28);

    connect(List2, &QListWidget::currentRowChanged, this, [this](int row) {
        // updatefields moves the row and sets the ticks itself under RunLevel 1; acting on those
        // signals would store halfway through a refill.
        if (RunLevel != 0)
            return;
        ShowMemberLine(row);
    });
    connect(List2, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (RunLevel != 0)
            return;
        const int row = List2->row(item);
        // A user's tick concerns the selected row: the ticked row becomes it.
        if (!togglingAll_ && row != List2->currentRow()) {
            // The row is moved first because ShowMemberLine refreshes the panel for the current
            // row only. The signal is blocked so that the row change does not run ShowMemberLine a
            // second time.
            const QSignalBlocker block(List2);
            List2->setCurrentRow(row);
        }
        ShowMemberLine(row);
    });
    // activated is sent for a user's choice only, so ShowMemberLine can set the index without
    // storing a role. The state of Check2 goes along, as the choice may affect the other members.
    connect(Combo2, &QComboBox::activated, this, [this](int role) {
        const int u = SelectedUnit();
        if (u >= 1 && role >= 0)
            ChooseMemberRole(CurrentNet, u, role, Check2->isChecked());
    });
    // updateheight stores the chosen system for the member and then shows the height and direction
    // controls that go with it.
    connect(Combo3, &QComboBox::activated, this, [this] { updateheight(); });
    for (int i = 0; i < 2; ++i)
        connect(Option5[size_t(i)], &QRadioButton::clicked, this, [this, i] { Option5_Click(i); });
    connect(Text17, &QLineEdit::textChanged, this, [this] { Text17_Change(); });
    connect(Combo5, &QComboBox::activated, this, [this] { Combo5_Choice(); });
    connect(Text24, &QLineEdit::textChanged, this, [this] { Text24_Change(); });
    connect(Text25, &QLineEdit::textChanged, this, [this] { Text25_Change(); });
    connect(Command10, &QPushButton::clicked, this, [this] { Command10_Click(); });
}

void frmNet::BuildStylePage(QWidget* p)
{
    Frame9 = Place(new QGroupBox(QStringLiteral("Режим поширення"), p), "Frame9", 8, 8, 640, 90);
    Check5 = Place(new QCheckBox(QStringLiteral("«Два промені» для прямої видимості"), Frame9), "Check5", 8, 24, 400, 22);
    Option6[0] = Option(Frame9, "Option6_0", QStringLiteral("Нормальний"), 30, 52, 160);
    Option6[1] = Option(Frame9, "Option6_1", QStringLiteral("Інтерференція"), 200, 52, 160);

    // Check3 counts the colours from 1: red, yellow, green. Text18 holds the two thresholds, 1 for
    // yellow and 2 for green, as red is simply what remains.
    Check3[3] = Place(new QCheckBox(QStringLiteral("Намал. зелену лінію, якщо відносний сигнал прийому (дБ) >="), p),
                      "Check3_3", 8, 110, 520, 24);
    Text18[2] = Box(p, "Text18_2", 536, 110, 80);
    Check3[2] = Place(new QCheckBox(QStringLiteral("Інакше намал. жовту лінію, якщо відносний сигнал прийому (дБ) >="), p),
                      "Check3_2", 8, 140, 520, 24);
    Text18[1] = Box(p, "Text18_1", 536, 140, 80);
    Check3[1] = Place(new QCheckBox(QStringLiteral("Інакше червона лінія"), p), "Check3_1", 8, 170, 520, 24);
    // Slot 0 is a filler that keeps the colours in step with the indexes of Check3.
    const QColor colours[4] = {QColor(), QColor(255, 128, 128), QColor(255, 255, 128), QColor(128, 255, 128)};
    for (int i = 1; i <= 3; ++i) {
        QCheckBox* c = Check3[size_t(i)];
        // A child widget does not paint its Window colour unless this is set.
        c->setAutoFillBackground(true);
        QPalette pal = c->palette();
        pal.setColor(QPalette::Window, colours[i]);
        pal.setColor(QPalette::Button, colours[i]);
        c->setPalette(pal);
    }
    Check4 = Place(new QCheckBox(QStringLiteral("Нанести лінії з темним тлом"), p), "Check4", 8, 204, 520, 24);
    Label21 = Label(p, "Label21", QString(), 8, 240, 640, 80);
    Label21->setWordWrap(true);

    // Uses toggled, so the two options follow the box also when ShowStyle sets it in code.
    connect(Check5, &QCheckBox::toggled, this, [this](bool on) {
        Option6[0]->setEnabled(on);
        Option6[1]->setEnabled(on);
    });
    for (int i = 1; i <= 2; ++i) {
        QLineEdit* box = Text18[size_t(i)];
        // Only checks the range. The thresholds are read from the boxes when OK runs StoreStyle.
        connect(box, &QLineEdit::textChanged, this, [box] { CheckRange(-49, 49, box); });
    }
}

// ---------------------------------------------------------------------------
// Loading

void frmNet::LoadStep()
{
    // 1. Units after the captions.
    Label30->setText(Label30->text() + QStringLiteral(" (") + DegreeSign + QStringLiteral(")"));
    // The units are appended to the text already there, so running this step twice would show them
    // twice.
    Label34->setText(Label34->text() + QStringLiteral(" (") + DegreeSign + QStringLiteral(")"));
    Label18->setText(Label18->text() + QStringLiteral(" (") + MicrovoltUnit + QStringLiteral(")"));
    // 2. The star options.
    if (SettingBoolean(GetIniSetting(QStringLiteral("SetMaster"), QStringLiteral("False"))).value_or(false))
        Check2->setChecked(true);
    if (SetSlaveFlag)
        Check6->setChecked(true);
    // 3. The working copies.
    copies_.Create();
    // 4. The window's edits are one edit of the project, weighed when it closes:
    //    a window closed unchanged marks nothing. The drawings over the pictures
    //    stay: the opening command redraws or erases them once the window closed.
    edit_ = std::make_unique<ProjectEdit>();
    // 5. CurrentNet within the nets.
    if (Nets.Upper() >= 1)
        CurrentNet = int16_t(std::clamp<int>(CurrentNet, 1, Nets.Upper()));
    // 6. The antenna list of the systems page.
    if (NetSystemsPage.FillAntennaList)
        NetSystemsPage.FillAntennaList(this);
    // 7. Systems.
    for (int s = 1; s <= RadioSystems.Upper(); ++s) {
        // Row s - 1 of Combo3 and List5 stands for system s. updateheight relies on this when it
        // turns the chosen row back into a system number.
        copies_.TakeSystem(s);
        AddItemU(Combo3, RadioSystems(s).name.trimmed());
        AddItemU(List5, RadioSystems(s).name.trimmed());
    }
    // 8. The system row last used.
    List5->setCurrentRow(std::max<int>(1, NetWindowSystem) - 1);
    // 9. Nets.
    {
        // Keeps List1_Click from running, and so from changing CurrentNet, before the units are
        // loaded.
        const QSignalBlocker block(List1);
        for (int n = 1; n <= Nets.Upper(); ++n) {
            // Must be taken before updatefields first runs, because the box handlers then write
            // into the net.
            copies_.TakeNet(n);
            AddItemU(List1, Nets(n).name.trimmed());
        }
        List1->setCurrentRow(-1);
    }
    // 10. Units: the direction targets and the member list.
    AddItemU(Combo5, QStringLiteral("Стаціонарний") + QStringLiteral(" (") + DegreeSign + QStringLiteral(")"));
    {
        const QSignalBlocker block(List2);
        for (int u = 1; u <= Units.Upper(); ++u) {
            const QString name = Units(u).name;
            // Row 0 of Combo5 is the fixed direction, so unit u sits at row u here but at row u -
            // 1 in List2: unit 3 is row 3 in the one and row 2 in the other.
            AddItemU(Combo5, name);
            // Bit 0 of flags marks a unit that is switched on; the others are listed too, with a
            // suffix.
            auto* it = new QListWidgetItem((Units(u).flags & 1) ? name : name + QStringLiteral(" (Вимкнено)"), List2);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            // An item shows a check box only once it has a check state. The real ticks come from
            // updatefields.
            it->setCheckState(Qt::Unchecked);
        }
        List2->setCurrentRow(-1);
    }
    // 11. Line style and propagation mode.
    ShowStyle();
    // 12. The current net.
    {
        const QSignalBlocker block(List1);
        List1->setCurrentRow(CurrentNet - 1);
    }
    // Called directly, since the signal was blocked above; this way the net loads whether or not
    // the row changed.
    List1_Click();
    // 13. The note of the style page.
    Label21->setText(QStringLiteral("Зауважте, що якщо топологія мережі має тип кластера та кількість переходів >0, ")
                     + QStringLiteral("тоді жовтий колір не використовується, а порогове значення встановлюється на 0 "
                                      "як для зеленого, так і для червоного"));
    // 14. The member row last used.
    {
        // A saved number from a project with more units must not select a missing row: 12 with 8
        // units gives row 11, which becomes -1. With nothing saved (0) the first row is taken.
        const int row = std::max<int>(1, NetWindowUnit) - 1;
        const QSignalBlocker block(List2);
        List2->setCurrentRow(row < List2->count() ? row : -1);
    }
    ShowMemberLine(List2->currentRow());
    // 15. Extra losses only without land cover.
    Frame6->setVisible(!LandCoverMode);
    // 16. The page last shown.
    Command4_Click(std::clamp<int>(NetWindowTab, 0, 4));
    // 17, 18. The radio systems library.
    if (NetSystemsPage.FillLibraryNumbers)
        NetSystemsPage.FillLibraryNumbers(this);
    if (NetSystemsPage.LoadLibraryFile)
        NetSystemsPage.LoadLibraryFile(this);
    // The pages' captions whole in this platform's fonts.
    FitTextsToFonts(this);
}

void frmNet::ShowStyle()
{
    const LineStyleView v = ShowLineStyle(NetLineStyle);
    // The view counts from 0 and the controls from 1: threshold[0] belongs to yellow in Text18[1],
    // and draw[0] to red in Check3[1].
    SelectAllText(QString::number(v.threshold[0]), Text18[1]);
    SelectAllText(QString::number(v.threshold[1]), Text18[2]);
    for (int i = 1; i <= 3; ++i)
        Check3[size_t(i)]->setChecked(v.draw[size_t(i - 1)]);
    Check4->setChecked(v.dark);
    const PropagationModeView m = ShowPropagationMode(PropParams.PropagationMode);
    Check5->setChecked(m.twoRay);
    Option6[size_t(m.option)]->setChecked(true);
    Option6[0]->setEnabled(m.optionsEnabled);
    Option6[1]->setEnabled(m.optionsEnabled);
}

void frmNet::StoreStyle()
{
    // The reverse of ShowStyle, with the thresholds and colours in the same order. OkClose calls
    // it, so the style controls take effect on OK and not while they are being changed.
    NetLineStyle = StoreLineStyle(BoxNumber(Text18[1]), BoxNumber(Text18[2]),
                                  {Check3[1]->isChecked(), Check3[2]->isChecked(), Check3[3]->isChecked()},
                                  Check4->isChecked());
    PropParams.PropagationMode = StorePropagationMode(Check5->isChecked(), Option6[1]->isChecked());
}

// ---------------------------------------------------------------------------
// The frame

bool frmNet::CurrentNetValid() const
{
    // Needed by every handler that stores, because LoadStep brings CurrentNet into range only when
    // there is at least one net.
    return Nets.InBounds(CurrentNet);
}

int frmNet::SelectedUnit() const
{
    // Units count from 1, so 0 means that no row is selected; callers test for it or check the
    // array bounds.
    return List2->currentRow() + 1;
}

int frmNet::ActivePage() const
{
    // The bold header is the only record of the open page, so Command4_Click must keep exactly one
    // header bold. Before the first page opens the answer is -1.
    for (int b = 0; b < 5; ++b)
        if (Command4[size_t(b)]->font().bold())
            return b;
    return -1;
}

bool frmNet::NetListShown() const
{
    // isHidden reports what was asked of the list itself; isVisible would also be false while the
    // window is not yet on screen.
    return !List1->isHidden();
}

bool frmNet::SystemListShown() const
{
    return !List5->isHidden();
}

// Shows the whole current net on all pages and stores it back on the way, so values out of range
// are corrected in the net as well. The handlers store by CurrentNet, which must already name the
// net to be shown.
void frmNet::updatefields()
{
    if (Nets.Upper() < 1)
        return;
    const int n = std::clamp<int>(CurrentNet, 1, Nets.Upper());
    // 2. The boxes; each handler stores its value back through its range check.
    const NetRecord r = Nets(n);
    // r is a copy on purpose: each box stores into the net as it is filled, and the later boxes
    // must still get the values from before that.
    SelectAllText(r.name.trimmed(), Text1);
    SelectAllText(SingleText(r.FreqMin), Text2);
    SelectAllText(SingleText(r.FreqMax), Text3);
    SelectAllText(SingleText(r.PctTime), Text4);
    SelectAllText(SingleText(r.PctLocation), Text5);
    SelectAllText(SingleText(r.PctSituation), Text6);
    SelectAllText(SingleText(r.Refractivity), Text7);
    SelectAllText(SingleText(r.Conductivity), Text8);
    SelectAllText(SingleText(r.Permittivity), Text9);
    // Text20_Change also selects the kind of loss, and so may alter VariabilityMode; that is why
    // the record is read again before the options are set.
    SelectAllText(DoubleText(NetExtraLoss.Get(n)), Text20);
    // 3. The systems page's derived boxes.
    if (NetSystemsPage.RefreshSystemFields)
        NetSystemsPage.RefreshSystemFields(this);
    // 4. The options, with their handlers.
    const NetRecord now = Nets(n);
    // The clamp protects the array index, and the handler call stores the clamped value: a
    // polarization of 5 selects button 1 and becomes 1.
    const int pol = std::clamp<int>(now.Polarization, 0, 1);
    Option1[size_t(pol)]->setChecked(true);
    Option1_Click(pol);
    const int climate = std::clamp<int>(now.Climate, 1, 7);
    Option3[size_t(climate)]->setChecked(true);
    Option3_Click(climate);
    // Option2_Click also decides which percentage boxes can be edited, so it has to run even when
    // the button was already checked.
    const int mode = std::clamp(VariabilityModeOf(now.VariabilityMode), 0, 3);
    Option2[size_t(mode)]->setChecked(true);
    Option2_Click(mode);
    // 5. The role list of the net's topology.
    RunLevel = 1;
    const int row = List2->currentRow();
    Combo2->clear();
    // Only the low byte is the topology; the visible flag lies above it. The roles offered in
    // Combo2 are refilled from RoleNames after this.
    CurrentTopology = int16_t(Nets(n).Topology & 255);
    NetTopologyName();
    for (const QString& role : RoleNames)
        if (!role.isEmpty())
            AddItemU(Combo2, role);
    // 6. The ticks of the members.
    for (int j = 1; j <= Units.Upper() && j <= List2->count(); ++j)
        List2->item(j - 1)->setCheckState((NetMember.Get(n, j) & 0x80) ? Qt::Checked : Qt::Unchecked);
    // 7. The member row again.
    List2->setCurrentRow(-1);
    // RunLevel is still 1, so neither of the two row changes reaches ShowMemberLine.
    List2->setCurrentRow(row);
    // Must be reset before the next call, because ShowMemberLine returns at once while RunLevel is
    // not 0.
    RunLevel = 0;
    ShowMemberLine(row);
    // 8. Topology.
    Check1->setChecked(Nets(n).Topology >= 256);
    // A stored 258 is shown as visible, being at least 256, with topology 2, as 258 & 255 is 2. A
    // low byte above 2 leaves the options as they were.
    const int topology = Nets(n).Topology & 255;
    if (topology >= 0 && topology <= 2) {
        Option4[size_t(topology)]->setChecked(true);
        Option4_Click(topology);
    }
}

// Opens one page and closes the other four in the same pass. The net is loaded again through
// updatefields before the page appears.
void frmNet::Command4_Click(int index)
{
    for (int b = 0; b < 5; ++b) {
        QPushButton* header = Command4[size_t(b)];
        QFont f = header->font();
        QWidget* frame = tabframe[size_t(b)];
        if (b == index) {
            f.setBold(true);
            header->setFont(f);
            updatefields();
            // Only x is centred, 224 + (668 - 660) / 2 = 228; y stays as built.
            frame->move(Shape1->x() + (Shape1->width() - frame->width()) / 2, frame->y());
            frame->setEnabled(true);
            frame->show();
            frame->raise();
            // Pages 0 to 2 work on a net and show the net list, page 3 shows the systems, and page
            // 4 shows neither. Defaults, CopyNet and PasteNet do nothing while the net list is
            // hidden.
            const bool systems = b == 3;
            Label13->setVisible(!systems && b != 4);
            List1->setVisible(!systems && b != 4);
            Label12->setVisible(systems);
            List5->setVisible(systems);
            // Read by LoadStep, so the next window opens on this page.
            NetWindowTab = int16_t(b);
        } else {
            f.setBold(false);
            header->setFont(f);
            frame->hide();
            frame->setEnabled(false);
        }
    }
}

void frmNet::List1_Click()
{
    const int n = List1->currentRow() + 1;
    if (!Nets.InBounds(n))
        return;
    // Set before updatefields, as the box handlers store into the net that CurrentNet names.
    CurrentNet = int16_t(n);
    updatefields();
}

void frmNet::Defaults()
{
    if (!NetListShown() || !CurrentNetValid())
        return;
    SetNetDefaults(CurrentNet);
    // The defaults went into the record only; this brings them into the controls.
    updatefields();
}

void frmNet::CopyNet()
{
    if (!NetListShown() || !CurrentNetValid())
        return;
    Command6->setEnabled(true);
    copies_.CopyNet(CurrentNet);
}

void frmNet::PasteNet()
{
    // HasCopy is tested here as well, apart from the button being disabled until a copy exists.
    if (!NetListShown() || !CurrentNetValid() || !copies_.HasCopy())
        return;
    copies_.PasteNet(CurrentNet);
    updatefields();
}

void frmNet::OkClose()
{
    if (unloaded_)
        return;
    // A system value that is no number or out of its bounds holds OK at its box,
    // on the systems page (the other pages store their values held to their bounds).
    const bool good = ConfirmBoxValues(tabframe[3], [this](QLineEdit*) { Command4_Click(3); });
    if (!good)
        return;
    // The style has to be stored before Unload, which commits the project edit; a change made
    // later would not be part of it.
    StoreStyle();
    Unload(QDialog::Accepted);
}

void frmNet::CancelClose()
{
    if (unloaded_)
        return;
    // Restoring comes before Unload, so that the edit is weighed against the data as put back.
    copies_.Restore();
    Unload(QDialog::Rejected);
}

void frmNet::QueryUnload()
{
    // Runs for every way of closing, so this tick and the selected member are remembered after
    // Cancel too.
    SaveIniSetting(QStringLiteral("SetMaster"), Check2->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
    NetWindowUnit = int16_t(List2->currentRow() + 1);
}

void frmNet::Unload(int result)
{
    if (unloaded_)
        return;
    // Set before the rest, so that a closing call arriving during the work below returns at once.
    unloaded_ = true;
    QueryUnload();
    // The project is marked when the window changed it; the span ends here, so
    // whatever happens to the project after the window closed is not its edit.
    if (edit_)
        edit_->Commit();
    edit_.reset();
    // Calls done directly, because reject is overridden here to mean Cancel and leads back to this
    // method.
    QDialog::done(result);
}

void frmNet::reject()
{
    // Esc acts as Cancel.
    CancelClose();
}

// The handler of QDialog is not called: it goes through reject, which here would restore the
// copies and lose the edits.
void frmNet::closeEvent(QCloseEvent* e)
{
    // The close box keeps the edits but not the style page.
    Unload(QDialog::Rejected);
    e->accept();
}

bool frmNet::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // The keypad flag is left out of the mask, so Enter on the numeric keypad counts as a key
        // without modifiers.
        const auto mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        // Ctrl+A on the membership page ticks or clears every member, but a text box
        // (the antenna height, the azimuth) keeps its own Ctrl+A: select its text.
        if (k->key() == Qt::Key_A && mods == Qt::ControlModifier && ActivePage() == 2 && !EditsOwnText(watched)) {
            ToggleAllMembers();
            return true;
        }
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
            auto* combo = qobject_cast<QComboBox*>(watched);
            // While a combo's list is open, Enter belongs to the list and picks an entry.
            // Otherwise it presses OK whichever control has the focus.
            if (!(combo && combo->view() && combo->view()->isVisible())) {
                Command1->click();
                return true;
            }
        }
        if (k->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
            auto* combo = qobject_cast<QComboBox*>(watched);
            // Likewise Esc first closes an open list and only then cancels the window.
            if (!(combo && combo->view() && combo->view()->isVisible())) {
                Command3->click();
                return true;
            }
        }
    }
    if (e->type() == QEvent::MouseButtonRelease && watched == Text17) {
        auto* m = static_cast<QMouseEvent*>(e);
        const auto mods = m->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        // Shift+click on the height box opens the unit converter for it. The event is still passed
        // on, so the box gets its mouse release as usual.
        if (mods == Qt::ShiftModifier) {
            ConversionKind = 1;
            ShowUnitConverter(Text17);
        }
    }
    return QDialog::eventFilter(watched, e);
}

void frmNet::ToggleAllMembers()
{
    const int keep = List2->currentRow();
    int ticked = 0;
    for (int r = 0; r < List2->count(); ++r)
        ticked += Ticked(List2, r) ? 1 : 0;
    // Clears only when every row is ticked, otherwise ticks all: 5 of 8 becomes 8, and 8 of 8
    // becomes none.
    const Qt::CheckState state = ticked == List2->count() ? Qt::Unchecked : Qt::Checked;
    // Each change still runs the itemChanged handler, which stores the membership; the flag only
    // stops it from moving the current row along.
    togglingAll_ = true;
    for (int r = 0; r < List2->count(); ++r)
        List2->item(r)->setCheckState(state);
    togglingAll_ = false;
    const QSignalBlocker block(List2);
    List2->setCurrentRow(keep);
}

// ---------------------------------------------------------------------------
// Parameters page

void frmNet::Option1_Click(int i)
{
    if (CurrentNetValid())
        Nets(CurrentNet).Polarization = int16_t(i);
}

void frmNet::Option2_Click(int i)
{
    // VariabilityMode carries both this mode and the kind of extra loss, so the new value is
    // worked out from the old one rather than assigned.
    if (CurrentNetValid())
        Nets(CurrentNet).VariabilityMode = WithVariabilityMode(Nets(CurrentNet).VariabilityMode, i);
    // The time box is open in modes 1 to 3 and the location box in mode 3 only.
    Text4->setEnabled(i > 0);
    Text5->setEnabled(i == 3);
}

void frmNet::Option3_Click(int i)
{
    if (CurrentNetValid())
        Nets(CurrentNet).Climate = int16_t(i);
}

void frmNet::Option7_Click(int i)
{
    // Stores only for a button that is checked, so code has to check the button before calling
    // this.
    if (!Option7[size_t(i)]->isChecked() || !CurrentNetValid())
        return;
    Nets(CurrentNet).VariabilityMode = WithExtraLossKind(Nets(CurrentNet).VariabilityMode, i);
}

void frmNet::ClearOption7()
{
    // Clears the buttons but not the kind stored in the net, so Text20_Change can select the same
    // kind again once the loss is above 0.
    ClearGroup(Option7);
}

void frmNet::Text20_Change()
{
    const double v = CheckRange(0, 100, Text20);
    if (!CurrentNetValid())
        return;
    // The loss is kept in an array of its own beside Nets, while its kind is part of the net's
    // VariabilityMode.
    NetExtraLoss(CurrentNet) = v;
    if (v > 0) {
        const int kind = ExtraLossKindOf(Nets(CurrentNet).VariabilityMode);
        if (kind >= 1 && kind <= 2) {
            Option7[size_t(kind)]->setChecked(true);
            Option7_Click(kind);
        }
        // A loss above 0 always needs a kind: when the net has neither 1 nor 2 and no button is
        // checked, kind 1 is selected and stored.
        if (!Option7[1]->isChecked() && !Option7[2]->isChecked()) {
            Option7[1]->setChecked(true);
            Option7_Click(1);
        }
    } else {
        ClearOption7();
    }
}

// ---------------------------------------------------------------------------
// Topology page

void frmNet::Option4_Click(int i)
{
    if (CurrentNetValid()) {
        Nets(CurrentNet).Topology = WithTopology(Nets(CurrentNet).Topology, i);
        // The relay count is loaded when its box comes into use; the handler of Text11 stores it
        // back held to 0 to 20.
        if (i == 2)
            SelectAllText(QString::number(Nets(CurrentNet).MaxRelays), Text11);
    }
    // The relay count belongs to topology 2 and the two head and subordinate options to topology
    // 1; with 0 none of them is shown.
    Label14->setVisible(i == 2);
    Text11->setVisible(i == 2);
    Check2->setVisible(i == 1);
    Check6->setVisible(i == 1);
}

// ---------------------------------------------------------------------------
// Membership page

void frmNet::ShowMemberLine(int r)
{
    const int v = r + 1;
    if (!Units.InBounds(v) || RunLevel != 0 || !CurrentNetValid())
        return;
    const int cn = CurrentNet;
    // Bit 7 of the byte is membership and the low 7 bits are the role: 0x82 is a member with role
    // 2. Clearing the tick leaves 0x02, so the role returns when the unit is ticked again.
    int rho = NetMember(cn, v) & 0x7F;
    // Another topology may offer fewer roles; a role past the end of the list falls back to the
    // first one.
    if (rho > Combo2->count() - 1)
        rho = 0;
    const bool ticked = Ticked(List2, r);
    if (ticked)
        NetMember(cn, v) = uint8_t(rho | 0x80);
    else
        NetMember(cn, v) = uint8_t(NetMember(cn, v) & 0x7F);
    // Other rows get this far when all members are toggled: their membership is stored, but the
    // panel belongs to the current row.
    if (r != List2->currentRow())
        return;
    // Only shown: the user-choice handlers do not run.
    Combo2->setCurrentIndex(rho);
    // Systems are stored from 1, so a stored 0 gives -1 and an empty choice, and updateheight then
    // stores nothing.
    const int sys = NetMemberSystem(cn, v) - 1;
    Combo3->setCurrentIndex(sys >= 0 && sys < Combo3->count() ? sys : -1);
    Label10->setText(QStringLiteral("Роль в ") + Units(v).name.trimmed());
    QPalette pal = Frame1->palette();
    if (ticked) {
        Frame1->setTitle(QStringLiteral("Член в ") + Nets(cn).name.trimmed());
        pal.setColor(QPalette::WindowText, QColor(0, 0, 0));
        Frame1->setEnabled(true);
    } else {
        Frame1->setTitle(QStringLiteral("Не член"));
        pal.setColor(QPalette::WindowText, QColor(200, 0, 0));
        // Disables the height, direction and pattern controls along with the frame, since they are
        // its children.
        Frame1->setEnabled(false);
    }
    Frame1->setPalette(pal);
    // Comes last because it reads the system back from Combo3, which was set just above.
    updateheight();
}

void frmNet::updateheight()
{
    const int s = Combo3->currentIndex();
    const int u = SelectedUnit();
    bool shown = false;
    if (s >= 0 && u >= 1 && CurrentNetValid() && NetMember.InBounds(CurrentNet, u)) {
        const int cn = CurrentNet;
        // Runs for a user's choice and for a mere display alike; in the second case it writes back
        // the number Combo3 was set from.
        NetMemberSystem(cn, u) = int16_t(s + 1);
        Label20->setText(RadioSystems.InBounds(s + 1) ? SingleText(RadioSystems(s + 1).AntennaHeight) : QString());
        // With neither option checked, Text17_Change stores nothing, so the text below can be set
        // without touching the height. A stored 0 shows as 0.5 yet is still 0 when the option is
        // chosen from it; otherwise the member would lose the system's height.
        ClearOption5();
        SelectAllText(SingleText(std::max(0.5f, NetMemberHeight(cn, u))), Text17);
        CheckRange(0.5, 99999, Text17);
        SelectOption5(NetMemberHeight(cn, u) != 0 ? 1 : 0);
        // A direction is offered only to a ticked member whose system has an antenna entry.
        if (!SystemAntenna.Get(s + 1).isEmpty() && Ticked(List2, u - 1)) {
            // One number holds two kinds of direction: below 3600 it is an azimuth in tenths of a
            // degree, from 10000 on it names the unit to point at. So 1234 is 123.4 degrees and
            // row 0, and 10007 is row 7, unit 7.
            const int a = NetMemberAzimuth(cn, u);
            const int e = a >= 10000 ? a - 10000 : 0;
            // The unit pointed at may be beyond the list; then nothing is selected and
            // Combo5_Choice disables both boxes.
            Combo5->setCurrentIndex(e < Combo5->count() ? e : -1);
            Combo5_Choice();
            shown = true;
        } else {
            Combo5->setCurrentIndex(-1);
        }
    }
    Combo5->setVisible(shown);
    Text24->setVisible(shown);
    Text25->setVisible(shown);
    Label30->setVisible(shown);
    Label34->setVisible(shown);
}

void frmNet::ClearOption5()
{
    ClearGroup(Option5);
}

void frmNet::SelectOption5(int i)
{
    Option5[size_t(i)]->setChecked(true);
    // setChecked does not send clicked, so the handler is called here to store the height and to
    // enable or disable Text17.
    Option5_Click(i);
}

void frmNet::Option5_Click(int i)
{
    const int u = SelectedUnit();
    const bool valid = CurrentNetValid() && NetMemberHeight.InBounds(CurrentNet, u);
    if (i == 1) {
        Text17->setEnabled(true);
        if (valid)
            NetMemberHeight(CurrentNet, u) = MemberHeightOf(BoxNumber(Text17));
    } else {
        // Zero is the mark for the system's height, which updateheight reads back as option 0.
        if (valid)
            NetMemberHeight(CurrentNet, u) = 0;
        Text17->setEnabled(false);
    }
}

void frmNet::Text17_Change()
{
    // A height above 0 appearing in the box while the system's height is selected counts as a wish
    // for an own height.
    if (BoxNumber(Text17) > 0 && Option5[0]->isChecked())
        SelectOption5(1);
    if (Option5[1]->isChecked()) {
        const double v = CheckRange(0.5, 99999, Text17);
        const int u = SelectedUnit();
        if (CurrentNetValid() && NetMemberHeight.InBounds(CurrentNet, u))
            NetMemberHeight(CurrentNet, u) = float(v);
    }
}

void frmNet::Combo5_Choice()
{
    const int e = Combo5->currentIndex();
    const int u = SelectedUnit();
    // Without a valid choice the boxes are only disabled; the stored direction stays as it is.
    if (e < 0 || !CurrentNetValid() || !NetMemberAzimuth.InBounds(CurrentNet, u)) {
        Text24->setEnabled(false);
        Text25->setEnabled(false);
        return;
    }
    const int cn = CurrentNet;
    if (e == 0) {
        const int a = NetMemberAzimuth(cn, u);
        // The member was pointing at a unit until now, so there is no azimuth to show and both
        // angles start at 0.
        if (a >= 3600) {
            // The box may already read 0 from the pointed direction. A plain text change would
            // then store nothing and leave a value such as 10007 in place.
            ShowAndStore(Text24, QStringLiteral("0"), [this] { Text24_Change(); });
            ShowAndStore(Text25, QStringLiteral("0"), [this] { Text25_Change(); });
        } else {
            SelectAllText(TenthsText(a), Text24);
            SelectAllText(TenthsText(NetMemberTilt(cn, u)), Text25);
        }
        Text24->setEnabled(true);
        Text25->setEnabled(true);
    } else {
        // Stores the unit and not the angle; the two texts are worked out from it and shown for
        // information, so their boxes are disabled.
        NetMemberAzimuth(cn, u) = int16_t(10000 + e);
        const PointedDirection d = PointedDirectionTexts(cn, u, e);
        SelectAllText(d.azimuth, Text24);
        SelectAllText(d.elevation, Text25);
        Text24->setEnabled(false);
        Text25->setEnabled(false);
    }
}

void frmNet::Text24_Change()
{
    // While a unit is the target the box shows a derived angle; storing it would overwrite the
    // 10000-based unit number.
    if (Combo5->currentIndex() != 0)
        return;
    // The top value 359.9 becomes 3599, which stays below the 3600 that Combo5_Choice takes as the
    // end of fixed azimuths.
    const double v = CheckRange(0, 359.9, Text24);
    const int u = SelectedUnit();
    if (CurrentNetValid() && NetMemberAzimuth.InBounds(CurrentNet, u))
        NetMemberAzimuth(CurrentNet, u) = TenthsOf(v);
}

void frmNet::Text25_Change()
{
    // The tilt too is stored for a fixed direction only, in tenths of a degree: -90 to 90 becomes
    // -900 to 900.
    if (Combo5->currentIndex() != 0)
        return;
    const double v = CheckRange(-90, 90, Text25);
    const int u = SelectedUnit();
    if (CurrentNetValid() && NetMemberTilt.InBounds(CurrentNet, u))
        NetMemberTilt(CurrentNet, u) = TenthsOf(v);
}

void frmNet::Command10_Click()
{
    const int u = SelectedUnit();
    if (u < 1)
        return;
    const NetPatternRequest request = MemberPatternRequest(CurrentNet, u);
    // The request is applied whether or not a viewer is attached; the viewer then gets the same
    // request, with this window as its parent.
    ApplyPatternRequest(request);
    if (NetEditorHooks.ShowPatternViewer)
        NetEditorHooks.ShowPatternViewer(request, this);
}
