// The antenna pattern viewer "Діаграма спрямованості антени": one pattern file
// as a polar plot of its horizontal or vertical cut, or as a shaded 3-D view, with
// a read-out of azimuth, elevation angle and gain at a cursor. It shows the
// request of PatternView (network/coveragesettings.h); the radius, label and
// angle rules are in radio/patternplot.h.
#pragma once

#include "picture/bitmaps.h"

#include <QDialog>
#include <QStringList>

class PictureBox;
class PictureBoxView;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmAntenna : public QDialog {
    Q_OBJECT
public:
    explicit frmAntenna(QWidget* owner = nullptr);
    ~frmAntenna() override;

    // ---- window state ----
    quint32 GridColor = 0;   // toolkit colour numbers (red in the low byte)
    quint32 PlotColor = 0;
    double PatternGain = 0, ScaleDb = 20, AntennaAzimuth = 0, AntennaTilt = 0;
    bool Busy = false;
    int CursorAngle = 0;
    Dib PlotImage = nullptr;
    // The read-out lines last drawn (empty when none was drawn since the plot).
    QStringList CursorLines;

    // ---- controls ----
    PictureBox* Picture1Box = nullptr;
    PictureBoxView* Picture1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr;
    QLineEdit *Text1 = nullptr, *Text2 = nullptr, *Text3 = nullptr, *Text4 = nullptr;
    QCheckBox *Check1 = nullptr, *Check2 = nullptr, *Check3 = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr, *Command4 = nullptr,
                *Command5 = nullptr;

    // ---- handlers and operations ----
    void DrawPattern2D();
    void DrawPattern3D();
    void ShowPatternCursor(double azimuth, double elevation);
    void Picture1_MouseDown(double x, double y);
    // True when the key was taken.
    bool Form_KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

private:
    void Build();
    void FormLoad();
    void SaveColours();
    void UnitScale();
    int Slot() const;
    void PrintCentred(double x, double y, const QString& text);
    bool closed_ = false;
};

// Shows the antenna pattern viewer modally over owner for the request in
// PatternView (with the antenna azimuth in CoverageSettings and the gain in
// LinkResults.PathGainA).
void ShowPatternViewer(QWidget* owner);
