#include "picture/openpicture.h"
#include "runtime/feedback.h"

#include "runtime/settings_vars.h"
#include "picture/companion.h"
#include "picture/picturehost.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "platform/filestamp.h"
#include "platform/helpers.h"
#include "runtime/settings.h"
#include "runtime/uitext/uitext.h"

#include <QCursor>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

int16_t NewPictureCounter = 0;
const QString PictureWorldMapCaption = QStringLiteral("Карта світу");

namespace {

bool isFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString cleanPath(QString path)
{
    if (path.endsWith(u'"'))
        path.chop(1);
    if (path.startsWith(u'"'))
        path.remove(0, 1);
    return path.trimmed();
}

QString absoluteKey(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path.trimmed()).absoluteFilePath());
}

void letEventsRun()
{
    QCoreApplication::processEvents();
}

void pauseMs(int ms)
{
    QThread::msleep(ms);
}

void setMainEnabled(bool enabled)
{
    if (PictureHost.setMainEnabled)
        PictureHost.setMainEnabled(enabled);
}

}  // namespace

namespace {

// A picture file that is not where the path says is looked for beside the
// project, then beside the program; without it, only a window that loads
// nothing keeps the bare name. False when the file is nowhere.
bool FindPictureFile(QString& path, bool noLoad)
{
    path = cleanPath(path);
    if (isFile(path))
        return true;
    QString name = FileNameOfPath(path);
    QString project = HostProjectFile();
    QString inProject = project.trimmed().isEmpty() ? QString() : FolderOfPath(project) + name;
    QString inProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/") + name;
    if (isFile(inProject))
        path = inProject;
    else if (isFile(inProgram))
        path = inProgram;
    else if (noLoad)
        path = name;
    else
        return false;
    return true;
}

// Whether two names reach one file on disk (a link, another spelling of its folder).
bool SameFileOnDisk(const QString& a, const QString& b)
{
    const FileStamp sa = StampOfFile(a);
    const FileStamp sb = StampOfFile(b);
    return sa.exists && sb.exists && sa.device == sb.device && sa.inode == sb.inode;
}

// The picture window that already shows the file at path (the world map aside):
// its name is the path itself, or another name of the same file on disk. Names that
// differ only in case are two files here.
PicDoc* WindowShowing(const QString& path)
{
    const QString key = absoluteKey(path);
    for (PicDoc* w : PictureWindows()) {
        if (w->Caption() == PictureWorldMapCaption || w->filename.trimmed().isEmpty())
            continue;
        if (absoluteKey(w->filename) == key || SameFileOnDisk(w->filename.trimmed(), path))
            return w;
    }
    return nullptr;
}

// The name of the next new picture.
QString NewPictureName()
{
    ++NewPictureCounter;
    return QStringLiteral("Зображення") + QString::number(NewPictureCounter) + QStringLiteral(".") +
           GetIniSetting(QStringLiteral("PicExt"), QStringLiteral("bmp"));
}

// Reads the picture at path before any window takes it: null when no picture
// came of it, and the user has then been told why (given is the path as the
// caller gave it, for the message).
Dib ReadGivenPicture(const QString& path, const QString& given)
{
    bool told = false;
    Dib picture = ReadPictureFile(path, FreeImageAvailable(), &told);
    // A file no image reader takes (a map file, a damaged picture) is said so; a
    // reason already given (no image library, not enough memory) is not followed
    // by this one.
    if (!picture && !told)
        MsgBoxU(QStringLiteral("Не вдається прочитати зображення") + QStringLiteral("\r\n") + given, 16);
    return picture;
}

// Shows the picture read from path in win and reads its companion file (.dat,
// else .adr) into companion, its kind into win; companionBase is the companions'
// path without the extension.
void TakePictureFile(PicDoc* win, Dib picture, const QString& path, const QString& given,
                     PictureCompanion& companion, QString& companionBase)
{
    win->PicTake(picture);
    QString dat = CompanionPath(path, QStringLiteral("dat"));
    companionBase = dat.left(dat.size() - 3);
    if (win->Pictype == 2)
        win->Pictype = 0;
    if (isFile(dat)) {
        ReadDatCompanion(dat, companion);
        if (companion.typeRead)
            win->Pictype = companion.Pictype;
    } else {
        QString adr = companionBase + QStringLiteral("adr");
        if (isFile(adr)) {
            win->Pictype = 2;
            QStringList errors;
            ReadAdrCompanion(adr, companion, errors);
            for (const QString& e : errors)
                CurrentFeedback().Ask(e + QStringLiteral("\r\n") + given, 16);
        }
    }
    if (companion.sourceRead)
        win->Source = companion.Source;
}

// The corners, and the values of the picture's kind (a drawn map, a 3-D view), from
// the companion.
void ApplyCompanion(PicDoc* win, const PictureCompanion& companion)
{
    if (win->Pictype < 0)
        win->Pictype = 1;
    win->lon1 = companion.lon[0], win->lat1 = companion.lat[0];
    win->lon2 = companion.lon[1], win->lat2 = companion.lat[1];
    win->lon3 = companion.lon[2], win->lat3 = companion.lat[2];
    win->lon4 = companion.lon[3], win->lat4 = companion.lat[3];
    if (win->Pictype == 1) {
        win->Mapmode = companion.Mapmode;
        win->maxx = companion.maxx;
        win->minx = companion.minx;
        win->light = companion.light;
        win->con = companion.con;
        win->bri = companion.bri;
        win->c1 = companion.c1;
        win->adjust = companion.adjust;
        win->city = companion.city;
        win->hmin = companion.hmin;
        win->hmax = companion.hmax;
        win->hmoy = companion.hmoy;
        win->ObjDrive = companion.ObjDrive;
    } else if (win->Pictype == 3) {
        win->amplx = companion.amplx;
        win->phi = companion.phi;
        win->theta = companion.theta;
        win->disto = companion.disto;
        win->aper = companion.aper;
        win->size = companion.size;
        win->ofx = companion.ofx;
        win->ofy = companion.ofy;
        win->w3 = companion.w3;
        win->h3 = companion.h3;
        win->q3 = companion.q3;
        win->hmoy = companion.hmoy;
    }
}

}  // namespace

PicDoc* OpenPicture(const QString& givenPath, int16_t kind, bool hidden)
{
    const QString given = givenPath;
    const bool noLoad = kind < 0;
    QString path = givenPath;
    if (!path.isEmpty() && !FindPictureFile(path, noLoad))
        return nullptr;

    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    PicDoc* win = nullptr;
    bool isNew = false;
    if (path.isEmpty()) {
        path = NewPictureName();
        isNew = true;
    }
    // The picture is read before a window is made or touched: a file that gives
    // none leaves no window behind (no entry in the window list, nothing that
    // takes the keyboard), and a window already showing the file keeps its picture.
    Dib picture = nullptr;
    if (!noLoad && !isNew) {
        picture = ReadGivenPicture(path, given);
        if (!picture) {
            QGuiApplication::restoreOverrideCursor();
            return nullptr;
        }
    }
    // Looked for once the read is over: windows may have come and gone while
    // the interface served its events.
    if (!isNew)
        win = WindowShowing(path);
    const bool created = !win;
    if (created) {
        win = NewPictureDoc();
        win->Source = QStringLiteral("Своє зображення");
    }
    win->Pictype = kind;
    win->filename = path;
    // Only a picture read from its file has it as its own; a new or unloaded one
    // carries a name whose file, if any, is another's.
    win->OwnFile = (noLoad || isNew) ? QString() : path;
    win->SetCaption(UpFolderCaption(path));

    PictureCompanion companion;
    QString companionBase;
    if (noLoad || isNew)
        win->PicLoad(QString());
    else
        TakePictureFile(win, picture, path, given, companion, companionBase);
    ApplyCompanion(win, companion);
    win->ShowWindow(!hidden, created);
    if (!noLoad && !isNew)
        win->SigLoadPic(companionBase + QStringLiteral("sig"));
    QGuiApplication::restoreOverrideCursor();
    return win;
}

void ShowMadePicture(PicDoc* window)
{
    if (!PictureIsOpen(window))
        return;
    window->BringToFront();
    SourcePicture = window;
}

void NewPictureLike(PicDoc* window)
{
    if (!window)
        return;
    PicDoc* const source = window;
    setMainEnabled(false);
    letEventsRun();
    pauseMs(100);
    setMainEnabled(true);
    SourcePicture = OpenPicture(QString(), -1, false);
    ShowMadePicture(SourcePicture);
    setMainEnabled(false);
    pauseMs(100);
    letEventsRun();
    setMainEnabled(true);
    PicDoc* target = SourcePicture;
    if (!target || !PictureIsOpen(source))
        return;
    target->Source = source->Source;
    target->Pictype = source->Pictype;
    target->lon1 = source->lon1, target->lon2 = source->lon2, target->lon3 = source->lon3, target->lon4 = source->lon4;
    target->lat1 = source->lat1, target->lat2 = source->lat2, target->lat3 = source->lat3, target->lat4 = source->lat4;
    FreeDib(target->dib);
    target->dib = nullptr;
    int w = source->Picture1->Width(), h = source->Picture1->Height();
    if (!target->Picture1->Resize(w, h)) {
        // Said so: the new window, which has no picture yet, goes.
        target->CloseWindow(1);
        return;
    }
    target->dib = NewWhiteDib(w, h);
    target->PicCls();
    target->Relayout();
    target->PicCentre();
    target->PicIsNew = true;
}
