/*
 * Edits a track or a set of labels as rows of text, in the form in which they are loaded and
 * saved. List1 is the only store: header rows come first, then the points or labels. updatelist
 * copies the fields of the selected row into the frame, and an edit there rebuilds that row
 * through SetLine or SetLabel. EditorUpdating marks changes made by the code, so that they are not
 * taken for edits. New, load, save and delete go through updatefile, which refreshes everything;
 * picture windows add points through the WaypointEditor methods while
 * ObjectEditorState.AddingPoints is set.
 */
#include "tools/ui/objectwindow.h"
#include "platform/numbertext.h"

#include "network/netdraw.h"          // ClearPictureOverlays
#include "network/settings_vars.h"    // ObjectEditorState
#include "picture/picdoc.h"
#include "picture/ui/picwindow.h"
#include "platform/helpers.h"
#include "platform/numeric.h"
#include "render/overlays.h"
#include "runtime/commandindex.h"
#include "runtime/dialogs.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"
#include "terrain/pointelev.h"
#include "terrain/ui/cursorinfo_ui.h"
#include "tools/objectfile.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace objects;

namespace {

// Sets EditorUpdating for a scope and puts the old value back.
class Updating {
public:
    // Keeping the old value lets scopes nest: an inner one that ends leaves the flag true, where a
    // plain reset to false would expose the rest of the outer scope's changes to the edit
    // handlers.
    explicit Updating(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~Updating() { flag_ = old_; }
    Updating(const Updating&) = delete;
    Updating& operator=(const Updating&) = delete;

private:
    bool& flag_;
    bool old_;
};

// Empty or malformed text counts as 0. Code that has to tell that from a real 0, such as
// FieldBoxText, calls ReadNumber itself.
double NumberOf(const QString& text)
{
    double v = 0;
    return ReadNumber(text.trimmed(), v) ? v : 0;
}

// A position as its box shows it: the user's separator (the rows keep their ".").
QString NumberText(double v)
{
    return RegionalGeneralNumber(v, 15);
}

// A row's number field as its box shows it, the user's separator; a field that
// holds no number as it stands.
QString FieldBoxText(const QString& field)
{
    double v = 0;
    return ReadNumber(field.trimmed(), v) ? NumberText(v) : field;
}

// Handed to LoadObjectFile as its source of heights; a negative result of GetElevation becomes
// false, meaning no height.
bool GroundElevation(double lat, double lon, float& metres)
{
    return GetElevation(lat, lon, metres) >= 0;
}

template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace

frmObject::frmObject(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("frmObject"));
    setWindowTitle(QStringLiteral("Редактор об’єктів"));
    // Closing only hides the window: its rows survive and are there when it is shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* top = new QVBoxLayout(this);
    MenuBar = Named(new QMenuBar(this), "MenuBar");
    top->setMenuBar(MenuBar);
    mnuFile = Named(MenuBar->addMenu(QStringLiteral("&Файл")), "mnuFile");
    mnuNew = Named(mnuFile->addMenu(QStringLiteral("&Нове")), "mnuNew");
    mnuLine = Named(mnuNew->addAction(QStringLiteral("&Лінії")), "mnuLine");
    mnuLabel = Named(mnuNew->addAction(QStringLiteral("&Мітки")), "mnuLabel");
    mnuLoad = Named(mnuFile->addAction(QStringLiteral("&Завантажити")), "mnuLoad");
    mnuSave = Named(mnuFile->addAction(QStringLiteral("&Зберегти")), "mnuSave");
    mnuFile->addSeparator();
    mnuExit = Named(mnuFile->addAction(QStringLiteral("&Вихід")), "mnuExit");
    mnuDraw = Named(MenuBar->addAction(QStringLiteral("&Малюй")), "mnuDraw");

    auto* body = new QHBoxLayout;
    top->addLayout(body, 1);
    List1 = Named(new QListWidget(this), "List1");
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List1->setUniformItemSizes(true);
    List1->setMinimumWidth(300);
    body->addWidget(List1, 1);

    auto* side = new QVBoxLayout;
    body->addLayout(side);
    Label1 = Named(new QLabel(this), "Label1");
    Label1->setMinimumHeight(2 * fontMetrics().height() + 4);
    side->addWidget(Label1);
    Frame1 = Named(new QGroupBox(QStringLiteral("Лінії"), this), "Frame1");
    side->addWidget(Frame1);
    side->addStretch();

    BuildFrame();
    ConnectControls();

    // Loading: the objects folder, nothing to save yet, the frame empty.
    TranslateForm(this);
    ObjectFileName = ObjectsFolder(ObjectEditorState.ObjectDrive, ProgramFolder());
    // Besides blocking a save, the disabled entry is the sign that no object has been started or
    // loaded; the row-count handler in ConnectControls tests it, and updatefile enables it.
    mnuSave->setEnabled(false);
    Label1->clear();
    SetSwatch(Shape1, Shape1Color, 0);
    SetSwatch(Shape2, Shape2Color, 0xFFFFFF);
    updatelist();
    resize(640, 460);
}

frmObject::~frmObject() = default;

// The editing frame: the fields of a row, the colours, the label position and the
// buttons.
void frmObject::BuildFrame()
{
    auto* g = new QGridLayout(Frame1);
    const char* labelNames[4] = {"Label2_0", "Label2_1", "Label2_2", "Label2_3"};
    const char* textNames[4] = {"Text1_0", "Text1_1", "Text1_2", "Text1_3"};
    // Slot 2 holds the text of a label but the sequence code of a track point, and updatefile
    // changes its caption to match; slot 3, the altitude, is used for tracks only.
    const QString captions[4] = {QStringLiteral("Широта"), QStringLiteral("Довгота"), QStringLiteral("Текст"),
                                 QStringLiteral("Висота")};
    for (int i = 0; i < 4; ++i) {
        Label2[i] = Named(new QLabel(captions[i], Frame1), labelNames[i]);
        Text1[i] = Named(new QLineEdit(Frame1), textNames[i]);
        g->addWidget(Label2[i], i, 0);
        g->addWidget(Text1[i], i, 1, 1, 2);
    }
    Label4 = Named(new QLabel(QStringLiteral("Ширина"), Frame1), "Label4");
    Text2 = Named(NewNumberBox(Frame1, QStringLiteral("Text2"), 60), "Text2");
    g->addWidget(Label4, 4, 0);
    g->addWidget(Text2, 4, 1);
    Command1 = Named(new QPushButton(QStringLiteral("Колір"), Frame1), "Command1");
    Shape1 = Named(new QFrame(Frame1), "Shape1");
    Command2 = Named(new QPushButton(QStringLiteral("Колір фону"), Frame1), "Command2");
    Shape2 = Named(new QFrame(Frame1), "Shape2");
    for (QFrame* s : {Shape1, Shape2}) {
        s->setFrameShape(QFrame::Box);
        s->setMinimumSize(40, 20);
        // SetSwatch changes only the palette's Window colour, which a child widget fills its
        // background with only when this is on.
        s->setAutoFillBackground(true);
    }
    g->addWidget(Command1, 5, 0);
    g->addWidget(Shape1, 5, 1);
    g->addWidget(Command2, 6, 0);
    g->addWidget(Shape2, 6, 1);
    Check1 = NewCheck(Frame1, QStringLiteral("Check1"), QStringLiteral("Прозорий"));
    g->addWidget(Check1, 6, 2);

    Frame2 = Named(new QGroupBox(QStringLiteral("Позиція"), Frame1), "Frame2");
    auto* pos = new QGridLayout(Frame2);
    // Laid out as the places they mean: 2 top left, 1 top right, 4 centre,
    // 3 bottom left, 0 bottom right.
    const int cells[5][2] = {{2, 2}, {0, 2}, {0, 0}, {2, 0}, {1, 1}};
    // The index is itself the position number: updatelist reads it from field 5 of a label row and
    // SetLabel hands it to LabelRow. Reordering the buttons would change what existing labels
    // mean.
    for (int i = 0; i < 5; ++i) {
        Option1[i] = new QRadioButton(Frame2);
        Option1[i]->setObjectName(QStringLiteral("Option1_%1").arg(i));
        pos->addWidget(Option1[i], cells[i][0], cells[i][1]);
    }
    g->addWidget(Frame2, 7, 0, 1, 3);

    Command3 = Named(new QPushButton(QStringLiteral("Почати додавати"), Frame1), "Command3");
    Command4 = Named(new QPushButton(QStringLiteral("Видалити"), Frame1), "Command4");
    Command5 = Named(new QPushButton(QStringLiteral("Знайти наступну послідовність"), Frame1), "Command5");
    Command6 = Named(new QPushButton(QStringLiteral("Почати наступну послідовність"), Frame1), "Command6");
    Check2 = NewCheck(Frame1, QStringLiteral("Check2"), QStringLiteral("Пок. точки маршруту"));
    g->addWidget(Command3, 8, 0, 1, 3);
    g->addWidget(Command4, 9, 0, 1, 3);
    g->addWidget(Command5, 10, 0, 1, 3);
    g->addWidget(Command6, 11, 0, 1, 3);
    g->addWidget(Check2, 12, 0, 1, 3);
    for (QPushButton* b : {Command1, Command2, Command3, Command4, Command5, Command6})
        b->setAutoDefault(false);
}

void frmObject::ConnectControls()
{
    connect(mnuLine, &QAction::triggered, this, [this] { mnuLine_Click(); });
    connect(mnuLabel, &QAction::triggered, this, [this] { mnuLabel_Click(); });
    connect(mnuLoad, &QAction::triggered, this, [this] { mnuLoad_Click(); });
    connect(mnuSave, &QAction::triggered, this, [this] { mnuSave_Click(); });
    connect(mnuExit, &QAction::triggered, this, [this] { mnuExit_Click(); });
    connect(mnuDraw, &QAction::triggered, this, [this] { mnuDraw_Click(); });
    connect(List1, &QListWidget::itemSelectionChanged, this, [this] { List1_Click(); });
    // The summary's count follows the rows, however they come and go (a picture
    // adding points, a deletion), once a file is started or loaded.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(List1->model(), signal, this, [this] {
            // These model signals come even while EditorUpdating is set, which is how AddItem and
            // InsertItem keep the count right without calling updatefile.
            if (mnuSave->isEnabled())
                ShowSummary();
        });
    for (int i = 0; i < 4; ++i)
        connect(Text1[i], &QLineEdit::textChanged, this, [this, i] { Text1_Change(i); });
    connect(Text2, &QLineEdit::textChanged, this, [this] { Text2_Change(); });
    connect(Check1, &QCheckBox::toggled, this, [this] { Check1_Click(); });
    for (int i = 0; i < 5; ++i)
        connect(Option1[i], &QRadioButton::toggled, this, [this, i](bool on) {
            // Moving the choice toggles two buttons; only the one switched on should rebuild the
            // row.
            if (on)
                Option1_Click(i);
        });
    const std::pair<QPushButton*, void (frmObject::*)()> buttons[] = {
        {Command1, &frmObject::Command1_Click}, {Command2, &frmObject::Command2_Click},
        {Command3, &frmObject::Command3_Click}, {Command4, &frmObject::Command4_Click},
        {Command5, &frmObject::Command5_Click}, {Command6, &frmObject::Command6_Click},
    };
    for (const auto& [button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, [this, handler = handler] { (this->*handler)(); });
}

// ---- the rows

QStringList frmObject::Rows() const
{
    QStringList rows;
    rows.reserve(List1->count());
    for (int i = 0; i < List1->count(); ++i)
        rows << List1->item(i)->text();
    return rows;
}

// A missing row gives an empty field, so reading header row 4 of a short list yields 0 through
// NumberOf.
QString frmObject::getprm(int row, int n) const
{
    if (row < 0 || row >= List1->count())
        return {};
    return RowField(List1->item(row)->text(), n);
}

// Replaces every row without a refresh. While this runs ObjectKind may still be that of the
// previous object, and the new rows would be read with the wrong header size; callers set the kind
// and then call updatefile.
void frmObject::SetRows(const QStringList& rows)
{
    Updating u(EditorUpdating);
    List1->clear();
    List1->addItems(rows);
}

// True as soon as the header rows are there, even with no points, so that a picture window can add
// the first one.
bool frmObject::HasObject() const
{
    return List1->count() >= FirstDataRow(ObjectKind());
}

QModelIndex frmObject::RowIndex(int row) const
{
    // By row: looking an item up after rows were put in before it searches the list.
    return List1->model()->index(row, 0);
}

int frmObject::SelectedCount() const
{
    return int(SelectedRows().size());
}

// Colours are held with red in the lowest byte and blue in the third: 0x0000FF shows as red,
// 0xFF0000 as blue. Higher bits are cut off, and store is what the row builders later take.
void frmObject::SetSwatch(QFrame* swatch, quint32& store, quint32 color)
{
    store = color & 0xFFFFFFu;
    QPalette p = swatch->palette();
    p.setColor(QPalette::Window, QColor(int(store & 255), int((store >> 8) & 255), int((store >> 16) & 255)));
    swatch->setPalette(p);
}

// Selects one row alone, or none for a row outside the list. NoUpdate moves the current row
// without touching the selection, which the select call then sets. The refresh comes after the
// guarded block, because List1_Click does nothing while EditorUpdating is set.
void frmObject::MakeCurrent(int row)
{
    {
        Updating u(EditorUpdating);
        List1->clearSelection();
        if (row >= 0 && row < List1->count()) {
            List1->setCurrentRow(row, QItemSelectionModel::NoUpdate);
            List1->selectionModel()->select(RowIndex(row), QItemSelectionModel::Select);
            List1->scrollTo(RowIndex(row));
        } else {
            List1->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
        }
    }
    List1_Click();
}

// ---- WaypointEditor

int frmObject::WindowState() const
{
    return isMinimized() ? 1 : isMaximized() ? 2 : 0;
}

int frmObject::ListCount() const
{
    return List1->count();
}

QString frmObject::List(int index) const
{
    const QListWidgetItem* item = List1->item(index);
    return item ? item->text() : QString();
}

void frmObject::SetList(int index, const QString& text)
{
    if (QListWidgetItem* item = List1->item(index))
        item->setText(text);
}

// Adds without selecting the row or refreshing the frame, so a caller that wants the new point
// shown follows with SetSelected.
void frmObject::AddItem(const QString& text)
{
    {
        Updating u(EditorUpdating);
        List1->addItem(text);
    }
    KeepInFront();
}

void frmObject::InsertItem(int index, const QString& text)
{
    {
        Updating u(EditorUpdating);
        List1->insertItem(index, text);
    }
    KeepInFront();
}

bool frmObject::Selected(int index) const
{
    return index >= 0 && index < List1->count() && List1->selectionModel()->isSelected(RowIndex(index));
}

QList<int> frmObject::SelectedRows() const
{
    // From the selection's ranges: asking row by row costs a search of the ranges each.
    QList<int> rows;
    for (const QItemSelectionRange& r : List1->selectionModel()->selection())
        for (int row = r.top(); row <= r.bottom(); ++row)
            rows << row;
    // The ranges need not come in row order: 8-9 before 2-3 gives 8, 9, 2, 3. Command4_Click needs
    // ascending rows, and SelectedCount needs each row once.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Changes this one row and leaves the rest of the selection alone, unlike MakeCurrent. A caller
// that moves the selection has to deselect the old row too, or two are selected and the frame
// hides its fields.
void frmObject::SetSelected(int index, bool on)
{
    if (index < 0 || index >= List1->count())
        return;
    {
        Updating u(EditorUpdating);
        List1->selectionModel()->select(RowIndex(index),
                                        on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
        if (on) {
            // Selecting a row makes it the current one too.
            List1->setCurrentRow(index, QItemSelectionModel::NoUpdate);
            List1->scrollTo(RowIndex(index));
        }
    }
    List1_Click();
}

void frmObject::SetListIndex(int index)
{
    {
        Updating u(EditorUpdating);
        List1->setCurrentRow(index, QItemSelectionModel::NoUpdate);
    }
    List1_Click();
}

// Anything but kTrack counts as labels, so the code here has only two kinds to handle.
int frmObject::ObjectKind() const
{
    return ObjectEditorState.ObjectKind == kTrack ? kTrack : kLabels;
}

// ---- refreshing

void frmObject::updatefile()
{
    {
        Updating u(EditorUpdating);
        const int n = List1->count();
        if (ObjectKind() == kLabels) {
            ObjectCount = std::max(0, n - kLabelHeaderRows);
            Text2->hide();
            Label4->hide();
            Label2[2]->setText(QStringLiteral("Текст"));
            Frame2->setTitle(QStringLiteral("Позиція"));
        } else {
            ObjectCount = std::max(0, n - kTrackHeaderRows);
            // Header row 4 of a track holds the width in field 2 and the colour in field 3. The
            // colour is a decimal number here, while label rows keep theirs in hexadecimal.
            SetSwatch(Shape1, Shape1Color, quint32(CLng(NumberOf(getprm(4, 3)))));
            Shape2->hide();
            Command2->hide();
            SelectAllText(getprm(4, 2).trimmed(), Text2);
            Text2->show();
            Label4->show();
            Label2[2]->setText(QStringLiteral("Послідовність"));
            Label2[3]->setText(QStringLiteral("Висота") + (MetricUnits ? QStringLiteral("(m)") : QStringLiteral("(')")));
        }
        Frame2->hide();
        Label2[3]->hide();
        Text1[3]->hide();
        mnuSave->setEnabled(true);
        ShowSummary();
    }
    updatelist();
}

void frmObject::ShowSummary()
{
    // Counted again here because the row signals reach this method without updatefile. The Caption
    // property keeps the carriage return and line feed between file name and count, while the
    // label gets a line feed alone.
    ObjectCount = std::max(0, List1->count() - FirstDataRow(ObjectKind()));
    const QString caption = FileNameOfPath(ObjectFileName) + QStringLiteral("\r\n") + QString::number(ObjectCount) +
                            QStringLiteral(" шт.");
    Label1->setProperty("Caption", caption);
    Label1->setText(QString(caption).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void frmObject::KeepInFront()
{
    // raise() changes the stacking only and does not ask for the keyboard focus, so the user can
    // go on placing points in the picture.
    if (isVisible() && !isMinimized())
        raise();
}

void frmObject::updatelist()
{
    // Carried out of the guarded block, because ShowRowPosition processes pending events: an edit
    // arriving there while EditorUpdating was set would be dropped.
    float showLon = 0, showLat = 0;
    bool show = false;
    {
        // Filling the boxes sends textChanged. Without the guard the first box filled would
        // rebuild the row from the other boxes, which still hold the previous row's values.
        Updating u(EditorUpdating);
        const int n = List1->count();
        const bool labels = ObjectKind() == kLabels;
        if (labels) {
            Frame1->setTitle(QStringLiteral("Мітки"));
            Text2->hide();
            Label4->hide();
            Check2->hide();
        } else {
            Frame1->setTitle(QStringLiteral("Лінії"));
            Command1->show();
            Shape1->show();
            Text2->show();
            Label4->show();
            Check1->hide();
            Check2->show();
        }
        const int first = FirstDataRow(ObjectKind());
        ObjectCount = std::max(0, n - first);
        const int cur = List1->currentRow();
        const int selected = SelectedCount();
        const bool dataRow = cur >= first && cur < n;
        // Fields of a label row: 1 colour, 2 latitude, 3 longitude, 4 text, 5 position, 6
        // background. A track row has latitude, longitude, sequence code and altitude in 1 to 4.
        if (selected == 1 && dataRow) {
            if (labels) {
                SetSwatch(Shape1, Shape1Color, quint32(HexVal(getprm(cur, 1))));
                // -1 stands for no background. The swatch keeps its last colour then, and SetLabel
                // uses it again when the box is unticked.
                if (getprm(cur, 6) == QLatin1String("-1")) {
                    Check1->setChecked(true);
                } else {
                    SetSwatch(Shape2, Shape2Color, quint32(HexVal(getprm(cur, 6))));
                    Check1->setChecked(false);
                }
                Shape2->show();
                Check1->show();
                Command2->show();
                SelectAllText(getprm(cur, 4), Text1[2]);
                for (int i = 0; i < 4; ++i) {
                    Text1[i]->setVisible(i < 3);
                    Label2[i]->setVisible(i < 3);
                }
                const int position = int(NumberOf(getprm(cur, 5)));
                if (position >= 0 && position <= 4)
                    Option1[position]->setChecked(true);
                Frame1->setTitle(Frame1->title() + QStringLiteral(" # ") + QString::number(cur));
                Command5->hide();
                Command6->hide();
                Frame2->show();
            } else {
                SelectAllText(getprm(cur, 3), Text1[2]);
                SelectAllText(FieldBoxText(getprm(cur, 4)), Text1[3]);
                for (int i = 0; i < 4; ++i) {
                    Text1[i]->show();
                    Label2[i]->show();
                }
                // 5 is taken off for track points, so list row 6 is shown as # 1, while labels
                // show the list row itself.
                Frame1->setTitle(Frame1->title() + QStringLiteral(" # ") + QString::number(cur - 5));
                Command5->show();
                Command6->show();
                Frame2->hide();
            }
            SelectAllText(Text2->text(), Text2);
            const double lat = NumberOf(getprm(cur, labels ? 2 : 1));
            const double lon = NumberOf(getprm(cur, labels ? 3 : 2));
            SelectAllText(NumberText(lat), Text1[0]);
            SelectAllText(NumberText(lon), Text1[1]);
            Command1->show();
            Command3->show();
            Command4->show();
            Shape1->show();
            show = true;
            showLon = float(lon);
            showLat = float(lat);
        } else {
            for (int i = 0; i < 4; ++i) {
                Label2[i]->hide();
                Text1[i]->hide();
            }
            Command2->hide();
            Check1->hide();
            Shape1->hide();
            Shape2->hide();
            Frame2->hide();
            if (labels)
                Command1->hide();
            // With no single data row selected, adding can be started only while the object has
            // its header rows and no points.
            Command3->setVisible(n == first);
            Command5->hide();
            Command6->hide();
        }
        Command4->setVisible(selected >= 1 && dataRow);
        ShowAddingState();
        // Nothing to edit before a file is started or loaded.
        Frame1->setVisible(n > 0);
    }
    // The position on the status line and on every picture window.
    if (show)
        ShowRowPosition(showLon, showLat);
}

void frmObject::ShowRowPosition(float lon, float lat)
{
    ShowCursorInfo(lon, lat, false);
    // Every window scrolled and marked first, then one pass of the pending
    // events: each window repaints once, not once for the cross-hairs and again
    // for its scrolling, and not in every pass after it.
    bool any = false;
    for (PicDoc* d : PictureWindows())
        if (frmPic* w = WindowOf(d)) {
            ScrollToPosition(w, lat, lon, true);
            any = true;
        }
    if (any)
        QCoreApplication::processEvents();
}

// Both the list's signal and the methods that change the selection come through here. A method has
// to end its Updating scope first, or its refresh is lost.
void frmObject::List1_Click()
{
    if (!EditorUpdating)
        updatelist();
}

// ---- row builders

void frmObject::SetLine()
{
    const int cur = List1->currentRow();
    // A header row must not be overwritten by a point, nor a row of the other kind; and while
    // updatelist fills the boxes, they do not yet describe this row.
    if (EditorUpdating || ObjectKind() != kTrack || cur < kTrackHeaderRows || cur >= List1->count())
        return;
    const double lat = CheckRange(-90, 90, Text1[0]);
    const double lon = CheckRange(-180, 180, Text1[1]);
    const double code = CheckRange(0, 1, Text1[2]);
    const double altitude = CheckRange(-777, 29999, Text1[3]);
    List1->item(cur)->setText(TrackPointRow(lat, lon, code, altitude));
}

void frmObject::SetLabel()
{
    const int cur = List1->currentRow();
    if (EditorUpdating || ObjectKind() != kLabels || cur < kLabelHeaderRows || cur >= List1->count())
        return;
    const double lat = CheckRange(-90, 90, Text1[0]);
    const double lon = CheckRange(-180, 180, Text1[1]);
    // Position 0 is the fallback as well as the number of button 0, so the loop can start at 1.
    int position = 0;
    for (int i = 1; i <= 4; ++i)
        if (Option1[i]->isChecked()) {
            position = i;
            break;
        }
    const std::optional<quint32> background =
        Check1->isChecked() ? std::nullopt : std::optional<quint32>(Shape2Color);
    List1->item(cur)->setText(LabelRow(Shape1Color, lat, lon, Text1[2]->text(), position, background));
}

// ---- events

void frmObject::Text1_Change(int)
{
    if (ObjectKind() == kLabels)
        SetLabel();
    else
        SetLine();
}

void frmObject::Text2_Change()
{
    const double width = CheckRange(1, 9, Text2);
    if (EditorUpdating || ObjectKind() == kLabels || List1->count() <= 4)
        return;
    // The width belongs to the whole track and lives in header row 4, whichever point is selected.
    // The row is rewritten only if its field 1 is "0"; Command1_Click makes the same test before
    // changing the colour.
    if (getprm(4, 1) == QLatin1String("0"))
        List1->item(4)->setText(TrackLineWithWidth(List1->item(4)->text(), CLng(width)));
}

void frmObject::Check1_Click()
{
    SetLabel();
}

void frmObject::Option1_Click(int)
{
    SetLabel();
}

void frmObject::Command1_Click()
{
    // Stored first, because SetLabel and TrackLineWithColor are given Shape1Color. For a label the
    // colour changes the current row, for a track the header line shared by its points.
    SetSwatch(Shape1, Shape1Color, PickColor(this, Shape1Color));
    if (EditorUpdating)
        return;
    if (ObjectKind() == kLabels) {
        SetLabel();
    } else if (List1->count() > 4 && getprm(4, 1) == QLatin1String("0")) {
        List1->item(4)->setText(TrackLineWithColor(List1->item(4)->text(), Shape1Color));
    }
}

void frmObject::Command2_Click()
{
    SetSwatch(Shape2, Shape2Color, PickColor(this, Shape2Color));
    {
        // A chosen background ends the transparent state. The guard silences the box's own
        // handler, so the row is rebuilt once, by the SetLabel below.
        Updating u(EditorUpdating);
        Check1->setChecked(false);
    }
    SetLabel();
}

void frmObject::Command3_Click()
{
    ObjectEditorState.AddingPoints = !ObjectEditorState.AddingPoints;
    updatelist();
}

void frmObject::Command4_Click()
{
    ClearPictureOverlays();
    {
        Updating u(EditorUpdating);
        const int first = FirstDataRow(ObjectKind());
        const QList<int> selected = SelectedRows();
        // From the last row up, so that the remaining numbers stay right: taking row 6 first would
        // turn row 8 into row 7. Header rows are skipped even if selected. takeItem gives up
        // ownership, hence the delete.
        for (auto i = selected.rbegin(); i != selected.rend(); ++i)
            if (*i >= first)
                delete List1->takeItem(*i);
    }
    updatefile();
}

void frmObject::Command5_Click()
{
    if (ObjectKind() != kTrack)
        return;
    const int cur = List1->currentRow();
    // A result outside the list, such as -1, clears the selection in MakeCurrent.
    MakeCurrent(NextSequenceStart(Rows(), cur));
}

void frmObject::Command6_Click()
{
    NewSequence = true;
}

// ---- menus

void frmObject::StartNew(const QStringList& rows, int kind, const char* name)
{
    // The rows, name and kind must be in place before updatefile, which reads all three. Adding is
    // on at once, and nothing is written under this name here: it is what the save dialog will
    // offer.
    SetRows(rows);
    ObjectFileName = ObjectsFolder(ObjectEditorState.ObjectDrive, ProgramFolder()) + QString::fromLatin1(name);
    ObjectEditorState.ObjectKind = qint16(kind);
    ObjectEditorState.AddingPoints = true;
    updatefile();
    ClearPictureOverlays();
}

void frmObject::mnuLine_Click()
{
    // Set before StartNew, since updatefile puts the unit into the altitude caption.
    MetricUnits = true;
    StartNew(NewTrackRows(QDateTime::currentDateTime()), kTrack, kNewTrackName);
}

void frmObject::mnuLabel_Click()
{
    StartNew(NewLabelRows(), kLabels, kNewLabelName);
}

void frmObject::mnuLoad_Click()
{
    const QString path = ShowOpenDialog(this, ObjectFileName, QStringLiteral("Об'єктний файл (PLT DAT KML)"),
                                        QStringLiteral("*.plt;*.dat;*.kml"),
                                        QStringLiteral("Завантажити об’єктний файл"), QString());
    if (path.isEmpty())
        return;
    // The folder is remembered and adding stops before the file is read, so both hold even if
    // loading fails; updatelist then corrects the button's caption.
    ObjectEditorState.ObjectDrive = FolderOfPath(path);
    ObjectEditorState.AddingPoints = false;
    const LoadOutcome got = LoadObjectFile(path, GroundElevation);
    if (!got.ok) {
        // The rows in the editor stay as they were.
        if (got.clearName)
            ObjectFileName.clear();
        updatelist();
        MsgBoxU(got.message, 48);
        return;
    }
    SetRows(got.object.rows);
    ObjectEditorState.ObjectKind = qint16(got.object.kind);
    MetricUnits = got.object.metric;
    ObjectFileName = got.object.fileName;
    updatefile();
    // Capped at the last row; an empty list gives -1, which selects nothing.
    MakeCurrent(std::min(got.object.selectRow, List1->count() - 1));
}

void frmObject::mnuSave_Click()
{
    const bool labels = ObjectKind() == kLabels;
    const QString start = ObjectFileName.isEmpty() ? ObjectsFolder(ObjectEditorState.ObjectDrive, ProgramFolder())
                                                   : ObjectFileName;
    const QString path =
        ShowSaveDialog(this, start, labels ? QStringLiteral("Файл міток (DAT)") : QStringLiteral("Файл ліній (PLT)"),
                       labels ? QStringLiteral("*.dat") : QStringLiteral("*.plt"),
                       QStringLiteral("Зберегти об’єктний файл"), labels ? QStringLiteral("dat") : QStringLiteral("plt"));
    if (path.isEmpty())
        return;
    // Taken over whether or not the write succeeds, so a second attempt starts from the same name.
    // The message comes after updatefile, when the window already shows that name.
    ObjectFileName = path;
    ObjectEditorState.ObjectDrive = FolderOfPath(path);
    QString error;
    const bool saved = SaveObject(path, ObjectKind(), Rows(), &error);
    updatefile();
    if (!saved)
        MsgBoxU(QStringLiteral("Не вдалося зберегти файл %1:\r\n%2\r\nПопередній вміст файлу залишився без змін.")
                    .arg(path, error),
                48);
}

void frmObject::mnuDraw_Click()
{
    if (RunLevel >= 1 || List1->count() == 0)
        return;
    OperationScope op(OperationCode::DrawMap);
    ClearPictureOverlays();
    // Without an active picture window the earlier SourcePicture is used; it may be null, which is
    // checked before drawing.
    if (auto* pic = qobject_cast<frmPic*>(ActiveChildWindow()))
        SourcePicture = pic;
    const int kind = ObjectKind();
    // The rows are drawn through a temporary file, so unsaved edits show on the picture and the
    // user's own file is left alone.
    const QString temp = TempFileName(kind == kLabels ? QStringLiteral("dat") : QStringLiteral("plt"));
    if (temp.isEmpty())
        return;
    if (SaveObject(temp, kind, Rows()) && SourcePicture) {
        QString pattern = temp;
        DrawObjectFiles(SourcePicture, pattern, false, std::int16_t(kind == kTrack && Check2->isChecked() ? 1 : 0));
    }
    op.End();
    QFile::remove(temp);
}

void frmObject::mnuExit_Click()
{
    close();
}

void frmObject::ShowAddingState()
{
    Command3->setText(ObjectEditorState.AddingPoints ? QStringLiteral("Припинити додавати")
                                                     : QStringLiteral("Почати додавати"));
}

void frmObject::closeEvent(QCloseEvent* e)
{
    // Adding stops whatever the answer, and the button says so: also in a window
    // whose close was agreed to and that is put back later (a cancelled command
    // after the menu that closed it).
    ObjectEditorState.AddingPoints = false;
    ShowAddingState();
    // Any answer but 6 keeps the window open, with the frame refreshed to match the stopped
    // adding. On 6 the window is only hidden and the rows stay.
    if (MsgBoxU(QStringLiteral("Закрити редактор об’єктів"), 36) != 6) {
        e->ignore();
        updatelist();
        RunLevel = 0;   // a drawing under way stops
        return;
    }
    e->accept();
}

void frmObject::keyPressEvent(QKeyEvent* e)
{
    // Through close(), so Escape asks the same question as the other ways of closing.
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}
