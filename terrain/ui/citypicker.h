// frmCity, "Міста": picks the centre of the next map from the city file of the
// program folder. The map properties window shows it modally; OK hands the chosen
// position to CityPickedHook and the city name to CityNameHook.
#pragma once
#include "platform/hookslot.h"

#include <QDialog>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

class frmCity : public QDialog {
    Q_OBJECT
public:
    // Creating the window runs Form_Load (the list is filled from cityFile; empty:
    // "cities.dat" of the program folder).
    explicit frmCity(QWidget* owner = nullptr, const QString& cityFile = QString());

    QListWidget* List1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Command3 = nullptr;   // "Гаразд"
    QPushButton* Command4 = nullptr;   // "Скасувати"

    // The selected city (0, 0 and no name before any selection).
    float CityLon = 0, CityLat = 0;
    QString CityName;

    void Form_Load(const QString& cityFile);
    void List1_Click();
    void Command3_Click();
    void Command4_Click();
};

// Where OK puts the chosen position (DialogLatLon of the map properties window)
// and the city name (the first details line of the link results). Unset: kept
// only in the window.
inline Hook<void(float lon, float lat)> CityPickedHook{"CityPickedHook"};
inline Hook<void(const QString& name)> CityNameHook{"CityNameHook"};
// Called with the window before it runs modally (tests answer it there).
inline Hook<void(frmCity*)> CityPickerOpenedHook{"CityPickerOpenedHook", HookNeed::TestSeam};

// Shows the picker modally over owner; true when a city was confirmed.
bool ShowCityPicker(QWidget* owner);
