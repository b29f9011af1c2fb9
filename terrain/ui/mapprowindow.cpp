/*
 * Lets the user choose the centre, size and source rows of a map, previews the result and starts
 * its extraction. Box edits pass through range checks into DialogMapRecord, MapWidth and
 * MapHeight, while buttons change the record first and call updatefields to rewrite the boxes;
 * both ways end in updatesize, which recomputes the preview. Command5_Click packs the values into
 * a request and runs MapExtraction with the callbacks from ProgramMapExtractionSteps. One window
 * exists at a time, tracked by MapPropertiesWindow, and the free functions show it modal or
 * modeless.
 */
#include "terrain/ui/mapprowindow.h"
#include "network/ui/namelists.h"
#include "platform/numbertext.h"
#include "runtime/ui/uitext_widgets.h"

#include "geo/coordgrid.h"
#include "geo/unitconversion.h"
#include "network/netmodel.h"
#include "network/netservices.h"
#include "picture/keptviews.h"
#include "picture/openpicture.h"
#include "picture/ui/picwindow.h"
#include "render/drawmap.h"
#include "terrain/palette.h"
#include "runtime/commandindex.h"
#include "runtime/dialogs.h"
#include "runtime/ui/fittexts.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/windowplace.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"
#include "terrain/landcover.h"
#include "terrain/maphooks.h"
#include "geo/coordtext.h"
#include "terrain/maptools.h"
#include "terrain/ui/services.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <memory>
#include <optional>

// The window deletes itself on closing, and the QPointer then turns null, which makes
// LoadMapProperties create a new one.
QPointer<frmMapPro> MapPropertiesWindow;

namespace {

// Room under Label10, twips, and the twips of one pixel.
constexpr int kLabel10MarginTwips = 120;
constexpr int kTwipsPerPixel = 15;

// The position in this list is the type number kept in ElevationSources and sent in the extraction
// request, so reordering the items would change what stored rows mean.
const char* const kSourceItems[6] = {"Жодного", "SRTM", "DTED", "GTOPO30", "TW", "BIL"};

QLabel* Caption(QWidget* parent, const char* text, int x, int y, int w = 140)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setGeometry(x, y, w, 20);
    return l;
}

QLineEdit* Box(QWidget* parent, const char* name, int x, int y, int w = 90)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(x, y, w, 22);
    return e;
}

QPushButton* Button(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h = 26)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, y, w, h);
    return b;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* text, int x, int y, int w = 290)
{
    auto* c = new QCheckBox(QString::fromUtf8(text), parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(x, y, w, 22);
    return c;
}

}  // namespace

// Build must come first, because Form_Load fills the controls it creates. The signals are
// connected by then, so a box filled during loading can already run its change handler.
frmMapPro::frmMapPro(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("frmMapPro"));
    setAttribute(Qt::WA_DeleteOnClose);
    Build();
    Form_Load();
}

void frmMapPro::Build()
{
    resize(800, 440);
    // Left: the centre and the size.
    Caption(this, "Довгота", 10, 10, 80);
    Text1 = Box(this, "Text1", 90, 10);
    Caption(this, "Широта", 10, 38, 80);
    Text2 = Box(this, "Text2", 90, 38);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(10, 66, 290, 20);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(10, 86, 290, 20);
    Command4 = Button(this, "Command4", "Введіть широту і довготу або", 10, 110, 290);
    Command3 = Button(this, "Command3", "Взяти позицію курсору", 10, 140, 290);
    Command2 = Button(this, "Command2", "Виберіть місто", 10, 170, 290);
    Combo2 = new QComboBox(this);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setGeometry(10, 200, 290, 24);
    Command1 = Button(this, "Command1", "Карта світу", 10, 230, 290);
    Caption(this, "Ширина (пікселі)", 10, 270);
    Text3 = Box(this, "Text3", 160, 270);
    Caption(this, "Висота (пікселі)", 10, 298);
    Text4 = Box(this, "Text4", 160, 298);
    Label14 = new QLabel(QStringLiteral("ПОПЕРЕДЖЕННЯ > 2000 пікселів!"), this);
    Label14->setObjectName(QStringLiteral("Label14"));
    Label14->setGeometry(10, 324, 290, 20);
    Label14->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    Caption(this, "Ширина (км)", 10, 348);
    Text5 = Box(this, "Text5", 160, 348);
    // The width in kilometres is only an output of updatesize; the user sets the height in Text6
    // and the width follows from the preview.
    Text5->setEnabled(false);
    Caption(this, "Висота (км)", 10, 376);
    Text6 = Box(this, "Text6", 160, 376);

    // Middle: the source rows, row 4 on top.
    Caption(this, "Верхній шар", 320, 10);
    // Rows are placed from the highest index down: row 4 gets y = 34 and row 0 gets y = 34 + 4 *
    // 30 = 154, just above the bottom-layer caption at 184.
    for (int i = 4; i >= 0; --i) {
        const int y = 34 + (4 - i) * 30;
        Combo1[size_t(i)] = new QComboBox(this);
        Combo1[size_t(i)]->setObjectName(QStringLiteral("Combo1_%1").arg(i));
        Combo1[size_t(i)]->setGeometry(320, y, 90, 24);
        Text7[size_t(i)] = Box(this, "Text7", 415, y, 120);
        // Box gave all five the same object name; the index makes each one distinct.
        Text7[size_t(i)]->setObjectName(QStringLiteral("Text7_%1").arg(i));
        Text7[size_t(i)]->setToolTip(QStringLiteral("Диск чи шлях"));
        Command7[size_t(i)] = Button(this, "Command7", "Огляд…...", 540, y, 80, 24);
        Command7[size_t(i)]->setObjectName(QStringLiteral("Command7_%1").arg(i));
        connect(Command7[size_t(i)], &QPushButton::clicked, this, [this, i] { Command7_Click(i); });
    }
    Caption(this, "Нижній шар", 320, 184);
    Check2 = Check(this, "Check2", "Ігнорувати відсутні файли", 320, 212);
    Caption(this, "Ініціалізувати таблицю висот (м)", 320, 240, 210);
    Text8 = Box(this, "Text8", 535, 240, 85);
    Check1 = Check(this, "Check1", "Підлаштувати висоту станцій", 320, 270);
    Check3 = Check(this, "Check3", "Об’єднати зображення", 320, 296);
    Check4 = Check(this, "Check4", "У сірих відтінках", 320, 322);
    Command5 = Button(this, "Command5", "Видобути", 320, 360, 140, 30);
    Command6 = Button(this, "Command6", "Скасувати", 480, 360, 140, 30);

    // Right: the corners and the resolution.
    Label10 = new QLabel(this);
    Label10->setObjectName(QStringLiteral("Label10"));
    Label10->setGeometry(640, 10, 150, 20);
    Label10->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
    connect(Text2, &QLineEdit::textChanged, this, [this] { Text2_Change(); });
    connect(Text3, &QLineEdit::textChanged, this, [this] { Text3_Change(); });
    connect(Text4, &QLineEdit::textChanged, this, [this] { Text4_Change(); });
    connect(Text6, &QLineEdit::textChanged, this, [this] { Text6_Change(); });
    connect(Text8, &QLineEdit::textChanged, this, [this] { Text8_Change(); });
    // The activated signal comes only from a choice by the user, so the setCurrentIndex(0) calls
    // in this class do not run Combo2_Click.
    connect(Combo2, &QComboBox::activated, this, [this](int k) { Combo2_Click(k); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    // The filter lets eventFilter see mouse clicks on these two boxes, which open the unit
    // converter when Shift is held.
    Text6->installEventFilter(this);
    Text8->installEventFilter(this);
}

void frmMapPro::Form_Load()
{
    TranslateForm(this);
    SetCaptionU(this, MapPropertiesCaption(MapFileName));
    // The window edits this copy, so leaving through Cancel keeps MapRecord as it was.
    DialogMapRecord = MapRecord;
    // The grid reports its highest index, so one is added to get a count: an upper index of 599
    // gives a width of 600.
    MapWidth = int16_t(ElevationGrid.UpperX() + 1);
    MapHeight = int16_t(ElevationGrid.UpperY() + 1);
    // The values of an extraction the SRTM question cancelled come back once.
    if (PendingMapDraft) {
        DialogMapRecord = PendingMapDraft->record;
        MapWidth = int16_t(PendingMapDraft->width);
        MapHeight = int16_t(PendingMapDraft->height);
        PendingMapDraft.reset();
    }
    updatefields();
    ShowSourceRows();
    Combo2->clear();
    // The prompt takes position 0, which makes list position k match unit k, as Units is counted
    // from 1. Combo2_Click relies on this.
    AddItemU(Combo2, QStringLiteral("Виберіть станцію"));
    for (int k = 1; k <= Units.Upper(); ++k)
        AddItemU(Combo2, Units(k).name.trimmed());
    ListNamesAsTheyAre(Combo2, [] { return QStringList{QStringLiteral("Виберіть станцію")} + UnitNamesNow(); });
    Combo2->setCurrentIndex(0);
    Check2->setChecked(IgnoreMissing);
    Command4->setText(Command4->text() + QLatin1Char(' ') + CoordinateGrid.name);
    SelectAllText(QString::number(MapNoData), Text8);
    // When ElevationFromFiles is not 0, the box stays unticked whatever the record's option bit
    // says.
    if (ElevationFromFiles == 0)
        Check1->setChecked(DialogMapRecord.adjust & kMapOptionAdjustUnits);
    Check3->setChecked(DialogMapRecord.adjust & kMapOptionMerge);
    Check4->setChecked(DialogMapRecord.adjust & kMapOptionGrey);
    // Captions whole in this platform's fonts.
    FitTextsToFonts(this);
}

void frmMapPro::ShowSourceRows()
{
    for (size_t i = 0; i < 5; ++i) {
        SelectAllText(ElevationSources[i].folder, Text7[i]);
        // The items are added only once, so calling this again just refreshes the folders and the
        // selected types.
        if (Combo1[i]->count() == 0)
            for (const char* item : kSourceItems)
                AddItemU(Combo1[i], QString::fromUtf8(item));
        // A stored type outside the list is pulled to its nearest end: 7 selects item 5 and -1
        // selects item 0.
        Combo1[i]->setCurrentIndex(std::clamp<int>(ElevationSources[i].type, 0, 5));
    }
}

// Copies the working values into the boxes, replacing what stood there, so callers must store
// their new values before calling it.
void frmMapPro::updatefields()
{
    SelectAllText(PlainFloatText(DialogMapRecord.lon), Text1);
    SelectAllText(PlainFloatText(DialogMapRecord.lat), Text2);
    SelectAllText(QString::number(MapWidth), Text3);
    SelectAllText(QString::number(MapHeight), Text4);
    const float size = DialogMapRecord.size;
    SelectAllText(LocaleSigned(size, QStringLiteral("0.00")), Text6);
    updatesize();
}

// Recomputes everything derived from the working values. No handler is connected to the controls
// it writes, so it cannot set off another change.
void frmMapPro::updatesize()
{
    const MapPreview p = ComputeMapPreview(DialogMapRecord, MapWidth, MapHeight, DialogCorners);
    Text5->setText(p.widthKm);
    Label14->setVisible(p.warning);
    Label1->setText(p.centreFine);
    Label2->setText(p.locator);
    QString corners = p.corners;
    // The text is copied first because replace works in place and the preview is const. The label
    // then gets bare line feeds.
    Label10->setText(corners.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    Label10->adjustSize();
    // QRect::bottom is the last row inside the label, hence the + 1; the margin is 120 / 15 = 8
    // pixels. A label at y = 10 and 430 high has bottom 439, so 448 is needed and a window 440
    // high grows to that. The window is never shrunk here when the text gets shorter.
    const int needed = Label10->geometry().bottom() + 1 + kLabel10MarginTwips / kTwipsPerPixel;
    if (height() < needed)
        resize(width(), needed);
}

// A box's change stores its value only when the box holds a good one: a red box
// keeps the working value it had, and the extraction refuses to start.
void frmMapPro::Text1_Change()
{
    const double v = CheckRange(kBoundsLon.lower, kBoundsLon.upper, Text1);
    if (!BoxValueBad(Text1))
        DialogMapRecord.lon = float(v);
    // Runs for a bad box too; the preview then still describes the last good longitude.
    updatesize();
}

void frmMapPro::Text2_Change()
{
    const double v = CheckRange(kBoundsLat.lower, kBoundsLat.upper, Text2);
    if (!BoxValueBad(Text2))
        DialogMapRecord.lat = float(v);
    updatesize();
}

void frmMapPro::Text3_Change()
{
    const double v = CheckRange(kBoundsWidth.lower, kBoundsWidth.upper, Text3);
    // In the default rounding mode a half goes to the even neighbour: 600.5 becomes 600 and 601.5
    // becomes 602.
    if (!BoxValueBad(Text3))
        MapWidth = int16_t(std::nearbyint(v));
    updatesize();
}

void frmMapPro::Text4_Change()
{
    const double v = CheckRange(kBoundsHeight.lower, kBoundsHeight.upper, Text4);
    if (!BoxValueBad(Text4))
        MapHeight = int16_t(std::nearbyint(v));
    updatesize();
}

void frmMapPro::Text6_Change()
{
    const double v = CheckRange(kBoundsSize.lower, kBoundsSize.upper, Text6);
    if (!BoxValueBad(Text6))
        DialogMapRecord.size = float(v);
    updatesize();
}

void frmMapPro::Text8_Change()
{
    const double v = CheckRange(kBoundsNoData.lower, kBoundsNoData.upper, Text8);
    // No updatesize follows, since the preview does not take the no-data height into account.
    if (!BoxValueBad(Text8))
        MapNoData = int16_t(std::nearbyint(v));
}

void frmMapPro::Combo2_Click(int k)
{
    // Position 0 is the prompt and has no unit behind it; the upper check covers a list longer
    // than the present Units.
    if (k < 1 || k > Units.Upper())
        return;
    DialogMapRecord.lon = Units(k).lon;
    DialogMapRecord.lat = Units(k).lat;
    updatefields();
}

void frmMapPro::Command1_Click()
{
    CallTerrainService(TerrainWindowServices.showWorldMap, QStringLiteral("showWorldMap"));
}

void frmMapPro::Command2_Click()
{
    // The button does nothing while RunLevel is 1; Command4_Click and Command6_Click set it back
    // to 0.
    if (RunLevel == 1)
        return;
    CallTerrainService(TerrainWindowServices.cityPicker, QStringLiteral("cityPicker"), this);
    // Shows whatever centre the picker left in the working record.
    updatefields();
    // The centre no longer comes from the station list, so the list returns to its prompt.
    Combo2->setCurrentIndex(0);
}

void frmMapPro::Command3_Click()
{
    float lon = 0, lat = 0;
    // RegisterMapHistoryCommands binds this hook to CursorPosition; if it is unset, the zeros
    // above become the centre.
    if (PictureCursorPosition)
        PictureCursorPosition(lon, lat);
    DialogMapRecord.lon = lon;
    DialogMapRecord.lat = lat;
    updatefields();
    Combo2->setCurrentIndex(0);
}

void frmMapPro::Command4_Click()
{
    CallTerrainService(TerrainWindowServices.coordinateEntry, QStringLiteral("coordinateEntry"), this);
    RunLevel = 0;
    updatefields();
    Combo2->setCurrentIndex(0);
}

void frmMapPro::Command5_Click()
{
    // A box left red (no number, or out of its bounds) stops the extraction at it.
    if (!ConfirmBoxValues(this))
        return;
    MapExtractionRequest r;
    r.record = DialogMapRecord;
    r.width = MapWidth;
    r.height = MapHeight;
    for (size_t i = 0; i < 5; ++i) {
        // A combo box without a selection reports -1, which is sent as type 0, the first item of
        // kSourceItems.
        r.rows[i].type = int16_t(std::max(0, Combo1[i]->currentIndex()));
        r.rows[i].folder = Text7[i]->text();
    }
    r.option = MapOptionByte(Check1->isChecked(), Check3->isChecked(), Check4->isChecked());
    r.ignoreMissing = Check2->isChecked();
    r.noData = MapNoData;
    MapExtractionSteps steps = ProgramMapExtractionSteps();
    // The extraction can unload this window through its steps, and closing deletes it. The
    // callbacks and the code after MapExtraction therefore go through this guarded pointer and not
    // through this.
    QPointer<frmMapPro> self(this);
    steps.hideWindow = [self] {
        if (self)
            self->hide();
    };
    steps.unloadWindow = [self] {
        if (self)
            self->Unload();
    };
    const MapExtractionOutcome outcome = MapExtraction(r, steps);
    if (self)
        self->LastOutcome = outcome;
}

void frmMapPro::Command6_Click()
{
    RunLevel = 0;
    Unload();
}

void BrowseSourceFolder(QWidget* owner, const QComboBox* kind, QLineEdit* folder)
{
    const QString chosen =
        BrowseForFolder(owner, QStringLiteral("Введіть шлях до каталогу ") + kind->currentText(), 0, folder->text());
    // An empty answer means no folder was chosen, and the box keeps its path.
    if (!chosen.isEmpty())
        folder->setText(chosen);
}

void frmMapPro::Command7_Click(int i)
{
    if (i < 0 || i > 4)
        return;
    BrowseSourceFolder(this, Combo1[size_t(i)], Text7[size_t(i)]);
}

// Closing also schedules the deletion requested by WA_DeleteOnClose. Qt carries it out later from
// the event loop, so the handler that called this can still return normally.
void frmMapPro::Unload()
{
    hide();
    close();
}

void frmMapPro::keyPressEvent(QKeyEvent* e)
{
    // Esc leaves the window as Cancel does.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        Command6_Click();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool frmMapPro::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease &&
        (static_cast<QMouseEvent*>(e)->modifiers() & Qt::ShiftModifier)) {
        if (watched == Text6 || watched == Text8) {
            // Set before the converter opens, so it already matches the clicked box: 0 for the
            // size, 1 for the no-data height.
            ConversionKind = watched == Text6 ? 0 : 1;
            ShowUnitConverter(static_cast<QLineEdit*>(watched));
        }
    }
    // The click is passed on, not swallowed, so the box still handles it as usual.
    return QWidget::eventFilter(watched, e);
}

frmMapPro* LoadMapProperties(QWidget* owner)
{
    // The owner and the placement matter only when a window is created; an existing one is
    // returned as it stands.
    if (!MapPropertiesWindow) {
        MapPropertiesWindow = new frmMapPro(owner);
        PlaceToolWindow(MapPropertiesWindow);
    }
    return MapPropertiesWindow;
}

void ShowMapPropertiesModal(frmMapPro* window)
{
    // The window can be closed and deleted during its modal showing, so it is tested again after
    // the call returns.
    QPointer<frmMapPro> w = window;
    if (!w)
        return;
    // Open without modality (F8): the modality holds only from a fresh showing.
    if (w->isVisible() && !w->isModal())
        w->hide();
    ShowWindowObject(QStringLiteral("frmMapPro"), w, WindowShow::Modal);
    // A window that outlives its modal showing opens without modality next time.
    if (w && !w->isVisible())
        w->setWindowModality(Qt::NonModal);
}

frmMapPro* ShowMapProperties(QWidget* owner)
{
    frmMapPro* w = LoadMapProperties(owner);
    // A hidden window may still be marked modal from an earlier showing. One that is visible is
    // left alone, because Qt applies a change of modality only when a window is shown anew.
    if (w->isModal() && !w->isVisible())
        w->setWindowModality(Qt::NonModal);
    w->show();
    w->raise();
    w->activateWindow();
    w->setFocus();
    return w;
}

void UnloadMapProperties()
{
    if (MapPropertiesWindow)
        MapPropertiesWindow->Unload();
}

// Supplies the steps that touch units, pictures and services. Hiding and unloading the window are
// not set here; Command5_Click adds them because they depend on its own window.
MapExtractionSteps ProgramMapExtractionSteps()
{
    MapExtractionSteps s;
    s.openInternetOptions = [](int page) {
        CallTerrainService(TerrainWindowServices.internetOptions, QStringLiteral("internetOptions %1").arg(page),
                           page);
    };
    s.unitUpper = [] { return Units.Upper(); };
    s.unit = [](int k) {
        // The extraction gets a copy of the four values, so a changed elevation reaches the unit
        // only through setUnitElevation.
        const UnitRecord& u = Units(k);
        return MapExtractionUnit{u.lon, u.lat, u.elevation, u.locked};
    };
    s.setUnitElevation = [](int k, float e) { Units(k).elevation = e; };
    s.loadPalette = [] { LoadElevationPalette(); };
    // Both lambdas below must see the same kept views, and std::function copies its target, so the
    // state sits behind a shared pointer. Each call of this function makes its own.
    auto views = std::make_shared<std::optional<PictureViewsKept>>();
    s.keepPictureViews = [views] {
        views->reset();
        views->emplace();
    };
    s.endPictureViews = [views](bool putBack) {
        // The views are restored only on request but dropped either way, so a second call finds
        // nothing and does nothing.
        if (*views && putBack)
            (*views)->PutBack();
        views->reset();
    };
    // Draws into the first open picture whose caption names the map, and opens a new picture only
    // when there is none.
    s.drawPicture = [](const QString& name) {
        // A whole map wins whatever the second flag says; otherwise that flag decides between
        // Partly and Not.
        const auto shown = [](bool whole, bool mapInWindow) {
            return whole ? ExtractedMapShown::Whole
                         : mapInWindow ? ExtractedMapShown::Partly : ExtractedMapShown::Not;
        };
        bool mapInWindow = false;
        for (PicDoc* w : PictureWindows()) {
            if (CaptionNamesPicture(w->Caption(), name)) {
                if (frmPic* win = WindowOf(w)) {
                    win->activateWindow();
                    win->setFocus();
                }
                // SourcePicture is pointed at the target before DrawMap runs, here and in the
                // new-picture case below.
                SourcePicture = w;
                const bool whole = DrawMap(w, &mapInWindow);
                return shown(whole, mapInWindow);
            }
        }
        SourcePicture = OpenPicture(name, -1, false);
        NewPictureFlag = 0;
        const bool whole = DrawMap(SourcePicture.data(), &mapInWindow);
        // The pointer is tested again after drawing. Only a newly opened picture is centred; one
        // that was already open is not moved.
        if (SourcePicture)
            SourcePicture->PicCentre();
        return shown(whole, mapInWindow);
    };
    s.openMerge = [] { CallTerrainService(TerrainWindowServices.mergeWindow, QStringLiteral("mergeWindow")); };
    s.greyscale = [] {
        CallTerrainService(TerrainWindowServices.greyscalePicture, QStringLiteral("greyscalePicture"));
    };
    s.loadLandCover = [] { return LoadLandCover(); };
    // With no hook bound this answers false, the same as an unticked item.
    s.autoRedraw = [] { return MapAutoRedrawTicked && MapAutoRedrawTicked(); };
    s.drawNetworks = [] { CallTerrainService(NetServices.DrawNetworks, QStringLiteral("drawNetworks 0"), 0); };
    s.updateHistory = [] {
        CallTerrainService(UpdateMapHistoryMenusHook, QStringLiteral("updateMapHistoryMenus 0"), int16_t(0));
    };
    return s;
}
