// The last look at a registered window before it is shown.
#pragma once
#include "platform/hookslot.h"

class QObject;

// Makes a window ready to be seen, before ShowWindowObject shows it (also when a test
// plays the user): every caption and the title whole, the window on its screen. The
// programs bind it with their shared services; unset, windows show as built.
inline Hook<void(QObject* window)> PrepareWindowHook{"PrepareWindowHook"};
