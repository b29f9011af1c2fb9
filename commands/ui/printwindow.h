// frmPrint, "Вибір друкарки": the printer list, a preview of the picture and the
// two caption lines with their check boxes; "Друк…" prints the source picture on
// one page (commands/printing.h), "Скасувати" closes. Closing by any way stores
// the check boxes as "PrintL1" and "PrintL2". The list always ends with the PDF
// file entry (PdfPrinterEntry), chosen when the system has no printer: printing
// there asks for the file's name first (Скасувати there keeps the window open,
// nothing printed).
#pragma once
#include "platform/hookslot.h"

#include "commands/printing.h"
#include "saving/saving.h"

#include <QDialog>
#include <QPrinter>
#include <QPainter>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class PicDoc;

// The system's printers through QPrinterInfo and QPrinter. With names and a PDF
// path the device prints into that file under the given printer names (tests,
// and a print to file).
class QtPrinterDevice : public PrinterDevice {
public:
    QtPrinterDevice();
    QtPrinterDevice(const QStringList& names, const QString& pdfPath);
    ~QtPrinterDevice() override;
    QStringList PrinterNames() const override;
    QString CurrentPrinter() const override;
    void SelectPrinter(const QString& name) override;
    void SetOrientation(int orientation) override;
    int Orientation() const override;
    double ScaleWidth() const override;
    double ScaleHeight() const override;
    double TextHeight(const QString& text) const override;
    void PaintPicture(const QImage& image, double x, double y, double width, double height) override;
    void SetCurrentY(double y) override;
    void Print(const QString& text) override;
    bool EndDoc() override;
    void PrintToPdfFile(const QString& path) override;
    QPrinter& Printer() { return *printer_; }
    QString NotSentWords() const override { return notSent_; }

private:
    bool Begin();
    // The PDF file's output, written privately and put at its name at the end.
    void OutputTo(const QString& path);
    std::unique_ptr<OutputByName> pdf_;
    QString notSent_;
    std::unique_ptr<QPrinter> printer_;
    QPainter painter_;
    QStringList names_;
    QString current_;
    bool injected_ = false;
    bool failed_ = false;   // the painter could not begin on the printer or file
    double y_ = 0;
    QFont font_;
};

// Makes the printer device of the next print window. Unset: the system's printers.
inline Hook<std::unique_ptr<PrinterDevice>()> PrinterDeviceFactory{"PrinterDeviceFactory", HookNeed::TestSeam};

class frmPrint : public QDialog {
    Q_OBJECT
public:
    // Creating the window runs Form_Load on source (SourcePicture).
    frmPrint(QWidget* owner, std::unique_ptr<PrinterDevice> device, PicDoc* source);
    ~frmPrint() override;

    QComboBox* Combo1 = nullptr;
    QLabel* Picture1 = nullptr;   // the preview
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QCheckBox* Check1 = nullptr;
    QCheckBox* Check2 = nullptr;
    QPushButton* Command1 = nullptr;   // "Друк…"
    QPushButton* Command2 = nullptr;   // "Скасувати"

    double Ratio() const { return ratio_; }
    PrinterDevice* Device() { return device_.get(); }
    // The layout of the last print (tests).
    PrintLayout LastLayout;
    bool Printed = false;

    void Form_Load();
    void Command1_Click();
    void Command2_Click();

protected:
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

private:
    void StoreChecks();
    std::unique_ptr<PrinterDevice> device_;
    PicDoc* source_ = nullptr;
    QImage picture_;
    double ratio_ = 1;
    bool stored_ = false;
};

// mnuFilePrint: the active picture window becomes SourcePicture and frmPrint is
// shown modal over the main window. Nothing without an active picture window.
void PrintActivePicture(PicDoc* active);
