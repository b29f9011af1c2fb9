// The main window's way to map merging.
#pragma once

// Binds operation 10's progress total to the merge target's height, registers the
// merge dialog "frmMerge" (Edit > "&Об’єднати зображення...", F7, toolbar button
// 19) and lets the map properties window open it after drawing a map.
void RegisterImageryCommands();
