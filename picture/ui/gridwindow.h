// frmGrid, "Сітка висот (м)": the elevations of the 5 x 5 cells of the current
// map around the cursor, the cursor's coordinates and locator, and a three times
// magnified view of the picture around the cursor. The cursor read-out
// (ShowCursorInfo) creates, shows and fills it; the window moves the cursor with
// its arrow keys, its cells and its "+" button.
#pragma once
#include "platform/hookslot.h"

#include "picture/gridview.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class PictureBox;
class PictureBoxView;
class QFrame;
class QLabel;
class QPushButton;

// What the view reaches above the picture windows; the cursor read-out fills
// these when it creates the view. Unset entries do nothing.
struct GridWindowHooksRecord {
    Hook<void(float lon, float lat, bool scroll)> showCursorInfo{"GridWindowHooks.showCursorInfo"};  // ShowCursorInfo
    Hook<void()> untickGridItem{"GridWindowHooks.untickGridItem"};                // mnuViewGrid unchecked
    Hook<void(int key, int shift)> pictureKeys{"GridWindowHooks.pictureKeys"};  // HandlePictureWindowKeys
};
inline GridWindowHooksRecord GridWindowHooks;

class frmGrid : public QWidget {
    Q_OBJECT
public:
    // Creating the window runs Form_Load. owner: the main window.
    explicit frmGrid(QWidget* owner = nullptr);
    ~frmGrid() override;

    // ---- controls ----
    QFrame* Frame1 = nullptr;
    std::array<QLabel*, 25> Label1{};   // 5 x row + column, row 0 north
    QLabel* Label2 = nullptr;           // coordinates
    QLabel* Label4 = nullptr;           // locator or grid text
    QPushButton* Command1 = nullptr;    // ">" / "<"
    QPushButton* Command2 = nullptr;    // "+"
    PictureBox* Picture1 = nullptr;     // the magnifier, 151 x 151
    PictureBoxView* Picture1View = nullptr;

    // ---- events ----
    void Form_Load();
    void Form_KeyDown(int keyCode, int shift);
    void Label1_Click(int index);
    void Command1_Click();
    void Command2_Click();
    // unloadMode 0: closed from the title bar.
    void Form_QueryUnload(bool& cancel, int unloadMode);

    // The inner width with the magnifier hidden and shown.
    int NarrowWidth() const;
    // Closes the window as unload mode says (0: as from the title bar).
    bool CloseWithMode(int unloadMode);
    int WideWidth() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void SetMagnifierLook(bool shown);
    int pendingUnloadMode_ = -1;
};

// The one grid view while it is open.
inline QPointer<frmGrid> GridView;
// Makes the grid view through the window registry (owned by the main window),
// without showing it; null when "frmGrid" is not registered.
frmGrid* CreateGridView();
// Registers the factory of "frmGrid" with the window registry.
void RegisterGridWindow();
// Closes the grid view (not from the title bar: the grid item stays ticked).
void UnloadGridView();
