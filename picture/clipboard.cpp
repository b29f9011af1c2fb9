#include "picture/clipboard.h"

#include "platform/numbertext.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "picture/picvalues.h"
#include "pictureformats/dib.h"
#include "pictureread/readpicture.h"
#include "runtime/feedback.h"
#include "runtime/interfacealive.h"
#include "platform/promptsink.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMimeData>
#include <cerrno>
#include <cmath>
#include <memory>
#include <utility>

namespace {

QClipboard* clipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

PictureOps* windowOf(PictureBox& box)
{
    return dynamic_cast<PictureOps*>(box.ParentWindow());
}

}  // namespace

void CopyPictureToClipboard(PictureBox& box, int16_t x, int16_t y, int16_t width, int16_t height)
{
    if (box.ScaleMode() != ScaleModes::Pixels)
        box.SetScaleMode(ScaleModes::Pixels);
    int cx = x, cy = y, cw = width, ch = height;
    if (height == 0) {
        cx = 0;
        cy = 0;
        cw = int(std::lrint(box.ScaleWidth()));
        ch = int(std::lrint(box.ScaleHeight()));
    }
    QClipboard* cb = clipboard();
    if (!cb || !box.HasSurface() || cw <= 0 || ch <= 0)
        return;
    QImage image = box.Image.copy(cx, cy, cw, ch);
    if (image.isNull())
        return;
    // The clipboard is not emptied: what the caller put there stays beside the image.
    auto* data = new QMimeData;
    if (const QMimeData* old = cb->mimeData()) {
        if (old->hasText())
            data->setText(old->text());
        if (old->hasHtml())
            data->setHtml(old->html());
    }
    data->setImageData(image);
    cb->setMimeData(data);
}

QString ClipboardPictureTooLargeText(qint64 width, qint64 height)
{
    return QStringLiteral("Зображення з буфера обміну завелике: %1 x %2 пікселів (найбільше %3 x %3 пікселів, "
                          "%4 пікселів усього). Його не вставлено, вікно не змінено.")
        .arg(GroupedNumber(width), GroupedNumber(height), GroupedNumber(MaxPixelArraySide),
             GroupedNumber(PictureBox::SurfaceLimit()));
}

namespace {

bool ClipboardPictureFits(qint64 width, qint64 height)
{
    return width >= 1 && height >= 1 && width <= MaxPixelArraySide && height <= MaxPixelArraySide &&
           width * height <= PictureBox::SurfaceLimit();
}

QString ClipboardUnreadableText()
{
    return QStringLiteral("Зображення з буфера обміну не вдалося прочитати. Його не вставлено, вікно не змінено.");
}

// The status line of a paste that lasts.
QString ReadingClipboardText()
{
    return QStringLiteral("Читання зображення з буфера обміну...");
}

void Say(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

// Whether a read found bytes of no picture type the program reads (no word of
// them: another of the clipboard's forms may be one).
bool NoPictureType(const DecodedPicture& read)
{
    return read.outcome == DecodeOutcome::Unreadable && read.format == FIF_UNKNOWN && read.signal == 0 &&
           read.error == 0;
}

// What became of the read of the clipboard's bytes: its picture within the
// program's limits, else null and why (the read's own words said by it).
Dib TakenRead(const DecodedPicture& read, QString* why)
{
    const QSize size = read.size;
    if (read.outcome == DecodeOutcome::TooLarge && size.isValid() &&
        !ClipboardPictureFits(size.width(), size.height())) {
        Say(why, ClipboardPictureTooLargeText(size.width(), size.height()));
        return nullptr;
    }
    bool told = false;
    Dib dib = PictureForUser(ClipboardPictureName(), read, &told);
    if (!dib) {
        if (!told)
            Say(why, ClipboardUnreadableText());
        return nullptr;
    }
    if (!ClipboardPictureFits(DibWidth(dib), DibHeight(dib))) {
        Say(why, ClipboardPictureTooLargeText(DibWidth(dib), DibHeight(dib)));
        FreeDib(dib);
        return nullptr;
    }
    return dib;
}

// The surface that shows picture (handed over; null: the bitmap made from
// image, a picture the toolkit holds), written on a worker while the windows
// serve their events. None when stopped (the status line says so), or when
// it cannot be made: said, or *why telling why.
PastedPicture ShownAside(Dib picture, const QImage& image, QString* why)
{
    // Held by the worker too: a stop may leave it to run on alone.
    struct Held {
        Dib dib = nullptr;
        QImage shown;
        bool rowsRead = true;
        ~Held() { FreeDib(dib); }
    };
    auto held = std::make_shared<Held>();
    held->dib = picture;
    const QSize size = picture ? QSize(DibWidth(picture), DibHeight(picture)) : image.size();
    const WorkAnswer answer = RunWithInterfaceAlive(ReadingClipboardText(), [held, image, size] {
        if (!held->dib)
            held->dib = ImageToDib(image);
        QImage shown = held->dib ? PictureBox::NewSurfaceAside(size.width(), size.height()) : QImage();
        if (shown.isNull())
            return;
        held->rowsRead = DibRowsInto(held->dib, shown);
        if (held->rowsRead)
            held->shown = std::move(shown);
    });
    switch (answer.end) {
    case WorkEnd::Taken: break;
    case WorkEnd::NotTaken:
    case WorkEnd::Stopped: return {};
    case WorkEnd::NotStarted:
        CurrentFeedback().Ask(PictureReadNotStartedText(ClipboardPictureName(), answer.error), MsgStyle::Critical);
        return {};
    case WorkEnd::Failed:
        if (answer.error == ENOMEM)
            ReportNotEnoughMemory(PictureMemoryWhat(size.width(), size.height()));
        else
            Say(why, ClipboardUnreadableText());
        return {};
    }
    if (!held->rowsRead) {
        Say(why, ClipboardUnreadableText());
        return {};
    }
    if (held->shown.isNull()) {
        ReportNotEnoughMemory(PictureMemoryWhat(size.width(), size.height()));
        return {};
    }
    return PastedPicture(std::exchange(held->dib, nullptr), std::move(held->shown));
}

}  // namespace

QString ClipboardPictureName()
{
    return QStringLiteral("Зображення з буфера обміну");
}

PastedPicture ReadClipboardPicture(QString* why)
{
    QClipboard* cb = clipboard();
    const QMimeData* data = cb ? cb->mimeData() : nullptr;
    if (!data || !data->hasImage())
        return {};
    // Another program's picture comes as a file's bytes, in the forms it
    // offers: read as a picture file is, off this thread, by the same
    // weighing, route and decoder. Nothing of it is decoded here.
    QStringList forms;
    for (const QString& format : data->formats())
        if (format.startsWith(QLatin1String("image/")))
            forms << format;
    for (const QString& format : forms) {
        // The clipboard as it is now: the windows served their events meanwhile.
        const QMimeData* now = cb->mimeData();
        const QByteArray bytes = now && now->hasFormat(format) ? now->data(format) : QByteArray();
        if (bytes.isEmpty())
            continue;
        const DecodedPicture read = ReadPictureBytesServed(bytes, ReadingClipboardText(), ReadingForUser());
        if (NoPictureType(read))
            continue;
        Dib picture = TakenRead(read, why);
        return picture ? ShownAside(picture, QImage(), why) : PastedPicture();
    }
    // A picture the toolkit holds decoded, in no form of a file (a copy of
    // the program's own): taken as it is, within the limits.
    const QImage image = cb->image();
    if (image.isNull()) {
        Say(why, ClipboardUnreadableText());
        return {};
    }
    if (!ClipboardPictureFits(image.width(), image.height())) {
        Say(why, ClipboardPictureTooLargeText(image.width(), image.height()));
        return {};
    }
    return ShownAside(nullptr, image, why);
}

void TakePastedPicture(PicDoc& window, PastedPicture picture)
{
    const bool resized = DibWidth(window.dib) != DibWidth(picture.Picture()) ||
                         DibHeight(window.dib) != DibHeight(picture.Picture());
    const Dib dib = picture.TakePicture();
    window.PicTake(dib, picture.TakeShown());
    if (resized)
        window.PicCentre();
}

bool PasteClipboardPicture(PictureBox& box, QString* why)
{
    PastedPicture picture = ReadClipboardPicture(why);
    if (!picture)
        return false;
    auto* window = dynamic_cast<PicDoc*>(box.ParentWindow());
    if (window && window->Picture1 == &box) {
        TakePastedPicture(*window, std::move(picture));
        return true;
    }
    // A box of no picture window shows it.
    box.SetScaleMode(ScaleModes::Pixels);
    box.Picture = QImage();
    return box.TakeSurface(picture.TakeShown());
}

void CommitPictureImage(PictureBox& box)
{
    QGuiApplication* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (gui)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    QObject* parent = box.ParentWindow();
    PictureOps* window = windowOf(box);
    if (parent && window && parent->objectName() == QLatin1String("frmPic") && box.Name() == QLatin1String("Picture1"))
        window->PicSet();
    else
        box.Picture = box.Image;
    if (gui)
        QGuiApplication::restoreOverrideCursor();
}
