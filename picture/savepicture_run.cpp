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
    if (WriteFileReplacing(path, bytes, &why))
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
    if (p.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("the GeoTIFF tool stopped abnormally") + (said.isEmpty() ? QString() : QStringLiteral(": ") + said);
    if (p.exitCode() != 0)
        return QStringLiteral("the GeoTIFF tool ended with code %1").arg(p.exitCode()) +
               (said.isEmpty() ? QString() : QStringLiteral(": ") + said);
    const QFileInfo copy(copyPath);
    if (!copy.isFile() || copy.size() == 0)
        return QStringLiteral("the GeoTIFF tool left no file") + (said.isEmpty() ? QString() : QStringLiteral(": ") + said);
    return QString();
}

}  // namespace

bool RunGeoTiffTool(const QString& tool, const QStringList& args, const QString& copyPath, QString* why,
                    int timeLimitMs)
{
    QProcess p;
    p.setWorkingDirectory(ProgramFolder());
    p.start(tool, args);
    QString failure;
    if (!p.waitForStarted(timeLimitMs)) {
        failure = QStringLiteral("the GeoTIFF tool did not start: ") + p.errorString();
    } else if (!p.waitForFinished(timeLimitMs)) {
        p.kill();
        p.waitForFinished(5000);
        failure = QStringLiteral("the GeoTIFF tool did not end within %1 s").arg(timeLimitMs / 1000);
    } else {
        failure = ToolFailure(p, copyPath);
    }
    if (failure.isEmpty())
        return true;
    QFile::remove(copyPath);   // no half-made copy stays
    if (why)
        *why = failure;
    return false;
}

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
            report(QStringLiteral("the GeoTIFF tool did not start: ") + p->errorString());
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

bool SavePicture(PicDoc* window, const QString& path, bool quiet, QString* failure)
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
            // started directly with its arguments (no shell). A quiet save (a job,
            // a run that may end the program) waits for it and fails with its
            // message; a save in the window goes on and says a failure on the
            // status line.
            if (ok && pictureWritten) {
                const QString copyPath = QFileInfo(GeoTiffCopyPath(path)).absoluteFilePath();
                QFile::remove(copyPath);
                const QStringList args{QStringLiteral("-g"), QFileInfo(tagPath).absoluteFilePath(),
                                       QFileInfo(path).absoluteFilePath(), copyPath};
                if (quiet) {
                    QString why;
                    if (!RunGeoTiffTool(tool, args, copyPath, &why)) {
                        ok = false;
                        error = GeoTiffCopyFailedText(copyPath, why);
                    }
                } else {
                    StartGeoTiffTool(tool, args, copyPath);
                }
            }
        }
    }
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
