// The keys of a picture window: every key pressed while the window, its frame or
// one of its controls (usually the drawing area) has the focus goes to PictureKeyDown
// (picture/keys.h) as a virtual-key code with its shift bits.
#pragma once

class frmPic;

// Makes the window see its keys; called once by the window when it is made.
void InstallPictureKeys(frmPic* window);
