// The picture folder's part of a program's binding: the picture windows and their
// operations, the PNG option dialog, the full-screen view, the georeferencing dialog and the main window's side of the picture windows.
#pragma once

void BindPicture();
