#include "picture/clipboard.h"

#include "picture/picturebox.h"
#include "picture/picvalues.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMimeData>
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

bool PasteClipboardPicture(PictureBox& box)
{
    QClipboard* cb = clipboard();
    const QMimeData* data = cb ? cb->mimeData() : nullptr;
    if (!data || !data->hasImage())
        return false;
    QImage image = cb->image();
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
