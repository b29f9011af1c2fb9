// A folder whose looks stall, as on a network share that does not answer: the
// program's and the toolkit's own calls on names under it (stat and its kin,
// access, opendir, realpath, pathconf, chdir, open and openat, fstatat,
// readlink, statfs, getxattr) land here first (this file is linked in with
// StallFolder) and wait before they go on to the system's. A name is under
// the folder as the system walks it: through links (a link from elsewhere onto
// the folder stalls as the share behind it would; lstat and readlink of the
// link itself do not). A call made on the
// main (interface) thread under the folder is counted whether the folder
// stalls or has been released: a test shows that thread makes none.
#pragma once
#include <string>

namespace testsupport {

// Looks under folder (absolute, no trailing "/") wait: on a worker thread until
// ReleaseStalledFolder (30 s at most); on the main thread, which must never
// look there, kMainThreadStallMs, counted, and then the stall ends (the fault
// is shown: later looks need not wait). Starts the counts anew.
void StallFolder(const std::string& folder);
// After StallFolder: looks under folder too wait, as under the first (another
// mount of the same device, another share of the same server).
void AlsoStallFolder(const std::string& folder);
// The waiting looks go on; later looks do not wait (those of the main thread
// are still counted, until the next StallFolder).
void ReleaseStalledFolder();
// Looks the main thread took under the stalled folder since StallFolder, and
// the first name it looked at.
int MainThreadLooks();
std::string FirstMainThreadLook();
// The changes of the working folder (chdir) into the folder among them.
int MainThreadFolderChanges();
// Looks now waiting on workers.
int WaitingLooks();

constexpr int kMainThreadStallMs = 3000;

}  // namespace testsupport
