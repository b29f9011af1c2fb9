/*
 * Lays out the dialog in code and moves values between its controls and a GpsFormValues. The
 * constructor runs Build and then Form_Load, which takes the values from LoadGpsForm; update
 * gathers them again and hands them to ApplyGpsForm. A status word carries the switches both ways,
 * with CheckBits mapping the check boxes to its bits. The two buttons that accept the form call
 * update before StartGps, so the feeds start on the new settings, and then close the window.
 */
#include "live/ui/gpswindow.h"
#include "network/ui/namelists.h"

#include "live/gpsfeed.h"
#include "live/gpsform.h"
#include "live/settings_vars.h"
#include "live/udpfeed.h"
#include "network/netdraw.h"
#include "network/netmodel.h"
#include "runtime/dialogs.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr qint32 kTrackBit = 0x100;

QLineEdit* Box(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Qt makes radio buttons with the same parent exclude one another, so the parent passed here
// decides which buttons form a pair.
QRadioButton* Option(QWidget* parent, const QString& name, const QString& caption)
{
    auto* r = new QRadioButton(caption, parent);
    r->setObjectName(name);
    return r;
}

// A label and its box on one row of a grid.
void Row(QGridLayout* grid, int row, const QString& label, QWidget* box)
{
    grid->addWidget(new QLabel(label), row, 0);
    grid->addWidget(box, row, 1);
}

}  // namespace

frmGPS::frmGPS(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmGPS"));
    // close() also schedules deletion of the dialog, so it must be created with new and no pointer
    // to it may be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    Build();
    Form_Load();
}

void frmGPS::Build()
{
    setWindowTitle(QStringLiteral("Параметри GPS"));
    auto* top = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    top->addLayout(columns);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    // The receiver.
    auto* local = new QGroupBox(QStringLiteral("Місцевий GPS (NMEA 0183)"), this);
    local->setObjectName(QStringLiteral("Frame1"));
    auto* localLayout = new QVBoxLayout(local);
    auto* kind = new QHBoxLayout;
    // Option3 and Option2 belong to the same group box, but each pair gets a plain widget of its
    // own as parent. With a shared parent the four buttons would be one exclusive set, and
    // choosing GPGGA would uncheck the port kind.
    auto* kindGroup = new QWidget(local);
    kindGroup->setLayout(kind);
    Option3[0] = Option(kindGroup, QStringLiteral("Option3_0"), QStringLiteral("Послідовний порт"));
    Option3[1] = Option(kindGroup, QStringLiteral("Option3_1"), QStringLiteral("Клієнт TCP "));
    kind->addWidget(Option3[0]);
    kind->addWidget(Option3[1]);
    localLayout->addWidget(kindGroup);
    Check7 = NewCheck(local, QStringLiteral("Check7"), QStringLiteral("Використати контрольну суму"));
    localLayout->addWidget(Check7);
    auto* sentenceGroup = new QWidget(local);
    auto* sentence = new QHBoxLayout(sentenceGroup);
    Option2[0] = Option(sentenceGroup, QStringLiteral("Option2_0"), QStringLiteral("GPRMC"));
    Option2[1] = Option(sentenceGroup, QStringLiteral("Option2_1"), QStringLiteral("GPGGA"));
    sentence->addWidget(Option2[0]);
    sentence->addWidget(Option2[1]);
    localLayout->addWidget(sentenceGroup);

    // Frame5 and Frame8 are alternatives in the same column: Option3_Click shows one and hides the
    // other.
    Frame5 = new QGroupBox(local);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    auto* serial = new QGridLayout(Frame5);
    Text1 = Box(Frame5, "Text1");
    Row(serial, 0, QStringLiteral("Послідовний порт"), Text1);
    Option1[0] = Option(Frame5, QStringLiteral("Option1_0"), QStringLiteral("4800 біт/с"));
    Option1[1] = Option(Frame5, QStringLiteral("Option1_1"), QStringLiteral("9600 біт/с"));
    serial->addWidget(Option1[0], 1, 0);
    serial->addWidget(Option1[1], 1, 1);
    Frame8 = new QGroupBox(local);
    Frame8->setObjectName(QStringLiteral("Frame8"));
    auto* tcp = new QGridLayout(Frame8);
    Text2 = Box(Frame8, "Text2");
    Text10 = Box(Frame8, "Text10");
    Row(tcp, 0, QStringLiteral("Адреса IP"), Text2);
    Row(tcp, 1, QStringLiteral("Порт"), Text10);
    localLayout->addWidget(Frame5);
    localLayout->addWidget(Frame8);
    auto* unitRow = new QGridLayout;
    Combo1 = new QComboBox(local);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Row(unitRow, 0, QStringLiteral("Моя станція"), Combo1);
    localLayout->addLayout(unitRow);
    left->addWidget(local);

    // The switches.
    auto* options = new QGroupBox(QStringLiteral("Параметри"), this);
    options->setObjectName(QStringLiteral("Frame2"));
    auto* optionsLayout = new QVBoxLayout(options);
    Check1 = NewCheck(options, QStringLiteral("Check1"),
                      QStringLiteral("Використати місцевий GPS для розташування моєї станції"));
    Check2 = NewCheck(options, QStringLiteral("Check2"),
                      QStringLiteral("Надсилати позицію моєї станції  в кожному інтервалі передачі"));
    Check3 = NewCheck(options, QStringLiteral("Check3"),
                      QStringLiteral("Отримувати та надсилати позиції через групову передачу"));
    Check4 = NewCheck(options, QStringLiteral("Check4"),
                      QStringLiteral("Перемальовувати мережі в кожному інтервалі приймання"));
    Check5 = NewCheck(options, QStringLiteral("Check5"), QStringLiteral("Записати мою позицію у файл журналу"));
    Check8 = NewCheck(options, QStringLiteral("Check8"), QStringLiteral("Залишити трасу на карті"));
    for (QCheckBox* c : {Check1, Check2, Check3, Check4, Check5, Check8})
        optionsLayout->addWidget(c);
    left->addWidget(options);

    // Position sharing.
    auto* group = new QGroupBox(QStringLiteral("Груповий канал"), this);
    group->setObjectName(QStringLiteral("Frame3"));
    auto* groupLayout = new QGridLayout(group);
    Text3 = Box(group, "Text3");
    Text4 = Box(group, "Text4");
    Text5 = Box(group, "Text5");
    Text6 = Box(group, "Text6");
    Text7 = Box(group, "Text7");
    Row(groupLayout, 0, QStringLiteral("Адреса IP"), Text3);
    Row(groupLayout, 1, QStringLiteral("Порт"), Text4);
    Row(groupLayout, 2, QStringLiteral("TTL"), Text5);
    Row(groupLayout, 3, QStringLiteral("Інтервал передачі (с)"), Text6);
    Row(groupLayout, 4, QStringLiteral("Інтервал прийому (с)"), Text7);
    Check9 = NewCheck(group, QStringLiteral("Check9"), QStringLiteral("Записати все"));
    groupLayout->addWidget(Check9, 5, 0);
    Command5 = new QPushButton(QStringLiteral("Читати"), group);
    Command5->setObjectName(QStringLiteral("Command5"));
    groupLayout->addWidget(Command5, 5, 1);
    right->addWidget(group);

    // The log replay.
    auto* replay = new QGroupBox(QStringLiteral("Відтворити"), this);
    replay->setObjectName(QStringLiteral("Frame4"));
    auto* replayLayout = new QGridLayout(replay);
    Text8 = Box(replay, "Text8");
    Text9 = Box(replay, "Text9");
    Row(replayLayout, 0, QStringLiteral("Файл журналу GPS"), Text8);
    Command4 = new QPushButton(QStringLiteral("Огляд..."), replay);
    Command4->setObjectName(QStringLiteral("Command4"));
    replayLayout->addWidget(Command4, 1, 1);
    Row(replayLayout, 2, QStringLiteral("Інтервал читання (с)"), Text9);
    right->addWidget(replay);
    right->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Command1 = new QPushButton(QStringLiteral("Гаразд"), this);
    Command2 = new QPushButton(QStringLiteral("Відтворити"), this);
    Command3 = new QPushButton(QStringLiteral("Скасувати"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2->setObjectName(QStringLiteral("Command2"));
    Command3->setObjectName(QStringLiteral("Command3"));
    Command1->setDefault(true);
    for (QPushButton* b : {Command1, Command2, Command3})
        buttons->addWidget(b);
    top->addLayout(buttons);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    // Switching toggles both buttons, so the handler runs for each of them. It derives everything
    // from the current state, so a second run gives the same result.
    for (QRadioButton* r : Option3)
        connect(r, &QRadioButton::toggled, this, [this] { Option3_Click(); });
}

// One table serves loading and saving, so changing a bit here changes it in both directions.
// Check1 and Check8 ticked alone give 0x4 | 0x100 = 0x104. Not in the table are 0x400 and 0x800,
// held by the radio pairs, and 0x2, which has no control and is set by Command2_Click.
std::array<std::pair<QCheckBox*, qint32>, 8> frmGPS::CheckBits() const
{
    return {{{Check1, 0x4}, {Check2, 0x8}, {Check3, 0x10}, {Check4, 0x20}, {Check5, 0x1}, {Check7, 0x80},
             {Check8, 0x100}, {Check9, 0x200}}};
}

void frmGPS::Form_Load()
{
    TranslateForm(this);
    const GpsFormValues v = LoadGpsForm();
    const auto checks = CheckBits();
    for (const auto& [box, bit] : checks)
        box->setChecked((v.status & bit) != 0);
    // One button of each pair gets checked, so no pair is left without a choice. A status of 0x800
    // selects Option3[1] (TCP) and, with 0x400 clear, Option2[0] (GPRMC).
    Option3[(v.status & 0x800) ? 1 : 0]->setChecked(true);
    Option2[(v.status & 0x400) ? 1 : 0]->setChecked(true);
    Option1[v.speed9600 ? 1 : 0]->setChecked(true);
    Option3_Click();
    SelectAllText(v.serial, Text1);
    SelectAllText(v.udp, Text3);
    SelectAllText(v.port, Text4);
    SelectAllText(v.ttl, Text5);
    SelectAllText(v.tx, Text6);
    SelectAllText(v.draw, Text7);
    SelectAllText(v.log, Text8);
    SelectAllText(v.play, Text9);
    SelectAllText(v.host, Text2);
    SelectAllText(v.hostPort, Text10);
    Combo1->clear();
    // This entry takes index 0, so unit i lands at index i and the index serves as the unit number
    // without conversion. The supplier below puts the same entry first to keep that numbering.
    Combo1->addItem(QStringLiteral("Жодної"));
    for (int i = 1; i <= Units.Upper(); ++i)
        Combo1->addItem(Units(i).name.trimmed());
    ListNamesAsTheyAre(Combo1, [] { return QStringList{QStringLiteral("Жодної")} + UnitNamesNow(); });
    Combo1->setCurrentIndex(v.unit);
}

// Builds a fresh value set from the controls and hands it over in one call. The name hides
// QWidget::update(), so calling it on a frmGPS copies settings and does not request a repaint.
void frmGPS::update()
{
    GpsFormValues v;
    const auto checks = CheckBits();
    for (const auto& [box, bit] : checks)
        if (box->isChecked())
            v.status |= bit;
    if (Option3[1]->isChecked())
        v.status |= 0x800;
    if (Option2[1]->isChecked())
        v.status |= 0x400;
    // Form_Load checked one button of the pair, so 4800 unchecked means 9600.
    v.speed9600 = !Option1[0]->isChecked();
    // currentIndex() is -1 when nothing is selected, as after loading a unit number past the end
    // of the list; the clamp turns that into 0, no unit.
    v.unit = std::max(0, Combo1->currentIndex());
    v.serial = Text1->text();
    v.udp = Text3->text();
    v.port = Text4->text();
    v.ttl = Text5->text();
    v.tx = Text6->text();
    v.draw = Text7->text();
    v.log = Text8->text();
    v.play = Text9->text();
    v.host = Text2->text();
    v.hostPort = Text10->text();
    ApplyGpsForm(v);
}

void frmGPS::Command1_Click()
{
    update();
    StartGps();
    if (GpsSettings.GPSstatus & kTrackBit)
        ClearPictureOverlays();
    close();
}

void frmGPS::Command2_Click()
{
    update();
    // Set after update, which builds its status without this bit, and before StartGps, so the
    // restart sees it. This step is the sole difference from Command1_Click.
    GpsSettings.GPSstatus |= 0x2;
    StartGps();
    if (GpsSettings.GPSstatus & kTrackBit)
        ClearPictureOverlays();
    close();
}

void frmGPS::Command3_Click() { close(); }

void frmGPS::Command4_Click()
{
    // The log may be one still to be made (the receiver writes it).
    const QString path = ShowOpenDialog(this, Text8->text(), QStringLiteral("Текстовий файл (TXT)"),
                                        QStringLiteral("*.txt"), AppTitle, QStringLiteral("gps.txt"),
                                        OpenDialogNeeds::AnyName);
    // An empty path leaves the box as it was. A chosen path changes just the box and reaches the
    // settings through update.
    if (!path.isEmpty())
        Text8->setText(path);
}

// Replays a script without calling update, so edits in the dialog are dropped, and the dialog
// closes even when no file was chosen. The file dialog comes first because it uses this window as
// its owner. The path is a local variable, so the replay needs nothing from the closed dialog.
void frmGPS::Command5_Click()
{
    const QString path = ShowOpenDialog(this, QStringLiteral("log.txt"), QStringLiteral("Текстовий файл (TXT)"),
                                        QStringLiteral("*.txt"), AppTitle, QStringLiteral("txt"));
    close();
    if (!path.isEmpty())
        ReplayUdpScript(path);
}

// Tests the serial button alone, so one panel is shown and the other hidden whatever the state of
// the pair.
void frmGPS::Option3_Click()
{
    const bool serial = Option3[0]->isChecked();
    Frame5->setVisible(serial);
    Frame8->setVisible(!serial);
}
