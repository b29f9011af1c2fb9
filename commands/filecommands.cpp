/*
 * Turns the File menu's questions into dialogs in two steps. Functions such as SaveProjectAsAsk
 * and PictureSaveAsk only compute a FileDialogAsk from the names they are given; AskOpenFile and
 * AskSaveFile then pass it through FileRequest into a PromptRequest and return the chosen path,
 * empty on cancel. After a picture is saved, SavedPictureType reads the type from the path, and
 * AsksDefaultPictureType weighs it against the extension PictureSaveAsk offered. Nothing is
 * remembered here between calls, so a caller carries the proposal and the answer itself.
 */
#include "commands/filecommands.h"
#include "runtime/dialogs.h"
#include "runtime/feedback.h"

#include "platform/promptsink.h"
#include "runtime/uitext/uitext.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

// The project filters are cut from this text by character count: one off the end leaves room for "
// CSV)", four off removes "NET)". Its ending must stay "NET)" or those counts must change with it.
const QString kNetFilter = QStringLiteral("Файл мережі (NET)");
const QString kMapFilter = QStringLiteral("Файл карти (MAP)");
const QString kLineBreak = QStringLiteral("\r\n");

// Description and pattern alternate, as in "A|*.a|B|*.b". A "|" inside either text would shift
// every pair after it.
QString JoinFilters(const QList<FileFilterEntry>& filters)
{
    QStringList parts;
    for (const FileFilterEntry& f : filters)
        parts << f.description << f.pattern;
    return parts.join(QLatin1Char('|'));
}

PromptRequest FileRequest(PromptKind kind, const FileDialogAsk& ask)
{
    PromptRequest r;
    r.kind = kind;
    r.title = ask.title;
    r.filter = JoinFilters(ask.filters);
    r.value = ask.defaultExtension;
    // Without a folder of its own the dialog starts where this question was
    // last answered.
    const int slash = int(ask.initialName.lastIndexOf(QLatin1Char('/')));
    // For "/x.net" the slash is at 0, and the max keeps one character, so the folder is "/" and
    // not an empty string, which would stand for no folder.
    SetQuestionStart(r, slash >= 0 ? ask.initialName.left(std::max(slash, 1)) : QString());
    r.defaultText = ask.initialName;
    return r;
}

// Where the file-name part of a path starts.
int NamePartStart(const QString& path)
{
    // lastIndexOf gives -1 when a separator is absent, so a bare name yields 0; PictureSaveAsk
    // takes that 0 to mean "no folder".
    return int(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')))) + 1;
}

}  // namespace

QString AskOpenFile(const FileDialogAsk& ask)
{
    // Every open of the file menu reads what it opens: a missing file is told by name.
    return AskOpenFileRequest(FileRequest(PromptKind::OpenFile, ask));
}

QString AskSaveFile(const FileDialogAsk& ask, const std::function<bool(const QString&)>& askBeforeReplacing)
{
    PromptRequest r = FileRequest(PromptKind::SaveFile, ask);
    // The replace question is asked in the loop below, where askBeforeReplacing can decide whether
    // it is needed.
    r.flags |= kPromptCallerConfirmsOverwrite;
    for (;;) {
        const PromptAnswer a = Prompt(r);
        if (!a.accepted || a.text.isEmpty())
            return {};
        // Inside the loop this bool hides the parameter of the same name; the request was already
        // built from the parameter above.
        const bool ask = askBeforeReplacing ? askBeforeReplacing(a.text) : ChosenFileIsThere(a.text);
        if (ask) {
            const QString question = a.text + u'\n' + QStringLiteral("Цей файл уже існує. Замінити його?");
            if (CurrentFeedback().Ask(question, MsgStyle::YesNo + MsgStyle::Exclamation) != MsgAnswer::Yes) {
                // Any answer but Yes reopens the dialog with the path just chosen, not with the
                // first proposal.
                r.defaultText = a.text;
                continue;
            }
        }
        // Reached only with a name that is free or whose replacement was agreed to; a cancel
        // leaves before it.
        EnterFolderOfSavedFile(a.text);
        return a.text;
    }
}

QString NewProjectQuestion(const QString& netFileName)
{
    return QStringLiteral("Стерти всі дані в пам'яті для мережі ") + kLineBreak + netFileName + u'?';
}

FileDialogAsk OpenProjectAsk()
{
    FileDialogAsk a;
    a.title = QStringLiteral("Відкрити мережі");
    // One entry with both patterns, so the two kinds of project are listed together: "NET)"
    // becomes "NET CSV)".
    a.filters = {{kNetFilter.left(kNetFilter.size() - 1) + QStringLiteral(" CSV)"), QStringLiteral("*.net;*.csv")}};
    a.defaultExtension = QStringLiteral("net");
    return a;
}

FileDialogAsk SaveProjectAsAsk(const QString& netFileName)
{
    const FileFilterEntry net{kNetFilter, QStringLiteral("*.net")};
    const FileFilterEntry csv{kNetFilter.left(kNetFilter.size() - 4) + QStringLiteral("CSV)"), QStringLiteral("*.csv")};
    FileDialogAsk a;
    a.title = QStringLiteral("Зберегти мережі");
    a.initialName = netFileName;
    QString ext = QStringLiteral("net");
    const int dot = int(netFileName.lastIndexOf(QLatin1Char('.')));
    // A dot before the name part belongs to a folder: in "/a.b/net1" the dot is at 2 and the name
    // starts at 5, so nothing is split off. With no dot, -1 fails the test as well.
    if (dot >= NamePartStart(netFileName)) {
        ext = netFileName.mid(dot + 1);
        a.initialName = netFileName.left(dot);
    }
    if (ext.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) {
        a.filters = {csv, net};
        a.defaultExtension = QStringLiteral("csv");
    } else {
        // Any other extension lands here too: "plan.txt" is proposed as "plan" with the default
        // "net".
        a.filters = {net, csv};
        a.defaultExtension = QStringLiteral("net");
    }
    return a;
}

bool MapNameKept(const QString& mapFileName)
{
    // Only the letters are compared, no dot is required.
    return mapFileName.right(3).toLower() == QLatin1String("map");
}

FileDialogAsk OpenMapAsk()
{
    FileDialogAsk a;
    a.title = QStringLiteral("Відкрити карту");
    a.filters = {{kMapFilter, QStringLiteral("*.map")}};
    a.defaultExtension = QStringLiteral("map");
    return a;
}

FileDialogAsk SaveMapAsk(const QString& mapFileName)
{
    FileDialogAsk a = OpenMapAsk();
    a.title = QStringLiteral("Зберегти карту");
    a.initialName = mapFileName;
    return a;
}

QString MapOpenedMessage(const QString& path, int columns, int rows)
{
    // Each arg applies to its own literal only, so a "%1" inside the path is left as it is.
    return path + kLineBreak + QStringLiteral("Ширина=%1").arg(columns) + kLineBreak +
           QStringLiteral("Висота=%1").arg(rows) + kLineBreak + QStringLiteral("Дані про висоти успішно завантажено");
}

QString MapOpenFailedMessage(const QString& path)
{
    return QStringLiteral("Збій при завантаженні ") + kLineBreak + path;
}

const QList<QString>& KnownPictureTypes()
{
    // Static, so the returned reference stays valid between calls. PictureSaveAsk uses a position
    // in this list as an index into the filters it builds in the same order.
    static const QList<QString> types = {QStringLiteral("bmp"), QStringLiteral("jpeg"), QStringLiteral("jpg"),
                                         QStringLiteral("png"), QStringLiteral("tif"),  QStringLiteral("tiff"),
                                         QStringLiteral("gif")};
    return types;
}

FileFilterEntry AllFilesFilter()
{
    return {QStringLiteral("Усі файли"), QStringLiteral("*")};
}

FileDialogAsk OpenPictureAsk()
{
    FileDialogAsk a;
    a.title = QStringLiteral("Відкрити зображення");
    a.filters = {{QStringLiteral("Файл зображення (BMP JPEG GIF PNG TIFF)"),
                  QStringLiteral("*.bmp;*.jpg;*.jpeg;*.gif;*.png;*.tif;*.tiff")},
                 AllFilesFilter()};
    a.defaultExtension = QStringLiteral("bmp");
    return a;
}

PictureSaveProposal PictureSaveAsk(const QString& fileName, const QString& windowFileName,
                                   const QString& lastFolder)
{
    PictureSaveProposal p;
    QString name = fileName;
    QString ext = QStringLiteral("bmp");
    // 1. The first "." of the name part's last five characters.
    const int start = NamePartStart(name);
    // Five characters are enough for ".jpeg" and ".tiff". The max keeps a short name's search out
    // of its folder. For "a.b.png" the tail from 2 is "b.png", which gives "png" and leaves "a.b".
    const int tailStart = std::max(start, int(name.size()) - 5);
    const int dot = int(name.mid(tailStart).indexOf(QLatin1Char('.')));
    if (dot >= 0) {
        ext = name.mid(tailStart + dot + 1).toLower();
        name.truncate(tailStart + dot);
    }
    // 2., 3. The entry of the type first, or one built for an unknown type.
    QList<FileFilterEntry> known;
    for (const QString& t : KnownPictureTypes())
        known.append({QStringLiteral("Файл зображення (") + t.toUpper() + u')', QStringLiteral("*.") + t});
    const int at = int(KnownPictureTypes().indexOf(ext));
    if (at >= 0) {
        p.ask.filters << known[at];
        for (int i = 0; i < known.size(); ++i)
            if (i != at)
                p.ask.filters << known[i];
    } else {
        // The shortened name is dropped for the window's whole name, so an unknown extension stays
        // visible in the proposal.
        name = windowFileName;
        p.ask.filters << FileFilterEntry{QStringLiteral("Зображення (") + ext + u')', QStringLiteral("*.") + ext};
        p.ask.filters << known;
    }
    p.ask.filters << AllFilesFilter();   // last, as the desktop's dialogs offer it
    // 4.
    p.offeredExtension = ext.toLower();
    // 5.
    if (NamePartStart(name) == 0 && !lastFolder.isEmpty())
        name = lastFolder + (lastFolder.endsWith(u'/') ? QString() : QStringLiteral("/")) + name;
    p.ask.initialName = name;
    p.ask.title = QStringLiteral("Зберегти зображення");
    p.ask.defaultExtension = ext;
    return p;
}

QString SavedPictureType(const QString& path)
{
    const QString tail = path.right(5).toLower();
    const int dot = int(tail.indexOf(QLatin1Char('.')));
    if (dot < 0)
        return {};
    QString ext = tail.mid(dot + 1);
    const int second = int(ext.indexOf(QLatin1Char('.')));
    // For "x.a.b" the first dot leaves "a.b" and the second leaves "b"; PictureSaveAsk would take
    // "a.b" from the same name.
    if (second >= 0)
        ext = ext.mid(second + 1);
    return ext;
}

bool AsksDefaultPictureType(const QString& type, const QString& offered, const QString& picExt)
{
    if (type.isEmpty())
        return false;
    // Only picExt is lowered here, so type and offered must arrive in lower case, as
    // SavedPictureType and PictureSaveAsk deliver them. Type "png" with picExt "PNG" asks nothing.
    return type != offered && type != picExt.toLower();
}

QString DefaultPictureTypeQuestion(const QString& type)
{
    return QStringLiteral("Чи хочете ви встановити тип ") + type.toUpper() +
           QStringLiteral(" як тип за замовчуванням для нових зображень?");
}
