// The main window's rows of the program's settings table: values the close hands
// over from the window (placement, the toolbar selection, the automatic redraw).
// Start-up reads them while it builds the window (shell/mainwindow.cpp).
#include "runtime/settingstable.h"
#include "shell/closing.h"

void AddShellSettings(SettingRows& rows)
{
    // Placement in twips; "0" for all four when the window is maximised or minimised.
    auto placement = [](float MainPlacement::*field) {
        return [field] {
            const MainPlacement& p = ClosingWindow.placement;
            return p.normal ? SettingText(p.*field) : QStringLiteral("0");
        };
    };
    rows.push_back(WriteOnlySetting(QStringLiteral("MainLeft"), placement(&MainPlacement::left)).Write(1));
    rows.push_back(WriteOnlySetting(QStringLiteral("MainTop"), placement(&MainPlacement::top)).Write(2));
    rows.push_back(WriteOnlySetting(QStringLiteral("MainWidth"), placement(&MainPlacement::width)).Write(3));
    rows.push_back(WriteOnlySetting(QStringLiteral("MainHeight"), placement(&MainPlacement::height)).Write(4));
    rows.push_back(WriteOnlySetting(QStringLiteral("NetAutoRedraw"),
                                    [] { return SettingText(ClosingWindow.netAutoRedraw); })
                       .Write(55));
    rows.push_back(WriteOnlySetting(QStringLiteral("ActBut"), [] { return ClosingWindow.actBut; }).Write(67));
}
