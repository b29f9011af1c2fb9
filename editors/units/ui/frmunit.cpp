/*
 * Shows one unit at a time for editing and runs the commands that work on the whole list. LoadStep
 * refills List1, List1_Click turns a single selected row into CurrentUnit and takes its restore
 * point, and updatefields with drawlabel fills the controls from the record. Edits travel back
 * through the lambdas connected in BuildControls, which store nothing while loading_ is set, so
 * filling a control does not count as an edit. modified_ has to be set before updatefields or
 * drawlabel runs, since these copy it to the restore button. Commands that move or clear units end
 * in LoadStep.
 */
#include "editors/units/ui/frmunit.h"
#include "platform/numbertext.h"

#include "editors/units/ui/frmicon.h"
#include "editors/units/ui/frmunittag.h"
#include "editors/units/ui/unitwindows.h"
#include "editors/units/unitarrange.h"
#include "editors/units/unithooks.h"
#include "geo/coordgrid.h"
#include "geo/coordtext.h"
#include "geo/unitconversion.h"   // ConversionKind
#include "network/netmodel.h"
#include "network/settings_vars.h"
#include "runtime/dialogs.h"
#include "runtime/operation.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace {

// Red sits in the lowest byte and blue in the third: 0x00FF8000 gives red 0, green 128, blue 255.
// The masks also drop the sign bits that shifting a negative value brings in.
QColor Rgb(int32_t c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, y, w, h);
    // Push buttons in a QDialog are auto-default otherwise, and Enter in a text field would then
    // click one of them.
    b->setAutoDefault(false);
    return b;
}

// Returns the same pointer with its own type, so a control can be created, named, placed and
// stored in its member in one expression.
template <typename T>
T* Place(T* w, const char* name, int x, int y, int width, int height)
{
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(x, y, width, height);
    return w;
}

}  // namespace

frmUnit::frmUnit(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUnit"));
    setWindowTitle(QStringLiteral("Властивості станцій"));
    BuildControls();
    // Runs before LoadStep, because the first List1_Click keeps Frame2's caption as the stem of
    // all later captions.
    TranslateForm(this);
    // Keys reach the window before its controls.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // The loop covers the children that exist by now, hence after BuildControls; the window itself
    // needs its own filter for keys that reach it while no child has the focus.
    installEventFilter(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { CloseWithProgram(); });
    LoadStep();
}

frmUnit::~frmUnit() = default;

void frmUnit::BuildControls()
{
    setFixedSize(760, 510);
    List1 = Place(new QListWidget(this), "List1", 8, 8, 180, 456);
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);

    Frame1 = Place(new QGroupBox(QStringLiteral("Позиція"), this), "Frame1", 196, 4, 556, 150);
    Label1 = Place(new QLabel(Frame1), "Label1", 8, 20, 200, 18);
    Label2 = Place(new QLabel(Frame1), "Label2", 8, 40, 540, 18);
    Command4 = Button(Frame1, "Command4", QString(), 8, 60, 540, 24);
    Command5 = Button(Frame1, "Command5", QStringLiteral("Помістити станцію у позицію курсору"), 8, 88, 268, 24);
    Command6 = Button(Frame1, "Command6", QStringLiteral("Помістити курсор на позицію станції"), 280, 88, 268, 24);
    Check4 = Place(new QCheckBox(QStringLiteral("Заблоковано"), Frame1), "Check4", 8, 118, 130, 22);
    Command10 = Button(Frame1, "Command10", QStringLiteral("Копіювати"), 340, 116, 100, 26);
    Command11 = Button(Frame1, "Command11", QStringLiteral("Вставити"), 448, 116, 100, 26);

    Frame3 = Place(new QGroupBox(this), "Frame3", 196, 156, 556, 52);
    Label3 = Place(new QLabel(QStringLiteral("Ім'я"), Frame3), "Label3", 8, 18, 34, 22);
    Text1 = Place(new QLineEdit(Frame3), "Text1", 44, 16, 260, 24);
    Label5 = Place(new QLabel(QStringLiteral("Висота (м)"), Frame3), "Label5", 320, 18, 80, 22);
    Label5->setToolTip(QStringLiteral("від -999 до 9999 м"));
    Text2 = Place(new QLineEdit(Frame3), "Text2", 402, 16, 100, 24);
    Command19 = Button(Frame3, "Command19", QStringLiteral("+"), 512, 16, 30, 24);

    Frame4 = Place(new QGroupBox(this), "Frame4", 196, 210, 556, 42);
    Command7 = Button(Frame4, "Command7", QStringLiteral("Відновити станцію"), 4, 8, 140, 28);
    Command13 = Button(Frame4, "Command13", QStringLiteral("Імпорт"), 148, 8, 90, 28);
    Command15 = Button(Frame4, "Command15", QStringLiteral("Сортувати"), 242, 8, 100, 28);
    Command17 = Button(Frame4, "Command17", QStringLiteral("Змістити вниз"), 346, 8, 102, 28);
    Command18 = Button(Frame4, "Command18", QStringLiteral("Змістити вгору"), 452, 8, 100, 28);

    // Covers the same area as Frame1, Frame3 and Frame4 together, from y 4 to 252. List1_Click and
    // ShowSearch therefore show either this frame or those three.
    Frame5 = Place(new QGroupBox(this), "Frame5", 196, 4, 556, 248);
    Text3 = Place(new QLineEdit(Frame5), "Text3", 8, 20, 480, 24);
    Command1 = Button(Frame5, "Command1", QStringLiteral("?"), 494, 20, 30, 24);
    Frame5->hide();

    Frame2 = Place(new QGroupBox(QStringLiteral("Стиль"), this), "Frame2", 196, 256, 556, 178);
    Check1 = Place(new QCheckBox(QStringLiteral("Активна"), Frame2), "Check1", 8, 20, 90, 20);
    Check2 = Place(new QCheckBox(QStringLiteral("Прозорість"), Frame2), "Check2", 100, 20, 100, 20);
    Check5 = Place(new QCheckBox(QStringLiteral("Без мітки"), Frame2), "Check5", 8, 44, 100, 20);
    // The array index is the alignment value handed to OptionStyle, not the place on the screen,
    // so the leftmost button is number 2.
    Option1[2] = Place(new QRadioButton(QStringLiteral("Ліво"), Frame2), "Option1_2", 8, 68, 60, 20);
    Option1[0] = Place(new QRadioButton(QStringLiteral("Центр"), Frame2), "Option1_0", 70, 68, 70, 20);
    Option1[1] = Place(new QRadioButton(QStringLiteral("Право"), Frame2), "Option1_1", 142, 68, 70, 20);
    Command8 = Button(Frame2, "Command8", QStringLiteral("Колір фону"), 8, 92, 100, 26);
    Command9 = Button(Frame2, "Command9", QStringLiteral("Колір тексту"), 112, 92, 100, 26);
    // The minimum stays at Qt's default of 0, which drawlabel shows as no icon; LoadStep sets the
    // maximum to the number of icon images.
    HScroll1 = Place(new QScrollBar(Qt::Horizontal, Frame2), "HScroll1", 8, 124, 170, 18);
    Command20 = Button(Frame2, "Command20", QStringLiteral("+"), 182, 121, 30, 24);
    Label6 = Place(new QLabel(Frame2), "Label6", 8, 148, 210, 20);
    Check6 = Place(new QCheckBox(QStringLiteral("Дрібний шрифт"), Frame2), "Check6", 330, 20, 150, 20);
    Image1 = Place(new QLabel(Frame2), "Image1", 300, 44, 32, 32);
    Label4 = Place(new QLabel(QStringLiteral("Приклад"), Frame2), "Label4", 290, 60, 60, 16);
    Label4->setFrameShape(QFrame::NoFrame);
    Command16 = Button(Frame2, "Command16", QStringLiteral("Застосувати стиль"), 330, 144, 200, 26);

    Check3 = Place(new QCheckBox(QStringLiteral("Показати лише станції, які належать до відображеної мережі"), this),
                   "Check3", 196, 438, 556, 22);
    Command12 = Button(this, "Command12", QStringLiteral("Очистити"), 8, 472, 100, 28);
    Command14 = Button(this, "Command14", QStringLiteral("Експорт"), 112, 472, 100, 28);
    Command2 = Button(this, "Command2", QStringLiteral("Гаразд"), 652, 472, 100, 28);

    // ---- handlers ----
    connect(List1, &QListWidget::itemSelectionChanged, this, [this] { List1_Click(); });
    // The list row takes the name as StoredName returned it, not as typed, so the list and the
    // record agree. Row numbers start at 0 and unit numbers at 1.
    connect(Text1, &QLineEdit::textChanged, this, [this] {
        if (loading_ || !Units.InBounds(CurrentUnit))
            return;
        Units(CurrentUnit).name = unitedit::StoredName(Text1->text());
        SetListItemU(List1, CurrentUnit - 1, Units(CurrentUnit).name);
        MarkModified();
    });
    connect(Text2, &QLineEdit::textChanged, this, [this] {
        if (loading_)
            return;
        const double v = CheckRange(-999, 9999, Text2);
        if (Units.InBounds(CurrentUnit))
            Units(CurrentUnit).elevation = float(v);
        MarkModified();
    });
    connect(Check1, &QCheckBox::toggled, this, [this](bool on) {
        if (loading_)
            return;
        if (Units.InBounds(CurrentUnit))
            Units(CurrentUnit).flags = unitedit::ActiveFlags(Units(CurrentUnit).flags, on);
        // Set before drawlabel, which copies modified_ to Command7 and redraws the unit on the
        // pictures.
        modified_ = true;
        drawlabel();
    });
    // Ties a check box to one bit of the style. The inner lambda holds the bit by value, so the
    // connection stays valid after BuildControls returns. Bit 7 for Check5 is the 0x80 that
    // updatefields tests.
    auto styleBit = [this](QCheckBox* box, int bit) {
        connect(box, &QCheckBox::toggled, this, [this, bit](bool on) {
            if (loading_)
                return;
            if (Units.InBounds(CurrentUnit))
                Units(CurrentUnit).style = unitedit::StyleBit(Units(CurrentUnit).style, bit, on);
            modified_ = true;
            drawlabel();
        });
    };
    styleBit(Check2, 0);
    styleBit(Check5, 7);
    for (int i = 0; i < 3; ++i)
        connect(Option1[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            // Choosing another radio button sends toggled twice, off for the old one and on for
            // the new one. Reacting to "on" alone stores the choice once.
            if (loading_ || !on)
                return;
            if (Units.InBounds(CurrentUnit))
                Units(CurrentUnit).style = unitedit::OptionStyle(Units(CurrentUnit).style, i);
            modified_ = true;
            drawlabel();
        });
    // The controls are enabled or disabled before the loading_ test, because merely showing a
    // locked unit must also lock them. The rest is for a click by the user: 255 is stored, though
    // updatefields takes anything but 0 as locked.
    connect(Check4, &QCheckBox::toggled, this, [this](bool on) {
        Command4->setEnabled(!on);
        Command5->setEnabled(!on);
        Command11->setEnabled(!on);
        Text2->setEnabled(!on);
        if (loading_)
            return;
        modified_ = true;
        Command7->setEnabled(modified_);
        if (Units.InBounds(CurrentUnit))
            Units(CurrentUnit).locked = on ? 255 : 0;
    });
    connect(Check6, &QCheckBox::toggled, this, [this](bool on) {
        if (loading_)
            return;
        // This is one setting for all units, not part of the record, so modified_ is left alone.
        UnitFontSize = on ? 0 : 1;
        drawlabel();
    });
    connect(HScroll1, &QScrollBar::valueChanged, this, [this](int v) {
        if (loading_)
            return;
        SetUnitIcon(CurrentUnit, v);
        modified_ = true;
        drawlabel();
    });
    connect(Command8, &QPushButton::clicked, this, [this] { PickBackColor(); });
    connect(Command9, &QPushButton::clicked, this, [this] { PickTextColor(); });
    connect(Command4, &QPushButton::clicked, this, [this] { EnterPosition(); });
    connect(Command5, &QPushButton::clicked, this, [this] { UnitToCursor(); });
    connect(Command6, &QPushButton::clicked, this, [this] { CursorToUnit(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Search(); });
    connect(Command12, &QPushButton::clicked, this, [this] { ClearUnits(); });
    connect(Command7, &QPushButton::clicked, this, [this] { RestoreUnit(); });
    connect(Command13, &QPushButton::clicked, this, [this] {
        if (UnitImportHook)
            UnitImportHook(this);
        // The list is filled from Units, so it has to be rebuilt after an import; this happens
        // whether or not the import changed anything.
        LoadStep();
    });
    connect(Command19, &QPushButton::clicked, this, [this] { EditNote(); });
    connect(Command20, &QPushButton::clicked, this, [this] { ChooseIcon(); });
    connect(Command2, &QPushButton::clicked, this, [this] { OkClose(); });
    connect(Command15, &QPushButton::clicked, this, [this] {
        if (MsgBoxU(QStringLiteral("Сортувати станції за абеткою?"), 36) == 6)
            ArrangeUnits(unitarrange::Sort);
    });
    connect(Command17, &QPushButton::clicked, this, [this] { ArrangeUnits(unitarrange::Down); });
    connect(Command18, &QPushButton::clicked, this, [this] { ArrangeUnits(unitarrange::Up); });
    connect(Command16, &QPushButton::clicked, this, [this] { ApplyStyle(); });
    connect(Command10, &QPushButton::clicked, this, [this] { if (UnitCopyHook) UnitCopyHook(this); });
    connect(Command11, &QPushButton::clicked, this, [this] { if (UnitPasteHook) UnitPasteHook(this); });
    connect(Command14, &QPushButton::clicked, this, [this] { if (UnitExportHook) UnitExportHook(this); });
}

// Serves the handlers that do not go through drawlabel or updatefields and so must enable the
// button themselves.
void frmUnit::MarkModified()
{
    modified_ = true;
    Command7->setEnabled(true);
}

// Rebuilds the window from Units, at the start and after each command that may change many units.
// It ends on a single selected row when there are units.
void frmUnit::LoadStep()
{
    loading_ = true;
    ClearAllPictures();
    // The upper limit is applied first and the lower one last. With 10 units a CurrentUnit of 12
    // becomes 10; with none it becomes 0 and then 1, and the InBounds tests elsewhere have to
    // catch that.
    const int last = Units.Upper();
    if (CurrentUnit > last)
        CurrentUnit = int16_t(last);
    if (CurrentUnit < 1)
        CurrentUnit = 1;
    // The icon bar's range is set while loading: a unit whose icon lies beyond the
    // icons present keeps its icon instead of being moved to the last one.
    HScroll1->setMaximum(int(UnitIconImages().size()));
    List1->setFont(Label1->font());
    List1->clear();
    for (int i = 1; i <= last; ++i)
        AddItemU(List1, Units(i).name.trimmed());
    if (CurrentUnit - 1 < List1->count())
        List1->setCurrentRow(CurrentUnit - 1, QItemSelectionModel::ClearAndSelect);
    // Cleared before the call, since List1_Click returns at once while loading_ is set.
    loading_ = false;
    List1_Click();
    // If the same unit is still current, List1_Click keeps its restore point and modified_ as they
    // were. The mark is therefore cleared here, and the updatefields call below passes it on to
    // Command7.
    modified_ = false;
    SetCaptionU(Command4, QStringLiteral("Введіть широту і довготу або ") + CoordinateGrid.name);
    updatefields();
    // Ticked only: a reload after Clear, Import or a move keeps a tick the user
    // has set but not yet stored with "Гаразд".
    if (UnitShowIfMember == 1)
        Check3->setChecked(true);
    // loading_ is already false, so setting the tick runs Check6's handler, which writes the same
    // 0 back and redraws the sample.
    Check6->setChecked(UnitFontSize == 0);
}

// Fills the controls from CurrentUnit's record. loading_ is a plain flag without nesting: it is
// false on return, even if the caller had set it, so do not call this in the middle of another
// guarded fill.
void frmUnit::updatefields()
{
    loading_ = true;
    if (Units.InBounds(CurrentUnit)) {
        const UnitRecord& u = Units(CurrentUnit);
        SelectAllText(u.name.trimmed(), Text1);
        SelectAllText(RegionalGeneralNumber(u.elevation, 7), Text2);
        // Resets the dialog's coordinates to the unit's own, so a cancelled entry leaves no trace
        // and CursorToUnit uses the position shown.
        dialogLon_ = u.lon;
        dialogLat_ = u.lat;
        Label1->setText(FormatLocator(u.lon, u.lat));
        // The return values are ignored; Label2's text is fetched from LastFinePositionText, so
        // both calls must stay ahead of it.
        FormatLon(u.lon);
        FormatLat(u.lat);
        Label2->setText(LastFinePositionText());
        Check1->setChecked(u.flags & 1);
        Check4->setChecked(u.locked != 0);
        // Both boxes come from the same byte: a style of 0x81 ticks this one and Check5.
        Check2->setChecked(u.style & 1);
        Check5->setChecked(u.style & 0x80);
        // The bar limits the value to its range. With 10 images, icon 12 puts the bar at 10, but
        // loading_ keeps the handler from storing that 10.
        HScroll1->setValue(GetUnitIcon(CurrentUnit));
        // The index is not checked here, so Alignment has to return 0, 1 or 2.
        Option1[size_t(unitedit::Alignment(u.style))]->setChecked(true);
        drawlabel();
    }
    Command7->setEnabled(modified_);
    loading_ = false;
}

// Draws the sample from two sources: colours and alignment from the record, the active,
// transparent and label states from the check boxes. A caller must have both up to date;
// updatefields sets the boxes first for this reason.
void frmUnit::drawlabel()
{
    if (!Units.InBounds(CurrentUnit))
        return;
    const UnitRecord& u = Units(CurrentUnit);
    const int a = unitedit::Alignment(u.style);
    QFont f;
    // Any value but 0 means the window's own font, three points above SmallFont: a size of 8 gives
    // 11. Zero means SmallFont itself.
    if (UnitFontSize != 0) {
        f = font();
        f.setPointSize(SmallFont.Size + 3);
    } else {
        f = QFont(SmallFont.Name);
        // QFont refuses point sizes of 0 or below, so the font keeps its default size then.
        if (SmallFont.Size > 0)
            f.setPointSize(SmallFont.Size);
    }
    Label4->setFont(f);
    // The label must take its new size before its width is used to align it.
    Label4->adjustSize();
    // The sample is lined up on the middle of Check6: 330 + 150 / 2 = 405. An icon 32 pixels wide
    // starts at 405 - 16 = 389 and, with Check6 at y 20 and 20 high, at y 20 + 24 = 44, so the
    // label follows at 76. Without an icon the label goes to y 20 + 40 = 60.
    const int reference = Check6->x() + Check6->width() / 2;
    const int left = unitedit::SampleLeft(reference, a, Label4->width());
    Label4->setVisible(Check1->isChecked() && !Check5->isChecked());
    // QLabel paints the Window colour of its palette only with this set, so clearing it makes the
    // sample transparent.
    Label4->setAutoFillBackground(!Check2->isChecked());
    QPalette pal = Label4->palette();
    pal.setColor(QPalette::WindowText, Rgb(u.forecolor));
    pal.setColor(QPalette::Window, Rgb(u.backcolor));
    Label4->setPalette(pal);

    const int n = GetUnitIcon(CurrentUnit);
    const auto& icons = UnitIconImages();
    int top = 0;
    // Icon numbers start at 1 and index the images at n - 1. Testing n < 1 first keeps a negative
    // number out of the unsigned comparison.
    if (n < 1 || size_t(n) > icons.size()) {
        Image1->clear();
        Image1->resize(0, 0);
        Label6->setText(QStringLiteral("Немає значка"));
        top = Check6->y() + 2 * Check6->height();
    } else {
        const QPixmap& pm = icons[size_t(n - 1)];
        Image1->setPixmap(pm);
        Image1->setGeometry(reference - pm.width() / 2, int(Check6->y() + 1.2 * Check6->height()),
                            pm.width(), pm.height());
        Label6->setText(QStringLiteral("Значок %1x%2 пікселів").arg(pm.width()).arg(pm.height()));
        top = Image1->y() + Image1->height();
    }
    Label4->move(left, top);
    Image1->setVisible(Check1->isChecked());
    // While updatefields fills the controls nothing has changed, so the pictures are not redrawn;
    // updatefields sets Command7 itself.
    if (!loading_) {
        Command7->setEnabled(modified_);
        DrawUnitsOnPictures(CurrentUnit, 1);
    }
}

void frmUnit::List1_Click()
{
    if (loading_)
        return;
    // Taken once, before a unit name is appended; reading it again later would pile up the names.
    if (!frame2CaptionTaken_) {
        frame2Caption_ = GetCaptionU(Frame2);
        frame2CaptionTaken_ = true;
    }
    const auto sel = List1->selectedItems();
    Command12->setEnabled(!sel.isEmpty());
    const QListWidgetItem* focus = List1->currentItem();
    // The selected row must also be the current one, because the unit number is taken from
    // currentRow. Ctrl-clicking can leave the current row unselected.
    const bool single = sel.size() == 1 && focus && sel.first() == focus;
    if (single) {
        const int u = List1->currentRow() + 1;
        if (Units.InBounds(u)) {
            // A new restore point is taken only on a change of unit. Selecting the same unit again
            // would otherwise replace the state to go back to with the edited one.
            if (restore_.unit != u) {
                restore_.Take(u);
                modified_ = false;
                SetCaptionU(Frame2, frame2Caption_ + QStringLiteral(" - ") + Units(u).name.trimmed());
            }
            restore_.unit = u;
            CurrentUnit = int16_t(u);
            updatefields();
        }
    }
    // Acts only when the wrong set of frames is showing. isHidden tells what was set explicitly,
    // whereas isVisible would be false for all of them until the window itself is shown.
    if (single == Frame1->isHidden()) {
        Frame1->setVisible(single);
        Frame3->setVisible(single);
        Frame4->setVisible(single);
        Frame5->setVisible(!single);
    }
}

// Leaves the selection alone; the next List1_Click with a single current row brings the three
// frames back.
void frmUnit::ShowSearch()
{
    Frame1->hide();
    Frame3->hide();
    Frame4->hide();
    Frame5->show();
}

void frmUnit::Search()
{
    QStringList entries;
    for (int i = 0; i < List1->count(); ++i)
        entries << List1->item(i)->text();
    const auto hits = unitedit::SearchEntries(entries, Text3->text());
    {
        // Without this each changed row would run List1_Click, which could switch CurrentUnit and
        // its restore point halfway. The block ends before the one call made by hand below.
        const QSignalBlocker block(List1);
        for (int i = 0; i < List1->count(); ++i)
            List1->item(i)->setSelected(hits[size_t(i)]);
    }
    List1_Click();
}

void frmUnit::ClearUnits()
{
    // The unit numbers are collected first: the question names them, and LoadStep later rebuilds
    // the list and loses the selection.
    std::vector<int> units;
    for (int i = 1; i <= Units.Upper(); ++i)
        if (i - 1 < List1->count() && List1->item(i - 1)->isSelected())
            units.push_back(i);
    if (MsgBoxU(unitedit::ClearQuestion(GetCaptionU(Command12), units), 36) != 6)
        return;
    for (int u : units)
        unitedit::ClearUnit(u);
    LoadStep();
}

void frmUnit::RestoreUnit()
{
    if (!restore_.Apply(CurrentUnit))
        return;
    modified_ = false;
    SetListItemU(List1, CurrentUnit - 1, Units(CurrentUnit).name);
    updatefields();
    // Needed here because drawlabel, called from updatefields under loading_, leaves the pictures
    // alone.
    DrawUnitsOnPictures(CurrentUnit, 1);
}

void frmUnit::PickBackColor()
{
    if (!Units.InBounds(CurrentUnit))
        return;
    const quint32 c = PickColor(this, quint32(Units(CurrentUnit).backcolor));
    Units(CurrentUnit).backcolor = int32_t(c);
    // Only the sample's palette changes, so drawlabel is not run; the pictures and the button are
    // then updated by hand. PickTextColor works the same way.
    QPalette pal = Label4->palette();
    pal.setColor(QPalette::Window, Rgb(int32_t(c)));
    Label4->setPalette(pal);
    DrawUnitsOnPictures(CurrentUnit, 1);
    MarkModified();
}

void frmUnit::PickTextColor()
{
    if (!Units.InBounds(CurrentUnit))
        return;
    const quint32 c = PickColor(this, quint32(Units(CurrentUnit).forecolor));
    Units(CurrentUnit).forecolor = int32_t(c);
    QPalette pal = Label4->palette();
    pal.setColor(QPalette::WindowText, Rgb(int32_t(c)));
    Label4->setPalette(pal);
    DrawUnitsOnPictures(CurrentUnit, 1);
    MarkModified();
}

void frmUnit::EnterPosition()
{
    if (CoordinateDialogHook)
        CoordinateDialogHook(this, dialogLon_, dialogLat_);
    // The dialog reports acceptance through RunLevel. Any other value skips the change, and
    // updatefields then puts the unit's stored position back into the dialog fields.
    if (RunLevel == 1) {
        if (UnitEditorHooks.SetUnitPosition)
            UnitEditorHooks.SetUnitPosition(dialogLon_, dialogLat_);
        modified_ = true;
    }
    // Reset so that an acceptance is not taken for that of a later dialog.
    RunLevel = 0;
    updatefields();
}

void frmUnit::UnitToCursor()
{
    float lon = 0, lat = 0;
    if (UnitEditorHooks.CursorPosition)
        UnitEditorHooks.CursorPosition(lon, lat);
    if (UnitEditorHooks.SetUnitPosition)
        UnitEditorHooks.SetUnitPosition(lon, lat);
    modified_ = true;
    updatefields();
}

void frmUnit::CursorToUnit()
{
    if (UnitEditorHooks.ShowCursorInfo)
        UnitEditorHooks.ShowCursorInfo(dialogLon_, dialogLat_, 0);
    if (UnitEditorHooks.FindPicture)
        UnitEditorHooks.FindPicture(QString());
}

void frmUnit::EditNote()
{
    frmUnitTag tag(this);
    if (UnitTagOpenedHook)
        UnitTagOpenedHook(&tag);
    else
        tag.exec();
}

void frmUnit::ChooseIcon()
{
    frmIcon icon(this);
    icon.setWindowIcon(windowIcon());
    if (IconWindowOpenedHook)
        IconWindowOpenedHook(&icon);
    else
        icon.exec();
    updatefields();
    // updatefields shows the chosen icon with loading_ set and so does not draw on the pictures;
    // this second call does.
    drawlabel();
}

// The overlays are cleared by the first means available, and before the data moves. LoadStep then
// shows the units under their new numbers.
void frmUnit::ArrangeUnits(int mode)
{
    if (UnitEditorHooks.ClearPictureOverlays)
        UnitEditorHooks.ClearPictureOverlays();
    else if (OperationHooks.ClearPictureOverlays)
        OperationHooks.ClearPictureOverlays();
    else
        ClearAllPictures();
    unitarrange::ArrangeUnitData(mode);
    LoadStep();
}

void frmUnit::ApplyStyle()
{
    if (!Units.InBounds(CurrentUnit))
        return;
    const QString q = QStringLiteral("Застосувати ") + Units(CurrentUnit).name.trimmed()
                      + QStringLiteral(" стиль для всіх станцій?");
    if (MsgBoxU(q, 4) != 6)
        return;
    // One entry per row, so entry i stands for unit i + 1: unit 3 is selected[2].
    std::vector<bool> selected;
    for (int i = 0; i < List1->count(); ++i)
        selected.push_back(List1->item(i)->isSelected());
    unitarrange::ApplyStyle(CurrentUnit, selected);
}

void frmUnit::OkClose()
{
    // The only place where this tick is stored; leaving with Esc drops it, though unit edits stay.
    // It precedes accept, which redraws the pictures through done.
    UnitShowIfMember = Check3->isChecked() ? 1 : 0;
    accept();
}

void frmUnit::CloseWithProgram()
{
    if (closed_)
        return;
    // Set before done, which reads it to skip the drawing.
    endingWithProgram_ = true;
    done(QDialog::Rejected);
}

// accept and reject both pass through here. closed_ makes the clean-up run once, also when the
// program ends after the window was closed but not yet destroyed.
void frmUnit::done(int r)
{
    if (!closed_) {
        closed_ = true;
        // The restore point never outlives the window: the project may be replaced next.
        restore_.Drop();
        if (!endingWithProgram_)
            DrawUnitsOnPictures(0, 1);
    }
    QDialog::done(r);
}

// Returning true keeps a key from the control that has the focus. Ctrl+O and Ctrl+P are swallowed
// even when no hook is set, so a text field does not see them.
bool frmUnit::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool ctrl = k->modifiers() & Qt::ControlModifier;
        if (k->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        if (k->key() == Qt::Key_F3 || (ctrl && k->key() == Qt::Key_F)) {
            ShowSearch();
            return true;
        }
        if (ctrl && k->key() == Qt::Key_O) {
            if (UnitCopyHook)
                UnitCopyHook(this);
            return true;
        }
        if (ctrl && k->key() == Qt::Key_P) {
            if (UnitPasteHook)
                UnitPasteHook(this);
            return true;
        }
    } else if (watched == Text2 && e->type() == QEvent::MouseButtonRelease) {
        auto* m = static_cast<QMouseEvent*>(e);
        // Shift must be the only one of the three modifiers held. The event is still passed on, so
        // the field handles the release as usual.
        if ((m->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ShiftModifier) {
            ConversionKind = 1;   // heights, whatever quantity the converter showed last
            ShowUnitConverter(Text2);
        }
    }
    return QDialog::eventFilter(watched, e);
}
