// The project as a whole: a fresh project, loading and saving a project file,
// the project's file names and the default map size.
#pragma once

#include "network/settings_vars.h"   // NetFileName, HomePosition
#include "network/settings_vars.h"     // ObjectEditorState

#include <QString>

#include <cstdint>

// Companion names of the current project: its path with the last three
// characters replaced by "cov" and by "txt".
extern QString CoverageFileName;
extern QString CoverageTextName;
// New, opened and saved projects also set the objects folder
// (ObjectEditorState.ObjectDrive) from the project's folder.
// The current folder at the first NewProject; projects started from the menu are
// named and made current in it.
extern QString ProjectFolder;
// Numbers the projects started from the menu (net1.net, net2.net, ...).
extern int16_t ProjectCounter;

// Puts the program into the state of a fresh, unsaved project. At start-up
// (fromMenu false) the network tables are made for 25 nets, 50 units and 25
// systems and the project is "default.net"; from the menu the tables were just
// made by the new network dialog and the project is named netN.net in
// ProjectFolder. When memory cannot hold the new map's grids the
// not-enough-memory message says so and the map there was stays (its grids,
// record and file name); the rest of the project is made.
void NewProject(bool fromMenu);
// Whether map is only the name a new project gives its map ("default.map",
// "net<N>.map", no folder): a map never saved nor opened.
bool NamesNoMapOfItsOwn(const QString& map);

// Default grid size in pixels from the main window and its docked panels: at
// least 400 wide and 200 high.
int32_t DefaultMapWidth();
int32_t DefaultMapHeight();

// Replaces the project in memory by the one in a ".net" file or a CSV project
// set (a ".csv" main file), remembers it as the current and last project, clears
// NetModified and makes it visible (map centred on the units, the project's map
// file and pictures opened, the nets drawn). A picture of the project that no
// window can show (its file away or damaged) stays in the project: saves write
// it in its place until another project is made or opened. No offer to save what is open: the
// start-up and the batch runs load over nothing unsaved.
//
// All or nothing: the file is read whole into a model of its own, with the open
// project set aside and back before anything is said, and replaces the open one
// only when the whole file was read. A load that fails (a damaged file, counts
// the file or memory cannot hold, a set that stops, a screen whose map grid
// memory cannot hold) says why, where there is something
// to say, and leaves the open project exactly as it was: its tables, names, file
// name, map, windows, the recent list and NetModified. A missing file is said; a
// path that does not end in ".net" or ".csv" loads nothing, silently.
void LoadNetFile(QString path);

// The project's pictures that no window shows because they could not be read
// at the open, as the project names them; NewProject and each load start the
// list again. Forget drops them (a test starting from a clean project).
QStringList KeptProjectPictures();
void ForgetKeptProjectPictures();

// Opening a project over the open one (the open dialog, the recent list): as
// LoadNetFile, with the offer to save the open work (NetServices.CleanNet: the
// save list, then the open project's windows closed) made only once the file was
// read whole. A refused file never reaches the offer; a cancelled offer (or a save
// in it that failed) drops the project read. True when the project was opened.
bool OpenNetFile(QString path);

// Writes the project to a ".net" path, or as a CSV project set to a ".csv" path
// after asking for the separator (NetServices.AskCsvSeparator; a cancel sets
// RunLevel to 0 and writes nothing), and makes it the current and last project.
// Every file goes through a temporary file, so a failed save keeps the old files.
// A file name the project stores with a letter code page 1251 lacks holds back
// no save: it is stored as StoredFileName gives it and told once while the
// program runs (the program's own clutter table is not told). True when the
// project was written; false after a cancel or a failure (said in one message,
// the file and the reason; the project's name and NetModified as they were).
bool SaveNetFile(QString path);
