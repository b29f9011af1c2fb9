// frmCustom, "Визначене користувачем зображення": gives a picture a place on the
// earth, by its centre and vertical size (a north-up picture in a plain
// longitude-latitude projection) or by its four corners; OK writes the corners into
// the picture, makes it user-georeferenced (kind 2) and offers to save its ".dat"
// companion. Not modal; the main window's picture properties command opens it, and
// opening a top-level menu closes it. The arithmetic is picture/customgeoref.h.
#pragma once
#include "platform/hookslot.h"

#include <QDialog>
#include <array>

class PicDoc;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Shows the coordinate entry dialog modally over owner, starting from DialogLatLon
// (geo/coordentry.h); true when it was left with OK. The program binds the
// coordinate entry window of geo/ui.
inline Hook<bool(QWidget* owner)> CustomCoordinateEntryHook{"CustomCoordinateEntryHook"};

class frmCustom : public QDialog {
    Q_OBJECT
public:
    // Creating the dialog runs Form_Load on the main window's active child window.
    explicit frmCustom(QWidget* owner = nullptr);

    // ---- controls; index 0..3 the corners (north-west, north-east, south-east,
    // south-west), 4 the centre ----
    std::array<QPushButton*, 2> Command7{};   // the two methods
    std::array<QGroupBox*, 2> Frame1{};
    std::array<QLineEdit*, 5> lon{};
    std::array<QLineEdit*, 5> lat{};
    std::array<QPushButton*, 5> Command3{};   // "Курсор"
    std::array<QPushButton*, 5> Command6{};   // "Змінити"
    QLineEdit* SizeKm = nullptr;
    QLabel* Label5 = nullptr;                 // shape and size of the picture
    QLabel* Label4 = nullptr;
    QLineEdit* Text1 = nullptr;               // the data source
    QPushButton* Command8 = nullptr;          // "Гаразд"
    QPushButton* Command4 = nullptr;          // "Скасувати"

    // ---- state ----
    PicDoc* TargetPicture() const;
    int GeorefMethod = 0;   // 0 four corners, 1 centre and size

    // ---- events ----
    void Form_Load();
    void Command7_Click(int index);
    void Command3_Click(int index);
    void Command6_Click(int index);
    void Command8_Click();
    void Command4_Click();
    void lat_Change(int index);
    void lon_Change(int index);
    void SizeKm_Change();
    void SizeKm_MouseUp(int button, int shift);

protected:
    void keyPressEvent(class QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    PicDoc* target_ = nullptr;
};

// Registers the factory of "frmCustom" with the window registry.
void RegisterCustomDialog();
