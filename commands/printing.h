// Printing a picture window on one page: the picture as large as the page
// allows, keeping its proportions, with up to two caption lines below it. The
// printer is reached through PrinterDevice (the system's printers in the
// program, commands/ui/printwindow.h; a PDF file or an image in tests).
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// The printer operations printing uses. Lengths are in the page's own units.
class PrinterDevice {
public:
    virtual ~PrinterDevice() = default;
    // The device names of all printers, in the system's order (empty: none).
    virtual QStringList PrinterNames() const = 0;
    virtual QString CurrentPrinter() const = 0;
    virtual void SelectPrinter(const QString& name) = 0;
    // 1 portrait, 2 landscape.
    virtual void SetOrientation(int orientation) = 0;
    virtual int Orientation() const = 0;
    // The printable page as it now stands.
    virtual double ScaleWidth() const = 0;
    virtual double ScaleHeight() const = 0;
    // The height of a text (its lines) in the printer's font.
    virtual double TextHeight(const QString& text) const = 0;
    // Draws the image scaled into the rectangle.
    virtual void PaintPicture(const QImage& image, double x, double y, double width, double height) = 0;
    virtual void SetCurrentY(double y) = 0;
    // Prints the text's lines from the left edge at the vertical print position.
    virtual void Print(const QString& text) = 0;
    // Ends the document, which sends the page; false when the page did not go out
    // (the printer or the file took no job).
    virtual bool EndDoc() = 0;
    // From now on the page goes into a PDF file at path (the list's PDF entry).
    virtual void PrintToPdfFile(const QString& path) = 0;
    // Why the last page did not go out, in the program's words (another user's
    // link or a FIFO at the PDF file's name); empty when nothing was said.
    virtual QString NotSentWords() const { return {}; }
};

// The caption: line 1 when ticked; then, when line 2 is ticked, a line break and
// line 2 (so line 2 alone begins with an empty line).
QString PrintCaptionText(bool line1, const QString& text1, bool line2, const QString& text2);

// Where the picture and the caption go on the page.
struct PrintLayout {
    int orientation = 1;
    double captionHeight = 0;   // th
    double width = 0, height = 0;
    double captionY = 0;
    bool sent = false;          // the page went out (EndDoc)
};
// The page: portrait first; landscape when the picture's ratio r (width / height)
// is greater than the portrait page's width / (height - th), compared in single
// precision; then the picture's height is the page height less th and its width
// h x r, held to the page width. Sets the device's orientation.
PrintLayout LayoutPrintPage(PrinterDevice& device, double ratio, const QString& caption);
// Prints the picture with its caption on one page and ends the document.
PrintLayout PrintPicture(PrinterDevice& device, const QImage& picture, double ratio, const QString& caption);

// The preview of the printer window: a box with a border of 2 units, as wide as
// the combo box at most, with the picture's ratio r; centred under the combo box
// and between its bottom and the top of the first check box.
struct PreviewPlace {
    int left = 0, top = 0, width = 0, height = 0;
};
PreviewPlace PlacePrintPreview(double ratio, int comboLeft, int comboWidth, int comboBottom, int checkTop,
                               int availableHeight);

// The status texts of a print.
QString PrintingStatus();   // "Друкується…..."
QString PrintedStatus();    // "Готово"
// The entry of the printer list that prints into a PDF file, there whether the
// system has printers or none.
QString PdfPrinterEntry();  // "Файл PDF"
// Why a print did not go out, naming the printer or the file.
QString PrintNotSentMessage(const QString& where);
