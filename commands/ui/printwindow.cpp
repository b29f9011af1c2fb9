/*
 * Prints one picture with up to two caption lines, from the choice of printer to the finished
 * page. PrintActivePicture builds a device and hands it to a modal dialog, which fills itself from
 * the source picture and the stored settings. The print button first points the device at a
 * printer or a PDF file, then lets PrintPicture lay out and paint through it. The output target
 * and orientation must be set before the first painting call, because the device ignores such
 * changes once its painter is active.
 */
#include "commands/ui/printwindow.h"
#include "runtime/commandindex.h"

#include "picture/picdoc.h"
#include "runtime/dialogs.h"
#include "platform/promptsink.h"
#include "runtime/operation.h"
#include "runtime/settings.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPixmap>
#include <QPrinterInfo>
#include <QPushButton>

// ---- the printer device

QtPrinterDevice::QtPrinterDevice() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    names_ = QPrinterInfo::availablePrinterNames();
    current_ = QPrinterInfo::defaultPrinterName();
    // With no default printer the name stays unset, and current_ is empty, so the window finds no
    // match for it in the list.
    if (!current_.isEmpty())
        printer_->setPrinterName(current_);
    font_ = QFont(QStringLiteral("Arial"), 10);
}

// The given names only fill the list; the output goes to pdfPath whichever of them is selected.
// The page is fixed to A4, so the layout does not depend on an installed printer.
QtPrinterDevice::QtPrinterDevice(const QStringList& names, const QString& pdfPath)
    : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)), names_(names), injected_(true)
{
    OutputTo(pdfPath);
    printer_->setPageSize(QPageSize(QPageSize::A4));
    current_ = names.isEmpty() ? QString() : names.first();
    font_ = QFont(QStringLiteral("Arial"), 10);
}

// A painter must end before its paint device is destroyed. A PDF abandoned before EndDoc is not
// put in place here.
QtPrinterDevice::~QtPrinterDevice()
{
    if (painter_.isActive())
        painter_.end();
}

QStringList QtPrinterDevice::PrinterNames() const
{
    return names_;
}

QString QtPrinterDevice::CurrentPrinter() const
{
    return current_;
}

void QtPrinterDevice::SelectPrinter(const QString& name)
{
    if (!names_.contains(name) || painter_.isActive())
        return;
    current_ = name;
    // Giving QPrinter the name of a real printer switches it back to native output, so a device
    // made for a PDF file only remembers the name.
    if (!injected_)
        printer_->setPrinterName(name);
}

// 2 means landscape and any other value portrait; Orientation answers with the same 2 or 1.
void QtPrinterDevice::SetOrientation(int orientation)
{
    if (!painter_.isActive())
        printer_->setPageOrientation(orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

int QtPrinterDevice::Orientation() const
{
    return printer_->pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
}

// The printable width in device pixels at the printer's resolution, margins left out. Painting
// uses the same unit, so a layout needs no conversion.
double QtPrinterDevice::ScaleWidth() const
{
    return printer_->pageLayout().paintRectPixels(printer_->resolution()).width();
}

double QtPrinterDevice::ScaleHeight() const
{
    return printer_->pageLayout().paintRectPixels(printer_->resolution()).height();
}

// Counts lines the way Print does: "a\r\nb" takes two line spacings, and an empty text still takes
// one. The two must stay in step, or a caption would not fit the space measured for it.
double QtPrinterDevice::TextHeight(const QString& text) const
{
    const QFontMetricsF fm(font_, printer_.get());
    const qsizetype lines = text.split(QStringLiteral("\r\n")).size();
    return fm.lineSpacing() * double(lines);
}

void QtPrinterDevice::PrintToPdfFile(const QString& path)
{
    if (painter_.isActive())
        return;
    OutputTo(path);
    current_ = PdfPrinterEntry();
}

void QtPrinterDevice::OutputTo(const QString& path)
{
    // The printer writes its file by name: into the program's private folder,
    // never through what stands at the user's name.
    pdf_ = std::make_unique<OutputByName>(path);
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(pdf_->privateFile());
    // A refusal counts as a failed start: Begin then returns false, nothing is painted, and
    // NotSentWords gives the reason. An empty refusal clears the failure of an earlier target.
    notSent_ = pdf_->refusal();
    failed_ = !notSent_.isEmpty();
}

// Starts the document at the first painting call, so measuring and orientation can come before it.
// A failure is remembered, and later calls give up at once instead of trying again for each piece.
bool QtPrinterDevice::Begin()
{
    if (painter_.isActive())
        return true;
    if (failed_)
        return false;
    if (!painter_.begin(printer_.get())) {
        failed_ = true;
        return false;
    }
    // QPainter::begin resets the painter's state, so the font and pen are set after it. The font
    // must be the one TextHeight measures with.
    painter_.setFont(font_);
    painter_.setPen(Qt::black);
    return true;
}

void QtPrinterDevice::PaintPicture(const QImage& image, double x, double y, double width, double height)
{
    if (!Begin())
        return;
    painter_.drawImage(QRectF(x, y, width, height), image);
}

void QtPrinterDevice::SetCurrentY(double y)
{
    y_ = y;
}

void QtPrinterDevice::Print(const QString& text)
{
    if (!Begin())
        return;
    const QFontMetricsF fm(font_, printer_.get());
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        // drawText places the baseline, while y_ is the top of the line, hence the added ascent.
        // An empty line draws nothing but still moves y_ down.
        if (!line.isEmpty())
            painter_.drawText(QPointF(0, y_ + fm.ascent()), line);
        y_ += fm.lineSpacing();
    }
}

// Begin comes first so that a document with nothing painted is still started and ended. The
// painter must end before PutInPlace, since only then is the PDF complete; a failure there leaves
// its words in notSent_. Without a PDF target, ending the painter is enough.
bool QtPrinterDevice::EndDoc()
{
    if (!Begin() || !painter_.end())
        return false;
    return !pdf_ || pdf_->PutInPlace(&notSent_);
}

// ---- the window

namespace {

QString FileNamePart(const QString& path)
{
    // Accepts both separators: in "C:\maps\a.bmp" the last one is at 7, which gives "a.bmp". With
    // none the cut is -1, and the whole text is kept.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

constexpr int kComboLeft = 10, kComboTop = 10, kComboWidth = 380, kComboHeight = 24;
constexpr int kPreviewHeight = 200;
// Also the lower limit passed to the preview's placement, so moving the check boxes changes the
// room the preview has.
constexpr int kCheck1Top = 250;

}  // namespace

frmPrint::frmPrint(QWidget* owner, std::unique_ptr<PrinterDevice> device, PicDoc* source)
    : QDialog(owner), device_(std::move(device)), source_(source)
{
    setObjectName(QStringLiteral("frmPrint"));
    setWindowTitle(QStringLiteral("Вибір друкарки"));
    setFixedSize(400, 336);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(kComboLeft, kComboTop, kComboWidth, kComboHeight);
    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Picture1->setGeometry(kComboLeft, kComboTop + kComboHeight + 6, kComboWidth, kPreviewHeight);
    Check1 = new QCheckBox(this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(10, kCheck1Top, 20, 22);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(34, kCheck1Top, 356, 22);
    Check2 = new QCheckBox(this);
    Check2->setObjectName(QStringLiteral("Check2"));
    Check2->setGeometry(10, kCheck1Top + 28, 20, 22);
    Text2 = new QLineEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setGeometry(34, kCheck1Top + 28, 356, 22);
    Command1 = new QPushButton(QStringLiteral("Друк…"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(200, 306, 90, 26);
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("Скасувати"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(300, 306, 90, 26);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    // Must come last, as it fills the widgets created above.
    Form_Load();
}

frmPrint::~frmPrint() = default;

void frmPrint::Form_Load()
{
    // The system's printers, then the PDF file, which is there with no printer
    // installed too (and then chosen).
    const QStringList names = device_ ? device_->PrinterNames() : QStringList();
    Combo1->addItems(names);
    Combo1->addItem(PdfPrinterEntry());
    const int current = device_ ? int(names.indexOf(device_->CurrentPrinter())) : -1;
    // A current printer missing from the list falls back to the first one. With two printers the
    // entries are 0 and 1, and the PDF entry is 2.
    Combo1->setCurrentIndex(current >= 0 ? current : names.isEmpty() ? Combo1->count() - 1 : 0);
    if (source_) {
        Text1->setText(FileNamePart(source_->filename));
        Text2->setText(FileNamePart(source_->Source));
    }
    // Any stored value but "0" ticks the box, even an empty one.
    Check1->setChecked(GetIniSetting(QStringLiteral("PrintL1"), QStringLiteral("1")).trimmed() != QLatin1String("0"));
    Check2->setChecked(GetIniSetting(QStringLiteral("PrintL2"), QStringLiteral("1")).trimmed() != QLatin1String("0"));
    if (source_ && source_->Picture1) {
        picture_ = source_->Picture1->Image;
        const double sh = source_->Picture1->ScaleHeight();
        // Width over height, so 800 by 600 gives about 1.33. An empty picture keeps the ratio of 1
        // and avoids a division by zero.
        if (sh > 0 && source_->Picture1->ScaleWidth() > 0)
            ratio_ = source_->Picture1->ScaleWidth() / sh;
    }
    const PreviewPlace p = PlacePrintPreview(ratio_, kComboLeft, kComboWidth, kComboTop + kComboHeight, kCheck1Top,
                                             kPreviewHeight);
    Picture1->setGeometry(p.left, p.top, p.width, p.height);
    Picture1->setText(QStringLiteral("Завантаження зображення..."));
    // The label's text stays only when there is no picture, as setPixmap replaces it. The image is
    // 2 pixels smaller each way to leave the frame visible, and the size check keeps the scaled
    // size above zero.
    if (!picture_.isNull() && p.width > 2 && p.height > 2) {
        Picture1->setPixmap(QPixmap::fromImage(picture_.scaled(p.width - 2, p.height - 2, Qt::IgnoreAspectRatio,
                                                               Qt::SmoothTransformation)));
        Picture1->setContentsMargins(1, 1, 1, 1);
    }
}

void frmPrint::StoreChecks()
{
    // One closing can come through here several times, for example from a button and then from
    // done; only the first call writes.
    if (stored_)
        return;
    stored_ = true;
    SaveIniSetting(QStringLiteral("PrintL1"), Check1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    SaveIniSetting(QStringLiteral("PrintL2"), Check2->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void frmPrint::Command1_Click()
{
    if (!device_) {
        close();
        return;
    }
    // The PDF entry: the file's name first; Скасувати there leaves the window as it was.
    const bool toPdf = Combo1->currentIndex() == Combo1->count() - 1;
    QString where = Combo1->currentText();
    if (toPdf) {
        const QString base = source_ ? FileNamePart(source_->filename) : QString();
        const qsizetype dot = base.lastIndexOf(u'.');
        // Only the last extension is replaced: "map.v2.bmp" proposes "map.v2.pdf". A leading dot
        // is not taken for an extension, so ".bmp" gives ".bmp.pdf", and no name at all gives
        // "picture.pdf".
        const QString proposed = (base.isEmpty() ? QStringLiteral("picture") : dot > 0 ? base.left(dot) : base)
                                 + QStringLiteral(".pdf");
        where = AskPdfFileName(this, proposed);
        if (where.isEmpty())
            return;
        device_->PrintToPdfFile(where);
    } else {
        device_->SelectPrinter(where);
    }
    hide();
    // Printing blocks the event loop, so pending events are handled now to let the window vanish
    // and, after the next line, the status text appear.
    QCoreApplication::processEvents();
    SetStatus(PrintingStatus());
    QCoreApplication::processEvents();
    const QString caption = PrintCaptionText(Check1->isChecked(), Text1->text(), Check2->isChecked(), Text2->text());
    LastLayout = PrintPicture(*device_, picture_, ratio_, caption);
    Printed = LastLayout.sent;
    QCoreApplication::processEvents();
    StoreChecks();
    if (Printed) {
        SetStatus(PrintedStatus());
    } else {
        SetStatus(QString());
        const QString words = device_->NotSentWords();
        MsgBoxU(PrintNotSentMessage(where) + (words.isEmpty() ? QString() : QStringLiteral("\r\n") + words),
                MsgStyle::Exclamation);
    }
    // Accepted is returned for a failed print too; Printed tells whether the page was sent.
    done(QDialog::Accepted);
}

void frmPrint::Command2_Click()
{
    StoreChecks();
    done(QDialog::Rejected);
}

void frmPrint::closeEvent(QCloseEvent* e)
{
    StoreChecks();
    QDialog::closeEvent(e);
}

// Escape ends a QDialog through reject, which arrives here without a close event, so the boxes are
// stored here as well.
void frmPrint::done(int r)
{
    StoreChecks();
    QDialog::done(r);
}

void PrintActivePicture(PicDoc* active)
{
    if (!active)
        return;
    SourcePicture = active;
    // The factory's device, when one is set, replaces the system's printers; the window then owns
    // whichever device was made.
    std::unique_ptr<PrinterDevice> device =
        PrinterDeviceFactory ? PrinterDeviceFactory() : std::make_unique<QtPrinterDevice>();
    auto* w = new frmPrint(MainWindowWidget(), std::move(device), active);
    ShowWindowObject(QStringLiteral("frmPrint"), w, WindowShow::Modal);
    // The window is a child of the main window and would otherwise stay in memory until that one
    // is destroyed.
    delete w;
}
