/*
 * Turns arrow keys, cell clicks and the "+" button into target positions and hands them to the
 * showCursorInfo hook; the labels hold only "-" until the read-out fills them. CreateGridView
 * keeps a single window in GridView, and Form_Load gives it the place and the magnifier state left
 * by the window before it. Each close passes through closeEvent, which settles the unload mode,
 * lets Form_QueryUnload save the place, and clears GridView.
 */
#include "picture/ui/gridwindow.h"

#include "geo/cursorinfo.h"
#include "picture/picturebox.h"
#include "picture/ui/pictureboxview.h"
#include "runtime/commandindex.h"
#include "runtime/ui/uitext_widgets.h"
#include "terrain/mapmodel.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <cmath>

namespace {

// Pixels. The frame is 6 + 240 + 6 = 252 wide and 6 + 110 + 6 + 40 + 6 + 26 + 6 = 200 high, the
// inner height 4 + 200 + 4 = 208, and the magnifier starts at 4 + 252 + 6 = 262. The terms of
// kFrameH follow the rows laid out in the constructor, so a changed row needs both places changed.
constexpr int kCellW = 48, kCellH = 22;
constexpr int kFrameLeft = 4, kFrameTop = 4;
constexpr int kFrameW = 6 + 5 * kCellW + 6;
constexpr int kFrameH = 6 + 5 * kCellH + 6 + 2 * 20 + 6 + 26 + 6;
constexpr int kInnerH = kFrameTop + kFrameH + 4;
constexpr int kMagnifier = 151;
constexpr int kMagnifierLeft = kFrameLeft + kFrameW + 6;

// The key code of a key event as the picture windows know them (0: none).
int KeyCode(const QKeyEvent* e)
{
    const int k = e->key();
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    switch (k) {
    case Qt::Key_Escape: return 27;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    // The keypad's plus and minus have codes of their own; on the main keys plus and equals share
    // 187.
    case Qt::Key_Plus: return keypad ? 107 : 187;
    case Qt::Key_Equal: return 187;
    case Qt::Key_Minus: return keypad ? 109 : 189;
    // The digit row's shifted symbols are its digits.
    case Qt::Key_Exclam: return 49;
    case Qt::Key_At: return 50;
    case Qt::Key_NumberSign: return 51;
    case Qt::Key_Dollar: return 52;
    case Qt::Key_Percent: return 53;
    case Qt::Key_AsciiCircum: return 54;
    case Qt::Key_Ampersand: return 55;
    case Qt::Key_Asterisk: return 56;
    case Qt::Key_ParenLeft: return 57;
    case Qt::Key_ParenRight: return 48;
    default: break;
    }
    // Qt numbers digits, letters and function keys in unbroken runs, so an offset is enough: C
    // gives 65 + 2 = 67 and F5 gives 112 + 4 = 116.
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return 48 + (k - Qt::Key_0);
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return 65 + (k - Qt::Key_A);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12)
        return 112 + (k - Qt::Key_F1);
    return 0;
}

int ShiftBits(Qt::KeyboardModifiers m)
{
    return ((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::ControlModifier) ? 2 : 0) | ((m & Qt::AltModifier) ? 4 : 0);
}

}  // namespace

frmGrid::frmGrid(QWidget* owner) : QWidget(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("frmGrid"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Сітка висот (м)"));
    setFocusPolicy(Qt::StrongFocus);

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::StyledPanel);
    Frame1->setGeometry(kFrameLeft, kFrameTop, kFrameW, kFrameH);
    for (int k = 0; k < 25; ++k) {
        QLabel* l = new QLabel(QStringLiteral("-"), Frame1);
        l->setObjectName(QStringLiteral("Label1_%1").arg(k));
        l->setAlignment(Qt::AlignCenter);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        // Cell 7 is column 2 of row 1, so it lies at x 6 + 96 = 102, y 6 + 22 = 28. The 2 pixels
        // taken off its size leave a gap between cells.
        l->setGeometry(6 + (k % 5) * kCellW, 6 + (k / 5) * kCellH, kCellW - 2, kCellH - 2);
        // Cell 12 is row 2, column 2, the middle of the 5 x 5 block.
        if (k == 12)
            l->setStyleSheet(QStringLiteral("font-weight: bold"));
        // A QLabel has no clicked signal, so clicks are picked up in eventFilter.
        l->installEventFilter(this);
        Label1[size_t(k)] = l;
    }
    const int below = 6 + 5 * kCellH + 6;
    Label2 = new QLabel(QStringLiteral("-"), Frame1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(6, below, kFrameW - 12, 20);
    Label4 = new QLabel(QStringLiteral("-"), Frame1);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setGeometry(6, below + 20, kFrameW - 12, 20);
    Command2 = new QPushButton(QStringLiteral("+"), Frame1);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(6, below + 46, 40, 26);
    Command1 = new QPushButton(QStringLiteral(">"), Frame1);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(kFrameW - 46, below + 46, 40, 26);
    // A button with the focus would take Space as a click and keep keys from this window's
    // keyPressEvent.
    for (QPushButton* b : {Command1, Command2})
        b->setFocusPolicy(Qt::NoFocus);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });

    Picture1 = new PictureBox(QStringLiteral("Picture1"), this);
    Picture1->SetScaleMode(ScaleModes::Pixels);
    Picture1->Resize(kMagnifier, kMagnifier);
    Picture1->Cls();
    Picture1->Move(kMagnifierLeft, (kInnerH - kMagnifier) / 2);
    Picture1View = new PictureBoxView(Picture1, this);
    Picture1View->setFocusPolicy(Qt::NoFocus);
    // The cross marks the cursor: Line1 at x 76 down to y 150, Line2 at y 76
    // across to x 150.
    Picture1View->paintOverlays = [](QPainter& p) {
        // Drawn as an overlay, so the cross never becomes part of the magnified image.
        p.setPen(QColor(255, 0, 0));
        p.drawLine(76, 0, 76, 150);
        p.drawLine(0, 76, 150, 76);
    };
    // Must come last: it works out the window's width from Frame1 and Picture1.
    Form_Load();
}

frmGrid::~frmGrid() = default;

int frmGrid::NarrowWidth() const
{
    return Frame1->x() + Frame1->width();
}

int frmGrid::WideWidth() const
{
    return Picture1->Left + Picture1->Width() + 2;
}

// Changes only the button's text and the window's width; the caller keeps GridMagnifierShown in
// step. Narrow is 4 + 252 = 256, which cuts off the magnifier at x 262; wide is 262 + 151 + 2 =
// 415.
void frmGrid::SetMagnifierLook(bool shown)
{
    Command1->setText(shown ? QStringLiteral("<") : QStringLiteral(">"));
    const int target = shown ? WideWidth() : NarrowWidth();
    // The width changes by the difference of the inner widths.
    setFixedSize(width() + (target - width()), kInnerH);
}

void frmGrid::Form_Load()
{
    TranslateForm(this);
    setFixedSize(NarrowWidth(), kInnerH);
    // The read-out that created the window fills it right after.
    if (GridMagnifierShown)
        SetMagnifierLook(true);
    // A left edge of 0 counts as no remembered place, and the window goes near the bottom right
    // corner. On a 1920 x 1080 screen the narrow window lands at 1862.4 - 256, rounded to 1606,
    // and 1026 - 208 = 818. The size must be set before this, since width() and height() enter the
    // sum.
    if (GridWindowLeft != 0) {
        move(GridWindowLeft, GridWindowTop);
    } else if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->geometry();
        move(int(std::lround(0.97 * g.width() - width())), int(std::lround(0.95 * g.height() - height())));
    }
}

void frmGrid::Form_KeyDown(int keyCode, int shift)
{
    // The picture windows' keys come first, for every known code, so they work while this window
    // has the keyboard. Esc and the arrows then also act here.
    if (GridWindowHooks.pictureKeys)
        GridWindowHooks.pictureKeys(keyCode, shift);
    if (keyCode == kVkEscape) {
        CloseWithMode(1);   // the program's own close: the view stays switched on
        return;
    }
    float lon = 0, lat = 0;
    // lon and lat hold a target only when GridArrowTarget returns true; other keys leave the
    // cursor alone.
    if (GridArrowTarget(keyCode, lon, lat) && GridWindowHooks.showCursorInfo)
        GridWindowHooks.showCursorInfo(lon, lat, true);
}

void frmGrid::Label1_Click(int index)
{
    float lon = 0, lat = 0;
    GridCellTarget(index, lon, lat);
    if (GridWindowHooks.showCursorInfo)
        GridWindowHooks.showCursorInfo(lon, lat, true);
}

void frmGrid::Command1_Click()
{
    if (GridMagnifierShown) {
        GridMagnifierShown = false;
        SetMagnifierLook(false);
    } else {
        // Set before the read-out is called, so that it finds the magnifier switched on; the
        // window widens afterwards. The cursor stays where it is, hence no scrolling.
        GridMagnifierShown = true;
        if (GridWindowHooks.showCursorInfo)
            GridWindowHooks.showCursorInfo(CursorPosition.lon, CursorPosition.lat, false);
        SetMagnifierLook(true);
    }
    Picture1View->setVisible(GridMagnifierShown);
}

void frmGrid::Command2_Click()
{
    if (GridWindowHooks.showCursorInfo)
        GridWindowHooks.showCursorInfo(MapRecord.lon, MapRecord.lat, true);
}

void frmGrid::Form_QueryUnload(bool&, int unloadMode)
{
    // The place is saved for every unload mode, for the next window's Form_Load. Only mode 0 also
    // unticks the menu item.
    GridWindowLeft = x();
    GridWindowTop = y();
    if (unloadMode == 0 && GridWindowHooks.untickGridItem)
        GridWindowHooks.untickGridItem();
}

void frmGrid::keyPressEvent(QKeyEvent* e)
{
    const int code = KeyCode(e);
    // A key without a code goes to the base class, which may pass it on; a known key ends here.
    if (code == 0) {
        QWidget::keyPressEvent(e);
        return;
    }
    Form_KeyDown(code, ShiftBits(e->modifiers()));
    e->accept();
}

void frmGrid::closeEvent(QCloseEvent* e)
{
    // The title bar's close comes from the window system; the program's own
    // closes (Esc, a menu opening, a unit being moved) are unload mode 1.
    const int mode = pendingUnloadMode_ >= 0 ? pendingUnloadMode_ : (e->spontaneous() ? 0 : 1);
    // A given mode counts for one close only. With -1 the next close is judged by whether the
    // window system sent it.
    pendingUnloadMode_ = -1;
    bool cancel = false;
    Form_QueryUnload(cancel, mode);
    if (cancel) {
        e->ignore();
        return;
    }
    e->accept();
    // The next read-out makes a new view (also through the window registry).
    setProperty("ovxLoaded", false);
    // The window is deleted only later, so the QPointer would still point to it. Cleared now,
    // CreateGridView makes a new window instead of returning one that is going away.
    if (GridView == this)
        GridView = nullptr;
}

bool frmGrid::eventFilter(QObject* watched, QEvent* e)
{
    // Acts on the release of the left button; the position of the label in Label1 is the cell
    // index.
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        for (int k = 0; k < 25; ++k)
            if (watched == Label1[size_t(k)]) {
                Label1_Click(k);
                return true;
            }
    }
    return QWidget::eventFilter(watched, e);
}

frmGrid* CreateGridView()
{
    if (!GridView)
        GridView = qobject_cast<frmGrid*>(LoadRegisteredWindow(QStringLiteral("frmGrid")));
    return GridView;
}

void RegisterGridWindow()
{
    RegisterWindowFactory(QStringLiteral("frmGrid"), [](QObject* owner) -> QObject* {
        return new frmGrid(qobject_cast<QWidget*>(owner));
    });
}

void UnloadGridView()
{
    if (!GridView)
        return;
    // Any close but the title bar's keeps the view switched on.
    GridView->CloseWithMode(1);
}

bool frmGrid::CloseWithMode(int unloadMode)
{
    // close() takes no argument, so the mode travels to closeEvent in this member.
    pendingUnloadMode_ = unloadMode;
    // Closing may delete the window, so the member is reset only if the window still exists.
    QPointer<frmGrid> self(this);
    const bool closed = close();
    if (self)
        pendingUnloadMode_ = -1;
    return closed;
}
