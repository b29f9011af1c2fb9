// Keys by the physical key: the codes of key events as the X server delivers them
// with the layouts "ua,us", in both groups, and the Latin key an event with Ctrl
// stands for. The keymap itself is the oracle: it is compiled from the system's
// keyboard data with the keyboard library the toolkit uses on X and Wayland, and
// every key of the main block is pressed in both groups.
#include "picture/keys.h"
#include "platform/physicalkeys.h"
#include "testing/xkbkeymap.h"
#include "testing/xkeystroke.h"

#include <gtest/gtest.h>

#include <QChar>
#include <QKeyEvent>
#include <QString>

#include <string>


namespace {

TEST(PhysicalKeyCodes, StrokesOfBothGroupsGiveTheCodesOfTheirKeys)
{
    struct Case {
        XKeyStroke stroke;
        int code;
    };
    const Case cases[] = {
        {xkeys::SLatin(), 83},
        {xkeys::SUkrainian(), 83},
        {xkeys::ShiftSUkrainian(), 83},
        {xkeys::AUkrainian(), 65},
        {xkeys::CtrlOLatin(), 79},
        {xkeys::CtrlOUkrainianXcb(), 79},
        {xkeys::CtrlOUkrainianLetter(), 79},
        {xkeys::CtrlOSpareCode(), 79},   // no key at code 8: the keysym names the key
        // "," and "." of the Latin group are "б" and "ю" in the Ukrainian one, which
        // has its "." and "," on the "/" key.
        {{"б", 0x411, Qt::NoModifier, QStringLiteral("б"), 59, 0x6c2, 0}, 188},
        {{"Shift+Ю", 0x42e, Qt::ShiftModifier, QStringLiteral("Ю"), 60, 0x6e0, 1}, 190},
        {{", us", 0x2c, Qt::NoModifier, QStringLiteral(","), 59, 0x2c, 0x2000}, 188},
        {{". on the / key, ua", 0x2e, Qt::NoModifier, QStringLiteral("."), 61, 0x2e, 0}, 190},
        {{"=, ua", 0x3d, Qt::NoModifier, QStringLiteral("="), 21, 0x3d, 0}, 187},
        {{"Shift+3 № , ua", 0x2116, Qt::ShiftModifier, QStringLiteral("№"), 12, 0x6b0, 1}, 51},
        {{"Shift+2 \", ua", 0x22, Qt::ShiftModifier, QStringLiteral("\""), 11, 0x22, 1}, 50},
        // The letters on the punctuation keys give those keys' codes.
        {{"ґ", 0x490, Qt::NoModifier, QStringLiteral("ґ"), 51, 0x6ad, 0}, 220},   // "\"
        {{"х", 0x425, Qt::NoModifier, QStringLiteral("х"), 34, 0x6c8, 0}, 219},   // "["
        // A punctuation character gives the code of its key, never a digit's: the
        // apostrophe left of 1 in the Ukrainian group, and in the Latin one "'",
        // ";", "?" and "\"", which once gave 51, 52, 55 and 50.
        {{"' left of 1, ua", 0x27, Qt::ControlModifier, QStringLiteral("'"), 49, 0x27, 4}, 192},
        {{"Ctrl+', us", 0x27, Qt::ControlModifier, QString(), 48, 0x27, 0x2004}, 222},
        {{"Ctrl+;, us", 0x3b, Qt::ControlModifier, QString(), 47, 0x3b, 0x2004}, 186},
        {{"Ctrl+Shift+/ ?, us", 0x3f, Qt::ControlModifier | Qt::ShiftModifier, QString(), 61, 0x3f, 0x2005}, 191},
        {{"Ctrl+Shift+' \", us", 0x22, Qt::ControlModifier | Qt::ShiftModifier, QString(), 48, 0x22, 0x2005}, 222},
        {{"Ctrl+Shift+6 :, ua", 0x3a, Qt::ControlModifier | Qt::ShiftModifier, QString(), 15, 0x3a, 5}, 54},
        // An event without the native key (a synthetic one) is read as "us" has it.
        {{"? without its key", 0x3f, Qt::ShiftModifier, QStringLiteral("?"), 0, 0, 0}, 191},
        {{"@ without its key", 0x40, Qt::ShiftModifier, QStringLiteral("@"), 0, 0, 0}, 50},
        // The keypad keeps its own codes in both groups.
        {{"keypad 5", 0x35, Qt::KeypadModifier, QStringLiteral("5"), 84, 0xffb5, 0x10}, 101},
        // Keys without a character are the same in both groups.
        {{"Space", 0x20, Qt::NoModifier, QStringLiteral(" "), 65, 0x20, 0}, 32},
        {{"F4", 0x01000033, Qt::NoModifier, QString(), 70, 0xffc1, 0}, 115},
    };
    for (const Case& c : cases) {
        const QKeyEvent e = XKeyEvent(QEvent::KeyPress, c.stroke);
        EXPECT_EQ(VirtualKeyOf(e), c.code) << c.stroke.name;
    }
}

TEST(PhysicalKeyCodes, OnlyANonLatinKeyWithCtrlOrAltStandsForALatinKey)
{
    struct Case {
        XKeyStroke stroke;
        int latin;
    };
    const Case cases[] = {
        {xkeys::CtrlOUkrainianLetter(), Qt::Key_O},
        {xkeys::CtrlOSpareCode(), Qt::Key_O},
        {xkeys::CtrlAUkrainianLetter(), Qt::Key_A},
        {{"Ctrl+Shift+Щ", 0x429, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("Щ"), 32, 0x6fd, 5}, Qt::Key_O},
        {{"Alt+щ", 0x429, Qt::AltModifier, QStringLiteral("щ"), 32, 0x6dd, 8}, Qt::Key_O},
        {{"Ctrl+х", 0x425, Qt::ControlModifier, QStringLiteral("х"), 34, 0x6c8, 4}, Qt::Key_BracketLeft},
        {{"Ctrl+Shift+б", 0x411, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("Б"), 59, 0x6e2, 5}, Qt::Key_Less},
        {{"Ctrl+Shift+№", 0x2116, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("№"), 12, 0x6b0, 5}, Qt::Key_NumberSign},
        // Already Latin: the key stays as the layout gives it.
        {xkeys::CtrlOLatin(), 0},
        {xkeys::CtrlOUkrainianXcb(), 0},
        {{"Ctrl+. on the / key, ua", 0x2e, Qt::ControlModifier, QStringLiteral("."), 61, 0x2e, 4}, 0},
        // Without Ctrl or Alt a letter is text.
        {xkeys::SUkrainian(), 0},
        {xkeys::ShiftSUkrainian(), 0},
        // A key outside the main block.
        {{"Ctrl+F4", 0x01000033, Qt::ControlModifier, QString(), 70, 0xffc1, 4}, 0},
    };
    for (const Case& c : cases) {
        const QKeyEvent e = XKeyEvent(QEvent::KeyPress, c.stroke);
        EXPECT_EQ(LatinShortcutKeyOf(e), c.latin) << c.stroke.name;
    }
}

// The "ua,us" keymap compiled from the system's keyboard data, and key events made
// from it as the xcb platform makes them (without its own Latin substitution, as an
// input method hands them on).
class UkrainianKeymap : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(keymap_.Valid()) << "the keyboard data of the system (xkb-data) compiles no \"ua,us\" keymap";
        ASSERT_EQ(keymap_.Groups(), 2u);
    }
    using Press = XkbKeymap::Press;
    Press At(xkb_keycode_t code, int group, bool shift, bool ctrl) { return keymap_.At(code, group, shift, ctrl); }
    static QKeyEvent EventOf(xkb_keycode_t code, const Press& p, bool shift, bool ctrl)
    {
        Qt::KeyboardModifiers m;
        if (shift)
            m |= Qt::ShiftModifier;
        if (ctrl)
            m |= Qt::ControlModifier;
        return QKeyEvent(QEvent::KeyPress, p.key, m, code, p.sym, p.state, p.text);
    }

    XkbKeymap keymap_{"ua,us"};
};

constexpr int kUkrainian = 0, kLatin = 1;

bool IsKeypad(xkb_keysym_t sym)
{
    return sym >= XKB_KEY_KP_Space && sym <= XKB_KEY_KP_Equal;
}

bool IsCharacterOfTheMainBlock(int key)
{
    return key >= 0x21 && key <= 0x7e;
}

// Every key of the main block gives the same code in the Ukrainian group as in the
// Latin one, with and without Shift and Ctrl: the letters and digits theirs, the
// punctuation keys theirs (above 100), the Shift level of a digit key the digit.
// Only "," and "." keep their codes where the Ukrainian group puts them (on the
// "/" key), as "+" and "-" do in every layout.
TEST_F(UkrainianKeymap, EveryKeyGivesTheSameCodeInBothGroups)
{
    int keys = 0;
    for (xkb_keycode_t code = 9; code < 136; ++code) {
        const Press latin = At(code, kLatin, false, false);
        if (!IsCharacterOfTheMainBlock(latin.key) || IsKeypad(latin.sym))
            continue;
        ++keys;
        for (const bool ctrl : {false, true})
        for (const bool shift : {false, true}) {
            const Press us = At(code, kLatin, shift, ctrl);
            const Press ua = At(code, kUkrainian, shift, ctrl);
            const int usCode = VirtualKeyOf(EventOf(code, us, shift, ctrl));
            EXPECT_NE(usCode, 0) << code;
            const bool ownCode = ua.key == ',' || ua.key == '.';
            EXPECT_EQ(VirtualKeyOf(EventOf(code, ua, shift, ctrl)), ownCode ? VirtualKeyOf(ua.key, false) : usCode)
                << "key code " << code << (shift ? " with Shift: " : ": ") << ua.text.toStdString() << " against "
                << us.text.toStdString();
        }
    }
    EXPECT_EQ(keys, 26 + 10 + 11 + 1) << "the letters, the digits, - = , . ; / ` [ \\ ] ' and the key beside the left Shift";
}

// With Ctrl, each key of the main block that gives a non-Latin character in the
// Ukrainian group stands for what it gives in the Latin group at the same level;
// one that gives a Latin character stays itself. The same holds when the key code
// is a spare one and only the keysym names the letter.
TEST_F(UkrainianKeymap, WithCtrlEveryNonLatinKeyStandsForItsLatinKey)
{
    int translated = 0;
    for (xkb_keycode_t code = 9; code < 136; ++code) {
        const Press plain = At(code, kLatin, false, false);
        if (plain.key < 0x21 || plain.key > 0x7e || IsKeypad(plain.sym))
            continue;   // not a key of the main block
        for (const bool shift : {false, true}) {
            const Press us = At(code, kLatin, shift, true);
            const Press ua = At(code, kUkrainian, shift, true);
            const bool uaLatin = ua.key >= 0x20 && ua.key <= 0x7e;
            const int want = uaLatin ? 0 : us.key;
            EXPECT_EQ(LatinShortcutKeyOf(EventOf(code, ua, shift, true)), want)
                << "key code " << code << (shift ? " with Shift: " : ": ") << ua.text.toStdString();
            EXPECT_EQ(LatinShortcutKeyOf(EventOf(code, us, shift, true)), 0) << code;
            if (!uaLatin && ua.sym >= 0x6a0 && ua.sym <= 0x6ff) {
                EXPECT_EQ(LatinShortcutKeyOf(EventOf(8, ua, shift, true)), want)
                    << "spare key code, keysym 0x" << std::hex << ua.sym;
                ++translated;
            }
        }
    }
    EXPECT_GE(translated, 2 * 33) << "the Cyrillic letters of the group";
}

// Under a Latin layout a key is what its character says: with Ctrl no key stands
// for another Latin key ("ß", "ü", "é" stay themselves), a letter outside A-Z has
// no code ("ß" is not "-", "é" not "2"), and a punctuation character never gives
// a digit's code, unless Shift is held on a digit key. The keymaps of "de" and "fr"
// tell which key is which: a digit key gives a digit at one of its two levels.
TEST(LatinLayouts, KeysAreTheirCharacters)
{
    for (const char* layout : {"de", "fr", "us"}) {
        SCOPED_TRACE(layout);
        XkbKeymap keymap(layout);
        ASSERT_TRUE(keymap.Valid()) << "the keyboard data of the system compiles no \"" << layout << "\" keymap";
        int letters = 0, symbols = 0, digitKeys = 0;
        for (xkb_keycode_t code = 9; code < 136; ++code) {
            const XkbKeymap::Press plain = keymap.At(code, 0, false, false);
            const XkbKeymap::Press shifted = keymap.At(code, 0, true, false);
            if (plain.key == 0 || plain.key == ' ' || IsKeypad(plain.sym))
                continue;
            const auto isDigit = [](int k) { return k >= '0' && k <= '9'; };
            const int digit = isDigit(plain.key) ? plain.key : isDigit(shifted.key) ? shifted.key : 0;
            digitKeys += digit ? 1 : 0;
            for (const bool ctrl : {false, true})
            for (const bool shift : {false, true}) {
                const XKeyStroke s = keymap.Stroke(code, 0, shift, ctrl, XkbKeymap::AsXcb);
                const QKeyEvent e = XKeyEvent(QEvent::KeyPress, s);
                if (ctrl)
                    EXPECT_EQ(LatinShortcutKeyOf(e), 0) << s.name;
                const int got = VirtualKeyOf(e);
                if ((s.key >= 'A' && s.key <= 'Z') || isDigit(s.key)) {
                    EXPECT_EQ(got, s.key) << s.name;
                } else if (s.key > 0x7e && s.key <= 0xff && QChar::isLetter(char32_t(s.key))) {
                    EXPECT_EQ(got, 0) << s.name;
                    ++letters;
                } else if (s.key == '+' || s.key == '=' || s.key == '-' || s.key == '_') {
                    EXPECT_EQ(got, VirtualKeyOf(s.key, false)) << s.name << ": plus and minus switch pictures";
                } else if (s.key > 0x20 && s.key <= 0x7e) {
                    ++symbols;
                    if (shift && digit)
                        EXPECT_EQ(got, digit) << s.name << ": Shift on a digit key";
                    else
                        EXPECT_TRUE(got == 0 || got > 100) << s.name << " gives " << got;
                }
            }
        }
        EXPECT_EQ(digitKeys, 10);
        EXPECT_GT(symbols, 20);
        if (std::string(layout) != "us")
            EXPECT_GE(letters, 4) << "ß ü ö ä, é è ç à ù";
    }
}

}  // namespace
