// The program folder: the executables, the engine library and the program data.
#pragma once
#include <QString>

// The program folder ("Folder" in the settings defaults), without trailing "/".
// Defaults to the executable's folder; tests set it.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);

// The path viewer's file name in the program folder.
inline constexpr const char* kPathViewerProgram = "ovxprofukr";
