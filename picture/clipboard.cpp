#include "picture/clipboard.h"

#include "picture/picturebox.h"
#include "picture/picvalues.h"
#include "pictureformats/dib.h"

#include <QBuffer>
#include <QImageReader>

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <cmath>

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
        .arg(width)
        .arg(height)
        .arg(MaxPixelArraySide)
        .arg(PictureBox::SurfaceLimit());
}

namespace {

bool ClipboardPictureFits(qint64 width, qint64 height)
{
    return width >= 1 && height >= 1 && width <= MaxPixelArraySide && height <= MaxPixelArraySide &&
           width * height <= PictureBox::SurfaceLimit();
}

// Decodes the encoded picture in bytes, weighed first by the size its header
// declares; null with *tooLarge set for a picture past the limits, null alone
// for bytes that are no picture the toolkit reads.
QImage DecodeClipboardBytes(QByteArray bytes, QSize* tooLarge)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return QImage();
    const QSize size = reader.size();
    if (size.isValid() && !ClipboardPictureFits(size.width(), size.height())) {
        *tooLarge = size;
        return QImage();
    }
    // The toolkit's own allocation limit is lower than the program's: a picture
    // within the program's limits is read whole (memory permitting).
    const int limit = QImageReader::allocationLimit();
    const qint64 needMb = size.isValid() ? qint64(size.width()) * size.height() * 8 / (1024 * 1024) + 1 : 0;
    if (limit > 0 && needMb > limit)
        QImageReader::setAllocationLimit(int(std::min<qint64>(needMb, 1 << 20)));
    QImage image = reader.read();
    QImageReader::setAllocationLimit(limit);
    return image;
}

}  // namespace

QImage ReadClipboardImage(QString* why)
{
    QClipboard* cb = clipboard();
    const QMimeData* data = cb ? cb->mimeData() : nullptr;
    if (!data || !data->hasImage())
        return QImage();
    QImage image;
    // Another program's picture comes encoded: its header tells its size before
    // any pixel is decoded.
    for (const QString& format : data->formats()) {
        if (!format.startsWith(QLatin1String("image/")))
            continue;
        QSize tooLarge;
        image = DecodeClipboardBytes(data->data(format), &tooLarge);
        if (tooLarge.isValid()) {
            if (why)
                *why = ClipboardPictureTooLargeText(tooLarge.width(), tooLarge.height());
            return QImage();
        }
        if (!image.isNull())
            break;
    }
    if (image.isNull())
        image = cb->image();
    if (image.isNull()) {
        if (why)
            *why = QStringLiteral("Зображення з буфера обміну не вдалося прочитати. Його не вставлено, вікно не змінено.");
        return QImage();
    }
    if (!ClipboardPictureFits(image.width(), image.height())) {
        if (why)
            *why = ClipboardPictureTooLargeText(image.width(), image.height());
        return QImage();
    }
    return image;
}

bool PasteClipboardPicture(PictureBox& box, QString* why)
{
    QImage image = ReadClipboardImage(why);
    if (image.isNull())
        return false;
    image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return false;
    // The box takes the picture's size and shows it, the window keeps it.
    box.SetScaleMode(ScaleModes::Pixels);
    if (!box.Resize(image.width(), image.height()))
        return false;   // said so; the box keeps the picture it had
    box.Picture = image;
    box.Cls();
    PictureOps* window = windowOf(box);
    if (window)
        window->PicSet();
    box.Picture = QImage();
    if (window)
        window->PicCls();
    return true;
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
