// frmObject "Редактор об’єктів": the object editor. One track (lines, filled
// areas) or label list at a time, shown as the rows of its file; the frame below
// the list edits the selected row; while adding is on, Enter and mouse presses
// on a picture window add the cursor position as a new row (WaypointEditor).
// Modeless, owned by the main window, one instance (the window registry).
#pragma once

#include "picture/waypoint.h"

#include <QModelIndex>
#include <QWidget>

#include <array>

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;

class frmObject : public QWidget, public WaypointEditor {
    Q_OBJECT
public:
    explicit frmObject(QWidget* owner = nullptr);
    ~frmObject() override;

    // ---- controls ----
    QMenuBar* MenuBar = nullptr;
    QMenu* mnuFile = nullptr;
    QMenu* mnuNew = nullptr;
    QAction* mnuLine = nullptr;    // "&Лінії"
    QAction* mnuLabel = nullptr;   // "&Мітки"
    QAction* mnuLoad = nullptr;    // "&Завантажити"
    QAction* mnuSave = nullptr;    // "&Зберегти"
    QAction* mnuExit = nullptr;    // "&Вихід"
    QAction* mnuDraw = nullptr;    // "&Малюй"
    QListWidget* List1 = nullptr;
    QLabel* Label1 = nullptr;      // file name, line break, "<n> шт."
    QGroupBox* Frame1 = nullptr;
    std::array<QLabel*, 4> Label2{};
    std::array<QLineEdit*, 4> Text1{};   // latitude, longitude, text or sequence, altitude
    QLabel* Label4 = nullptr;      // "Ширина"
    QLineEdit* Text2 = nullptr;    // track line width
    QPushButton* Command1 = nullptr;   // "Колір"
    QFrame* Shape1 = nullptr;
    QPushButton* Command2 = nullptr;   // "Колір фону"
    QFrame* Shape2 = nullptr;
    QCheckBox* Check1 = nullptr;       // "Прозорий"
    QGroupBox* Frame2 = nullptr;       // "Позиція"
    std::array<QRadioButton*, 5> Option1{};
    QPushButton* Command3 = nullptr;   // start / stop adding
    QPushButton* Command4 = nullptr;   // "Видалити"
    QPushButton* Command5 = nullptr;   // "Знайти наступну послідовність"
    QPushButton* Command6 = nullptr;   // "Почати наступну послідовність"
    QCheckBox* Check2 = nullptr;       // "Пок. точки маршруту"

    // ---- state ----
    QString ObjectFileName;
    int ObjectCount = 0;
    bool EditorUpdating = false;
    bool NewSequence = false;   // wsns
    bool MetricUnits = true;    // Metric
    quint32 Shape1Color = 0;
    quint32 Shape2Color = 0;

    // ---- handlers ----
    void mnuLine_Click();
    void mnuLabel_Click();
    void mnuLoad_Click();
    void mnuSave_Click();
    void mnuDraw_Click();
    void mnuExit_Click();
    void List1_Click();
    void Text1_Change(int index);
    void Text2_Change();
    void Check1_Click();
    void Option1_Click(int index);
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();

    void updatefile();
    void updatelist();
    void SetLabel();
    void SetLine();
    // Field n (from 1) of row, as the file rows are read (RowField).
    QString getprm(int row, int n) const;
    QStringList Rows() const;

    // ---- WaypointEditor ----
    int WindowState() const override;
    int ListCount() const override;
    QString List(int index) const override;
    void SetList(int index, const QString& text) override;
    void AddItem(const QString& text) override;
    void InsertItem(int index, const QString& text) override;
    bool Selected(int index) const override;
    QList<int> SelectedRows() const override;
    void SetSelected(int index, bool on) override;
    void SetListIndex(int index) override;
    bool wsns() const override { return NewSequence; }
    void set_wsns(bool on) override { NewSequence = on; }
    bool Metric() const override { return MetricUnits; }
    int ObjectKind() const override;

    // True when the row list holds a started object (its header rows).
    bool HasObject() const;

protected:
    void closeEvent(QCloseEvent* e) override;
    // The adding button's caption from ObjectEditorState.AddingPoints.
    void ShowAddingState();
    // The summary: the file's name and its data rows counted now.
    void ShowSummary();
    // A point added from a picture: the editor, shown, stays in front of the
    // main window the click went to.
    void KeepInFront();
    void keyPressEvent(QKeyEvent* e) override;

private:
    void BuildFrame();
    void ConnectControls();
    void SetRows(const QStringList& rows);
    // A new file of kind with its header rows and default name, adding on.
    void StartNew(const QStringList& rows, int kind, const char* name);
    void SetSwatch(QFrame* swatch, quint32& store, quint32 color);
    void MakeCurrent(int row);
    void ShowRowPosition(float lon, float lat);
    int SelectedCount() const;
    QModelIndex RowIndex(int row) const;
};
