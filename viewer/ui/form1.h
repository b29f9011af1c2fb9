// The path viewer's one window "Form1": the persistent picture with its labels and
// cursor line on top, the scroll bars of a small window, and the menus that open a
// file, copy the picture, swap the ends and set the drawing options. The drawing
// options live in the menus' check marks.
#pragma once
#include "viewer/cursor.h"
#include "viewer/geometry.h"
#include "viewer/pathfile.h"
#include "viewer/painting.h"

#include <QImage>
#include <QMainWindow>
#include <QStringList>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QScrollBar;

// The picture box: shows its image, which only DrawProfile repaints.
class ViewerPicture : public QWidget {
    Q_OBJECT
public:
    explicit ViewerPicture(QWidget* parent);
    QImage image;

signals:
    void pressed(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class Form1 : public QMainWindow {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);

    // The start: options at their defaults, the window sized and centred, and the
    // file of commandLine read when it is not empty.
    void Load(const QString& commandLine);

    // ---- what the drawing works from ----
    ViewerPath Path;
    ProfileGeometry Geometry;
    quint32 ViewColours[4] = {};
    QString LastProfileFile;
    int CursorIndex = 0;
    ViewOptions Options() const;

    // ---- controls ----
    QWidget* Area = nullptr;            // the window's inner area
    ViewerPicture* Picture1 = nullptr;
    QLabel* Label1[3] = {};             // 1: end A, 2: end B
    QLabel* Label2 = nullptr;           // the path label
    QLabel* Label3 = nullptr;           // the cursor read-out
    QFrame* Line1 = nullptr;            // the cursor line
    QScrollBar* HScroll1 = nullptr;
    QScrollBar* VScroll1 = nullptr;
    QFrame* Picture2 = nullptr;         // the corner between the two bars
    // Captions as set (with their LF CR line breaks); the labels show them.
    QString Label1Caption[3], Label2Caption, Label3Caption;
    // What the last redraw painted (the distance scale's texts among it).
    PaintResult LastPaint;

    // Menu items by the index of their menu (unused indexes stay null).
    QMenu* menu[5] = {};
    QAction* menu1[5] = {};
    QAction* menu2[4] = {};
    QAction* menu3[9] = {};
    QAction* menu31[5] = {};
    QAction* menu32[3] = {};
    QAction* menu33[7] = {};
    QAction* mnuhorz[5] = {};
    QAction* menu34[5] = {};
    QAction* menu35[4] = {};
    QAction* menu4[2] = {};
    int HorizontalScaleIndex = 0;

    // ---- operations ----
    void ReadPathFile(const QString& path);
    void DrawProfile();
    void MoveCursor(double x, CursorMode mode);
    void LayoutScrollArea();
    void SwapEnds();
    void CopyToClipboard();
    // The About box's text, lines joined by CR.
    static QString AboutText();

    void menu1_Click(int index);
    void menu2_Click(int index);
    void menu3_Click(int index);
    void menu31_Click(int index);
    void menu32_Click(int index);
    void menu33_Click(int index);
    void mnuhorz_Click(int index);
    void menu34_Click(int index);
    void menu35_Click(int index);
    void menu4_Click(int index);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void FormResize();
    void SetLabel(QLabel* label, QString& store, const QString& caption);
};

// The program's start: reads "LangueIndex" (never written here), sets up the texts, opens Form1 with the
// file named by the arguments joined with one blank. The window deletes itself when
// closed.
Form1* StartPathViewer(const QStringList& arguments);
