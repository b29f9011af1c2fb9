/*
 * Works out what the unit window stores and shows, without touching a widget. The small functions
 * turn a typed name, a tick or an option into the stored value and leave the storing to the
 * caller, while ClearUnit and RestorePoint::Apply write the global unit tables themselves. A
 * restore point has to be taken before the edits it should undo. NoteFromEditor merges the text of
 * the note box into the stored note.
 */
#include "editors/units/unitedit.h"

#include <algorithm>
#include <cmath>

namespace unitedit {

QString StoredName(const QString& typed)
{
    return HeldName(typed.trimmed(), kUnitNameLength);
}

int16_t ActiveFlags(int16_t flags, bool ticked)
{
    // Unticking also drops bits 12 to 15, which ticking keeps: 0x1005 becomes 0x0004 unticked, and
    // 0x1004 becomes 0x1005 ticked.
    return ticked ? int16_t(flags | 1) : int16_t(flags & 0xFFE);
}

int Alignment(uint8_t style)
{
    // Three bits can hold up to 7; 3 to 7 are read as 2.
    return std::clamp((style >> 1) & 7, 0, 2);
}

uint8_t OptionStyle(uint8_t style, int i)
{
    // Bits 4 to 6 are cleared along with the old alignment: 0xF3 with option 1 gives 0x83. i is
    // not checked and must be 0 to 2.
    return uint8_t((style & 0x81) + 2 * i);
}

uint8_t StyleBit(uint8_t style, int bit, bool on)
{
    const int mask = 1 << bit;
    return uint8_t(on ? (style | mask) : (style & ~mask));
}

int SampleLeft(int reference, int alignment, int width)
{
    const int b = alignment == 2 ? -1 : alignment;
    return int(std::lround(reference + (b - 1) / 2.0 * width));
}

std::vector<bool> SearchEntries(const QStringList& entries, const QString& text)
{
    const QString s = text.toLower();
    std::vector<bool> out;
    out.reserve(size_t(entries.size()));
    for (const QString& e : entries)
        out.push_back(e.toLower().contains(s, Qt::CaseSensitive));
    return out;
}

QString ClearQuestion(const QString& caption, const std::vector<int>& units)
{
    QString list;
    for (int u : units)
        if (Units.InBounds(u))
            list += Units(u).name.trimmed() + QLatin1Char('\t');
    return caption + QStringLiteral("\r\n") + list;
}

void ClearUnit(int unit)
{
    if (!Units.InBounds(unit))
        return;
    UnitRecord& u = Units(unit);
    // Blanks at full length keep the stored form of a name; trimmed it is empty, so the sort puts
    // the unit last.
    u.name = QString(kUnitNameLength, QLatin1Char(' '));
    u.forecolor = kWhiteRgb;
    u.backcolor = 0;
    u.flags = 1;
    u.lon = u.lat = u.elevation = 0;
    u.style = 0;
    u.locked = 0;
    if (UnitNote.InBounds(unit))
        UnitNote(unit).clear();
    if (UnitIcon.InBounds(unit))
        UnitIcon(unit) = 0;
    for (int n = 1; n <= NetMember.UpperNet(); ++n)
        if (NetMember.InBounds(n, unit))
            NetMember(n, unit) = 0;
}

void RestorePoint::Take(int u)
{
    if (!Units.InBounds(u)) {
        // A failed Take also drops the point held before, so Apply cannot bring back an older unit
        // by mistake.
        Drop();
        return;
    }
    unit = u;
    record = Units(u);
    icon = UnitIcon.Get(u, 0);
    note = UnitNote.Get(u);
}

bool RestorePoint::Apply(int current) const
{
    // The copy goes back only onto its own unit. It stays held afterwards, so it can be applied
    // again.
    if (unit == 0 || current != unit || !Units.InBounds(unit))
        return false;
    Units(unit) = record;
    if (UnitIcon.InBounds(unit))
        UnitIcon(unit) = icon;
    if (UnitNote.InBounds(unit))
        UnitNote(unit) = note;
    return true;
}

namespace {

// A character the text box turns into a paragraph break.
bool BreaksLine(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator
           || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

// Typed text into the note's form: each paragraph or line break becomes CR LF.
QString TypedNoteText(QString text)
{
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text;
}

}  // namespace

QString NoteFromEditor(const QString& note, const QString& shown, const QString& edited)
{
    if (edited == shown)
        return note;
    // Where each character of the box starts in the note: one per character, one
    // per line break (CR LF counts as one).
    std::vector<qsizetype> start;
    QString expected;
    // For the note a, CR LF, b the starts are 0, 1, 3 and the text expected in the box has three
    // characters.
    for (qsizetype i = 0; i < note.size(); ++i) {
        start.push_back(i);
        const QChar c = note[i];
        if (BreaksLine(c)) {
            if (c == QLatin1Char('\r') && i + 1 < note.size() && note[i + 1] == QLatin1Char('\n'))
                ++i;
            expected += QChar::ParagraphSeparator;
        } else {
            expected += c;
        }
    }
    // The end position is needed when the lead covers the whole text or the tail is empty.
    start.push_back(note.size());
    // A box that showed the note otherwise than expected: all of it as typed.
    if (expected != shown)
        return TypedNoteText(edited);
    const qsizetype most = std::min(shown.size(), edited.size());
    qsizetype lead = 0;
    while (lead < most && shown[lead] == edited[lead])
        ++lead;
    // The tail may not reach into the lead, or repeated characters would count twice: from "aa" to
    // "aaa" the lead is 2, the tail 0, and one "a" is read as typed.
    qsizetype tail = 0;
    while (tail < most - lead && shown[shown.size() - 1 - tail] == edited[edited.size() - 1 - tail])
        ++tail;
    const qsizetype tailStart = start[size_t(shown.size() - tail)];
    // Typing X after the a of a, CR LF, b gives lead 1 and tail 2, so the stored CR LF comes from
    // the note and only X from the box.
    return note.left(start[size_t(lead)]) + TypedNoteText(edited.mid(lead, edited.size() - lead - tail))
           + note.mid(tailStart);
}

}  // namespace unitedit
