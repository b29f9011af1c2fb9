// frmDebug "Багатоканальний монітор": a modeless tool window with one list that shows,
// for every unit, the last UDP position line received for it and the number of such
// lines; line 0 shows the last line not addressed to a unit. It clears MonitorOpen
// when it closes and keeps its place and size in twips.
#pragma once

#include <QWidget>
#include <vector>

class QListWidget;

class frmDebug : public QWidget {
    Q_OBJECT
public:
    explicit frmDebug(QWidget* owner = nullptr);

    // One more line for a unit (0: not addressed to a unit): the line shows the text
    // and the count modulo 2^20. Nothing for a unit without a line, or before loading
    // has finished.
    void change(int unit, const QString& text);

    QListWidget* List1 = nullptr;
    std::vector<qint32> MonitorCount;
    bool MonitorLoaded = false;

    // The designed place and size, in twips.
    static constexpr int kDesignLeft = 1200, kDesignTop = 1200, kDesignWidth = 9000, kDesignHeight = 4200;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Esc closes the window, as it closes the dialogs.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Form_Load();
    double Tpp() const;
};
