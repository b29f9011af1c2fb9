// Keys by the physical key. The program's keys (the menu's Ctrl+O, the S key that
// slows an operation, Ctrl+A in the member list) name the key, not its character:
// with the Ukrainian group active the O key still is Ctrl+O although it types "щ".
// The key is found from the native fields of the event the window system delivers:
// the key code (on X and Wayland the evdev code + 8, as the X server numbers the
// keys) or, when that names no key of the main block, the keysym of a Cyrillic
// letter at its place in the Ukrainian layout.
//
// One table serves both users: the classic virtual-key code of a key (letters
// 65-90, digits 48-57, "-" 189, "=" 187, "," 188, "." 190, and the punctuation
// keys ";" 186, "/" 191, "`" 192, "[" 219, "\\" 220, "]" 221, "'" 222) and the Latin
// key the same key gives in the "us" group, which the shortcut keys use.
//
// The physical key stands in only for a key whose character is of another script
// (Cyrillic, Greek, ...): under a Latin layout ("us", "de", "fr") a key is what
// its character says, "ß" and "é" included.
#pragma once
#include <QtGlobal>

class QCoreApplication;
class QKeyEvent;

struct PhysicalKey {
    int virtualKey = 0;   // 0 for an unknown key
    int latinKey = 0;     // Qt key without Shift in the "us" group; 0 for an unknown key
    int latinShifted = 0; // Qt key with Shift
};

// The key behind a native key code (X numbering) or, failing that, a keysym; a
// PhysicalKey of zeros when neither names a key of the main block.
PhysicalKey PhysicalKeyOf(quint32 nativeScanCode, quint32 nativeKeysym);
PhysicalKey PhysicalKeyOf(const QKeyEvent& e);

// The virtual-key code of the main block's key that gives ch (ASCII) in the
// "us" group, with Shift or without: "!" gives the 1 key's 49, ":" the ";"
// key's 186; 0 for a character no such key gives (the space among them).
int VirtualKeyOfUsCharacter(int ch);

// Whether a key gives a character of a script other than Latin: a keysym of the
// Cyrillic (with "№"), Greek or another non-Latin block, or a character above
// Latin-1 that is not a Latin letter ("₴"). ASCII, Latin-1 ("ß", "é", "§") and
// keys without a character are Latin.
bool IsNonLatinKey(int qtKey, quint32 keysym);

// The Latin key a key event stands for, when it carries Ctrl or Alt and its key is
// not Latin (a Cyrillic letter, "№"); 0 otherwise. Shift picks the
// shifted Latin key, as the "us" group gives it.
int LatinShortcutKeyOf(const QKeyEvent& e);

// An application event filter: a key press with Ctrl or Alt whose key is a
// non-Latin character and which no shortcut took goes on as the Latin key of the
// same physical key (its text unchanged), so that the menu shortcuts and the
// windows' Ctrl+letter keys act in every layout. Keys without Ctrl or Alt, and keys
// already Latin, pass untouched. Installed once per application.
void InstallLatinShortcutKeys(QCoreApplication* app);
