// frmRoute, "Маршрутне радіопокриття": the route coverage window. It collects the
// inputs of a route job (route file, step, central and mobile station, their net,
// the link direction, the central antenna and the drawing options), runs the job,
// shows the results page, and opens the radio link window and the antenna
// pattern viewer for its own data. Control object names are those of the arrays
// ("Combo2(0)", "Option2(1)").
#pragma once

#include "route/routedatafile.h"
#include "route/routemodel.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>

class MobileUnitPlace;
class PictureBox;
class PictureBoxView;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QScrollBar;
struct RouteJobState;

class frmRoute : public QDialog {
    Q_OBJECT
public:
    explicit frmRoute(QWidget* owner = nullptr);
    ~frmRoute() override;

    // The window's values and the route of the last job.
    RouteWindowValues V;
    RoutePoints Route;

    // ---- controls ----
    QMenuBar* menuBar = nullptr;
    QMenu* mnuEdit = nullptr;
    QAction *mnuCopy = nullptr, *mnuSave = nullptr, *mnuOptions = nullptr, *mnuSwap = nullptr, *mnuLink = nullptr;
    QAction* mnuStop = nullptr;
    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr, *Frame4 = nullptr, *Frame6 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
           *Label6 = nullptr, *Label7 = nullptr, *Label10 = nullptr;
    QLineEdit *Text1 = nullptr, *Text2 = nullptr, *Text3 = nullptr, *Text4 = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr, *Command5 = nullptr;
    QCheckBox *Check1 = nullptr, *Check2 = nullptr, *Check3 = nullptr, *Check4 = nullptr, *Check5 = nullptr,
              *Check6 = nullptr, *Check8 = nullptr;
    std::array<QComboBox*, 2> Combo2{};
    QComboBox *Combo1 = nullptr, *Combo3 = nullptr;
    std::array<QRadioButton*, 3> Option2{};
    // Results page: the chart, the read-out, the point profile and the chart's scroll bar.
    PictureBox *Picture1 = nullptr, *Picture2 = nullptr, *Picture3 = nullptr;
    PictureBoxView *Picture1View = nullptr, *Picture2View = nullptr, *Picture3View = nullptr;
    QWidget* ChartArea = nullptr;   // clips the chart to the window
    QScrollBar* HScroll1 = nullptr;
    double Line1X = 0;              // the cursor line: index of the current route point

    // The read-out's eight cell texts and the profile's title line (left name,
    // heading, right name) as last shown.
    QStringList ReadoutTexts;
    QStringList ProfileTitle;

    // ---- public members of the job and the result views ----
    // The route job: "" computes and draws; a path also writes the route data file.
    void ProcessJob(const QString& file);
    void drawRoute();
    void Picture1_MouseDown(int button, int shift, double x, double y);
    void Picture2_MouseDown(int button, int shift, double x, double y);
    void DrawP();
    void Text2_Change();

    // Whether the results page is shown.
    bool ResultsShown() const;

    // ---- handlers ----
    void Command1_Click();   // Draw
    void Command2_Click();   // browse for the route file
    void Command5_Click();   // pattern view
    void mnuCopy_Click();
    void mnuSave_Click();
    void mnuOptions_Click();
    void mnuStop_Click();
    void mnuSwap_Click();
    void mnuLink_Click();
    // Keys as the window sees them before its controls; true when used.
    bool Form_KeyDown(int key, int shift);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    QWidget* BuildParameters();
    QWidget* BuildResults();
    void ConnectHandlers();
    void Form_Load();
    void ReadSettings();
    void WriteSettings();
    void Combo1_Click();
    void Combo2_Click();
    void Check8_Click();
    void SetUpCentralAntenna();
    void ShowAngles();
    void ShowParameters();
    void HScroll1_Change(int value);
    // The last job's selection: false unless both units are chosen and differ.
    bool TakeSelection(int& net);
    // The data file's header from the job's values as they are now.
    RouteDataHeader HeaderNow() const;
    // The steps of the job: the pages hidden while it runs; the job proper once
    // the selection holds; the central antenna from the controls (answers its
    // pattern slot); the drawing options and the route file from the controls;
    // the results page of a computed route; the end on every path.
    void HidePagesForJob();
    void RunRouteJob(int net, RouteJobState& job);
    int16_t TakeCentralAntenna(int central, int mobile, int net);
    void TakeJobOptions();
    void ShowRouteResults(MobileUnitPlace& mobile);
    void EndRouteJob(const QString& file, RouteJobState& job);
    // The mobile station back where it is on the map pictures, once the window
    // closes, when the point read-out left it drawn at a route point.
    void ShowMobileWhereItIs();

    QWidget* results_ = nullptr;
    // The unit the point read-out drew at a route point (0: none drawn since the
    // pictures' overlays were last cleared).
    int mobileAtPoint_ = 0;
};
