#include "runtime/ui/fittexts.h"

#include "runtime/ui/windowplace.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace {

// Room a push button keeps around its text (frame and padding of the styles here).
constexpr int kButtonPadding = 12;

bool IsCaptionControl(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QCheckBox*>(w) ||
           qobject_cast<const QRadioButton*>(w) || qobject_cast<const QPushButton*>(w);
}

// Opens a strip delta pixels wide at x (in parent's coordinates): children right of
// it move, children that reach it widen; then the parent itself widens, in its
// own parent the same way, up to the window.
void OpenStrip(QWidget* parent, int x, int delta)
{
    if (!parent || delta <= 0)
        return;
    const bool laidOut = parent->layout() != nullptr;
    if (!laidOut) {
        for (QObject* o : parent->children()) {
            auto* c = qobject_cast<QWidget*>(o);
            if (!c || c->isWindow())
                continue;
            QRect g = c->geometry();
            if (g.left() >= x)
                g.translate(delta, 0);
            else if (g.right() + 1 >= x)
                g.setWidth(g.width() + delta);
            else
                continue;
            c->setGeometry(g);
        }
    }
    if (parent->isWindow()) {
        const int w = parent->width() + delta;
        if (parent->minimumWidth() == parent->maximumWidth())
            parent->setFixedWidth(w);
        parent->resize(w, parent->height());
        return;
    }
    QWidget* grand = parent->parentWidget();
    if (!grand)
        return;
    if (grand->layout()) {
        // A laid-out parent: ask its layout for the room, and the window for the size.
        parent->setMinimumWidth(parent->width() + delta);
        if (QWidget* top = parent->window(); top && top->width() < top->minimumSizeHint().width())
            top->resize(top->minimumSizeHint().width(), top->height());
        return;
    }
    OpenStrip(grand, parent->geometry().right() + 1, delta);
}

}  // namespace

int NeededTextWidth(const QWidget* w)
{
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->wordWrap() || !l->pixmap().isNull() || l->text().isEmpty())
            return 0;
        // The label's own measure: margins, indent and frame around its lines.
        return l->sizeHint().width();
    }
    if (const auto* b = qobject_cast<const QPushButton*>(w)) {
        if (b->text().isEmpty())
            return 0;
        QString t = b->text();
        t.remove(QLatin1Char('&'));
        return QFontMetrics(b->font()).horizontalAdvance(t) + kButtonPadding +
               (b->icon().isNull() ? 0 : b->iconSize().width() + 4);
    }
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text().isEmpty() ? 0 : b->sizeHint().width();
    return 0;
}

namespace {

// Room between a caption and what follows it on its line.
constexpr int kCaptionGap = 4;

// The left edge of the nearest control right of w on its line (overlapping it
// vertically), or the parent's width when there is none.
int RightLimit(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    int limit = parent ? parent->width() : w->geometry().right() + 1;
    if (!parent)
        return limit;
    const QRect g = w->geometry();
    for (const QObject* o : parent->children()) {
        const auto* c = qobject_cast<const QWidget*>(o);
        if (!c || c == w || c->isWindow() || c->isHidden())
            continue;
        const QRect cg = c->geometry();
        if (cg.left() > g.left() && cg.top() <= g.bottom() && cg.bottom() >= g.top())
            limit = std::min(limit, cg.left());
    }
    return limit;
}

}  // namespace

void FitTextsToFonts(QWidget* root)
{
    if (!root)
        return;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!IsCaptionControl(w) || w->isWindow())
            continue;
        QWidget* parent = w->parentWidget();
        if (!parent || parent->layout())
            continue;   // a layout sizes its controls itself
        const int need = NeededTextWidth(w);
        if (need == 0)
            continue;
        const int limit = RightLimit(w);
        const bool endsAtParent = limit >= parent->width();
        const int room = limit - w->x() - (endsAtParent ? 0 : kCaptionGap);
        if (need <= w->width() && need <= room)
            continue;
        if (need > room)
            OpenStrip(parent, endsAtParent ? parent->width() : limit, need - room);
        if (w->width() < need)
            w->resize(need, w->height());
    }
}

int CaptionWidth(const QString& caption)
{
    if (caption.isEmpty())
        return 0;
    const QFontMetrics fm(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    // The icon at the left and the close, maximise and minimise buttons at the
    // right, each about a line high, and the frame's own margins.
    const int button = fm.height() + 8;
    return fm.horizontalAdvance(caption) + 4 * button + 16;
}

void FitWidthToCaption(QWidget* window)
{
    if (!window)
        return;
    int need = CaptionWidth(window->windowTitle());
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen)
        need = std::min(need, screen->availableGeometry().width());
    // A window not shown nor sized yet takes its layout's size when shown.
    const bool sized = window->isVisible() || window->testAttribute(Qt::WA_Resized);
    const QSize now = sized ? window->size() : window->sizeHint().expandedTo(window->minimumSizeHint());
    if (need <= now.width())
        return;
    if (window->minimumWidth() == window->maximumWidth())
        window->setFixedWidth(need);
    else
        window->setMinimumWidth(std::max(need, window->minimumSizeHint().width()));
    window->resize(need, now.height());
}

void KeepWindowOnScreen(QWidget* window)
{
    if (!window || !window->isWindow() || !window->testAttribute(Qt::WA_Moved))
        return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    if (!window->isVisible()) {
        // Not decorated yet: the title bar will sit above the window.
        const int title = QFontMetrics(QFontDatabase::systemFont(QFontDatabase::TitleFont)).height() + 12;
        frame.setTop(frame.top() - title);
    }
    QPoint shift(0, 0);
    if (frame.right() > room.right())
        shift.rx() = room.right() - frame.right();
    if (frame.left() + shift.x() < room.left())
        shift.rx() = room.left() - frame.left();
    if (frame.bottom() > room.bottom())
        shift.ry() = room.bottom() - frame.bottom();
    if (frame.top() + shift.y() < room.top())
        shift.ry() = room.top() - frame.top();
    if (!shift.isNull())
        window->move(window->pos() + shift);
}

void FitWindowForShow(QWidget* window)
{
    if (!window)
        return;
    window->ensurePolished();
    FitTextsToFonts(window);
    FitWidthToCaption(window);
    // A tool window that has no place of its own yet opens where the others open:
    // centred over the main window, on the screen. (A dialog is centred over its
    // owner as it is shown.)
    if (window->isWindow() && !window->isVisible() && !window->testAttribute(Qt::WA_Moved) &&
        !qobject_cast<QDialog*>(window) && !(window->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized))) {
        if (QLayout* layout = window->layout())
            layout->activate();   // the size it will show at
        PlaceToolWindow(window);
    }
    KeepWindowOnScreen(window);
}

void FitListToItems(QListWidget* list)
{
    if (!list)
        return;
    const int scroll = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    const int need = list->sizeHintForColumn(0) + 2 * list->frameWidth() + scroll + 4;
    if (need <= list->minimumWidth())
        return;
    list->setMinimumWidth(need);
    if (QWidget* top = list->window(); top && top->width() < top->minimumSizeHint().width())
        top->resize(top->minimumSizeHint().width(), top->height());
}

void SetElidedText(QLabel* label, const QString& text)
{
    if (!label)
        return;
    const QFontMetrics fm(label->font());
    const int room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
    if (fm.horizontalAdvance(text) <= room) {
        label->setText(text);
        label->setToolTip(QString());
        return;
    }
    label->setText(fm.elidedText(text, Qt::ElideRight, room));
    label->setToolTip(text);
}

QStringList ClippedTexts(const QWidget* root)
{
    QStringList out;
    if (!root)
        return out;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (!IsCaptionControl(w) || !w->isVisibleTo(root))
            continue;
        const QWidget* p = w->parentWidget();
        int need = NeededTextWidth(w);
        if (need == 0)
            continue;
        // A push button draws its text inside the style's contents rectangle (the
        // button less its frame): the text and its icon must fit there.
        if (const auto* b = qobject_cast<const QPushButton*>(w)) {
            QStyleOptionButton option;
            option.initFrom(b);
            option.text = b->text();
            option.icon = b->icon();
            option.iconSize = b->iconSize();
            if (b->isDefault() || b->autoDefault())
                option.features |= QStyleOptionButton::AutoDefaultButton;
            const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
            QString t = b->text();
            t.remove(QLatin1Char('&'));
            const int text = QFontMetrics(b->font()).horizontalAdvance(t) +
                             (b->icon().isNull() ? 0 : b->iconSize().width() + 4);
            if (text > contents.width())
                out << w->objectName() + QStringLiteral(": ") + b->text() +
                           QStringLiteral(" (%1 of %2 px)").arg(contents.width()).arg(text);
            continue;
        }
        const QString text = qobject_cast<const QLabel*>(w) ? qobject_cast<const QLabel*>(w)->text()
                                                            : qobject_cast<const QAbstractButton*>(w)->text();
        if (need > w->width())
            out << w->objectName() + QStringLiteral(": ") + text +
                       QStringLiteral(" (%1 of %2 px)").arg(w->width()).arg(need);
        // Cut by the edge of its parent, or covered by the next control on its line.
        else if (p && !p->layout() && w->x() + need > RightLimit(w))
            out << w->objectName() + QStringLiteral(" (covered): ") + text;
    }
    return out;
}
