// frmReport, "Звіт про стан мережі": the report of one net drawn on the window's own
// surface, the net list, direct paths or relaying, "Друк" (every net on the default
// printer) and "Файл" (every net as a text or KML file). Esc closes it.
#pragma once

#include "editors/report/networkreport.h"
#include "platform/hookslot.h"
#include "saving/saving.h"

#include <QDialog>
#include <QImage>
#include <QPrinter>

#include <array>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

// The printer of the next report print; a null printer is none, and the report
// then goes to a PDF file the user names. Unset: the system's default printer
// (none when the system has no printer).
inline Hook<std::unique_ptr<QPrinter>()> ReportPrinterFactory{"ReportPrinterFactory", HookNeed::TestSeam};

// The print job of one report: "Courier New" 12 pt, a new page whenever the next line
// would pass the page; End(true) prints it, End(false) discards it. Sink() is null
// when the printer cannot start a job. A report printed into a file is written
// privately and put at the file's name whole by End(true); another user's link
// or a FIFO at the name refuses it in words (Refusal) before anything is printed.
class ReportPrintJob {
public:
    // file: the PDF file's name where the printer prints into one (else the
    // printer's own output file name, where it has one).
    explicit ReportPrintJob(std::unique_ptr<QPrinter> printer, const QString& file = {});
    ~ReportPrintJob();
    std::unique_ptr<ReportSink> Sink();
    // Empty when done (or discarded), else why the file was not written.
    QString End(bool complete);
    QString Refusal() const { return file_ ? file_->refusal() : QString(); }

private:
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<OutputByName> file_;
};

class frmReport : public QDialog {
    Q_OBJECT
public:
    explicit frmReport(QWidget* owner = nullptr);

    QFrame* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr;
    std::array<QRadioButton*, 2> Option1{};
    QPushButton* Command1 = nullptr;   // "Друк"
    QPushButton* Command2 = nullptr;   // "Файл"

    // The relays argument of every report: 0 direct paths only, 1 with relaying.
    int ReportOption = 1;

    void Combo1_Click();
    void Option1_Click(int index);
    void Command1_Click();
    void Command2_Click();

    // The persistent drawing surface (the window repaints from it).
    const QImage& Surface() const { return surface_; }
    // The font of the drawing.
    static QFont SurfaceFont();
    // Where this window's reports go.
    ReportTargets Targets();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<ReportSink> SurfaceSink();
    QImage surface_;
    double originX_ = 0;   // the scale origin: x = 0 at the frame's left edge
};
