/*
 * Shows one picture over a whole screen and turns keys and mouse drags into moves of it. Being
 * shown or activated runs Form_Activate, which measures the screen and the picture, centres View
 * and places the box. Later keys go through FullViewKey and finished drags through FullViewDrag,
 * both working on View, and Place then carries View over to Picture1. Mouse events are caught by a
 * filter on Picture1View, so their positions are in the picture's own pixels.
 */
#include "picture/ui/fullwindow.h"

#include "picture/picturebox.h"
#include "picture/ui/pictureboxview.h"
#include "runtime/commandindex.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QShowEvent>

namespace {

// The arrows as the picture windows number keys; 0 for the rest.
int ArrowCode(int key)
{
    switch (key) {
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    default: return 0;
    }
}

// These keys also give ArrowCode 0, like a letter; the flag lets FullViewKey tell a lone Shift or
// Caps Lock from a real key.
bool IsModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

// Packs the modifiers into one number: Ctrl with Shift gives 2 | 1 = 3.
int ShiftBits(Qt::KeyboardModifiers m)
{
    return ((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::ControlModifier) ? 2 : 0) | ((m & Qt::AltModifier) ? 4 : 0);
}

}  // namespace

frmFull::frmFull(QWidget* owner) : QWidget(owner, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmFull"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(100, 100, 100));
    setPalette(pal);
    setAutoFillBackground(true);
    Picture1 = new PictureBox(QStringLiteral("Picture1"), this);
    Picture1View = new PictureBoxView(Picture1, this);
    // The view takes no focus, so key presses arrive at this window's keyPressEvent.
    Picture1View->setFocusPolicy(Qt::NoFocus);
    Picture1View->setMouseTracking(true);   // the last move counts with or without a button
    Picture1View->installEventFilter(this);
    setCursor(Qt::CrossCursor);
    // The client area is the whole screen.
    if (QScreen* s = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen())
        setGeometry(s->geometry());
    setWindowState(Qt::WindowFullScreen);
}

QSize frmFull::ScreenSize() const
{
    if (QScreen* s = screen())
        return s->geometry().size();
    if (QScreen* s = QGuiApplication::primaryScreen())
        return s->geometry().size();
    return size();
}

void frmFull::Place()
{
    Picture1->Move(View.left, View.top);
}

void frmFull::Form_Activate()
{
    // Measured here and not in the constructor, because Picture1 gets its size after the window is
    // made. Each new activation centres the picture again.
    View.screen = ScreenSize();
    View.picture = QSize(Picture1->Width(), Picture1->Height());
    View.Centre();
    Place();
    setCursor(Qt::CrossCursor);
}

void frmFull::Form_KeyDown(int keyCode, int shift, bool modifierKey)
{
    View.screen = ScreenSize();
    switch (FullViewKey(View, keyCode, shift, modifierKey)) {
    case FullViewKeyEffect::Moved: Place(); break;
    case FullViewKeyEffect::Close: close(); break;
    case FullViewKeyEffect::Nothing: break;
    }
}

void frmFull::Picture1_DblClick()
{
    close();
}

void frmFull::Picture1_MouseDown(int x, int y)
{
    DragStartX = x;
    DragStartY = y;
    setCursor(Qt::SizeAllCursor);
}

void frmFull::Picture1_MouseMove(int x, int y)
{
    DragLastX = x;
    DragLastY = y;
}

void frmFull::Picture1_MouseUp(int, int)
{
    // The release point is not used: the drag ends at the last recorded move. The picture stays
    // put until Place, so start and end are measured from the same origin.
    View.screen = ScreenSize();
    FullViewDrag(View, DragStartX, DragStartY, DragLastX, DragLastY);
    Place();
    setCursor(Qt::CrossCursor);
}

bool frmFull::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        Form_Activate();
    return QWidget::event(e);
}

void frmFull::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Shown is the first activation, also where no window manager activates it;
    // the view takes the keys at once.
    Form_Activate();
    activateWindow();
}

void frmFull::keyPressEvent(QKeyEvent* e)
{
    // Ctrl with the left arrow is passed on as 37, 2, false; the letter A as 0, 0, false.
    const int key = e->key();
    // Any key but an arrow counts the same: 0.
    Form_KeyDown(ArrowCode(key), ShiftBits(e->modifiers()), IsModifierKey(key));
    e->accept();
}

bool frmFull::eventFilter(QObject* watched, QEvent* e)
{
    // Qt sends a double click as press, release, double click, release, so its first click runs
    // through the drag handlers before the window closes.
    if (watched == Picture1View) {
        switch (e->type()) {
        case QEvent::MouseButtonDblClick:
            Picture1_DblClick();
            return true;
        case QEvent::MouseButtonPress: {
            const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
            Picture1_MouseDown(p.x(), p.y());
            return true;
        }
        case QEvent::MouseMove: {
            const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
            Picture1_MouseMove(p.x(), p.y());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
            Picture1_MouseUp(p.x(), p.y());
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void RegisterFullWindow()
{
    // An owner that is null or no widget becomes a null owner, and the constructor then covers the
    // primary screen.
    RegisterWindowFactory(QStringLiteral("frmFull"), [](QObject* owner) -> QObject* {
        return new frmFull(qobject_cast<QWidget*>(owner));
    });
}
