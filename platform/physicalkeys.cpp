#include "platform/physicalkeys.h"

#include <QChar>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QObject>

#include <array>

namespace {

// The keys of the main block by their X key code (evdev code + 8), with what the
// "us" group gives without and with Shift.
struct KeyRow {
    quint8 code;
    char plain, shifted;
};
constexpr std::array<KeyRow, 47> kMainBlock{{
    {10, '1', '!'}, {11, '2', '@'}, {12, '3', '#'}, {13, '4', '$'}, {14, '5', '%'},  {15, '6', '^'},
    {16, '7', '&'}, {17, '8', '*'}, {18, '9', '('}, {19, '0', ')'}, {20, '-', '_'},  {21, '=', '+'},
    {24, 'Q', 'Q'}, {25, 'W', 'W'}, {26, 'E', 'E'}, {27, 'R', 'R'}, {28, 'T', 'T'},  {29, 'Y', 'Y'},
    {30, 'U', 'U'}, {31, 'I', 'I'}, {32, 'O', 'O'}, {33, 'P', 'P'}, {34, '[', '{'},  {35, ']', '}'},
    {38, 'A', 'A'}, {39, 'S', 'S'}, {40, 'D', 'D'}, {41, 'F', 'F'}, {42, 'G', 'G'},  {43, 'H', 'H'},
    {44, 'J', 'J'}, {45, 'K', 'K'}, {46, 'L', 'L'}, {47, ';', ':'}, {48, '\'', '"'}, {49, '`', '~'},
    {51, '\\', '|'}, {52, 'Z', 'Z'}, {53, 'X', 'X'}, {54, 'C', 'C'}, {55, 'V', 'V'}, {56, 'B', 'B'},
    {57, 'N', 'N'}, {58, 'M', 'M'}, {59, ',', '<'}, {60, '.', '>'}, {61, '/', '?'},
}};

// The Cyrillic letters of the Ukrainian layout (and the Russian ones it holds on
// its third level) by their lower-case keysym, with the key code of their key.
struct LetterRow {
    quint16 keysym;
    quint8 code;
};
constexpr std::array<LetterRow, 38> kCyrillicLetters{{
    {0x6ca, 24}, {0x6c3, 25}, {0x6d5, 26}, {0x6cb, 27}, {0x6c5, 28}, {0x6ce, 29}, {0x6c7, 30}, {0x6db, 31},
    {0x6dd, 32}, {0x6da, 33}, {0x6c8, 34}, {0x6a7, 35}, {0x6df, 35},   // й ц у к е н г ш щ з х ї ъ
    {0x6c6, 38}, {0x6a6, 39}, {0x6d9, 39}, {0x6d7, 40}, {0x6c1, 41}, {0x6d0, 42}, {0x6d2, 43}, {0x6cf, 44},
    {0x6cc, 45}, {0x6c4, 46}, {0x6d6, 47}, {0x6a4, 48}, {0x6dc, 48},   // ф і ы в а п р о л д ж є э
    {0x6a3, 49}, {0x6ad, 51},                                         // ё ґ
    {0x6d1, 52}, {0x6de, 53}, {0x6d3, 54}, {0x6cd, 55}, {0x6c9, 56}, {0x6d4, 57}, {0x6d8, 58}, {0x6c2, 59},
    {0x6c0, 60},                                                      // я ч с м и т ь б ю
    {0x6b0, 12},                                                      // № (numerosign) on the 3 key
}};

int VirtualKeyOfLatin(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
        return c;
    switch (c) {
    case '-': return 189;
    case '=': return 187;
    case ',': return 188;
    case '.': return 190;
    case ';': return 186;
    case '/': return 191;
    case '`': return 192;
    case '[': return 219;
    case '\\': return 220;
    case ']': return 221;
    case '\'': return 222;
    default: return 0;
    }
}

PhysicalKey KeyOfRow(const KeyRow& r)
{
    return {VirtualKeyOfLatin(r.plain), int(uchar(r.plain)), int(uchar(r.shifted))};
}

const KeyRow* RowOfCode(quint32 code)
{
    for (const KeyRow& r : kMainBlock)
        if (r.code == code)
            return &r;
    return nullptr;
}

bool IsAsciiKey(int qtKey)
{
    return qtKey >= 0x20 && qtKey <= 0x7e;
}

class LatinShortcutKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The press reaches the focus widget only after no shortcut took its key.
        if (e->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const int latin = LatinShortcutKeyOf(*k);
        if (latin == 0)
            return false;
        // Sent, not posted: it tries the shortcuts with the Latin key first and
        // then goes where the key went, so that one key press acts once.
        QKeyEvent asLatin(k->type(), latin, k->modifiers(), k->nativeScanCode(), k->nativeVirtualKey(),
                          k->nativeModifiers(), k->text(), k->isAutoRepeat(), k->count(), k->device());
        asLatin.setTimestamp(k->timestamp());
        QCoreApplication::sendEvent(watched, &asLatin);
        return true;
    }
};

}  // namespace

int VirtualKeyOfUsCharacter(int ch)
{
    for (const KeyRow& r : kMainBlock)
        if (ch > 0 && (ch == r.plain || ch == r.shifted))
            return VirtualKeyOfLatin(r.plain);
    return 0;
}

PhysicalKey PhysicalKeyOf(quint32 nativeScanCode, quint32 nativeKeysym)
{
    if (const KeyRow* r = RowOfCode(nativeScanCode))
        return KeyOfRow(*r);
    quint32 sym = nativeKeysym;
    if (sym >= 0x6e0 && sym <= 0x6ff)
        sym -= 0x20;   // the capitals of the Cyrillic block
    else if (sym >= 0x6b1 && sym <= 0x6bf)
        sym -= 0x10;   // and of the Ukrainian letters (0x6b0 is "№")
    for (const LetterRow& l : kCyrillicLetters)
        if (l.keysym == sym)
            if (const KeyRow* r = RowOfCode(l.code))
                return KeyOfRow(*r);
    return {};
}

bool IsNonLatinKey(int qtKey, quint32 keysym)
{
    // The keysym blocks of other scripts: Katakana, Arabic, Cyrillic (with "№"),
    // Greek; Hebrew, Thai, Korean.
    if ((keysym >= 0x4a1 && keysym <= 0x7ff) || (keysym >= 0xcdf && keysym <= 0xeff))
        return true;
    // ASCII and Latin-1 (what "de" or "fr" give without AltGr; the toolkit's key
    // of "µ" is a Greek capital), and keys without a character (the toolkit's
    // named keys, the dead keys).
    if ((keysym >= 0x20 && keysym <= 0xff) || qtKey <= 0xff || qtKey > 0x10ffff)
        return false;
    return QChar::script(char32_t(qtKey)) != QChar::Script_Latin;
}

PhysicalKey PhysicalKeyOf(const QKeyEvent& e)
{
    return PhysicalKeyOf(e.nativeScanCode(), e.nativeVirtualKey());
}

int LatinShortcutKeyOf(const QKeyEvent& e)
{
    if (!(e.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) || (e.modifiers() & Qt::KeypadModifier))
        return 0;
    if (IsAsciiKey(e.key()) || !IsNonLatinKey(e.key(), e.nativeVirtualKey()))
        return 0;
    const PhysicalKey p = PhysicalKeyOf(e);
    const int latin = (e.modifiers() & Qt::ShiftModifier) ? p.latinShifted : p.latinKey;
    return latin != e.key() ? latin : 0;
}

void InstallLatinShortcutKeys(QCoreApplication* app)
{
    if (!app)
        return;
    static const char* const kName = "LatinShortcutKeys";
    if (app->findChild<LatinShortcutKeys*>(QLatin1String(kName), Qt::FindDirectChildrenOnly))
        return;
    auto* filter = new LatinShortcutKeys(app);
    filter->setObjectName(QLatin1String(kName));
    app->installEventFilter(filter);
}
