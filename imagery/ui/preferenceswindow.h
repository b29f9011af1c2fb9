// frmPreferences "Параметри Інтернету": the download sources, the proxy and the
// update switches (imagery/preferences.h holds the values and what OK stores).
#pragma once
#include "imagery/preferences.h"

#include <QDialog>
#include <QStringList>
#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class frmPreferences : public QDialog {
    Q_OBJECT
public:
    explicit frmPreferences(QWidget* parent = nullptr);

    QListWidget* List1 = nullptr;                 // the pages
    std::array<QGroupBox*, 3> Frame1{};           // 0 a source, 1 updates, 2 proxy
    // Proxy frame.
    QCheckBox* Check3 = nullptr;                  // "Використовувати проксі"
    QLineEdit* Text7 = nullptr;                   // proxy name
    QLineEdit* Text8 = nullptr;                   // port
    QCheckBox* Check8 = nullptr;                  // "Пасивний FTP"
    QCheckBox* Check1 = nullptr;                  // "Прямий FTP"
    QLineEdit* Text2 = nullptr;                   // user agent
    // Update frame.
    QCheckBox* Check5 = nullptr;                  // first update site
    QCheckBox* Check6 = nullptr;                  // second update site
    QCheckBox* Check4 = nullptr;                  // at every start
    // Source frame.
    QLineEdit* Text1 = nullptr;                   // local folder
    QPushButton* Command1 = nullptr;              // browse
    std::array<QRadioButton*, 3> Option1{};       // download modes
    QGroupBox* Frame3 = nullptr;                  // "Інтернет-каталог ftp"
    std::array<QComboBox*, 2> Combo1{};           // mirrors: 0 SRTM, 1 land cover
    std::array<QLineEdit*, 2> Text3{};            // internet folders
    QPushButton* Command3 = nullptr;              // "Гаразд"
    QPushButton* Command5 = nullptr;              // "Скасувати"

    // The mirror addresses of each combo, with the empty element of "Інше" last.
    QStringList SrtmMirrorUrls, LandMirrorUrls;
    // The values being edited (only OK stores them).
    PreferencesValues Edit;

    void List1_Click();
    void Combo1_Click(int index);
    void Command1_Click();
    void Command3_Click();

private:
    void ShowPage(int page);
    bool loading_ = true;
};

// Shows the options modally on PreferencesPage (the page given, when not negative).
void ShowInternetOptions(int page = -1);
