// Conversion of a PNG file into a JPEG file.
#pragma once
#include <QString>

// Loads pngPath as a PNG; when it loads, writes it as a 24-bit JPEG (good quality)
// under jpegPath and removes the PNG. Both paths may name the same file: the PNG is
// then replaced by a JPEG of the same name. Answers whether the JPEG was written.
// A file that is not a PNG answers false and is left alone; so is the PNG when the
// JPEG cannot be written.
bool PngToJpeg(const QString& pngPath, const QString& jpegPath);
