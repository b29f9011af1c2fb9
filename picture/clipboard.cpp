#include "picture/clipboard.h"

#include "platform/numbertext.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "picture/picvalues.h"
#include "pictureformats/dib.h"
#include "pictureread/readpicture.h"
#include "platform/promptsink.h"
#include "platform/sealedfile.h"
#include "platform/x11selection.h"
#include "runtime/feedback.h"
#include "runtime/interfacealive.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMimeData>
#include <cerrno>
#include <cmath>
#include <memory>
#include <optional>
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

// Whether the worker's answer is to be taken; every other end of the work told
// (a stop needs no word): a worker that could not start, the memory for
// memoryWhat that could not be had, a read that failed.
bool ClipboardWorkTaken(const WorkAnswer& answer, const QString& memoryWhat, QString* why)
{
    switch (answer.end) {
    case WorkEnd::Taken: return true;
    case WorkEnd::NotTaken:
    case WorkEnd::Stopped: return false;
    case WorkEnd::NotStarted:
        CurrentFeedback().Ask(PictureReadNotStartedText(ClipboardPictureName(), answer.error), MsgStyle::Critical);
        return false;
    case WorkEnd::Failed:
        if (answer.error == ENOMEM)
            ReportNotEnoughMemory(memoryWhat);
        else
            Say(why, ClipboardUnreadableText());
        return false;
    }
    return false;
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
    if (!ClipboardWorkTaken(answer, PictureMemoryWhat(size.width(), size.height()), why))
        return {};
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

QString NoClipboardPictureText()
{
    return QStringLiteral("Буфер обміну не містить зображення: нічого не вставлено.");
}

qint64 ClipboardMostBytes()
{
    const qint64 pixels = std::min(qint64(MaxPixelArraySide) * MaxPixelArraySide, PictureBox::SurfaceLimit());
    return pixels * kClipboardBytesPerPixel + kClipboardHeaderBytes;
}

ClipboardRoute ClipboardRouteFor(const QString& platform, bool ownsClipboard)
{
    if (ownsClipboard || platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return ClipboardRoute::InProcess;
    if (platform == QLatin1String("xcb"))
        return ClipboardRoute::XSelection;
    return ClipboardRoute::Toolkit;
}

namespace {

// The clipboard's own route in this program now.
ClipboardRoute CurrentClipboardRoute(QClipboard* cb)
{
    return ClipboardRouteFor(QGuiApplication::platformName(), cb->ownsClipboard());
}

// Why a read of another program's clipboard on X took nothing, in words;
// empty where nothing is to be said (stopped: the status line says it).
QString SelectionEndText(SelectionEnd end)
{
    switch (end) {
    case SelectionEnd::Read:
    case SelectionEnd::Stopped: return {};
    case SelectionEnd::NoOwner: return NoClipboardPictureText();
    case SelectionEnd::TooLarge:
        return QStringLiteral("Зображення з буфера обміну завелике: понад %1 байтів. Його не вставлено, вікно не "
                              "змінено.")
            .arg(ClipboardMostBytes());
    case SelectionEnd::Stalled:
        return QStringLiteral("Програма, що тримає буфер обміну, не передала зображення: %1 с не надходило нічого. "
                              "Його не вставлено, вікно не змінено.")
            .arg(kClipboardStallMs / 1000);
    case SelectionEnd::OwnerGone:
        return QStringLiteral("Програма, що тримала буфер обміну, закрилася, не передавши зображення. Його не "
                              "вставлено, вікно не змінено.");
    case SelectionEnd::NoDisplay:
    case SelectionEnd::Empty:
    case SelectionEnd::Broken:
    case SelectionEnd::NoMemory: break;
    }
    return ClipboardUnreadableText();
}

// A read of another program's picture, released unless taken (by whichever
// of the worker and the interface thread lets it go last).
struct HeldRead {
    DecodedPicture read;
    bool found = false;                         // a form of a picture type was read
    SelectionEnd end = SelectionEnd::Read;      // why none was, on X
    std::optional<QString> text;                // the text beside it, where read with it
    ~HeldRead() { FreeDib(read.dib); }
};

// The clipboard's text as another program gives it on X, bounded; empty when
// it offers none or it does not come.
std::optional<QString> SelectionText(X11SelectionReader& reader, const QStringList& forms)
{
    for (const char* form : {"UTF8_STRING", "text/plain;charset=utf-8"}) {
        if (!forms.contains(QLatin1String(form)))
            continue;
        const SelectionForm got = reader.Read(QLatin1String(form), kClipboardMostTextBytes);
        if (got.end == SelectionEnd::Read)
            return QString::fromUtf8(got.file->readAll());
        return QString();
    }
    return QString();
}

// The whole read of another program's clipboard on X, on a worker: its forms,
// each picture form in their order until one is of a picture type, read into
// a sealed file and that file weighed and decoded by the decoder process.
void ReadSelection(HeldRead& held, const DecodeStop* stop, DecodeReading reading)
{
    X11SelectionReader reader("CLIPBOARD", {ClipboardMostBytes(), kClipboardStallMs},
                              [stop] { return stop->Requested(); });
    const QStringList forms = reader.Forms(&held.end);
    if (held.end != SelectionEnd::Read)
        return;
    bool offered = false;
    for (const QString& form : forms) {
        if (!form.startsWith(QLatin1String("image/")))
            continue;
        offered = true;
        const SelectionForm got = reader.Read(form);
        if (got.end == SelectionEnd::Empty)
            continue;   // another form may hold it
        held.end = got.end;
        if (got.end != SelectionEnd::Read)
            return;
        DecodedPicture read = ReadPictureSealedFileHere(got.file, {stop, reading, true});
        if (NoPictureType(read))
            continue;
        held.read = read;
        held.found = true;
        held.text = SelectionText(reader, forms);
        return;
    }
    held.end = offered ? SelectionEnd::Empty : SelectionEnd::NoOwner;
}

// The bytes of this program's clipboard data (in its memory: no transfer),
// weighed, routed and decoded in the decoder process on a worker.
void ReadInMemory(HeldRead& held, const QList<QByteArray>& offered, const DecodeStop* stop, DecodeReading reading)
{
    for (const QByteArray& bytes : offered) {
        std::shared_ptr<QFile> file = SealedFileHolding(bytes);
        if (!file) {
            held.read.outcome = DecodeOutcome::NoMemory;
            held.found = true;
            return;
        }
        DecodedPicture read = ReadPictureSealedFileHere(std::move(file), {stop, reading, true});
        if (NoPictureType(read))
            continue;
        held.read = read;
        held.found = true;
        return;
    }
}

// Runs read (on a worker, the status line and Стій up while it lasts): the
// read's picture, taken or refused in words as TakenRead says, or none when
// stopped. *decided (when given) is false only when the read found no form of
// a picture type and said nothing.
PastedPicture ServedClipboardRead(std::function<void(HeldRead&, const DecodeStop*)> read, QString* why,
                                  std::optional<QString>* text, bool* decided = nullptr)
{
    if (decided)
        *decided = true;
    auto held = std::make_shared<HeldRead>();
    auto stop = std::make_shared<DecodeStop>();
    const WorkAnswer answer = RunWithInterfaceAlive(
        ReadingClipboardText(), [held, stop, read = std::move(read)] { read(*held, stop.get()); },
        [stop] { stop->Request(); });
    if (!ClipboardWorkTaken(answer, ClipboardPictureName(), why))
        return {};
    if (!held->found) {
        const QString words = SelectionEndText(held->end);
        if (decided)
            *decided = !words.isEmpty();
        Say(why, words);
        return {};
    }
    // The bitmap is the caller's now: TakenRead answers it or lets it go.
    Dib picture = TakenRead(std::exchange(held->read, DecodedPicture()), why);
    if (text)
        *text = held->text;
    return picture ? ShownAside(picture, QImage(), why) : PastedPicture();
}

}  // namespace

PastedPicture ReadClipboardPicture(QString* why)
{
    QClipboard* cb = clipboard();
    if (!cb)
        return {};
    const DecodeReading reading = ReadingForUser();
    switch (CurrentClipboardRoute(cb)) {
    case ClipboardRoute::XSelection: {
        // Another program's: nothing asked of the toolkit's clipboard, which
        // would hold this thread for the whole transfer.
        std::optional<QString> text;
        PastedPicture picture = ServedClipboardRead(
            [reading](HeldRead& held, const DecodeStop* stop) { ReadSelection(held, stop, reading); }, why, &text);
        if (picture)
            picture.SetText(text.value_or(QString()));
        return picture;
    }
    case ClipboardRoute::InProcess:
    case ClipboardRoute::Toolkit: break;
    }
    const bool inProcess = CurrentClipboardRoute(cb) == ClipboardRoute::InProcess;
    const QMimeData* data = cb->mimeData();
    if (!data)
        return {};
    // The picture forms' bytes, as a file's bytes, in the order offered (a
    // form of no picture type the program reads gives way to the next).
    QList<QByteArray> offered;
    for (const QString& format : data->formats())
        if (format.startsWith(QLatin1String("image/"))) {
            QByteArray bytes = data->data(format);
            if (!bytes.isEmpty())
                offered << std::move(bytes);
        }
    if (!offered.isEmpty()) {
        bool decided = true;
        PastedPicture picture = ServedClipboardRead(
            [offered, reading](HeldRead& held, const DecodeStop* stop) { ReadInMemory(held, offered, stop, reading); },
            why, nullptr, &decided);
        if (decided)
            return picture;
    }
    // A picture this program put there (its own copy) is held as the picture
    // itself: taken as it is, within the limits. Another program's is never
    // taken so: the toolkit would decode its bytes here.
    const QVariant held = inProcess && data->hasImage() ? data->imageData() : QVariant();
    const QImage image = held.metaType() == QMetaType::fromType<QImage>() ? held.value<QImage>() : QImage();
    if (image.isNull()) {
        Say(why, data->hasImage() || !offered.isEmpty() ? ClipboardUnreadableText() : QString());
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
