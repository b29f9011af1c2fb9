/*
 * Edits a working copy of the S-unit settings and writes it back only when the OK button is
 * pressed. The constructor makes the widgets first and then loads SUnitParams into them. Choosing
 * a preset fills Values, the four text boxes and the relative or absolute choice together, while
 * typing in a box changes its one entry of Values. Both routes end in update(), which rewrites the
 * microvolt labels under a scale painted once by draw(). That painting must come first, because it
 * sets the coordinates by which the labels are placed.
 */
#include "radio/ui/frmsunit.h"

#include "picture/picturebox.h"
#include "picture/ui/pictureboxview.h"
#include "radio/linkwindow.h"
#include "radio/patternplot.h"
#include "radio/settings_vars.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace {

// Gives array members a numbered object name: Named("Text1", 3) yields "Text1(3)".
QString Named(const char* name, int index)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

}  // namespace

frmSunit::frmSunit(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSunit"));
    setWindowTitle(QStringLiteral("Опції S-Unit"));
    Build();
    FormLoad();
}

void frmSunit::Build()
{
    const char* presets[3] = {"Значення з Orvanta", "IARU, Регіон 1 (аматори)", "Своє"};
    for (int i = 0; i < 3; ++i) {
        auto* o = new QRadioButton(QString::fromUtf8(presets[i]), this);
        o->setObjectName(Named("Option2", i));
        o->setGeometry(12, 10 + 24 * i, 260, 22);
        connect(o, &QRadioButton::clicked, this, [this, i] { Option2_Click(i); });
        Option2[size_t(i)] = o;
    }
    // Radio buttons exclude each other among those with the same parent. This pair gets a parent
    // of its own, or choosing relative or absolute would uncheck the preset.
    auto* kind = new QWidget(this);
    kind->setGeometry(290, 10, 300, 50);
    const char* kinds[2] = {"Відносно чутливості приймача", "Абсолютний"};
    for (int i = 0; i < 2; ++i) {
        auto* o = new QRadioButton(QString::fromUtf8(kinds[i]), kind);
        o->setObjectName(Named("Option1", i));
        o->setGeometry(0, 24 * i, 300, 22);
        connect(o, &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
        Option1[size_t(i)] = o;
    }
    Frame1 = new QGroupBox(QStringLiteral("Fx < 30 МГц"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(12, 90, 280, 84);
    Frame2 = new QGroupBox(QStringLiteral("Fx >= 30 МГц"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(310, 90, 280, 84);
    // The connected lambda copies index because it outlives Build(). textChanged also fires when
    // the program sets the text, not only when the user types, which is why Text1_Change looks at
    // Busy.
    auto box = [&](QGroupBox* f, int index, int top) {
        auto* t = new QLineEdit(f);
        t->setObjectName(Named("Text1", index));
        t->setGeometry(180, top, 80, 22);
        connect(t, &QLineEdit::textChanged, this, [this, index] { Text1_Change(index); });
        Text1[index] = t;
    };
    Label2 = new QLabel(QStringLiteral("Рівень S9"), Frame1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(10, 24, 165, 22);
    Label3 = new QLabel(QStringLiteral("Рівень S9"), Frame2);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(10, 24, 165, 22);
    for (QGroupBox* f : {Frame1, Frame2}) {
        auto* l = new QLabel(QStringLiteral("дБ на S-одиницю"), f);
        l->setGeometry(10, 52, 165, 22);
    }
    // Odd indices are the S9 levels and even ones the dB steps: 1 and 2 below 30 MHz, 3 and 4 from
    // 30 MHz.
    box(Frame1, 1, 24);
    box(Frame1, 2, 52);
    box(Frame2, 3, 24);
    box(Frame2, 4, 52);

    // The scale runs from 0.3 to 14 across the picture; the level table puts each
    // value centred on its box and the band titles with their right edges 0.1 in from
    // the right. The picture is wide enough in this platform's font for values of up
    // to four digits and a decimal to keep apart from their neighbours and from the
    // titles right of the S9+30 column.
    const QFontMetrics fm(font());
    const double value = fm.horizontalAdvance(QStringLiteral("0000.0"));
    const double title = std::max(fm.horizontalAdvance(QStringLiteral("< 30MHz")),
                                  fm.horizontalAdvance(QStringLiteral(">= 30MHz")));
    const double gap = fm.averageCharWidth();
    constexpr double kUnits = 14 - 0.3;           // the scale's width
    constexpr double kTitleRoom = 13.9 - 12;      // from the S9+30 column to the titles' right edge
    // 578 is the least width and brings the right edge to 590, level with Frame2 (310 + 280). The
    // second term fits half a value, a gap and a title into 1.9 of the 13.7 scale units; the third
    // gives each value with its gap one whole unit.
    const int pictureWidth = std::max({578, int(std::ceil((value / 2 + title + gap) * kUnits / kTitleRoom)),
                                       int(std::ceil((value + gap) * kUnits))});
    Picture1Box = new PictureBox(QStringLiteral("Picture1"), this);
    Picture1Box->BackColor = 0xFFFFFF;
    Picture1Box->Resize(pictureWidth, 150);
    Picture1Box->Move(12, 186);
    Picture1Box->Cls();
    Picture1 = new PictureBoxView(Picture1Box, this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    // Labels 1 to 13 are the row below 30 MHz and 21 to 33 the row from 30 MHz, so the two labels
    // of a column differ by 20.
    for (int k = 1; k <= 13; ++k)
        for (int index : {k, k + 20}) {
            auto* l = new QLabel(Picture1);
            l->setObjectName(Named("Label5", index));
            Label5[index] = l;
        }

    Command1 = new QPushButton(QStringLiteral("Гаразд"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    // The buttons and the window size follow the picture's width, which grows with the font.
    const int right = 12 + pictureWidth;
    Command1->setGeometry(right - 210, 348, 100, 28);
    Command2 = new QPushButton(QStringLiteral("Скасувати"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(right - 100, 348, 100, 28);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { reject(); });
    setFixedSize(right + 12, 388);
}

void frmSunit::FormLoad()
{
    TranslateForm(this);
    Label2->setText(Label2->text() + QStringLiteral(" (") + MicrovoltUnit + QStringLiteral(")"));
    // Label3 copies the finished caption of Label2, so this has to come after the translation and
    // the added unit.
    Label3->setText(Label2->text());
    draw();
    const SUnitValues now{{SUnitParams.SU1, SUnitParams.SU2, SUnitParams.SU3, SUnitParams.SU4}};
    const int preset = SUnitPreset(now);
    // setChecked does not emit clicked, so the handler is called by hand to fill Values and the
    // boxes. The preset number is used as an index into Option2 and must be 0 to 2.
    Option2[size_t(preset)]->setChecked(true);
    Option2_Click(preset);
}

void frmSunit::Option2_Click(int index)
{
    // While Busy is set, Text1_Change does not read the boxes back, so the numbers put into Values
    // here are not replaced by their displayed text.
    Busy = true;
    if (index == 0 || index == 1) {
        // Preset numbers 0 and 1 match the kinds: preset 0 is relative and preset 1 absolute. The
        // button must be checked before Option1_Click, since update() reads its state.
        Option1[size_t(index)]->setChecked(true);
        Option1_Click(index);
        const SUnitValues v = SUnitPresetValues(index);
        for (int i = 1; i <= 4; ++i)
            Values[size_t(i)] = v.v[size_t(i - 1)];
    } else {
        const SUnitParamsRecord& p = SUnitParams;
        // Own values count as absolute only when both stored levels are nonzero. With SU1 = SU3 =
        // 0, SU2 = 6 and SU4 = 3 the kind is relative, the steps stay 6 and 3, and the hidden
        // level boxes get 50.06 and 5.01, ready if the user switches to absolute. If either step
        // is not positive, both steps are replaced.
        const int kind = p.SU1 != 0 && p.SU3 != 0 ? 1 : 0;
        Option1[size_t(kind)]->setChecked(true);
        Option1_Click(kind);
        Values[1] = kind == 1 ? p.SU1 : 50.06f;
        Values[3] = kind == 1 ? p.SU3 : 5.01f;
        const bool steps = p.SU2 > 0 && p.SU4 > 0;
        Values[2] = steps ? p.SU2 : 6.0f;
        Values[4] = steps ? p.SU4 : 3.0f;
    }
    // Values is complete before the first box is filled, so a table refresh caused by a changed
    // text already sees all four new numbers. Only the own-values choice, index 2, leaves the
    // boxes and the kind open to editing.
    for (int i = 1; i <= 4; ++i) {
        SelectAllText(LinkGeneralText(Values[size_t(i)], QLocale()), Text1[i]);
        Text1[i]->setEnabled(index == 2);
    }
    for (QRadioButton* o : Option1)
        o->setEnabled(index == 2);
    Busy = false;
}

// The level boxes show only for the absolute kind; the dB steps apply to both kinds and stay
// visible.
void frmSunit::Option1_Click(int index)
{
    Text1[1]->setVisible(index == 1);
    Text1[3]->setVisible(index == 1);
    update();
}

void frmSunit::Text1_Change(int index)
{
    if (!Busy) {
        // Levels are checked against 0.005 to 50000 and steps against 0.1 to 20. The table is
        // refreshed even while Busy is set.
        const bool level = index == 1 || index == 3;
        Values[size_t(index)] = float(level ? CheckRange(0.005, 50000, Text1[index]) : CheckRange(0.1, 20, Text1[index]));
    }
    update();
}

void frmSunit::Command1_Click()
{
    const bool relative = Option1[0]->isChecked();
    // A relative scale is stored as two zero levels, the mark by which Option2_Click recognises
    // it. Values may still hold levels from the hidden boxes, so the zeros are written explicitly.
    SUnitParams.SU1 = relative ? 0.0f : Values[1];
    SUnitParams.SU3 = relative ? 0.0f : Values[3];
    SUnitParams.SU2 = Values[2];
    SUnitParams.SU4 = Values[4];
    accept();
}

void frmSunit::draw()
{
    PictureBox& b = *Picture1Box;
    b.AutoRedraw = true;
    b.Cls();
    // One horizontal unit is one column, so column k is centred at x = k. Columns 10 to 12 are the
    // steps above S9: k = 12 gives 10 * 12 - 90, "S9+30".
    b.Scale(0.3, 0, 14, 8);
    for (int k = 1; k <= 12; ++k) {
        const QString label = k <= 9 ? QStringLiteral("S%1").arg(k) : QStringLiteral("S9+%1").arg(10 * k - 90);
        b.CurrentX = k - b.TextWidth(label) / 2;
        b.CurrentY = 0.2;
        b.ForeColor = 0;
        b.Print(label);
    }
    for (int k = 1; k <= 12; ++k) {
        const uint32_t fill = k <= 9 ? 0x00FF00 : 0x0000FF;   // toolkit numbers: green, red
        b.Line(k - 0.4, 2.4, k + 0.4, 3.6, fill, true, true);
        b.Line(k - 0.4, 2.4, k + 0.4, 3.6, 0, true, false);
    }
    b.Refresh();
}

void frmSunit::PlaceLabel(QLabel* label, double x, double y, bool rightEdge)
{
    const PictureBox& b = *Picture1Box;
    // The label must take the size of its new text first, as centring and right alignment both use
    // its width.
    label->adjustSize();
    const int px = int(b.ToPixelX(x));
    label->move(rightEdge ? px - label->width() : px - label->width() / 2, int(b.ToPixelY(y)));
}

// Hides QWidget::update(), which is not virtual, so Qt's own repaint requests do not come here.
void frmSunit::update()
{
    const bool blank = Option1[0]->isChecked();
    const std::array<QString, 13> low = SUnitTable(Values[1], Values[2]);
    const std::array<QString, 13> high = SUnitTable(Values[3], Values[4]);
    const PictureBox& b = *Picture1Box;
    for (int k = 1; k <= 13; ++k) {
        QLabel* l = Label5[k];
        QLabel* h = Label5[k + 20];
        // A relative scale has no fixed S9 level to count microvolts from, so both rows and their
        // titles are emptied.
        if (blank) {
            l->clear();
            h->clear();
            continue;
        }
        if (k == 13) {
            l->setText(QStringLiteral("< 30MHz"));
            h->setText(QStringLiteral(">= 30MHz"));
            // The right edge is 0.3 + 13.7 - 0.1 = 13.9, the same position that kTitleRoom assumes
            // in Build().
            const double right = b.ScaleLeft() + b.ScaleWidth() - 0.1;
            PlaceLabel(l, right, 4, true);
            PlaceLabel(h, right, 6, true);
            continue;
        }
        l->setText(low[size_t(k)]);
        h->setText(high[size_t(k)]);
        PlaceLabel(l, k, 4, false);
        PlaceLabel(h, k, 6, false);
    }
}
