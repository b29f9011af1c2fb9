// What the File menu's project, map and picture commands ask and propose: the
// texts of their questions, the names and filter lists of their file dialogs, and
// the dialogs themselves through the prompt sink. No windows here; the handlers
// (commands/ui/commands.cpp) hand the answers to the project, map and picture code.
#pragma once
#include <QList>
#include <QString>
#include <functional>

struct FileFilterEntry {
    QString description;   // "Файл мережі (NET)"
    QString pattern;       // "*.net"
    bool operator==(const FileFilterEntry&) const = default;
};

struct FileDialogAsk {
    QString title;
    QString initialName;             // proposed path or name; may be empty
    QList<FileFilterEntry> filters;  // the first is selected
    QString defaultExtension;        // added to a name typed without one
};

// The open dialog; answers the chosen path or "" on cancel. A name that is no file
// there is told by name and the dialog asked again.
QString AskOpenFile(const FileDialogAsk& ask);
// The save dialog. A chosen file for which askBeforeReplacing answers true is asked
// about (Yes/No; No goes back to the dialog); unset: every existing file.
QString AskSaveFile(const FileDialogAsk& ask, const std::function<bool(const QString&)>& askBeforeReplacing = {});

// ---- projects ----
// "Стерти всі дані в пам'яті для мережі " + line break + the project + "?".
QString NewProjectQuestion(const QString& netFileName);
FileDialogAsk OpenProjectAsk();
// Keeps the path's case, splits the name at the last "." of its file-name part,
// and lists the CSV entry first (default "csv") when that extension is "csv" in
// any case; otherwise the NET entry (default "net").
FileDialogAsk SaveProjectAsAsk(const QString& netFileName);

// ---- maps ----
// MapFileName stays only when its last three characters are "map" in any case.
bool MapNameKept(const QString& mapFileName);
FileDialogAsk OpenMapAsk();
FileDialogAsk SaveMapAsk(const QString& mapFileName);
// The report after opening: path, "Ширина=", "Висота=", and the success line.
QString MapOpenedMessage(const QString& path, int columns, int rows);
QString MapOpenFailedMessage(const QString& path);

// ---- pictures ----
// The known picture types, in their order: bmp jpeg jpg png tif tiff gif.
const QList<QString>& KnownPictureTypes();
// "Усі файли" (*): the last type of the picture questions, as the desktop's dialogs offer it.
FileFilterEntry AllFilesFilter();
FileDialogAsk OpenPictureAsk();
struct PictureSaveProposal {
    FileDialogAsk ask;
    QString offeredExtension;   // lower case
};
// SavePicMain's dialog for a picture named fileName (windowFileName is the
// window's whole name, used for an unknown extension); a name without folder
// goes into lastFolder.
PictureSaveProposal PictureSaveAsk(const QString& fileName, const QString& windowFileName,
                                   const QString& lastFolder);
// The type SavePicGo reads from a saved path: the text after the first "." of
// its last five characters (lower case), and after a second "." when there is
// one; "" when there is none.
QString SavedPictureType(const QString& path);
// Whether SavePicGo asks to make the type the default, and the question.
bool AsksDefaultPictureType(const QString& type, const QString& offered, const QString& picExt);
QString DefaultPictureTypeQuestion(const QString& type);
