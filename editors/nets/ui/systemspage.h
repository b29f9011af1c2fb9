// The page "Системи" of the network properties window: the boxes of the selected
// radio system, the antenna type with its viewer button, and the radio systems
// library (number, pick list, add, remove). It plugs into frmNet through the
// window's systems page hooks.
#pragma once

#include "editors/nets/syspage.h"

#include <QObject>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class frmNet;

class SystemsPageControls : public QObject {
    Q_OBJECT
public:
    explicit SystemsPageControls(frmNet* w);

    frmNet* window = nullptr;
    syspage::SystemsPage page;

    QLabel *Label11 = nullptr, *Label15 = nullptr, *Label22 = nullptr, *Label9 = nullptr, *Label16 = nullptr,
           *Label25 = nullptr, *Label29 = nullptr, *Label17 = nullptr, *Label27 = nullptr, *Label19 = nullptr,
           *Label26 = nullptr, *Label23 = nullptr, *Label24 = nullptr;
    QLineEdit *Text10 = nullptr, *Text12 = nullptr, *Text13 = nullptr, *Text14 = nullptr, *Text15 = nullptr,
              *Text16 = nullptr, *Text19 = nullptr, *Text21 = nullptr, *Text22 = nullptr, *Text23 = nullptr;
    QComboBox* Combo4 = nullptr;   // antenna type
    QPushButton* Command9 = nullptr;   // "Вигляд"
    QComboBox* Combo6 = nullptr;   // library number "00".."99"
    QComboBox* Combo1 = nullptr;   // pick list
    QPushButton* Command7 = nullptr;   // add
    QPushButton* Command8 = nullptr;   // remove

    // The library file in use (its name) and the buttons' designed captions.
    QString LibraryFileName;
    QString LibraryCaptions[2];
    bool captionsKept = false;

    // Selects library file index and reloads the pick list.
    void SetRadioSysDat(int index);
    void Combo1Chosen(int entry);   // pick
    void AddShownSystem();          // Command7
    void RemoveShownSystem();       // Command8
    void View();                    // Command9
    // List5 click: shows the system of the row.
    void ShowSelectedSystem();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};

// The page of a window (null before the page is built).
SystemsPageControls* SystemsPageOf(frmNet* w);
// frmNet.SetRadioSysDat.
void SetRadioSysDat(frmNet* w, int index);
// Fills the systems page hooks of the network properties window.
void RegisterSystemsPage();
