// frmPng: the small modal dialog that sets the picture save options
// (PicSaveOptions) before a PNG, GIF or TIFF picture is saved, and the blank
// transparent overlay copy of a map picture that opens it.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class PicDoc;

class frmPng : public QDialog {
    Q_OBJECT
public:
    explicit frmPng(QWidget* parent = nullptr);

    QCheckBox* Check1 = nullptr;     // "Білий прозорий": PngWhiteTrans
    QCheckBox* Check2 = nullptr;     // "Оптимізація колірної палітри": PngOptPallette
    QLineEdit* Text1 = nullptr;      // the opacity, PngTransparency
    QLabel* Label1 = nullptr;
    QPushButton* Command1 = nullptr; // "Гаразд"
};

// The dialog's caption.
QString PngDialogCaption();

// Shows frmPng modally over the main window. Every change takes effect at once;
// there is no cancel. Goes through the prompt sink like the message boxes: with a
// queued answer, or in a headless run, the request (kind Other, defaultText
// "frmPng", value the current options as a map with the keys "PngTransparency",
// "PngWhiteTrans", "PngOptPallette") is answered instead, and the keys of a map in
// the answer's value are taken as the user's changes.
void ShowPngDialog();

// For a two-dimensional map picture (kind below 3): a blank copy (NewPictureLike)
// named "W_" + the file name with everything after its first "." replaced by
// "png", near-white transparent, no palette optimising, other entries opaque,
// then frmPng.
void NewPngOverlayPicture(PicDoc* window);
// Binds ShowPngOptionsHook to ShowPngDialog.
void BindPngDialog();
