// The recent projects list: the eight project files used last, most recent first.
#pragma once
#include "platform/hookslot.h"
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

inline constexpr int kRecentCount = 8;
// Index 0 is the most recent; an empty text is a free entry. Paths keep their case.
extern std::array<QString, kRecentCount> RecentNets;

// Puts path (trimmed, its case kept; written back to the caller) at the top. An
// entry with the same file name (compared without case) is moved, not doubled.
// Then refreshes the menu items and the caption through RecentRefreshHook.
void AddRecentFile(QString& path);

// Refreshes the menu items and the caption (the current project's name) through
// RecentRefreshHook without changing the list: a new project, never saved, is
// named in the caption but is no recent project.
void ShowRecentList();

// Menu item i's caption: "&", i + 1, " " and the file name of entry i; empty for
// a free entry (the item is hidden).
QString RecentMenuText(int i);
// The main window's caption: "../", the file name of NetFileName, " - ", AppTitle;
// AppTitle alone when there is no file name.
QString RecentCaptionText(const QString& netFileName, const QString& appTitle);

// Set by the main window: shows item i with texts[i] (hidden when empty) and sets
// the caption. Called by AddRecentFile with the eight menu texts and the caption.
inline Hook<void(const QStringList& menuTexts, const QString& caption)> RecentRefreshHook{"RecentRefreshHook"};
// The title used in the caption while the UI layer has not set one.
inline QString RecentAppTitle = QStringLiteral("Orvanta");

// Start-up: for i from 7 down to 0 adds "Previous"+i when a file of that name exists.
void ReadRecentProjects();
// Closing: writes the eight entries back under "Previous0".."Previous7".
void SaveRecentProjects();
// Whether entry i equals the current project (compared without case), as the
// menu's reopen command tests it.
bool RecentIsCurrent(int i, const QString& netFileName);
