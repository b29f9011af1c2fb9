// frmGPS "Параметри GPS": the modal dialog of every GPS and UDP feed. It loads the
// GPS settings into its controls; OK and "Відтворити" copy them back (update) and
// restart the feeds; "Читати" replays a position script; Cancel and Esc discard.
#pragma once

#include <QDialog>
#include <array>
#include <utility>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmGPS : public QDialog {
    Q_OBJECT
public:
    explicit frmGPS(QWidget* owner = nullptr);

    // Copies the controls into the GPS settings.
    void update();

    std::array<QRadioButton*, 2> Option3{};  // "Послідовний порт" / "Клієнт TCP "
    std::array<QRadioButton*, 2> Option2{};  // "GPRMC" / "GPGGA"
    std::array<QRadioButton*, 2> Option1{};  // 4800 / 9600 bit/s
    QGroupBox* Frame5 = nullptr;             // the serial panel
    QGroupBox* Frame8 = nullptr;             // the TCP panel
    QCheckBox *Check1 = nullptr, *Check2 = nullptr, *Check3 = nullptr, *Check4 = nullptr, *Check5 = nullptr,
              *Check7 = nullptr, *Check8 = nullptr, *Check9 = nullptr;
    QLineEdit *Text1 = nullptr, *Text2 = nullptr, *Text3 = nullptr, *Text4 = nullptr, *Text5 = nullptr,
              *Text6 = nullptr, *Text7 = nullptr, *Text8 = nullptr, *Text9 = nullptr, *Text10 = nullptr;
    QComboBox* Combo1 = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr, *Command4 = nullptr,
                *Command5 = nullptr;

    void Command1_Click();  // "Гаразд"
    void Command2_Click();  // "Відтворити"
    void Command3_Click();  // "Скасувати"
    void Command4_Click();  // "Огляд..."
    void Command5_Click();  // "Читати"
    void Option3_Click();

private:
    // Each check box with its GPSstatus bit.
    std::array<std::pair<QCheckBox*, qint32>, 8> CheckBits() const;
    void Build();
    void Form_Load();
};
