// The wiring of the picture windows' mouse tools, unit labels and elevation grid
// view to the main window and the windows above the pictures.
#pragma once

// Fills PictureMouseHooks (cursor read-out, "Координати миші", the main
// window's client area, the map properties, radio link and unit properties
// windows), the timer's hiding of the information labels, and registers the
// grid view with the window registry.
void BindPictureMouseTools();
