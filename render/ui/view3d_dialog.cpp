/*
 * Shows and edits the global 3-D view, with a small preview, and starts the drawing. The controls
 * write straight into View3D and NetHeight, so Draw has nothing to collect, while Cancel puts back
 * the block saved on loading. A change of a slider goes to the view, is brought into range by
 * Set3DView(true) and is drawn by Preview; a change of a size box goes through updatectl, which
 * also rewrites the sliders. The flag filling_ keeps those rewrites from being taken for user
 * input.
 */
#include "render/ui/view3d_dialog.h"

#include "network/netdraw.h"        // DrawNetworks
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "picture/ui/pictureboxview.h"
#include "platform/helpers.h"       // FileNameOfPath
#include "platform/numeric.h"
#include "render/settings_vars.h"   // NetHeight
#include "render/sourcepicture.h"
#include "runtime/commandindex.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

namespace {

QScrollBar* Slider(QWidget* parent, const char* name, Qt::Orientation o, QRect place, int lo, int hi, int page,
                   int step = 1)
{
    auto* s = new QScrollBar(o, parent);
    s->setObjectName(QLatin1String(name));
    s->setGeometry(place);
    s->setRange(lo, hi);
    s->setPageStep(page);
    s->setSingleStep(step);
    // The value moves on a click or when the dragged thumb is released.
    s->setTracking(false);
    return s;
}

QLabel* Caption(QWidget* parent, const char* name, QRect place, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(place);
    return l;
}

QPushButton* Button(QWidget* parent, const char* name, QRect place, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(place);
    // Qt makes push buttons in a dialog auto-default, so Enter would press whichever has the
    // focus. With this off, Enter belongs to the one button that Build marks as default.
    b->setAutoDefault(false);
    return b;
}

// Halves go to the even number: 320.5 gives 320, 321.5 gives 322.
int Whole(double v) { return int(RoundEven(v)); }

}  // namespace

frm3Dpic::frm3Dpic(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frm3Dpic"));
    setModal(true);
    // The widgets must exist and be connected before Load, which fills them and relies on their
    // handlers.
    Build();
    Load();
}

frm3Dpic::~frm3Dpic() = default;

void frm3Dpic::Build()
{
    setFixedSize(487, 243);
    // The controls sit at fixed pixel places: a compact font lets the captions fit.
    QFont compact = font();
    compact.setPixelSize(10);
    setFont(compact);
    setWindowTitle(QStringLiteral("Властивості 3D зображення"));
    Picture3 = new PictureBox(QStringLiteral("Picture3"), this);
    Picture3->Move(8, 8);
    Picture3->Resize(209, 145);
    Picture3View = new PictureBoxView(Picture3, this);
    Picture3View->setObjectName(QStringLiteral("Picture3"));
    Picture3View->syncGeometry();

    HScroll2 = Slider(this, "HScroll2", Qt::Horizontal, {8, 160, 209, 17}, 0, 359, 10);
    // The upper ends of the two target sliders are provisional; updatectl sets them to the
    // picture's width and height.
    HScroll1 = Slider(this, "HScroll1", Qt::Horizontal, {8, 184, 209, 17}, 0, 800, 10);
    VScroll2 = Slider(this, "VScroll2", Qt::Vertical, {224, 8, 17, 145}, 0, 89, 10);
    VScroll1 = Slider(this, "VScroll1", Qt::Vertical, {248, 8, 17, 145}, 0, 600, 10);
    HScroll3 = Slider(this, "HScroll3", Qt::Horizontal, {272, 64, 129, 17}, 200, 3000, 100, 10);
    HScroll4 = Slider(this, "HScroll4", Qt::Horizontal, {272, 104, 129, 17}, 0, 10, 1);
    HScroll5 = Slider(this, "HScroll5", Qt::Horizontal, {272, 144, 129, 17}, 1, 5, 1);
    HScroll6 = Slider(this, "HScroll6", Qt::Horizontal, {272, 184, 209, 17}, 1, 10000, 100);
    HScroll6->setValue(2000);
    // Captions 2 to 5 sit 16 pixels above their sliders, for example 48 over 64. All six share one
    // object name and are told apart by the Index property.
    const int tops[6] = {0, 24, 48, 88, 128, 168};
    for (int i = 0; i < 6; ++i) {
        Label1[size_t(i)] = Caption(this, "Label1", {272, tops[i], 209, 17}, QStringLiteral("-"));
        Label1[size_t(i)]->setProperty("Index", i);
    }
    Label2 = Caption(this, "Label2", {8, 216, 80, 19}, QStringLiteral("Ширина (пікселі)"));
    Label3 = Caption(this, "Label3", {168, 216, 80, 19}, QStringLiteral("Висота (пікселі)"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(88, 216, 65, 19);
    Text2 = new QLineEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setGeometry(248, 216, 65, 19);
    Command1 = Button(this, "Command1", {416, 8, 65, 33}, QStringLiteral("Малювати"));
    Command1->setDefault(true);
    Command2 = Button(this, "Command2", {416, 56, 65, 25}, QStringLiteral("Скасувати"));
    Command3 = Button(this, "Command3", {416, 88, 65, 25}, QStringLiteral("За замовчуванням"));
    Command4 = Button(this, "Command4", {344, 208, 137, 25}, QStringLiteral("Показати мережі"));

    // Connected after all the controls are set up, so that the starting value of HScroll6 above
    // does not reach NetHeight.
    for (QScrollBar* s : {HScroll1, HScroll2, HScroll3, HScroll4, HScroll5, HScroll6, VScroll1, VScroll2})
        connect(s, &QScrollBar::valueChanged, this, [this, s](int v) { ScrollChanged(s, v); });
    // textChanged also fires for text set from code, unlike textEdited; Load and Command3_Click
    // depend on that to recentre the target.
    connect(Text1, &QLineEdit::textChanged, this, [this] { SizeChanged(Text1, true); });
    connect(Text2, &QLineEdit::textChanged, this, [this] { SizeChanged(Text2, false); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
}

void frm3Dpic::showEvent(QShowEvent* e)
{
    // Fitting the captions before the show may have widened the preview's view
    // with its column; the view keeps the preview's own size (no dead strip).
    Picture3View->syncGeometry();
    QDialog::showEvent(e);
}

void frm3Dpic::Load()
{
    TranslateForm(this);
    // Taken before either branch changes the view, because this is the state Cancel returns to.
    saved_ = SaveView3DBlock();
    if (View3D.DrawIntoNewPicture) {
        SetCaptionU(this, QStringLiteral("Нові властивості 3D зображення"));
        Set3DView(false);
    } else {
        PicDoc* w = dynamic_cast<PicDoc*>(ActiveChildWindow());
        if (w && PictureIsOpen(w)) {
            QWidget* ww = dynamic_cast<QWidget*>(w);
            const QString caption = ww ? GetCaptionU(ww) : w->Caption();
            SetCaptionU(this, QStringLiteral("Властивості ") + FileNameOfPath(caption));
            if (w->Picture1) {
                // The view keeps sizes in 16 bits: a width of 40000 stops at 32767 instead of
                // wrapping to a negative number.
                View3D.PictureWidth = std::int16_t(std::clamp(w->Picture1->Width(), 0, 32767));
                View3D.PictureHeight = std::int16_t(std::clamp(w->Picture1->Height(), 0, 32767));
            }
            View3D.ReliefExaggeration = w->amplx;
            View3D.VerticalAngle = w->phi;
            View3D.HorizontalAngle = w->theta;
            View3D.RelativeDistance = w->disto;
            View3D.Perspective = w->aper;
            View3D.MapSizeKm = w->size;
            // This target does not last: the size boxes filled below replace it by the centre of
            // the picture.
            View3D.TargetX = w->ofx;
            View3D.TargetY = w->ofy;
            View3D.ReferenceElevation = w->hmoy;
        }
    }
    // With the filling flag clear: the boxes' handlers put the target at the centre.
    SelectAllText(QString::number(View3D.PictureWidth), Text1);
    SelectAllText(QString::number(View3D.PictureHeight), Text2);
    // Comes before updatectl so that the slider and its caption already show the raised height.
    RaiseNetHeightToUnits();
    updatectl();
}

// Brings all controls into line with the view. With the flag set, the signals raised by the slider
// calls change neither the view nor NetHeight.
void frm3Dpic::updatectl()
{
    filling_ = true;
    Set3DView(true);
    Preview();
    // The maximum goes before the value: with the old limit of 800, a target of 1000 in a picture
    // 2000 wide would be cut to 800.
    HScroll1->setMaximum(std::max<int>(0, View3D.PictureWidth));
    VScroll1->setMaximum(std::max<int>(0, View3D.PictureHeight));
    HScroll1->setValue(Whole(View3D.TargetX));
    VScroll1->setValue(Whole(View3D.TargetY));
    HScroll2->setValue(Whole(View3D.HorizontalAngle));
    VScroll2->setValue(Whole(View3D.VerticalAngle));
    HScroll3->setValue(Whole(View3D.RelativeDistance));
    // Rounding affects just the slider: an exaggeration of 0.001 shows as 0 and stays 0.001 in the
    // view. In the same way a net height above 10000 leaves its slider at the end without being
    // lowered.
    HScroll4->setValue(Whole(View3D.ReliefExaggeration));
    HScroll5->setValue(Whole(View3D.Perspective));
    HScroll6->setValue(Whole(NetHeight));
    // Rewritten also when the slider kept its value.
    Label1[5]->setText(NetHeightCaption(NetHeight));
    filling_ = false;
}

void frm3Dpic::Preview()
{
    Draw3DPreview(*Picture3);
    // Drawing fits the box to the proportions of the picture, so the widget that shows it has to
    // follow before it is repainted.
    Picture3View->syncGeometry();
    Picture3View->update();
    const QStringList captions = View3DCaptions();
    for (int i = 0; i < 5 && i < captions.size(); ++i)
        Label1[size_t(i)]->setText(captions[i]);
}

void frm3Dpic::ScrollChanged(QScrollBar* bar, int value)
{
    // The net height is not part of the view, so it needs neither a range check of the view nor a
    // new preview. Its caption is written even while filling.
    if (bar == HScroll6) {
        if (!filling_)
            NetHeight = float(value);
        Label1[5]->setText(NetHeightCaption(NetHeight));
        return;
    }
    if (filling_)
        return;
    const float v = float(value);
    if (bar == HScroll1)
        View3D.TargetX = v;
    else if (bar == VScroll1)
        View3D.TargetY = v;
    else if (bar == HScroll2)
        View3D.HorizontalAngle = v;
    else if (bar == VScroll2)
        View3D.VerticalAngle = v;
    else if (bar == HScroll3)
        View3D.RelativeDistance = v;
    else if (bar == HScroll4)
        View3D.ReliefExaggeration = v;
    else if (bar == HScroll5)
        View3D.Perspective = v;
    // Brings the stored value into range before it is drawn; a relief of 0 becomes 0.001 here.
    Set3DView(true);
    Preview();
}

void frm3Dpic::SizeChanged(QLineEdit* box, bool width)
{
    if (filling_)
        return;
    // Runs at each keystroke: typing 641 passes through 6 and 64, which both count as 200, before
    // 641 is accepted. The text itself is left alone so that typing can go on, and CheckRange
    // shows a refused entry in red. The limit of 10000 also fits the 16-bit field.
    const int size = Whole(CheckRange(200, 10000, box));
    if (width) {
        View3D.PictureWidth = std::int16_t(size);
        View3D.TargetX = float(Whole(size / 2.0));
    } else {
        View3D.PictureHeight = std::int16_t(size);
        View3D.TargetY = float(Whole(size / 2.0));
    }
    updatectl();
}

void frm3Dpic::Unload()
{
    done(0);
    hide();
}

void frm3Dpic::Command1_Click()
{
    // Checked first, so that a user who declines keeps the dialog open with the settings made.
    if (!EnsureSourcePicture())
        return;
    Unload();
    Draw3DPicture();
}

void frm3Dpic::Command2_Click()
{
    // NetHeight is not in the saved block, so a height set with the slider remains after Cancel.
    RestoreView3DBlock(saved_);
    Unload();
}

// Escape and the window's close button arrive here; sending them through Cancel restores the view
// as well.
void frm3Dpic::reject()
{
    Command2_Click();
}

void frm3Dpic::Command3_Click()
{
    Set3DView(false);
    SelectAllText(QString::number(View3D.PictureWidth), Text1);
    SelectAllText(QString::number(View3D.PictureHeight), Text2);
    // Needed although the boxes have handlers: if the sizes already equal the defaults, their text
    // does not change, no signal comes, and the angles and distances would stay as they were on
    // the sliders.
    updatectl();
}

void frm3Dpic::Command4_Click()
{
    DrawNetworks(0);
}

void RegisterView3DDialog()
{
    // Lets the dialog be opened by name, without its class being known to the caller. An owner
    // that is no widget gives a dialog without a parent.
    RegisterWindowFactory(QStringLiteral("frm3Dpic"),
                          [](QObject* owner) -> QObject* { return new frm3Dpic(qobject_cast<QWidget*>(owner)); });
}
