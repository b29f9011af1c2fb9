/*
 * Fits a picture and its caption onto one printer page, and the same picture into a preview box.
 * PrintPicture takes its sizes from LayoutPrintPage, which also leaves the device in the chosen
 * orientation, so painting must follow it. The remaining functions build the caption and message
 * texts.
 */
#include "commands/printing.h"

#include "platform/numeric.h"

#include <algorithm>
#include <cmath>

QString PrintCaptionText(bool line1, const QString& text1, bool line2, const QString& text2)
{
    QString caption;
    if (line1)
        caption = text1;
    if (line2)
        caption += QStringLiteral("\r\n") + text2;
    return caption;
}

PrintLayout LayoutPrintPage(PrinterDevice& device, double ratio, const QString& caption)
{
    PrintLayout l;
    device.SetOrientation(1);
    l.captionHeight = caption.isEmpty() ? 0 : device.TextHeight(caption);
    const double room = device.ScaleHeight() - l.captionHeight;
    // Portrait must be set before this measurement. On a 200 x 280 page with caption height 10,
    // ratio 1.5 exceeds 200 / 270, so landscape is chosen.
    if (room > 0 && float(ratio) > float(device.ScaleWidth() / room))
        device.SetOrientation(2);
    l.orientation = device.Orientation();
    // Read again because turning the page changes its sides: 280 x 200 gives height 190 and width
    // 285, then held to 280 x 186.67.
    l.height = device.ScaleHeight() - l.captionHeight;
    l.width = l.height * ratio;
    if (float(device.ScaleWidth()) < float(l.width) && ratio > 0) {
        l.width = device.ScaleWidth();
        l.height = l.width / ratio;
    }
    l.captionY = std::min(l.height, device.ScaleHeight() - l.captionHeight);
    return l;
}

PrintLayout PrintPicture(PrinterDevice& device, const QImage& picture, double ratio, const QString& caption)
{
    PrintLayout l = LayoutPrintPage(device, ratio, caption);
    // A ratio of 0 gives no width: nothing is painted, but the caption still prints.
    if (l.width > 0 && l.height > 0)
        device.PaintPicture(picture, 0, 0, l.width, l.height);
    if (!caption.isEmpty()) {
        device.SetCurrentY(l.captionY);
        device.Print(caption);
    }
    l.sent = device.EndDoc();
    return l;
}

PreviewPlace PlacePrintPreview(double ratio, int comboLeft, int comboWidth, int comboBottom, int checkTop,
                               int availableHeight)
{
    PreviewPlace p;
    // Written negated so that NaN also becomes 1.
    if (!(ratio > 0))
        ratio = 1;
    // The ratio applies inside the border: 102 available at ratio 1.5 gives 100 * 1.5 + 2 = 152.
    p.width = int(RoundEven(std::min(double(comboWidth), (availableHeight - 2) * ratio + 2)));
    p.height = int(RoundEven((p.width - 2) / ratio)) + 2;
    p.left = comboLeft + (comboWidth - p.width) / 2;
    p.top = comboBottom + (checkTop - comboBottom - p.height) / 2;
    return p;
}

QString PrintingStatus()
{
    return QStringLiteral("Друкується…...");
}

QString PrintedStatus()
{
    return QStringLiteral("Готово");
}

QString PdfPrinterEntry()
{
    return QStringLiteral("Файл PDF");
}

QString PrintNotSentMessage(const QString& where)
{
    return QStringLiteral("Не вдалося надрукувати: ") + where + QStringLiteral("\r\nСторінку не надіслано.");
}
