// SavePicture: the one save routine of picture windows.
#include "picture/savepicture.h"
#include "runtime/feedback.h"

#include "picture/picturefile.h"
#include "picture/picdoc.h"
#include "platform/helpers.h"
#include "platform/launcher.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "runtime/uitext/uitext.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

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
    if (WriteFileReplacing(path, bytes, &why))
        return true;
    error = path + QStringLiteral("\r\n") + why;
    return false;
}

}  // namespace

bool SavePicture(PicDoc* window, const QString& path, bool quiet)
{
    if (!window || path.isEmpty())
        return false;
    if (!window->dib)
        window->PicSet();

    const QString fileName = FileNameOfPath(path);
    QString status = fileName + kSavedText;
    const QString ext = PictureFileExtension(path).toLower();
    const bool datOnly = ext == QLatin1String("dat");
    bool pictureWritten = false;
    BusyPointer pointer;

    // Every overwrite question comes before anything is written: answering
    // No leaves the old files as they were.
    const QString base = SideFileBase(path);
    const QString datPath = base + QStringLiteral("dat");
    if (!quiet && QFileInfo::exists(datPath)) {
        if (CurrentFeedback().Ask(QStringLiteral("Перезаписати ") + datPath + QStringLiteral("?"),
                    MsgStyle::YesNo + MsgStyle::Question) != MsgAnswer::Yes)
            return false;
    }

    if (!datOnly) {
        if (!quiet && (ext == QLatin1String("png") || ext == QLatin1String("gif") || ext == QLatin1String("tif") ||
                       ext == QLatin1String("tiff")))
            if (ShowPngOptionsHook)
                ShowPngOptionsHook();
        pointer.show();
        pictureWritten = SavePictureFile(*window->Picture1, path, quiet);
        if (!pictureWritten && !PictureWriteError().isEmpty()) {
            // Encoded but not written (a full disk): the old file stays; say why.
            pointer.restore();
            CurrentFeedback().Ask(path + QStringLiteral("\r\n") + PictureWriteError(), MsgStyle::Critical);
            return false;
        }
        if (!pictureWritten) {
            pointer.restore();
            const int answer = CurrentFeedback().Ask(path + QStringLiteral(" зображення не розпізнається") + QStringLiteral("\r\n") +
                                           QStringLiteral("Все одно зберегти файл .dat?"),
                                       MsgStyle::YesNo + MsgStyle::Question);
            if (answer != MsgAnswer::Yes)
                return false;
            status.clear();
        }
    }
    pointer.restore();
    SetStatus(status);

    // Only a picture that was really written names the window and counts as saved.
    if (pictureWritten) {
        window->PicIsNew = false;
        if (!quiet) {
            window->SetCaption(UpFolderCaption(fileName));
            window->filename = path;
        }
    }

    QString sigError;
    if (!window->SigSavePic(base + QStringLiteral("sig"), &sigError)) {
        // The picture stands; its signal grid did not reach the disk.
        CurrentFeedback().Ask(base + QStringLiteral("sig\r\n") + sigError, MsgStyle::Critical);
        SetStatus(QString());
        return false;
    }
    pointer.show();

    // The picture the side files name: for a companion-only save, the window's
    // own picture file rather than the ".dat" itself.
    QString pictureName = fileName;
    if (datOnly && !FileNameOfPath(window->filename).isEmpty())
        pictureName = FileNameOfPath(window->filename);

    QString error;
    bool ok = writeSideFile(datPath, CompanionDatBytes(*window), error);
    if (ok && window->Pictype == 1) {
        const int w = window->Picture1->Width(), h = window->Picture1->Height();
        ok = writeSideFile(base + QStringLiteral("inf"), CornerInfoBytes(*window, pictureName), error) &&
             writeSideFile(base + QStringLiteral("geo"), TiePointBytes(*window, pictureName, w, h), error);
    }
    if (ok && IsNorthUp(*window)) {
        ok = writeSideFile(base + QStringLiteral("kml"), GroundOverlayKmlBytes(*window, pictureName, window->Picture1->Width(),
                                                                              window->Picture1->Height()), error);
        const QString tool = GeoTiffToolLookup ? GeoTiffToolLookup() : FindGeoTiffTool();
        if (ok && fileName.right(4).contains(QLatin1String("tif"), Qt::CaseInsensitive) && !tool.isEmpty()) {
            const QString tagPath = base + QStringLiteral("tag");
            ok = writeSideFile(tagPath,
                               GeoTiffTagBytes(*window, window->Picture1->Width(), window->Picture1->Height()),
                               error);
            // The copy is made from the picture file now in place, by the tool
            // started directly with its arguments (no shell), not waited for.
            if (ok && pictureWritten) {
                const QString copyPath = QFileInfo(GeoTiffCopyPath(path)).absoluteFilePath();
                QFile::remove(copyPath);
                LaunchProgram(tool,
                              {QStringLiteral("-g"), QFileInfo(tagPath).absoluteFilePath(),
                               QFileInfo(path).absoluteFilePath(), copyPath},
                              ProgramFolder());
            }
        }
    }
    pointer.restore();
    if (!ok) {
        CurrentFeedback().Ask(error, MsgStyle::Critical);
        return false;
    }
    SetStatus((pictureWritten ? fileName : FileNameOfPath(datPath)) + kSavedText);
    return pictureWritten || datOnly;
}
