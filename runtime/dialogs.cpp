// The common dialogs, asked through the prompt sink.
#include "runtime/dialogs.h"

#include "platform/helpers.h"
#include "platform/promptsink.h"
#include "runtime/settings_vars.h"
#include "runtime/uitext/uitext.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>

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
    r.folder = folder.isEmpty() ? QDir::currentPath() : folder;
    // The name is offered only when that file exists.
    r.defaultText = (!name.isEmpty() && FileExists(folder + name)) ? name : QString();
    return AskOpenFileRequest(r, needs);
}

QString OpenFileMissingText(const QString& path)
{
    return path + QStringLiteral("\r\n") + QStringLiteral("Файл не знайдено. Перевірте назву файлу.");
}

QString AskOpenFileRequest(PromptRequest r, OpenDialogNeeds needs)
{
    for (;;) {
        const PromptAnswer a = Prompt(r);
        if (!a.accepted || a.text.isEmpty())
            return {};
        if (needs == OpenDialogNeeds::AnyName || QFileInfo(a.text).isFile())
            return a.text;
        // Nothing to read there (a name mistyped, a folder relative to another one):
        // said by name, and the dialog again, in that name's folder when it is there.
        MsgBoxU(OpenFileMissingText(a.text), MsgStyle::Exclamation);
        const QFileInfo chosen(a.text);
        if (chosen.absoluteDir().exists())
            r.folder = chosen.absolutePath();
        r.defaultText = chosen.fileName();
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
    for (;;) {
        const PromptAnswer a = Prompt(r);
        if (!a.accepted || a.text.isEmpty())
            return {};
        const QString path = a.text;
        if (askBeforeReplacing ? askBeforeReplacing(path) : QFileInfo::exists(path)) {
            // Asked before an existing file is replaced; No goes back to the dialog.
            const QString question = path + u'\n' + QStringLiteral("Цей файл уже існує. Замінити його?");
            if (MsgBoxU(question, 4 + 48) != 6) {
                r.defaultText = path;
                continue;
            }
        }
        const QString folder = QFileInfo(path).absolutePath();
        QDir::setCurrent(folder);
        return path;
    }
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
    // Opens on the initial folder only when it names something that exists.
    if (!initialFolder.isEmpty() && QFileInfo::exists(initialFolder))
        r.folder = initialFolder;
    const PromptAnswer a = Prompt(r);
    if (!a.accepted || a.text.isEmpty())
        return {};
    return QFileInfo(a.text).isDir() ? a.text : QString();
}
