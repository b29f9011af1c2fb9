// Start-up settings of the picture subsystem. Header-only.
#pragma once
#include <QtGlobal>

// Options of saved PNG pictures.
struct PicSaveOptionsRecord {
    quint8 PngTransparency = 0;   // opacity of palette entries that are not transparent
    bool PngWhiteTrans = false;   // near-white is transparent
    bool PngOptPallette = false;  // optimise the palette
};
inline PicSaveOptionsRecord PicSaveOptions;

// This folder's rows of the program's settings table (picture/settings.cpp).
#include <vector>
struct SettingRow;
void AddPictureSettings(std::vector<SettingRow>& rows);
