// Key presses as the X server delivers them to the toolkit (the xcb platform), for
// tests without an X server: the toolkit's key and text, the X key code as the
// native scan code, the keysym as the native virtual key and the X modifier state
// (Shift 0x1, Ctrl 0x4, Alt 0x8, the second group 0x2000) as the native modifiers.
// The strokes below were read from a probe window on an X server with the layouts
// "ua,us" (setxkbmap -layout ua,us; the first group is the Ukrainian one).
#pragma once
#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

struct XKeyStroke {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    quint32 code, keysym, state;
};

namespace xkeys {

// The S key: "s" in the Latin group, "і" in the Ukrainian one.
inline XKeyStroke SLatin() { return {"s, us group", 0x53, Qt::NoModifier, QStringLiteral("s"), 39, 0x73, 0x2000}; }
inline XKeyStroke SUkrainian() { return {"і, ua group", 0x406, Qt::NoModifier, QStringLiteral("і"), 39, 0x6a6, 0}; }
inline XKeyStroke ShiftSUkrainian()
{
    return {"Shift+І, ua group", 0x406, Qt::ShiftModifier, QStringLiteral("І"), 39, 0x6b6, 0x1};
}
// Ctrl with the O key. The xcb platform itself puts the Latin key of another group
// into an event with Ctrl (the keysym stays Cyrillic); an event that reaches the
// toolkit another way (an input method, a synthetic key on a spare key code) keeps
// the Cyrillic letter.
inline XKeyStroke CtrlOLatin()
{
    return {"Ctrl+O, us group", 0x4f, Qt::ControlModifier, QString(QChar(0x0f)), 32, 0x6f, 0x2004};
}
inline XKeyStroke CtrlOUkrainianXcb()
{
    return {"Ctrl+O key, ua group, xcb", 0x4f, Qt::ControlModifier, QString(QChar(0x0f)), 32, 0x6dd, 0x4};
}
inline XKeyStroke CtrlOUkrainianLetter()
{
    return {"Ctrl+щ, ua group, the letter kept", 0x429, Qt::ControlModifier, QStringLiteral("щ"), 32, 0x6dd, 0x4};
}
inline XKeyStroke CtrlOSpareCode()
{
    return {"Ctrl+щ on a spare key code", 0x429, Qt::ControlModifier, QStringLiteral("щ"), 8, 0x6dd, 0x4};
}
// Ctrl with the A key in the Ukrainian group, the letter kept ("ф").
inline XKeyStroke CtrlAUkrainianLetter()
{
    return {"Ctrl+ф, ua group", 0x424, Qt::ControlModifier, QStringLiteral("ф"), 38, 0x6c6, 0x4};
}
// The A key typed in the Ukrainian group.
inline XKeyStroke AUkrainian() { return {"ф, ua group", 0x424, Qt::NoModifier, QStringLiteral("ф"), 38, 0x6c6, 0}; }

}  // namespace xkeys

// The stroke as a key event of the given type.
inline QKeyEvent XKeyEvent(QEvent::Type type, const XKeyStroke& s)
{
    return QKeyEvent(type, s.key, s.mods, s.code, s.keysym, s.state, s.text);
}

// Presses and releases the key on the widget the way a key from the window system
// goes: the shortcuts are tried with the key first, then the press goes to the
// widget (and up through its parents).
inline void SendXKey(QWidget* w, const XKeyStroke& s)
{
    QKeyEvent press = XKeyEvent(QEvent::KeyPress, s);
    QApplication::sendEvent(w, &press);
    QKeyEvent release = XKeyEvent(QEvent::KeyRelease, s);
    QApplication::sendEvent(w, &release);
}
