// The small widgets of the main window: the toolbar strip, the button pictures and
// the status bar. Internal to the main window.
#pragma once
#include <QLabel>
#include <QWidget>

class MainWindow;

// One toolbar button picture (Image1(k)); its pointer events go to the window's handlers.
class ToolbarButtonImage : public QLabel {
    Q_OBJECT
public:
    ToolbarButtonImage(MainWindow* owner, int index, QWidget* parent);
    int index() const { return index_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    MainWindow* owner_;
    int index_;
};

// The toolbar strip (Picture1): draws the top line, the separators and the bevel.
class MainToolbarStrip : public QWidget {
    Q_OBJECT
public:
    explicit MainToolbarStrip(MainWindow* owner);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    MainWindow* owner_;
};

// A label that reports clicks and double clicks.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

// The status text (Label2). Its text is always the whole text; one wider than
// the pane is shown cut with an ellipsis, reads whole in its tooltip, and a
// click shows it whole in a message, so that nothing the user must read is lost
// at the pane's edge.
class StatusTextLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    void setText(const QString& text);
    // Whether the text is wider than the pane shows.
    bool IsCut() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void UpdateTip();
};

// A status-bar panel (Picture3(i)); panel 3 is the size grip.
class StatusPanel : public QWidget {
    Q_OBJECT
public:
    StatusPanel(MainWindow* owner, int index, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    MainWindow* owner_;
    int index_;
};

// The status bar (Picture2).
class MainStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit MainStatusBar(QWidget* parent) : QWidget(parent) {}
};

// Mouse button state in the classic form: 1 left, 2 right, 4 middle.
int ClassicButtons(Qt::MouseButtons b);
