/*
 * Builds the controls of the "Системи" page and ties them to the page logic in
 * syspage::SystemsPage, which reaches the widgets only through callbacks. An edit runs from a
 * box's textChanged signal to a handler of that logic, while selecting a row in List5 fills the
 * boxes from the stored record. Below the boxes, Combo6 picks one of the numbered library files,
 * Combo1 offers its records, and two buttons add or remove one and then reload the list.
 * RegisterSystemsPage has to run before a window is built; BuildPage then has to come before the
 * other hooks, which look the page up by object name and do nothing until it exists.
 */
#include "editors/nets/ui/systemspage.h"

#include "editors/nets/netedit.h"
#include "editors/nets/radiosys.h"
#include "editors/nets/ui/frmnet.h"
#include "geo/unitconversion.h"
#include "network/netmodel.h"
#include "network/settings_vars.h"
#include "radio/antenna.h"
#include "radio/linkstate.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// Returns the widget with its own type, so creating, naming and placing it fit in one assignment.
// Coordinates are relative to the parent; the page uses no layout.
template <typename T>
T* Place(T* w, const char* name, int x, int y, int width, int height)
{
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(x, y, width, height);
    return w;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w, const QString& tip = {})
{
    auto* l = Place(new QLabel(text, parent), name, x, y, w, 22);
    if (!tip.isEmpty())
        l->setToolTip(tip);
    return l;
}

QLineEdit* MakeBox(QWidget* parent, const char* name, int x, int y, int w = 130)
{
    return Place(new QLineEdit(parent), name, x, y, w, 24);
}

// A value shown in a box: selected whole in the box that has the focus, so typing
// replaces it; the other boxes show theirs unselected (a box entered later selects
// its text as it is entered), so one box of the page shows a selection at a time.
void ShowValue(const QString& t, QLineEdit* e)
{
    SelectAllText(t, e);
    if (!e->hasFocus())
        e->deselect();
}

// The lambdas hold the bare pointer, so a Box may be used only while its line edit lives. setText
// leaves the selection to Qt, while showText goes through ShowValue.
syspage::Box BoxOf(QLineEdit* e)
{
    syspage::Box b;
    b.text = [e] { return e->text(); };
    b.setText = [e](const QString& t) { e->setText(t); };
    b.showText = [e](const QString& t) { ShowValue(t, e); };
    b.setRed = [e](bool red) { MarkBoxValue(e, red); };
    // The text colour itself is the flag: only exactly (255, 0, 0) reads as red, so MarkBoxValue
    // and this test must agree on the shade.
    b.red = [e] { return e->palette().color(QPalette::Text) == QColor(255, 0, 0); };
    return b;
}

QStringList Entries(const QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

}  // namespace

// Needs tabframe[3], Label18 and List5 to exist already. The window is the QObject parent and so
// deletes this object.
SystemsPageControls::SystemsPageControls(frmNet* w) : QObject(w), window(w)
{
    // SystemsPageOf finds the page by this name; change both together.
    setObjectName(QStringLiteral("SystemsPage"));
    QWidget* f = w->tabframe[3];
    // Label18 (the threshold caption) belongs to the window.
    Label11 = MakeLabel(f, "Label11", QStringLiteral("Назва радіосистеми"), 8, 40, 200);
    Text10 = MakeBox(f, "Text10", 210, 40, 280);
    Text10->setToolTip(QStringLiteral("До 30 символів"));
    Label15 = MakeLabel(f, "Label15", QStringLiteral("Потужність передавача (Вт)"), 8, 74, 200,
                        QStringLiteral("Від 1,0E-12 до 1,0E+6 Вт"));
    Text12 = MakeBox(f, "Text12", 210, 74);
    Text21 = MakeBox(f, "Text21", 350, 74, 80);
    Label22 = MakeLabel(f, "Label22", QStringLiteral("(dBm)"), 436, 74, 60, QStringLiteral("Від -90 до 90 дБм"));
    w->Label18->setGeometry(8, 108, 200, 22);
    w->Label18->setToolTip(QStringLiteral("Від 0,01 до 2000 мікровольт"));
    Text13 = MakeBox(f, "Text13", 210, 108);
    Text22 = MakeBox(f, "Text22", 350, 108, 80);
    Label9 = MakeLabel(f, "Label9", QStringLiteral("(dBm)"), 436, 108, 60, QStringLiteral("Від -147 до -40,98 дБм"));
    Label16 = MakeLabel(f, "Label16", QStringLiteral("Втрати в лінії (дБ)"), 8, 142, 200, QStringLiteral("Від 0 до 500 дБ"));
    Text14 = MakeBox(f, "Text14", 210, 142);
    Label25 = MakeLabel(f, "Label25", QStringLiteral("( Кабель + порожнини + роз'єми )"), 350, 142, 300);
    Label29 = MakeLabel(f, "Label29", QStringLiteral("Тип антени"), 8, 176, 200);
    Combo4 = Place(new QComboBox(f), "Combo4", 210, 176, 220, 24);
    Command9 = Place(new QPushButton(QStringLiteral("Вигляд"), f), "Command9", 436, 175, 90, 26);
    // Push buttons in a QDialog are auto-default, so Enter typed in a box could press one of them;
    // the two library buttons below are set the same way.
    Command9->setAutoDefault(false);
    Label17 = MakeLabel(f, "Label17", QStringLiteral("Підсилення антени (дБі)"), 8, 210, 200,
                        QStringLiteral("Від -50 до 100 дБі"));
    Text15 = MakeBox(f, "Text15", 210, 210);
    Text23 = MakeBox(f, "Text23", 350, 210, 80);
    Label27 = MakeLabel(f, "Label27", QStringLiteral("(dBd)"), 436, 210, 60, QStringLiteral("Від -52 до 97 дБд"));
    Label19 = MakeLabel(f, "Label19", QStringLiteral("Висота антени (м)"), 8, 244, 200, QStringLiteral("Від 0,5 до 2999 м"));
    Text16 = MakeBox(f, "Text16", 210, 244);
    Label26 = MakeLabel(f, "Label26", QStringLiteral("(Над землею)"), 350, 244, 200);
    Label23 = MakeLabel(f, "Label23", QStringLiteral("Згасання у дод.кабелі(дБ/м)"), 8, 278, 200,
                        QStringLiteral("Від 0 до 1000 дБ/м"));
    Text19 = MakeBox(f, "Text19", 210, 278);
    Label24 = MakeLabel(f, "Label24", QStringLiteral("(Якщо висота антени інша)"), 350, 278, 250);

    // Both lists start empty: Combo6 is filled by the FillLibraryNumbers hook, Combo1 by
    // SetRadioSysDat.
    Combo6 = Place(new QComboBox(f), "Combo6", 8, 340, 70, 24);
    Combo1 = Place(new QComboBox(f), "Combo1", 84, 340, 566, 24);
    Command7 = Place(new QPushButton(QStringLiteral("Додати до radiosys.dat"), f), "Command7", 84, 372, 280, 28);
    Command8 = Place(new QPushButton(QStringLiteral("Видалити з radiosys.dat"), f), "Command8", 370, 372, 280, 28);
    Command7->setAutoDefault(false);
    Command8->setAutoDefault(false);

    // ---- the page's logic on these boxes ----
    page.Text10 = BoxOf(Text10);
    page.Text12 = BoxOf(Text12);
    page.Text13 = BoxOf(Text13);
    page.Text14 = BoxOf(Text14);
    page.Text15 = BoxOf(Text15);
    page.Text16 = BoxOf(Text16);
    page.Text19 = BoxOf(Text19);
    page.Text21 = BoxOf(Text21);
    page.Text22 = BoxOf(Text22);
    page.Text23 = BoxOf(Text23);
    page.antennaEntries = [this] { return Entries(Combo4); };
    page.antennaIndex = [this] { return Combo4->currentIndex(); };
    page.selectAntenna = [this](int i) {
        const QSignalBlocker block(Combo4);
        Combo4->setCurrentIndex(i);
    };
    // Rows count from 0 and systems from 1; with no row selected, currentRow() is -1 and this
    // gives 0.
    page.selectedSystem = [this] { return window->List5->currentRow() + 1; };
    // System s stands at row s - 1 both in List5 and in the membership page's Combo3, so system 3
    // renames row 2 in each.
    page.renameRows = [this](int s) {
        const QString name = RadioSystems(s).name.trimmed();
        SetListItemU(window->List5, s - 1, name);
        SetListItemU(window->Combo3, s - 1, name);
    };
    page.updateheight = [this] { window->updateheight(); };

    using P = syspage::SystemsPage;
    // textChanged also fires for text set by code, not just typed, so filling the boxes runs these
    // handlers too. ShowSelectedSystem has to allow for that.
    auto onChange = [this](QLineEdit* e, void (P::*handler)()) {
        connect(e, &QLineEdit::textChanged, this, [this, handler] { (page.*handler)(); });
    };
    // Connected after every Box and callback of the page is bound, so no handler runs on an
    // unbound one.
    onChange(Text10, &P::Text10Changed);
    onChange(Text12, &P::Text12Changed);
    onChange(Text13, &P::Text13Changed);
    onChange(Text14, &P::Text14Changed);
    onChange(Text15, &P::Text15Changed);
    onChange(Text16, &P::Text16Changed);
    onChange(Text19, &P::Text19Changed);
    onChange(Text21, &P::Text21Changed);
    onChange(Text22, &P::Text22Changed);
    onChange(Text23, &P::Text23Changed);
    // activated fires only on a user's choice, so selecting an entry from code does not count as
    // choosing an antenna.
    connect(Combo4, &QComboBox::activated, this, [this] { page.Combo4Chosen(); });
    connect(Command9, &QPushButton::clicked, this, [this] { View(); });
    connect(Combo6, &QComboBox::activated, this, [this](int i) { SetRadioSysDat(i); });
    connect(Combo1, &QComboBox::activated, this, [this](int i) { Combo1Chosen(i); });
    connect(Command7, &QPushButton::clicked, this, [this] { AddShownSystem(); });
    connect(Command8, &QPushButton::clicked, this, [this] { RemoveShownSystem(); });
    // currentRowChanged covers the keyboard and selection from code; itemClicked adds a click on
    // the row that is already current, which changes no row.
    connect(w->List5, &QListWidget::currentRowChanged, this, [this] { ShowSelectedSystem(); });
    connect(w->List5, &QListWidget::itemClicked, this, [this] { ShowSelectedSystem(); });
    Text16->installEventFilter(this);
    Text19->installEventFilter(this);
}

// Shift and a click, without Ctrl or Alt, opens the unit converter for the antenna height or the
// cable loss box. ConversionKind is set before the converter is shown. The event still goes on to
// the box.
bool SystemsPageControls::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease && (watched == Text16 || watched == Text19)) {
        auto* m = static_cast<QMouseEvent*>(e);
        const auto mods = m->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (mods == Qt::ShiftModifier) {
            ConversionKind = watched == Text16 ? 1 : 3;
            ShowUnitConverter(static_cast<QLineEdit*>(watched));
        }
    }
    return QObject::eventFilter(watched, e);
}

void SystemsPageControls::ShowSelectedSystem()
{
    const int row = window->List5->currentRow();
    if (row < 0)
        return;
    // Showing is no edit. Each box's handler stores what it reads back, and the
    // boxes show rounded values (the threshold in microvolts to 4 decimals, the
    // name trimmed): the record stays as it was, each value changing only when its
    // box is edited.
    const int s = row + 1;
    // Copies are taken before ShowSystem and put back after it. A threshold of 0.12346 microvolts
    // shows as 0.1235, and the handler would store that rounded value. The two arrays are checked
    // separately; a default made for an index out of bounds is never written back.
    const SystemRecord kept = RadioSystems.InBounds(s) ? RadioSystems(s) : SystemRecord{};
    const float keptCable = SystemCableLoss.InBounds(s) ? SystemCableLoss(s) : 0.0f;
    page.ShowSystem(s);
    if (RadioSystems.InBounds(s))
        RadioSystems(s) = kept;
    if (SystemCableLoss.InBounds(s))
        SystemCableLoss(s) = keptCable;
    // With no row selected the early return leaves this at the system shown last.
    NetWindowSystem = int16_t(row + 1);
}

// Makes library file number index the current one and rebuilds captions and pick list from it.
// Also serves as the refresh after adding or removing a record.
void SystemsPageControls::SetRadioSysDat(int index)
{
    // 1. The designed captions, once.
    if (!captionsKept) {
        // Each call builds the captions from these kept texts; starting from the shown caption
        // would work the previous file name in again. The first call comes during loading, after
        // translation, so the translated texts are kept.
        LibraryCaptions[0] = GetCaptionU(Command7);
        LibraryCaptions[1] = GetCaptionU(Command8);
        captionsKept = true;
    }
    // 2.-3.
    index = std::clamp(index, 0, 99);
    // The number is already clamped (120 becomes 99, -1 becomes 0); choosing, adding and removing
    // records all take their file from here.
    RadioSysFileIndex = int16_t(index);
    // Brings Combo6 in line when the call comes from code. Row and file number are the same; the
    // count check skips a list not yet filled.
    if (Combo6->currentIndex() != index && index < Combo6->count()) {
        const QSignalBlocker block(Combo6);
        Combo6->setCurrentIndex(index);
    }
    LibraryFileName = radiosys::LibraryFileName(index);
    // 4.
    SetCaptionU(Command7, radiosys::LibraryCaption(LibraryCaptions[0], LibraryFileName));
    SetCaptionU(Command8, radiosys::LibraryCaption(LibraryCaptions[1], LibraryFileName));
    // 5.-8. The pick list: the prompt, then the names in file order.
    QString unread;
    // A read problem is reported through unread, and the list is still built from whatever lines
    // came back.
    const QStringList names =
        radiosys::PickNames(radiosys::ReadLines(radiosys::ReadPath(radiosys::CurrentPlace(), index), &unread));
    if (!unread.isEmpty())
        MsgBoxU(unread, 48);
    const QSignalBlocker block(Combo1);
    Combo1->clear();
    // The prompt takes entry 0, so names start at entry 1, which Combo1Chosen relies on.
    AddItemU(Combo1, radiosys::PickPrompt(LibraryFileName, names));
    for (const QString& n : names)
        AddItemU(Combo1, n);
    Combo1->setCurrentIndex(0);
}

// Reads the file again and looks the record up by its shown name, so an entry no longer in the
// file changes nothing.
void SystemsPageControls::Combo1Chosen(int entry)
{
    if (entry >= 1) {
        const QStringList lines =
            radiosys::ReadLines(radiosys::ReadPath(radiosys::CurrentPlace(), RadioSysFileIndex));
        if (const auto r = radiosys::FindRecord(lines, Combo1->itemText(entry)))
            page.ApplyRecord(*r);
    }
    // Back to the prompt whether or not a record was applied: Combo1 works as a menu and does not
    // show the system's state.
    const QSignalBlocker block(Combo1);
    Combo1->setCurrentIndex(0);
}

// Adds the record as the boxes show it, not as stored in RadioSystems. Reading and writing may use
// different paths, both derived from the one place taken here.
void SystemsPageControls::AddShownSystem()
{
    const radiosys::Place place = radiosys::CurrentPlace();
    QString line;
    QString error;
    const radiosys::AddResult r = radiosys::AddRecord(radiosys::ReadPath(place, RadioSysFileIndex),
                                                      radiosys::WritePath(place, RadioSysFileIndex), page.Shown(),
                                                      &line, &error);
    if (r == radiosys::AddResult::Duplicate)
        MsgBoxU(radiosys::DuplicateMessage(line), 48);
    else if (r == radiosys::AddResult::Failed && !error.isEmpty())
        MsgBoxU(error, 48);
    // Reloads after success and failure alike, so the pick list follows the file.
    SetRadioSysDat(RadioSysFileIndex);
}

// The record to remove is named by the text in Text10, since Combo1 is back at its prompt by then.
void SystemsPageControls::RemoveShownSystem()
{
    const radiosys::Place place = radiosys::CurrentPlace();
    QString error;
    if (!radiosys::RemoveRecord(radiosys::ReadPath(place, RadioSysFileIndex),
                                radiosys::WritePath(place, RadioSysFileIndex), Text10->text(), &error)
        && !error.isEmpty())
        MsgBoxU(error, 48);
    SetRadioSysDat(RadioSysFileIndex);
}

void SystemsPageControls::View()
{
    const syspage::ViewRequest v = page.View();
    NetPatternRequest r;
    r.File = v.file;
    r.ViewAzimuth = v.viewAzimuth;
    r.ViewElevation = 0;
    r.Tilt = v.tilt;
    // Without a gain from the page, the gain of the last link result stands in.
    r.AntennaGain = v.gain.value_or(LinkResults.PathGainA);
    r.CoverageAzimuth = v.antennaAzimuth;
    ApplyPatternRequest(r);
    if (NetEditorHooks.ShowPatternViewer)
        NetEditorHooks.ShowPatternViewer(r, window);
}

// Null for a null window or before BuildPage has run; callers must check. Searching direct
// children is enough because the window itself is the page's parent.
SystemsPageControls* SystemsPageOf(frmNet* w)
{
    return w ? w->findChild<SystemsPageControls*>(QStringLiteral("SystemsPage"), Qt::FindDirectChildrenOnly) : nullptr;
}

void SetRadioSysDat(frmNet* w, int index)
{
    if (SystemsPageControls* p = SystemsPageOf(w))
        p->SetRadioSysDat(index);
}

// The hooks capture nothing and look the page up on each call, so one registration serves every
// window opened later.
void RegisterSystemsPage()
{
    NetSystemsPage.BuildPage = [](frmNet* w) { new SystemsPageControls(w); };
    NetSystemsPage.FillAntennaList = [](frmNet* w) {
        SystemsPageControls* p = SystemsPageOf(w);
        if (!p)
            return;
        // Fills without clearing, so it expects a new, empty list. With no antennas the index
        // stays -1.
        const QSignalBlocker block(p->Combo4);
        FillAntennaList([p](const QString& name) { AddItemU(p->Combo4, name); });
        p->Combo4->setCurrentIndex(p->Combo4->count() > 0 ? 0 : -1);
    };
    NetSystemsPage.FillLibraryNumbers = [](frmNet* w) {
        SystemsPageControls* p = SystemsPageOf(w);
        if (!p)
            return;
        const QSignalBlocker block(p->Combo6);
        // Padded to two digits, so 7 becomes "07"; the order makes each row equal its file number.
        for (int i = 0; i <= 99; ++i)
            AddItemU(p->Combo6, QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
    };
    NetSystemsPage.LoadLibraryFile = [](frmNet* w) { SetRadioSysDat(w, RadioSysFileIndex); };
    // The dBm and dBd boxes, trimmed (selected in the box with the focus). A refresh is no edit: power,
    // threshold and gain are never derived again from these rounded boxes (they
    // were, from the very text shown, when the box was edited).
    NetSystemsPage.RefreshSystemFields = [](frmNet* w) {
        SystemsPageControls* p = SystemsPageOf(w);
        if (!p)
            return;
        for (QLineEdit* box : {p->Text21, p->Text22, p->Text23}) {
            // Keeps a text change made by ShowValue from reaching the handlers of these boxes.
            const QSignalBlocker quiet(box);
            ShowValue(box->text(), box);
        }
    };
}
