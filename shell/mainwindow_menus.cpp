// The main window's menu bar, built from the menu table (menutable.h), and the View
// and Window commands that act on the main window itself. Every item runs its
// handler through RunMainCommand, as the toolbar does.
#include "shell/mainwindow.h"

#include "platform/helplauncher.h"
#include "platform/promptsink.h"
#include "runtime/commandindex.h"
#include "shell/arrange.h"
#include "shell/mainwindow_widgets.h"
#include "picture/ui/picwindow.h"
#include "shell/menutable.h"
#include "runtime/uitext/uitext.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>

#include <algorithm>

namespace {

// F1 on a highlighted item asks the help launcher for the item's topic.
class MenuHelpKey : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1) {
            if (auto* m = qobject_cast<QMenu*>(watched)) {
                QAction* a = m->activeAction();
                const int topic = a ? a->property("helpTopic").toInt() : 0;
                if (topic > 0)
                    ShowHelpTopic(topic);
                return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }
};

// Contents and search of the help: a help that cannot be shown says why (no help
// file, or no program on this desktop to show it) instead of nothing.
void ShowHelpOrSay(bool (*show)())
{
    if (show())
        return;
    const QString file = QDir::toNativeSeparators(HelpFile());
    if (LastHelpFault() == HelpFault::NoViewer)
        MsgBoxU(HelpViewerMissingText(HelpDocument(HelpFile())), MsgStyle::Exclamation);
    else
        MsgBoxU(HelpFileMissingText(file), MsgStyle::Exclamation);
}

}  // namespace

QString HelpFileMissingText(const QString& helpFile)
{
    return QStringLiteral("Файл довідки не знайдено: ") + (helpFile.isEmpty() ? QStringLiteral("(немає)") : helpFile);
}

QString HelpViewerMissingText(const QString& document)
{
    return QStringLiteral("Не вдалося відкрити довідку ") + QDir::toNativeSeparators(document) +
           QStringLiteral("\r\nНа цьому комп'ютері немає програми, що її відкриває.");
}

void MainWindow::BuildMenus()
{
    QMenuBar* bar = menuBar();
    auto* help = new MenuHelpKey(this);
    QHash<QString, QMenu*> menus;
    int topIndex = 1;
    for (const MenuItemSpec& s : MainMenuTable()) {
        if (s.kind == MenuItemSpec::TopMenu) {
            QMenu* m = bar->addMenu(MenuCaptionToQt(s.caption));
            m->setObjectName(s.ObjectName());
            m->menuAction()->setObjectName(s.ObjectName());
            m->menuAction()->setProperty("helpTopic", s.helpTopic);
            m->installEventFilter(help);
            const int i = s.index;
            connect(m, &QMenu::aboutToShow, this, [this, i] { menu_Click(i); });
            menu[size_t(i)] = m;
            menus.insert(s.ObjectName(), m);
            topIndex = i;
            continue;
        }
        QAction* a = nullptr;
        if (s.kind == MenuItemSpec::BarItem) {
            a = bar->addAction(MenuCaptionToQt(s.caption));
        } else {
            QMenu* parent = menus.value(s.parent);
            if (!parent)
                continue;
            if (s.kind == MenuItemSpec::Submenu) {
                QMenu* sub = parent->addMenu(MenuCaptionToQt(s.caption));
                sub->setObjectName(s.ObjectName());
                sub->installEventFilter(help);
                menus.insert(s.name, sub);
                a = sub->menuAction();
            } else if (s.kind == MenuItemSpec::Separator) {
                a = parent->addSeparator();
            } else {
                a = parent->addAction(MenuCaptionToQt(s.caption));
            }
        }
        a->setObjectName(s.ObjectName());
        a->setProperty("helpTopic", s.helpTopic);
        a->setProperty("menuName", s.name);
        a->setProperty("menuIndex", s.index);
        if (!s.shortcut.isEmpty()) {
            a->setShortcut(QKeySequence(s.shortcut));
            a->setShortcutContext(Qt::WindowShortcut);
        }
        a->setCheckable(s.checkable);
        a->setChecked(s.checked);
        a->setEnabled(s.enabled);
        a->setVisible(s.visible);
        menuActions_.insert(s.ObjectName(), a);
        const QString handler = s.Handler();
        if (!handler.isEmpty()) {
            const int index = s.index;
            // While its top-level menu is disabled (a long operation) an item's
            // shortcut key does nothing either.
            QPointer<QAction> top = s.kind == MenuItemSpec::BarItem ? nullptr : menu[size_t(topIndex)]->menuAction();
            connect(a, &QAction::triggered, this, [a, top, handler, index] {
                // The handler turns a tick over itself: undo the one Qt made.
                if (a->isCheckable())
                    a->setChecked(!a->isChecked());
                if (top && !top->isEnabled())
                    return;
                RunMainCommand(handler, index);
            });
        }
    }
    // The shell's own pointers to the items it touches.
    for (int i = 0; i < 8; ++i) {
        mnuFileMRU[size_t(i)] = MenuAction(QStringLiteral("mnuFileMRU%1").arg(i));
        // A slot shows only once the recent list puts a project into it.
        if (QAction* a = mnuFileMRU[size_t(i)]; a && a->text().trimmed().isEmpty())
            a->setVisible(false);
    }
    mnuFileExit = MenuAction(QStringLiteral("mnuFileExit"));
    mnuViewGrid = MenuAction(QStringLiteral("mnuViewGrid"));
    mnuViewToolbar = MenuAction(QStringLiteral("mnuViewToolbar"));
    mnuViewStatusBar = MenuAction(QStringLiteral("mnuViewStatusBar"));
    mnuMouseCoor = MenuAction(QStringLiteral("mnuMouseCoor"));
    mnuViewAutoRedraw = MenuAction(QStringLiteral("mnuViewAutoRedraw"));
    mnuTool = MenuAction(QStringLiteral("mnuTool"));
    mnuCoor = MenuAction(QStringLiteral("mnuCoor"));
    mnuLang = menus.value(QStringLiteral("mnuLang"));
    mnuLangAction = MenuAction(QStringLiteral("mnuLanguage1"));
    mnuHelpCheck = MenuAction(QStringLiteral("mnuHelpCheck"));
    mnuHelpAbout = MenuAction(QStringLiteral("mnuHelpAbout"));
    mnuStop = MenuAction(QStringLiteral("mnuStop"));
    // The Window menu lists the child windows, rebuilt each time it opens.
    connect(menu[6], &QMenu::aboutToShow, this, [this] { RefreshWindowList(); });

    RegisterWindowCommands();
    FillCommandSurface();
}

QAction* MainWindow::MenuAction(const QString& objectName) const
{
    return menuActions_.value(objectName);
}

QList<QAction*> MainWindow::WindowListActions() const
{
    return windowList_;
}

void MainWindow::RefreshWindowList()
{
    for (QAction* a : windowList_) {
        menu[6]->removeAction(a);
        a->deleteLater();
    }
    windowList_.clear();
    const QList<QMdiSubWindow*> children = mdi_->subWindowList(QMdiArea::CreationOrder);
    if (children.isEmpty())
        return;
    windowList_ << menu[6]->addSeparator();
    int n = 0;
    for (QMdiSubWindow* w : children) {
        ++n;
        QAction* a = menu[6]->addAction(QStringLiteral("&%1 %2").arg(n).arg(w->windowTitle()));
        a->setCheckable(true);
        a->setChecked(w == mdi_->activeSubWindow());
        QPointer<QMdiSubWindow> target = w;
        connect(a, &QAction::triggered, this, [this, target] {
            if (!target)
                return;
            if (target->isMinimized())
                target->showNormal();
            mdi_->setActiveSubWindow(target);
        });
        windowList_ << a;
    }
}

// The handlers the main window runs itself. Each reaches the window through
// MainForm, so a handler left over from an earlier window does nothing.
void MainWindow::RegisterWindowCommands()
{
    auto add = [](const char* name, std::function<void(MainWindow*, int)> f) {
        MainCommandHooks.try_emplace(QString::fromLatin1(name), [f](int i) {
            if (MainForm)
                f(MainForm, i);
        });
    };
    add("mnuStop_Click", [](MainWindow* w, int) { w->mnuStop_Click(); });
    add("mnuTool_Click", [](MainWindow* w, int) { w->mnuTool_Click(); });
    add("mnuHelpAbout_Click", [](MainWindow* w, int) { w->mnuHelpAbout_Click(); });
    add("mnuFileExit_Click", [](MainWindow* w, int) { w->mnuFileExit_Click(); });
    add("mnuFileMRU_Click", [](MainWindow* w, int i) { w->loadprevious(i); });
    add("mnuViewGrid_Click", [](MainWindow* w, int) { w->mnuViewGrid_Click(); });
    add("mnuViewToolbar_Click", [](MainWindow* w, int) { w->mnuViewToolbar_Click(); });
    add("mnuViewStatusBar_Click", [](MainWindow* w, int) { w->mnuViewStatusBar_Click(); });
    add("mnuMouseCoor_Click", [](MainWindow* w, int) { w->ToggleMenuTick(QStringLiteral("mnuMouseCoor")); });
    add("mnuViewAutoRedraw_Click", [](MainWindow* w, int) { w->ToggleMenuTick(QStringLiteral("mnuViewAutoRedraw")); });
    add("mnuWindowCascade_Click", [](MainWindow* w, int) { w->Arrange(0); });
    add("mnuWindowTileHorizontal_Click", [](MainWindow* w, int) { w->Arrange(1); });
    add("mnuWindowTileVertical_Click", [](MainWindow* w, int) { w->Arrange(2); });
    add("mnuWindowArrangeIcons_Click", [](MainWindow* w, int) { w->Arrange(3); });
    add("mnuHelpContents_Click", [](MainWindow*, int) { ShowHelpOrSay(ShowHelpContents); });
    add("mnuHelpSearch_Click", [](MainWindow*, int) { ShowHelpOrSay(ShowHelpSearch); });
}

void MainWindow::FillCommandSurface()
{
    QPointer<MainWindow> self = this;
    CommandSurface.owner = [self]() -> QObject* { return self.data(); };
    CommandSurface.activeChild = [self]() -> QObject* {
        if (!self)
            return nullptr;
        QMdiSubWindow* sub = self->mdi_->activeSubWindow();
        if (!sub) {   // no focus yet (a run without a screen): the topmost child
            const QList<QMdiSubWindow*> list = self->mdi_->subWindowList(QMdiArea::StackingOrder);
            sub = list.isEmpty() ? nullptr : list.last();
        }
        return sub ? (sub->widget() ? static_cast<QObject*>(sub->widget()) : sub) : nullptr;
    };
    CommandSurface.childWindows = [self] {
        QList<QObject*> out;
        if (self)
            for (QMdiSubWindow* sub : self->mdi_->subWindowList(QMdiArea::CreationOrder))
                out << (sub->widget() ? static_cast<QObject*>(sub->widget()) : sub);
        return out;
    };
    CommandSurface.isChecked = [self](const QString& n) {
        QAction* a = self ? self->MenuAction(n) : nullptr;
        return a && a->isChecked();
    };
    CommandSurface.setChecked = [self](const QString& n, bool on) {
        if (QAction* a = self ? self->MenuAction(n) : nullptr)
            a->setChecked(on);
    };
    CommandSurface.isEnabled = [self](const QString& n) {
        QAction* a = self ? self->MenuAction(n) : nullptr;
        return a && a->isEnabled();
    };
    CommandSurface.setEnabled = [self](const QString& n, bool on) {
        if (QAction* a = self ? self->MenuAction(n) : nullptr)
            a->setEnabled(on);
    };
    CommandSurface.closeTransient = [self] {
        if (self)
            self->menu_Click(0);
    };
    CommandSurface.cleanNet = [self] { return self ? self->CleanNet() : false; };
    CommandStatusHook = [self](const QString& what, const QString& handler, int index) {
        if (!self || !self->Label2)
            return;
        // The item's caption when a menu item or button ran into it.
        QString shown = what;
        if (handler.endsWith(QLatin1String("_Click")))
            if (const MenuItemSpec* s = FindMenuItem(handler.chopped(6), index); s && !s->caption.isEmpty())
                shown = QStringLiteral("«%1»").arg(QString(s->caption).remove(QRegularExpression(QStringLiteral("&(?=\\S)"))));
        self->Label2->setText(QStringLiteral("Ще не зроблено: ") + shown);
    };
}

// ---- View

void MainWindow::ToggleMenuTick(const QString& name)
{
    if (QAction* a = MenuAction(name))
        a->setChecked(!a->isChecked());
}

void MainWindow::mnuViewGrid_Click()
{
    ToggleMenuTick(QStringLiteral("mnuViewGrid"));
    if (ShowCursorInfoHook)
        ShowCursorInfoHook();
}

void MainWindow::mnuViewToolbar_Click()
{
    const bool show = !mnuViewToolbar->isChecked();
    strip_->setVisible(show);
    mnuViewToolbar->setChecked(show);
    MDIForm_Resize();
}

void MainWindow::mnuViewStatusBar_Click()
{
    const bool show = !mnuViewStatusBar->isChecked();
    status_->setVisible(show);
    mnuViewStatusBar->setChecked(show);
    MDIForm_Resize();
}

// ---- Window

void MainWindow::Arrange(int code)
{
    // A cascade lays the windows out back to front, so that the front one stays in
    // front, one step further than the others.
    // The active window stays the active one.
    QPointer<QMdiSubWindow> active = mdi_->activeSubWindow();
    const auto order = code == 0 ? QMdiArea::StackingOrder : QMdiArea::CreationOrder;
    QList<QMdiSubWindow*> shown, iconic;
    for (QMdiSubWindow* w : mdi_->subWindowList(order)) {
        if (!w->isVisible())
            continue;
        (w->isMinimized() ? iconic : shown) << w;
    }
    if (code >= 0 && code <= 2) {
        // Maximised windows come back to their normal size first; what a picture
        // window does on being restored runs now, before the arrangement.
        bool restored = false;
        for (QMdiSubWindow* w : shown)
            if (w->isMaximized()) {
                w->showNormal();
                restored = true;
            }
        if (restored)
            QCoreApplication::processEvents();
    }
    const QSize area = mdi_->viewport()->size();
    QList<QRect> places;
    if (code == 0 && !shown.isEmpty()) {
        // Each window keeps its own size; a collapsed frame takes the size that
        // shows its picture.
        QList<QSize> sizes;
        for (QMdiSubWindow* w : shown) {
            QSize s = w->size();
            QWidget* inside = w->widget();
            constexpr int kCollapsed = 32;
            if (inside && (inside->width() < kCollapsed || inside->height() < kCollapsed))
                if (auto* pic = qobject_cast<frmPic*>(inside))
                    s = PictureFrameSize(pic);
            sizes << s;
        }
        QStyle* st = shown.front()->style();
        const int title = std::max(1, st->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, shown.front()));
        const int frame = std::max(0, st->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, shown.front()));
        places = arrange::Cascade(sizes, area, QSize(title + frame, title + frame));
    } else if (code == 1 || code == 2) {
        places = arrange::Tile(int(shown.size()), area, code == 1);
    }
    for (qsizetype i = 0; i < places.size() && i < shown.size(); ++i) {
        shown[i]->setGeometry(places[i]);
        if (code == 0)
            shown[i]->raise();   // each in front of the one it steps from
    }
    if (active && !places.isEmpty() && !active->isMinimized())
        mdi_->setActiveSubWindow(active);
    // Minimised windows line up along the bottom, left to right.
    QList<QSize> icons;
    for (QMdiSubWindow* w : iconic)
        icons << w->size();
    const QList<QPoint> corners = arrange::Icons(icons, area);
    for (qsizetype i = 0; i < iconic.size(); ++i)
        iconic[i]->move(corners[i]);
}
