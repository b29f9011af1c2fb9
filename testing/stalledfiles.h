// A folder whose looks stall, as on a network share that does not answer: the
// program's and the toolkit's own looks at names under it (stat and its kin,
// access, opendir, realpath, pathconf) land here first (this file is linked in
// with StallFolder) and wait before they go on to the system's.
#pragma once
#include <string>

namespace testsupport {

// Looks under folder (absolute, no trailing "/") wait: on a worker thread until
// ReleaseStalledFolder (30 s at most); on the main thread, which must never
// look there, kMainThreadStallMs, counted, and then the stall ends (the fault
// is shown: later looks need not wait). Starts the counts anew.
void StallFolder(const std::string& folder);
// The waiting looks go on; later looks do not wait.
void ReleaseStalledFolder();
// Looks the main thread took under the stalled folder since StallFolder, and
// the first name it looked at.
int MainThreadLooks();
std::string FirstMainThreadLook();
// Looks now waiting on workers.
int WaitingLooks();

constexpr int kMainThreadStallMs = 3000;

}  // namespace testsupport
