// The window back end of the prompt sink: the message box and the common dialogs.
#include "runtime/ui/widgetprompt.h"

#include "platform/promptsink.h"
#include "runtime/dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

#include <sys/stat.h>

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

QWidget* DialogParent()
{
    return QApplication::activeWindow();
}

// The toolkit's file dialog, but the name typed or chosen is looked at on a
// worker (LookAtChosenFile), where the toolkit's own OK looks at it on this
// thread: a folder there is entered, anything else is the answer as it stands
// (with the default extension when it has none), for the caller to judge: the
// callers of a save dialog ask before a file is replaced
// (kPromptCallerConfirmsOverwrite), the dialog does not.
// Стій during the look ends the dialog as a cancel; so does the dialog's own
// cancel (Esc, "Скасувати", its close), which also ends the look, and an OK
// while a look runs is not taken (no look inside a look).
class ChosenNameDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QString chosen;   // the name answered, absolute

    void reject() override
    {
        if (looking_)
            cancelled_ = true;
        QFileDialog::reject();
    }

    void accept() override
    {
        if (looking_)
            return;
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) {   // a toolkit whose dialog is built otherwise: its own OK
            QFileDialog::accept();
            chosen = selectedFiles().value(0);
            return;
        }
        QString typed = edit->text().trimmed();
        if (typed.isEmpty())
            return;
        if (typed == u'~' || typed.startsWith(QStringLiteral("~/")))
            typed.replace(0, 1, QDir::homePath());
        const QString name = QDir::cleanPath(directory().absoluteFilePath(typed));
        looking_ = true;
        cancelled_ = false;
        const ChosenLook look = LookAtChosenFile(typed, name, [this] { return cancelled_; });
        looking_ = false;
        if (cancelled_)
            return;   // rejected meanwhile: the dialog is closed, nothing chosen
        if (look.stopped) {
            reject();
            return;
        }
        if (look.error == 0 && S_ISDIR(look.mode)) {
            setDirectory(name);
            edit->clear();
            if (QCompleter* names = edit->completer())   // no list of the new folder left open
                names->popup()->hide();
            return;
        }
        chosen = name;
        if (!defaultSuffix().isEmpty() && !QFileInfo(name).fileName().contains(u'.'))
            chosen += u'.' + defaultSuffix();
        QDialog::accept();
    }

private:
    bool looking_ = false;     // a look at the chosen name runs (accept is under way)
    bool cancelled_ = false;   // the dialog was cancelled during that look
};

PromptAnswer ShowFileDialog(const PromptRequest& r, bool save)
{
    ChosenNameDialog dlg(DialogParent(), r.title);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The open dialog asks nothing of the file either: a caller may ask for a
    // file still to be made (a new log), and the callers that need an existing
    // file check it themselves.
    dlg.setFileMode(QFileDialog::AnyFile);
    // The dialog's own, wherever the desktop offers another: its OK is ours.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    // No link followed to where it leads while the folder is listed or a name
    // is taken: each would be a look on this thread at a file that may not
    // answer (the caller looks at the chosen file on a worker).
    dlg.setOption(QFileDialog::DontResolveSymlinks, true);
    if (!r.filter.isEmpty())
        dlg.setNameFilters(QtFilters(r.filter));
    const QString ext = r.value.toString();
    if (!ext.isEmpty())
        dlg.setDefaultSuffix(ext);
    if (!r.folder.isEmpty())
        dlg.setDirectory(r.folder);
    if (!r.defaultText.isEmpty())
        dlg.selectFile(r.defaultText);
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
    PromptAnswer a;
    switch (r.kind) {
    case PromptKind::Message: {
        QMessageBox* box = BuildMessageBox(r.text, r.title, r.style, DialogParent());
        box->exec();
        a.button = MessageBoxAnswer(box);
        if (a.button == 0)
            a.button = DefaultPromptAnswer(r).button;
        a.accepted = a.button != MsgAnswer::Cancel;
        delete box;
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
        return ShowFileDialog(r, false);
    case PromptKind::SaveFile:
        return ShowFileDialog(r, true);
    case PromptKind::Folder: {
        QString start = r.folder;
        if (start.isEmpty())
            start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        const QString dir = QFileDialog::getExistingDirectory(DialogParent(), r.title, start);
        a.accepted = !dir.isEmpty();
        a.text = QDir::toNativeSeparators(dir);
        a.button = a.accepted ? MsgAnswer::Ok : MsgAnswer::Cancel;
        return a;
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
