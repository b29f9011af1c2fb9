// Keys by the physical key: the codes of key events as the X server delivers them
// with the layouts "ua,us", in both groups, and the Latin key an event with Ctrl
// stands for. The keymap itself is the oracle: it is compiled from the system's
// keyboard data with the keyboard library the toolkit uses on X and Wayland, and
// every key of the main block is pressed in both groups.
#include "picture/keys.h"
#include "platform/physicalkeys.h"
#include "testing/xkeystroke.h"

#include <gtest/gtest.h>

#include <QChar>
#include <QKeyEvent>
#include <QString>

#include <xkbcommon/xkbcommon.h>

#include <memory>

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
        {{"ґ", 0x490, Qt::NoModifier, QStringLiteral("ґ"), 51, 0x6ad, 0}, 0},   // "\" has no code
        {{"х", 0x425, Qt::NoModifier, QStringLiteral("х"), 34, 0x6c8, 0}, 0},   // nor "["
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
        context_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
        ASSERT_TRUE(context_);
        const xkb_rule_names names{"evdev", "pc105", "ua,us", "", ""};
        keymap_.reset(xkb_keymap_new_from_names(context_.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
        ASSERT_TRUE(keymap_) << "the keyboard data of the system (xkb-data) compiles no \"ua,us\" keymap";
        ASSERT_EQ(xkb_keymap_num_layouts(keymap_.get()), 2u);
        state_.reset(xkb_state_new(keymap_.get()));
        shift_ = 1u << xkb_keymap_mod_get_index(keymap_.get(), XKB_MOD_NAME_SHIFT);
        ctrl_ = 1u << xkb_keymap_mod_get_index(keymap_.get(), XKB_MOD_NAME_CTRL);
    }
    struct Press {
        xkb_keysym_t sym;
        int key;   // the toolkit's key: the character's capital
        QString text;
        quint32 state;
    };
    Press At(xkb_keycode_t code, int group, bool shift, bool ctrl)
    {
        const xkb_mod_mask_t mods = (shift ? shift_ : 0) | (ctrl ? ctrl_ : 0);
        xkb_state_update_mask(state_.get(), mods, 0, 0, 0, 0, xkb_layout_index_t(group));
        Press p;
        p.sym = xkb_state_key_get_one_sym(state_.get(), code);
        char text[16] = {};
        xkb_state_key_get_utf8(state_.get(), code, text, sizeof text);
        p.text = QString::fromUtf8(text);
        const char32_t u = xkb_keysym_to_utf32(p.sym);
        p.key = u ? int(QChar::toUpper(u)) : 0;
        p.state = (shift ? 0x1u : 0u) | (ctrl ? 0x4u : 0u) | (group ? 0x2000u : 0u);
        return p;
    }
    static QKeyEvent EventOf(xkb_keycode_t code, const Press& p, bool shift, bool ctrl)
    {
        Qt::KeyboardModifiers m;
        if (shift)
            m |= Qt::ShiftModifier;
        if (ctrl)
            m |= Qt::ControlModifier;
        return QKeyEvent(QEvent::KeyPress, p.key, m, code, p.sym, p.state, p.text);
    }

    struct ContextFree {
        void operator()(xkb_context* c) const { xkb_context_unref(c); }
        void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
        void operator()(xkb_state* s) const { xkb_state_unref(s); }
    };
    std::unique_ptr<xkb_context, ContextFree> context_;
    std::unique_ptr<xkb_keymap, ContextFree> keymap_;
    std::unique_ptr<xkb_state, ContextFree> state_;
    xkb_mod_mask_t shift_ = 0, ctrl_ = 0;
};

constexpr int kUkrainian = 0, kLatin = 1;

bool IsKeypad(xkb_keysym_t sym)
{
    return sym >= XKB_KEY_KP_Space && sym <= XKB_KEY_KP_Equal;
}

bool IsCodedLatinKey(int key)
{
    return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || key == '-' || key == '=' || key == ',' ||
           key == '.';
}

// Every key whose Latin character has a code (letters, digits, "-", "=", ",", ".")
// gives the same code in the Ukrainian group, with and without Shift.
TEST_F(UkrainianKeymap, EveryCodedKeyGivesTheSameCodeInBothGroups)
{
    int keys = 0;
    for (xkb_keycode_t code = 9; code < 136; ++code) {
        const Press latin = At(code, kLatin, false, false);
        if (!IsCodedLatinKey(latin.key) || IsKeypad(latin.sym))
            continue;
        ++keys;
        for (const bool shift : {false, true}) {
            const Press us = At(code, kLatin, shift, false);
            const Press ua = At(code, kUkrainian, shift, false);
            const int usCode = VirtualKeyOf(EventOf(code, us, shift, false));
            EXPECT_NE(usCode, 0) << code;
            EXPECT_EQ(VirtualKeyOf(EventOf(code, ua, shift, false)), usCode)
                << "key code " << code << (shift ? " with Shift: " : ": ") << ua.text.toStdString() << " against "
                << us.text.toStdString();
        }
    }
    EXPECT_EQ(keys, 26 + 10 + 4) << "the letters, the digits and - = , .";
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

}  // namespace
