// frmNet: the network properties window "Властивості мереж". Every edit goes
// straight into the network model; the working copies taken when the window opens
// let Cancel put the model back. Five pages: "Параметри", "Топологія", "Членство",
// "Системи", "Стиль".
#pragma once
#include "platform/hookslot.h"

#include "editors/nets/netedit.h"

#include <QDialog>
#include <array>
#include <functional>
#include <memory>

class ProjectEdit;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QWidget;
class frmNet;

// The systems page ("Системи") and the radio systems library plug in here; every
// hook may be unset, and then does nothing. Each gets the window.
struct NetSystemsPageHooks {
    // Makes the page's own controls on tabframe[3] (and Combo4, Combo6 ...), connects
    // their handlers; runs when the controls of the frame exist, before the window's
    // texts are translated and before loading.
    Hook<void(frmNet*)> BuildPage{"NetSystemsPage.BuildPage"};
    // Load step 6: the antenna list Combo4 filled, its first row selected.
    Hook<void(frmNet*)> FillAntennaList{"NetSystemsPage.FillAntennaList"};
    // Load step 17: the library numbers Combo6 filled ("00" to "99").
    Hook<void(frmNet*)> FillLibraryNumbers{"NetSystemsPage.FillLibraryNumbers"};
    // Load step 18: SetRadioSysDat(RadioSysFileIndex).
    Hook<void(frmNet*)> LoadLibraryFile{"NetSystemsPage.LoadLibraryFile"};
    // updatefields step 3: the dBm / dBd boxes passed through SelectAllText with their
    // own text.
    Hook<void(frmNet*)> RefreshSystemFields{"NetSystemsPage.RefreshSystemFields"};
};
inline NetSystemsPageHooks NetSystemsPage;

class frmNet : public QDialog {
    Q_OBJECT
public:
    explicit frmNet(QWidget* parent = nullptr);
    ~frmNet() override;

    // ---- frame ----
    QListWidget* List1 = nullptr;   // nets; row r is net r + 1
    QListWidget* List5 = nullptr;   // systems; row r is system r + 1
    QLabel* Label13 = nullptr;      // "Список усіх мереж"
    QLabel* Label12 = nullptr;      // "Список усіх систем"
    std::array<QPushButton*, 5> Command4{};   // page headers
    std::array<QWidget*, 5> tabframe{};       // pages
    QFrame* Shape1 = nullptr;                 // page area
    QPushButton* Command1 = nullptr;   // "Гаразд"
    QPushButton* Command2 = nullptr;   // "Параметри за замовчуванням"
    QPushButton* Command3 = nullptr;   // "Скасувати"
    QPushButton* Command5 = nullptr;   // "Копіювати мережу"
    QPushButton* Command6 = nullptr;   // "Вставити мережу"

    // ---- page "Параметри" ----
    QLineEdit *Text1 = nullptr, *Text2 = nullptr, *Text3 = nullptr, *Text4 = nullptr, *Text5 = nullptr,
              *Text6 = nullptr, *Text7 = nullptr, *Text8 = nullptr, *Text9 = nullptr, *Text20 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
           *Label6 = nullptr, *Label28 = nullptr, *Label31 = nullptr, *Label32 = nullptr, *Label35 = nullptr;
    QGroupBox *Frame3 = nullptr, *Frame4 = nullptr, *Frame5 = nullptr, *Frame6 = nullptr;
    std::array<QRadioButton*, 2> Option1{};   // polarization
    std::array<QRadioButton*, 4> Option2{};   // variability mode
    std::array<QRadioButton*, 8> Option3{};   // climate 1..7 (0 unused)
    std::array<QRadioButton*, 3> Option7{};   // extra-loss kind 1..2 (0 unused)

    // ---- page "Топологія" ----
    QGroupBox* Frame7 = nullptr;
    std::array<QRadioButton*, 3> Option4{};
    QCheckBox* Check1 = nullptr;   // "Видно"
    QLabel* Label14 = nullptr;
    QLineEdit* Text11 = nullptr;   // MaxRelays
    QCheckBox* Check2 = nullptr;   // star master sets the others as slaves ("SetMaster")
    QCheckBox* Check6 = nullptr;   // SetSlaveFlag

    // ---- page "Членство" ----
    QLabel* Label7 = nullptr;
    QListWidget* List2 = nullptr;  // units with check boxes; row r is unit r + 1
    QGroupBox* Frame1 = nullptr;
    QLabel* Label10 = nullptr;
    QComboBox* Combo2 = nullptr;   // role
    QLabel* Label8 = nullptr;
    QComboBox* Combo3 = nullptr;   // system; entry i is system i + 1
    QGroupBox* Frame2 = nullptr;   // antenna height
    std::array<QRadioButton*, 2> Option5{};
    QLineEdit* Text17 = nullptr;
    QLabel* Label20 = nullptr;
    QGroupBox* Frame8 = nullptr;   // antenna direction
    QComboBox* Combo5 = nullptr;
    QLabel* Label30 = nullptr;
    QLineEdit* Text24 = nullptr;
    QLabel* Label34 = nullptr;
    QLineEdit* Text25 = nullptr;
    QPushButton* Command10 = nullptr;

    // ---- page "Системи" (its controls come from NetSystemsPage.BuildPage) ----
    QLabel* Label18 = nullptr;     // receiver threshold caption; the unit is appended at load

    // ---- page "Стиль" ----
    QGroupBox* Frame9 = nullptr;
    QCheckBox* Check5 = nullptr;
    std::array<QRadioButton*, 2> Option6{};
    std::array<QCheckBox*, 4> Check3{};    // 1 red, 2 yellow, 3 green
    std::array<QLineEdit*, 3> Text18{};    // 1 yellow, 2 green thresholds
    QCheckBox* Check4 = nullptr;
    QLabel* Label21 = nullptr;

    // ---- the window's procedures ----
    void updatefields();
    void updateheight();
    void ShowMemberLine(int row);
    void Command4_Click(int index);
    void List1_Click();
    void Defaults();     // Command2
    void CopyNet();      // Command5
    void PasteNet();     // Command6
    void OkClose();      // Command1
    void CancelClose();  // Command3
    // Ctrl+A on the membership page (not in a text box).
    void ToggleAllMembers();

    // The page shown (its header is bold).
    int ActivePage() const;
    bool NetListShown() const;
    bool SystemListShown() const;
    const NetWorkingCopies& Copies() const { return copies_; }
    // The unit of the selected member row (0 when none).
    int SelectedUnit() const;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildControls();
    void BuildParametersPage(QWidget* page);
    void BuildTopologyPage(QWidget* page);
    void BuildMembershipPage(QWidget* page);
    void BuildStylePage(QWidget* page);
    void LoadStep();
    void QueryUnload();
    void Unload(int result);
    void ShowStyle();
    void StoreStyle();

    // Handlers run when the window selects an option, as when the user does.
    void Option1_Click(int i);
    void Option2_Click(int i);
    void Option3_Click(int i);
    void Option4_Click(int i);
    void Option5_Click(int i);
    void Option7_Click(int i);
    void SelectOption5(int i);
    void ClearOption5();
    void ClearOption7();
    void Text17_Change();
    void Text20_Change();
    void Text24_Change();
    void Text25_Change();
    void Combo5_Choice();
    void Command10_Click();
    bool CurrentNetValid() const;

    NetWorkingCopies copies_;
    std::unique_ptr<ProjectEdit> edit_;   // from loading to unloading
    bool unloaded_ = false;
    bool togglingAll_ = false;
};
