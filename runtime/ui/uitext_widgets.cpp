/*
 * Replaces encoded texts on a form with readable ones and adjusts fonts to suit. An encoded text
 * is recognised by IsStoredText, loses its first two characters and goes through HexText.
 * TranslateForm applies this to the window, its descendants, tab pages and menus, then marks the
 * window so that a second call does nothing. The caption functions hide which Qt property holds a
 * widget's text, and the list functions do the same for list widgets and combo boxes.
 */
#include "runtime/ui/uitext_widgets.h"

#include "platform/codepage.h"
#include "platform/helpers.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

namespace {

const char* const kTagProperty = "Tag";
// Windows: a top-level widget, an MDI child window, or the form inside one.
bool IsWindowLike(const QWidget* w)
{
    // A widget without a parent is fine here: qobject_cast of a null pointer gives null.
    return w->isWindow() || qobject_cast<const QMdiSubWindow*>(w) ||
           qobject_cast<const QMdiSubWindow*>(w->parentWidget());
}

// Buttons, check and option boxes, group boxes (frames) and windows.
bool IsButtonLike(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QGroupBox*>(w) ||
           IsWindowLike(w);
}

// Controls whose text is shown through their font (picture boxes, labels, text,
// list and combo boxes) rather than through a caption.
bool IsTextControl(const QWidget* w)
{
    // A widget without the PictureBox property gives an invalid QVariant, which reads as false.
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QComboBox*>(w) ||
           w->inherits("QLineEdit") || w->inherits("QTextEdit") ||
           w->inherits("QPlainTextEdit") || w->inherits("QAbstractItemView") ||
           w->property("PictureBox").toBool();
}

bool HasCaption(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QGroupBox*>(w) ||
           qobject_cast<const QLabel*>(w) || IsWindowLike(w);
}

QString CaptionOf(const QWidget* w)
{
    if (auto b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    // The label test comes before the window test, so a label shown as its own window yields its
    // text, not its title.
    if (auto l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (IsWindowLike(w))
        return w->windowTitle();
    return {};
}

void SetCaptionOf(QWidget* w, const QString& text)
{
    if (auto b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto g = qobject_cast<QGroupBox*>(w))
        g->setTitle(text);
    else if (auto l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (IsWindowLike(w))
        w->setWindowTitle(text);
}

void ApplyFontRuleTo(QWidget* w)
{
    QFont f = w->font();
    const QFont before = f;
    ApplyFontRule(f);
    // Setting a font makes it the widget's own, so an unchanged one is not set and the widget goes
    // on following its parent.
    if (f != before)
        w->setFont(f);
}

// Fonts of the code pages of wide scripts are raised to 10 points.
void ApplyMinimumSize(QWidget* w)
{
    if (ProgramCodePage != 936 && ProgramCodePage != 950 && ProgramCodePage != 1256)
        return;
    QFont f = w->font();
    // A font sized in pixels reports -1 points and is left alone; 9 becomes 10, while 10.5 stays.
    if (f.pointSizeF() > 0 && f.pointSizeF() < 10) {
        f.setPointSizeF(10);
        w->setFont(f);
    }
}

void TranslateActions(const QList<QAction*>& actions, int level)
{
    for (QAction* a : actions) {
        if (a->isSeparator())
            continue;
        if (IsStoredText(a->text()))
            a->setText(HexText(a->text().mid(2)));
        // An action without its own tooltip derives one from its text, so the text is decoded
        // first and the derived tooltip is then already readable.
        if (IsStoredText(a->toolTip()))
            a->setToolTip(HexText(a->toolTip().mid(2)));
        // Callers start at level 1, so actions down to level 3 are decoded and menus below that
        // are not entered.
        if (level < 3 && a->menu())
            TranslateActions(a->menu()->actions(), level + 1);
    }
}

// Strips only the plain space, so tabs and other white space stay. For "  a b " b stops at 2 and e
// at 5, giving "a b"; a string of spaces gives an empty one.
QString TrimSpaces(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.mid(b, e - b);
}

} // namespace

void TranslateForm(QWidget* window)
{
    InitLanguage();
    // The mark covers the whole form: controls added after the first pass are not decoded by
    // calling this again.
    if (!window || window->property(kTagProperty).toString() == QLatin1String("U"))
        return;
    SetCaptionU(window, window->windowTitle());
    const QList<QWidget*> controls = window->findChildren<QWidget*>();
    for (QWidget* c : controls) {
        // Done for every captioned control here because labels take the font branch below and
        // never reach SetCaptionU.
        if (HasCaption(c) && IsStoredText(CaptionOf(c)))
            SetCaptionOf(c, HexText(CaptionOf(c).mid(2)));
        if (IsStoredText(c->toolTip()))
            c->setToolTip(HexText(c->toolTip().mid(2)));
        // Texts that Qt keeps outside the control's caption: tab pages and the
        // actions of tool bars and menus.
        if (auto tabs = qobject_cast<QTabWidget*>(c))
            for (int i = 0; i < tabs->count(); ++i) {
                if (IsStoredText(tabs->tabText(i)))
                    tabs->setTabText(i, HexText(tabs->tabText(i).mid(2)));
                if (IsStoredText(tabs->tabToolTip(i)))
                    tabs->setTabToolTip(i, HexText(tabs->tabToolTip(i).mid(2)));
            }
        TranslateActions(c->actions(), 1);
        // Runs before the font rule, which therefore starts from the raised size.
        ApplyMinimumSize(c);
        if (IsTextControl(c))
            ApplyFontRuleTo(c);
        else if (HasCaption(c) && !CaptionOf(c).isEmpty())
            SetCaptionU(c, CaptionOf(c));
    }
    TranslateMenus(window);
    window->setProperty(kTagProperty, QStringLiteral("U"));
}

void TranslateMenus(QWidget* window)
{
    if (!window)
        return;
    QList<QMenuBar*> bars = window->findChildren<QMenuBar*>();
    if (auto mw = qobject_cast<QMainWindow*>(window); mw && mw->menuWidget()) {
        // The contains test keeps a bar already found among the children from being walked twice.
        if (auto bar = qobject_cast<QMenuBar*>(mw->menuWidget()); bar && !bars.contains(bar))
            bars.prepend(bar);
    }
    for (QMenuBar* bar : bars)
        TranslateActions(bar->actions(), 1);
}

// The text is passed in and out: an encoded one is replaced by its decoded form in the caller's
// variable as well. With a null control it returns before decoding, and the variable keeps the
// encoded text.
void SetCaptionU(QWidget* control, QString& text)
{
    if (!control)
        return;
    QString decoded;
    if (IsStoredText(text)) {
        text = HexText(text.mid(2));
        decoded = text;
    }
    if (IsButtonLike(control)) {
        // Child widgets inherit a font set on their parent, so a main window is left out and its
        // contents are not affected.
        if (!qobject_cast<QMainWindow*>(control))
            ApplyFontRuleTo(control);
        // Setting a button's text also resets its shortcut, so an equal caption is not written
        // again.
        if (CaptionOf(control) != text)
            SetCaptionOf(control, text);
        return;
    }
    // Outside buttons, frames and windows only a decoded text is written; a plain text passed for
    // a label changes nothing.
    if (!decoded.isEmpty())
        SetCaptionOf(control, decoded);
}

void SetCaptionU(QWidget* control, const QString& text)
{
    QString copy = text;
    SetCaptionU(control, copy);
}

// Labels give an empty string here although they have a caption, because only button-like controls
// are read.
QString GetCaptionU(QWidget* control)
{
    if (!control || !IsButtonLike(control))
        return {};
    const QString caption = CaptionOf(control);
    return UnicodeUi ? TrimSpaces(caption) : caption;
}

void AddItemU(QWidget* list, const QString& text)
{
    if (auto lw = qobject_cast<QListWidget*>(list))
        lw->addItem(text);
    else if (auto cb = qobject_cast<QComboBox*>(list))
        cb->addItem(text);
}

// An index out of range and an unsupported widget both give an empty string, the same as an item
// without text.
QString GetListItemU(QWidget* list, int index)
{
    if (index < 0)
        return {};
    if (auto lw = qobject_cast<QListWidget*>(list))
        return index < lw->count() ? lw->item(index)->text() : QString();
    if (auto cb = qobject_cast<QComboBox*>(list))
        return index < cb->count() ? cb->itemText(index) : QString();
    return {};
}

// Replaces the texts in place without the widget's change signals. A combo box grows or shrinks to
// match the texts; a list widget keeps its rows, so with 5 rows and 3 texts the last two stay as
// they were.
void ShowListTexts(QWidget* list, const QStringList& texts)
{
    if (auto* cb = qobject_cast<QComboBox*>(list)) {
        const QSignalBlocker block(cb);
        // Saved first because removing items can move the selection, and adding to an empty combo
        // box selects its first item.
        const int chosen = cb->currentIndex();
        while (cb->count() > texts.size())
            cb->removeItem(cb->count() - 1);
        for (int i = 0; i < texts.size(); ++i) {
            if (i >= cb->count())
                cb->addItem(texts[i]);
            else if (cb->itemText(i) != texts[i])
                cb->setItemText(i, texts[i]);
        }
        // With row 4 chosen and 3 texts left, nothing is selected; an earlier -1 is restored as
        // -1.
        cb->setCurrentIndex(chosen < cb->count() ? chosen : -1);
    } else if (auto* lw = qobject_cast<QListWidget*>(list)) {
        const QSignalBlocker block(lw);
        for (int i = 0; i < lw->count() && i < texts.size(); ++i)
            if (lw->item(i)->text() != texts[i])
                lw->item(i)->setText(texts[i]);
    }
}

// Unlike ShowListTexts this leaves signals on, so a list widget reports the changed item. An index
// past the end is ignored and adds no row.
void SetListItemU(QWidget* list, int index, const QString& text)
{
    if (index < 0)
        return;
    if (auto lw = qobject_cast<QListWidget*>(list)) {
        if (index < lw->count())
            lw->item(index)->setText(text);
    } else if (auto cb = qobject_cast<QComboBox*>(list)) {
        if (index < cb->count())
            cb->setItemText(index, text);
    }
}
