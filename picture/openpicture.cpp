#include "picture/openpicture.h"
#include "runtime/feedback.h"

#include "picture/companion.h"
#include "picture/picturefile.h"
#include "picture/picturehost.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "runtime/interfacealive.h"
#include "pictureread/readpicture.h"
#include "picture/signalgrid.h"
#include "platform/filestamp.h"
#include "platform/helpers.h"
#include "platform/promptsink.h"
#include "platform/readbounds.h"
#include "runtime/dialogs.h"
#include "runtime/settings.h"
#include "runtime/uitext/uitext.h"

#include <QCursor>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

int16_t NewPictureCounter = 0;
const QString PictureWorldMapCaption = QStringLiteral("Карта світу");

namespace {

QString absoluteKey(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path.trimmed()).absoluteFilePath());
}

void setMainEnabled(bool enabled)
{
    if (PictureHost.setMainEnabled)
        PictureHost.setMainEnabled(enabled);
}

// Runs look, which touches files (a stat, an open, a read), where Stop can end
// it and the window keeps serving its events: a file on a share that does not
// answer holds no window. Its answer, or nothing when it was stopped (the
// status line says so) or could not start (said here).
template <class T>
std::optional<T> LookAtFiles(const QString& path, std::function<T()> look)
{
    auto held = std::make_shared<std::optional<T>>();
    const WorkAnswer answer = RunWithInterfaceAlive(ReadingPictureText(path), [held, look = std::move(look), path] {
        if (PictureFileAccessHook)
            PictureFileAccessHook(path);
        *held = look();
    });
    if (answer.end == WorkEnd::NotStarted)
        CurrentFeedback().Ask(PictureReadNotStartedText(path, answer.error), MsgStyle::Critical);
    else if (answer.end == WorkEnd::Failed && answer.error == ENOMEM)
        ReportNotEnoughMemory(QStringLiteral("зображення"));
    else if (answer.end == WorkEnd::Failed)
        // Any other failure of the look in its own words, the file named.
        CurrentFeedback().Ask(FileLookFailedText(path, answer.error), MsgStyle::Exclamation);
    if (answer.end != WorkEnd::Taken)
        return std::nullopt;
    return std::move(*held);
}

// Where a named file is, the names to look at made absolute here on the
// interface thread (the worker's working folder need not be this one's).
struct PictureWhere {
    QStringList spellings;   // the path itself, beside the project, in the program's folder
    QStringList absolute;    // the same, absolute
    QString bareName;        // for a window that loads nothing
};

PictureWhere PlacesOfPicture(const QString& cleaned, const QString& project, const QString& programFolder)
{
    PictureWhere where;
    where.bareName = FileNameOfPath(cleaned);
    where.spellings << cleaned;
    if (!project.trimmed().isEmpty())
        where.spellings << FolderOfPath(project) + where.bareName;
    where.spellings << programFolder + QStringLiteral("/") + where.bareName;
    for (const QString& name : where.spellings)
        where.absolute << QFileInfo(name).absoluteFilePath();
    return where;
}

// A picture file that is not where the path says is looked for beside the
// project, then in the program's folder; without it, only a window that loads
// nothing keeps the bare name. Whatever stands at a name is taken (a named
// pipe or a folder there is refused by name when it is read). Empty when the
// file is nowhere.
QString FindPictureFile(const PictureWhere& where, bool noLoad)
{
    for (qsizetype k = 0; k < where.absolute.size(); ++k)
        if (!where.absolute[k].isEmpty() && QFileInfo::exists(where.absolute[k]))
            return where.spellings[k];
    return noLoad ? where.bareName : QString();
}

// Whether two names reach one file on disk (a link, another spelling of its folder).
bool SameFileOnDisk(const QString& a, const QString& b)
{
    const FileStamp sa = StampOfFile(a);
    const FileStamp sb = StampOfFile(b);
    return sa.exists && sb.exists && sa.device == sb.device && sa.inode == sb.inode;
}

// The picture windows that may show a file: all but the world map, those
// without a name, and those whose name is only a name (a new picture's, or one
// loaded with nothing) that no file was read from or written to: such a name
// is no file's, whatever a file in the current folder is called.
QList<PicDoc*> WindowsWithFiles()
{
    QList<PicDoc*> out;
    for (PicDoc* w : PictureWindows()) {
        const QString name = w->filename.trimmed();
        const bool bareName = !name.contains(u'/') && w->OwnFile.trimmed().isEmpty();
        if (w->Caption() != PictureWorldMapCaption && !name.isEmpty() && !bareName)
            out << w;
    }
    return out;
}

// The picture window that already shows the file at path (the world map aside):
// its name is the path itself, or another name of the same file on disk (looked
// at as the files are: LookAtFiles), else null. Names that differ only in case
// are two files here. Nothing when the look was stopped.
std::optional<PicDoc*> WindowShowing(const QString& path)
{
    const QString key = absoluteKey(path);
    // The names made absolute here: the worker's working folder need not be this one's.
    QStringList names, keys;
    for (PicDoc* w : WindowsWithFiles()) {
        keys << absoluteKey(w->filename);
        if (keys.last() == key)
            return w;
        names << w->filename.trimmed();
    }
    if (names.isEmpty())
        return nullptr;
    const std::optional<QStringList> same = LookAtFiles<QStringList>(path, [names, keys, key] {
        QStringList out;
        for (qsizetype k = 0; k < names.size(); ++k)
            if (SameFileOnDisk(keys[k], key))
                out << names[k];
        return out;
    });
    if (!same)
        return std::nullopt;
    // The windows looked at may have gone meanwhile (the events were served).
    for (PicDoc* w : WindowsWithFiles())
        if (same->contains(w->filename.trimmed()))
            return w;
    return nullptr;
}

// The name of the next new picture.
QString NewPictureName()
{
    ++NewPictureCounter;
    return QStringLiteral("Зображення") + QString::number(NewPictureCounter) + QStringLiteral(".") +
           GetIniSetting(QStringLiteral("PicExt"), QStringLiteral("bmp"));
}

// The files beside a picture, read: its companion (.dat, else .adr) and its
// signal layer (.sig). base is their path without the extension.
struct PictureCompanions {
    QString base;
    enum { None, Dat, Adr } kind = None;
    PictureCompanion companion;
    QStringList adrErrors;
    bool signalRead = false;
    SignalGridRecord signalInfo;
    SignalGrid signalGrid;
    QString signalDamage;
    QStringList notPlain;   // a companion's name that is there but is no plain file, said
    QImage shown;           // a large picture's surface, written beside the companions' read
};

// A picture of at least this many pixels has its surface written on the worker
// that reads its companions: a pass over its pixels here would hold the window
// (a 12000 x 12000 picture, over a second).
constexpr qint64 kShownAsidePixels = qint64(2048) * 2048;

// The bitmap the companions' worker writes the surface from: held by the worker
// too, since a stop may leave it to run on alone; freed with the last holder.
struct HeldPicture {
    explicit HeldPicture(Dib picture) : dib(picture) {}
    HeldPicture(const HeldPicture&) = delete;
    HeldPicture& operator=(const HeldPicture&) = delete;
    ~HeldPicture() { FreeDib(dib); }
    Dib dib = nullptr;
};

// Reads the companions of the picture at path (absolute; of width x height
// pixels), each opened once, without waiting.
PictureCompanions ReadCompanions(const QString& path, int32_t width, int32_t height)
{
    PictureCompanions c;
    const QString dat = CompanionPath(path, QStringLiteral("dat"));
    c.base = dat.left(dat.size() - 3);
    const QString adr = c.base + QStringLiteral("adr");
    int datError = 0, adrError = 0;
    if (ReadDatCompanion(dat, c.companion, &datError))
        c.kind = PictureCompanions::Dat;
    else if (ReadAdrCompanion(adr, c.companion, c.adrErrors, &adrError))
        c.kind = PictureCompanions::Adr;
    if (c.kind != PictureCompanions::Dat && datError == 0)
        c.notPlain << NotPlainFileText(dat);
    if (c.kind == PictureCompanions::None && adrError == 0)
        c.notPlain << NotPlainFileText(adr);
    // A companion past its bound is named with its size, as one that is no plain file is.
    for (const auto& [name, error] : {std::pair{dat, datError}, std::pair{adr, adrError}})
        if (error == EFBIG)
            c.notPlain << name + QStringLiteral("\r\n") + FileTooLargeReason(QFileInfo(name).size(), readbound::kCompanion);
    c.signalRead = LoadSignalGrid(c.base + QStringLiteral("sig"), c.signalInfo, c.signalGrid, std::max(width, 1),
                                  std::max(height, 1), &c.signalDamage);
    return c;
}

// Shows the picture in win, with what its companion gives (its kind, its
// source), as read beside it.
void TakePictureFile(PicDoc* win, Dib picture, const QString& given, PictureCompanions& c)
{
    if (c.shown.isNull())
        win->PicTake(picture);
    else
        win->PicTake(picture, std::exchange(c.shown, QImage()));
    if (win->Pictype == 2)
        win->Pictype = 0;
    if (c.kind == PictureCompanions::Dat && c.companion.typeRead)
        win->Pictype = c.companion.Pictype;
    if (c.kind == PictureCompanions::Adr) {
        win->Pictype = 2;
        for (const QString& e : c.adrErrors)
            CurrentFeedback().Ask(e + QStringLiteral("\r\n") + given, 16);
    }
    if (c.companion.sourceRead)
        win->Source = c.companion.Source;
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

PicDoc* OpenPicture(const QString& given, int16_t kind, bool hidden)
{
    const bool noLoad = kind < 0;
    QString path = given;
    // Every look at a file (where it is, the picture, its companions, the
    // windows' files) runs where Stop ends it; a stop opens nothing. The looks
    // are steps of one open on the status line.
    WorkCommand command;
    if (!path.isEmpty()) {
        const QString cleaned = UnquotedPath(path);
        const PictureWhere where =
            PlacesOfPicture(cleaned, HostProjectFile(), QCoreApplication::applicationDirPath());
        const std::optional<QString> found =
            LookAtFiles<QString>(cleaned, [where, noLoad] { return FindPictureFile(where, noLoad); });
        if (!found || found->isEmpty())
            return nullptr;
        path = *found;
    }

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
    std::optional<PictureCompanions> companions;
    if (!noLoad && !isNew) {
        bool told = true;
        // Without the image library no picture file can be read: said as the
        // saving of a picture says it.
        if (!FreeImageAvailable())
            CurrentFeedback().Ask(FreeImageMissingText(), MsgStyle::Critical);
        else
            picture = PictureForUser(path, ReadPictureServed(path, ReadingForUser()), &told);
        // A file no image reader takes (a map file, a damaged picture) is said
        // so; a reason already given (no image library, not enough memory, no
        // plain file) is not followed by this one.
        if (!picture && !told)
            MsgBoxU(QStringLiteral("Не вдається прочитати зображення") + QStringLiteral("\r\n") + given, 16);
        if (picture) {
            const int32_t w = DibWidth(picture), h = DibHeight(picture);
            auto held = std::make_shared<HeldPicture>(std::exchange(picture, nullptr));
            companions = LookAtFiles<PictureCompanions>(path, [file = QFileInfo(path).absoluteFilePath(), w, h, held] {
                PictureCompanions c = ReadCompanions(file, w, h);
                if (qint64(w) * h >= kShownAsidePixels) {
                    // None made (a bitmap of another depth, no memory): the
                    // window writes it itself, as it does a small one.
                    QImage shown = PictureBox::NewSurfaceAside(w, h);
                    if (!shown.isNull() && DibRowsInto(held->dib, shown))
                        c.shown = std::move(shown);
                }
                return c;
            });
            // Taken: the worker is done with the bitmap.
            if (companions)
                picture = std::exchange(held->dib, nullptr);
        }
        if (!companions) {
            FreeDib(picture);
            QGuiApplication::restoreOverrideCursor();
            return nullptr;
        }
    }
    // Looked for once the read is over: windows may have come and gone while
    // the interface served its events.
    if (!isNew) {
        const std::optional<PicDoc*> showing = WindowShowing(path);
        if (!showing) {
            FreeDib(picture);
            QGuiApplication::restoreOverrideCursor();
            return nullptr;
        }
        win = *showing;
    }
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

    if (noLoad || isNew)
        win->PicLoad(QString());
    else
        TakePictureFile(win, picture, given, *companions);
    ApplyCompanion(win, companions ? companions->companion : PictureCompanion());
    win->ShowWindow(!hidden, created);
    if (companions)
        for (const QString& text : companions->notPlain)
            CurrentFeedback().Ask(text, MsgStyle::Exclamation);
    if (companions && companions->signalRead)
        win->SigTake(companions->signalInfo, std::move(companions->signalGrid));
    else if (companions && !companions->signalDamage.isEmpty())
        CurrentFeedback().Ask(companions->signalDamage, MsgStyle::Exclamation);
    QGuiApplication::restoreOverrideCursor();
    command.Done();
    return win;
}

void ShowMadePicture(PicDoc* window)
{
    if (!PictureIsOpen(window))
        return;
    window->BringToFront();
    SourcePicture = window;
}

void NewPictureLike(PicDoc* source)
{
    if (!source)
        return;
    setMainEnabled(false);
    QCoreApplication::processEvents();
    QThread::msleep(100);
    setMainEnabled(true);
    SourcePicture = OpenPicture(QString(), -1, false);
    ShowMadePicture(SourcePicture);
    setMainEnabled(false);
    QThread::msleep(100);
    QCoreApplication::processEvents();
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
        // Said so: the new source, which has no picture yet, goes.
        target->CloseWindow(1);
        return;
    }
    target->dib = NewWhiteDib(w, h);
    target->PicCls();
    target->Relayout();
    target->PicCentre();
    target->PicIsNew = true;
}
