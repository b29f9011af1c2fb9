// frmUnitEx: "Імпортувати станції". Reads a TXT, label or KML station file and copies
// chosen stations over a run of the project's units; only "&Гаразд" changes the
// project, and the number of units never changes.
#pragma once

#include "editors/units/stationfiles.h"

#include <QDialog>

#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;

class frmUnitEx : public QDialog {
    Q_OBJECT
public:
    explicit frmUnitEx(QWidget* parent = nullptr);
    ~frmUnitEx() override;

    // ---- controls ----
    QListWidget* List1 = nullptr;   // the project's units
    QListWidget* List2 = nullptr;   // the stations read
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QPushButton* Command2 = nullptr;   // "<-"
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QMenuBar* MenuBar = nullptr;
    QMenu* mnufile = nullptr;
    QAction* mnuLoad = nullptr;
    QAction* mnuExit = nullptr;
    QAction* mnuCancel = nullptr;
    QAction* mnuApply = nullptr;

    // Reads a TXT station file, or a label file when the path ends in "dat".
    void LoadUnit(const QString& path);
    // Reads a KML file.
    void LoadUnitKml(const QString& path);
    // "&Завантажити": asks for a file and reads it.
    void Load();
    // "<-": copies the selected stations over the units from the selected row on.
    void CopySelected();
    // "&Гаразд": writes the working copies into the project and closes.
    void Apply();

    const std::vector<stations::Station>& Imported() const { return imported_; }
    const QString& CurrentPath() const { return path_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildControls();
    void Arrange();
    void ShowImported(const std::vector<stations::Station>& read);
    void List1Chosen();
    void List2Chosen();

    std::vector<stations::Station> imported_;
    // Working copies of every unit, icon byte and note (index 0 is unit 1).
    std::vector<UnitRecord> units_;
    std::vector<uint8_t> icons_;
    std::vector<QString> notes_;
    QString path_;
};
