// A keymap compiled from the system's keyboard data ("ua,us", "de", "fr") with the
// keyboard library the toolkit uses on X and Wayland, and key presses made from it
// as the X server delivers them to the toolkit (testing/xkeystroke.h): the key and
// text, the X key code, the keysym and the X state. With `AsXcb` the press also
// gets what the toolkit's xcb platform puts into an event with Ctrl: for a keysym
// above Latin-1, the Latin key of the same key in another group.
#pragma once
#include "testing/xkeystroke.h"

#include <QChar>
#include <QString>

#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <string>

class XkbKeymap {
public:
    struct Press {
        xkb_keysym_t sym = 0;
        int key = 0;   // the toolkit's key: the character's capital, 0 for none
        QString text;
        quint32 state = 0;
    };

    explicit XkbKeymap(const char* layouts) : layouts_(layouts)
    {
        context_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
        if (!context_)
            return;
        const xkb_rule_names names{"evdev", "pc105", layouts, "", ""};
        keymap_.reset(xkb_keymap_new_from_names(context_.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (!keymap_)
            return;
        state_.reset(xkb_state_new(keymap_.get()));
        shift_ = 1u << xkb_keymap_mod_get_index(keymap_.get(), XKB_MOD_NAME_SHIFT);
        ctrl_ = 1u << xkb_keymap_mod_get_index(keymap_.get(), XKB_MOD_NAME_CTRL);
    }

    bool Valid() const { return keymap_ && state_; }
    unsigned Groups() const { return keymap_ ? xkb_keymap_num_layouts(keymap_.get()) : 0; }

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

    // The Latin character (ASCII) that another group gives on the key at the same
    // level, as the xcb platform looks it up; 0 for none.
    int LatinKeyOfOtherGroup(xkb_keycode_t code, int group, bool shift)
    {
        for (unsigned g = 0; g < Groups(); ++g) {
            if (int(g) == group)
                continue;
            const Press other = At(code, int(g), shift, false);
            if (other.key >= 0x20 && other.key <= 0x7e)
                return other.key;
        }
        return 0;
    }

    enum Delivery { AsInputMethod, AsXcb };
    XKeyStroke Stroke(xkb_keycode_t code, int group, bool shift, bool ctrl, Delivery how = AsInputMethod)
    {
        Press p = At(code, group, shift, ctrl);
        if (how == AsXcb && ctrl && p.sym > 0xff)
            if (const int latin = LatinKeyOfOtherGroup(code, group, shift))
                p.key = latin;
        Qt::KeyboardModifiers m;
        if (shift)
            m |= Qt::ShiftModifier;
        if (ctrl)
            m |= Qt::ControlModifier;
        name_ = layouts_ + " group " + std::to_string(group) + " code " + std::to_string(code) +
                (shift ? " Shift" : "") + (ctrl ? " Ctrl" : "") + ": " + p.text.toStdString();
        return {name_.c_str(), p.key, m, p.text, code, p.sym, p.state};
    }

    // The key code of the key that gives `key` (a character's capital) in the group
    // at the level without Shift; 0 when no key of the main block does.
    xkb_keycode_t CodeOf(int key, int group, bool shift = false)
    {
        for (xkb_keycode_t code = 9; code < 136; ++code)
            if (At(code, group, shift, false).key == key)
                return code;
        return 0;
    }

private:
    struct Free {
        void operator()(xkb_context* c) const { xkb_context_unref(c); }
        void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
        void operator()(xkb_state* s) const { xkb_state_unref(s); }
    };
    std::string layouts_, name_;
    std::unique_ptr<xkb_context, Free> context_;
    std::unique_ptr<xkb_keymap, Free> keymap_;
    std::unique_ptr<xkb_state, Free> state_;
    xkb_mod_mask_t shift_ = 0, ctrl_ = 0;
};
