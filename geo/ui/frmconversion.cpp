/*
 * Runs the unit converter: two text boxes tied by one factor, where right = left * Factor.
 * ConversionKind picks the row of captions and the factor; the constructor reads it, so it has to
 * be set before the window is made, and -1 asks for the kind button and turns into 0. LoadKind
 * applies the row and, when ConverterTarget names a box, fills both sides from it. The arrow
 * buttons convert on demand, and OK writes the right side back to that box. ConverterWindow tracks
 * the open window, and both openers unload an earlier one before making their own.
 */
#include "geo/ui/frmconversion.h"
#include "runtime/ui/uitext_widgets.h"

#include "geo/coordentry.h"
#include "geo/unitconversion.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

// Becomes null by itself when the window is deleted, however that happens, so UnloadConverter can
// test it directly.
QPointer<frmConversion> ConverterWindow;

frmConversion::frmConversion(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmConversion"));
    setWindowTitle(QStringLiteral("Інструмент перетворення"));
    auto* top = new QVBoxLayout(this);
    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* g = new QGridLayout(Frame1);
    Label1 = new QLabel(Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(Frame1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Text1 = new QLineEdit(Frame1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text2 = new QLineEdit(Frame1);
    Text2->setObjectName(QStringLiteral("Text2"));
    Command1 = new QPushButton(QStringLiteral("-->"), Frame1);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("<--"), Frame1);
    Command2->setObjectName(QStringLiteral("Command2"));
    g->addWidget(Label1, 0, 0);
    g->addWidget(Label2, 0, 2);
    g->addWidget(Text1, 1, 0);
    auto* arrows = new QVBoxLayout;
    arrows->addWidget(Command1);
    arrows->addWidget(Command2);
    g->addLayout(arrows, 1, 1);
    g->addWidget(Text2, 1, 2);
    top->addWidget(Frame1);
    auto* buttons = new QHBoxLayout;
    Command3 = new QPushButton(QStringLiteral("Величини"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->hide();
    Command4 = new QPushButton(QStringLiteral("Гаразд"), this);
    Command4->setObjectName(QStringLiteral("Command4"));
    Command5 = new QPushButton(QStringLiteral("Скасувати"), this);
    Command5->setObjectName(QStringLiteral("Command5"));
    buttons->addWidget(Command3);
    buttons->addStretch();
    buttons->addWidget(Command4);
    buttons->addWidget(Command5);
    top->addLayout(buttons);
    // Without auto-default buttons, Enter pressed while typing a figure neither converts nor
    // closes the window.
    for (QPushButton* b : {Command1, Command2, Command3, Command4, Command5})
        b->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });

    // Loading.
    TranslateForm(this);
    // The value must name a real row before LoadKind looks it up.
    if (ConversionKind == -1) {
        Command3->show();
        ConversionKind = 0;
    }
    SelectAllText(QStringLiteral("0"), Text1);
    SelectAllText(QStringLiteral("0"), Text2);
    LoadKind();
}

// With a target showing 50 and the factor 1.6093, the left box gets 50 / 1.6093, about 31.0694,
// and the right box keeps "50". Without a target neither box is touched, which is why the callers
// put 0 in both first.
void frmConversion::LoadKind()
{
    const ConversionRow row = ConversionRowOf(ConversionKind);
    Frame1->setTitle(row.frame);
    Label1->setText(row.left);
    Label2->setText(row.right);
    Factor = row.factor;
    // Set before any figure is written, because the left figure below and later Command1_Click are
    // formatted with it.
    Point = ConversionSeparatorOf(ConverterTarget ? ConverterTarget->text() : QString());
    if (QLineEdit* target = ConverterTarget.data()) {
        // A text that is no number leaves the left box at 0; the right box takes
        // the target's text as it is.
        double v = 0;
        const QString text = target->text();
        if (ReadBoxNumber(text, v))
            SelectAllText(ConversionNumberText(v / Factor, Point), Text1);
        SelectAllText(text, Text2);
    }
}

// A box showing 3,048 gives the comma even when Point is a dot; a whole number such as 12 shows no
// separator and takes Point.
QChar frmConversion::PointFor(const QLineEdit* box) const
{
    const QString text = box->text();
    const bool shows = text.contains(QLatin1Char('.')) || text.contains(QLatin1Char(','));
    return shows ? ConversionSeparatorOf(text) : Point;
}

void frmConversion::Command1_Click()
{
    double v = 0;
    // The right-hand figure goes back into the box served: that box's separator.
    if (ReadBoxNumber(Text1->text(), v))
        Text2->setText(ConversionNumberText(v * Factor, Point));
}

// The inverse of Command1_Click: with the factor 0.3048, 3.048 on the right gives 10 on the left.
// In both directions a text that is no number leaves the other box as it was.
void frmConversion::Command2_Click()
{
    double v = 0;
    if (ReadBoxNumber(Text2->text(), v))
        Text1->setText(ConversionNumberText(v / Factor, PointFor(Text2)));
}

// The zeros go in before LoadKind, which replaces them only from a target; otherwise figures of
// the previous unit would stand under the new captions.
void frmConversion::Command3_Click()
{
    ConversionKind = NextConversionKind(ConversionKind);
    SelectAllText(QStringLiteral("0"), Text1);
    SelectAllText(QStringLiteral("0"), Text2);
    LoadKind();
}

// Only the right box counts: a left figure not yet carried over with "-->" is dropped. Without a
// target the window just closes.
void frmConversion::Command4_Click()
{
    if (QLineEdit* target = ConverterTarget.data())
        target->setText(ConversionWriteBack(Text2->text(), Point));
    done(QDialog::Accepted);
}

void frmConversion::Command5_Click()
{
    done(QDialog::Rejected);
}

namespace {

// done() comes first so that an exec() still running on the old window ends; the delete then
// removes the window at once instead of waiting for the event loop.
void UnloadConverter()
{
    if (frmConversion* old = ConverterWindow.data()) {
        old->done(QDialog::Rejected);
        delete old;
    }
}

// The box is the parent, so Qt deletes the filter together with it and box_ needs no guard.
class ConverterBinding : public QObject {
public:
    ConverterBinding(QLineEdit* box, int kind) : QObject(box), box_(box), kind_(kind) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == box_ && e->type() == QEvent::MouseButtonRelease) {
            const auto* m = static_cast<QMouseEvent*>(e);
            // The mask keeps other flags, such as the keypad one, out of the comparison; Shift
            // together with Ctrl or Alt does not match.
            if ((m->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ==
                Qt::ShiftModifier) {
                ConversionKind = qint16(kind_);
                ShowUnitConverter(box_);
            }
        }
        // The event is passed on, so the box still handles the release itself.
        return false;
    }

private:
    QLineEdit* box_;
    int kind_;
};

}  // namespace

void ShowConverterOnBox(QLineEdit* box)
{
    UnloadConverter();
    auto* w = new frmConversion(box ? box->window() : nullptr);
    ConverterWindow = w;
    w->setAttribute(Qt::WA_DeleteOnClose);
    // With WA_DeleteOnClose set, the window is gone once exec() returns, so w must not be used
    // after this call.
    w->exec();
}

void ShowConverterFromMenu(QWidget* owner)
{
    ConversionKind = -1;
    UnloadConverter();
    auto* w = new frmConversion(owner);
    ConverterWindow = w;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setModal(false);
    w->show();
}

void BindUnitConverter(QLineEdit* box, int kind)
{
    // A null box is ignored. Bind a box once: a second call adds another filter and does not
    // replace the first kind.
    if (box)
        box->installEventFilter(new ConverterBinding(box, kind));
}
