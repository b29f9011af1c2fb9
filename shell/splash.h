// frmSplash: shown topmost, without taking the focus, while the program starts;
// the periodic timer adds a dot per tick, and Space pauses a running start-up.
#pragma once
#include <QWidget>

class QLabel;
class QPushButton;

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    SplashWindow();
    ~SplashWindow() override;
    QLabel* picLogo = nullptr;
    QLabel* lblProductName = nullptr;
    QLabel* lblCompany = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    // "Не чекати": shown only while the start waits for another process.
    QPushButton* cmdGoOn = nullptr;
    // One timer tick: a dot more, and the status text when it changed.
    void Animate();
    // The start waits: text in Label1 and the go-on button shown, until EndWait.
    void ShowWait(const QString& text);
    void EndWait();
    // Whether the go-on button was clicked (or the splash closed) during the wait.
    bool goOnAsked() const { return goOnAsked_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool goOnAsked_ = false;
};

// The version line of the splash and About windows: "Версія " and the program version.
QString AboutVersionText();
// The program version, "major.minor.revision".
QString ProgramVersion();

// Shows the splash window (not modal); answers it.
SplashWindow* ShowSplash();
// Unloads the splash window when it is still loaded.
void UnloadSplash();
// The splash window while it is loaded; null otherwise.
SplashWindow* CurrentSplash();
