// The updater's test seams: the program leaves them unset and runs on the defaults.
#pragma once
#include "platform/hookslot.h"

#include <QByteArray>

struct UpdaterSeamSet {
    // Called for every socket a transfer is about to open. Unset: nothing.
    Hook<void()> socketOpening{"UpdaterSeams.socketOpening", HookNeed::TestSeam};
    // Renames a file (both paths in the file system's encoding); answers 0 on success
    // like rename(2). Unset: rename(2).
    Hook<int(const QByteArray& from, const QByteArray& to)> renameFile{"UpdaterSeams.renameFile",
                                                                      HookNeed::TestSeam};
    // Gives a file a second name (both paths in the file system's encoding); answers
    // 0 on success like link(2). Unset: link(2).
    Hook<int(const QByteArray& from, const QByteArray& to)> linkFile{"UpdaterSeams.linkFile", HookNeed::TestSeam};
};
extern UpdaterSeamSet UpdaterSeams;
