// frmAbout: the modal about window of the Help menu.
#pragma once
#include <QDialog>
#include <QAbstractButton>
#include <QLabel>

// A link label: pressing turns it red, a click opens its address.
class AboutLinkLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

class AboutWindow : public QDialog {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* owner);
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDescription = nullptr;
    AboutLinkLabel* Label1 = nullptr;
    AboutLinkLabel* Label2 = nullptr;
    QAbstractButton* cmdOK = nullptr;
    // The click on a link label: minimise the main window, open the address, close.
    void LinkClick(AboutLinkLabel* label);
};

// The maker's English web page.
inline constexpr const char* MakerWebPage = "https://orvanta.org/en/";

// Opens the about window modally, owned by owner.
void ShowAboutWindow(QWidget* owner);
