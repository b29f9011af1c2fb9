#include "picture/ui/picwindow.h"
#include "platform/hookslot.h"

#include "geo/corners.h"
#include "network/settings_vars.h"
#include "picture/keptviews.h"
#include "picture/openpicture.h"
#include "picture/picturehost.h"
#include "picture/ui/pictureboxview.h"
#include "picture/ui/picwindow_keys.h"
#include "platform/helpers.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "runtime/recent.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProxyStyle>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QTimer>
#include <QWheelEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QScreen>
#include <QGuiApplication>
#include <QStyle>
#include <cmath>

int16_t LastPictureWindowState = 0;
Hook<void(float& lon, float& lat)> PictureCursorPosition{"PictureCursorPosition"};

namespace {
// How often a window closed during a picture read looks whether the read is over.
constexpr int kCloseAfterReadStepMs = 50;

// A window shown normal (new, or restored from maximized or minimized) takes
// its picture's size, as far as the frame's free area allows; scroll bars
// show the rest.
// The frame's title bar and borders around a window in the main window's area.
QSize FrameDecoration(frmPic* win)
{
    QWidget* frame = win->FrameWindow();
    QSize decoration = frame->size() - win->QWidget::size();
    if (win->QWidget::size().isEmpty() || decoration.width() < 0 || decoration.height() < 0 ||
        decoration.height() > frame->height() / 2) {
        // A collapsed frame tells nothing: the style's frame and title bar.
        QStyle* st = frame->style();
        const int fw = std::max(0, st->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, frame));
        const int th = std::max(0, st->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame));
        decoration = QSize(2 * fw, th + fw);
    }
    return decoration;
}

// A window's scroll bar. When only its value changes it repaints the places
// of its handle before and after, not the whole bar: the groove and the arrow
// buttons look the same at every value. The object editor scrolls every
// picture window on each row it shows, and a whole bar repainted each time
// cost more than the rest of the scrolling.
class PictureScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override
    {
        if (change != SliderValueChange || shown_.isNull()) {
            QScrollBar::sliderChange(change);
            return;
        }
        update(Across(shown_ | Handle()));
    }
    void paintEvent(QPaintEvent* e) override
    {
        QScrollBar::paintEvent(e);
        shown_ = Handle();
    }
    void resizeEvent(QResizeEvent* e) override
    {
        shown_ = {};
        QScrollBar::resizeEvent(e);
    }

private:
    QRect Handle() const
    {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        return style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
    }
    // The whole width of the bar, and a few pixels more along it for the
    // handle's outline.
    QRect Across(const QRect& handle) const
    {
        constexpr int kOutline = 2;
        if (orientation() == Qt::Horizontal)
            return QRect(handle.left() - kOutline, 0, handle.width() + 2 * kOutline, height());
        return QRect(0, handle.top() - kOutline, width(), handle.height() + 2 * kOutline);
    }
    QRect shown_;  // where the handle was last painted
};

// The drawing area of the main window's area that holds the window's frame.
QSize FrameRoom(QWidget* area)
{
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(area->parentWidget()))
        return scroll->viewport()->size();  // the MDI area's drawing area
    return area->size();
}

void FitNewWindow(frmPic* win)
{
    QWidget* frame = win->FrameWindow();
    QWidget* area = frame != win ? frame->parentWidget() : nullptr;
    if (!area || win->WindowState() != 0)
        return;
    const QSize room = FrameRoom(area);
    const QSize want = PictureFrameSize(win).boundedTo(room);
    if (frame->pos().x() + want.width() > room.width() || frame->pos().y() + want.height() > room.height())
        frame->move(std::max(0, std::min(frame->pos().x(), room.width() - want.width())),
                    std::max(0, std::min(frame->pos().y(), room.height() - want.height())));
    frame->resize(want);
}

// A maximized picture keeps its own title bar in the frame, so the toolkit does
// not write " - [caption]" into the main window's caption: the program sets
// that caption itself (LayoutPictureWindow).
class KeepTitleBarStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override
    {
        if (hint == QStyle::SH_Workspace_FillSpaceOnMaximize)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

QStyle* FrameStyle()
{
    static QPointer<QStyle> style;
    if (!style)
        style = new KeepTitleBarStyle;  // lives as long as the program
    return style;
}

// The frame's own keys (close, move, size...) are not the picture window's:
// they stay reachable from the control menu, without shortcuts.
void DropFrameShortcuts(QMdiSubWindow* frame)
{
    if (QMenu* menu = frame->systemMenu())
        for (QAction* a : menu->actions())
            a->setShortcuts({});
}
}  // namespace

frmPic* MaximizedPicture(const frmPic* except)
{
    // The active one first: it is the one shown while frames change hands.
    frmPic* shown = nullptr;
    for (PicDoc* d : PictureWindows())
        if (frmPic* w = WindowOf(d); w && w != except && w->WindowState() == 2)
            if (!shown || (w->FrameWindow()->windowState() & Qt::WindowActive))
                shown = w;
    return shown;
}

void ShowMainCaption()
{
    if (UnicodeUi)
        SetHostMainCaption(MainCaptionWithPicture(MaximizedPicture()));
}

void ShowMainCaptionOnceSettled()
{
    // One telling for any number of requests before the events are served.
    static bool pending = false;
    if (pending)
        return;
    pending = true;
    QTimer::singleShot(0, qApp, [] {
        pending = false;
        ShowMainCaption();
    });
}

QString MainCaptionWithPicture(frmPic* maximized)
{
    // The project and the title, then the maximized picture after the same " - "
    // separator (not run into the title).
    QString t = RecentCaptionText(HostProjectFile(), AppTitle);
    if (maximized && !GetCaptionU(maximized).isEmpty())
        t += QStringLiteral(" - ") + GetCaptionU(maximized);
    return t;
}

frmPic* WindowOf(PicDoc* doc)
{
    return dynamic_cast<frmPic*>(doc);
}

void BindPictureWindows()
{
    NewPictureWindowHook = [] { return static_cast<PicDoc*>(new frmPic()); };
}

// ---- the window ----

frmPic::frmPic(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmPic"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(400, 300);
    TranslateForm(this);

    int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (bar <= 0)
        bar = 16;
    InitSurfaces(this);
    // At the window's top-left corner: the view's place in it is its place in
    // the window.
    PictureArea = new QWidget(this);
    PictureArea->setObjectName(QStringLiteral("PictureArea"));
    Picture1View = new PictureBoxView(Picture1, PictureArea);
    Picture1View->installEventFilter(this);
    Picture1View->paintOverlays = [this](QPainter& p) {
        // The link arrow lies under the unit icons and labels.
        // Elements 3 to 5 are the outline under the coloured lines 0 to 2.
        for (int k : {3, 4, 5, 0, 1, 2})
            PaintOverlayLine(p, Line4[size_t(k)]);
        // The unit last clicked lies in front of the others.
        const size_t front = size_t(Mouse.FrontUnit);
        for (size_t k = 0; k < Image1.size(); ++k)
            if (k != front)
                PaintOverlayImage(p, Image1[k]);
        for (size_t k = 0; k < Label4.size(); ++k)
            if (k != front)
                PaintOverlayLabel(p, Label4[k]);
        if (front > 0 && front < Image1.size() && front < Label4.size()) {
            PaintOverlayImage(p, Image1[front]);
            PaintOverlayLabel(p, Label4[front]);
        }
        for (const OverlayShape& s : Shape1)
            PaintOverlayShape(p, s);
        PaintOverlayShape(p, Shape2);
        PaintOverlayLine(p, Line3);
        PaintOverlayLine(p, Line5);
        PaintOverlayLine(p, Line1);
        PaintOverlayLine(p, Line2);
        PaintOverlayLabel(p, Label1);
    };
    HScroll1 = new PictureScrollBar(Qt::Horizontal, this);
    HScroll1->setObjectName(QStringLiteral("HScroll1"));
    HScroll1->setFixedHeight(bar);
    HScroll1->hide();
    VScroll1 = new PictureScrollBar(Qt::Vertical, this);
    VScroll1->setObjectName(QStringLiteral("VScroll1"));
    VScroll1->setFixedWidth(bar);
    VScroll1->hide();
    connect(HScroll1, &QScrollBar::valueChanged, this, [this] { HScroll1_Change(); });
    connect(VScroll1, &QScrollBar::valueChanged, this, [this] { VScroll1_Change(); });
    Picture2 = new QLabel(this);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setAutoFillBackground(true);
    Picture2->hide();

    if (PictureHost.addWindow) {
        // In the main window's frame: activation of the frame child is the
        // window's activation.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(PictureHost.addWindow(this))) {
            DropFrameShortcuts(frame);
            frame->setStyle(FrameStyle());
            connect(frame, &QMdiSubWindow::windowStateChanged, this,
                    [this](Qt::WindowStates before, Qt::WindowStates now) {
                        if ((now & Qt::WindowActive) && !(before & Qt::WindowActive))
                            Form_Activate();
                        const Qt::WindowStates big = Qt::WindowMaximized | Qt::WindowMinimized;
                        if ((before & big) && !(now & big)) {
                            // Restored: the frame's remembered size may be a bare
                            // title bar; take the picture's size once the frame
                            // has settled.
                            FitNewWindow(this);
                            QPointer<frmPic> self(this);
                            QTimer::singleShot(0, this, [self] {
                                if (self && self->WindowState() == 0)
                                    FitNewWindow(self);
                            });
                        }
                        // The main caption names the maximized picture once the
                        // frames have settled, whichever way this one changed:
                        // its own buttons, a pick in the Вікно menu, a key that
                        // switches pictures (the frame takes its state after it
                        // has been resized, and another frame gives its state up
                        // after this one took it).
                        if ((before ^ now) & (big | Qt::WindowActive))
                            ShowMainCaptionOnceSettled();
                    });
        }
    }
    if (HostChildState() == 2)
        SetWindowState(2);
    WithFreeImage = FreeImageAvailable();
    InitMouseTools();
    LayoutPictureWindow(this);
    InstallPictureKeys(this);
}

frmPic::~frmPic()
{
    // Deleted by the program rather than closed: the frame that carried it in the
    // main window's area goes too, so that no empty frame stays in the window list
    // or takes the keyboard. (A frame being deleted itself is no frame any more.)
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        frame->hide();
        if (QMdiArea* area = frame->mdiArea(); area && area->subWindowList().contains(frame))
            area->removeSubWindow(frame);
        frame->deleteLater();
    }
}

QWidget* frmPic::FrameWindow() const
{
    QWidget* p = parentWidget();
    return p ? p : const_cast<frmPic*>(this);
}

int frmPic::WindowState() const
{
    Qt::WindowStates s = FrameWindow()->windowState();
    if (s & Qt::WindowMinimized)
        return 1;
    if (s & Qt::WindowMaximized)
        return 2;
    return 0;
}

void frmPic::SetWindowState(int state)
{
    // Only the size state changes; the frame keeps its being active. A frame told
    // the state it already has is left alone: the toolkit would "restore" a normal
    // frame to the size it remembered from before it was last maximized or
    // minimized, which for a frame never so is a bare title bar.
    QWidget* f = FrameWindow();
    const Qt::WindowStates sizes = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    Qt::WindowStates wanted = f->windowState() & ~sizes;
    if (state == 1)
        wanted |= Qt::WindowMinimized;
    else if (state == 2)
        wanted |= Qt::WindowMaximized;
    if (wanted != f->windowState())
        f->setWindowState(wanted);
}

QString frmPic::Caption() const
{
    return windowTitle();
}

void frmPic::SetCaption(const QString& text)
{
    SetCaptionU(this, text);
    // A maximized picture renamed (saved under a new name) is named so in the
    // main window's caption too.
    if (WindowState() == 2)
        ShowMainCaption();
}

void frmPic::Relayout()
{
    LayoutPictureWindow(this);
}

void frmPic::SetInputEnabled(bool enabled)
{
    if (!Picture1View)
        return;
    // While the drawing area rests (a long operation) the window itself keeps the
    // keyboard, so that its keys (pause, slow, stop) still reach it. Taken before
    // the area is disabled: the toolkit would pass the focus on to the next control
    // that takes it, another picture window's area, and make that window active.
    if (!enabled && Picture1View->hasFocus())
        setFocus(Qt::OtherFocusReason);
    Picture1View->setEnabled(enabled);
}

void frmPic::FocusWindow()
{
    Form_Activate();
    // The keyboard comes here also from a window of its own (the elevation grid,
    // the radio link): the frame becomes the active child and the main window
    // the active window, or the focus set below would wait there unseen.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(FrameWindow()))
        if (QMdiArea* area = sub->mdiArea(); area && area->activeSubWindow() != sub)
            area->setActiveSubWindow(sub);
    if (QWidget* top = window(); top && top != this && !top->isActiveWindow())
        top->activateWindow();
    setFocus();
}

void frmPic::BringToFront()
{
    QWidget* frame = FrameWindow();
    show();
    frame->show();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame)) {
        if (sub->isMinimized())
            sub->showNormal();
        if (QMdiArea* area = sub->mdiArea())
            area->setActiveSubWindow(sub);
    }
    frame->raise();
    // The focus inside the main window: a dialog that closes gives it back here.
    setFocus(Qt::OtherFocusReason);
}

void frmPic::SyncView()
{
    Picture1View->syncGeometry();
}

int LeastPictureFrameWidth(frmPic* win)
{
    if (!win)
        return 0;
    QWidget* frame = win->FrameWindow();
    // The title bar's icon and buttons, as the frame's style lays them out.
    const int controls = frame != win ? frame->minimumSizeHint().width() : 0;
    // And the caption, so much of it as a usual file name takes.
    constexpr int kCaptionRoom = 240, kCaptionMargin = 16;
    const int caption =
        std::min(frame->fontMetrics().horizontalAdvance(frame->windowTitle()) + kCaptionMargin, kCaptionRoom);
    return std::max(kLeastPictureFrameWidth, controls + caption);
}

QSize PictureFrameSize(frmPic* win)
{
    if (!win)
        return {};
    const QSize inner = win->dib ? QSize(win->Picture1->Width(), win->Picture1->Height()) : QSize(400, 300);
    const QSize size = inner + FrameDecoration(win);
    // A small picture is centred in a frame wide enough for its title bar.
    return QSize(std::max(size.width(), LeastPictureFrameWidth(win)), size.height());
}

void MakeRoomForPicture(frmPic* win)
{
    if (!win || !win->Picture1)
        return;
    QWidget* frame = win->FrameWindow();
    QWidget* area = frame != win ? frame->parentWidget() : nullptr;
    if (!area || win->WindowState() != 0)
        return;
    QWidget* main = area->window();
    if (!main || main == win || main->isMaximized() || main->isFullScreen() || !main->isVisible())
        return;
    const QSize want = QSize(win->Picture1->Width(), win->Picture1->Height()) + FrameDecoration(win);
    const QSize grow = (want - FrameRoom(area)).expandedTo(QSize(0, 0));
    if (grow.isNull())
        return;
    QScreen* screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    const QSize outside = main->frameGeometry().size() - main->size();
    const QSize size = (main->size() + grow).boundedTo(free.size() - outside);
    QRect placed(main->frameGeometry().topLeft(), size + outside);
    placed.moveLeft(std::clamp(placed.left(), free.left(), std::max(free.left(), free.right() + 1 - placed.width())));
    placed.moveTop(std::clamp(placed.top(), free.top(), std::max(free.top(), free.bottom() + 1 - placed.height())));
    main->move(placed.topLeft());
    main->resize(size);
    QCoreApplication::processEvents();   // the area takes its new size
}

void frmPic::ShowWindow(bool visible, bool fitNew)
{
    if (fitNew)
        FitNewWindow(this);
    LayoutPictureWindow(this);
    if (visible) {
        PicCentre();
        QCoreApplication::processEvents();
        // A window shown comes to the front as the active window with the keyboard,
        // whatever the window before it (maximised included): the main window gives
        // the keyboard back to it, not to that one, when a dialog closes.
        BringToFront();
    } else {
        FrameWindow()->hide();
    }
}

void frmPic::RefreshView()
{
    Picture1View->RepaintShown();
}

void frmPic::RefreshViewArea(const QRect& area)
{
    Picture1View->RepaintArea(area);
}

static int halfToEven(int maximum)
{
    return int(std::nearbyint(maximum / 2.0));
}

void frmPic::PicCentre()
{
    if (!VScroll1->isHidden())
        VScroll1->setValue(halfToEven(VScroll1->maximum()));
    if (!HScroll1->isHidden())
        HScroll1->setValue(halfToEven(HScroll1->maximum()));
}

void frmPic::HScroll1_Change()
{
    Picture1->Move(-HScroll1->value(), Picture1->Top);
}

void frmPic::VScroll1_Change()
{
    Picture1->Move(Picture1->Left, -VScroll1->value());
}

void frmPic::Form_Activate()
{
    if (RunLevel != 0)
        return;
    QString t = HostReadout();
    int cut = int(t.indexOf(QStringLiteral(" S=")));
    if (cut >= 0)
        t = t.left(cut);
    if (Line1.Visible && !Shape2.Visible) {
        QString s = CurSig(int16_t(std::lrint(Line1.X1)), int16_t(std::lrint(Line2.Y1)));
        if (!s.isEmpty())
            t += QStringLiteral(" S=") + s;
    }
    SetHostReadout(t);
    SetStatus(Source);
}

void frmPic::Form_Resize()
{
    LayoutPictureWindow(this);
    int state = WindowState();
    if (state != 1)
        SetHostChildState(qint16(state));
}

void frmPic::Form_LostFocus()
{
    inFocus = false;
}

void frmPic::Form_QueryUnload(bool& cancel, int unloadMode)
{
    if (unloadMode > 1)
        return;
    if (QuickStopWaitUnderWay()) {
        // A picture read ends at once on a stop: the close stops it and goes on
        // once the read is over, as the main window's does; never dropped.
        if (!closeAfterRead_) {
            closeAfterRead_ = true;
            RequestStop();
            QTimer::singleShot(kCloseAfterReadStepMs, this, &frmPic::CloseOnceReadIsOver);
        }
        cancel = true;
        return;
    }
    if (RunLevel >= 1) {
        RunLevel = 0;
        cancel = true;
        return;
    }
    // Closed by the user with drawing not saved yet: the drawing is not dropped
    // without a word (the program's own unloads go through the save-all offer).
    if (unloadMode == 0 && PicIsNew && Caption() != PictureWorldMapCaption) {
        const int answer = MsgBoxU(QStringLiteral("Зберегти зміни у ") + FileNameOfPath(filename) + QStringLiteral("?"),
                                   MsgStyle::YesNoCancel | MsgStyle::Question);
        if (answer == MsgAnswer::Cancel ||
            (answer == MsgAnswer::Yes && !(SavePictureOnCloseHook && SavePictureOnCloseHook(this)))) {
            cancel = true;
            return;
        }
    }
    if (SourcePicture == this)
        SourcePicture = nullptr;
}

void frmPic::CloseOnceReadIsOver()
{
    if (!closeAfterRead_ || unloaded_)
        return;
    if (CommandsHeld()) {
        QTimer::singleShot(kCloseAfterReadStepMs, this, &frmPic::CloseOnceReadIsOver);
        return;
    }
    closeAfterRead_ = false;
    CloseWindow(0);
}

void frmPic::Form_Unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    FreeDib(dib);
    dib = nullptr;
    Unregister();
    // The main window's caption no longer names this picture: it names the
    // maximized picture left, if any, or the project alone.
    if (UnicodeUi)
        SetHostMainCaption(MainCaptionWithPicture(MaximizedPicture(this)));
}

bool frmPic::CloseWindow(int unloadMode)
{
    pendingUnloadMode_ = unloadMode;
    QPointer<frmPic> self(this);
    bool closed = FrameWindow()->close();
    if (self)
        pendingUnloadMode_ = 0;
    return closed;
}

void frmPic::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Form_Resize();
}

void frmPic::closeEvent(QCloseEvent* e)
{
    bool cancel = false;
    Form_QueryUnload(cancel, pendingUnloadMode_);
    if (cancel) {
        e->ignore();
        return;
    }
    Form_Unload();
    e->accept();
}

bool frmPic::eventFilter(QObject* watched, QEvent* e)
{
    if (MouseEvent(watched, e))
        return true;
    // The drawing area holds the keyboard focus; losing it is the window's.
    if (watched == Picture1View && e->type() == QEvent::FocusOut)
        Form_LostFocus();
    // The wheel over the drawing area scrolls the window.
    if (watched == Picture1View && e->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(e);
        wheelEvent(wheel);
        if (wheel->isAccepted())
            return true;
    }
    return QWidget::eventFilter(watched, e);
}

void frmPic::wheelEvent(QWheelEvent* e)
{
    // Vertical by the wheel, horizontal with Shift or a sideways wheel.
    const QPoint a = e->angleDelta();
    const bool sideways = (e->modifiers() & Qt::ShiftModifier) || (a.y() == 0 && a.x() != 0);
    const int delta = a.y() != 0 ? a.y() : a.x();
    QScrollBar* bar = sideways ? HScroll1 : VScroll1;
    if (delta == 0 || bar->isHidden()) {
        e->ignore();
        return;
    }
    const int step = std::max(1, QApplication::wheelScrollLines()) * 20;
    bar->setValue(bar->value() - int(std::lround(delta / 120.0 * step)));
    e->accept();
}

void frmPic::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    Form_LostFocus();
}

void BindPictureOperationHooks()
{
    BindKeptViews();
    OperationHooks.SourcePictureSize = [] {
        return SourcePicture ? QSize(SourcePicture->Picture1->Width(), SourcePicture->Picture1->Height()) : QSize();
    };
    OperationHooks.RefreshSourcePicture = [] {
        if (SourcePicture)
            SourcePicture->RefreshView();
    };
}

// ---- layout and scrolling ----

// Three short diagonal strokes in the bottom-right corner.
QPixmap DefaultSizeGrip(const QSize& size)
{
    QPixmap grip(size.isEmpty() ? QSize(16, 16) : size);
    grip.fill(QColor(240, 240, 240));
    QPainter p(&grip);
    int w = grip.width(), h = grip.height();
    for (int k = 1; k <= 3; ++k) {
        int d = 4 * k;
        p.setPen(QColor(255, 255, 255));
        p.drawLine(w - d, h - 1, w - 1, h - d);
        p.setPen(QColor(128, 128, 128));
        p.drawLine(w - d + 1, h - 1, w - 1, h - d + 1);
    }
    return grip;
}

void LayoutPictureWindow(frmPic* w)
{
    if (!w || w->WindowState() == 1)
        return;
    LastPictureWindowState = int16_t(w->WindowState());
    if (w->Picture1->ScaleMode() != ScaleModes::Pixels)
        w->Picture1->SetScaleMode(ScaleModes::Pixels);
    const int innerW = w->width(), innerH = w->height();
    int W = innerW, H = innerH;
    int PW = w->Picture1->Width(), PH = w->Picture1->Height();
    bool needH = false, needV = false;
    const int barH = w->HScroll1->height(), barV = w->VScroll1->width();
    while (W < PW || H < PH) {
        if (W < PW) {
            PW = W;
            if (!needH) {
                needH = true;
                H -= barH;
            }
        }
        if (H < PH) {
            PH = H;
            if (!needV) {
                needV = true;
                W -= barV;
            }
        }
    }
    PictureBox* pic = w->Picture1;
    int left = pic->Left, top = pic->Top;
    if (needH) {
        if (left > 0)
            left = 0;
    } else {
        left = (W - PW) / 2;
    }
    if (needV) {
        if (top > 0)
            top = 0;
    } else {
        top = (H - PH) / 2;
    }
    const bool haveDib = w->dib != nullptr;
    // The view shows up to the bars that are shown (none without a bitmap).
    w->PictureArea->setGeometry(0, 0, haveDib ? W : innerW, haveDib ? H : innerH);
    pic->Move(left, top);
    auto clamp16 = [](int v) { return std::clamp(v, 0, 32767); };
    if (needV) {
        QScrollBar* v = w->VScroll1;
        v->setGeometry(innerW - v->width(), 0, v->width(), PH);
        v->setPageStep(10);
        v->setMinimum(0);
        v->setMaximum(clamp16(pic->Height() - PH));
        if (haveDib) {
            v->show();
            v->raise();
        }
    } else {
        w->VScroll1->hide();
    }
    if (needH) {
        QScrollBar* h = w->HScroll1;
        h->setGeometry(0, innerH - h->height(), PW, h->height());
        h->setPageStep(10);
        h->setMinimum(0);
        h->setMaximum(clamp16(pic->Width() - PW));
        if (haveDib) {
            h->show();
            h->raise();
        }
    } else {
        w->HScroll1->hide();
    }
    if (needH && needV) {
        QLabel* corner = w->Picture2;
        corner->setGeometry(PW, PH, w->VScroll1->width(), w->HScroll1->height());
        if (haveDib) {
            corner->show();
            corner->raise();
        }
        if (w->WindowState() != 0)
            corner->clear();
        else if (corner->pixmap().isNull())
            corner->setPixmap(PictureHost.sizeGrip ? PictureHost.sizeGrip() : DefaultSizeGrip(corner->size()));
    } else {
        w->Picture2->hide();
    }
    if (pic->Visible)
        w->Picture1View->setFocus();
    if (UnicodeUi) {
        SetHostMainCaption(MainCaptionWithPicture(w->WindowState() == 2 ? w : MaximizedPicture()));
        // A change of the main window's layout (a bar shown or hidden, the window
        // resized) lays the pictures out while the area takes its new size, and a
        // maximized frame passes through the normal state meanwhile: the caption
        // is told again once the frames have settled.
        ShowMainCaptionOnceSettled();
    }
}

void ScrollToPosition(frmPic* w, float lat, float lon, bool mark)
{
    float x = 0, y = 0;
    if (!w || !LatLonToPixel(FrameOfPicture(w), lon, lat, x, y))
        return;
    if (!w->HScroll1->isHidden()) {
        QScrollBar* h = w->HScroll1;
        h->setValue(std::clamp(int(std::lrint(x - h->width() / 2.0)), h->minimum(), h->maximum()));
    }
    if (!w->VScroll1->isHidden()) {
        QScrollBar* v = w->VScroll1;
        v->setValue(std::clamp(int(std::lrint(y - v->height() / 2.0)), v->minimum(), v->maximum()));
    }
    if (mark) {
        PictureBox* p = w->Picture1;
        p->SetScaleMode(ScaleModes::Pixels);
        p->DrawWidth = 1;
        p->DrawMode = DrawModes::CopyPen;
        p->FillStyle = 1;
        p->Circles(x, y, {{1, 0xFFFFFF}, {2, 0}});  // white inside black
    }
}

void FindPicture(const QString& text)
{
    float lon = 0, lat = 0;
    if (PictureCursorPosition)
        PictureCursorPosition(lon, lat);
    QList<QPointer<frmPic>> windows;
    for (PicDoc* d : PictureWindows())
        if (frmPic* w = WindowOf(d))
            windows << w;
    for (const QPointer<frmPic>& w : windows) {
        if (!w)
            continue;
        ScrollToPosition(w, lat, lon, false);
        QCoreApplication::processEvents();
    }
    if (!text.isEmpty())
        SetStatus(text);
}
