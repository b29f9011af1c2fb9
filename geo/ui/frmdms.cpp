/*
 * Keeps one position, lon and lat, in step with three editable forms: degree boxes with hemisphere
 * buttons, decimal degrees, and a locator or grid reference. An edit runs the matching Enter
 * method, which reads its form into lon and lat and calls the Update methods of the other two,
 * leaving the typed text alone. Since setText() also emits textChanged, busy_ is held through
 * BusyScope so that these rewrites start no further readings. DialogLatLon supplies the starting
 * position and receives the result only on OK.
 */
#include "geo/ui/frmdms.h"
#include "runtime/ui/uitext_widgets.h"

#include "geo/coordentry.h"
#include "geo/coordgrid.h"
#include "geo/coordtext.h"
#include "geo/settings_vars.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include <algorithm>

namespace {

void SetTextColour(QLineEdit* box, const QColor& c)
{
    QPalette pal = box->palette();
    pal.setColor(QPalette::Text, c);
    box->setPalette(pal);
}

// Restores the busy flag on every way out.
struct BusyScope {
    // Keeping the earlier value lets scopes nest: when UpdateDec returns inside EnterDms, the flag
    // stays true for the UpdateQra that follows.
    explicit BusyScope(bool& f) : flag(f), old(f) { flag = true; }
    ~BusyScope() { flag = old; }
    bool& flag;
    bool old;
};

}  // namespace

frmDMS::frmDMS(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDMS"));
    setWindowTitle(QStringLiteral("Координати"));
    auto* grid = new QGridLayout(this);
    const char* names[6] = {"Text1_0", "Text1_1", "Text1_2", "Text1_3", "Text1_4", "Text1_5"};
    for (int i = 0; i < 6; ++i) {
        Text1[i] = new QLineEdit(this);
        Text1[i]->setObjectName(QString::fromLatin1(names[i]));
        Text1[i]->setMaximumWidth(i % 3 == 2 ? 60 : 44);
        connect(Text1[i], &QLineEdit::textChanged, this, [this] {
            if (!busy_)
                EnterDms();
        });
    }
    Command1 = new QPushButton(this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(this);
    Command2->setObjectName(QStringLiteral("Command2"));
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    for (int i = 0; i < 2; ++i) {
        Text3[i] = new QLineEdit(this);
        Text3[i]->setObjectName(QStringLiteral("Text3_%1").arg(i));
        connect(Text3[i], &QLineEdit::textChanged, this, [this] {
            if (!busy_)
                EnterDec();
        });
    }
    Text2 = new QLineEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    connect(Text2, &QLineEdit::textChanged, this, [this] {
        if (!busy_)
            EnterQra();
    });
    Label9 = new QLabel(this);
    Label9->setObjectName(QStringLiteral("Label9"));
    Command3 = new QPushButton(QStringLiteral("Гаразд"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->setAutoDefault(false);
    Command4 = new QPushButton(QStringLiteral("Скасувати"), this);
    Command4->setObjectName(QStringLiteral("Command4"));
    Command4->setAutoDefault(false);
    Command1->setAutoDefault(false);
    Command2->setAutoDefault(false);
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });

    // Rows: longitude, latitude, then the locator and the buttons.
    auto row = [&](int r, const QString& caption, int first, QPushButton* hemisphere, QLineEdit* decimal) {
        grid->addWidget(new QLabel(caption, this), r, 0);
        auto* h = new QHBoxLayout;
        // first is 0 for longitude and 3 for latitude, so a row takes boxes 0 to 2 or 3 to 5.
        h->addWidget(Text1[first]);
        h->addWidget(new QLabel(DegreeSign.isEmpty() ? QStringLiteral("°") : DegreeSign, this));
        h->addWidget(Text1[first + 1]);
        h->addWidget(new QLabel(QStringLiteral("'"), this));
        h->addWidget(Text1[first + 2]);
        h->addWidget(new QLabel(QStringLiteral("\""), this));
        h->addWidget(hemisphere);
        grid->addLayout(h, r, 1);
        grid->addWidget(decimal, r, 2);
    };
    row(0, QStringLiteral("Довгота"), 0, Command1, Text3[0]);
    row(1, QStringLiteral("Широта"), 3, Command2, Text3[1]);
    grid->addWidget(Label9, 2, 0);
    grid->addWidget(Text2, 2, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command3);
    buttons->addWidget(Command4);
    grid->addLayout(buttons, 3, 0, 1, 3);

    // Loading.
    TranslateForm(this);
    // The position is taken directly and only the Update methods run. Reading it back from the
    // boxes would round it to tenths of a second: -73.123456 shows as 73 07 24.4 west, which is
    // about -73.12344.
    lon = DialogLatLon.lon;
    lat = DialogLatLon.lat;
    UpdateDms();
    UpdateDec();
    UpdateQra();
    Label9->setText(CoordinateGrid.name);
}

void frmDMS::UpdateDms()
{
    BusyScope busy(busy_);
    const DmsBoxes b = DmsBoxesOf(lon, lat);
    for (int i = 0; i < 6; ++i)
        SelectAllText(b.text[i], Text1[i]);
    Command1->setText(b.lonLetters);
    Command2->setText(b.latLetters);
}

void frmDMS::UpdateDec()
{
    BusyScope busy(busy_);
    SelectAllText(DecimalBoxText(lon), Text3[0]);
    SelectAllText(DecimalBoxText(lat), Text3[1]);
}

void frmDMS::UpdateQra()
{
    BusyScope busy(busy_);
    // The text now comes from the position itself, so the red left by an unreadable reference is
    // cleared.
    SetTextColour(Text2, QColor(0, 0, 0));
    Text2->setText(FormatLocator(lon, lat));
}

void frmDMS::EnterDms()
{
    BusyScope busy(busy_);
    DmsBoxes b;
    for (int i = 0; i < 6; ++i)
        b.text[i] = Text1[i]->text();
    b.lonLetters = Command1->text();
    b.latLetters = Command2->text();
    // lon and lat go in as well as out: a degrees box that is no number falls back on the previous
    // value, and the minutes and seconds are added to it. The sign comes from the button captions,
    // as the boxes hold no minus.
    ReadDmsBoxes(b, lon, lat);
    UpdateDec();
    UpdateQra();
}

void frmDMS::EnterDec()
{
    BusyScope busy(busy_);
    double v = 0;
    // Both boxes are read whichever was edited, and each keeps its old coordinate when its text is
    // no number. Values are held to the range before they are stored: -100 as latitude gives -90,
    // while the box goes on showing -100 because only the other forms are rewritten.
    if (ReadBoxNumber(Text3[0]->text(), v))
        lon = float(std::clamp(v, -180.0, 180.0));
    if (ReadBoxNumber(Text3[1]->text(), v))
        lat = float(std::clamp(v, -90.0, 90.0));
    UpdateDms();
    UpdateQra();
}

void frmDMS::EnterQra()
{
    BusyScope busy(busy_);
    const bool qra = CoordinateGrid.name == QLatin1String("QRA");
    const bool ok = ReadLocatorBox(Text2->text(), lon, lat);
    // Red marks a grid reference that could not be read, and black returns with the next one that
    // can. A QRA locator is not coloured. After a failed reference the position is unchanged, so
    // the updates below show the same figures again.
    if (!qra)
        SetTextColour(Text2, ok ? QColor(0, 0, 0) : QColor(255, 0, 0));
    // The box itself is left as typed.
    UpdateDms();
    UpdateDec();
}

void frmDMS::Command1_Click()
{
    const HemisphereLetterSet& h = HemisphereLetters;
    // Any caption other than the west letters turns to west, and west turns to east. A new button
    // caption emits no textChanged, so EnterDms is called here to apply the sign: -73.5 becomes
    // 73.5.
    Command1->setText(Command1->text() != h.west ? h.west : h.east);
    if (!busy_)
        EnterDms();
}

void frmDMS::Command2_Click()
{
    const HemisphereLetterSet& h = HemisphereLetters;
    Command2->setText(Command2->text() != h.north ? h.north : h.south);
    if (!busy_)
        EnterDms();
}

// The only place where the edited position leaves the dialog; Cancel and Esc touch neither
// DialogLatLon nor RunLevel.
void frmDMS::Command3_Click()
{
    RunLevel = 1;
    DialogLatLon.lon = lon;
    DialogLatLon.lat = lat;
    accept();
}

void frmDMS::Command4_Click()
{
    reject();
}

bool ShowCoordinateEntry(QWidget* owner)
{
    frmDMS dialog(owner);
    dialog.exec();
    // The answer comes from RunLevel, not from the result of exec(). RunLevel must therefore not
    // be 1 on entry, or a cancelled dialog would count as accepted.
    return RunLevel == 1;
}
