// The shared helpers of the main program. The system, text, path and file helpers
// live in the platform layer (the path viewer and the updater use them too); the
// helpers that touch text boxes are in shell/helpers_widgets.h.
#pragma once
#include "platform/codepage.h"
#include "platform/helpers.h"
