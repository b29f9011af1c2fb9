// A file system that cannot lock, for tests of the paths that lock a folder: while
// a NoLocks lives, every lock this test program asks for (fcntl's F_SETLK,
// F_SETLKW, F_GETLK and their open-file forms, and flock) fails with ENOLCK, as on
// a network file system without a lock service. Everything else goes to the system.
#pragma once

namespace testsupport {

void SetNoLocks(bool on);

class NoLocks {
public:
    NoLocks() { SetNoLocks(true); }
    ~NoLocks() { SetNoLocks(false); }
    NoLocks(const NoLocks&) = delete;
    NoLocks& operator=(const NoLocks&) = delete;
};

}  // namespace testsupport
