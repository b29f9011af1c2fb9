// A file system that cannot lock, for tests of the paths that lock a folder: while
// a NoLocks lives, every lock this test program asks for (fcntl's F_SETLK,
// F_SETLKW, F_GETLK and their open-file forms, and flock) fails with ENOLCK, as on
// a network file system without a lock service. Everything else goes to the system.
#pragma once

namespace testsupport {

void SetNoLocks(bool on);
// A network file system that locks (flock) only a file open for writing: while on,
// flock of a descriptor open for reading only fails with EBADF, as NFS answers.
void SetFlockNeedsWrite(bool on);

class NoLocks {
public:
    NoLocks() { SetNoLocks(true); }
    ~NoLocks() { SetNoLocks(false); }
    NoLocks(const NoLocks&) = delete;
    NoLocks& operator=(const NoLocks&) = delete;
};

class FlockNeedsWrite {
public:
    FlockNeedsWrite() { SetFlockNeedsWrite(true); }
    ~FlockNeedsWrite() { SetFlockNeedsWrite(false); }
    FlockNeedsWrite(const FlockNeedsWrite&) = delete;
    FlockNeedsWrite& operator=(const FlockNeedsWrite&) = delete;
};

}  // namespace testsupport
