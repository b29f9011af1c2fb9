// The common dialogs, asked through the prompt sink.
#include "runtime/dialogs.h"

#include "platform/numbertext.h"
#include "platform/accessrefused.h"
#include "platform/helpers.h"
#include "platform/promptsink.h"
#include "runtime/feedback.h"
#include "runtime/interfacealive.h"
#include "runtime/settings_vars.h"
#include "runtime/uitext/uitext.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>

#include <cerrno>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

quint32 CustomColors[16] = {};

namespace {

// Longest face name a font description holds (32 with its closing NUL).
constexpr int kMaxFaceName = 31;
// Weights above this count as bold.
constexpr int kBoldWeight = 550;

QColor ToColor(quint32 rgb)
{
    return QColor(int(rgb & 255), int((rgb >> 8) & 255), int((rgb >> 16) & 255));
}

[[maybe_unused]] quint32 FromColor(const QColor& c)
{
    return RgbValue(c.red(), c.green(), c.blue());
}

PromptRequest FileRequest(PromptKind kind, const QString& filterDescription,
                          const QString& filterPattern, const QString& title,
                          const QString& defaultExtension)
{
    PromptRequest r;
    r.kind = kind;
    r.title = title;
    r.filter = filterDescription + u'|' + filterPattern;
    r.value = defaultExtension;   // appended to a name typed without one
    return r;
}

} // namespace

QString ShowOpenDialog(QWidget*, const QString& initialPath, const QString& filterDescription,
                       const QString& filterPattern, const QString& title,
                       const QString& defaultExtension, OpenDialogNeeds needs)
{
    PromptRequest r = FileRequest(PromptKind::OpenFile, filterDescription, filterPattern, title,
                                  defaultExtension);
    const QString folder = FolderOfPath(initialPath);
    const QString name = FileNameOfPath(initialPath);
    SetQuestionStart(r, folder);
    // The name is offered only when that file exists, looked at as a chosen
    // file is (a share that does not answer holds no window); Стій there ends
    // the open, as the dialog would look at the same folder on this thread.
    if (!name.isEmpty()) {
        const ChosenLook look = LookAtChosenFile(initialPath, QFileInfo(folder + name).absoluteFilePath());
        if (look.stopped)
            return {};
        if (look.error == 0 && S_ISREG(look.mode))
            r.defaultText = name;
    }
    return AskOpenFileRequest(r, needs);
}

QString OpenFileMissingText(const QString& path)
{
    return path + QStringLiteral("\r\n") + QStringLiteral("Файл не знайдено. Перевірте назву файлу.");
}

QString NotPlainFileReason(unsigned mode)
{
    const QString what = S_ISDIR(mode)    ? QStringLiteral("Це тека, а не файл.")
                         : S_ISFIFO(mode) ? QStringLiteral("Це іменований канал, а не файл.")
                         : S_ISSOCK(mode) ? QStringLiteral("Це сокет, а не файл.")
                         : S_ISCHR(mode) || S_ISBLK(mode) ? QStringLiteral("Це пристрій, а не файл.")
                             : QStringLiteral("Це не звичайний файл (тека, іменований канал чи пристрій).");
    return what + QStringLiteral(" Його не відкрито.");
}

QString NotPlainFileText(const QString& path, unsigned mode)
{
    return path + QStringLiteral("\r\n") + NotPlainFileReason(mode);
}

QString OpenRefusedReason(int error, unsigned mode, const QString& path)
{
    return error == 0 ? NotPlainFileReason(mode) : path.isEmpty() ? qt_error_string(error) : RefusalReason(path, error);
}

QString FileTooLargeReason(qint64 size, qint64 bound)
{
    return QStringLiteral("Файл завеликий: %1 байт, а файл цього виду буває не більшим за %2 байт. Його не прочитано.")
        .arg(GroupedNumber(size), GroupedNumber(bound));
}

QString LineTooLongReason(qint64 line, qint64 bound)
{
    return QStringLiteral("Рядок %1 довший за %2 байт: у файлі цього виду рядки коротші.").arg(line).arg(bound);
}

QString PlainReadRefusedReason(const PlainFileRead& read)
{
    switch (read.fault) {
    case PlainReadFault::None: return {};
    case PlainReadFault::NotPlain: return NotPlainFileReason(read.mode);
    case PlainReadFault::TooLarge: return FileTooLargeReason(read.size, read.bound);
    case PlainReadFault::NoMemory:
        return NotEnoughMemoryText(QStringLiteral("файлу (%1 байт)").arg(GroupedNumber(read.size))) + QStringLiteral(" Його не прочитано.");
    case PlainReadFault::CannotOpen:
        if (read.error == ENOENT || read.error == ENOTDIR)
            return QStringLiteral("Файл не знайдено. Перевірте назву файлу.");
        return QStringLiteral("Не вдається відкрити файл: ") +
               (read.path.isEmpty() ? qt_error_string(read.error) : RefusalReason(read.path, read.error));
    case PlainReadFault::ReadError: return QStringLiteral("Не вдається прочитати файл: ") + qt_error_string(read.error);
    case PlainReadFault::LineTooLong: return LineTooLongReason(read.line, read.bound);
    }
    return {};
}

QString PlainReadRefusedText(const QString& path, const PlainFileRead& read)
{
    return read.ok() ? QString() : path + QStringLiteral("\r\n") + PlainReadRefusedReason(read);
}

ChosenLook LookAtChosenFile(const QString& shown, const QString& absolute, std::function<bool()> givenUp,
                            bool tellFailure)
{
    auto look = std::make_shared<ChosenLook>();
    const auto work = [look, absolute] {
        if (ChosenFileLookHook)
            ChosenFileLookHook(absolute);
        struct stat st {};
        if (::stat(QFile::encodeName(absolute).constData(), &st) != 0) {
            look->error = errno;
            const QByteArray folder = QFile::encodeName(QFileInfo(absolute).absolutePath());
            look->folderThere = ::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode);
        } else {
            look->mode = st.st_mode;
            look->folderThere = true;
        }
    };
    const WorkAnswer answer = RunWithInterfaceAlive(ChosenFileLookText(shown), work, {}, std::move(givenUp));
    if (answer.end == WorkEnd::NotStarted || answer.end == WorkEnd::Failed) {
        // No thread for the look, or the look failed: never made here, where a
        // share that does not answer would hold the window. For want of memory
        // said as such, any other cause in its own words with the file's name;
        // the caller goes on as after a stop.
        const int cause = answer.error != 0 ? answer.error : EAGAIN;
        if (tellFailure) {
            if (cause == ENOMEM)
                ReportNotEnoughMemory(QString());
            else
                MsgBoxU(FileLookFailedText(shown, cause), MsgStyle::Exclamation);
        }
        return {.stopped = true, .failed = cause};
    }
    if (answer.end != WorkEnd::Taken)
        return {.stopped = true};
    return *look;
}

bool ChosenFileIsThere(const QString& path)
{
    const ChosenLook look = LookAtChosenFile(path, QFileInfo(path).absoluteFilePath());
    return look.stopped || (look.error != ENOENT && look.error != ENOTDIR);
}

QString ChosenFileLookText(const QString& path)
{
    return QStringLiteral("Перевірка файлу %1...").arg(FileNameOfPath(path));
}

QString AskOpenFileRequest(PromptRequest r, OpenDialogNeeds needs)
{
    if (needs == OpenDialogNeeds::ExistingFile)
        r.flags |= kPromptFileMustExist;   // the dialog tells a missing name itself
    for (;;) {
        const PromptAnswer a = Prompt(r);
        if (!a.accepted || a.text.isEmpty())
            return {};
        if (needs == OpenDialogNeeds::AnyName)
            return a.text;
        // The name as this thread means it: the look runs on another.
        const QFileInfo chosen(a.text);
        const ChosenLook look = LookAtChosenFile(a.text, chosen.absoluteFilePath());
        if (look.stopped)
            return {};
        if (look.error == 0 && S_ISREG(look.mode))
            return a.text;
        // Nothing to read there (a name mistyped, a folder relative to another one,
        // a named pipe): said by name, and the dialog again, in that name's folder
        // when it is there; else with the name as it was given, its folder kept.
        MsgBoxU(look.error == 0 ? NotPlainFileText(a.text, look.mode) : OpenFileMissingText(a.text),
                MsgStyle::Exclamation);
        r.flags &= ~kPromptFolderIsDefault;   // the dialog comes back where the name pointed
        if (look.folderThere) {
            r.folder = chosen.absolutePath();
            r.defaultText = chosen.fileName();
        } else {
            r.defaultText = a.text;
        }
    }
}

QString ShowSaveDialog(QWidget*, const QString& initialPath, const QString& filterDescription,
                       const QString& filterPattern, const QString& title,
                       const QString& defaultExtension,
                       const std::function<bool(const QString&)>& askBeforeReplacing)
{
    PromptRequest r = FileRequest(PromptKind::SaveFile, filterDescription, filterPattern, title,
                                  defaultExtension);
    r.defaultText = initialPath.trimmed();
    r.flags = kPromptCallerConfirmsOverwrite;
    SetQuestionStart(r, FolderOfPath(r.defaultText).isEmpty() ? QString() : StartFolderFor(r.defaultText));
    for (;;) {
        const PromptAnswer a = Prompt(r);
        if (!a.accepted || a.text.isEmpty())
            return {};
        const QString path = a.text;
        if (askBeforeReplacing ? askBeforeReplacing(path) : ChosenFileIsThere(path)) {
            // Asked before an existing file is replaced; No goes back to the dialog.
            const QString question = path + u'\n' + QStringLiteral("Цей файл уже існує. Замінити його?");
            if (MsgBoxU(question, 4 + 48) != 6) {
                r.defaultText = path;
                continue;
            }
        }
        EnterFolderOfSavedFile(path);
        return path;
    }
}

QString AskPdfFileName(QWidget* owner, const QString& proposed)
{
    return ShowSaveDialog(owner, proposed, QStringLiteral("Файл PDF (PDF)"), QStringLiteral("*.pdf"),
                          QStringLiteral("Друк у файл PDF"), QStringLiteral("pdf"));
}

void EnterFolderOfSavedFile(const QString& path)
{
    EnterFolder(QFileInfo(path).absolutePath());
}

void EnterFolder(const QString& folder)
{
    // On a worker while the window answers: a share that stopped answering
    // holds no window (Стій leaves the current folder as it was).
    const QByteArray name = QFile::encodeName(folder);
    RunWithInterfaceAlive(QStringLiteral("Перехід до теки %1...").arg(QDir::toNativeSeparators(folder)),
                          [name] { ::chdir(name.constData()); });
}

QString StartFolderFor(const QString& proposed)
{
    const QString folder = FolderOfPath(proposed);
    return folder.isEmpty() ? QDir::currentPath() : QFileInfo(folder).absoluteFilePath();
}

void SetQuestionStart(PromptRequest& r, const QString& ownFolder)
{
    r.folder = ownFolder.isEmpty() ? QDir::currentPath() : ownFolder;
    if (ownFolder.isEmpty())
        r.flags |= kPromptFolderIsDefault;
    else
        r.flags &= ~kPromptFolderIsDefault;
}

quint32 PickColor(QWidget*, quint32 current)
{
    if (CustomColors[0] == 0)
        for (int k = 0; k < 16; ++k) {
            const int v = 16 * (k + 1) - 1;
            CustomColors[k] = RgbValue(v, v, v);
        }
    QVariantList custom;
    for (int k = 0; k < 16; ++k)
        custom.append(QVariant::fromValue(CustomColors[k]));

    PromptRequest r;
    r.kind = PromptKind::Color;
    r.value = ToColor(current);
    r.extra = custom;
    const PromptAnswer a = Prompt(r);
    // The dialog may have changed the custom colours: keep them for the next call.
    const QVariantList back = a.extra.toList();
    if (back.size() == 16)
        for (int k = 0; k < 16; ++k)
            CustomColors[k] = back[k].toUInt();
    if (!a.accepted || !a.value.canConvert<QColor>())
        return current;
    const QColor c = a.value.value<QColor>();
    return c.isValid() ? FromColor(c) : current;
}

void ChooseDrawFont(QWidget*)
{
    QFont start(DrawFont.Name.left(kMaxFaceName));
    if (DrawFont.Size > 0)
        start.setPointSize(DrawFont.Size);
    start.setWeight(DrawFont.Bold ? QFont::Bold : QFont::Normal);
    start.setItalic(DrawFont.Italic);

    PromptRequest r;
    r.kind = PromptKind::Font;
    r.value = start;
    const PromptAnswer a = Prompt(r);
    if (!a.accepted || !a.value.canConvert<QFont>())
        return;
    const QFont f = a.value.value<QFont>();
    DrawFont.Name = f.family().left(kMaxFaceName);
    if (f.pointSizeF() > 0)
        DrawFont.Size = qint16(qRound(f.pointSizeF()));
    else if (f.pixelSize() > 0)
        DrawFont.Size = qint16(qRound(f.pixelSize() * 72.0 / 96.0));
    DrawFont.Bold = f.weight() > kBoldWeight;
    DrawFont.Italic = f.italic();
}

QString BrowseForFolder(QWidget*, const QString& title, int flags, const QString& initialFolder)
{
    PromptRequest r;
    r.kind = PromptKind::Folder;
    r.title = title;
    r.flags = flags;
    // Opens on the initial folder only when it names something that exists,
    // looked at as a chosen name is (a share that does not answer holds no window).
    if (!initialFolder.isEmpty()) {
        const ChosenLook look = LookAtChosenFile(initialFolder, QFileInfo(initialFolder).absoluteFilePath());
        if (look.stopped)
            return {};
        if (look.error == 0)
            r.folder = initialFolder;
    }
    const PromptAnswer a = Prompt(r);
    if (!a.accepted || a.text.isEmpty())
        return {};
    const ChosenLook look = LookAtChosenFile(a.text, QFileInfo(a.text).absoluteFilePath());
    return !look.stopped && look.error == 0 && S_ISDIR(look.mode) ? a.text : QString();
}
