/*
 * Plots the gain of an antenna around the compass or over elevation, as a flat polar diagram or a
 * 3-D surface, and reads the gain off at a cursor. The request arrives in the shared PatternView,
 * which must be filled before the window is built, since the constructor builds the controls and
 * loads them from it. Each edit stores its value and redraws through DrawPattern2D, which keeps a
 * copy of the finished plot in PlotImage; clicks and arrow keys put that copy back before they
 * draw a new cursor. Busy holds back drawing while the fields are being filled or the surface is
 * being painted.
 */
#include "radio/ui/frmantenna.h"

#include "geo/settings_vars.h"
#include "geo/unitconversion.h"
#include "network/coveragesettings.h"
#include "picture/clipboard.h"
#include "picture/keys.h"
#include "picture/picturebox.h"
#include "picture/ui/pictureboxview.h"
#include "platform/numeric.h"
#include "radio/antenna.h"
#include "radio/linkstate.h"
#include "radio/linkwindow.h"
#include "radio/pattern3d.h"
#include "radio/patternplot.h"
#include "runtime/commandindex.h"
#include "runtime/dialogs.h"
#include "runtime/settings.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <cmath>

namespace {

constexpr quint32 kDefaultGrid = 6579300;   // RGB(100, 100, 100)
constexpr quint32 kDefaultPlot = 6610140;   // RGB(220, 220, 100)
constexpr quint32 kDefaultBack = 8433536;   // RGB(128, 175, 128)
// At 15 twips a pixel, 7455 / 15 = 497. The picture is square, so the rings come out round.
constexpr int kPlotPixels = 497;            // 7455 twips

// Ignores a failing step, as every handler of the window does.
template <class F>
void Step(F&& f)
{
    // An exception skips the rest of its own step only; the steps after it still run. Drawing is
    // cut into several steps for this, so failing rings do not take the curves with them.
    try {
        f();
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("frmAntenna: %1").arg(QString::fromLocal8Bit(e.what()));
    }
}

// Colours are stored as decimal numbers. Text that is no number, a negative number or one above
// 16777215 gives the fallback.
quint32 ColourSetting(const char* key, quint32 fallback)
{
    bool ok = false;
    const qlonglong v = GetIniSetting(QString::fromLatin1(key), QString::number(fallback)).trimmed().toLongLong(&ok);
    return ok && v >= 0 && v <= 0xFFFFFF ? quint32(v) : fallback;
}

// Toolkit colour number (red low) to 0xRRGGBB.
QRgb RgbOf(quint32 colour)
{
    // For example 6610140 is 0x64DCDC, which becomes 0xDCDC64. The alpha byte stays 0, so the
    // result goes through QColor::fromRgb, which makes it opaque.
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

// Both take degrees. Plot points are written as (r * Sin(t), r * Cos(t)), so 0 points up and 90
// points right, as on a compass.
double Sin(double deg) { return std::sin(deg * num::kPi14 / 180); }
double Cos(double deg) { return std::cos(deg * num::kPi14 / 180); }

}  // namespace

frmAntenna::frmAntenna(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAntenna"));
    setWindowTitle(QStringLiteral("Діаграма спрямованості антени"));
    Build();
    FormLoad();
}

// SaveColours may have freed the picture already; it then left PlotImage null, so nothing is freed
// twice.
frmAntenna::~frmAntenna()
{
    if (PlotImage)
        FreeDib(PlotImage);
}

void frmAntenna::Build()
{
    Picture1Box = new PictureBox(QStringLiteral("Picture1"), this);
    Picture1Box->BackColor = kDefaultBack;
    Picture1Box->Resize(kPlotPixels, kPlotPixels);
    Picture1Box->Move(8, 8);
    Picture1Box->Cls();
    Picture1 = new PictureBoxView(Picture1Box, this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->installEventFilter(this);

    // The controls stand in a column right of the plot, and y moves down as each is added. It ends
    // at 454, less than the plot needs, so the window is 729 x 513.
    const int x = kPlotPixels + 20, w = 200;
    int y = 8;
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(x, y, w, 24);
    y += 34;
    Frame1 = new QGroupBox(QStringLiteral("Антена"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(x, y, w, 112);
    auto row = [&](QWidget* parent, const char* labelName, const QString& caption, const char* boxName, int top,
                   QLabel*& label, QLineEdit*& box) {
        label = new QLabel(caption, parent);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setGeometry(8, top, 120, 22);
        box = new QLineEdit(parent);
        box->setObjectName(QString::fromLatin1(boxName));
        box->setGeometry(130, top, 62, 22);
        // Build installs the same filter on every child at its end. Qt keeps a filter installed
        // twice only once, so no event is handled twice.
        box->installEventFilter(this);
    };
    row(Frame1, "Label2", QStringLiteral("Азимут"), "Text1", 22, Label2, Text1);
    row(Frame1, "Label5", QStringLiteral("Кут піднесення"), "Text4", 52, Label5, Text4);
    row(Frame1, "Label3", QStringLiteral("Посилення"), "Text2", 82, Label3, Text2);
    y += 122;
    auto* scale = new QWidget(this);
    scale->setGeometry(x, y, w, 26);
    row(scale, "Label4", QStringLiteral("Шкала (дБ)"), "Text3", 2, Label4, Text3);
    y += 34;
    auto check = [&](const char* name, const QString& caption) {
        auto* c = new QCheckBox(caption, this);
        c->setObjectName(QString::fromLatin1(name));
        c->setGeometry(x, y, w, 22);
        y += 26;
        // The clicked signal comes from the user only, so setChecked in FormLoad starts no
        // drawing. The same holds for activated of Combo1.
        connect(c, &QCheckBox::clicked, this, [this] { DrawPattern2D(); });
        return c;
    };
    Check1 = check("Check1", QStringLiteral("Малювати сітку"));
    Check2 = check("Check2", QStringLiteral("Малювати мітки"));
    Check3 = check("Check3", QStringLiteral("Вертикальні"));
    y += 8;
    auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, y, w, 28);
        // In a dialog, Enter in a text field would otherwise press one of these buttons.
        b->setAutoDefault(false);
        y += 34;
        return b;
    };
    Command1 = button("Command1", QStringLiteral("3D"));
    Command2 = button("Command2", QStringLiteral("Копіювати в буфер обміну"));
    Command3 = button("Command3", QStringLiteral("Колір графіка"));
    Command4 = button("Command4", QStringLiteral("Колір сітки"));
    Command5 = button("Command5", QStringLiteral("Колір фону"));
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    setFixedSize(x + w + 12, std::max(kPlotPixels + 16, y + 4));

    // The value is stored even while Busy holds back the drawing. FormLoad relies on this: it
    // fills the four fields, and these handlers pass the numbers on to the members.
    connect(Text1, &QLineEdit::textChanged, this, [this] {
        AntennaAzimuth = CheckRange(0, 360, Text1);
        DrawPattern2D();
    });
    connect(Text2, &QLineEdit::textChanged, this, [this] {
        PatternGain = CheckRange(-1000, 1000, Text2);
        DrawPattern2D();
    });
    connect(Text4, &QLineEdit::textChanged, this, [this] {
        AntennaTilt = CheckRange(-90, 90, Text4);
        DrawPattern2D();
    });
    connect(Text3, &QLineEdit::textChanged, this, [this] {
        ScaleDb = PatternScaleFrom(CheckRange(10, 100, Text3));
        DrawPattern2D();
    });
    connect(Combo1, &QComboBox::activated, this, [this](int) { DrawPattern2D(); });
    // The window sees the keys before its controls.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

void frmAntenna::FormLoad()
{
    Step([&] { TranslateForm(this); });
    // Everything below may fire change signals; Busy turns them into plain assignments, and the
    // plot is drawn once at the end.
    Busy = true;
    Check1->setChecked(true);
    Check2->setChecked(true);
    Check3->setChecked(false);
    Step([&] {
        FillAntennaList([this](const QString& name) { Combo1->addItem(name); });
        // The first entry is the choice when no file is asked for or none matches. The search
        // ignores case and runs from the end, so the last of several equal names wins.
        Combo1->setCurrentIndex(0);
        if (!PatternView.File.isEmpty())
            for (int i = Combo1->count() - 1; i >= 0; --i)
                if (Combo1->itemText(i).compare(PatternView.File, Qt::CaseInsensitive) == 0) {
                    Combo1->setCurrentIndex(i);
                    break;
                }
    });
    GridColor = ColourSetting("AntGridColor", kDefaultGrid);
    PlotColor = ColourSetting("AntPlotColor", kDefaultPlot);
    Picture1Box->BackColor = ColourSetting("AntBackColor", kDefaultBack);
    // A ViewAzimuth of -1 asks for free browsing, with the antenna and its numbers open to change.
    // Any other value shows a fixed direction with these controls disabled, and the click and key
    // handlers later read Combo1's enabled state to tell the two apart.
    const bool browsing = PatternView.ViewAzimuth == -1;
    for (QWidget* c : std::initializer_list<QWidget*>{Combo1, Text1, Text4, Text2})
        c->setEnabled(browsing);
    double azimuth = 0, tilt = 0;
    if (browsing) {
        // This overwrites the shared request, so an opener that wants browsing has to set -1 again
        // each time. With 0 in place, DrawPattern2D also shows the cursor at azimuth 0.
        PatternView.ViewAzimuth = 0;
        PatternView.ViewElevation = 0;
    } else if (Combo1->currentText().compare(QString::fromLatin1(kIsotropicAntenna), Qt::CaseInsensitive) != 0) {
        azimuth = CoverageSettings.AntennaAzimuth;
        tilt = PatternView.Tilt;
    }
    SelectAllText(LinkRnd(azimuth, 2), Text1);
    SelectAllText(LinkRnd(tilt, 5), Text4);
    SelectAllText(LinkRnd(LinkResults.PathGainA, 2), Text2);
    SelectAllText(QStringLiteral("20"), Text3);
    // The units are added after TranslateForm, which therefore meets the plain captions.
    Label2->setText(Label2->text() + QStringLiteral(" (") + DegreeSign + QStringLiteral(")"));
    Label5->setText(Label5->text() + QStringLiteral(" (") + DegreeSign + QStringLiteral(")"));
    Label3->setText(Label3->text() + QStringLiteral(" (dBi)"));
    Busy = false;
    DrawPattern2D();
}

// Closing can come here twice, since QDialog's close handling leads on to done; closed_ lets only
// the first call write the settings and free the picture.
void frmAntenna::SaveColours()
{
    if (closed_)
        return;
    closed_ = true;
    SaveIniSetting(QStringLiteral("AntGridColor"), QString::number(GridColor));
    SaveIniSetting(QStringLiteral("AntPlotColor"), QString::number(PlotColor));
    SaveIniSetting(QStringLiteral("AntBackColor"), QString::number(Picture1Box->BackColor));
    if (PlotImage) {
        FreeDib(PlotImage);
        PlotImage = nullptr;
    }
}

void frmAntenna::closeEvent(QCloseEvent* e)
{
    SaveColours();
    QDialog::closeEvent(e);
}

// Covers endings that do not pass through closeEvent first.
void frmAntenna::done(int r)
{
    SaveColours();
    QDialog::done(r);
}

// Puts (0, 0) in the middle with y growing upwards. The drawing methods leave this scale in force,
// because eventFilter converts mouse positions with whatever scale the box has.
void frmAntenna::UnitScale()
{
    Picture1Box->Scale(-kPatternPlotExtent, kPatternPlotExtent, kPatternPlotExtent, -kPatternPlotExtent);
}

// Loads the pattern chosen in Combo1 and gives the number by which AntennaGain finds it.
int frmAntenna::Slot() const
{
    return LoadAntennaPattern(Combo1->currentText());
}

// Text is measured in pixels, so the centring is done there and converted back. That also avoids
// the upward y axis: half the height is subtracted from a pixel position that grows downwards.
void frmAntenna::PrintCentred(double x, double y, const QString& text)
{
    PictureBox& box = *Picture1Box;
    const QFontMetricsF fm(box.Font);
    const double px = box.ToPixelX(x) - fm.horizontalAdvance(text) / 2;
    const double py = box.ToPixelY(y) - fm.height() / 2;
    box.CurrentX = box.FromPixelX(px);
    box.CurrentY = box.FromPixelY(py);
    box.Print(text);
}

// ---- the 2-D plot ----

void frmAntenna::DrawPattern2D()
{
    if (Busy)
        return;
    PictureBox& box = *Picture1Box;
    // The caption doubles as the mode: Command1_Click reads it to choose the next view. Any redraw
    // from a field, check box or colour therefore leaves the 3-D view.
    Command1->setText(QStringLiteral("3D"));
    CursorLines.clear();
    Step([&] {
        UnitScale();
        box.AutoRedraw = true;
        box.Cls();
        box.DrawMode = DrawModes::CopyPen;
        box.DrawWidth = 1;
        box.Font = QFont(SmallFont.Name.isEmpty() ? font().family() : SmallFont.Name, SmallFont.Size > 0 ? SmallFont.Size : 7);
        box.FontTransparent = false;
        box.ForeColor = GridColor;
    });
    const bool vertical = Check3->isChecked(), grid = Check1->isChecked(), labels = Check2->isChecked();
    const double top = PatternTop(PatternGain);
    Step([&] {
        // There are 36 spokes, 10 degrees apart: 0 .. 350 for the horizontal plot, -180 .. 170 for
        // the vertical one. They start at radius 0.08, which keeps the centre clear, and end at
        // 1.02, with the labels at 1.05.
        for (int k = 0; k < 36; ++k) {
            const int a = vertical ? -180 + 10 * k : 10 * k;
            const double t = PatternScreenAngle(a, vertical);
            if (grid)
                box.Line(0.08 * Sin(t), 0.08 * Cos(t), 1.02 * Sin(t), 1.02 * Cos(t), GridColor);
            box.CurrentX = 1.02 * Sin(t);
            box.CurrentY = 1.02 * Cos(t);
            if (labels)
                PrintCentred(1.05 * Sin(t), 1.05 * Cos(t), PatternSpokeLabel(a));
        }
    });
    Step([&] {
        // Each ring is made of 360 chords of one degree, starting at the top, where its label
        // stands.
        for (float r : PatternRingRadii()) {
            if (grid) {
                box.PSet(0, r, GridColor);
                for (int t = 1; t <= 360; ++t)
                    box.Line(r * Sin(t - 1), r * Cos(t - 1), r * Sin(t), r * Cos(t), GridColor);
            }
            if (labels)
                PrintCentred(0, r, PatternRingLabel(r, PatternGain, ScaleDb));
        }
    });
    (void)top;
    box.DrawWidth = 3;
    const int slot = Slot();
    // A negative ViewAzimuth means no view direction; the cut then runs through the antenna's own
    // azimuth at elevation 0.
    const float viewAz = PatternView.ViewAzimuth >= 0 ? PatternView.ViewAzimuth : float(AntennaAzimuth);
    const float viewEl = PatternView.ViewAzimuth >= 0 ? PatternView.ViewElevation : 0.0f;
    // Draws one closed curve from 361 points, the last at the same direction as the first. The
    // point at k = 0 only sets the start for the lines that follow.
    auto trace = [&](quint32 colour, const std::function<double(int)>& gain) {
        double px = 0, py = 0;
        for (int k = 0; k <= 360; ++k) {
            const int a = vertical ? -180 + k : k;
            const double t = PatternScreenAngle(a, vertical);
            const double r = PatternRadius(gain(a), PatternGain, ScaleDb);
            const double x = r * Sin(t), y = r * Cos(t);
            if (k == 0)
                box.PSet(x, y, colour);
            else
                box.Line(px, py, x, y, colour);
            px = x;
            py = y;
        }
    };
    // The reference curve, in the grid colour: the horizontal cut with the tilt taken as 0, or the
    // vertical cut straight through the antenna's own direction.
    Step([&] {
        trace(GridColor, [&](int a) {
            return vertical ? AntennaGain(0, float(a), 0, float(AntennaTilt), slot)
                            : AntennaGain(float(a), 0, float(AntennaAzimuth), 0, slot);
        });
    });
    // The curve for the requested direction, with the real azimuth and tilt. It is drawn second
    // and covers the reference where both agree, as in a horizontal plot with tilt and view
    // elevation 0.
    Step([&] {
        // Brings an azimuth just above a full turn back into range: 370 becomes 10, while 360
        // stays as it is.
        const float v = viewAz > 360 ? viewAz - 360 : viewAz;
        trace(PlotColor, [&](int a) {
            return vertical ? AntennaGain(v, float(a), float(AntennaAzimuth), float(AntennaTilt), slot)
                            : AntennaGain(float(a), viewEl, float(AntennaAzimuth), float(AntennaTilt), slot);
        });
    });
    if (labels && !vertical)
        Step([&] {
            box.Font = QFont(font().family(), 9);
            box.ForeColor = GridColor;
            box.CurrentX = -1;
            box.CurrentY = 1.08;
            box.Print(Combo1->currentText());
        });
    // The copy is taken before the cursor is drawn. Taken later, it would hold the first cursor,
    // and putting it back could not erase that line.
    Step([&] {
        PlotImage = PictureToDib(box, PlotImage, 0, 0, 0, 0);
        UnitScale();
    });
    if (PatternView.ViewAzimuth >= 0)
        Step([&] { ShowPatternCursor(PatternView.ViewAzimuth, PatternView.ViewElevation); });
    box.FontTransparent = true;
    box.Refresh();
}

// ---- the read-out ----

void frmAntenna::ShowPatternCursor(double az, double el)
{
    // Draws over what is there and erases nothing, so callers first restore PlotImage or have just
    // redrawn the plot.
    if (Busy)
        return;
    PictureBox& box = *Picture1Box;
    box.Font = QFont(font().family(), 9);
    // The complement of the background keeps the cursor visible: RGB(128, 175, 128) gives RGB(127,
    // 80, 127).
    box.ForeColor = ~box.BackColor & 0xFFFFFF;
    double a = 0;
    if (!Check3->isChecked()) {
        // CursorAngle keeps the whole-degree position from which the arrow keys step on. Halves
        // round to the even number, so 2.5 becomes 2.
        CursorAngle = int(RoundEven(az));
        a = CursorAngle;
    } else {
        CursorAngle = int(RoundEven(el));
        // Elevation counts up from the horizon, the screen angle clockwise from the top: elevation
        // 0 points right, 90 up and -90 down.
        a = RoundEven(90 - el);
    }
    box.Line(0, 0, Sin(a), Cos(a), box.ForeColor);
    // The gain is worked out for the unrounded direction, so it can belong to a point slightly
    // beside the drawn line.
    const double g = PatternGain + AntennaGain(float(az), float(el), float(AntennaAzimuth), float(AntennaTilt), Slot());
    CursorLines = {QStringLiteral("Cursor:"), QStringLiteral("Азм ") + LocalePattern(az, QStringLiteral("0.0")) + DegreeSign,
                   QStringLiteral("Кут піднесення ") + LocaleSigned(el, QStringLiteral("0.0")) + DegreeSign,
                   QStringLiteral("Посилення ") + LocaleSigned(g, QStringLiteral("0.0 dBi"))};
    box.CurrentY = -0.8;
    for (const QString& line : CursorLines) {
        // Print moves on to the next line by itself; only the left edge has to be set again.
        box.CurrentX = -1;
        box.Print(line);
    }
    box.Refresh();
}

void frmAntenna::Picture1_MouseDown(double x, double y)
{
    // A disabled Combo1 means a fixed direction was asked for, and its cursor must stay where it
    // is.
    if (Busy || !Combo1->isEnabled())
        return;
    if (PlotImage)
        ShowDibInPicture(*Picture1Box, PlotImage);
    CursorLines.clear();
    UnitScale();
    int angle = 0;
    // A click that gives no angle leaves the restored plot without a cursor.
    if (!PatternClickAngle(x, y, Check3->isChecked(), angle)) {
        Picture1Box->Refresh();
        return;
    }
    // Passing 0 for the other angle matches the plotted cut: clicks work only while browsing, and
    // FormLoad has then set the view azimuth and elevation to 0.
    if (Check3->isChecked())
        ShowPatternCursor(0, angle);
    else
        ShowPatternCursor(angle, 0);
}

// True tells eventFilter to swallow the key; false lets it go on to the control.
bool frmAntenna::Form_KeyDown(int key, Qt::KeyboardModifiers m)
{
    if (key == Qt::Key_Escape) {
        close();
        return true;
    }
    if (key != Qt::Key_Left && key != Qt::Key_Right)
        return false;
    // Left and Right step the cursor only together with Shift, Ctrl or Alt, so plain arrows still
    // move the caret in the text fields.
    if (!(m & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) || !Combo1->isEnabled())
        return false;
    if (PlotImage)
        ShowDibInPicture(*Picture1Box, PlotImage);
    UnitScale();
    const bool vertical = Check3->isChecked();
    const int angle = PatternStepAngle(CursorAngle, key == Qt::Key_Left ? -1 : 1, vertical);
    if (vertical)
        ShowPatternCursor(0, angle);
    else
        ShowPatternCursor(angle, 0);
    return true;
}

bool frmAntenna::eventFilter(QObject* watched, QEvent* e)
{
    // The position arrives in pixels and is converted with the box's current scale, which has to
    // be the one from UnitScale.
    if (e->type() == QEvent::MouseButtonPress && watched == Picture1) {
        auto* m = static_cast<QMouseEvent*>(e);
        Picture1_MouseDown(Picture1Box->FromPixelX(m->position().x()), Picture1Box->FromPixelY(m->position().y()));
        return true;
    }
    if (e->type() == QEvent::MouseButtonRelease && (watched == Text1 || watched == Text4)) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (ShiftBitsOf(int(m->modifiers())) == 1) {
            ConversionKind = 2;
            ShowUnitConverter(static_cast<QLineEdit*>(watched));
        }
        // The text field still needs the release to finish its own mouse handling.
        return false;
    }
    if (e->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Keys meant for a separate window, such as the open list of the combo box, are left
        // alone.
        if (w && w->window() == this) {
            auto* k = static_cast<QKeyEvent*>(e);
            return Form_KeyDown(k->key(), k->modifiers());
        }
    }
    return false;
}

// ---- buttons ----

void frmAntenna::Command1_Click()
{
    if (Busy)
        return;
    if (Command1->text() == QLatin1String("3D"))
        DrawPattern3D();
    else
        DrawPattern2D();
    // DrawPattern3D sets Busy and leaves it set; without this line every later redraw would be
    // refused.
    Busy = false;
}

void frmAntenna::Command2_Click()
{
    Step([&] {
        if (QClipboard* c = QGuiApplication::clipboard())
            c->clear();
        CopyPictureToClipboard(*Picture1Box, 0, 0, 0, 0);
    });
}

void frmAntenna::Command3_Click()
{
    // DrawPattern2D follows even when the surface was showing, so choosing a colour returns to the
    // flat plot.
    PlotColor = PickColor(this, PlotColor);
    DrawPattern2D();
}

void frmAntenna::Command4_Click()
{
    GridColor = PickColor(this, GridColor);
    DrawPattern2D();
}

void frmAntenna::Command5_Click()
{
    // The background has no member of its own: the box holds it, SaveColours stores it from there,
    // and the cursor colour is derived from it.
    Picture1Box->BackColor = PickColor(this, Picture1Box->BackColor);
    DrawPattern2D();
}

// ---- the 3-D view ----

void frmAntenna::DrawPattern3D()
{
    Busy = true;
    Command1->setText(QStringLiteral("2D"));
    CursorLines.clear();
    PictureBox& box = *Picture1Box;
    // Has to be paired with restoreOverrideCursor at the end. The painting runs inside Step, so a
    // standard exception in it does not skip the restoring.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Step([&] {
        box.Cls();
        // The painter below works on the image in pixels; UnitScale brings the plot units back
        // once the copy is taken.
        box.SetScaleMode(ScaleModes::Pixels);
        box.DrawWidth = 1;
        const double width = box.Width();
        const int slot = Slot();
        const bool vertical = Check3->isChecked();
        const double antennaAzimuth = vertical ? PatternVerticalAzimuth(PatternView.ViewAzimuth, AntennaAzimuth)
                                               : AntennaAzimuth;
        const bool grid = Check1->isChecked(), labels = Check2->isChecked();
        // The painter lives inside this step, so it has let go of the image before PictureToDib
        // reads it.
        QPainter p(&box.Image);
        // Smoothed edges would show as fine seams between neighbouring polygons of the surface.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        const QColor gridColour = QColor::fromRgb(RgbOf(GridColor));
        // Here j runs around and i is the angle above that plane. In the vertical view
        // TiltDirection first turns the pair into a real azimuth and elevation.
        auto gain = [&](int j, int i) {
            if (!vertical)
                return AntennaGain(float(j), float(i), float(AntennaAzimuth), float(AntennaTilt), slot);
            float a = 0, e = 0;
            TiltDirection(float(j), float(i), a, e);
            return AntennaGain(a, e, float(antennaAzimuth), float(AntennaTilt), slot);
        };
        auto quad = [&](const PatternQuad& q) {
            p.setBrush(QColor::fromRgb(q.colour));
            p.drawPolygon(q.corners.data(), 4);
        };
        // PatternSurface is handed this to draw the grid and labels as part of its own painting,
        // so that they are not simply laid over the finished surface.
        auto middle = [&] {
            p.setPen(QPen(gridColour, 1));
            p.setBrush(Qt::NoBrush);
            if (grid) {
                for (float r : PatternRingRadii()) {
                    int32_t x0 = 0, y0 = 0;
                    PatternPoint3D(0, 0, r, x0, y0);
                    for (int j = 1; j <= 360; ++j) {
                        int32_t x = 0, y = 0;
                        PatternPoint3D(float(j), 0, r, x, y);
                        p.drawLine(x0, y0, x, y);
                        x0 = x;
                        y0 = y;
                    }
                }
                int32_t cx = 0, cy = 0;
                PatternPoint3D(0, 0, 0, cx, cy);
                for (int j = 0; j < 360; j += 10) {
                    int32_t x = 0, y = 0;
                    PatternPoint3D(float(j), 0, 1.02f, x, y);
                    p.drawLine(cx, cy, x, y);
                }
            }
            if (labels) {
                // The four labels belong to 0, 90, 180 and 270 degrees around the plane. At k = 1
                // the horizontal view shows east and the vertical one elevation 0.
                const QStringList texts =
                    vertical ? QStringList{QStringLiteral("90") + DegreeSign, QStringLiteral("0") + DegreeSign,
                                           QStringLiteral("-90") + DegreeSign, QStringLiteral("180") + DegreeSign}
                             : QStringList{HemisphereLetters.north, HemisphereLetters.east, HemisphereLetters.south,
                                           HemisphereLetters.west};
                p.setFont(box.Font);
                const QFontMetricsF fm(box.Font);
                for (int k = 0; k < 4; ++k) {
                    int32_t x = 0, y = 0;
                    PatternPoint3D(float(90 * k), 0, 1.04f, x, y);
                    // drawText takes the baseline, not the top. With height 12 and ascent 9 the
                    // baseline lies 3 pixels below the point, which centres the text on it.
                    p.drawText(QPointF(x - fm.horizontalAdvance(texts[k]) / 2, y - fm.height() / 2 + fm.ascent()),
                               texts[k]);
                }
            }
            // Polygons painted after the grid must have no outline again.
            p.setPen(Qt::NoPen);
        };
        PatternSurface(width, PatternGain, ScaleDb, RgbOf(PlotColor), gain, quad, middle);
    });
    Step([&] {
        // From now on the copy holds the surface, and this is what a click or a cursor key puts
        // back.
        PlotImage = PictureToDib(box, PlotImage, 0, 0, 0, 0);
        UnitScale();
    });
    box.Refresh();
    QApplication::restoreOverrideCursor();
}

// ---- the one way the viewer is shown ----

void ShowPatternViewer(QWidget* owner)
{
    // The window is made anew for each showing, because its constructor is what reads PatternView.
    // The QPointer covers a window destroyed while it was shown; one that still exists is closed,
    // which saves its colours, and then deleted.
    QPointer<frmAntenna> w = new frmAntenna(owner);
    ShowWindowObject(QStringLiteral("frmAntenna"), w, WindowShow::Modal);
    if (w) {
        w->close();
        delete w.data();
    }
}
