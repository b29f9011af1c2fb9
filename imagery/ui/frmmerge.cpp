/*
 * Builds the merge dialog in code, fills it from the stored choices and turns them into one
 * MergeRequest for DispatchMerge. Build makes the controls, then Load reads the settings and ticks
 * the stored options, so the handlers that serve the user also bring frames and bars into line.
 * Source, layer, operation, contrast and brightness go straight into the global MergeDialog record
 * as they change; folders, zoom and check boxes are read in Apply_Click. The map Source holds
 * sources and layers under one numbering, and much of the control flow is a lookup in it. Both
 * buttons end in done(), which saves the settings once, and Apply_Click then goes on to merge.
 */
#include "imagery/ui/frmmerge.h"

#include "imagery/mergedialog.h"
#include "imagery/settings_vars.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "picture/picturehost.h"
#include "picture/settings_vars.h"
#include "picture/ui/pictureboxview.h"
#include "platform/helpers.h"
#include "platform/numbertext.h"
#include "platform/numeric.h"
#include "runtime/commandindex.h"
#include "runtime/dialogs.h"
#include "runtime/operation.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"
#include "terrain/settings_vars.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>

namespace {

// Twips of the layout to pixels.
int Px(int twips)
{
    // Integer division drops the remainder: rows 400 twips apart, at 360, 760 and 1160, land on
    // pixels 24, 50 and 77, so their gaps differ by a pixel.
    return twips / 15;
}

// Takes twips relative to the widget's parent and hands the widget back, so a control can be made,
// placed and stored in one expression. The parent given to the constructor owns it.
template <class W>
W* Place(W* w, int left, int top, int width, int height)
{
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
    return w;
}

// The page step of 1 makes a click beside the slider move one zoom level, like the arrows.
QScrollBar* Bar(QWidget* parent, int min, int max, int left, int top)
{
    auto* b = Place(new QScrollBar(Qt::Horizontal, parent), left, top, 3000, 255);
    b->setRange(min, max);
    b->setPageStep(1);
    return b;
}

// A level as its label shows it: the user's separator, no grouping.
QLabel* FrameLabel(QWidget* parent, const QString& text, int left, int top, int width = 3000)
{
    return Place(new QLabel(text, parent), left, top, width, 255);
}

QString Number(double v)
{
    return RegionalGeneralNumber(v, 15);
}

}  // namespace

// Build must come first, since Load ticks and fills the controls it makes. By the time Load runs
// building_ is false, so ticks made there do reach the MergeDialog record.
frmMerge::frmMerge(QWidget* owner) : QDialog(owner), preview_(std::make_unique<PictureBox>())
{
    Build();
    Load();
    loading_ = false;
}

// Defined here because the header only forward-declares PictureBox, and the unique_ptr needs the
// complete type to delete it.
frmMerge::~frmMerge() = default;

// BuildSourceList goes first: it makes the Frame3 boxes that the next two steps use as parents.
// building_ falls last, after every design tick has been made.
void frmMerge::Build()
{
    setObjectName(QStringLiteral("frmMerge"));
    setWindowTitle(QStringLiteral("Об’єднати зображення"));
    setFixedSize(Px(9480), Px(5700));
    BuildSourceList();
    BuildPictureFrames();
    BuildWebFrames();
    BuildOperation();
    building_ = false;
}

// The list of sources and the (hidden) frame of each.
void frmMerge::BuildSourceList()
{
    Frame1 = Place(new QGroupBox(QStringLiteral("Джерело"), this), 120, 120, 3495, 5415);
    struct SourceRow {
        int index;
        const char* caption;
    };
    // The rows stand in display order; index is the source number that MergeDialog.SourceIndex
    // keeps. There is no row for 7.
    const SourceRow sources[] = {
        {1, "Файл"}, {0, "Інше зображення"}, {11, "Інтернет OpenStreetMap"}, {9, "Internet NationallMap - USA"},
        {4, "Internet Toporama - Канада"}, {5, "Рослинність"}, {6, "ADRG - CADRG"}, {8, "Інтернет VirtualEarth"},
        {10, "Інтернет GoogleMap"}, {2, "Internet Terraserver - США"}, {3, "Internet YahooMap"},
    };
    int top = 360;
    for (const SourceRow& s : sources) {
        auto* o = Place(new QRadioButton(QString::fromUtf8(s.caption), Frame1), 120, top, 3255, 315);
        top += 400;
        Source[s.index] = o;
        // The number is captured by value because s ends with the loop. toggled also fires for the
        // button losing its tick, hence the test of on.
        connect(o, &QRadioButton::toggled, this, [this, i = s.index](bool on) {
            if (on)
                Source_Click(i);
        });
    }
    // These two rows come last in the list, so hiding them leaves no gap. They stay in the map,
    // and a stored source of 2 or 3 still finds its button in Load.
    Source[2]->setVisible(false);
    Source[3]->setVisible(false);

    // The position is the source number. The null at 7 leaves Frame3[7] null, so code that walks
    // the frames has to test each pointer.
    static const char* frameCaptions[12] = {"Джерельний знімок", "Файл", "Terraserver", "Yahool Map", "Toporama",
                                            "Рослинність", "Оцифрована растрова графіка ARC", nullptr,
                                            "Virtual Earth", "National Map", "GoogleMap", "OpenStreetMap"};
    for (int i = 0; i < 12; ++i) {
        if (!frameCaptions[i])
            continue;
        // The frames lie on top of one another in one place; Source_Click shows the one in use.
        Frame3[size_t(i)] = Place(new QGroupBox(QString::fromUtf8(frameCaptions[i]), this), 3720, 120, 3495, 5415);
        Frame3[size_t(i)]->setVisible(false);
    }
}

// A layer option of a web source's frame (index: source x 100 + layer).
QRadioButton* frmMerge::Layer(int index, const QString& caption, int top)
{
    // 1002 gives source 10, layer 2. The button becomes a child of that source's frame, and as Qt
    // makes radio buttons exclusive among siblings, each frame keeps its own choice.
    const int source = index / 100;
    auto* o = Place(new QRadioButton(caption, Frame3[size_t(source)]), 240, top, 3000, 315);
    Source[index] = o;
    // The option's own source takes the layer. The design's ticks while the window
    // is built are no choice: the layers kept from the last showing stay.
    connect(o, &QRadioButton::toggled, this, [this, index, source](bool on) {
        if (!on || building_)
            return;
        // For Terraserver the tens of the layer are the kind of picture and the units the
        // resolution. With 13 stored, ticking option 220 gives 3 + 20 = 23: the resolution
        // survives.
        MergeDialogRecord& d = MergeDialog;
        if (source == MergeSource::Terraserver)
            d.SourceLayer[2] = int16_t(d.SourceLayer[2] % 10 + index % 100);
        else
            d.SourceLayer[size_t(source)] = int16_t(index % 100);
    });
    return o;
}

// The frames of the sources on disk: another picture, picture files, land cover and
// the ADRG / CADRG charts.
void frmMerge::BuildPictureFrames()
{
    // 0: another picture.
    QGroupBox* f = Frame3[0];
    Combo1 = Place(new QComboBox(f), 240, 480, 3015, 315);
    // The view draws from preview_, which the dialog goes on owning; ShowPreview fills it.
    Picture1 = new PictureBoxView(preview_.get(), f);
    Picture1->setVisible(false);
    Check5 = Place(new QCheckBox(QStringLiteral("White is transparent"), f), 240, 4800, 3000, 315);
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this](int) { ShowPreview(); });

    // 1: picture files.
    f = Frame3[1];
    FrameLabel(f, QStringLiteral("Диск чи шлях"), 240, 480);
    Text2 = Place(new QLineEdit(f), 240, 780, 2055, 315);
    Command4 = Place(new QPushButton(f), 2340, 780, 1000, 315);
    FrameLabel(f, QStringLiteral("Файл"), 240, 1260);
    Text3 = Place(new QLineEdit(f), 240, 1560, 2415, 315);
    Check4 = Place(new QCheckBox(QStringLiteral("Білий прозорий"), f), 240, 2160, 3000, 315);
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });

    // 5: land cover.
    f = Frame3[5];
    FrameLabel(f, QStringLiteral("Вільний доступ"), 240, 300);
    Label8 = FrameLabel(f, QString(), 240, 660);
    Check1 = Place(new QCheckBox(QStringLiteral("Малювати легенду"), f), 240, 1080, 3000, 315);
    Frame5 = Place(new QGroupBox(QStringLiteral("Позиція легенди"), f), 240, 1500, 3015, 1500);
    Frame5->setVisible(false);
    // Corners run clockwise from the top left: 1 top left, 2 top right, 3 bottom right, 4 bottom
    // left. Entry 0 is a filler, so k serves as the stored position directly.
    const int legendPlace[5][2] = {{0, 0}, {240, 360}, {2400, 360}, {2400, 1020}, {240, 1020}};
    for (int k = 1; k <= 4; ++k)
        Option2[size_t(k)] = Place(new QRadioButton(Frame5), legendPlace[k][0], legendPlace[k][1], 400, 315);
    // One corner is ticked from the start, so a ticked Check1 yields a position of 1 to 4 in
    // Apply_Click.
    Option2[1]->setChecked(true);
    connect(Check1, &QCheckBox::toggled, this, [this](bool on) { Frame5->setVisible(on); });

    // 6: ADRG and CADRG charts.
    f = Frame3[6];
    FrameLabel(f, QStringLiteral("Військовий стандарт"), 240, 300);
    FrameLabel(f, QStringLiteral("Диск/шлях ADRG"), 240, 660);
    Text6 = Place(new QLineEdit(f), 240, 960, 2055, 315);
    Command2 = Place(new QPushButton(QStringLiteral("Огляд…..."), f), 2340, 960, 1000, 315);
    Check2 = Place(new QCheckBox(QStringLiteral("Стиснутий (CADRG)"), f), 240, 1500, 3000, 315);
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
}

// The frames of the web map sources, each with its layers and zoom.
void frmMerge::BuildWebFrames()
{
    // 2: Terraserver.
    QGroupBox* f = Frame3[2];
    FrameLabel(f, QStringLiteral("Вільний доступ"), 240, 300);
    Layer(200, QStringLiteral("Кольорове фото з повітря"), 660)->setChecked(true);
    Layer(210, QStringLiteral("Чорнобіле фото з повітря"), 1020);
    Layer(220, QStringLiteral("Топографічна карта"), 1380);
    // A group box of its own keeps the resolutions from unticking the picture kinds, which are
    // siblings in the outer frame.
    Frame4 = Place(new QGroupBox(QStringLiteral("Роздільність"), f), 240, 1860, 3015, 2400);
    static const char* resolutions[6] = {"1m", "2m", "4m", "8m", "16m", "32m"};
    for (int k = 0; k < 6; ++k) {
        Option1[size_t(k)] = Place(new QRadioButton(QString::fromLatin1(resolutions[k]), Frame4), 240, 300 + k * 340, 1500, 315);
        connect(Option1[size_t(k)], &QRadioButton::toggled, this, [this, k](bool on) {
            MergeDialogRecord& d = MergeDialog;
            // Presets may tick a resolution whatever the source, so the record takes it only while
            // Terraserver is chosen. The units change and the tens stay: 23 with k = 4 becomes 24.
            if (on && !building_ && d.SourceIndex == MergeSource::Terraserver)
                d.SourceLayer[2] = int16_t((d.SourceLayer[2] / 10) * 10 + k);
        });
    }
    Option1[0]->setChecked(true);

    // 3: Yahoo.
    f = Frame3[3];
    auto* label20 = FrameLabel(f, QString(), 240, 300);
    Layer(301, QStringLiteral("Дороги"), 660)->setChecked(true);
    Layer(302, QStringLiteral("Аерофотознімки"), 1020);
    HScroll6 = Bar(f, 2, 18, 240, 1800);
    Label19 = FrameLabel(f, QString(), 240, 1500);

    // 4: Toporama.
    f = Frame3[4];
    FrameLabel(f, QStringLiteral("Вільний доступ"), 240, 300);
    Layer(400, QStringLiteral("Ортозображення"), 660)->setChecked(true);
    Layer(401, QStringLiteral("BNDT 50K"), 1020);
    Layer(402, QStringLiteral("BNDT 250K"), 1380);
    // Layers 403 and 404 are hidden, and Check3 at 1860 uses their space; showing either means
    // moving it.
    Layer(403, QStringLiteral("V2 - Orthoimage"), 1740)->setVisible(false);
    Layer(404, QStringLiteral("V2 - BNDT"), 2100)->setVisible(false);
    Check3 = Place(new QCheckBox(QStringLiteral("Index"), f), 240, 1860, 3000, 315);

    // 8, 9, 10, 11: web maps.
    f = Frame3[8];
    FrameLabel(f, QStringLiteral("Особисте користування"), 240, 300);
    Layer(801, QStringLiteral("Roads"), 660)->setChecked(true);
    Layer(802, QStringLiteral("Гібрид"), 1020);
    Layer(803, QStringLiteral("Aerial photos"), 1380);
    Label14 = FrameLabel(f, QString(), 240, 1860);
    HScroll3 = Bar(f, 2, 18, 240, 2160);
    f = Frame3[9];
    auto* label1 = FrameLabel(f, QStringLiteral("Public domain"), 240, 300);
    label20->setText(label1->text());
    Layer(901, QStringLiteral("Roads"), 660)->setChecked(true);
    Layer(902, QStringLiteral("Aerial photos"), 1020);
    Label12 = FrameLabel(f, QString(), 240, 1500);
    HScroll7 = Bar(f, 2, 15, 240, 1800);
    f = Frame3[10];
    FrameLabel(f, QStringLiteral("Особисте користування"), 240, 300);
    Layer(1001, QStringLiteral("Roads"), 660)->setChecked(true);
    Layer(1002, QStringLiteral("Aerial photos"), 1020);
    Label16 = FrameLabel(f, QString(), 240, 1500);
    HScroll4 = Bar(f, 2, 18, 240, 1800);
    f = Frame3[11];
    FrameLabel(f, QStringLiteral("Вільний доступ"), 240, 300);
    Label18 = FrameLabel(f, QString(), 240, 1500);
    HScroll5 = Bar(f, 2, 18, 240, 1800);
    // Each bar has its own label, so when Presets moves several bars at once the hidden frames are
    // already right when they appear.
    connect(HScroll3, &QScrollBar::valueChanged, this, [this] { ZoomChanged(HScroll3, Label14, QStringLiteral("Масштаб = ")); });
    connect(HScroll4, &QScrollBar::valueChanged, this, [this] { ZoomChanged(HScroll4, Label16, QStringLiteral("Масштаб = ")); });
    connect(HScroll5, &QScrollBar::valueChanged, this, [this] { ZoomChanged(HScroll5, Label18, QStringLiteral("Масштаб = ")); });
    connect(HScroll6, &QScrollBar::valueChanged, this, [this] { ZoomChanged(HScroll6, Label19, QStringLiteral("Zoom = ")); });
    connect(HScroll7, &QScrollBar::valueChanged, this, [this] { ZoomChanged(HScroll7, Label12, QStringLiteral("Zoom = ")); });
}

// The operation, the levels of the source and the two buttons.
void frmMerge::BuildOperation()
{
    Frame2 = Place(new QGroupBox(QStringLiteral("Операція "), this), 7320, 1440, 1995, 4095);
    static const char* modes[4] = {"Замістити", "Додати", "Перемножити", "Побітово"};
    for (int k = 0; k < 4; ++k) {
        Mode[size_t(k)] = Place(new QRadioButton(QString::fromUtf8(modes[k]), Frame2), 120, 300 + k * 330, 1845, 315);
        // No building_ test is needed here, as no mode is ticked during the build; Load makes the
        // first tick.
        connect(Mode[size_t(k)], &QRadioButton::toggled, this, [k](bool on) {
            if (on)
                MergeDialog.OperationMode = int16_t(k);
        });
    }
    Label9 = Place(new QLabel(QStringLiteral("-"), Frame2), 120, 1700, 1500, 255);
    HScroll1 = Place(new QScrollBar(Qt::Horizontal, Frame2), 120, 1980, 1755, 255);
    HScroll1->setRange(0, 100);
    Label13 = Place(new QLabel(QStringLiteral("-"), Frame2), 120, 2400, 1500, 255);
    HScroll2 = Place(new QScrollBar(Qt::Horizontal, Frame2), 120, 2680, 1755, 255);
    HScroll2->setRange(0, 50);
    Command3 = Place(new QPushButton(QStringLiteral("Скинути"), Frame2), 120, 3300, 1755, 400);
    // One pair of bars serves all sources: the value goes to the slot of the current SourceIndex.
    // Position 7 is stored as contrast 0.7; the brightness bar counts twentieths, so 30 is stored
    // as 1.5.
    connect(HScroll1, &QScrollBar::valueChanged, this, [this](int v) {
        const double c = v / 10.0;
        MergeDialog.SourceContrast[size_t(MergeDialog.SourceIndex)] = float(c);
        Label9->setText(QStringLiteral("Контраст=") + Number(c));
    });
    connect(HScroll2, &QScrollBar::valueChanged, this, [this](int v) {
        const double b = v / 20.0;
        MergeDialog.SourceBrightness[size_t(MergeDialog.SourceIndex)] = float(b);
        Label13->setText(QStringLiteral("Яскравість =") + Number(b));
    });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });

    Apply = Place(new QPushButton(QStringLiteral("Малювати"), this), 7320, 120, 1995, 570);
    Apply->setDefault(true);
    Cancel = Place(new QPushButton(QStringLiteral("Скасувати"), this), 7320, 840, 1995, 450);
    connect(Apply, &QPushButton::clicked, this, [this] { Apply_Click(); });
    connect(Cancel, &QPushButton::clicked, this, [this] { Cancel_Click(); });
}

void frmMerge::ZoomChanged(QScrollBar* bar, QLabel* label, const QString& caption)
{
    label->setText(caption + QString::number(bar->value()));
}

void frmMerge::Load()
{
    // Runs before captions are copied from one control to another further down, so the copies
    // carry the text it leaves.
    TranslateForm(this);
    // The target is fixed here for the life of the dialog. It is null when the active window is no
    // picture, and then the settings are neither read nor, in done(), written.
    target_ = dynamic_cast<PicDoc*>(ActiveChildWindow());
    if (PictureHost.restoreMainWindow)
        PictureHost.restoreMainWindow();
    MergeDialogRecord& d = MergeDialog;
    mapTarget_ = target_ && (target_->Pictype == 1 || target_->Pictype == 2);
    if (mapTarget_) {
        ReadMergeSettings();
        Label8->setText(FileNameOfPath(LandCoverFile));
        if (d.CadrgSelected == 1)
            Check2->setChecked(true);
        // 0 means no legend. A stored position above 4 still ticks the legend but leaves the
        // corner at the design's 1.
        if (d.LegendPosition > 0) {
            Check1->setChecked(true);
            if (d.LegendPosition <= 4)
                Option2[size_t(d.LegendPosition)]->setChecked(true);
        }
        for (PicDoc* p : PictureWindows()) {
            if (p == target_ || (p->Pictype != 1 && p->Pictype != 2))
                continue;
            // others_ and Combo1 run in parallel by index. The picture joins the list first,
            // because the first entry of an empty combo box becomes current and sets off
            // ShowPreview, which looks it up there.
            others_ << p;
            AddItemU(Combo1, FileNameOfPath(p->filename));
        }
        if (Combo1->count() > 0) {
            Combo1->setCurrentIndex(0);
            // Entries are file names without a path, so of two pictures with the same name the
            // first is taken. When the last one is no longer open, entry 0 stays.
            const int last = Combo1->findText(d.LastMerge, Qt::MatchExactly);
            if (last >= 0)
                Combo1->setCurrentIndex(last);
        }
        // A stored mode outside 0..3 is brought in before it is used as an index; 7 ticks mode 3,
        // and the handler writes that 3 back.
        Mode[size_t(std::clamp<int>(d.OperationMode, 0, 3))]->setChecked(true);
        // count() comes before the brackets because operator[] would insert a null button for an
        // absent key. Ticking calls Source_Click through toggled, which stays silent for a button
        // already ticked, hence the direct call.
        if (Source.count(d.SourceIndex)) {
            if (Source[d.SourceIndex]->isChecked())
                Source_Click(d.SourceIndex);
            else
                Source[d.SourceIndex]->setChecked(true);
        } else {
            Source_Click(d.SourceIndex);   // 7: every frame hidden
        }
        if (d.SourceIndex == MergeSource::Terraserver) {
            // Source_Click has limited the layer by now. 13 ticks resolution 3 ("8m") and picture
            // kind 210.
            Option1[size_t(d.SourceLayer[2] % 10)]->setChecked(true);
            Source[200 + (d.SourceLayer[2] / 10) * 10]->setChecked(true);
        } else {
            const int option = d.SourceIndex * 100 + d.SourceLayer[size_t(d.SourceIndex)];
            // Source 0 is left out because its sum is the bare layer number, which could hit the
            // button of a source: layer 5 would tick source 5.
            if (d.SourceIndex != 0 && Source.count(option))
                Source[option]->setChecked(true);
        }
        setWindowTitle(QStringLiteral("Об’єднати зображення через ") + target_->Caption());
    }
    SelectAllText(ChartFolderOf(AdrgFolder), Text6);
    // Comes after the stored choice has been restored, so the resolution handler sees the final
    // source and the values fitted to the target win.
    Presets();
    Source[8]->setVisible(!VirtualEarthTileHost.isEmpty());
    Source[10]->setVisible(!GoogleMapTileHost.isEmpty());
    Check3->setChecked(SheetIndexGrid != 0);
    // Web sources share the captions of the Yahoo layers, roads from 301 and aerial photos from
    // 302. Option 802 keeps its own.
    for (int i : {801, 901, 1001})
        Source[i]->setText(Source[301]->text());
    for (int i : {803, 902, 1002})
        Source[i]->setText(Source[302]->text());
    Command4->setText(Command2->text());
    SelectAllText(MergeFolder, Text2);
    SelectAllText(MergeFileFilter, Text3);
    // One setting feeds both white-is-transparent boxes; Apply_Click reads back the box of the
    // chosen source.
    if (PicSaveOptions.PngWhiteTrans)
        Check4->setChecked(true);
    Check5->setText(Check4->text());
    if (PicSaveOptions.PngWhiteTrans)
        Check5->setChecked(true);
}

// Fits the Terraserver resolution and the zoom bars to the target's scale. metres and zoom hold a
// value only when their call returns true.
void frmMerge::Presets()
{
    if (!target_)
        return;
    double metres;
    if (TargetMetresPerPixel(target_, metres)) {
        int current = 0;
        for (int k = 0; k < 6; ++k)
            if (Option1[size_t(k)]->isChecked())
                current = k;
        const int option = ResolutionOption(metres, current);
        if (option != current)
            Option1[size_t(option)]->setChecked(true);
    }
    int zoom;
    if (TargetTileZoom(target_, zoom)) {
        // HScroll3 is set first and the others follow it. A zoom of 19 gives 18 on the four larger
        // bars and 15 on HScroll7; a zoom of 0 gives 2 on all five.
        HScroll3->setValue(std::clamp(zoom, 2, HScroll3->maximum()));
        for (QScrollBar* b : {HScroll4, HScroll5, HScroll6})
            b->setValue(std::min(b->maximum(), HScroll3->value()));
        HScroll7->setValue(std::clamp(HScroll3->value(), HScroll7->minimum(), HScroll7->maximum()));
    }
}

void frmMerge::Source_Click(int index)
{
    if (index < 0 || index >= kMergeSources)
        return;
    for (int i = 0; i < kMergeSources; ++i)
        if (Frame3[size_t(i)]) {
            Frame3[size_t(i)]->move(Frame3[size_t(i)]->x(), Frame1->y());
            Frame3[size_t(i)]->setVisible(i == index);
        }
    MergeDialogRecord& d = MergeDialog;
    // SourceIndex must change before the bars move: their handlers write to the slot of the
    // current source, and would otherwise overwrite the values of the source being left.
    d.SourceIndex = int16_t(index);
    const double contrast = d.SourceContrast[size_t(index)], brightness = d.SourceBrightness[size_t(index)];
    // Rounding undoes the float storage: 0.7 kept as a float gives 6.9999999 after the
    // multiplication, which a plain cast would turn into 6 instead of 7.
    HScroll1->setValue(int(std::clamp(RoundEven(contrast * 10), 0.0, 100.0)));
    HScroll2->setValue(int(std::clamp(RoundEven(brightness * 20), 0.0, 50.0)));
    const int16_t l = ClampSourceLayer(index, d.SourceLayer[size_t(index)]);
    d.SourceLayer[size_t(index)] = l;
    // The Terraserver buttons know only the tens: 23 looks for option 220. Layer 0 is not ticked
    // here; options 200 and 400 have it from the build.
    const int shown = index == MergeSource::Terraserver ? l / 10 * 10 : l;
    if (shown >= 1 && Source.count(index * 100 + shown) && !Source[index * 100 + shown]->isChecked())
        Source[index * 100 + shown]->setChecked(true);
}

void frmMerge::ShowPreview()
{
    const int k = Combo1->currentIndex();
    PicDoc* other = k >= 0 && k < others_.size() ? others_[k] : nullptr;
    // others_ holds plain pointers, so PictureIsOpen has to answer before the picture is touched.
    if (!other || !PictureIsOpen(other) || !other->Picture1) {
        Picture1->setVisible(false);
        return;
    }
    PictureBox& s = *other->Picture1;
    const double a = s.Height() > 0 ? double(s.Width()) / s.Height() : 1.0;
    const int left = Combo1->x(), topEdge = Combo1->y() * 3 / 2 + Combo1->height();
    const int w = Combo1->width(), h = Check5->y() - Combo1->y() / 2 - topEdge;
    // Fits the picture into the space between the list and Check5, 201 x 235 pixels, keeping its
    // proportions. The view is 2 pixels wider than the image. A 1000 x 500 picture gives width
    // min(201, 472) = 201 and height 199 / 2, rounded to 100; a 500 x 1000 one gives 119 and 234.
    // The lower limits keep the image at least 1 x 1.
    const int width = std::max(3, int(std::min<double>(w, a * h + 2)));
    const int height = std::max(1, int(RoundEven((width - 2) / a)));
    Picture1->setGeometry((w - width) / 2 + left, (h - height) / 2 + topEdge, width, height);
    if (!preview_->Resize(width - 2, height))
        return;   // said so; the preview keeps what it showed
    StretchBltPictures(s, *preview_, 0, 0, s.Width(), s.Height(), 0, 0, width - 2, height, RasterOp::SrcCopy);
    Picture1->syncGeometry();
    // Set once more after syncGeometry, so that the centred rectangle is the one that holds.
    Picture1->setGeometry((w - width) / 2 + left, (h - height) / 2 + topEdge, width, height);
    Picture1->update();
    Picture1->setVisible(true);
}

void frmMerge::Command2_Click()
{
    const QString folder =
        BrowseForFolder(this, QStringLiteral("Введіть шлях до каталогу ADRG"), 0, Text6->text());
    // An empty answer leaves the folder as it was.
    if (!folder.isEmpty())
        Text6->setText(folder);
}

// Bar positions 10 and 20 both stand for 1.0. The bars' handlers store that for the current
// source; other sources keep their values.
void frmMerge::Command3_Click()
{
    Mode[0]->setChecked(true);
    HScroll1->setValue(10);
    HScroll2->setValue(20);
}

void frmMerge::Command4_Click()
{
    const QString folder = BrowseForFolder(this, QStringLiteral("Введіть шлях до каталогу"), 0, Text2->text());
    if (folder.isEmpty())
        return;
    Text2->setText(folder);
    Text3->setText(PatternForFolder(folder));
}

// The record and the globals are filled before done(), because done() writes the settings. All the
// merge needs is copied into r, so nothing after done() reads the dialog's members.
void frmMerge::Apply_Click()
{
    MergeDialogRecord& d = MergeDialog;
    const int entry = Combo1->currentIndex();
    // Same numbering as the option map: source 10 with layer 2 gives 1002.
    d.MergeSourceCode = int16_t(d.SourceIndex * 100 + d.SourceLayer[size_t(d.SourceIndex)]);
    AdrgFolder = ChartFolderOf(Text6->text());
    d.LegendPosition = 0;
    if (Check1->isChecked())
        for (int k = 1; k <= 4; ++k)
            if (Option2[size_t(k)]->isChecked())
                d.LegendPosition = int16_t(k);
    SheetIndexGrid = Check3->isChecked() ? 1 : 0;
    MergeRequest r;
    r.target = target_;
    r.mode = d.OperationMode;
    r.source = d.SourceIndex;
    r.layer = d.SourceLayer[size_t(d.SourceIndex)];
    // Null when the list is empty or the chosen picture has been closed meanwhile.
    r.other = entry >= 0 && entry < others_.size() && PictureIsOpen(others_[entry]) ? others_[entry] : nullptr;
    d.CadrgSelected = Check2->isChecked() ? 1 : 0;
    r.cadrg = d.CadrgSelected == 1;
    r.legendPosition = d.LegendPosition;
    MergeFolder = Text2->text();
    MergeFileFilter = Text3->text();
    MergeContrast = HScroll1->value() / 10.0;
    MergeBrightness = HScroll2->value() / 20.0;
    // Sources other than these two have no such box and carry the setting on unchanged into
    // nearWhite.
    if (r.source == MergeSource::OtherPicture)
        PicSaveOptions.PngWhiteTrans = Check5->isChecked();
    else if (r.source == MergeSource::Files)
        PicSaveOptions.PngWhiteTrans = Check4->isChecked();
    r.nearWhite = PicSaveOptions.PngWhiteTrans;
    switch (r.source) {
    case MergeSource::Yahoo: r.zoom = int16_t(HScroll6->value()); break;
    case MergeSource::NationalMap: r.zoom = int16_t(HScroll7->value()); break;
    case MergeSource::Google: r.zoom = int16_t(HScroll4->value()); break;
    case MergeSource::OpenStreetMap: r.zoom = int16_t(HScroll5->value()); break;
    // Virtual Earth's own bar; sources without a zoom bar, such as Toporama, get its value too.
    default: r.zoom = int16_t(HScroll3->value()); break;
    }
    done(QDialog::Accepted);   // writes the settings; the merge runs with the dialog closed
    LetEventsRun();
    // Tested after the events have run, since they may have closed the target. Without a target
    // the dialog just closes.
    if (r.target && PictureIsOpen(r.target))
        DispatchMerge(r);
}

// Cancelling drops the merge but not every change: source, layer, mode, contrast and brightness
// are already in the record, and done() saves them.
void frmMerge::Cancel_Click()
{
    done(QDialog::Rejected);
}

// The common exit: Escape and the window's close button also arrive here through QDialog::reject.
// unloaded_ keeps a second call from writing again, and mapTarget_ keeps settings that were never
// read from being overwritten.
void frmMerge::done(int result)
{
    if (!unloaded_) {
        unloaded_ = true;
        if (mapTarget_) {
            MergeDialog.LastMerge = Combo1->currentText();
            WriteMergeSettings();
        }
    }
    QDialog::done(result);
}
