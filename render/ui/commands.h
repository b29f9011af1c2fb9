// The windows of map rendering that the main menu opens: the picture drawing
// properties dialog (frmPicPro) of "Властивості зображення" (Ctrl+I, toolbar
// button 14) and "Нова картинка" (toolbar button 11).
#pragma once

// Registers frmPicPro with the window registry (the two File commands show it by
// name) and binds the world map to the map properties window's button.
void RegisterRenderCommands();

// Binds what the picture windows' keys reach (picture/keys.h): unit selections,
// the overlays, the object editor's adding flag and the cursor read-out.
// RegisterRenderCommands calls it.
void BindPictureKeyServices();

// The 3-D view's next drawing goes into a new picture (the dialog's 3-D button).
void MarkView3DNewPicture();
// The render folder's part of a program's binding: the keep dialog, the drawing
// services and the render commands.
void BindRender();
