// Registers the handlers of the printing, clipboard, picture, map, tool, option
// and help items that do more than open a window (called by
// RegisterCommandsCommands).
#pragma once

void RegisterToolHandlers();
// mnuCov(6): route coverage on the active map picture, then the keep question.
void RouteCoverageCommand();
