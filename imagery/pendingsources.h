// The merge dialog's sources that are not built yet: each records its call in
// PendingSourceCalls() and merges nothing. A source that is built replaces its
// stand-in here (and the declaration moves to the source's own header).
#pragma once
#include <QStringList>
#include <cstdint>

class PicDoc;

// The land-cover picture, with its legend at legendPosition (0 none, 1..4 corners).
void DrawLandCoverMap(int16_t mode, PicDoc* target, int16_t legendPosition);

// The calls the stand-ins received, as "Name(arg, …)" with the target as "target"
// (or "other" for another picture).
QStringList& PendingSourceCalls();
