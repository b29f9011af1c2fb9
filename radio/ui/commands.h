// The radio link window's place in the program: its window factory, the main
// window's command "mnuRadioLink_Click" (menu "Радіо &канал", F2, toolbar button
// 42), the picture the link details draw into, and the closer that opening a
// top-level menu runs.
#pragma once

void RegisterRadioCommands();
// The main window's timer: the window is visible, and its redraw (menu2_Click(1)).
bool LinkWindowVisible();
void RefreshLinkWindow();
// A Ctrl-click on the labels of two units: they become unit A and unit B of
// PlotUnits and of the window's unit lists (their choice runs as a user's), and
// the window shows. Units outside the project are passed over.
void ShowLinkWindowForUnits(int unitA, int unitB);
// The radio folder's part of a program's binding: the path profile, the S-meter
// readings, the net links and the radio link window.
void BindRadio();
