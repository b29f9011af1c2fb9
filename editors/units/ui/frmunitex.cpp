/*
 * Lets the user overwrite units with stations read from a file, working on copies until the end.
 * The constructor copies the units, icons and notes, and LoadUnit or LoadUnitKml fills imported_
 * and List2 through ShowImported. CopySelected then moves chosen stations into the copies, and
 * Apply alone writes them to Units, so leaving by cancel or Esc changes no unit. Rows tie it
 * together: a List1 row indexes the three copies and stands for unit row + 1, and a List2 row
 * indexes imported_. Lists and vectors must therefore keep the same order.
 */
#include "editors/units/ui/frmunitex.h"

#include "network/netmodel.h"
#include "runtime/dialogs.h"
#include "runtime/settings.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace {

// Twips of the layout rules in pixels (15 twips a pixel).
constexpr int kTw120 = 8;
constexpr int kTw240 = 16;
constexpr int kTw360 = 24;
constexpr int kLabelHeight = 18;

// Looks at the last three letters alone, in either case and without the dot: UNITS.KML goes to
// LoadUnitKml, units.txt to LoadUnit.
bool IsKmlPath(const QString& path)
{
    return path.right(3).toLower() == QLatin1String("kml");
}

}  // namespace

frmUnitEx::frmUnitEx(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUnitEx"));
    setWindowTitle(QStringLiteral("Імпортувати станції"));
    BuildControls();
    // 1. texts
    TranslateForm(this);
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    installEventFilter(this);

    // 2. working copies of all units
    const int n = Units.Upper();
    // The three vectors grow together, so unit u is at index u - 1 in each of them; CopySelected
    // and Apply rely on this.
    for (int u = 1; u <= n; ++u) {
        units_.push_back(Units(u));
        icons_.push_back(UnitIcon.Get(u));
        notes_.push_back(UnitNote.Get(u));
    }
    // 3. the units, untrimmed; row 0 chosen
    for (int u = 1; u <= n; ++u)
        AddItemU(List1, Units(u).name);
    if (List1->count() > 0)
        List1->setCurrentRow(0);
    // Called by hand because an empty list sends no signal, and Label3 and Label4 need their texts
    // in that case too.
    List1Chosen();
    // 4.
    Label1->setText(QStringLiteral("Список станцій від ") + AppTitle);
    // 5. the remembered file (the setting is not written here)
    path_ = GetIniSetting(QStringLiteral("UnitFile"), stations::kDefaultUnitFile);
    // The remembered file is read while the window is still being built, so a message about
    // refused rows can appear before the window does.
    if (IsKmlPath(path_))
        LoadUnitKml(path_);
    else
        LoadUnit(path_);
    Arrange();
}

frmUnitEx::~frmUnitEx() = default;

void frmUnitEx::BuildControls()
{
    resize(720, 420);
    MenuBar = new QMenuBar(this);
    MenuBar->setObjectName(QStringLiteral("MenuBar"));
    mnufile = MenuBar->addMenu(QStringLiteral("&Файл"));
    mnufile->setObjectName(QStringLiteral("mnufile"));
    mnuLoad = mnufile->addAction(QStringLiteral("&Завантажити"));
    mnuLoad->setObjectName(QStringLiteral("mnuLoad"));
    mnuExit = mnufile->addAction(QStringLiteral("&Вихід"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    mnuCancel = MenuBar->addAction(QStringLiteral("&Скасувати"));
    mnuCancel->setObjectName(QStringLiteral("mnuCancel"));
    mnuApply = MenuBar->addAction(QStringLiteral("&Гаразд"));
    mnuApply->setObjectName(QStringLiteral("mnuApply"));

    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    // One row is enough here, as it marks where overwriting starts; List2 allows many, the
    // stations to be copied.
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List2 = new QListWidget(this);
    List2->setObjectName(QStringLiteral("List2"));
    List2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->resize(180, 160);
    Command2 = new QPushButton(QStringLiteral("<-"), Frame1);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setAutoDefault(false);
    Command2->setGeometry(50, 12, 80, 28);
    Label3 = new QLabel(Frame1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(6, 46, 168, 44);
    Label3->setWordWrap(true);
    Label4 = new QLabel(Frame1);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setGeometry(6, 92, 168, 62);
    Label4->setWordWrap(true);

    connect(List1, &QListWidget::itemSelectionChanged, this, [this] { List1Chosen(); });
    // List1Chosen reads the current row, which can change without a change of selection, so both
    // signals are needed.
    connect(List1, &QListWidget::currentRowChanged, this, [this] { List1Chosen(); });
    connect(List2, &QListWidget::itemSelectionChanged, this, [this] { List2Chosen(); });
    connect(Command2, &QPushButton::clicked, this, [this] { CopySelected(); });
    connect(mnuLoad, &QAction::triggered, this, [this] { Load(); });
    // "&Вихід" carries no action.
    connect(mnuCancel, &QAction::triggered, this, [this] { reject(); });
    connect(mnuApply, &QAction::triggered, this, [this] { Apply(); });
}

void frmUnitEx::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    Arrange();
}

void frmUnitEx::Arrange()
{
    // A resize can arrive before the controls exist. Frame1 is created after the menu bar, the
    // lists and their labels, so testing it covers everything placed below.
    if (!Frame1)
        return;
    const int top = MenuBar->sizeHint().height();
    MenuBar->setGeometry(0, 0, width(), top);
    const int w = width();
    const int h = height() - top;
    const int listTop = top + kLabelHeight + 4;
    const int listHeight = std::max(0, h - kTw360 - kLabelHeight);
    // Frame1 keeps its size in the middle and the lists share the rest. At a width of 720 it
    // starts at (720 - 180) / 2 = 270; List1 gets 270 - 16 = 254 pixels from x 8, and List2 the
    // same from x 458, which leaves 8 pixels on either side of both lists. The limits at 0 keep a
    // small window from giving negative sizes.
    Frame1->move((w - Frame1->width()) / 2, top + (h - Frame1->height()) / 2);
    const int leftWidth = std::max(0, Frame1->x() - kTw240);
    List1->setGeometry(kTw120, listTop, leftWidth, listHeight);
    const int rightWidth = std::max(0, w - Frame1->x() - Frame1->width() - kTw240);
    List2->setGeometry(w - rightWidth - kTw120, listTop, rightWidth, listHeight);
    Label1->setGeometry(kTw120, top + 2, leftWidth, kLabelHeight);
    Label2->setGeometry(List2->x(), top + 2, rightWidth, kLabelHeight);
}

bool frmUnitEx::eventFilter(QObject* watched, QEvent* e)
{
    // The window sees keys before its controls: Esc closes without changes.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void frmUnitEx::ShowImported(const std::vector<stations::Station>& read)
{
    // Replaced together with the rows, so that row j of List2 stays the station at imported_[j].
    // The vector is copied because the caller's result ends with the caller.
    imported_ = read;
    List2->clear();
    for (const auto& s : imported_)
        AddItemU(List2, s.row);
}

namespace {
// Rows whose position is no place on the earth are named, not imported; a name
// that is no plain file is said, not read.
void ShowRefused(const QStringList& refused, const QString& notPlain)
{
    // Both messages can appear in turn, this one first; empty input shows none.
    if (!notPlain.isEmpty())
        MsgBoxU(notPlain, 48);
    if (!refused.isEmpty())
        MsgBoxU(QStringLiteral("Не імпортовано (положення поза межами або задовгий рядок):") + QStringLiteral("\r\n")
                    + refused.join(QStringLiteral("\r\n")),
                48);
}
}  // namespace

void frmUnitEx::LoadUnit(const QString& path)
{
    QStringList refused;
    QString notPlain;
    const auto read = stations::ReadStationFile(path, &refused, &notPlain);
    if (read)
        ShowImported(*read);
    Label2->setText(stations::CountCaption(path, read ? int(read->size()) : 0, false));
    // Comes last, so the list and the caption are already up to date while a message box is
    // waiting.
    ShowRefused(refused, notPlain);
}

// Differs from LoadUnit only in the reader and in the flag given to CountCaption; a change to the
// steps of one belongs in the other as well.
void frmUnitEx::LoadUnitKml(const QString& path)
{
    QStringList refused;
    QString notPlain;
    const auto read = stations::ReadKmlFile(path, &refused, &notPlain);
    if (read)
        ShowImported(*read);
    Label2->setText(stations::CountCaption(path, read ? int(read->size()) : 0, true));
    ShowRefused(refused, notPlain);
}

void frmUnitEx::Load()
{
    // 1. The current path is cut at its first "." (a ".kml" added when it has none).
    const stations::FileChoice c = stations::ChooseStationFile(path_);
    path_ = c.proposedName;
    // 2.-3.
    const QString chosen = ShowOpenDialog(this, c.proposedName, c.filters.value(0), stations::FurtherFilters(c),
                                          QStringLiteral("Імпортувати станції"), c.defaultExtension);
    // Cancelling leaves the lists and the stored setting as they are. path_ keeps the proposed
    // name, from which the next Load starts.
    if (chosen.isEmpty())
        return;
    // 4.-5.
    path_ = chosen;
    // Written before the file is read, so the choice is remembered whatever the reading brings.
    SaveIniSetting(QStringLiteral("UnitFile"), path_);
    if (IsKmlPath(path_))
        LoadUnitKml(path_);
    else
        LoadUnit(path_);
}

void frmUnitEx::List1Chosen()
{
    Label3->setText(QStringLiteral("Почати перезапис на") + QStringLiteral("\r\n")
                    + GetListItemU(List1, List1->currentRow()));
    // The room left depends on the starting row, so the count and the button have to be worked out
    // again.
    List2Chosen();
}

void frmUnitEx::List2Chosen()
{
    const int s = int(List2->selectedItems().size());
    QString text = QString::number(s) + QStringLiteral(" станції, вибрані для імпорту");
    const int row = List1->currentRow();
    // Rows from the starting one to the end can be overwritten. With 10 units and row 7 current,
    // 10 - 7 = 3 are left: three stations fit, a fourth disables the button. No current row counts
    // as row 0.
    const int left = List1->count() - (row < 0 ? 0 : row);
    const bool fits = s <= left;
    Command2->setEnabled(fits);
    if (!fits)
        text += QStringLiteral("\r\n") + QStringLiteral("** Вибрано забагато станцій! **");
    Label4->setText(text);
}

void frmUnitEx::CopySelected()
{
    int i = List1->currentRow();
    if (i < 0)
        return;
    // Stations are taken in list order, not in the order of clicking, and land on consecutive
    // rows. With rows 1, 4 and 5 selected and row 2 current in List1, they go to rows 2, 3 and 4.
    for (int j = 0; j < List2->count(); ++j) {
        if (!List2->item(j)->isSelected())
            continue;
        // Stops at the end of the units or of either vector; what was copied before that stays.
        if (i >= List1->count() || size_t(i) >= units_.size() || size_t(j) >= imported_.size())
            break;
        const stations::Station& s = imported_[size_t(j)];
        // Record, icon and note are replaced together, so nothing of the overwritten unit is left
        // under the new one. Units itself is not touched yet.
        units_[size_t(i)] = s.rec;
        icons_[size_t(i)] = s.icon;
        notes_[size_t(i)] = s.note;
        // The list shows the row's text; selections and labels stay as they were.
        const QSignalBlocker block(List1);
        SetListItemU(List1, i, GetListItemU(List2, j));
        ++i;
    }
}

void frmUnitEx::Apply()
{
    // The smaller count is used, so that neither Units nor the copies are read or written past
    // their end.
    const int n = std::min<int>(Units.Upper(), int(units_.size()));
    for (int u = 1; u <= n; ++u) {
        // Each unit up to n is written back, also those not overwritten, with the state it had
        // when the window opened.
        Units(u) = units_[size_t(u - 1)];
        // The icon and note arrays have bounds of their own; a unit beyond them still gets its
        // record.
        if (UnitIcon.InBounds(u))
            UnitIcon(u) = icons_[size_t(u - 1)];
        if (UnitNote.InBounds(u))
            UnitNote(u) = notes_[size_t(u - 1)];
    }
    accept();
}
