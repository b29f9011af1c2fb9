// SavePicture: the one save routine of picture windows.
#include "picture/savepicture.h"
#include "runtime/feedback.h"

#include "pictureformats/imagelibrary.h"
#include "picture/picturefile.h"
#include "picture/picdoc.h"
#include "platform/helpers.h"
#include "platform/launcher.h"
#include "platform/promptsink.h"
#include "saving/saving.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "runtime/uitext/uitext.h"

#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>

namespace {

const QString kSavedText = QStringLiteral(" було збережено");

// The hourglass pointer while a file is written; restored on every way out.
class BusyPointer {
public:
    void show()
    {
        if (!shown_ && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            shown_ = true;
        }
    }
    void restore()
    {
        if (shown_) {
            QGuiApplication::restoreOverrideCursor();
            shown_ = false;
        }
    }
    ~BusyPointer() { restore(); }

private:
    bool shown_ = false;
};

// Writes one side file; on failure sets error (path and the system's text).
bool writeSideFile(const QString& path, const QByteArray& bytes, QString& error)
{
    QString why;
    if (ReplaceFileWhole(path, bytes, &why))
        return true;
    error = path + QStringLiteral("\r\n") + why;
    return false;
}

}  // namespace

QString GeoTiffCopyFailedText(const QString& copyPath, const QString& reason)
{
    return QStringLiteral("Не вдалося створити копію GeoTIFF ") + copyPath + QStringLiteral("\r\n") + reason;
}

namespace {

// Why a finished tool made no copy: its exit, its own words, or the missing file.
QString ToolFailure(QProcess& p, const QString& copyPath)
{
    const QString said = QString::fromLocal8Bit(p.readAllStandardError() + p.readAllStandardOutput()).trimmed();
    const QString words = said.isEmpty() ? QString() : QStringLiteral(": ") + said;
    if (p.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("програма GeoTIFF завершилася аварійно") + words;
    if (p.exitCode() != 0)
        return QStringLiteral("програма GeoTIFF завершилася з кодом %1").arg(p.exitCode()) + words;
    const QFileInfo copy(copyPath);
    if (!copy.isFile() || copy.size() == 0)
        return QStringLiteral("програма GeoTIFF не створила файл") + words;
    return QString();
}

// Runs the GeoTIFF tool with args and waits for it, at most timeLimitMs to start
// and as long again to end (then it is stopped). True when it ended with code 0
// and copyPath is a file that is not empty; else the copy is removed and *why says
// what went wrong (with the tool's own words).
bool RunGeoTiffTool(const QString& tool, const QStringList& args, const QString& copyPath, QString* why,
                    int timeLimitMs = 120000)
{
    QProcess p;
    p.setWorkingDirectory(ProgramFolder());
    p.start(tool, args);
    QString failure;
    if (!p.waitForStarted(timeLimitMs)) {
        failure = QStringLiteral("не вдалося запустити програму GeoTIFF: ") + p.errorString();
    } else if (!p.waitForFinished(timeLimitMs)) {
        p.kill();
        p.waitForFinished(5000);
        failure = QStringLiteral("програма GeoTIFF не завершилася за %1 с").arg(timeLimitMs / 1000);
    } else {
        failure = ToolFailure(p, copyPath);
    }
    if (failure.isEmpty())
        return true;
    QFile::remove(copyPath);   // no half-made copy stays
    *why = failure;
    return false;
}

// Starts the tool without waiting; when it makes no copy the status line says so.
void StartGeoTiffTool(const QString& tool, const QStringList& args, const QString& copyPath)
{
    auto* p = new QProcess(QCoreApplication::instance());
    p->setWorkingDirectory(ProgramFolder());
    const auto report = [copyPath](const QString& why) {
        QFile::remove(copyPath);
        SetStatus(GeoTiffCopyFailedText(copyPath, why).replace(QStringLiteral("\r\n"), QStringLiteral(": ")));
    };
    QObject::connect(p, &QProcess::errorOccurred, p, [p, report](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            report(QStringLiteral("не вдалося запустити програму GeoTIFF: ") + p->errorString());
            p->deleteLater();
        }
    });
    QObject::connect(p, &QProcess::finished, p, [p, copyPath, report](int, QProcess::ExitStatus) {
        const QString why = ToolFailure(*p, copyPath);
        if (!why.isEmpty())
            report(why);
        p->deleteLater();
    });
    p->start(tool, args);
}

// Asks before an existing companion is overwritten; false when the answer is No.
bool MayOverwriteCompanion(const QString& datPath)
{
    if (!QFileInfo::exists(datPath))
        return true;
    return CurrentFeedback().Ask(QStringLiteral("Перезаписати ") + datPath + QStringLiteral("?"),
                                 MsgStyle::YesNo + MsgStyle::Question) == MsgAnswer::Yes;
}

// How writing the picture itself went.
struct PictureOutcome {
    bool goOn = false;    // the save goes on (with or without the picture)
    bool written = false; // the picture reached the disk
    QString failure;      // why not, as shown
};

// Whether the side files of a picture not written are still wanted.
bool SideFilesWantedAllTheSame(const QString& path)
{
    return CurrentFeedback().Ask(PictureNotRecognisedText(path) + QStringLiteral("\r\nВсе одно зберегти файл .dat?"),
                                 MsgStyle::YesNo + MsgStyle::Question) == MsgAnswer::Yes;
}

bool IsPngLike(const QString& ext)
{
    return ext == QLatin1String("png") || ext == QLatin1String("gif") || ext == QLatin1String("tif") ||
           ext == QLatin1String("tiff");
}

// Asks, in a save with questions, every question about the files of the save
// before any of them is written: the PNG options, whether the side files of a
// picture of no known format are still wanted, and whether an existing companion
// is replaced. False when an answer is No: nothing is then written, so the
// picture and its side files stay as they were, together.
bool AskBeforeWriting(const QString& path, const QString& ext, bool datOnly, const QString& datPath)
{
    if (!datOnly && IsPngLike(ext) && ShowPngOptionsHook)
        ShowPngOptionsHook();
    if (!datOnly && PictureFileFormatOf(path).format < 0 && !SideFilesWantedAllTheSame(path))
        return false;
    return MayOverwriteCompanion(datPath);
}

// Writes the picture in the format its extension names. One encoded but not
// written (a full disk) says why and ends the save, the old file staying. One
// that could not be encoded (an extension of no picture format, no image
// library) ends a quiet save with its reason: no side file describes a picture
// that is not there; a save with questions has asked about an unknown format
// already, and asks whether the side files are still saved when the image
// library could not encode a known one.
PictureOutcome WritePicture(PicDoc& window, const QString& path, bool quiet, BusyPointer& pointer)
{
    pointer.show();
    const bool known = PictureFileFormatOf(path).format >= 0;
    if (known && SavePictureFile(*window.Picture1, path, quiet))
        return {true, true, {}};
    pointer.restore();
    if (known && !PictureWriteError().isEmpty()) {
        const QString failure = path + QStringLiteral("\r\n") + PictureWriteError();
        CurrentFeedback().Ask(failure, MsgStyle::Critical);
        return {false, false, failure};
    }
    if (quiet) {
        // The image library's absence was shown by the picture writer.
        if (known && !ImageLibraryLoaded())
            return {false, false, FreeImageMissingText()};
        const QString failure = PictureNotRecognisedText(path);
        CurrentFeedback().Ask(failure, MsgStyle::Critical);
        return {false, false, failure};
    }
    if (!known)
        return {true, false, {}};   // the side files were wanted all the same
    return {SideFilesWantedAllTheSame(path), false, {}};
}

// A picture really written counts as saved and, in a save with questions, names
// the window.
void NameSavedWindow(PicDoc& window, const QString& path, const QString& fileName, bool quiet)
{
    window.PicIsNew = false;
    if (!quiet) {
        window.SetCaption(UpFolderCaption(fileName));
        window.filename = path;
    }
    if (window.filename == path)
        window.OwnFile = path;
}

// The signal layer beside the picture; a layer not written is reported (the picture
// stands) and ends the save, its message in *failure.
bool SaveSignalLayer(PicDoc& window, const QString& base, QString* failure)
{
    QString sigError;
    if (window.SigSavePic(base + QStringLiteral("sig"), &sigError))
        return true;
    const QString text = base + QStringLiteral("sig\r\n") + sigError;
    if (failure)
        *failure = text;
    CurrentFeedback().Ask(text, MsgStyle::Critical);
    SetStatus(QString());
    return false;
}

// The names one save writes under.
struct SaveNames {
    QString path;         // the saved path
    QString fileName;     // its file name
    QString base;         // the path without its extension, keeping the point
    QString pictureName;  // the picture the side files name
};

// The companion and, for an elevation map picture, its corner and tie-point texts.
bool WriteGeoreference(const PicDoc& window, const SaveNames& names, QString& error)
{
    if (!writeSideFile(names.base + QStringLiteral("dat"), CompanionDatBytes(window), error))
        return false;
    if (window.Pictype != 1)
        return true;
    const int w = window.Picture1->Width(), h = window.Picture1->Height();
    return writeSideFile(names.base + QStringLiteral("inf"), CornerInfoBytes(window, names.pictureName), error) &&
           writeSideFile(names.base + QStringLiteral("geo"), TiePointBytes(window, names.pictureName, w, h), error);
}

// The GeoTIFF copy, made from the picture file now in place by the tool started
// directly with its arguments (no shell). A quiet save (a job, a run that may end
// the program) waits for it and fails with its message; a save in the window goes
// on and says a failure on the status line.
bool MakeGeoTiffCopy(const QString& tool, const QString& tagPath, const QString& path, bool quiet, QString& error)
{
    const QString copyPath = QFileInfo(GeoTiffCopyPath(path)).absoluteFilePath();
    QFile::remove(copyPath);
    const QStringList args{QStringLiteral("-g"), QFileInfo(tagPath).absoluteFilePath(), QFileInfo(path).absoluteFilePath(),
                           copyPath};
    if (!quiet) {
        StartGeoTiffTool(tool, args, copyPath);
        return true;
    }
    QString why;
    if (RunGeoTiffTool(tool, args, copyPath, &why))
        return true;
    error = GeoTiffCopyFailedText(copyPath, why);
    return false;
}

// A north-up picture's ground overlay and, for a TIFF with the GeoTIFF tool at
// hand, its GeoTIFF description and (when the picture was written) the copy.
bool WriteNorthUpFiles(const PicDoc& window, const SaveNames& names, bool pictureWritten, bool quiet, QString& error)
{
    const int w = window.Picture1->Width(), h = window.Picture1->Height();
    if (!writeSideFile(names.base + QStringLiteral("kml"), GroundOverlayKmlBytes(window, names.pictureName, w, h), error))
        return false;
    const QString tool = GeoTiffToolLookup ? GeoTiffToolLookup() : FindGeoTiffTool();
    if (!names.fileName.right(4).contains(QLatin1String("tif"), Qt::CaseInsensitive) || tool.isEmpty())
        return true;
    const QString tagPath = names.base + QStringLiteral("tag");
    if (!writeSideFile(tagPath, GeoTiffTagBytes(window, w, h), error))
        return false;
    return !pictureWritten || MakeGeoTiffCopy(tool, tagPath, names.path, quiet, error);
}

}  // namespace

bool SavePicture(PicDoc* window, const QString& path, bool quiet, QString* failure)
{
    if (!window || path.isEmpty())
        return false;
    if (!window->dib)
        window->PicSet();

    // Without an extension the side files would take a part of the name.
    if (!PathHasExtension(path)) {
        const QString refusal = NoExtensionText(path);
        if (failure)
            *failure = refusal;
        CurrentFeedback().Ask(refusal, MsgStyle::Critical);
        return false;
    }
    const QString fileName = FileNameOfPath(path);
    QString status = fileName + kSavedText;
    const QString ext = PictureFileExtension(path).toLower();
    const bool datOnly = ext == QLatin1String("dat");
    BusyPointer pointer;

    const QString base = SideFileBase(path);
    const QString datPath = base + QStringLiteral("dat");

    // Every question first: a No leaves the picture and its side files as they were.
    if (!quiet && !AskBeforeWriting(path, ext, datOnly, datPath))
        return false;

    bool pictureWritten = false;
    if (!datOnly) {
        const PictureOutcome picture = WritePicture(*window, path, quiet, pointer);
        if (!picture.goOn) {
            if (failure)
                *failure = picture.failure;
            return false;
        }
        pictureWritten = picture.written;
        if (!pictureWritten)
            status.clear();
    }
    pointer.restore();
    SetStatus(status);
    // Only a picture that was really written names the window and counts as saved.
    if (pictureWritten)
        NameSavedWindow(*window, path, fileName, quiet);
    if (!SaveSignalLayer(*window, base, failure))
        return false;

    pointer.show();
    // The picture the side files name: for a companion-only save, the window's
    // own picture file rather than the ".dat" itself.
    SaveNames names{path, fileName, base, fileName};
    if (datOnly && !FileNameOfPath(window->filename).isEmpty())
        names.pictureName = FileNameOfPath(window->filename);
    QString error;
    const bool ok = WriteGeoreference(*window, names, error)
                    && (!IsNorthUp(*window) || WriteNorthUpFiles(*window, names, pictureWritten, quiet, error));
    pointer.restore();
    if (!ok) {
        if (failure)
            *failure = error;
        CurrentFeedback().Ask(error, MsgStyle::Critical);
        return false;
    }
    SetStatus((pictureWritten ? fileName : FileNameOfPath(datPath)) + kSavedText);
    return pictureWritten || datOnly;
}
