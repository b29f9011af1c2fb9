// The window back end of the prompt sink: the message box and the common dialogs.
#include "runtime/ui/widgetprompt.h"

#include "platform/promptsink.h"
#include "runtime/dialogs.h"
#include "runtime/ui/filechooser.h"
#include "runtime/windowshow.h"
#include "runtime/uitext/uitext.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>


namespace {

// The dynamic property of a button that holds its answer code.
const char* const kCodeProperty = "MsgCode";

// Button captions of the program's language.
QString CaptionFor(int code)
{
    switch (code) {
    case MsgAnswer::Ok: return QStringLiteral("OK");
    case MsgAnswer::Cancel: return QStringLiteral("Скасувати");
    case MsgAnswer::Abort: return QStringLiteral("Перервати");
    case MsgAnswer::Retry: return QStringLiteral("Повторити");
    case MsgAnswer::Ignore: return QStringLiteral("Пропустити");
    case MsgAnswer::Yes: return QStringLiteral("Так");
    case MsgAnswer::No: return QStringLiteral("Ні");
    default: return {};
    }
}

// "Description|*.a;*.b" (or already Qt's form) to Qt's "Description (*.a *.b)";
// several pairs "D1|*.x|D2|*.y" give one Qt filter each, the first selected.
QStringList QtFilters(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    if (parts.size() < 2)
        return {filter};
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(u';', u' ');
        out << parts[i] + QStringLiteral(" (") + pattern + u')';
    }
    return out;
}

// The window last active that is no modal dialog: a question asked while no
// window of the program is active (a program it started, a file it handed to
// the desktop, took the activation) belongs to it.
QPointer<QWidget> lastActiveWindow;

void NoteActiveWindow(QWindow* now)
{
    if (!now)
        return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == now && !w->isModal())
            lastActiveWindow = w;
}

QWidget* DialogParent()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    QWidget* last = lastActiveWindow.data();
    return last && last->isVisible() ? last : nullptr;
}

// After its message the window that showed it is in front again and active: a
// link window over the maximised main window stays where the user sees it.
void BackInFront(const QPointer<QWidget>& window)
{
    if (window && window->isVisible() && window->isWindow()) {
        window->raise();
        window->activateWindow();
    }
}

// The program's own file dialog (runtime/ui/filechooser.h): its looks at the
// file system run on workers, the toolkit's dialog would take them on this
// thread (its name completion, its icons, the folders it enters).
PromptAnswer ShowFileDialog(const PromptRequest& r, ChooserMode mode)
{
    FileChooser dlg(DialogParent(), r.title, mode);
    if (mode != ChooserMode::Folder) {
        if (!r.filter.isEmpty())
            dlg.SetNameFilters(QtFilters(r.filter));
        const QString ext = r.value.toString();
        if (!ext.isEmpty())
            dlg.SetDefaultSuffix(ext);
    }
    dlg.SetNameMustExist(mode == ChooserMode::Open && (r.flags & kPromptFileMustExist));
    // Without a folder of its own the dialog starts where this question was
    // last answered, else in the current folder (the folder of the last save
    // or open). A start folder that is not there (a desktop folder never
    // made, a share taken away) opens on the nearest folder above it.
    QString start = r.folder.isEmpty() ? QDir::currentPath() : QDir(r.folder).absolutePath();
    if (r.folder.isEmpty() || (r.flags & kPromptFolderIsDefault))
        if (const QString last = FileChooser::RememberedFolder(mode, r.title); QDir::isAbsolutePath(last))
            start = last;
    dlg.StartIn(start);
    if (!r.defaultText.isEmpty())
        dlg.SetName(r.defaultText);
    PromptAnswer a;
    if (dlg.exec() == QDialog::Accepted && !dlg.chosen.isEmpty()) {
        a.text = QDir::toNativeSeparators(dlg.chosen);
        a.accepted = true;
        a.button = MsgAnswer::Ok;
    } else {
        a.button = MsgAnswer::Cancel;
    }
    return a;
}

} // namespace

QMessageBox* BuildMessageBox(const QString& text, const QString& title, int style, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    box->setWindowTitle(title);
    // The stored texts break their lines with CR (alone or before LF): shown as lines.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box->setText(shown);
    switch (style & 0x70) {
    case MsgStyle::Critical: box->setIcon(QMessageBox::Critical); break;
    case MsgStyle::Question: box->setIcon(QMessageBox::Question); break;
    case MsgStyle::Exclamation: box->setIcon(QMessageBox::Warning); break;
    case MsgStyle::Information: box->setIcon(QMessageBox::Information); break;
    default: box->setIcon(QMessageBox::NoIcon); break;
    }
    // All buttons share one role, so they stay in the classic order (Abort, Retry,
    // Ignore; Yes, No, Cancel) whatever the desktop's own order of roles.
    const QList<int> codes = MessageButtons(style);
    QList<QPushButton*> buttons;
    for (int code : codes) {
        QPushButton* b = box->addButton(CaptionFor(code), QMessageBox::ActionRole);
        b->setProperty(kCodeProperty, code);
        buttons.append(b);
    }
    box->setStyleSheet(QStringLiteral("QDialogButtonBox { button-layout: 0; }"));
    int def = (style & MsgStyle::DefaultButton3) ? 2 : (style & MsgStyle::DefaultButton2) ? 1 : 0;
    if (def >= buttons.size())
        def = 0;
    box->setDefaultButton(buttons[def]);
    const qsizetype cancel = codes.indexOf(MsgAnswer::Cancel);
    const qsizetype no = codes.indexOf(MsgAnswer::No);
    if (cancel >= 0) {
        box->setEscapeButton(buttons[cancel]);
    } else if (no >= 0) {
        // Yes/No: Esc answers No, the answer that changes nothing.
        box->setEscapeButton(buttons[no]);
    } else if (codes.size() == 1) {
        box->setEscapeButton(buttons.first());
    } else {
        // Abort/Retry/Ignore: no button answers Esc (the shared role gives Qt no
        // escape button of its own), and the box has no close button.
        box->setWindowFlag(Qt::WindowCloseButtonHint, false);
    }
    return box;
}

int MessageBoxAnswer(QMessageBox* box)
{
    if (!box || !box->clickedButton())
        return 0;
    return box->clickedButton()->property(kCodeProperty).toInt();
}

QAbstractButton* MessageBoxButton(QMessageBox* box, int code)
{
    if (!box)
        return nullptr;
    for (QAbstractButton* b : box->buttons())
        if (b->property(kCodeProperty).toInt() == code)
            return b;
    return nullptr;
}

PromptAnswer WidgetPromptHandler(const PromptRequest& r)
{
    // Whatever the question (a message, a file, a colour), the window it came
    // from is in front and active again once it is answered.
    const FrontWindowKept front;
    PromptAnswer a;
    switch (r.kind) {
    case PromptKind::Message: {
        const QPointer<QWidget> parent = DialogParent();
        QMessageBox* box = BuildMessageBox(r.text, r.title, r.style, parent);
        box->exec();
        a.button = MessageBoxAnswer(box);
        if (a.button == 0)
            a.button = DefaultPromptAnswer(r).button;
        a.accepted = a.button != MsgAnswer::Cancel;
        delete box;
        BackInFront(parent);
        return a;
    }
    case PromptKind::Input: {
        bool ok = false;
        const QString t = QInputDialog::getText(DialogParent(), r.title, r.text, QLineEdit::Normal,
                                                r.defaultText, &ok);
        a.accepted = ok;
        a.text = ok ? t : QString();
        a.button = ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
        return a;
    }
    case PromptKind::OpenFile:
        return ShowFileDialog(r, ChooserMode::Open);
    case PromptKind::SaveFile:
        return ShowFileDialog(r, ChooserMode::Save);
    case PromptKind::Folder: {
        PromptRequest folder = r;
        if (folder.folder.isEmpty())
            folder.folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        return ShowFileDialog(folder, ChooserMode::Folder);
    }
    case PromptKind::Color: {
        const QColor start = r.value.canConvert<QColor>() && r.value.typeId() == QMetaType::QColor
                                 ? r.value.value<QColor>()
                                 : QColor(r.value.toUInt() & 0xFF, (r.value.toUInt() >> 8) & 0xFF,
                                          (r.value.toUInt() >> 16) & 0xFF);
        // The custom colours travel with the question (RGB ints, red in the low byte).
        const QVariantList custom = r.extra.toList();
        for (int k = 0; k < custom.size() && k < QColorDialog::customCount(); ++k) {
            const quint32 v = custom[k].toUInt();
            QColorDialog::setCustomColor(k, QColor(int(v & 255), int((v >> 8) & 255), int((v >> 16) & 255)));
        }
        QColorDialog dlg(start, DialogParent());
        dlg.setWindowTitle(r.title);
        a.accepted = dlg.exec() == QDialog::Accepted;
        if (a.accepted)
            a.value = dlg.selectedColor();
        if (!custom.isEmpty()) {
            QVariantList back;
            for (int k = 0; k < custom.size() && k < QColorDialog::customCount(); ++k) {
                const QColor c = QColorDialog::customColor(k);
                back.append(QVariant::fromValue(quint32(c.red()) | (quint32(c.green()) << 8) |
                                                (quint32(c.blue()) << 16)));
            }
            a.extra = back;
        }
        a.button = a.accepted ? MsgAnswer::Ok : MsgAnswer::Cancel;
        return a;
    }
    case PromptKind::Font: {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, r.value.value<QFont>(), DialogParent(), r.title);
        a.accepted = ok;
        if (ok)
            a.value = f;
        a.button = ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
        return a;
    }
    case PromptKind::Other:
        break;
    }
    return DefaultPromptAnswer(r);
}

bool InstallToolkitTranslations(const QString& language)
{
    static QPointer<QTranslator> installed;
    if (!qApp)
        return false;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    auto* t = new QTranslator(qApp);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt" gathers the toolkit's modules; "qtbase" alone where it is missing.
    if (!t->load(QLocale(language), QStringLiteral("qt"), QStringLiteral("_"), folder) &&
        !t->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    installed = t;
    return true;
}

void InstallWidgetPrompts()
{
    SetPromptHandler(&WidgetPromptHandler);
    static QPointer<QApplication> tracked;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app && tracked != app) {
        QObject::connect(app, &QGuiApplication::focusWindowChanged, app, &NoteActiveWindow);
        tracked = app;
    }
    // The dialogs of the toolkit speak the program's language.
    InstallToolkitTranslations(QStringLiteral("uk"));
    // An open splash window would cover a message box: MsgBoxU closes it first.
    CloseSplashHook = [] {
        const QList<QWidget*> windows = QApplication::topLevelWidgets();
        for (QWidget* w : windows) {
            if (w->objectName() == QLatin1String("frmSplash")) {
                if (UnloadSplashHook) {
                    UnloadSplashHook(w);
                } else {
                    w->close();
                    w->deleteLater();
                }
                break;
            }
        }
    };
}
