#include "editors/report/ui/frmreport.h"
#include "network/ui/namelists.h"

#include "network/netmodel.h"
#include "runtime/settings_vars.h"   // NetFileName
#include "platform/helpers.h"
#include "runtime/dialogs.h"
#include "platform/promptsink.h"
#include "runtime/uitext/uitext.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/ui/uitext_widgets.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The size of the drawing surface: the window shows what fits of it (it does not scroll).
constexpr int kSurfaceWidth = 1600;
constexpr int kSurfaceHeight = 1200;

// A painter held before the sink that draws with it.
struct PainterHolder {
    explicit PainterHolder(QPaintDevice* device) : painter(device) {}
    QPainter painter;
};

// The window's surface as a report sink; the window repaints when the report is done.
class SurfaceReportSink : private PainterHolder, public PainterReportSink {
public:
    SurfaceReportSink(QImage& surface, QWidget* window, const QFont& font, Page page)
        : PainterHolder(&surface), PainterReportSink(painter, font, std::move(page)), window_(window)
    {
    }
    ~SurfaceReportSink() override
    {
        painter.end();
        if (window_)
            window_->update();
    }

private:
    QPointer<QWidget> window_;
};

QFont FixedFont(int points)
{
    QFont font(QStringLiteral("Courier New"), points);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

// The system's default printer; null when the system has none.
std::unique_ptr<QPrinter> SystemReportPrinter()
{
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        return nullptr;
    return std::make_unique<QPrinter>(QPrinter::HighResolution);
}

// With no printer installed the report is printed into a PDF file the user
// names (proposed beside the project), in *path; null on Скасувати.
std::unique_ptr<QPrinter> PdfReportPrinter(QWidget* owner, QString* path)
{
    *path = AskPdfFileName(owner, ProposedReportName(NetFileName) + QStringLiteral(".pdf"));
    if (path->isEmpty())
        return nullptr;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    return printer;
}

}  // namespace

// ---------------------------------------------------------------- print job

ReportPrintJob::ReportPrintJob(std::unique_ptr<QPrinter> printer, const QString& file) : printer_(std::move(printer))
{
    // The rows of a net run past 100 columns: across the page they fit.
    if (printer_)
        printer_->setPageOrientation(QPageLayout::Landscape);
    // The printer writes its file by name: into the program's private folder,
    // never through what stands at the user's name.
    const QString target = printer_ && file.isEmpty() ? printer_->outputFileName() : file;
    if (printer_ && !target.isEmpty()) {
        file_ = std::make_unique<OutputByName>(target);
        printer_->setOutputFileName(file_->privateFile());
    }
}

ReportPrintJob::~ReportPrintJob()
{
    if (painter_ && painter_->isActive())
        End(false);
}

std::unique_ptr<ReportSink> ReportPrintJob::Sink()
{
    if (!printer_ || !Refusal().isEmpty())
        return nullptr;
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(printer_.get())) {
        painter_.reset();
        return nullptr;
    }
    const double bottom = printer_->pageLayout().paintRectPixels(printer_->resolution()).height();
    QPrinter* printer = printer_.get();
    return std::make_unique<PainterReportSink>(
        *painter_, FixedFont(12),
        PainterReportSink::Page{.pageBottom = bottom, .newPage = [printer] { return printer->newPage(); }});
}

QString ReportPrintJob::End(bool complete)
{
    if (!painter_)
        return {};
    // A print to a file cannot be aborted: its private file is dropped instead,
    // and the file at the user's name stays as it was.
    if (!complete && !file_)
        printer_->abort();
    if (painter_->isActive())
        painter_->end();
    painter_.reset();
    QString why;
    if (file_ && complete)
        file_->PutInPlace(&why);
    file_.reset();
    return why;
}

// ---------------------------------------------------------------- window

frmReport::frmReport(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmReport"));
    setWindowTitle(kReportCaption);
    setModal(true);
    resize(760, 520);

    // The option frame across the top (7095 x 1092 twips at design size).
    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(6, 0, 473, 73);
    Label1 = NewLabel(Frame1, QStringLiteral("Label1"), QStringLiteral("Мережа"));
    Label1->setGeometry(8, 6, 200, 18);
    Combo1 = new QComboBox(Frame1);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(8, 28, 200, 26);
    const QString captions[2] = {QStringLiteral("Лише прямі шляхи (дБ)"), QStringLiteral("З ретрансляцією")};
    for (int i = 0; i < 2; ++i) {
        Option1[i] = new QRadioButton(captions[i], Frame1);
        Option1[i]->setObjectName(QStringLiteral("Option1_%1").arg(i));
        Option1[i]->setGeometry(220, 8 + 28 * i, 170, 24);
        connect(Option1[i], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
    }
    Command1 = new QPushButton(QStringLiteral("Друк"), Frame1);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(395, 6, 72, 28);
    Command2 = new QPushButton(QStringLiteral("Файл"), Frame1);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(395, 40, 72, 28);
    Command1->setAutoDefault(false);
    Command2->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });

    surface_ = QImage(kSurfaceWidth, kSurfaceHeight, QImage::Format_RGB32);
    surface_.fill(palette().color(QPalette::Window));

    // Esc closes whichever control has the focus.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    // Loading.
    TranslateForm(this);
    ReportOption = 1;
    Option1[1]->setChecked(true);
    for (int n = 1; n <= Nets.Upper(); ++n)
        AddItemU(Combo1, Nets(n).name.trimmed());
    ListNamesAsTheyAre(Combo1, NetNamesNow);
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this](int) { Combo1_Click(); });
    if (Combo1->count() > 0) {
        const int entry = VMin(VMax(0, CurrentNet - 1), Combo1->count() - 1);
        if (Combo1->currentIndex() == entry)
            Combo1_Click();
        else
            Combo1->setCurrentIndex(entry);
    }
}

QFont frmReport::SurfaceFont()
{
    // A fixed-pitch font, so that the columns line up as in the text.
    return FixedFont(9);
}

std::unique_ptr<ReportSink> frmReport::SurfaceSink()
{
    surface_.fill(palette().color(QPalette::Window));
    // The first report sets the scale origin at the frame's left edge.
    if (originX_ == 0)
        originX_ = Frame1->x();
    return std::make_unique<SurfaceReportSink>(
        surface_, this, SurfaceFont(), PainterReportSink::Page{.x0 = originX_, .top = double(Frame1->height()), .placeRows = true, .inks = true});
}

ReportTargets frmReport::Targets()
{
    ReportTargets t;
    t.owner = this;
    t.surface = [this] { return SurfaceSink(); };
    auto job = std::make_shared<std::unique_ptr<ReportPrintJob>>();
    t.printer = [job, this]() -> std::unique_ptr<ReportSink> {
        // No printer installed: a PDF file the user names (Скасувати there prints
        // nothing and says nothing). A printer or file that takes no job is said.
        std::unique_ptr<QPrinter> printer = ReportPrinterFactory ? ReportPrinterFactory() : SystemReportPrinter();
        QString file;
        if (!printer)
            printer = PdfReportPrinter(this, &file);
        if (!printer)
            return nullptr;
        if (file.isEmpty())
            file = printer->outputFileName();
        const QString name = file.isEmpty() ? printer->printerName() : file;
        *job = std::make_unique<ReportPrintJob>(std::move(printer), file);
        std::unique_ptr<ReportSink> sink = (*job)->Sink();
        if (!sink) {
            const QString why = (*job)->Refusal();
            MsgBoxU(QStringLiteral("Не вдалося почати друк на ") + name +
                        (why.isEmpty() ? QString() : QStringLiteral("\r\n") + why),
                    MsgStyle::Exclamation);
        }
        return sink;
    };
    t.endPrint = [job](bool complete) {
        const QString why = *job ? (*job)->End(complete) : QString();
        job->reset();
        if (!why.isEmpty())
            MsgBoxU(QStringLiteral("Не вдалося записати звіт: ") + why, MsgStyle::Exclamation);
    };
    return t;
}

void frmReport::Combo1_Click()
{
    if (Combo1->currentIndex() < 0)
        return;
    CurrentNet = static_cast<int16_t>(Combo1->currentIndex() + 1);
    NetworkReport(CurrentNet, CurrentNet, ReportOption, 0, Targets());
}

void frmReport::Option1_Click(int index)
{
    ReportOption = index;
    NetworkReport(CurrentNet, CurrentNet, index, 0, Targets());
}

void frmReport::Command1_Click()
{
    NetworkReport(1, Nets.Upper(), ReportOption, 1, Targets());
}

void frmReport::Command2_Click()
{
    NetworkReport(1, Nets.Upper(), ReportOption, 2, Targets());
}

void frmReport::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, surface_);
}

bool frmReport::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmReport::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
