// The common dialogs of the main program: open and save a file, pick a colour,
// choose the drawing font, browse for a folder. Each goes through the prompt sink
// (platform/promptsink.h), so tests answer them without a screen.
#pragma once
#include <QString>
#include <functional>
#include <QtGlobal>

class QWidget;

// The custom colours handed to every colour dialog, kept for the run. When entry 0
// is 0 (black) at the start of PickColor, all 16 become the grey ramp
// 16 * (k + 1) - 1.
extern quint32 CustomColors[16];

// Classic RGB value (red in the low byte) and back.
inline quint32 RgbValue(int r, int g, int b)
{
    return quint32(r & 255) | (quint32(g & 255) << 8) | (quint32(b & 255) << 16);
}

// The open dialog: starts in the folder of initialPath (the current directory when
// it has none), with its file name only when that file exists. Answers the chosen
// full path, or "" on cancel. The name chosen need not exist (a log file still to
// be made): a caller that needs an existing file checks it.
QString ShowOpenDialog(QWidget* owner, const QString& initialPath, const QString& filterDescription,
                       const QString& filterPattern, const QString& title,
                       const QString& defaultExtension);
// The save dialog: proposes initialPath, asks before replacing an existing file, and
// after OK makes the chosen file's folder the current directory. askBeforeReplacing,
// when given, says for which chosen files the dialog asks (a writer that asks
// itself, as the picture writer does about a companion, is asked once only).
QString ShowSaveDialog(QWidget* owner, const QString& initialPath, const QString& filterDescription,
                       const QString& filterPattern, const QString& title,
                       const QString& defaultExtension,
                       const std::function<bool(const QString&)>& askBeforeReplacing = {});
// The colour dialog with the custom colours; answers the chosen colour, or current
// on cancel (classic RGB values).
quint32 PickColor(QWidget* owner, quint32 current);
// The font dialog on DrawFont (shell/settings_vars.h): a name is cut to 31
// characters; OK sets name, size, bold (weight above 550) and italic.
void ChooseDrawFont(QWidget* owner);
// The folder dialog, opening on initialFolder when it exists. Answers the chosen
// folder, or "" on cancel. flags are passed through (0 or 0x40).
QString BrowseForFolder(QWidget* owner, const QString& title, int flags, const QString& initialFolder);
