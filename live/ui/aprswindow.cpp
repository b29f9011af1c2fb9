/*
 * Shows the APRS settings with the units and the heard stations, and hands the edited values on
 * when the user applies them. Build creates the widgets and connects them, Form_Load fills them
 * from AprsSettings, and update rebuilds both lists. The chosen start of the unit pool waits in
 * PendingMinUnit until Command1_Click passes it to ApplyAprsForm or Command6_Click stores it
 * before a replay. Giving a station to a unit and clearing the stations act at once, without
 * applying. busy_ marks changes the code itself makes to the lists, so that they are not taken for
 * clicks of the user.
 */
#include "live/ui/aprswindow.h"
#include "network/ui/namelists.h"

#include "live/aprs.h"
#include "network/netdraw.h"
#include "network/netmodel.h"
#include "runtime/dialogs.h"
#include "runtime/programfolder.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QLabel* Caption(QWidget* parent, const char* name, const QString& caption)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

}  // namespace

// The window deletes itself when closed, so it has to be created with new and not used after
// closing. Build comes first because Form_Load writes into the widgets it creates.
frmAPRS::frmAPRS(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAPRS"));
    setAttribute(Qt::WA_DeleteOnClose);
    Build();
    Form_Load();
}

void frmAPRS::Build()
{
    setWindowTitle(QStringLiteral("Параметри APRS"));
    auto* top = new QHBoxLayout(this);
    auto* left = new QGridLayout;
    top->addLayout(left);

    left->addWidget(Caption(this, "Label1", QStringLiteral("Сервер APRS або хост AGW")), 0, 0, 1, 2);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    // Enter in the box adds nothing to the list: a host typed there is applied
    // as typed, and no new list position stands for a history entry it is not.
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    left->addWidget(Combo1, 1, 0, 1, 2);
    left->addWidget(Caption(this, "Label2", QStringLiteral("Порт")), 2, 0);
    Text2 = new QLineEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    left->addWidget(Text2, 2, 1);
    Check1 = NewCheck(this, QStringLiteral("Check1"), QStringLiteral("Увімкнути APRS"));
    Check3 = NewCheck(this, QStringLiteral("Check3"), QStringLiteral("Записати все"));
    Check4 = NewCheck(this, QStringLiteral("Check4"), QStringLiteral("o-o-o"));
    left->addWidget(Check1, 3, 0, 1, 2);
    left->addWidget(Check3, 4, 0);
    left->addWidget(Check4, 4, 1);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Command7 = Button(this, "Command7", QStringLiteral("R"));
    left->addWidget(Text1, 5, 0);
    left->addWidget(Command7, 5, 1);
    Command8 = Button(this, "Command8", QStringLiteral("Вибрати станції відповідно до карти в пам'яті"));
    left->addWidget(Command8, 6, 0, 1, 2);
    Command1 = Button(this, "Command1", QStringLiteral("Застосувати"));
    Command5 = Button(this, "Command5", QStringLiteral("Скасувати"));
    Command6 = Button(this, "Command6", QStringLiteral("Прочитати"));
    left->addWidget(Command1, 7, 0);
    left->addWidget(Command5, 7, 1);
    left->addWidget(Command6, 8, 0);
    left->setRowStretch(9, 1);

    auto* units = new QVBoxLayout;
    top->addLayout(units);
    units->addWidget(Caption(this, "Label3", QStringLiteral("Список станцій у Orvanta")));
    List2 = new QListWidget(this);
    List2->setObjectName(QStringLiteral("List2"));
    units->addWidget(List2);
    units->addWidget(Caption(this, "Label4", QStringLiteral("(Перевірте першу станцію у порядку використання)")));

    auto* heard = new QVBoxLayout;
    top->addLayout(heard);
    Command3 = Button(this, "Command3", QStringLiteral("Почули станції APRS"));
    heard->addWidget(Command3);
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    heard->addWidget(List1);
    Command2 = Button(this, "Command2", QStringLiteral("->"));
    Command4 = Button(this, "Command4", QStringLiteral("Очистити"));
    heard->addWidget(Command2);
    heard->addWidget(Command4);
    Label5 = Caption(this, "Label5", QString());
    Label5->setWordWrap(true);
    heard->addWidget(Label5);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    // This update() is the class's own and hides QWidget::update(): it rebuilds the lists and is
    // not a request to repaint.
    connect(Command3, &QPushButton::clicked, this, [this] { update(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { close(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
    connect(Command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
    connect(Check1, &QCheckBox::toggled, this, [this] { Check1_Click(); });
    // activated comes only from a choice of the user. Filling the box in LoadHostHistory therefore
    // does not overwrite the port.
    connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this](int p) { Combo1_Click(p); });
    connect(List1, &QListWidget::itemClicked, this, [this] { List1_Click(); });
    // itemChanged comes for any change of an item, its text included, and for changes made by
    // code. That is why the code sets busy_ around its own edits.
    connect(List2, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { List2_ItemCheck(item); });
}

void frmAPRS::LoadHostHistory()
{
    Combo1->clear();
    History = LoadAprsHostHistory();
    // Each host carries its own history entry: the port it fills is that entry's.
    for (int n = 0; n < History.loaded; ++n)
        if (!History.hosts[size_t(n)].isEmpty())
            Combo1->addItem(History.hosts[size_t(n)], n);
    // Set after the items, since the first item added to an empty box becomes its current text.
    Combo1->setEditText(AprsSettings.AprsHost);
}

void frmAPRS::Form_Load()
{
    TranslateForm(this);
    LoadHostHistory();
    Combo1->setEditText(AprsSettings.AprsHost.trimmed());
    SelectAllText(QString::number(AprsSettings.AprsPort), Text2);
    Check1->setChecked(AprsSettings.AprsMode & 1);
    Check3->setChecked(AprsSettings.AprsLog != 0);
    Check4->setChecked(AprsSettings.AprsMode & 2);
    Text1->setText(AprsSettings.AprsServerFilter);
    // Called directly because setChecked sends no signal when the state stays the same: a box that
    // starts and remains unchecked would leave the other fields enabled.
    Check1_Click();
    update();
}

void frmAPRS::update()
{
    busy_ = true;
    List1->clear();
    for (const QString& call : HeardCall)
        if (!call.isEmpty())
            List1->addItem(call);
    Label5->setText(QLatin1Char(' ') + QString::number(List1->count()) + QStringLiteral(" шт."));
    // The pool starts where the settings say, also when the project has no unit of
    // that number to tick; it runs from there to the last unit, also to units
    // added while the window is open.
    // A unit keeps its tick while it stays, wherever its number goes; a unit
    // added is in the pool when its number is, and the pool runs on from its
    // first unit to the last.
    PendingMinUnit = AprsSettings.AprsMinUnit;
    FillMarkedUnits(
        List2, UnitMark::Tick, [](int u) { return Units(u).name; },
        [this](int u, std::optional<bool> kept) {
            // A unit already listed keeps its tick; for a new one the number decides. With a start
            // of 4, units 4 and up are ticked; with a start of 0, none.
            return kept ? *kept : PendingMinUnit >= 1 && u >= PendingMinUnit;
        },
        [this] {
            for (int k = 0; k < List2->count(); ++k)
                if (List2->item(k)->checkState() == Qt::Checked) {
                    // List2_ItemCheck returns at once while busy_ is set, so the flag is lifted
                    // for this one call and then put back. With units 3 and 5 of six ticked, the
                    // call makes 3 the start and ticks 3 to 6.
                    const bool wasBusy = std::exchange(busy_, false);
                    List2_ItemCheck(List2->item(k));
                    busy_ = wasBusy;
                    return;
                }
        });
    busy_ = false;
    // Gives List1_Click and Command2_Click a current unit to work with.
    if (List2->count() > 0)
        List2->setCurrentRow(0);
    DrawUnits(0, 1);
}

// The clicked unit becomes the start of the pool, whichever way its tick went: a click on 4 of six
// units ticks 4 to 6 and clears 1 to 3, and clearing the tick of 4 sets it again.
void frmAPRS::List2_ItemCheck(QListWidgetItem* item)
{
    if (busy_ || !item)
        return;
    const int u = UnitOfRow(List2, List2->row(item));
    if (u < 1)
        return;
    // Each setCheckState below may send itemChanged, which leads back here; without the flag every
    // row changed would start a pass of its own.
    busy_ = true;
    for (int k = 0; k < List2->count(); ++k)
        List2->item(k)->setCheckState(UnitOfRow(List2, k) >= u ? Qt::Checked : Qt::Unchecked);
    busy_ = false;
    PendingMinUnit = u;
}

// The filter, the unit list and the apply button stay enabled, so that switching APRS off can
// still be applied.
void frmAPRS::Check1_Click()
{
    const bool on = Check1->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{List1, Command2, Command3, Combo1, Text2, Check3})
        w->setEnabled(on);
}

void frmAPRS::Combo1_Click(int position)
{
    // The port of the history entry the picked host came from; a position
    // that stands for none (no entry of its own) leaves the port as it is.
    bool entry = false;
    // toInt reports false through entry when the row carries no index, which keeps entry 0 apart
    // from "none".
    const int n = position >= 0 ? Combo1->itemData(position).toInt(&entry) : -1;
    if (entry && n >= 0 && n < History.loaded)
        Text2->setText(QString::number(History.ports[size_t(n)]));
}

void frmAPRS::List1_Click()
{
    CurrentUnit = int16_t(UnitOfRow(List2, List2->currentRow()));
    // Looked up by call and not by row, because update() leaves out empty calls and the rows then
    // no longer match the indexes of HeardCall.
    const qsizetype k = HeardCall.indexOf(List1->currentItem() ? List1->currentItem()->text() : QString());
    if (k >= 0 && k < HeardText.size())
        Label5->setText(HeardText.at(k));
}

void frmAPRS::Command1_Click()
{
    AprsFormValues v;
    v.enabled = Check1->isChecked();
    v.record = Check3->isChecked();
    v.paths = Check4->isChecked();
    v.host = Combo1->currentText();
    v.port = Text2->text();
    v.filter = Text1->text();
    v.pendingMinUnit = PendingMinUnit;
    ApplyAprsForm(v, History);
    // Reads the history again after applying, so that the rows and ports offered match what is
    // stored now.
    LoadHostHistory();
    update();
}

void frmAPRS::Command2_Click()
{
    if (!List1->currentItem())
        return;
    const QString call = List1->currentItem()->text();
    const int unit = UnitOfRow(List2, List2->currentRow());
    if (!GiveHeardStationToUnit(call, unit))
        return;
    // The new text sends itemChanged too; without busy_ it would make this unit the start of the
    // pool.
    busy_ = true;
    if (QListWidgetItem* item = List2->currentItem())
        item->setText(Units(unit).name);
    busy_ = false;
}

void frmAPRS::Command4_Click()
{
    ClearAprsStations();
    update();
}

void frmAPRS::Command6_Click()
{
    const QString path = ShowOpenDialog(this, ProgramFolder() + QStringLiteral("/APRS_log.txt"),
                                        QStringLiteral("Текстовий файл (TXT)"), QStringLiteral("*.txt"), AppTitle,
                                        QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    // Stored before close(), which gives the window up for deletion; the replay then needs nothing
    // but the local path. The other fields of the form are not applied.
    AprsSettings.AprsMinUnit = PoolStartToStore(PendingMinUnit, AprsSettings.AprsMinUnit, Units.Upper());
    close();
    ReplayAprsLog(path);
}

// Like Command8_Click, this only fills the filter box; the text takes effect when the form is
// applied.
void frmAPRS::Command7_Click() { Text1->setText(QStringLiteral("t/p")); }

void frmAPRS::Command8_Click() { Text1->setText(AprsRangeFilter()); }
