// The print layout on a page drawn into an image: orientation, picture size and
// caption position.
#include "commands/printing.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A page of w x h units (portrait) drawn into an image; the text height is
// 10 units per line.
class ImagePrinter : public PrinterDevice {
public:
    ImagePrinter(int w, int h) : w_(w), h_(h) {}
    QStringList PrinterNames() const override { return {"image"}; }
    QString CurrentPrinter() const override { return "image"; }
    void SelectPrinter(const QString&) override {}
    void SetOrientation(int o) override
    {
        orientation = o;
        orientations << o;
    }
    int Orientation() const override { return orientation; }
    double ScaleWidth() const override { return orientation == 2 ? h_ : w_; }
    double ScaleHeight() const override { return orientation == 2 ? w_ : h_; }
    double TextHeight(const QString& text) const override { return 10.0 * text.split("\r\n").size(); }
    void PaintPicture(const QImage& image, double x, double y, double w, double h) override
    {
        page = QImage(int(ScaleWidth()), int(ScaleHeight()), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        p.drawImage(QRectF(x, y, w, h), image);
        picture = QRectF(x, y, w, h);
    }
    void SetCurrentY(double y) override { textY = y; }
    void Print(const QString& text) override { printed << text; }
    bool EndDoc() override
    {
        ++ends;
        return true;
    }
    void PrintToPdfFile(const QString&) override {}

    int orientation = 1;
    QList<int> orientations;
    QImage page;
    QRectF picture;
    double textY = -1;
    QStringList printed;
    int ends = 0;

private:
    int w_, h_;
};

TEST(Printing, CaptionLines)
{
    EXPECT_EQ(PrintCaptionText(true, "a.bmp", true, "src"), "a.bmp\r\nsrc");
    EXPECT_EQ(PrintCaptionText(false, "a.bmp", true, "src"), "\r\nsrc");
    EXPECT_EQ(PrintCaptionText(true, "a.bmp", false, "src"), "a.bmp");
    EXPECT_EQ(PrintCaptionText(false, "a.bmp", false, "src"), "");
}

TEST(Printing, OrientationAndSizeFollowThePicture)
{
    // Portrait page 200 x 300; two caption lines take 20.
    const struct {
        double ratio;
        bool caption;
        int orientation;
        double w, h, textY;
    } cases[] = {
        {0.5, true, 1, 140, 280, 280},            // tall: portrait, full height above the caption
        {200.0 / 280.0, true, 1, 200, 280, 280},  // exactly the page: portrait
        {0.75, true, 2, 135, 180, 180},           // wider than 200 / 280: landscape
        {0.7, false, 2, 140, 200, -1},           // no caption: 0.7 > 200 / 300, landscape
        {0.6, false, 1, 180, 300, -1},            // no caption: the whole page height
        {3.0, true, 2, 300, 100, 100},            // very wide: landscape, held to the width
    };
    for (const auto& c : cases) {
        ImagePrinter printer(200, 300);
        QImage picture(30, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString caption = c.caption ? QStringLiteral("a\r\nb") : QString();
        const PrintLayout l = PrintPicture(printer, picture, c.ratio, caption);
        EXPECT_EQ(printer.orientations.first(), 1) << c.ratio;   // portrait first
        EXPECT_EQ(l.orientation, c.orientation) << c.ratio;
        EXPECT_NEAR(l.width, c.w, 1e-9) << c.ratio;
        EXPECT_NEAR(l.height, c.h, 1e-9) << c.ratio;
        EXPECT_NEAR(printer.textY, c.textY, 1e-9) << c.ratio;
        EXPECT_EQ(printer.printed, c.caption ? QStringList{caption} : QStringList{}) << c.ratio;
        EXPECT_EQ(printer.ends, 1);
        // The picture is drawn from the page's top-left corner.
        EXPECT_EQ(printer.page.pixelColor(1, 1), QColor(Qt::red));
        EXPECT_EQ(printer.page.pixelColor(int(l.width) - 2, int(l.height) - 2), QColor(Qt::red));
    }
}

TEST(Printing, PreviewKeepsTheProportions)
{
    // Wide picture: the combo box's width bounds it.
    PreviewPlace p = PlacePrintPreview(2.0, 10, 380, 34, 250, 200);
    EXPECT_EQ(p.width, 380);
    EXPECT_EQ(p.height, 191);
    EXPECT_EQ(p.left, 10);
    EXPECT_EQ(p.top, 34 + (250 - 34 - 191) / 2);
    // Tall picture: the available height bounds it, centred under the combo box.
    p = PlacePrintPreview(0.5, 10, 380, 34, 250, 200);
    EXPECT_EQ(p.width, 101);
    EXPECT_EQ(p.height, 200);
    EXPECT_EQ(p.left, 10 + (380 - 101) / 2);
}

}  // namespace
