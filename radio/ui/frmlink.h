// The radio link window "Радіоканал": one radio link between two units of a net,
// a view area (profile, details, range, distribution) over a transmitter and a
// receiver panel, the net list and the net's frequency range. The texts, steps
// and decisions are in radio/linkwindow.h; this window places them.
#pragma once
#include "platform/hookslot.h"

#include "network/netmodel.h"
#include "picture/overlays.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <vector>

class PictureBox;
struct LinkReadout;
class PictureBoxView;
class PicDoc;
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;

// Draws an antenna pattern around a unit on a picture window. Unset: the coverage
// studies' outline on the picture's coverage target.
inline Hook<void(PicDoc* window, int16_t unit, const QString& file, float azimuth, bool disc, bool large)>
    LinkPatternDrawHook{"LinkPatternDrawHook", HookNeed::TestSeam};

class frmLink : public QWidget {
    Q_OBJECT
public:
    explicit frmLink(QWidget* owner = nullptr);
    ~frmLink() override;
    // The one loaded instance, or null.
    static frmLink* Current();

    // ---- window state ----
    int16_t LinkUnitA = 0;
    int16_t LinkUnitB = 0;
    std::vector<int16_t> ListedNets;
    float RequiredFieldStrength = 0;
    double AntennaAzimuthA = 0, AntennaAzimuthB = 0;
    double AntennaTiltA = 0, AntennaTiltB = 0;
    bool ViewBusy = false;
    bool KeepReadout = false;
    bool ReadoutBusy = false;
    float ReadoutX = 0;
    bool PatternDrawn = false;
    int16_t ActiveSide = 0;
    int16_t PatternOptions = 0;
    NetUnitTable<float> OriginalHeights;
    QString TxFrameCaption, RxFrameCaption;
    bool ShowCoordinates = false;
    int ViewAngle = 0;   // of the observation views; 0 until an angle item is chosen (then 40)

    // ---- controls ----
    QWidget* client = nullptr;          // the inner area
    QMenuBar* menuBar = nullptr;
    PictureBox* Picture1Box = nullptr;
    PictureBoxView* Picture1 = nullptr;
    PictureBox* Picture3Box = nullptr;  // read-out box (the title strip of the observation views)
    PictureBoxView* Picture3 = nullptr;
    QLabel* Label2 = nullptr;           // coordinates label
    OverlayLine Line1;                  // read-out cursor, pixels of Picture1
    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr, *Frame3 = nullptr, *Frame4 = nullptr;
    std::array<PictureBox*, 2> Picture2Box{};
    std::array<PictureBoxView*, 2> Picture2{};
    std::array<QLabel*, 2> Label1{};
    std::array<QComboBox*, 2> Combo1{}, Combo3{};
    QComboBox* Combo2 = nullptr;
    std::map<int, QLabel*> Label5;
    std::array<QLineEdit*, 2> Text1{}, Text2{};
    std::array<QPushButton*, 2> Command1{}, Command2{}, Command3{}, Command4{};
    std::map<int, QAction*> menu;       // 1..4
    std::map<int, QAction*> menu1, menu2, menu21, menu22;

    // ---- handlers and public operations ----
    void smeter(float reading, int side);
    Q_INVOKABLE void menu2_Click(int index);
    void Combo1_Click(int side);
    void Combo2_Click();
    void Combo3_Click(int side);
    void Command1_Click(int side);
    void Command2_Click(int side);
    void Command3_Click(int side);
    void Command4_Click(int side);
    void menu_Click(int index);
    void menu1_Click(int index);
    void menu21_Click(int index);
    void menu22_Click(int item);
    // True when the key was taken.
    bool Form_KeyDown(int key, Qt::KeyboardModifiers modifiers);
    // The read-out at x (profile intervals); x gets the point read.
    void Picture1_MouseDown(int button, int shift, double& x, double y);
    // The read-out of the worst Fresnel point (a click on the table).
    void Picture3_Click();
    void UpdateSideControls(int side);
    void Text1_Change(int side);
    void Text2_Change(int side);
    void Text1_Click(int side);
    // Shift alone (shift bits 1) opens the unit converter on the box.
    void Text1_MouseUp(int side, int shift);
    // Sets a list's position as a user's choice does (its handler runs).
    void SetListIndex(QComboBox* list, int position);
    // The long-operation frame: busy disables menus 1 to 3 and shows "&Стоп".
    Q_INVOKABLE void SetLinkBusy(bool busy);

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Build();
    void BuildMenus();
    void FormLoad();
    void WriteClosingSettings();
    void ProfileView(int p);
    void DetailsView();
    void RangeView(int p);
    void LargeWindow(int p);
    void CopyLink();
    void ExportLink();
    int16_t NetOfPosition(int p) const;
    void ShowReadoutBox(bool visible);
    // A pair without a link: the link before goes from the maps and the status
    // line, and the map cursor goes to unit B, as a read-out of a link would.
    void ForgetLinkBefore();
    // The net's lists and boxes of a pair without a shared net (and, with
    // heights, the height boxes of a pair without a link) show nothing.
    void ShowNoNet(bool heights);
    // The lists show the names of units, nets and systems as the project holds
    // them now (after a rename elsewhere); the choices stay.
    void ShowNamesAsTheyAre();
    void ReadAt(int button, int shift, double x);
    void PaintReadout(const LinkReadout& r);
    void DrawPatterns(int net);
    QLabel* ValueLabel(QWidget* frame, int index, int left, int top, int width);
    int UnitOfSide(int side) const;
    bool closingWritten_ = false;
};
