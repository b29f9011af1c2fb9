// The editing rules of the unit properties window, on the model alone: names,
// flags and style bits, the sample's placement, search, clear and the restore point.
#pragma once

#include "network/netmodel.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace unitedit {

// The stored form of a typed name: trimmed, then cut or blank-padded to 20.
QString StoredName(const QString& typed);
// Flags after the "active" box: ticked sets bit 0; unticked keeps bits 1 to 11.
int16_t ActiveFlags(int16_t flags, bool ticked);
// Label alignment of a style byte: bits 1 to 3, held to 0..2.
int Alignment(uint8_t style);
// Style after choosing alignment option i: bits 0 and 7 kept, alignment i.
uint8_t OptionStyle(uint8_t style, int i);
// Style with bit (0 or 7) set or cleared.
uint8_t StyleBit(uint8_t style, int bit, bool on);
// Left edge of the sample label for the reference line x, the alignment and the
// label width: centred (0), starting at the line (1) or ending at it (2).
int SampleLeft(int reference, int alignment, int width);

// Entries whose lower-cased text contains the lower-cased search text (a plain
// substring test; the empty text matches all).
std::vector<bool> SearchEntries(const QStringList& entries, const QString& text);

// The question of the clear command: caption, CR LF, each selected name + TAB.
QString ClearQuestion(const QString& caption, const std::vector<int>& units);
// Blanks a unit: name, colours, flags 1, position and elevation 0, style and lock
// 0, empty note, icon byte 0, and no membership in any net. The other (net, unit)
// tables are kept.
void ClearUnit(int unit);

// A copy of one unit's record, icon byte and note, to undo the edits made on it.
struct RestorePoint {
    int unit = 0;          // 0 while none is held
    UnitRecord record;
    uint8_t icon = 0;
    QString note;
    // Copies unit u; nothing (and no point held) when u is not a unit.
    void Take(int u);
    // Writes the copy back when current is the unit held; answers whether it did.
    bool Apply(int current) const;
    void Drop() { *this = RestorePoint{}; }
};

// The note as the note editor gives it back. A text box shows every line break of
// a note (CR LF, a lone CR, a lone LF) as one paragraph break and has no way to
// tell them apart again, so the stored characters are kept wherever the box's text
// (shown: as loaded, edited: at OK, both raw: breaks as U+2029, no-break spaces as
// they are) did not change: the unchanged lead and tail of the note come from the
// note itself, and only the part typed in between is read from the box, its breaks
// (paragraph or line separators) as CR LF and everything else as typed.
QString NoteFromEditor(const QString& note, const QString& shown, const QString& edited);

}  // namespace unitedit
